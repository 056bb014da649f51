#pragma once
// Binds a switch control (cSwitchControl) to a cSwitchObject on the object
// network: the object polls ReadSwitch on every tick and informs changes,
// and a state written to its parameter 0x1000 reaches WriteSwitch. Without
// a control the driver keeps the state itself.
//
// cSwitchControlDriverWrapper builds and owns such a driver for one switch
// control, under the dispatch lock, and deletes it (with its net object)
// when the control announces its deletion.
//
// Threads: ReadSwitch and WriteSwitch run on the syscall thread; the
// control's state is atomic and its refresh reaches the GUI thread queued.
// Pressed and StateChanged are emitted on the syscall thread.

#include "TBNetTypes.h"
#include "cSwitchObject.h"

#include <QObject>

#include <atomic>

class cSwitchControl;
class cSwitchControlObject;
class cSwitchControlWidget;

class cSwitchWidgetDriver : public QObject, public cSwitchBaseDriver
{
    Q_OBJECT
public:
    // A scanning cSwitchObject is made when Name is not null; the control,
    // when given, is named after it.
    cSwitchWidgetDriver(const char* Name, cSwitchControl* Control, QObject* Parent);
    cSwitchWidgetDriver(cSwitchControl* Control, const char* Name);
    ~cSwitchWidgetDriver() override;

    UBYTE ReadSwitch() override;
    // Sets the state; Pressed every time, StateChanged when the state was
    // taken and differs from the one before (a control refuses states
    // outside its range).
    void WriteSwitch(UBYTE State) override;
    // Sets the state quietly.
    virtual void SetSwitchValue(UBYTE State);

signals:
    void Pressed(UBYTE Pressed);
    void StateChanged(UBYTE Value);

private:
    cSwitchControl* mSwitchControl;
    std::atomic<UBYTE> mSwitchState{0};
};

class cSwitchControlDriverWrapper : public QObject
{
    Q_OBJECT
public:
    // No driver.
    explicit cSwitchControlDriverWrapper(QObject* Parent = nullptr);
    // A child of the control, with a driver named Name for it.
    cSwitchControlDriverWrapper(cSwitchControlWidget* Control, const char* Name);
    cSwitchControlDriverWrapper(cSwitchControlObject* Control, const char* Name);
    ~cSwitchControlDriverWrapper() override;

    // Always both ways; nothing without a driver.
    void Link(const char* Target, UWORD Parameter, UBYTE Remove, UBYTE Sync);
    // The driver's net object; null without a driver.
    cNetObject* GetAudioObject() const;
    cSwitchWidgetDriver* GetDriver() const { return mDriver; }

signals:
    void Pressed(UBYTE Pressed);

protected slots:
    void SwitchControlAboutToBeDeleted();

private:
    void MakeDriver(cSwitchControl* Control, const char* Name);

    cSwitchWidgetDriver* mDriver = nullptr;
};
