#pragma once
// The unit's mix structure: how many of the 64 matrix mixes are zones, which
// input and zone pairs are stereo, and how many crossover ways each zone has.
// Mixes 0 .. zones - 1 are the zones; the crossover-way mixes follow them,
// zone by zone, a stereo pair's left ways before its right ways.
//
// cMixerConfigurationBase only points at the four arrays; whoever derives
// from it owns them (a private copy, or the unit's non-volatile block). The
// flag arrays are one byte per flag, 0 or 1. Read and written on the thread
// that dispatches object-network messages.

#include "TBNetTypes.h"

class cMixerConfigurationBase
{
public:
    static constexpr int NUMBER_OF_MIXES = 64;
    static constexpr int NUMBER_OF_INPUTS = 64;
    static constexpr int NUMBER_OF_PAIRS = 32;
    static constexpr int MAX_XOVER_WAYS = 4;

    cMixerConfigurationBase() = default;
    virtual ~cMixerConfigurationBase();

    // Copies the contents of the four arrays, not the pointers.
    cMixerConfigurationBase& operator=(const cMixerConfigurationBase& other);

    // True when the structure fits the 64 mixes: at most 64 zones, no zone
    // with more than 4 ways, both configured halves of a stereo zone pair
    // with the same number of ways, and zones plus their ways (a stereo
    // pair's ways counted for both halves) at most 64. Every flag byte must
    // be 0 or 1. The arrays are read as raw bytes, so a damaged stored copy
    // is judged, never trusted.
    bool IsConfigValid() const;
    static bool IsConfigValid(UBYTE zones, const UBYTE* ways, const UBYTE* zonePairs,
                              const UBYTE* inputPairs);

    // The mix carrying crossover way (from 0) of zone. No range checks: the
    // caller passes a zone below the number of zones with more than way ways.
    UBYTE GetMixNumberForXOver(UBYTE zone, UBYTE way) const;

    UBYTE GetNumberOfZones() const { return *mNumberOfZones; }
    bool IsInputStereo(int input) const { return mInputStereoPairs[(input & 63) / 2]; }
    bool IsInputLeftHalf(int input) const { return (input & 1) == 0 && IsInputStereo(input); }
    bool IsInputRightHalf(int input) const { return (input & 1) != 0 && IsInputStereo(input); }
    bool IsZoneStereo(int zone) const { return mZoneStereoPairs[(zone & 63) / 2]; }
    bool IsZoneLeftHalf(int zone) const { return (zone & 1) == 0 && IsZoneStereo(zone); }
    bool IsZoneRightHalf(int zone) const { return (zone & 1) != 0 && IsZoneStereo(zone); }

    void Trace() const {}

    UBYTE* mNumberOfZones = nullptr;
    bool* mInputStereoPairs = nullptr; // 32
    bool* mZoneStereoPairs = nullptr;  // 32
    UBYTE* mXOverWays = nullptr;       // 64

private:
    cMixerConfigurationBase(const cMixerConfigurationBase&) = delete;
};

// A configuration that owns its arrays: a private copy that mixer-side
// objects refresh when the unit's configuration changes.
class cMixerConfiguration : public cMixerConfigurationBase
{
public:
    cMixerConfiguration();
    cMixerConfiguration(const cMixerConfiguration& other);
    explicit cMixerConfiguration(const cMixerConfigurationBase& other);
    ~cMixerConfiguration() override;

    cMixerConfiguration& operator=(const cMixerConfigurationBase& other);
    cMixerConfiguration& operator=(const cMixerConfiguration& other);

    // Zero zones, no pairs, no ways.
    void AllocateMemory();

private:
    void FreeMemory();
};
