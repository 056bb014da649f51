#pragma once
// The interface through which a meter driver feeds a meter widget, and the
// abstract widget base of the meters.

#include "TBNetTypes.h"
#include "cSquishableWidget.h"

class cMeterDriverBase
{
public:
    virtual ~cMeterDriverBase() = default;
    // Level and peak in the meter's units (1/256 dB for gains).
    virtual void NewMeterValueLog(SWORD Level, SWORD Peak) = 0;
    virtual void SetDisplayStateToggle(bool) {}
    virtual void SetName(const char*) {}
    virtual bool UseDisplayValueNoBallistics() = 0;
};

class cMeterWidgetBase : public cSquishableWidget, public cMeterDriverBase
{
    Q_OBJECT

public:
    explicit cMeterWidgetBase(QWidget* Parent = nullptr);
    ~cMeterWidgetBase() override;

    // The object name through the virtual setObjectName.
    void SetName(const char* Name) override;
    virtual void SetConnected(bool Connected) = 0;
    virtual void IgnoreMeterSuppression(bool Ignore) = 0;

    void SignalDeletion() { emit AboutToBeDeleted(); }
    bool IsSetUp() const { return mSetUp; }

signals:
    void AboutToBeDeleted();

protected:
    bool mSetUp = false;
};
