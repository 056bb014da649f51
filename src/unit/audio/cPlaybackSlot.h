#pragma once
// One running track: an external player process reading one-character
// commands on its standard input (" " toggles pause, "q" quits). The slot
// writes those commands and learns from the shell-command service (command
// number = slot number + 1) when the player has ended.
//
// Nothing in this program starts a player yet, so no slot ever gets an
// input device: commands then only move the state. Runs on the dispatch
// thread, like the playback manager that owns it.

#include "TBNetTypes.h"
#include "cPlayback.h"

#include <QString>

class QIODevice;

class cPlaybackSlot
{
public:
    static constexpr UBYTE NUMBER_OF_SLOTS = 3;
    // A track file is "NNNNN - " followed by the track's title.
    static constexpr int TRACK_PREFIX_LENGTH = 8;

    // splitMono is not used here: the player's device comes from
    // AlsaPlugString when a player is started.
    cPlaybackSlot(UBYTE slotNumber, UWORD trackId, cPlayback::eChannel channel, bool splitMono,
                  const QString& filePath);
    virtual ~cPlaybackSlot();

    void Play();
    void Pause();
    void Stop();
    // state is a cPlayback::ePlaybackState as it came in a message; other
    // values are ignored.
    void RequestStateChange(UBYTE state);
    void Tick();

    // The player's standard input, not owned; null while no player runs.
    void AttachPlayerInput(QIODevice* input) { mPlayerInput = input; }

    // The audio output device a player for channel is started on: "asrc"
    // without split mono, "asrc_1" / "asrc_2" with it; empty (and traced)
    // for an unknown channel.
    static QString AlsaPlugString(int channel, bool splitMono);

    UBYTE GetSlotNumber() const { return mSlotNumber; }
    UWORD GetTrackId() const { return mTrackId; }
    cPlayback::eChannel GetChannel() const { return mChannel; }
    cPlayback::ePlaybackState GetState() const { return mState; }
    const QString& GetTitle() const { return mTitle; }

private:
    void SendCommand(const char* command);
    int CommandNumber() const { return int(mSlotNumber) + 1; }

    UBYTE mSlotNumber;
    UWORD mTrackId;
    cPlayback::eChannel mChannel;
    cPlayback::ePlaybackState mState = cPlayback::Playing;
    QString mTitle;
    QIODevice* mPlayerInput = nullptr;

    cPlaybackSlot(const cPlaybackSlot&) = delete;
    cPlaybackSlot& operator=(const cPlaybackSlot&) = delete;
};
