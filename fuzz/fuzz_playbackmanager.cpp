// "Playback Manager" over a scratch data folder: random methods and
// payloads, uploads built from the input (valid headers with random names
// and sizes, body chunks, cancels, cut connections) and deletions. After
// every input nothing may exist in the scratch folder but the storage file
// and plain files directly inside "AudioFiles".
//
// Input: records of an op byte, a length byte and that many bytes. op % 6:
// 0 a message to a method taken from the table by the first byte, the rest
// the payload; 1 a file header (the name is the record, the file size
// (op / 6) x 2000 + the length); 2 a body message of length bytes; 3 a cancel (an empty upload message); 4 a delete of the track id
// in the first two bytes, or of every track; 5 the end of the connection in
// the first byte, then 16 ticks per unit of the second.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cPlaybackManager.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cTBNetFileTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const UWORD METHODS[] = {0x100, 0x101, 0x102, 0x103, M_ALL_SET_CURRENT_STORE, M_ALL_GET_CURRENT_STORE,
                         M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, M_OBJECT_ADD_TO_INFORM_LIST,
                         M_OBJECT_REMOVE_FROM_INFORM_LIST, 0x1000, 0x1001, 0x1002, 0x1003, 0x1004,
                         0x1005, 0x1006, 0x1007, 0x1008};

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_playbackmanager");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mRoot = QString::fromLocal8Bit(fuzz::ScratchFolder());
        mFolder = mRoot + "/HOME/AudioFiles";
        mStorage = new cNonVolatileStorageManager(mRoot + "/nv", 1 << 12, true, true);
        mManager = new cPlaybackManager(*mStorage, mFolder);
    }
    QCoreApplication* mApp;
    QString mRoot;
    QString mFolder;
    cNonVolatileStorageManager* mStorage;
    cPlaybackManager* mManager;
};

void Deliver(sTarget& t, UWORD method, const uint8_t* data, size_t length, UWORD connectionId = 0)
{
    cTBNetMessage m{UWORD(length)};
    if (length)
        std::memcpy(m.GetDataBuffer(), data, length);
    m.mConnectionId = connectionId;
    m.mDestination = t.mManager->GetHandle();
    m.mSource = 0x7777;
    m.mMethod = method;
    fuzz::KeepAwayFromRegistry(m);
    gRegistryRouter->PostLocalMessage(m);
    gRegistryRouter->SyscallPoll();
}

// A well-formed first message of a file of size bytes named name.
void SendHeader(sTarget& t, const uint8_t* name, size_t nameLength, ULONG size, UWORD connectionId)
{
    const ULONG headerLength = ULONG(nameLength) + cTBNetFileTransfer::HEADER_FIXED_LENGTH;
    const unsigned long long total = (unsigned long long)headerLength + size;
    const UWORD count = UWORD((total + cTBNetFileTransfer::MAX_MESSAGE_LENGTH - 1)
                              / cTBNetFileTransfer::MAX_MESSAGE_LENGTH);
    const ULONG length = ULONG(total < cTBNetFileTransfer::MAX_MESSAGE_LENGTH ? total
                                                                              : cTBNetFileTransfer::MAX_MESSAGE_LENGTH);
    uint8_t buffer[cTBNetFileTransfer::MAX_MESSAGE_LENGTH] = {};
    buffer[0] = uint8_t(headerLength >> 8);
    buffer[1] = uint8_t(headerLength);
    buffer[2] = uint8_t(count >> 8);
    buffer[3] = uint8_t(count);
    for (int i = 0; i < 4; ++i)
        buffer[4 + i] = uint8_t(size >> (24 - 8 * i));
    if (nameLength)
        std::memcpy(buffer + 8, name, nameLength);
    Deliver(t, cPlaybackManager::UPLOAD_FILE, buffer, length, connectionId);
}

// Aborts when anything but the storage file and plain files directly in
// the audio folder exists below the scratch root (also HOME and TMPDIR).
void CheckConfined(const sTarget& t)
{
    QDirIterator it(t.mRoot, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QString prefix = t.mFolder + "/";
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // The scratch folder's own link for the message-pool dump.
        if (path == t.mRoot + "/Messpools.txt")
            continue;
        if (path == t.mRoot + "/nv" || path == t.mRoot + "/HOME" || path == t.mFolder)
            continue;
        if (!path.startsWith(prefix) || path.mid(prefix.size()).contains('/') || !info.isFile()
            || info.isSymLink())
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    // Keep the scratch folder small across runs.
    if (QDir(target.mFolder).count() > 64)
        target.mManager->DeleteAllTracks();
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        const uint8_t* record = data + at;
        at += length;
        const UWORD connection = ((op / 6) & 1) ? 3 : 0;
        switch (op % 6) {
        case 0:
            if (length == 0)
                break;
            Deliver(target, METHODS[record[0] % (sizeof METHODS / sizeof METHODS[0])], record + 1,
                    length - 1, connection);
            break;
        case 1: SendHeader(target, record, length, ULONG(op / 6) * 2000 + ULONG(length), connection); break;
        case 2: {
            uint8_t body[256];
            std::memset(body, op, sizeof body);
            Deliver(target, cPlaybackManager::UPLOAD_FILE, body, length, connection);
            break;
        }
        case 3: Deliver(target, cPlaybackManager::UPLOAD_FILE, nullptr, 0, connection); break;
        case 4:
            if (length >= 2)
                Deliver(target, cPlaybackManager::DELETE_TRACK, record, 2, connection);
            else
                Deliver(target, cPlaybackManager::DELETE_ALL_TRACKS, nullptr, 0, connection);
            break;
        default:
            target.mManager->ConnectionTerminated(length ? UWORD(record[0] % 4) : 3, true);
            for (int t = 0; length > 1 && t < record[1] * 16; ++t)
                target.mManager->ActionTick();
            break;
        }
    }
    CheckConfined(target);
    // Every listed track is a whole file in the folder: a file still being
    // received is never listed, and one that has gone leaves the list.
    for (const auto& track : target.mManager->GetTracks())
        if (!QFileInfo(track.second.mFullPath).isFile())
            abort();
    if (target.mManager->GetNextTrackId() == 0)
        abort(); // every refresh moves the next id on
    return 0;
}
