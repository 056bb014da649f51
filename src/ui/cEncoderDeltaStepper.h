#pragma once
// Encoder clicks (the 0x1004 delta of a continuous controller with delta)
// turned into moves of a driver's raw value; the QML driver and the painted
// controls' delta drivers step alike through it.
//
// On ranges of up to 135 raw steps several clicks make one raw step
// (136 / range of them, at most 10) and the clicks left over are kept for
// the next delta. On larger ranges one or two clicks move as many raw
// steps, and faster turns accelerate by a fraction of the range.
//
// Threads: the net object hands deltas over on the syscall thread; the
// stepper, with its kept clicks, belongs to that thread.

#include "TBNetTypes.h"

class cContinuousControllerDriver;

class cEncoderDeltaStepper
{
public:
    // The least a fast turn (three clicks or more) on a large range moves.
    enum eFastTurns : int {
        // Upward at least one raw step a click, downward by the
        // acceleration fraction alone.
        AT_LEAST_CLICKS_UP = 0,
        // At least one raw step a click in either direction.
        AT_LEAST_CLICKS_BOTH_WAYS = 1,
    };

    explicit cEncoderDeltaStepper(eFastTurns FastTurns) : mFastTurns(FastTurns) {}

    // Moves Driver by Delta clicks through its own ReadControllerValue and
    // WriteControllerValue (so a driver that counts reads as polls counts
    // these). Nothing on an empty range or a zero delta.
    void Apply(cContinuousControllerDriver& Driver, SWORD Delta);

    // Moves Driver Steps raw steps up or down, clamped to its range, and at
    // least one while inside the range: a driver whose value passes through
    // a float position may round a small move away. A level-type control at
    // its bottom reads 0 and steps from the minimum.
    static void Step(cContinuousControllerDriver& Driver, int Steps, bool Up);

private:
    eFastTurns mFastTurns;
    SWORD mKeptClicks = 0;
};
