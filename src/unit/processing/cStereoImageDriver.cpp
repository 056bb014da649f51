/*
 * Turns a stereo width and mode into two coefficients, one for the input's own signal and one for
 * its partner's, and writes them to the input processor. The gain functions map the width to 1/256
 * dB values; SetStereoImage picks two of these by mode and side and converts them through
 * COEFF_LOOKUP. Reset, recall filter and stereo changes go on to the net object, which gets the
 * driver's pointer for calls the other way.
 */
#include "cStereoImageDriver.h"

#include "TBNetTrace.h"
#include "audio/cFPGAInputProc.h"
#include "cCoeffLookup.h"
#include "cStereoImage.h"

#include <cmath>

namespace nStereoImage {

namespace {

constexpr double PI = 3.14159265358979323846;

UWORD Limit(UWORD width)
{
    return width > MAX_WIDTH ? MAX_WIDTH : width;
}

GAIN FromRatio(double ratio)
{
    // The logarithm of zero is minus infinity, so a ratio of zero has to leave here as off.
    if (ratio <= 0.0)
        return GAIN_OFF;
    // A ratio of 0.5 gives 5120 * log10(0.5) = -1541.27, cut to -1541. That equals HALF_GAIN, so
    // width 0 in mode 0 sounds the same as mode 4.
    const double g = std::trunc(256.0 * 20.0 * std::log10(ratio));
    return g < GAIN_OFF ? GAIN_OFF : GAIN(g);
}

} // namespace

GAIN OwnGain(UWORD width)
{
    return FromRatio((1.0 + std::sin(PI * Limit(width) / 200.0)) / 2.0);
}

GAIN PartnerGain(UWORD width)
{
    // sin(pi / 2) is not exactly 1 in doubles: full width is off by rule.
    const UWORD w = Limit(width);
    if (w == MAX_WIDTH)
        return GAIN_OFF;
    return FromRatio((1.0 - std::sin(PI * w / 200.0)) / 2.0);
}

GAIN SideGain(UWORD width)
{
    const UWORD w = Limit(width);
    if (w == 0)
        return GAIN_OFF;
    // Linear in dB: width 1 gives -18432, width 50 gives -9309 and width 100 gives 0. Multiplying
    // before the integer division keeps the precision.
    return GAIN(-18432 * (MAX_WIDTH - w) / 99);
}

} // namespace nStereoImage

cStereoImageDriver::cStereoImageDriver(const char* name, bool left, cNonVolatileStorageManager& storage,
                                       UBYTE channel, cFPGAInputProc* processor, UWORD inputCoeffAddress,
                                       UWORD contributionCoeffAddress, bool stereo)
    : mLeft(left)
    , mProcessor(processor)
    , mInputCoeffAddress(inputCoeffAddress)
    , mContributionCoeffAddress(contributionCoeffAddress)
{
    // Created after the members are set, because the object receives this driver and must find the
    // processor and addresses in place.
    mNetObject = new cStereoImage(name, this, channel, storage, stereo);
}

cStereoImageDriver::~cStereoImageDriver()
{
    DestroyAudioObject();
}

cStereoImage* cStereoImageDriver::GetStereoImage() const
{
    return static_cast<cStereoImage*>(mNetObject);
}

void cStereoImageDriver::Reset()
{
    if (mNetObject)
        GetStereoImage()->Reset();
}

void cStereoImageDriver::SetRecallFilter(bool safe)
{
    if (mNetObject)
        GetStereoImage()->SetSceneSafe(safe);
}

void cStereoImageDriver::SetStereo(bool stereo)
{
    if (mNetObject)
        GetStereoImage()->SetStereo(stereo);
}

void cStereoImageDriver::SetStereoImage(UWORD width, eStereoImageMode mode)
{
    using namespace nStereoImage;
    if (width > MAX_WIDTH) {
        TRACE_ERR("Width is %d, max allowed is %d", int(width), int(MAX_WIDTH));
        width = MAX_WIDTH;
    }
    struct sGain {
        GAIN mGain;
        bool mNegate;
    };
    const sGain O{OwnGain(width), false}, X{PartnerGain(width), false}, S{SideGain(width), false};
    const sGain NO{O.mGain, true}, NX{X.mGain, true}, NS{S.mGain, true};
    const sGain H{HALF_GAIN, false}, U{0, false}, Z{GAIN_OFF, false};
    ULONG own = 0;
    ULONG partner = 0;
    // The mode indexes the table, so it is checked first. A refused mode leaves both coefficients
    // at 0, and these are still written below.
    if (mode > STEREO_IMAGE_MS) {
        TRACE_ERR("Invalid stereo image mode %d", int(mode));
    } else {
        // [mode][even, odd][own, partner]
        const sGain table[8][2][2] = {
            {{O, X}, {O, X}},   {{X, O}, {X, O}}, {{NO, X}, {O, NX}}, {{X, NO}, {NX, O}},
            {{H, H}, {H, H}},   {{U, Z}, {Z, U}}, {{Z, U}, {U, Z}},   {{U, S}, {NS, U}},
        };
        const sGain* g = table[mode][mLeft ? 0 : 1];
        own = COEFF_LOOKUP.GetCoeffS3d24(g[0].mGain, g[0].mNegate);
        partner = COEFF_LOOKUP.GetCoeffS3d24(g[1].mGain, g[1].mNegate);
    }
    if (!mProcessor)
        return;
    mProcessor->WriteCoefficientMemory(mInputCoeffAddress, own);
    mProcessor->WriteCoefficientMemory(mContributionCoeffAddress, partner);
}
