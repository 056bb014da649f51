#pragma once
// The two enumerations that every user of track playback shares: the unit's
// playback manager and slots, the playback soft controls and the
// application's playback page. A gadget so that the application can register
// them with the meta-type system and for QML.

#include <QObject>

class cPlayback
{
    Q_GADGET
public:
    // The playback source a track plays on; with split mono off both play
    // the stereo device.
    enum eChannel { Mono1 = 0, Mono2 = 1 };
    Q_ENUM(eChannel)

    enum ePlaybackState { Playing = 0, Paused = 1, Idle = 2 };
    Q_ENUM(ePlaybackState)
};
