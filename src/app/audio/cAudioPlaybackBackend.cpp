/*
 * Mirrors the unit's "Playback Manager" for the page and carries the page's requests back to it.
 * Messages enter through EntrypointMessage, are decoded there and reach the models and properties
 * by queued signals, so the GUI thread alone changes what is shown. Outgoing requests take two
 * routes: Inform feeds the parameter links made by CreateAssignments, while SendToPlaybackManager
 * needs the connection and handle that FoundObject stored. Uploads go through a separate file
 * sender, made in ConnectToRemote and released under the dispatch lock on either way of
 * destruction.
 */
#include "audio/cAudioPlaybackBackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cAudioBackendServices.h"
#include "cSystemBuilder.h"
#include "cTBNetFileSender.h"

#include <QFileInfo>
#include <QMetaType>

#include <utility>

// ------------------------------------------------------- cAudioPlaybackTrack

cAudioPlaybackTrack::cAudioPlaybackTrack(const QString& name, int uniqueIndex, QObject* parent)
    : QObject(parent)
    , mName(name)
    , mUniqueIndex(uniqueIndex)
{
}

// ------------------------------------------------------------- cPlayingTrack

cPlayingTrack::cPlayingTrack(UBYTE slotNumber, QObject* parent)
    : QObject(parent)
    , mSlotNumber(slotNumber)
{
}

void cPlayingTrack::setName(const QString& name)
{
    // An unchanged value emits nothing, so a repeated slot report does not make bindings evaluate
    // again. The other two setters keep the same rule.
    if (name == mName)
        return;
    mName = name;
    emit nameChanged(mName);
}

void cPlayingTrack::setPlayState(cPlayback::ePlaybackState state)
{
    if (state == mPlayState)
        return;
    mPlayState = state;
    emit playStateChanged(mPlayState);
}

void cPlayingTrack::setChannel(cPlayback::eChannel channel)
{
    if (channel == mChannel)
        return;
    mChannel = channel;
    emit channelChanged();
}

// Toggles between playing and paused by asking for the opposite of the last reported state. An
// idle slot matches neither branch and sends nothing.
void cPlayingTrack::playPause()
{
    if (mPlayState == cPlayback::Paused)
        emit requestStateChange(mSlotNumber, cPlayback::Playing);
    else if (mPlayState == cPlayback::Playing)
        emit requestStateChange(mSlotNumber, cPlayback::Paused);
}

void cPlayingTrack::stop()
{
    if (mPlayState != cPlayback::Idle)
        emit requestStateChange(mSlotNumber, cPlayback::Idle);
}

// ---------------------------------------------------- cAudioPlaybackBackend

cAudioPlaybackBackend::cAudioPlaybackBackend(cAudioBackendServices& manager)
    : QObject(nullptr)
    , cSeekObject("SM Audio Playback", NUMBER_OF_PARAMETERS, false, 0)
    , mManager(manager)
    , mTrackList(nullptr)
    , mCurrentlyPlaying(nullptr)
{
    // Queued connections copy their arguments through the meta type system, so these types must be
    // registered under the names used in the signal signatures before a signal carrying them is
    // queued.
    qRegisterMetaType<sPlaybackTrackList>("sPlaybackTrackList");
    qRegisterMetaType<UBYTE>("UBYTE");
    qRegisterMetaType<cPlayback::ePlaybackState>("cPlayback::ePlaybackState");
    ConnectToRemote();
    mTrackList = new QQmlObjectListModel<cAudioPlaybackTrack>(this);
    mCurrentlyPlaying = new QQmlObjectListModel<cPlayingTrack>(this);
    // Slots are appended in rising order, so the row in mCurrentlyPlaying equals the unit's slot
    // number. InternalSlotPlaybackStateChangedSlot looks tracks up by that row; adding, removing
    // or sorting rows would break it.
    for (int slot = 0; slot < NUMBER_OF_SLOTS; ++slot) {
        auto* track = new cPlayingTrack(UBYTE(slot), this);
        connect(track, &cPlayingTrack::requestStateChange, this, &cAudioPlaybackBackend::requestStateChange);
        mCurrentlyPlaying->append(track);
    }
    connect(this, &cAudioPlaybackBackend::InternalTrackListChangedSignal, this,
            &cAudioPlaybackBackend::InternalTrackListChangedSlot, Qt::QueuedConnection);
    connect(this, &cAudioPlaybackBackend::InternalSplitMonoChangedSignal, this,
            &cAudioPlaybackBackend::InternalSplitMonoChangedSlot, Qt::QueuedConnection);
    connect(this, &cAudioPlaybackBackend::InternalSlotPlaybackStateChangedSignal, this,
            &cAudioPlaybackBackend::InternalSlotPlaybackStateChangedSlot, Qt::QueuedConnection);
    connect(this, &cAudioPlaybackBackend::InternalDiskUsageChangedSignal, this,
            &cAudioPlaybackBackend::InternalDiskUsageChangedSlot, Qt::QueuedConnection);
    // Comes last: the links bring in parameter messages, and by now the models exist and the
    // queued signals have their slots. A signal emitted before its connection would be lost.
    CreateAssignments();
}

cAudioPlaybackBackend::~cAudioPlaybackBackend()
{
    // Held to the end of the body, so message dispatch stays out while the object unregisters and
    // the sender is taken down. After UnregisterAndDeleteLater mFileSender is already null and the
    // block below is skipped.
    cSyscallPollLocker lock;
    Unregister();
    if (mFileSender) {
        mFileSender->CancelSend();
        delete mFileSender;
        mFileSender = nullptr;
    }
}

// For disposal while events may still be pending: the object leaves the registry at once, but its
// memory goes only when the event loop runs the deferred delete. The sender is handed the same
// kind of deferred end, and the pointer is cleared so the destructor does not delete it a second
// time.
void cAudioPlaybackBackend::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        if (mFileSender) {
            mFileSender->CancelSend();
            mFileSender->UnregisterAndDeleteLater();
            mFileSender = nullptr;
        }
        Unregister();
    }
    deleteLater();
}

void cAudioPlaybackBackend::UploadErrorSlot()
{
    if (!mFileSender)
        return;
    const cTBNetFileSender::sFailure failure = mFileSender->LastFailure();
    // Only the file name is shown, not the whole local path.
    const QString file = QFileInfo(failure.mPath).fileName();
    QString text;
    switch (failure.mKind) {
    case cTBNetFileSender::GIVEN_UP:
        text = tr("Upload failed: the unit gave up the upload of %1.").arg(file);
        break;
    case cTBNetFileSender::UNREADABLE:
        text = tr("Upload failed: %1 could not be read.").arg(file);
        break;
    case cTBNetFileSender::BEYOND_LIMITS:
        text = tr("Upload failed: %1 is too large to upload.").arg(file);
        break;
    case cTBNetFileSender::TARGET_GONE:
        text = tr("Upload failed: the unit could not be reached for %1.").arg(file);
        break;
    case cTBNetFileSender::REFUSED:
    // An error signalled without a recorded kind is worded as a refusal, so the user gets a text
    // in every case.
    case cTBNetFileSender::NO_FAILURE:
        text = tr("Upload failed: the unit refused %1.").arg(file);
        break;
    }
    // A unit of an older version gives no cause.
    if (!failure.mCause.isEmpty())
        text += QLatin1Char(' ') + tr("Cause: %1.").arg(failure.mCause);
    emit uploadFailed(text);
}

// May be called again from the page. The checks on IsSeeking and mFileSender keep a repeated call
// from starting a second seek or making a second sender.
void cAudioPlaybackBackend::ConnectToRemote()
{
    char path[cSystemManagerServices::PATH_SIZE] = {};
    mManager.SetConnectedUnitPath(path, "Playback Manager");
    {
        cSyscallPollLocker lock;
        if (!IsSeeking())
            SeekObject(path);
        // One sender per backend: its name is unique in the registry.
        if (!mFileSender) {
            mFileSender = new cTBNetFileSender("SM Audio Playback Uploader", path, M_UPLOAD);
            connect(mFileSender, &cTBNetFileSender::filesRemainingChanged, this,
                    &cAudioPlaybackBackend::filesRemainingChanged);
            connect(mFileSender, &cTBNetFileSender::fileProgressChanged, this,
                    &cAudioPlaybackBackend::fileProgressChanged);
            connect(mFileSender, &cTBNetFileSender::busyChanged, this, &cAudioPlaybackBackend::uploadingChanged);
            // A refused or abandoned upload stops the sender, which then has
            // nothing left to send: without this the page would wait on.
            connect(mFileSender, &cTBNetFileSender::errorEncountered, this,
                    &cAudioPlaybackBackend::UploadErrorSlot);
        }
    }
    // Set as soon as the seek has been asked for, not when the unit's object has answered;
    // IsPlaybackManagerFound tells the latter.
    mConnectedToRemote = true;
    emit connectedToRemoteChanged();
}

// Asks the system builder to link parameters between the unit and this object, using the same
// parameter number at both ends. One command is reused for each direction, with only the parameter
// fields changing between calls.
void cAudioPlaybackBackend::CreateAssignments()
{
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder to link %s", GetName());
        return;
    }
    char unitPath[cSystemManagerServices::PATH_SIZE] = {};
    mManager.SetConnectedUnitPath(unitPath, "Playback Manager");
    sParameterLinkingCommand fromUnit;
    if (!fromUnit.SetSourcePath(unitPath) || !fromUnit.SetDestinationPath(GetName()))
        return;
    fromUnit.mSync = true;
    // Split mono is linked both ways because setSplitMono also informs the unit of it; the track
    // list and slot states only come in.
    const struct {
        UWORD mParameter;
        bool mBidirect;
    } incoming[] = {{TRACK_LIST, false}, {SLOT_STATE, false}, {SPLIT_MONO, true}, {DISK_USAGE, true}};
    for (const auto& link : incoming) {
        fromUnit.mSourceParameter = link.mParameter;
        fromUnit.mDestinationParameter = link.mParameter;
        gSystemBuilder->AddLinkCommandToList(fromUnit, link.mBidirect);
    }
    sParameterLinkingCommand toUnit;
    if (!toUnit.SetSourcePath(GetName()) || !toUnit.SetDestinationPath(unitPath))
        return;
    // These two carry requests, so source and destination are swapped against the links above.
    for (UWORD parameter : {START_TRACK, CHANGE_SLOT_STATE}) {
        toUnit.mSourceParameter = parameter;
        toUnit.mDestinationParameter = parameter;
        gSystemBuilder->AddLinkCommandToList(toUnit, false);
    }
}

void cAudioPlaybackBackend::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE)
        TRACE_ERR("%s: %s not found", GetName(), path);
    // Stored even when the seek failed: the invalid values then make SendToPlaybackManager refuse
    // to send, rather than use an object found earlier.
    mUnitConnectionId = connectionId;
    mUnitHandle = handle;
}

// ------------------------------------------------------------ from the unit

void cAudioPlaybackBackend::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case TRACK_LIST:
        TrackListReceived(message);
        return;
    case SPLIT_MONO:
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("%s: empty split mono message dropped", GetName());
            return;
        }
        // Drops a report of the value already held before anything is queued. The slot compares
        // once more, since the flag can change while the signal waits.
        if ((message.GetDataBufferUBYTE(0) != 0) != mSplitMono.load())
            emit InternalSplitMonoChangedSignal(message.GetDataBufferUBYTE(0) != 0);
        return;
    case SLOT_STATE:
        SlotStateReceived(message);
        return;
    case DISK_USAGE:
        if (!message.HasBytes(0, DISK_USAGE_BYTES)) {
            TRACE_ERR("%s: disk usage of %d bytes dropped", GetName(), int(message.GetLength()));
            return;
        }
        // Two signed 32-bit values, used at byte 0 and free at byte 4, which is why eight bytes
        // are required above.
        emit InternalDiskUsageChangedSignal(int(message.GetDataBufferSLONG(0)), int(message.GetDataBufferSLONG(4)));
        return;
    default:
        cSeekObject::EntrypointMessage(message);
        return;
    }
}

void cAudioPlaybackBackend::TrackListReceived(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, 2)) {
        TRACE_ERR("%s: track list of %d bytes dropped", GetName(), int(message.GetLength()));
        return;
    }
    const int count = message.GetDataBufferUWORD(0);
    QMap<int, QString> tracks;
    // Skips the count. An entry takes its name's length plus 3 bytes: two of id and the NUL. With
    // the payload 00 02, 00 05 "A" 00, 00 09 "BC" 00, the entries start at offsets 2 and 6, and
    // the walk ends at 11, the payload's length.
    int offset = 2;
    for (int i = 0; i < count; ++i) {
        // An entry counts only when its id and its name's NUL both lie
        // inside the payload; the list stops at the first that does not.
        const char* name = message.HasBytes(offset, 3) ? message.GetBoundedString(offset + 2) : nullptr;
        if (!name) {
            TRACE_ERR("%s: track list holds %d of %d tracks in %d bytes", GetName(), i, count,
                      int(message.GetLength()));
            break;
        }
        const int id = message.GetDataBufferUWORD(offset);
        const QString text = QString::fromLatin1(name);
        // The map orders tracks by id whatever their order on the wire; a repeated id keeps the
        // later name.
        tracks.insert(id, text);
        offset += int(qstrlen(name)) + 3;
    }
    // Sent even after a short list, with the entries decoded so far. A count of 0 sends an empty
    // map, which clears the page's list.
    emit InternalTrackListChangedSignal(sPlaybackTrackList(std::move(tracks)));
}

void cAudioPlaybackBackend::SlotStateReceived(const cTBNetMessage& message)
{
    // The title starts right after the five fixed bytes and must have its NUL inside the payload,
    // otherwise the whole report is dropped.
    const char* title = message.HasBytes(0, SLOT_STATE_BYTES) ? message.GetBoundedString(SLOT_STATE_BYTES) : nullptr;
    if (!title) {
        TRACE_ERR("%s: slot state of %d bytes dropped", GetName(), int(message.GetLength()));
        return;
    }
    // Bytes 1 and 2, the track id, are not read: the slot shows the title that comes with the
    // report.
    const int slot = message.GetDataBufferUBYTE(0);
    const int channel = message.GetDataBufferUBYTE(3);
    const int state = message.GetDataBufferUBYTE(4);
    if (channel > cPlayback::Mono2 || state > cPlayback::Idle) {
        TRACE_ERR("%s: slot %d with channel %d and state %d dropped", GetName(), slot, channel, state);
        return;
    }
    emit InternalSlotPlaybackStateChangedSignal(slot, channel, state, QString::fromLatin1(title));
}

// Replaces the whole model rather than merging, so rows follow rising track id and a row number
// held from before may now mean another track.
void cAudioPlaybackBackend::InternalTrackListChangedSlot(const sPlaybackTrackList& Received)
{
    const QMap<int, QString>& Tracks = Received.Value();
    mTrackList->clear();
    QList<cAudioPlaybackTrack*> items;
    for (auto it = Tracks.constBegin(); it != Tracks.constEnd(); ++it)
        items.append(new cAudioPlaybackTrack(it.value(), it.key()));
    if (!items.isEmpty())
        mTrackList->append(items);
    emit trackListStringsChanged();
}

void cAudioPlaybackBackend::InternalSplitMonoChangedSlot(bool SplitMono)
{
    if (SplitMono == mSplitMono.load())
        return;
    mSplitMono = SplitMono;
    emit splitMonoChanged();
}

void cAudioPlaybackBackend::InternalSlotPlaybackStateChangedSlot(int Slot, int Channel, int NewState,
                                                                 QString TrackName)
{
    cPlayingTrack* track = mCurrentlyPlaying->at(Slot);
    if (!track)
        return;
    track->setName(TrackName);
    // The syscall thread let only values of the enumerations through.
    track->setPlayState(cPlayback::ePlaybackState(NewState));
    track->setChannel(cPlayback::eChannel(Channel));
    // Sent for each report, even if the count is the same; currentlyPlayingMaximum hangs on this
    // signal too.
    emit currentlyPlayingCountChanged();
}

void cAudioPlaybackBackend::InternalDiskUsageChangedSlot(int KBUsed, int KBFree)
{
    mKBytesUsed = KBUsed;
    mKBytesFree = KBFree;
    emit kBytesUsedChanged();
    emit kBytesFreeChanged();
}

// --------------------------------------------------------------- to the unit

void cAudioPlaybackBackend::Inform(UWORD method, const UBYTE* bytes, UWORD length)
{
    // Taken before the first write because mInformMessage is a member reused by each call; the
    // lock must cover filling it as well as sending it.
    cSyscallPollLocker lock;
    mInformMessage.SetLength(length);
    for (UWORD i = 0; i < length; ++i)
        mInformMessage.SetDataBufferUBYTE(bytes[i], i);
    mInformMessage.mConnectionId = INVALID_CONNECTION;
    mInformMessage.mDestination = INVALID_HANDLE;
    mInformMessage.mSource = GetHandle();
    mInformMessage.mMethod = method;
    InformOtherObjects(mInformMessage);
}

void cAudioPlaybackBackend::SendToPlaybackManager(UWORD method, const UBYTE* bytes, UWORD length)
{
    // Both values are read once into locals, so the ones checked are the ones sent to, even if
    // FoundObject stores new ones meanwhile.
    const UWORD connectionId = mUnitConnectionId.load();
    const UWORD handle = mUnitHandle.load();
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE) {
        TRACE_ERR("%s: Playback Manager not found, method %d not sent", GetName(), int(method));
        return;
    }
    cTBNetMessage message(length);
    for (UWORD i = 0; i < length; ++i)
        message.SetDataBufferUBYTE(bytes[i], i);
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mMethod = method;
    cSyscallPollLocker lock;
    message.mSource = GetHandle();
    SyscallSendMessage(message);
}

void cAudioPlaybackBackend::setSplitMono(bool splitMono)
{
    if (splitMono == mSplitMono.load())
        return;
    const UBYTE byte = splitMono ? 1 : 0;
    // The unit is informed first and the value is then taken over without waiting for an answer.
    // If the unit echoes it, the comparison in EntrypointMessage or in the queued slot finds it
    // equal and drops it.
    Inform(SPLIT_MONO, &byte, 1);
    mSplitMono = splitMono;
    emit splitMonoChanged();
}

void cAudioPlaybackBackend::startPlayingTrack(int Channel, int TrackNumber)
{
    // The track number must fit the two bytes sent: 65536 would otherwise go out as track 0.
    if (Channel < cPlayback::Mono1 || Channel > cPlayback::Mono2 || TrackNumber < 0 || TrackNumber > 0xFFFF) {
        TRACE_ERR("%s: track %d on channel %d refused", GetName(), TrackNumber, Channel);
        return;
    }
    // High byte first: track 300 is 0x012C and goes out as 01 2C after the channel byte.
    const UBYTE bytes[3] = {UBYTE(Channel), UBYTE(TrackNumber >> 8), UBYTE(TrackNumber & 0xFF)};
    Inform(START_TRACK, bytes, 3);
}

void cAudioPlaybackBackend::requestStateChange(UBYTE SlotNumber, cPlayback::ePlaybackState State)
{
    const UBYTE bytes[2] = {SlotNumber, UBYTE(State)};
    Inform(CHANGE_SLOT_STATE, bytes, 2);
}

// Leaves mTrackList alone; the row goes only when the unit sends a new track list. The message
// goes straight to the found object, so nothing is sent before the seek has succeeded.
void cAudioPlaybackBackend::deleteTrack(UWORD TrackNumber)
{
    const UBYTE bytes[2] = {UBYTE(TrackNumber >> 8), UBYTE(TrackNumber & 0xFF)};
    SendToPlaybackManager(M_DELETE_TRACK, bytes, 2);
}

void cAudioPlaybackBackend::deleteAllTracks()
{
    SendToPlaybackManager(M_DELETE_ALL_TRACKS, nullptr, 0);
}

qint64 cAudioPlaybackBackend::GetTotalKBytes(const QStringList& paths)
{
    qint64 bytes = 0;
    for (const QString& path : paths)
        bytes += QFileInfo(path).size();
    // Rounds the sum, not each file: two files of 100 bytes give (200 + 1023) / 1024 = 1, where
    // rounding each would give 2. No files give 0.
    return (bytes + 1023) / 1024;
}

void cAudioPlaybackBackend::uploadFiles(QList<QUrl> Urls)
{
    QStringList paths;
    for (const QUrl& url : Urls)
        paths << url.toLocalFile();
    // Files still waiting in the sender are added to the new ones, as they will claim space too.
    // Each sum is rounded up on its own, so the total can come out one kilobyte high.
    qint64 needed = GetTotalKBytes(paths);
    if (mFileSender)
        needed += GetTotalKBytes(mFileSender->FilePathsRemaining());
    // Until the first disk usage report mKBytesFree is 1, so a request of more than one kilobyte
    // is turned down.
    if (mKBytesFree < needed) {
        emit notEnoughSpace();
        return;
    }
    if (!mFileSender) {
        TRACE_ERR("Could not upload file");
        return;
    }
    mFileSender->SendFiles(paths);
}

// ------------------------------------------------------------------ read-outs

QStringList cAudioPlaybackBackend::trackListStrings() const
{
    // Keeps the model's row order, so a result of positionForUniqueIndex also indexes this list.
    QStringList names;
    for (int i = 0; i < mTrackList->count(); ++i)
        names << mTrackList->at(i)->name();
    return names;
}

QStringList cAudioPlaybackBackend::trackListStringsWithID() const
{
    QStringList names;
    for (int i = 0; i < mTrackList->count(); ++i) {
        const cAudioPlaybackTrack* track = mTrackList->at(i);
        // The number is filled in first and the name last, so a name that itself contains "%1" or
        // "%2" is not substituted.
        names << QStringLiteral("%1: %2").arg(track->uniqueIndex()).arg(track->name());
    }
    return names;
}

float cAudioPlaybackBackend::fileProgress() const
{
    return mFileSender ? mFileSender->fileProgress() : 0.0f;
}

bool cAudioPlaybackBackend::uploading() const
{
    return mFileSender && mFileSender->busy();
}

UBYTE cAudioPlaybackBackend::filesRemaining() const
{
    // Capped before the cast: 300 files read as 255, where a plain cast to UBYTE would show 44.
    return mFileSender ? UBYTE(qMin(255, mFileSender->filesRemaining())) : 0;
}

// Counted afresh on each call; a paused slot still occupies its place and counts.
int cAudioPlaybackBackend::currentlyPlayingCount() const
{
    int count = 0;
    for (int i = 0; i < mCurrentlyPlaying->count(); ++i) {
        if (mCurrentlyPlaying->at(i)->playState() != cPlayback::Idle)
            ++count;
    }
    return count;
}

QString cAudioPlaybackBackend::labelForUniqueIndex(int UniqueIndex) const
{
    // 0 is taken as no choice before the lookup is made. titleForUniqueIndex has no such case and
    // looks 0 up like any other id.
    if (UniqueIndex == 0)
        return tr("No track chosen");
    const int row = positionForUniqueIndex(UniqueIndex);
    if (row < 0)
        return tr("%1: <Track deleted>").arg(UniqueIndex);
    return QStringLiteral("%1: %2").arg(UniqueIndex).arg(mTrackList->at(row)->name());
}

QString cAudioPlaybackBackend::titleForUniqueIndex(int UniqueIndex) const
{
    const int row = positionForUniqueIndex(UniqueIndex);
    return row < 0 ? tr("<Track deleted>") : mTrackList->at(row)->name();
}

// Returns the row of the track with this id, or -1 when the current list lacks it. Ids are not
// rows: after deletions ids 5 and 9 sit in rows 0 and 1. Callers must test for a negative row
// before using it.
int cAudioPlaybackBackend::positionForUniqueIndex(int UniqueIndex) const
{
    for (int i = 0; i < mTrackList->count(); ++i) {
        if (mTrackList->at(i)->uniqueIndex() == UniqueIndex)
            return i;
    }
    return -1;
}
