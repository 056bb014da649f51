#pragma once
// The application's mirror of the unit's "Playback Manager": the track list
// (4096), split mono (4097), the three playback slots (4098) and the disk
// usage (4099) come in through links; start requests (4102) and slot state
// requests (4103) go out as informs on links to the unit; deleting tracks
// (257, 258) goes to the found object, uploads through the file sender
// "SM Audio Playback Uploader" (256).
//
// Wire layouts (big-endian):
//   4096  UWORD N; N x {UWORD id; name, 8-bit text, NUL}
//   4097  UBYTE split mono
//   4098  UBYTE slot; UWORD track id; UBYTE channel; UBYTE state; title, NUL
//   4099  SLONG kilobytes used; SLONG kilobytes free
//
// Threads: EntrypointMessage and FoundObject run on the syscall thread;
// they check lengths and ranges, decode, and hand values to the GUI thread
// through four queued internal signals (the track list as a hand-over
// record, sPlaybackTrackList). Everything else runs on the GUI thread and
// sends under the dispatch lock.

#include "QQmlObjectListModel.h"
#include "cPlayback.h"
#include "cSeekObject.h"
#include "sHandOver.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>

class cAudioBackendServices;
class cTBNetFileSender;

// The unit's track list as received, track id to name, queued from the
// syscall thread to the GUI thread (see sHandOver).
struct sPlaybackTrackList : sHandOver<QMap<int, QString>> {
    using sHandOver::sHandOver;
};
Q_DECLARE_METATYPE(sPlaybackTrackList)

class cAudioPlaybackTrack : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(int uniqueIndex READ uniqueIndex CONSTANT)
public:
    cAudioPlaybackTrack(const QString& name, int uniqueIndex, QObject* parent = nullptr);
    QString name() const { return mName; }
    int uniqueIndex() const { return mUniqueIndex; }

private:
    const QString mName;
    const int mUniqueIndex;
};

// One of the unit's three playback slots.
class cPlayingTrack : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(cPlayback::eChannel channel READ channel NOTIFY channelChanged)
    Q_PROPERTY(cPlayback::ePlaybackState playState READ playState NOTIFY playStateChanged)
public:
    cPlayingTrack(UBYTE slotNumber, QObject* parent = nullptr);

    UBYTE SlotNumber() const { return mSlotNumber; }
    QString name() const { return mName; }
    cPlayback::eChannel channel() const { return mChannel; }
    cPlayback::ePlaybackState playState() const { return mPlayState; }
    void setName(const QString& name);
    void setPlayState(cPlayback::ePlaybackState state);
    void setChannel(cPlayback::eChannel channel);

    // Requests only: the state changes when the unit reports it.
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void stop();

signals:
    void nameChanged(QString Name);
    void playStateChanged(cPlayback::ePlaybackState State);
    void channelChanged();
    void requestStateChange(UBYTE SlotNumber, cPlayback::ePlaybackState State);

private:
    const UBYTE mSlotNumber;
    QString mName;
    cPlayback::eChannel mChannel = cPlayback::Mono1;
    cPlayback::ePlaybackState mPlayState = cPlayback::Idle;
};

class cAudioPlaybackBackend : public QObject, public cSeekObject
{
    Q_OBJECT
    Q_PROPERTY(bool splitMono READ splitMono WRITE setSplitMono NOTIFY splitMonoChanged)
    Q_PROPERTY(QQmlObjectListModel<cAudioPlaybackTrack>* trackList READ trackList CONSTANT)
    Q_PROPERTY(QStringList trackListStrings READ trackListStrings NOTIFY trackListStringsChanged)
    Q_PROPERTY(QStringList trackListStringsWithID READ trackListStringsWithID NOTIFY trackListStringsChanged)
    Q_PROPERTY(float fileProgress READ fileProgress NOTIFY fileProgressChanged)
    Q_PROPERTY(UBYTE filesRemaining READ filesRemaining NOTIFY filesRemainingChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged)
    Q_PROPERTY(int kBytesUsed READ kBytesUsed NOTIFY kBytesUsedChanged)
    Q_PROPERTY(int kBytesFree READ kBytesFree NOTIFY kBytesFreeChanged)
    Q_PROPERTY(bool connectedToRemote READ connectedToRemote NOTIFY connectedToRemoteChanged)
    Q_PROPERTY(QQmlObjectListModel<cPlayingTrack>* currentlyPlaying READ currentlyPlaying CONSTANT)
    Q_PROPERTY(int currentlyPlayingCount READ currentlyPlayingCount NOTIFY currentlyPlayingCountChanged)
    Q_PROPERTY(bool currentlyPlayingMaximum READ currentlyPlayingMaximum NOTIFY currentlyPlayingCountChanged)
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 8;
    static constexpr int NUMBER_OF_SLOTS = 3;
    static constexpr UWORD M_UPLOAD = 256;
    static constexpr UWORD M_DELETE_TRACK = 257;
    static constexpr UWORD M_DELETE_ALL_TRACKS = 258;
    static constexpr UWORD TRACK_LIST = 0x1000;
    static constexpr UWORD SPLIT_MONO = 0x1001;
    static constexpr UWORD SLOT_STATE = 0x1002;
    static constexpr UWORD DISK_USAGE = 0x1003;
    static constexpr UWORD START_TRACK = 0x1006;
    static constexpr UWORD CHANGE_SLOT_STATE = 0x1007;
    static constexpr int SLOT_STATE_BYTES = 5;
    static constexpr int DISK_USAGE_BYTES = 8;

    explicit cAudioPlaybackBackend(cAudioBackendServices& manager);
    ~cAudioPlaybackBackend() override;

    bool splitMono() const { return mSplitMono.load(); }
    void setSplitMono(bool splitMono);
    QQmlObjectListModel<cAudioPlaybackTrack>* trackList() const { return mTrackList; }
    QStringList trackListStrings() const;
    QStringList trackListStringsWithID() const;
    float fileProgress() const;
    UBYTE filesRemaining() const;
    // From uploadFiles until the upload has ended, whole or not.
    bool uploading() const;
    int kBytesUsed() const { return mKBytesUsed; }
    int kBytesFree() const { return mKBytesFree; }
    bool connectedToRemote() const { return mConnectedToRemote; }
    QQmlObjectListModel<cPlayingTrack>* currentlyPlaying() const { return mCurrentlyPlaying; }
    int currentlyPlayingCount() const;
    bool currentlyPlayingMaximum() const { return currentlyPlayingCount() == NUMBER_OF_SLOTS; }
    bool IsPlaybackManagerFound() const { return mUnitHandle.load() != INVALID_HANDLE; }

    Q_INVOKABLE void uploadFiles(QList<QUrl> Urls);
    Q_INVOKABLE void startPlayingTrack(int Channel, int TrackNumber);
    Q_INVOKABLE void deleteTrack(UWORD TrackNumber);
    Q_INVOKABLE void deleteAllTracks();
    Q_INVOKABLE QString labelForUniqueIndex(int UniqueIndex) const;
    Q_INVOKABLE QString titleForUniqueIndex(int UniqueIndex) const;
    Q_INVOKABLE int positionForUniqueIndex(int UniqueIndex) const;
    Q_INVOKABLE void ConnectToRemote();

    // Kilobytes the files take, rounded up; a file that cannot be read
    // counts 0.
    static qint64 GetTotalKBytes(const QStringList& paths);

    void EntrypointMessage(cTBNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    void UnregisterAndDeleteLater();

public slots:
    void requestStateChange(UBYTE SlotNumber, cPlayback::ePlaybackState State);

signals:
    void splitMonoChanged();
    void fileProgressChanged();
    void filesRemainingChanged();
    void uploadingChanged();
    void kBytesUsedChanged();
    void kBytesFreeChanged();
    void connectedToRemoteChanged();
    void currentlyPlayingCountChanged();
    void trackListStringsChanged();
    void notEnoughSpace();
    // An upload stopped before its end (refused or given up by the unit,
    // with the unit's cause when it gave one, a file that cannot be read,
    // or the unit gone); what was queued behind it is dropped.
    void uploadFailed(QString text);

    void InternalTrackListChangedSignal(sPlaybackTrackList Tracks);
    void InternalSplitMonoChangedSignal(bool SplitMono);
    void InternalSlotPlaybackStateChangedSignal(int Slot, int Channel, int NewState, QString TrackName);
    void InternalDiskUsageChangedSignal(int KBUsed, int KBFree);

private slots:
    void InternalTrackListChangedSlot(const sPlaybackTrackList& Received);
    void InternalSplitMonoChangedSlot(bool SplitMono);
    void InternalSlotPlaybackStateChangedSlot(int Slot, int Channel, int NewState, QString TrackName);
    void InternalDiskUsageChangedSlot(int KBUsed, int KBFree);
    void UploadErrorSlot();

private:
    void CreateAssignments();
    void TrackListReceived(const cTBNetMessage& message);
    void SlotStateReceived(const cTBNetMessage& message);
    // Under the dispatch lock: informs the subscribers of parameter method.
    void Inform(UWORD method, const UBYTE* bytes, UWORD length);
    void SendToPlaybackManager(UWORD method, const UBYTE* bytes, UWORD length);

    cAudioBackendServices& mManager;
    std::atomic<UWORD> mUnitConnectionId{INVALID_CONNECTION};
    std::atomic<UWORD> mUnitHandle{INVALID_HANDLE};
    // Written on the GUI thread, compared on the syscall thread.
    std::atomic<bool> mSplitMono{false};
    int mKBytesUsed = 0;
    int mKBytesFree = 1;
    cTBNetFileSender* mFileSender = nullptr;
    bool mConnectedToRemote = false;
    QQmlObjectListModel<cAudioPlaybackTrack>* mTrackList;
    QQmlObjectListModel<cPlayingTrack>* mCurrentlyPlaying;
};
