#pragma once
// The dynamics editors of one channel: an input's are its backend's own
// gate and compressor, a zone's its backend's own compressor and five
// limiters (the zone and ways 0 to 3); both are linked when the backend's
// links are made. Release with ReleaseDynamicsEditors, which deletes only
// what it made.

class cCompressorBackend;
class cGateBackend;
class cLimiterBackend;
class cSystemManager;

struct sDynamicsEditors {
    cGateBackend* mGate = nullptr;
    cCompressorBackend* mCompressor = nullptr;
    // [0] the zone's own, [1..4] ways 0 to 3.
    cLimiterBackend* mLimiters[5] = {};
    // False for an input backend's own editors.
    bool mOwned = true;
};

// zone false: input index; true: zone index. The channel backend must
// exist (the manager has run a connection).
sDynamicsEditors MakeDynamicsEditors(cSystemManager& manager, bool zone, int index);
// Waits (up to 60 s) until the system builder has made every queued link
// first: a link whose end was deleted meanwhile would be sought again and
// again and hold up every link behind it.
void ReleaseDynamicsEditors(sDynamicsEditors& editors);
