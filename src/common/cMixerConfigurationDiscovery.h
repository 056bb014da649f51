#pragma once
// A mirror of a unit's "Mixer Configuration" in another process: linked to
// the unit's parameters 4096-4128, it copies what the unit informs and calls
// a hook for each kind of change, for a derived mirror to act on. Messages
// that are short or describe a structure that does not fit the 64 mixes
// are refused with a trace. Runs on the dispatch thread.

#include "cMixerConfiguration.h"
#include "cNetObject.h"

class cMixerConfigurationDiscovery : public cMixerConfigurationBase, public cNetObject
{
public:
    static constexpr int NUMBER_OF_PARAMETERS = 33;
    static constexpr int MESSAGE_LENGTH = 98;

    // hostName names the unit whose configuration is mirrored; empty for
    // the unit core in this process (bare object names).
    cMixerConfigurationDiscovery(const char* hostName, const char* objectName);
    ~cMixerConfigurationDiscovery() override;

    // Queues, with sync, the links of the host's 4096-4128 to ours.
    void CreateAssignments(const char* hostName);

    void EntrypointMessage(cTBNetMessage& message) override;

protected:
    virtual void NumberOfZonesChanged(UBYTE oldZones, UBYTE newZones);
    virtual void InputStereoPairChanged(UBYTE pair, bool oldStereo);
    virtual void ZoneStereoPairChanged(UBYTE pair, bool oldStereo);
    virtual void XOverWaysChanged();

private:
    void ReceiveConfiguration(const cTBNetMessage& message);

    UBYTE mZones = 0;
    bool mInputPairs[NUMBER_OF_PAIRS] = {};
    bool mZonePairs[NUMBER_OF_PAIRS] = {};
    UBYTE mWays[NUMBER_OF_MIXES] = {};
};
