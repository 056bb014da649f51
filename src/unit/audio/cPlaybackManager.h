#pragma once
// "Playback Manager": the unit's library of audio tracks in the folder
// "AudioFiles" and the three playback slots.
//
// A track is one file named "NNNNN - <title>": the track id in decimal,
// zero-padded to five digits, a blank, a hyphen, a blank, then the name the
// file was uploaded with (one path component, kept inside the folder by the
// file transfer). Reading the folder back, the first five characters are
// the id (0-65535; anything else reads as 0, which names no track) and the
// title starts at the ninth character.
//
// Parameters (payloads big-endian; 8-bit text in the local encoding):
//   0x1000 track list   UWORD N, then N x {UWORD id, title, NUL}, ascending id
//   0x1001 split mono   UBYTE bool, kept in non-volatile memory
//   0x1002 slot state   UBYTE slot, UWORD track, UBYTE channel, UBYTE state, title, NUL
//   0x1003 disk usage   SLONG kilobytes used, SLONG kilobytes free (the folder's volume)
//   0x1004 scene choice UWORD track, UBYTE channel
//   0x1005 error report UWORD track, UBYTE channel (relayed)
//   0x1006 start track  UBYTE channel, UWORD track (relayed)
//   0x1007 slot request UBYTE slot, UBYTE requested state
// Commands: 0x100 one file-transfer message (answered M_REPLY_OK, or
// M_REPLY_FAIL with the cause in words; an upload the unit gives up on its
// own, on its bounds or when every track is deleted, is told to its sender
// at once by an unasked M_REPLY_FAIL with the cause, see cTBNetFileTransfer),
// 0x101 UWORD id deletes a track (answered M_REPLY_FAIL only when refused:
// the id is not listed or its file cannot be removed), 0x102 deletes every
// track.
//
// The list is rebuilt from the folder at every refresh, so an entry whose
// file has gone leaves it; the file an upload is still writing is never
// listed.
// Status blob (10 sets, 14 sets without split mono, 11 answers), 5 bytes:
//   0 UBYTE version 1 | 1 UWORD scene track | 3 UBYTE scene channel | 4 UBYTE split mono
// Storage claims: begin sentinel 0x55F6 (2), split mono (1), end sentinel
// 0x45F4 (2).
//
// Runs on the dispatch thread; no lock of its own.

#include "cNetObject.h"
#include "cFileLocations.h"
#include "cPlayback.h"
#include "cTBNetMessage.h"

#include <QDir>
#include <QString>

#include <map>
#include <memory>

class cNonVolatileStorageManager;
class cPlaybackSlot;
class cTBNetFileTransfer;

class cPlaybackManager : public cNetObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 8;
    static constexpr UWORD BEGIN_SENTINEL = 22006;
    static constexpr UWORD END_SENTINEL = 17908;
    static constexpr int STATUS_LENGTH = 5;
    static constexpr ULONG MAX_TRACK_LIST_LENGTH = 35000;
    static constexpr UWORD UPLOAD_FILE = 0x100;
    static constexpr UWORD DELETE_TRACK = 0x101;
    static constexpr UWORD DELETE_ALL_TRACKS = 0x102;
    // An upload whose sender has been silent this long (20 ms ticks, the
    // lost-communications limit of 30 s) is abandoned.
    static constexpr int TRANSFER_TIMEOUT_TICKS = 1500;
    // The least rate of an upload, over its last UPLOAD_WINDOW_SECONDS:
    // once the upload has run that long, each further second checks that
    // the window brought at least MIN_UPLOAD_WINDOW_BYTES, or the upload is
    // abandoned. Measured over a recent window rather than since the start,
    // so that a link that slows down for a while is judged by what it moves
    // now, and the level is what a stop-and-wait sender keeps on a slow
    // link: the application's sender moves one message of up to 35000
    // bytes per round trip, and a round trip of up to 10 s (a 35000-byte
    // message over a 32 kbit/s uplink with 1 s of latency) brings at least
    // 3 whole messages into every 30 s. A sender dripping one message
    // within every idle bound (one per 25 s) brings at most 2, and is cut
    // off 30 s in. This also bounds the whole of an upload: every 30 s
    // past the first must bring 105000 bytes, so a 50 MB track has at most
    // 30 s + 4 h and the largest a transfer carries (about 2.3 GB) about
    // 7.6 days; the idle bound and the connection's end cut it sooner.
    static constexpr int UPLOAD_WINDOW_SECONDS = 30;
    static constexpr qint64 MIN_UPLOAD_WINDOW_BYTES = 3 * 35000;
    static constexpr int TICKS_PER_SECOND = 50;

    enum eParameter : UWORD {
        TRACK_LIST = PARAMETER_BASE,
        SPLIT_MONO,
        PLAYBACK_STATE,
        DISK_USAGE,
        SCENE_TRACK,
        PLAYBACK_ERROR,
        START_TRACK,
        SLOT_STATE_REQUEST
    };

    struct sTrack {
        UWORD mId;
        QString mName;
        QString mFullPath;
    };

    // audioFolder is the unit's "AudioFiles" folder; tests pass a scratch one.
    explicit cPlaybackManager(cNonVolatileStorageManager& storage,
                              const QString& audioFolder = cFileLocations::AudioFileDirectory());
    ~cPlaybackManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;

    // The full path of track id, or an empty string.
    QString GetFilePath(UWORD id) const;
    void RefreshTrackList();
    // Fills message with the track list; false (traced) when it would not
    // fit one message.
    bool PackTrackList(cTBNetMessage& message) const;
    void DeleteAllTracks();
    // Measures the audio folder's volume.
    void RefreshDiskUsage();

    // Called by the MIDI manager; no player is started in this program.
    void StartPlaying(cPlayback::eChannel channel, UWORD trackId);
    void StopAllSlots();
    void SetSplitMonoConfiguration();

    // The track id that the next upload gets (above 65535: uploads refused).
    ULONG GetNextTrackId() const { return mNextTrackId; }
    const std::map<UWORD, sTrack>& GetTracks() const { return mTracks; }
    bool GetSplitMono() const { return *mSplitMono != 0; }
    bool IsUploadInProgress() const;
    SLONG GetKilobytesUsed() const { return mKilobytesUsed; }
    SLONG GetKilobytesFree() const { return mKilobytesFree; }
    UWORD GetSceneTrack() const { return mSceneTrack; }
    UBYTE GetSceneChannel() const { return mSceneChannel; }
    QString GetAudioFolder() const { return mAudioFolder.absolutePath(); }

    // The id a track file's name stands for: its first five characters as
    // a decimal number 0-65535, else 0.
    static UWORD TrackIdFromFileName(const QString& fileName);
    // The title part of a track file's name (from the ninth character on).
    static QString TrackNameFromFileName(const QString& fileName);
    // "NNNNN - " for id.
    static QString TrackFilePrefix(ULONG id);

private:
    void Upload(cTBNetMessage& message);
    void DeleteTrack(const cTBNetMessage& message);
    void SetStatus(const cTBNetMessage& message, bool includeSplitMono);
    void GetStatus(const cTBNetMessage& request);
    void EnsureAudioFolder();
    void CancelTransfer();

    void InformTrackList();
    void InformDiskUsage();
    void InformSplitMono();
    void InformSceneTrack();
    void InformPlaybackState(UBYTE slot);
    void PackPlaybackState(UBYTE slot);
    void PackDiskUsage();
    // A refusal (ok false) carries cause when one is given.
    void SendReply(const cTBNetMessage& request, bool ok, const char* cause = nullptr);
    // Ends the transfer in progress, removing its file, and tells its
    // sender why.
    void GiveUpTransfer(const char* cause);
    void PrepareInform(UWORD method);

    cTBNetMessage mMessage;
    UWORD* mBeginSentinel;
    UBYTE* mSplitMono;
    UWORD* mEndSentinel;
    cPlaybackSlot* mSlots[3] = {nullptr, nullptr, nullptr};
    QDir mAudioFolder;
    std::unique_ptr<cTBNetFileTransfer> mTransfer;
    // Who sends the transfer in progress: other senders are refused until
    // it ends; it is abandoned when that sender's connection ends, the
    // sender stays silent for TRANSFER_TIMEOUT_TICKS, or the upload's last
    // UPLOAD_WINDOW_SECONDS bring less than MIN_UPLOAD_WINDOW_BYTES.
    UWORD mTransferConnectionId = INVALID_CONNECTION;
    UWORD mTransferSource = INVALID_HANDLE;
    // The sender of the last upload given up, until it starts a new one or
    // its connection ends.
    UWORD mGivenUpConnectionId = INVALID_CONNECTION;
    UWORD mGivenUpSource = INVALID_HANDLE;
    int mTransferIdleTicks = 0;
    // Ticks since the transfer's header was taken; the message bytes taken
    // (header included) in each of the last UPLOAD_WINDOW_SECONDS seconds,
    // the current second at mTransferTicks / TICKS_PER_SECOND modulo the
    // window.
    qint64 mTransferTicks = 0;
    qint64 mTransferWindowBytes[UPLOAD_WINDOW_SECONDS] = {};
    // The file name (in the audio folder) the transfer in progress writes.
    QString mTransferFileName;
    std::map<UWORD, sTrack> mTracks;
    ULONG mNameBytes = 0;
    ULONG mNextTrackId = 0;
    SLONG mKilobytesUsed = 0;
    SLONG mKilobytesFree = 1;
    UWORD mSceneTrack = 0;
    UBYTE mSceneChannel = cPlayback::Mono1;
};
