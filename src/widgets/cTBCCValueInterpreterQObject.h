#pragma once
// The QObject half of every user-control driver. It turns the raw value the
// driver reads or writes into a value text and a unit text through a value
// format and an exponent, and carries the control's binding to an external
// controller: which parameters of the driver's net object the manager links,
// and the control's connect, disconnect and toggle requests.
//
// Threads: the interpreter belongs to the thread that made it (the GUI
// thread). EmitInterpretedValue runs on the syscall thread and touches only
// the atomic mLastEmittedValue before posting a queued request; value,
// exponent and format changes are applied by queued self-connections, so
// the format is only ever used on the interpreter's thread.

#include "TBNetTypes.h"
#include "cExternalControllerManagerBase.h"
#include "cValueInterpreterQObject.h"

#include <atomic>

class cTBCCFormat;
class cUserControl;

class cTBCCValueInterpreterQObject : public cValueInterpreterQObject
{
    Q_OBJECT
public:
    cTBCCValueInterpreterQObject(UWORD InitialValue, const cTBCCFormat* Format, QObject* Parent);
    ~cTBCCValueInterpreterQObject() override;

    // Emits the value and unit texts (unless the format is DONT_INTERPRET),
    // then ValueChanged. Interpreter's thread.
    void Broadcast() override;
    virtual UWORD GetValue() const { return mValue; }
    // Any thread: posts the value when it differs from the last one posted.
    virtual void EmitInterpretedValue(UWORD Value);

    // Any thread; applied on the interpreter's thread.
    void SetFormat(const cTBCCFormat* Format) { emit RequestFormatChange(Format); }
    void SetExponent(double Exponent) { emit RequestExponentChange(Exponent); }

    // Binds the control's connection requests to Manager, which links the
    // parameters given here. A connectable control then stops starting drags
    // (unless forced): a touch only toggles the attachment.
    void SetExternalControllerParams(cUserControl* Control, const char* ObjectName,
                                     cExternalControllerManagerBase* Manager,
                                     UWORD ValueParameter, UWORD RangeParameter,
                                     cExternalControllerManagerBase::eControlType ControlType);

    double GetExponent() const { return mExponent; }
    const cTBCCFormat* GetFormat() const { return mFormat; }

signals:
    void RequestInterpretedValue(UWORD NewValue);
    void RequestExponentChange(double NewExponent);
    void RequestFormatChange(const cTBCCFormat* Format);

public slots:
    void ToggleConnection();
    void ConnectionRequested();
    void DisconnectionRequested();

private slots:
    void InterpretedValueRequested(UWORD NewValue);
    void ExponentChangeRequested(double NewExponent);
    void FormatChangeRequested(const cTBCCFormat* Format);

protected:
    bool ControlAttached() const;

    UWORD mValue;
    std::atomic<UWORD> mLastEmittedValue;
    const cTBCCFormat* mFormat;
    double mExponent = 1.0;
    QObject* mUserControl = nullptr;
    const char* mObjectName = nullptr;
    cExternalControllerManagerBase* mExternalControllerManager = nullptr;
    UWORD mValueParameter = 0;
    UWORD mRangeParameter = 0;
    cExternalControllerManagerBase::eControlType mControlType =
        cExternalControllerManagerBase::ABSOLUTE_CONTROL;
};
