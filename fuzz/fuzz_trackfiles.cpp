// Track-file names and the track list: random names become files in a
// scratch audio folder; the ids read back, and the packed list parsed back
// with bounds checks, must agree with what the folder holds, and a list is
// refused exactly when it would pass 35000 bytes.
//
// Input: byte 0 the number of copies of each name (1-64, each copy gets its
// own five-digit prefix), byte 1 a padding length added to every name
// (0-200 characters), then names separated by NUL bytes. A name that is not
// one acceptable path component is skipped.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cPlaybackManager.h"
#include "cNonVolatileStorageManager.h"
#include "cTBNetFileTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_trackfiles");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        const QString root = QString::fromLocal8Bit(fuzz::ScratchFolder());
        mFolder = root + "/AudioFiles";
        mStorage = new cNonVolatileStorageManager(root + "/nv", 1 << 12, true, true);
        mManager = new cPlaybackManager(*mStorage, mFolder);
    }
    QCoreApplication* mApp;
    QString mFolder;
    cNonVolatileStorageManager* mStorage;
    cPlaybackManager* mManager;
};

// Parses a packed list with bounds checks; aborts on any inconsistency with
// the manager's map.
void CheckPackedList(const cTBNetMessage& m, const std::map<UWORD, cPlaybackManager::sTrack>& tracks)
{
    if (m.GetLength() < 2 || m.GetLength() > cPlaybackManager::MAX_TRACK_LIST_LENGTH)
        abort();
    if (m.GetDataBufferUWORD(0) != tracks.size())
        abort();
    int at = 2;
    auto expected = tracks.begin();
    for (size_t i = 0; i < tracks.size(); ++i, ++expected) {
        if (!m.HasBytes(at, 2))
            abort();
        if (m.GetDataBufferUWORD(at) != expected->first)
            abort();
        at += 2;
        const char* name = m.GetBoundedString(at);
        if (!name || QByteArray(name) != expected->second.mName.toLocal8Bit())
            abort();
        at += int(std::strlen(name)) + 1;
    }
    if (at != m.GetLength())
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    if (size < 2)
        return 0;
    const int copies = 1 + data[0] % 64;
    const int padding = data[1] % 201;
    target.mManager->DeleteAllTracks();

    size_t at = 2;
    int written = 0;
    while (at < size) {
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + at, 0, size - at));
        const size_t length = end ? size_t(end - (data + at)) : size - at;
        const QString raw = QString::fromUtf8(reinterpret_cast<const char*>(data + at), int(length));
        at += length + 1;

        // The id the raw name stands for, read as the folder listing does.
        const UWORD id = cPlaybackManager::TrackIdFromFileName(raw);
        if (id != 0 && raw.left(5).toUInt() != id)
            abort();
        if (cPlaybackManager::TrackNameFromFileName(cPlaybackManager::TrackFilePrefix(id) + raw) != raw)
            abort();

        const QString name = raw + QString(padding, QLatin1Char('p'));
        if (!cTBNetFileTransfer::IsAcceptableFileName(name))
            continue;
        for (int c = 0; c < copies && written < 400; ++c, ++written) {
            // Raw names with their own prefix as they are, the copies numbered.
            const QString file = c == 0 ? name : cPlaybackManager::TrackFilePrefix(ULONG(written)) + name;
            QFile f(target.mFolder + "/" + file.left(250));
            if (f.open(QIODevice::WriteOnly))
                f.close();
        }
    }
    target.mManager->RefreshTrackList();
    const auto& tracks = target.mManager->GetTracks();

    unsigned long length = 2;
    for (const auto& t : tracks)
        length += 3 + unsigned(t.second.mName.toLocal8Bit().size());
    cTBNetMessage m;
    const bool packed = target.mManager->PackTrackList(m);
    if (packed != (length <= cPlaybackManager::MAX_TRACK_LIST_LENGTH))
        abort();
    if (packed)
        CheckPackedList(m, tracks);
    return 0;
}
