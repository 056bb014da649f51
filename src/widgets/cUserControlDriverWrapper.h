#pragma once
// Binds one painted continuous control to the object network: builds the
// driver of the control's kind (DELTA, LINEAR, NON_LINEAR, DELAYED_DELTA)
// under the dispatch lock, owns it, and forwards link and post requests to
// it. The driver goes (with its net object) when the control is about to be
// deleted or the wrapper is, whichever comes first. The wrapper is a child
// of its control. GUI thread.

#include "TBNetTypes.h"
#include "cUserControl.h"

#include <QObject>

class cContinuousControllerDriver;
class cExternalControllerManagerBase;
class cNetObject;
class cNonLinearContCntrDriver;
class cNonLinearLookup;
class cTBCCFormat;
class cTBCCValueInterpreterQObject;

class cUserControlDriverWrapper : public QObject
{
    Q_OBJECT
public:
    // No driver yet: call Init.
    cUserControlDriverWrapper(cUserControl* Control,
                              cUserControl::eContinuousControllerType Type);
    // Any kind but NON_LINEAR, which needs the table form below.
    cUserControlDriverWrapper(const cTBCCFormat* Format, cUserControl* Control, const char* Name,
                              UWORD Min, UWORD Max, bool LevelType,
                              cExternalControllerManagerBase* Manager,
                              cUserControl::eContinuousControllerType Type);
    // NON_LINEAR over the table.
    cUserControlDriverWrapper(const cTBCCFormat* Format, cUserControl* Control, const char* Name,
                              const cNonLinearLookup* Lookup,
                              cExternalControllerManagerBase* Manager);
    ~cUserControlDriverWrapper() override;

    // Builds the driver once. A kind outside the four, or NON_LINEAR without
    // a table, builds nothing (traced).
    void Init(const cTBCCFormat* Format, cUserControl* Control, const char* Name, UWORD Min,
              UWORD Max, bool LevelType, const cNonLinearLookup* Lookup,
              cExternalControllerManagerBase* Manager);

    void Link(const char* Target, UWORD Parameter, UBYTE Remove, bool Bidirect);
    void ReverseLink(const char* Target, UWORD Parameter, UBYTE Remove, bool Bidirect);
    // Not for NON_LINEAR: refused with a trace.
    void LinkRange(const char* Target, UWORD Parameter, UBYTE Remove);
    void ReverseLinkRange(const char* Target, UWORD Parameter, UBYTE Remove);
    void PostContinuousControllerValue(UWORD Value);
    void PostContinuousControllerRangeAndValue(UWORD Min, UWORD Max, UWORD Value);

    // The raw range; 0 without a driver.
    UWORD GetControllerRangeLower() const;
    UWORD GetControllerRangeUpper() const;
    // The driver's net object; null without a driver.
    cNetObject* GetAudioObject() const;
    cTBCCValueInterpreterQObject* GetValueInterpreter() const { return mValueInterpreter; }
    cUserControl::eContinuousControllerType GetContinuousControllerType() const
    {
        return mContinuousControllerType;
    }
    bool HasDriver() const { return mCCDriver || mNonLinearDriver; }

signals:
    void ValueChangedSignal();

protected slots:
    virtual void ValueChanged();

private slots:
    void UserControlAboutToBeDeleted();

private:
    void DeleteDriver();

    cUserControl::eContinuousControllerType mContinuousControllerType;
    cContinuousControllerDriver* mCCDriver = nullptr;
    cNonLinearContCntrDriver* mNonLinearDriver = nullptr;
    cTBCCValueInterpreterQObject* mValueInterpreter = nullptr;
};
