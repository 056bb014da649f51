#pragma once
// The linear kinds of user-control driver: each binds a painted control
// (cUserControl) to a continuous-controller net object and is at the same
// time the control's value interpreter.
//
//   LINEAR         cUserControlCCDriverQObject, a cContinuousController
//   DELTA          cUserControlCCDeltaDriverQObject, a
//                  cContinuousControllerWithDelta (0x1004 encoder steps)
//   DELAYED_DELTA  cUserControlDelayedCCDeltaDriverQObject, a
//                  cDelayedContinuousControllerWithDelta that informs a
//                  value only once the control has rested for 50 ticks
//
// Threads: the net objects call the Read/Write operations on the syscall
// thread. They touch the control only through its atomic position and
// dragging flag and UpdateToPos, which queues the repaint; texts reach the
// GUI thread through the interpreter's queued signals. Drivers are made and
// deleted under the dispatch lock (cUserControlDriverWrapper does so).

#include "cContinuousController.h"
#include "cContinuousControllerWithDelta.h"
#include "cTBCCValueInterpreterQObject.h"

class cUserControl;

// Position <-> raw value of a control on the driver's range.
class cUserControlCCDriver : public cContinuousControllerDriver
{
public:
    // Always makes its cContinuousController; names the control after it.
    cUserControlCCDriver(cUserControl* Control, const char* Name, UWORD Min, UWORD Max,
                         bool LevelType);

    UBYTE ReadControllerTouched() override;
    // Range x position rounded half up, clamped; a level-type minimum as 0.
    UWORD ReadControllerValue() override;
    // Moves the control; a level-type 0 is the minimum.
    void WriteControllerValue(UWORD Value) override;

protected:
    cUserControl* mUserControl;
};

class cUserControlCCDeltaDriver : public cContinuousControllerWithDeltaDriver
{
public:
    cUserControlCCDeltaDriver(cUserControl* Control, const char* Name, UWORD Min, UWORD Max,
                              bool LevelType, bool MakeOwnObject);

    UBYTE ReadControllerTouched() override;
    UWORD ReadControllerValue() override;
    void WriteControllerValue(UWORD Value) override;
    // The control itself makes no encoder steps.
    SWORD ReadControllerDelta() override { return 0; }
    // Encoder steps: on spans below mLargeRangeThreshold several steps make
    // one raw step; on larger spans fast turns accelerate.
    void WriteControllerDelta(SWORD Delta) override;

    void ApplyDeltaForSmallRange(UWORD Span, SWORD Delta);
    void ApplyDeltaForLargeRange(double Span, SWORD Delta);
    // Moves Count raw steps in Delta's direction, and at least one while
    // inside the range, although the position passes through a float.
    void ApplyRawModifierInt(SWORD Delta, unsigned Count);

protected:
    UWORD mLargeRangeThreshold = 136;
    UBYTE mMaxCountsPerStep = 10;
    SWORD mDeltaRemainder = 0; // syscall thread only
    cUserControl* mUserControl;
};

// A continuous controller with delta that informs the value 50 ticks (one
// second) after the control last moved, once; touches are informed at once.
class cDelayedContinuousControllerWithDelta : public cContinuousControllerWithDelta
{
public:
    static constexpr UWORD SETTLE_TICKS = 50;

    cDelayedContinuousControllerWithDelta(const char* Name, cUserControlCCDeltaDriver* Driver,
                                          UWORD NumberOfParameters);
    void ActionTick() override;

private:
    UWORD mSettleCountdown = 0;
};

class cUserControlCCDriverQObject : public cTBCCValueInterpreterQObject,
                                    public cUserControlCCDriver
{
    Q_OBJECT
public:
    cUserControlCCDriverQObject(const cTBCCFormat* Format, cUserControl* Control,
                                const char* Name, UWORD Min, UWORD Max, bool LevelType,
                                cExternalControllerManagerBase* Manager);
    // Both also hand the value to the interpreter.
    UWORD ReadControllerValue() override;
    void WriteControllerValue(UWORD Value) override;
};

class cUserControlCCDeltaDriverQObject : public cTBCCValueInterpreterQObject,
                                         public cUserControlCCDeltaDriver
{
    Q_OBJECT
public:
    cUserControlCCDeltaDriverQObject(const cTBCCFormat* Format, cUserControl* Control,
                                     const char* Name, UWORD Min, UWORD Max, bool LevelType,
                                     cExternalControllerManagerBase* Manager);
    UWORD ReadControllerValue() override;
    void WriteControllerValue(UWORD Value) override;
};

class cUserControlDelayedCCDeltaDriverQObject : public cTBCCValueInterpreterQObject,
                                                public cUserControlCCDeltaDriver
{
    Q_OBJECT
public:
    cUserControlDelayedCCDeltaDriverQObject(const cTBCCFormat* Format, cUserControl* Control,
                                            const char* Name, UWORD Min, UWORD Max,
                                            bool LevelType,
                                            cExternalControllerManagerBase* Manager);
    UWORD ReadControllerValue() override;
    void WriteControllerValue(UWORD Value) override;
};
