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
#include "cEncoderDeltaStepper.h"
#include "cTBCCValueInterpreterQObject.h"

class cUserControl;

// Position <-> raw value of a control on the driver's range, over either
// kind of continuous-controller driver; names the control after its net
// object.
template <class tDriverBase>
class cUserControlBinding : public tDriverBase
{
public:
    cUserControlBinding(cUserControl* Control, const char* Name, UWORD Min, UWORD Max,
                        bool LevelType, bool MakeOwnObject);

    UBYTE ReadControllerTouched() override;
    // Range x position rounded half up, clamped; a level-type minimum as 0.
    UWORD ReadControllerValue() override;
    // Moves the control; a level-type 0 is the minimum.
    void WriteControllerValue(UWORD Value) override;

protected:
    // Each value read from or written to the control, after the move
    // (syscall thread): the driver QObjects hand it to their interpreter.
    virtual void ValueSeen(UWORD) {}

    cUserControl* mUserControl;
};

extern template class cUserControlBinding<cContinuousControllerDriver>;
extern template class cUserControlBinding<cContinuousControllerWithDeltaDriver>;

class cUserControlCCDriver : public cUserControlBinding<cContinuousControllerDriver>
{
public:
    // Always makes its cContinuousController.
    cUserControlCCDriver(cUserControl* Control, const char* Name, UWORD Min, UWORD Max,
                         bool LevelType);
};

class cUserControlCCDeltaDriver : public cUserControlBinding<cContinuousControllerWithDeltaDriver>
{
public:
    cUserControlCCDeltaDriver(cUserControl* Control, const char* Name, UWORD Min, UWORD Max,
                              bool LevelType, bool MakeOwnObject);

    // The control itself makes no encoder steps.
    SWORD ReadControllerDelta() override { return 0; }
    // Encoder clicks, stepped as the QML driver steps them except that on
    // large spans a fast turn moves at least one raw step a click both ways.
    void WriteControllerDelta(SWORD Delta) override;

protected:
    cEncoderDeltaStepper mDeltaStepper{cEncoderDeltaStepper::AT_LEAST_CLICKS_BOTH_WAYS};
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

protected:
    void ValueSeen(UWORD Value) override { EmitInterpretedValue(Value); }
};

class cUserControlCCDeltaDriverQObject : public cTBCCValueInterpreterQObject,
                                         public cUserControlCCDeltaDriver
{
    Q_OBJECT
public:
    cUserControlCCDeltaDriverQObject(const cTBCCFormat* Format, cUserControl* Control,
                                     const char* Name, UWORD Min, UWORD Max, bool LevelType,
                                     cExternalControllerManagerBase* Manager);

protected:
    void ValueSeen(UWORD Value) override { EmitInterpretedValue(Value); }

    // Delayed: the net object is a cDelayedContinuousControllerWithDelta
    // (made only with a name) in place of the driver's own.
    cUserControlCCDeltaDriverQObject(const cTBCCFormat* Format, cUserControl* Control,
                                     const char* Name, UWORD Min, UWORD Max, bool LevelType,
                                     cExternalControllerManagerBase* Manager, bool Delayed);
};

// The delta driver over a delayed net object.
class cUserControlDelayedCCDeltaDriverQObject : public cUserControlCCDeltaDriverQObject
{
    Q_OBJECT
public:
    cUserControlDelayedCCDeltaDriverQObject(const cTBCCFormat* Format, cUserControl* Control,
                                            const char* Name, UWORD Min, UWORD Max,
                                            bool LevelType,
                                            cExternalControllerManagerBase* Manager);
};
