/*
 * Copies, checks and numbers the mix structure held behind four pointers. The base class works on
 * whatever arrays the pointers name, while cMixerConfiguration allocates and frees its own.
 * IsConfigValid should pass before GetMixNumberForXOver is used, since the numbering relies on the
 * pairing and way rules checked there.
 */
#include "cMixerConfiguration.h"

#include <cstring>

// The memcpy sizes and the casts to UBYTE below count one byte per flag.
static_assert(sizeof(bool) == 1, "pair flags are stored one byte each");

cMixerConfigurationBase::~cMixerConfigurationBase() = default;

cMixerConfigurationBase& cMixerConfigurationBase::operator=(const cMixerConfigurationBase& other)
{
    // The zone count pointer stands for all four, so they must be set or cleared together. If
    // either side has none, nothing is copied.
    if (this == &other || !mNumberOfZones || !other.mNumberOfZones)
        return *this;
    *mNumberOfZones = *other.mNumberOfZones;
    std::memcpy(mInputStereoPairs, other.mInputStereoPairs, NUMBER_OF_PAIRS);
    std::memcpy(mZoneStereoPairs, other.mZoneStereoPairs, NUMBER_OF_PAIRS);
    std::memcpy(mXOverWays, other.mXOverWays, NUMBER_OF_MIXES);
    return *this;
}

bool cMixerConfigurationBase::IsConfigValid() const
{
    if (!mNumberOfZones)
        return false;
    // Read as bytes because a bool holding anything but 0 or 1 has no defined value.
    return IsConfigValid(*mNumberOfZones, mXOverWays, reinterpret_cast<const UBYTE*>(mZoneStereoPairs),
                         reinterpret_cast<const UBYTE*>(mInputStereoPairs));
}

// inputPairs may be null, which skips that check. Four zones, the first two a stereo pair with 2
// ways each, the others with 3 and 0, need 4 + 4 + 3 = 11 mixes.
bool cMixerConfigurationBase::IsConfigValid(UBYTE zones, const UBYTE* ways, const UBYTE* zonePairs,
                                            const UBYTE* inputPairs)
{
    for (int p = 0; p < NUMBER_OF_PAIRS; ++p)
        if (zonePairs[p] > 1 || (inputPairs && inputPairs[p] > 1))
            return false;
    // Must precede the summing loop, which indexes the arrays up to zones.
    if (zones > NUMBER_OF_MIXES)
        return false;
    for (int z = 0; z < NUMBER_OF_MIXES; ++z)
        if (ways[z] > MAX_XOVER_WAYS)
            return false;
    int sum = 0;
    for (int z = 0; z < zones;) {
        if (zonePairs[z / 2]) {
            // The right half follows the left: both must split alike.
            if (z + 1 < zones && ways[z] != ways[z + 1])
                return false;
            sum += 2 * ways[z];
            z += 2;
        } else {
            sum += ways[z];
            z += 1;
        }
    }
    return zones + sum <= NUMBER_OF_MIXES;
}

UBYTE cMixerConfigurationBase::GetMixNumberForXOver(UBYTE zone, UBYTE way) const
{
    int mix = *mNumberOfZones;
    for (int z = 0; z < zone;) {
        if (mZoneStereoPairs[(z & 63) / 2]) {
            mix += 2 * mXOverWays[z & 63];
            z += 2;
        } else {
            mix += mXOverWays[z & 63];
            z += 1;
        }
    }
    // The loop steps over whole pairs, so for a right half it has added both halves. With 4 zones
    // and a first pair of 2 ways, zone 1 reaches 8 and goes back to 6, after the left half's mixes
    // 4 and 5.
    if (IsZoneRightHalf(zone))
        mix -= mXOverWays[(zone - 1) & 63];
    return UBYTE(mix + way);
}

cMixerConfiguration::cMixerConfiguration()
{
    AllocateMemory();
}

cMixerConfiguration::cMixerConfiguration(const cMixerConfiguration& other)
    : cMixerConfiguration(static_cast<const cMixerConfigurationBase&>(other))
{
}

cMixerConfiguration::cMixerConfiguration(const cMixerConfigurationBase& other)
{
    // Must come first: assignment copies nothing into null pointers.
    AllocateMemory();
    cMixerConfigurationBase::operator=(other);
}

cMixerConfiguration::~cMixerConfiguration()
{
    FreeMemory();
}

cMixerConfiguration& cMixerConfiguration::operator=(const cMixerConfigurationBase& other)
{
    cMixerConfigurationBase::operator=(other);
    return *this;
}

cMixerConfiguration& cMixerConfiguration::operator=(const cMixerConfiguration& other)
{
    cMixerConfigurationBase::operator=(other);
    return *this;
}

void cMixerConfiguration::AllocateMemory()
{
    // Allows a repeated call, but the old contents are lost and the arrays move.
    FreeMemory();
    mNumberOfZones = new UBYTE(0);
    mInputStereoPairs = new bool[NUMBER_OF_PAIRS]();
    mZoneStereoPairs = new bool[NUMBER_OF_PAIRS]();
    mXOverWays = new UBYTE[NUMBER_OF_MIXES]();
}

void cMixerConfiguration::FreeMemory()
{
    delete mNumberOfZones;
    delete[] mInputStereoPairs;
    delete[] mZoneStereoPairs;
    delete[] mXOverWays;
    mNumberOfZones = nullptr;
    mInputStereoPairs = nullptr;
    mZoneStereoPairs = nullptr;
    mXOverWays = nullptr;
}
