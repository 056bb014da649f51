#pragma once
// The interface through which a switch driver drives any multi-state
// switch: it names the control, reads mCurrentState and sets a new state.
// cSwitchControlObject is the plain QObject form for switch controls that
// are not widgets (the widget form is cSwitchControlWidget).
//
// A driver reads mCurrentState and calls SetState on the syscall thread
// while the control lives on its own (GUI) thread: the state is atomic.
// A control is deleted through its concrete class, never through this
// interface, hence the protected non-virtual destructor.

#include "TBNetTypes.h"

#include <QObject>

#include <atomic>

class cSwitchControl
{
public:
    cSwitchControl() = default;
    cSwitchControl(const cSwitchControl&) = delete;
    cSwitchControl& operator=(const cSwitchControl&) = delete;

    // Takes a state valid for the control, shows it and announces it; an
    // unchanged state does nothing.
    virtual void SetState(UBYTE State) = 0;
    // The name of the net object the control is bound to; a null pointer
    // gives an empty name.
    virtual void SetName(const char* Name) = 0;

    std::atomic<UBYTE> mCurrentState{0};

protected:
    ~cSwitchControl() = default;
};

class cSwitchControlObject : public QObject, public cSwitchControl
{
    Q_OBJECT
public:
    explicit cSwitchControlObject(QObject* Parent = nullptr);
    ~cSwitchControlObject() override;

    void SetName(const char* Name) override;
    // A derived control calls this first in its own destructor, so that
    // receivers hear of the deletion while it is whole (they hear it again
    // from this class's destructor).
    void SignalDeletion();

signals:
    void AboutToBeDeleted();
};
