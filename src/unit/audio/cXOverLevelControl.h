#pragma once
// "XOver Levels %02d" (zone + 1): the output level of each crossover way of
// one zone, linked one way (with sync) to the level of the way's mix in
// "Mixer" (0x7100 + mix); a stereo pair's left object drives both halves'
// way mixes, the right object links nothing.
//
// Parameters 0x1000-0x1003: way 0-3 level, UWORD in the GAIN word encoding.
// Status blob (methods 10, 11): version 1 and the four words, 9 bytes.
// Storage claims: begin sentinel 0x132C (2), four levels (2 each), end
// sentinel 0xC210 (2). Runs on the dispatch thread.

#include "cMixerConfiguration.h"
#include "cNetObject.h"

class cNonVolatileStorageManager;

class cXOverLevelControl : public cNetObject
{
public:
    static constexpr int WAYS = 4;
    static constexpr int STATUS_LENGTH = 1 + 2 * WAYS;
    static constexpr UWORD BEGIN_SENTINEL = 0x132C;
    static constexpr UWORD END_SENTINEL = 0xC210;
    static constexpr UWORD ZERO_DB = 0x8000;

    cXOverLevelControl(cNonVolatileStorageManager& storage, const cMixerConfigurationBase& configuration,
                       UBYTE zone);
    ~cXOverLevelControl() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void MixerConfigAboutToChange();
    void MixerConfigChanged(const cMixerConfigurationBase& configuration);
    void ZoneStereoChanged(const cMixerConfigurationBase& configuration);

    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);
    UWORD GetLevel(int way) const { return *mLevels[way & 3]; }

private:
    void CreateAssignments(bool remove);
    void InformLevel(int way);

    UBYTE mZone;
    cMixerConfiguration mConfiguration;
    UWORD* mBeginSentinel;
    UWORD* mLevels[WAYS];
    UWORD* mEndSentinel;
    cTBNetMessage mMessage;
};
