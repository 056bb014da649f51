#pragma once
// Stand-in for the per-zone priority ducker "Multi Priority Ducker" that the
// matrix mixer owns: the real one's interface and storage claims, so the
// non-volatile layout after it does not move when it arrives, but it never
// ducks (every depth is 0).
//
// Claims: begin sentinel 45474 (2), 64 input settings of 6 bytes, 64 zones'
// two priority inputs (128), end sentinel 4731 (2).

#include "cNetObject.h"

class cMixer;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;
struct sMixSceneSafeRecallFilter;

class cMultiPriorityDucker : public cNetObject
{
public:
    static constexpr int NUMBER_OF_PARAMETERS = 320;
    static constexpr UWORD BEGIN_SENTINEL = 45474;
    static constexpr UWORD END_SENTINEL = 4731;
    static constexpr UBYTE NO_INPUT = 255;

    struct sDuckerSettings {
        SWORD mThreshold;
        SWORD mDepth;
        SWORD mRelease;
    };
    static_assert(sizeof(sDuckerSettings) == 6, "stored record image");

    cMultiPriorityDucker(const char* name, cNonVolatileStorageManager& storage, cMixer& mixer,
                         cMixerConfigurationBase& configuration);
    ~cMultiPriorityDucker() override;

    // The offset (1/256 dB) ducking adds to crosspoint (input, zone).
    SWORD GetDuckerDepth(UBYTE input, UBYTE zone) const;
    void InputStereoChanged(UBYTE pair);
    void SetRecallFilters(const sMixSceneSafeRecallFilter* zones, bool prioritySettingsSafe);

private:
    UWORD* mBeginSentinel;
    sDuckerSettings* mSettings;
    UBYTE* mPriorityInputs;
    UWORD* mEndSentinel;
    const sMixSceneSafeRecallFilter* mZoneFilters = nullptr;
    bool mPrioritySettingsSafe = true;
};
