#pragma once
// A zone's crossover as the application sees it: up to three crossover
// points (frequency word, lower filter type on the way below, higher filter
// type on the way above) and a bypass. The crossover itself lives in the
// ways' parametric EQ blocks: a point's low-pass on bands 6-7 of way k, its
// high-pass on bands 0-1 of way k + 1. Each change becomes band sets for
// those blocks; the state is learnt from the blocks' all-bands answers.
//
// Parameters: 0x1002 way 0 block bypass, 0x1003 + w band sets to way w,
// 0x1007 + w all bands of way w, 0x100B + 2k / 0x100C + 2k lower / higher
// filter type of point k, 0x1011 + k point frequency, 0x1014 bypass.
// Syscall thread only.

#include "cNetObject.h"

class cXOverIntermediate : public cNetObject
{
public:
    static constexpr int POINTS = 3;

    cXOverIntermediate(const char* name, UBYTE zone, UBYTE ways, bool stereoLinked);
    ~cXOverIntermediate() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    UWORD GetFrequency(int point) const { return mFrequencies[point]; }
    UBYTE GetType(int filter) const { return mTypes[filter]; }
    bool IsBypassed() const { return mBypass; }

private:
    void TakeWay(UBYTE way, const cTBNetMessage& message);
    void RefreshPoint(int point, bool lower, bool higher);
    void RefreshBand(UBYTE way, int filter, int point, UBYTE band);
    void InformByte(UWORD method, UBYTE value);

    [[maybe_unused]] UBYTE mZone;
    UBYTE mWays;
    UWORD mFrequencies[POINTS];
    UBYTE mTypes[2 * POINTS];
    bool mBypass = false;
    cTBNetMessage mMessage;
};
