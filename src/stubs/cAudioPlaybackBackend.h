#pragma once
// Stand-in for the audio-playback page backend: made and released per
// connection by the manager object; makes no net object and no link. A test
// says whether audio files still wait to be uploaded.

#include <QList>
#include <QObject>
#include <QString>

class cSystemManager;

class cAudioPlaybackBackend : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("StandIn", "audio backends")
public:
    explicit cAudioPlaybackBackend(cSystemManager& manager) : mManager(manager) {}
    cSystemManager& Manager() const { return mManager; }
    void UnregisterAndDeleteLater() { deleteLater(); }

    // The unit's audio tracks as a test fills them: name and unique index.
    struct sTrack {
        QString mName;
        int mUniqueIndex = 0;
    };
    QList<sTrack> trackList() const { return mTracks; }
    void SetTracksForTest(const QList<sTrack>& tracks) { mTracks = tracks; }

    bool filesRemaining() const { return mFilesRemaining; }
    void SetFilesRemaining(bool remaining) { mFilesRemaining = remaining; }

private:
    cSystemManager& mManager;
    bool mFilesRemaining = false;
    QList<sTrack> mTracks;
};
