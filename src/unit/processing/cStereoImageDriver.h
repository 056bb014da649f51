#pragma once
// Stereo image of an input pair. Each input of a stereo pair mixes its own
// signal with its partner's through two coefficients of the input
// processor; width (0-100) and mode set them. An input outside a stereo
// pair passes its own signal unchanged, whatever is stored.
//
//   mode                even input: own, partner   odd input: own, partner
//   0 "L / R"           O, X                       O, X
//   1 "R / L"           X, O                       X, O
//   2 "L -Pol / R"      -O, X                      O, -X
//   3 "R -Pol / L"      X, -O                      -X, O
//   4 "Mono"            H, H                       H, H
//   5 "L / L"           U, off                     off, U
//   6 "R / R"           off, U                     U, off
//   7 "M / S"           U, S                       -S, U
//
// with the gains below at the width, U = 0 dB, H = -6.02 dB and "-" a
// negated coefficient. Syscall thread only.

#include "TBNetTypes.h"
#include "cAudioDriver.h"

class cFPGAInputProc;
class cNonVolatileStorageManager;
class cStereoImage;

enum eStereoImageMode : UBYTE {
    STEREO_IMAGE_LR = 0,
    STEREO_IMAGE_RL = 1,
    STEREO_IMAGE_L_POL_R = 2,
    STEREO_IMAGE_R_POL_L = 3,
    STEREO_IMAGE_MONO = 4,
    STEREO_IMAGE_LL = 5,
    STEREO_IMAGE_RR = 6,
    STEREO_IMAGE_MS = 7
};

namespace nStereoImage {
constexpr UWORD MAX_WIDTH = 100;
constexpr GAIN HALF_GAIN = -1541; // -6.02 dB
// Gains in 1/256 dB, truncated toward zero, for w = 0..100 (larger w is
// read as 100): own 20 log10((1 + sin(pi w / 200)) / 2), partner
// 20 log10((1 - sin(pi w / 200)) / 2) (off at 100), side for "M / S"
// -72 dB x (100 - w) / 99 (off at 0).
GAIN OwnGain(UWORD width);
GAIN PartnerGain(UWORD width);
GAIN SideGain(UWORD width);
} // namespace nStereoImage

class cStereoImageDriver : public cAudioDriver
{
public:
    cStereoImageDriver(const char* name, bool left, cNonVolatileStorageManager& storage, UBYTE channel,
                       cFPGAInputProc* processor, UWORD inputCoeffAddress, UWORD contributionCoeffAddress,
                       bool stereo);
    ~cStereoImageDriver() override;

    // Computes and writes the own and partner coefficients. A width above
    // 100 is traced and read as 100; a mode above 7 is traced and silences
    // the channel.
    void SetStereoImage(UWORD width, eStereoImageMode mode);

    void Reset();
    void SetRecallFilter(bool safe);
    void SetStereo(bool stereo);
    cStereoImage* GetStereoImage() const;

private:
    bool mLeft;
    cFPGAInputProc* mProcessor;
    UWORD mInputCoeffAddress;
    UWORD mContributionCoeffAddress;
};
