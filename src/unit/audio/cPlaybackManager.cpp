/*
 * Keeps the numbered audio files of one folder as a track list, takes uploads into it, deletes
 * from it and tells subscribers what changed. Requests enter through EntrypointMessage; an upload
 * passes message by message into mTransfer, while ActionTick watches it for silence and slowness.
 * When the folder changes, the list is rebuilt from disk rather than patched. Replies and informs
 * are built in the one mMessage, so each must be packed, addressed and sent before the next is
 * started.
 */
#include "cPlaybackManager.h"

#include "DiskUtilities.h"
#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"
#include "cPlaybackSlot.h"
#include "cTBNetFileTransfer.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <numeric>

namespace {

// Five digits are enough for the highest id, 65535.
constexpr int TRACK_ID_DIGITS = 5;
// Ids are stored and sent as UWORD; mNextTrackId is wider so that it can pass this limit and be
// refused.
constexpr ULONG MAX_TRACK_ID = 0xFFFF;

// Kilobytes of a byte count, saturated to what the SLONG on the wire holds.
SLONG Kilobytes(qint64 bytes)
{
    if (bytes <= 0)
        return 0;
    // Part kilobytes are dropped: 1535 bytes count as 1.
    const qint64 kilobytes = bytes / 1024;
    return kilobytes > std::numeric_limits<SLONG>::max() ? std::numeric_limits<SLONG>::max()
                                                          : SLONG(kilobytes);
}

} // namespace

// The split-mono flag is reset to 0 when the sentinels do not match. The folder must be ensured
// before the track list and disk usage are read from it, and nothing is informed at this stage.
cPlaybackManager::cPlaybackManager(cNonVolatileStorageManager& storage, const QString& audioFolder)
    : cNetObject("Playback Manager", NUMBER_OF_PARAMETERS, true, false)
    , mAudioFolder(audioFolder)
{
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mSplitMono = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(UBYTE)));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mBeginSentinel, BEGIN_SENTINEL, mEndSentinel, END_SENTINEL,
                                     "Playback Manager")) {
        *mSplitMono = 0;
        *mBeginSentinel = BEGIN_SENTINEL;
        *mEndSentinel = END_SENTINEL;
    }
    EnsureAudioFolder();
    RefreshTrackList();
    RefreshDiskUsage();
}

// The manager owns its slots and deletes them here. Nobody is told about a transfer that is cut
// off, unlike in GiveUpTransfer.
cPlaybackManager::~cPlaybackManager()
{
    Unregister();
    for (cPlaybackSlot*& slot : mSlots) {
        delete slot;
        slot = nullptr;
    }
    // A transfer cut off here leaves no partial track behind.
    CancelTransfer();
}

void cPlaybackManager::EnsureAudioFolder()
{
    if (!mAudioFolder.exists())
        QDir().mkpath(mAudioFolder.absolutePath());
    if (!mAudioFolder.exists())
        TRACE_ERR("%s does not exist and could not be created",
                  mAudioFolder.absolutePath().toLocal8Bit().constData());
}

// "00012 - Song.wav" gives 12. A name whose first five characters are no decimal number, or a
// number above 65535 such as 70000, gives 0.
UWORD cPlaybackManager::TrackIdFromFileName(const QString& fileName)
{
    bool ok = false;
    const uint id = fileName.left(TRACK_ID_DIGITS).toUInt(&ok, 10);
    return ok && id <= MAX_TRACK_ID ? UWORD(id) : 0;
}

// A name no longer than the prefix gives an empty track name.
QString cPlaybackManager::TrackNameFromFileName(const QString& fileName)
{
    return fileName.mid(cPlaybackSlot::TRACK_PREFIX_LENGTH);
}

// Id 42 becomes "00042 - ", which TrackIdFromFileName reads back as 42. The width is a minimum, so
// a longer number would not be cut.
QString cPlaybackManager::TrackFilePrefix(ULONG id)
{
    return QStringLiteral("%1 - ").arg(qulonglong(id), TRACK_ID_DIGITS, 10, QLatin1Char('0'));
}

// An unknown id gives an empty path, which DeleteTrack takes as no such track.
QString cPlaybackManager::GetFilePath(UWORD id) const
{
    const auto found = mTracks.find(id);
    return found == mTracks.end() ? QString() : found->second.mFullPath;
}

// With mNextTrackId at 0 and files numbered 3 and 7, the loop raises it to 7 and the end makes it
// 8. A second refresh makes it 9, even with no new file. It is not lowered when a track goes, so
// that track's number is not handed out again until DeleteAllTracks restarts the count.
void cPlaybackManager::RefreshTrackList()
{
    const QStringList files = mAudioFolder.entryList(QDir::Files, QDir::Unsorted);
    const QString folder = mAudioFolder.absolutePath();
    // Rebuilt from what the folder holds: an entry whose file has gone
    // leaves the list.
    mTracks.clear();
    mNameBytes = 0;
    const bool receiving = IsUploadInProgress();
    for (const QString& file : files) {
        const UWORD id = TrackIdFromFileName(file);
        // Counted for the next id, but not a track until it is whole.
        if (id > mNextTrackId)
            mNextTrackId = id;
        if (receiving && file == mTransferFileName)
            continue;
        const QString name = TrackNameFromFileName(file);
        mNameBytes += ULONG(name.toLocal8Bit().size()) + 1;
        // The id is the key, so of two files with the same number the one listed later keeps the
        // entry.
        mTracks[id] = sTrack{id, name, folder + QLatin1Char('/') + file};
    }
    // One more than the highest id seen, and one more on every refresh.
    ++mNextTrackId;
}

// Works in two passes: the first adds up the length, the second fills the buffer. The layout is a
// UWORD count, then for each track its UWORD id, its name and a zero byte. One track named "A.wav"
// takes 2 + 2 + 5 + 1 = 10 bytes. A list that is too long returns false before the message is
// touched.
bool cPlaybackManager::PackTrackList(cTBNetMessage& message) const
{
    // Summed in 32 bits: a long list must not wrap below the limit.
    ULONG length = 2;
    for (const auto& entry : mTracks) {
        length += 2 + ULONG(entry.second.mName.toLocal8Bit().size()) + 1;
        if (length > MAX_TRACK_LIST_LENGTH) {
            TRACE_ERR("Message too long");
            return false;
        }
    }
    message.SetLength(UWORD(length));
    message.SetDataBufferUWORD(UWORD(mTracks.size()), 0);
    int at = 2;
    for (const auto& entry : mTracks) {
        // The same conversion as in the first pass, so the bytes written match the length that was
        // set.
        const QByteArray name = entry.second.mName.toLocal8Bit();
        message.SetDataBufferUWORD(entry.first, at);
        at += 2;
        if (!name.isEmpty())
            std::memcpy(message.GetDataBuffer() + at, name.constData(), size_t(name.size()));
        at += name.size();
        message.SetDataBufferUBYTE(0, at++);
    }
    return true;
}

// When the disk cannot be read, the previous figures stay in place and are what InformDiskUsage
// sends.
void cPlaybackManager::RefreshDiskUsage()
{
    const QString folder = mAudioFolder.absolutePath();
    qint64 total = 0;
    qint64 available = 0;
    if (!DetermineDiskSpace(folder, total, available)) {
        TRACE_ERR("Disk usage of %s could not be read", folder.toLocal8Bit().constData());
        return;
    }
    mKilobytesFree = Kilobytes(available);
    mKilobytesUsed = Kilobytes(total - available);
}

// Sets just the addressing, for a message to the subscribers rather than to one receiver. Length
// and payload are packed separately.
void cPlaybackManager::PrepareInform(UWORD method)
{
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
}

// The refresh also moves mNextTrackId on. If the list is too long to pack, the refreshed list is
// kept but no one is told.
void cPlaybackManager::InformTrackList()
{
    RefreshTrackList();
    if (!PackTrackList(mMessage))
        return;
    PrepareInform(TRACK_LIST);
    InformOtherObjects(mMessage);
}

void cPlaybackManager::PackDiskUsage()
{
    mMessage.SetLength(8);
    mMessage.SetDataBufferSLONG(mKilobytesUsed, 0);
    mMessage.SetDataBufferSLONG(mKilobytesFree, 4);
}

// Sends the figures last read; callers that changed the folder run RefreshDiskUsage first.
void cPlaybackManager::InformDiskUsage()
{
    PackDiskUsage();
    PrepareInform(DISK_USAGE);
    InformOtherObjects(mMessage);
}

void cPlaybackManager::InformSplitMono()
{
    mMessage.SetLength(1);
    mMessage.SetDataBufferUBYTE(BoolToUBYTE(GetSplitMono()), 0);
    PrepareInform(SPLIT_MONO);
    InformOtherObjects(mMessage);
}

void cPlaybackManager::InformSceneTrack()
{
    mMessage.SetLength(3);
    mMessage.SetDataBufferUWORD(mSceneTrack, 0);
    mMessage.SetDataBufferUBYTE(mSceneChannel, 2);
    PrepareInform(SCENE_TRACK);
    InformOtherObjects(mMessage);
}

// The layout is slot, UWORD track id, channel, state, then the title and its zero byte. The title
// "Intro" makes 11 bytes with the zero at offset 10. An empty or out-of-range slot is reported as
// track 0, channel 0, Idle, with an empty title.
void cPlaybackManager::PackPlaybackState(UBYTE slot)
{
    const cPlaybackSlot* player = slot < cPlaybackSlot::NUMBER_OF_SLOTS ? mSlots[slot] : nullptr;
    const QByteArray title = player ? player->GetTitle().toLocal8Bit() : QByteArray();
    mMessage.SetLength(UWORD(6 + title.size()));
    mMessage.SetDataBufferUBYTE(slot, 0);
    mMessage.SetDataBufferUWORD(player ? player->GetTrackId() : 0, 1);
    mMessage.SetDataBufferUBYTE(player ? UBYTE(player->GetChannel()) : 0, 3);
    mMessage.SetDataBufferUBYTE(UBYTE(player ? player->GetState() : cPlayback::Idle), 4);
    if (!title.isEmpty())
        std::memcpy(mMessage.GetDataBuffer() + 5, title.constData(), size_t(title.size()));
    mMessage.SetDataBufferUBYTE(0, 5 + title.size());
}

void cPlaybackManager::InformPlaybackState(UBYTE slot)
{
    PackPlaybackState(slot);
    PrepareInform(PLAYBACK_STATE);
    InformOtherObjects(mMessage);
}

// The cause is packed just for a failure that has one; a success, or a failure without a cause,
// goes out with no payload.
void cPlaybackManager::SendReply(const cTBNetMessage& request, bool ok, const char* cause)
{
    if (!ok && cause)
        cTBNetFileTransfer::PackFailure(mMessage, cTBNetFileTransfer::FAIL_REFUSED, cause);
    else
        mMessage.SetLength(0);
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = ok ? M_REPLY_OK : M_REPLY_FAIL;
    SyscallSendMessage(mMessage);
}

// Safe state for the next upload means dropping the object and resetting its sender, its counters
// and its file name together. The cancel has to reach the transfer before reset() destroys it.
void cPlaybackManager::CancelTransfer()
{
    if (!mTransfer)
        return;
    // An empty message is the transfer's own cancel: it removes a file
    // whose header has been taken.
    cTBNetMessage cancel(0);
    mTransfer->UnpackMessage(cancel, mAudioFolder, QString());
    mTransfer.reset();
    mTransferConnectionId = INVALID_CONNECTION;
    mTransferSource = INVALID_HANDLE;
    mTransferIdleTicks = 0;
    mTransferTicks = 0;
    std::fill(std::begin(mTransferWindowBytes), std::end(mTransferWindowBytes), 0);
    mTransferFileName.clear();
}

// Tells the sender why, then cancels. The sender's ids must be used and remembered before
// CancelTransfer, which wipes them. A transfer still waiting for its header has no sender on
// record and is dropped without a message.
void cPlaybackManager::GiveUpTransfer(const char* cause)
{
    if (!mTransfer)
        return;
    if (IsUploadInProgress() && mTransferConnectionId != INVALID_CONNECTION) {
        // The message its sender still has in flight, and any after it
        // until it starts anew, are the rest of this upload.
        mGivenUpConnectionId = mTransferConnectionId;
        mGivenUpSource = mTransferSource;
        cTBNetFileTransfer::PackFailure(mMessage, cTBNetFileTransfer::FAIL_GIVEN_UP, cause);
        mMessage.mConnectionId = mTransferConnectionId;
        mMessage.mDestination = mTransferSource;
        mMessage.mSource = mHandle;
        mMessage.mMethod = M_REPLY_FAIL;
        SyscallSendMessage(mMessage);
    }
    CancelTransfer();
}

// A transfer object without a header does not count, so it does not shut out other senders.
bool cPlaybackManager::IsUploadInProgress() const
{
    return mTransfer && mTransfer->IsHeaderDone() && !mTransfer->IsComplete();
}

// A message passes three gates: it must come from the current sender if an upload is running, must
// not be the rest of one given up, and needs a free id if it starts a new transfer. After that the
// transfer unpacks it, the sender is answered, and a completed file is announced.
void cPlaybackManager::Upload(cTBNetMessage& message)
{
    if (IsUploadInProgress()
        && (message.mConnectionId != mTransferConnectionId || message.mSource != mTransferSource)) {
        TRACE_ERR("Upload message from connection %d, handle 0x%X refused: another upload is in progress",
                  int(message.mConnectionId), unsigned(message.mSource));
        SendReply(message, false, "another upload is in progress");
        return;
    }
    if (!mTransfer && message.mConnectionId == mGivenUpConnectionId && message.mSource == mGivenUpSource) {
        if (!cTBNetFileTransfer::IsHeaderMessage(message)) {
            // Its sender was told when the upload was given up: no new
            // failure, and no header to complain about.
            TRACE("Upload message from connection %d dropped: the rest of an upload given up",
                  int(message.mConnectionId));
            SendReply(message, false, "the upload was given up");
            return;
        }
        // A header from the same sender starts a new upload, so its messages must no longer be
        // dropped.
        mGivenUpConnectionId = INVALID_CONNECTION;
        mGivenUpSource = INVALID_HANDLE;
    }
    if (!mTransfer) {
        // Id 65535 can still be used; 65536 is refused, as it would not fit a UWORD.
        if (mNextTrackId > MAX_TRACK_ID) {
            TRACE_ERR("Upload refused: track id %lu is beyond the last one",
                      static_cast<unsigned long>(mNextTrackId));
            SendReply(message, false, "no track number is left");
            return;
        }
        mTransfer.reset(cTBNetFileTransfer::Construct());
    }
    // Read before unpacking, so that the message which completes the header can be told from those
    // after it.
    const bool headerTaken = mTransfer->IsHeaderDone();
    QString fileName;
    const bool ok =
        mTransfer->UnpackMessage(message, mAudioFolder, TrackFilePrefix(mNextTrackId), &fileName);
    if (ok && mTransfer->IsHeaderDone()) {
        if (!headerTaken) {
            mTransferFileName = fileName;
            mTransferTicks = 0;
            std::fill(std::begin(mTransferWindowBytes), std::end(mTransferWindowBytes), 0);
        }
        // Reached just for messages the transfer accepted, so refused ones do not hold off the
        // silence timeout or count towards the speed.
        mTransferConnectionId = message.mConnectionId;
        mTransferSource = message.mSource;
        mTransferIdleTicks = 0;
        // The window is a ring with one sum per second. Were it 10 seconds long, a message in
        // second 12 would be added to entry 2.
        mTransferWindowBytes[(mTransferTicks / TICKS_PER_SECOND) % UPLOAD_WINDOW_SECONDS] += message.GetLength();
    }
    // The reply goes first because the cause comes from mTransfer, which CancelTransfer destroys.
    SendReply(message, ok, ok ? nullptr : mTransfer->RefusalCause());
    if (mTransfer->IsComplete()) {
        CancelTransfer();
        // Besides announcing the track, this refresh gives the next upload a new number.
        InformTrackList();
        RefreshDiskUsage();
        InformDiskUsage();
    }
}

// Uses CancelTransfer rather than GiveUpTransfer, as the sender is no longer there to be told.
void cPlaybackManager::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    // Forgotten here so that a later sender with the same connection id and handle is not taken
    // for the old one.
    if (connectionId == mGivenUpConnectionId) {
        mGivenUpConnectionId = INVALID_CONNECTION;
        mGivenUpSource = INVALID_HANDLE;
    }
    if (IsUploadInProgress() && connectionId == mTransferConnectionId) {
        TRACE_ERR("Upload abandoned: its sender's connection %d ended", int(connectionId));
        CancelTransfer();
    }
    cNetObject::ConnectionTerminated(connectionId, lostComms);
}

void cPlaybackManager::DeleteTrack(const cTBNetMessage& message)
{
    // Answered only when refused: the application sends it without waiting.
    if (!message.HasBytes(0, 2)) {
        TRACE_ERR("Track deletion of %d bytes refused", int(message.GetLength()));
        SendReply(message, false);
        return;
    }
    const UWORD id = message.GetDataBufferUWORD(0);
    const QString path = GetFilePath(id);
    if (path.isEmpty()) {
        TRACE_ERR("Deletion of track %u refused: no such track", unsigned(id));
        SendReply(message, false);
        return;
    }
    // The list and the disk figures are renewed after the file has gone, since both are read from
    // the folder.
    if (!QFile::remove(path)) {
        TRACE_ERR("Deletion of track %u refused: %s could not be removed", unsigned(id),
                  path.toLocal8Bit().constData());
        SendReply(message, false);
        // A file that has gone takes its entry with it.
        if (!QFileInfo::exists(path))
            InformTrackList();
        return;
    }
    InformTrackList();
    RefreshDiskUsage();
    InformDiskUsage();
}

// Sends no reply. The transfer must be ended before the folder is removed, because cancelling it
// works on a file in there. The folder is then made again if it is missing.
void cPlaybackManager::DeleteAllTracks()
{
    // A transfer into the folder cannot outlive it.
    GiveUpTransfer("every track was deleted");
    // Symbolic links in the folder are removed as links; their targets stay.
    if (!RecursivelyRemoveDirectory(mAudioFolder.absolutePath()))
        TRACE_ERR("Failed to delete some of the Audio directory");
    EnsureAudioFolder();
    // Numbering starts over: in an empty folder the refresh below makes the next id 1. If files
    // could not be removed, it goes above their highest number.
    mNextTrackId = 0;
    mTracks.clear();
    InformTrackList();
    RefreshDiskUsage();
    InformDiskUsage();
}

// The blob holds version 1, the UWORD scene track, its channel and the split-mono flag, in the
// order SetStatus reads them.
void cPlaybackManager::GetStatus(const cTBNetMessage& request)
{
    mMessage.SetLength(STATUS_LENGTH);
    mMessage.SetDataBufferUBYTE(1, 0);
    mMessage.SetDataBufferUWORD(mSceneTrack, 1);
    mMessage.SetDataBufferUBYTE(mSceneChannel, 3);
    mMessage.SetDataBufferUBYTE(BoolToUBYTE(GetSplitMono()), 4);
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    SyscallSendMessage(mMessage);
}

// A blob of the wrong length or version changes nothing. Subscribers hear just about values that
// differ, and the scene track and channel count as one value.
void cPlaybackManager::SetStatus(const cTBNetMessage& message, bool includeSplitMono)
{
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("Playback Manager status of %d bytes ignored, %d needed", int(message.GetLength()),
                  STATUS_LENGTH);
        return;
    }
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version != 1) {
        TRACE_ERR("Version number mismatch, Version  = %d", int(version));
        return;
    }
    const UWORD track = message.GetDataBufferUWORD(1);
    const UBYTE channel = message.GetDataBufferUBYTE(3);
    if (track != mSceneTrack || channel != mSceneChannel) {
        mSceneTrack = track;
        mSceneChannel = channel;
        InformSceneTrack();
    }
    // The recall for unsafed objects passes false here and leaves split mono as it is, though it
    // does take the scene track.
    if (includeSplitMono) {
        const bool splitMono = UBYTEToBool(message.GetDataBufferUBYTE(4));
        if (splitMono != GetSplitMono()) {
            *mSplitMono = BoolToUBYTE(splitMono);
            InformSplitMono();
        }
    }
}

// Cases that are done return; a payload that is too short breaks out of the switch to the trace at
// the end.
void cPlaybackManager::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case UPLOAD_FILE: Upload(message); return;
    case DELETE_TRACK: DeleteTrack(message); return;
    case DELETE_ALL_TRACKS: DeleteAllTracks(); return;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); return;
    case M_ALL_SET_CURRENT_STORE: SetStatus(message, true); return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED: SetStatus(message, false); return;
    case SPLIT_MONO:
        if (!message.HasBytes(0, 1))
            break;
        {
            const bool splitMono = UBYTEToBool(message.GetDataBufferUBYTE(0));
            // Storage is written just on a change, but the message is relayed either way.
            if (splitMono != GetSplitMono())
                *mSplitMono = BoolToUBYTE(splitMono);
        }
        InformOtherObjects(message);
        return;
    case SCENE_TRACK:
        if (!message.HasBytes(0, 3))
            break;
        // Kept for GetStatus and for objects that subscribe later; current subscribers are not
        // informed from here.
        mSceneTrack = message.GetDataBufferUWORD(0);
        mSceneChannel = message.GetDataBufferUBYTE(2);
        return;
    case PLAYBACK_ERROR:
    case START_TRACK:
        // Inputs for the playback soft controls: relayed as they came.
        InformOtherObjects(message);
        return;
    case SLOT_STATE_REQUEST:
        if (!message.HasBytes(0, 2))
            break;
        {
            const UBYTE slot = message.GetDataBufferUBYTE(0);
            // A slot number out of range or an empty slot is passed over without a trace.
            if (slot < cPlaybackSlot::NUMBER_OF_SLOTS && mSlots[slot])
                mSlots[slot]->RequestStateChange(message.GetDataBufferUBYTE(1));
        }
        return;
    default: cNetObject::EntrypointMessage(message); return;
    }
    TRACE_ERR("Playback Manager method 0x%X of %d bytes ignored", unsigned(message.mMethod),
              int(message.GetLength()));
}

// Expects TICKS_PER_SECOND calls a second. Both limits apply while an upload is in progress:
// silence is tested on each tick, speed at the end of each whole second.
void cPlaybackManager::ActionTick()
{
    if (!IsUploadInProgress())
        return;
    ++mTransferTicks;
    // Upload sets the idle count back to 0 with each accepted message, so this measures one
    // unbroken silence.
    if (++mTransferIdleTicks >= TRANSFER_TIMEOUT_TICKS) {
        TRACE_ERR("Upload abandoned: its sender has been silent for %d ticks", mTransferIdleTicks);
        char cause[96];
        snprintf(cause, sizeof cause, "nothing of it came for %d s", mTransferIdleTicks / TICKS_PER_SECOND);
        GiveUpTransfer(cause);
        return;
    }
    if (mTransferTicks % TICKS_PER_SECOND != 0)
        return;
    // A second has ended; from the window's first full span on, the last
    // UPLOAD_WINDOW_SECONDS seconds must have brought the least amount.
    const qint64 second = mTransferTicks / TICKS_PER_SECOND;
    // Before this many seconds have ended the ring is not yet full, and a low sum would say
    // nothing about the speed.
    if (second >= UPLOAD_WINDOW_SECONDS) {
        const qint64 brought =
            std::accumulate(std::begin(mTransferWindowBytes), std::end(mTransferWindowBytes), qint64(0));
        if (brought < MIN_UPLOAD_WINDOW_BYTES) {
            TRACE_ERR("Upload abandoned: %lld bytes in its last %d s, below %lld", static_cast<long long>(brought),
                      UPLOAD_WINDOW_SECONDS, static_cast<long long>(MIN_UPLOAD_WINDOW_BYTES));
            char cause[128];
            snprintf(cause, sizeof cause, "too slow: %lld bytes came in its last %d s, below the %lld needed",
                     static_cast<long long>(brought), UPLOAD_WINDOW_SECONDS,
                     static_cast<long long>(MIN_UPLOAD_WINDOW_BYTES));
            GiveUpTransfer(cause);
            return;
        }
    }
    // The oldest second makes room for the one starting.
    mTransferWindowBytes[second % UPLOAD_WINDOW_SECONDS] = 0;
}

// Gives one new subscriber the current value under the method it chose. The track list is the one
// from the last refresh, as the folder is not read again here.
void cPlaybackManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                       UWORD sourceMethod)
{
    auto send = [&]() {
        mMessage.mConnectionId = connectionId;
        mMessage.mDestination = handle;
        mMessage.mSource = mHandle;
        mMessage.mMethod = destinationMethod;
        SyscallSendMessage(mMessage);
    };
    switch (sourceMethod) {
    case TRACK_LIST:
        // A list too long to pack is not sent, so the subscriber gets nothing.
        if (PackTrackList(mMessage))
            send();
        return;
    case SPLIT_MONO:
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(BoolToUBYTE(GetSplitMono()), 0);
        send();
        return;
    case PLAYBACK_STATE:
        // One message goes out for each slot, empty ones included, so the subscriber starts with a
        // full picture.
        for (UBYTE slot = 0; slot < cPlaybackSlot::NUMBER_OF_SLOTS; ++slot) {
            PackPlaybackState(slot);
            send();
        }
        return;
    case DISK_USAGE:
        PackDiskUsage();
        send();
        return;
    case SCENE_TRACK:
        mMessage.SetLength(3);
        mMessage.SetDataBufferUWORD(mSceneTrack, 0);
        mMessage.SetDataBufferUBYTE(mSceneChannel, 2);
        send();
        return;
    default: cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod); return;
    }
}

void cPlaybackManager::StartPlaying(cPlayback::eChannel, UWORD)
{
}

void cPlaybackManager::StopAllSlots()
{
}

void cPlaybackManager::SetSplitMonoConfiguration()
{
}
