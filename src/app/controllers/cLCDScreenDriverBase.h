#pragma once
// What draws one simulated controller screen. The driver owns the screen's
// cLCDScreenNetObject, made under the dispatch lock with the driver's name,
// which decodes the 13 screen parameters on the syscall thread and calls
// the operations below there, in the order the message lists them.
//
// Texts are NUL-terminated UTF-8 that the net object has already bounded to
// the message's payload; they live only for the call.
//
// A derived driver calls DeleteNetObject first in its own destructor, so the
// syscall thread can no longer reach it while the rest of it is torn down.

#include "TBNetTypes.h"
#include "controllers/cIPCtlrLCDScreenManager.h"

class cLCDScreenNetObject;

class cLCDScreenDriverBase
{
public:
    // Makes and registers the net object name under the dispatch lock.
    explicit cLCDScreenDriverBase(const char* name);
    virtual ~cLCDScreenDriverBase();

    virtual void SetBorderColour(eIPCtlrLCDBacklightColours colour) = 0;
    virtual void SetMixSendColour(eIPCtlrLCDBacklightColours colour) = 0;
    virtual void SetNorthWidgetType(eLCDNorthWidgetType type) = 0;
    virtual void SetNorthButtonImages(eLCDButtonImages offImage, eLCDButtonImages onImage) = 0;
    virtual void SetNorthButtonText(const char* text) = 0;
    virtual void SetNorthButtonWidgetState(bool state) = 0;
    virtual void SetNorthTextWidgetText(const char* text) = 0;
    virtual void SetMidAreaText1(const char* text) = 0;
    virtual void SetMidAreaText2(const char* text) = 0;
    virtual void SetEastWidgetType(eLCDEastWidgetType type) = 0;
    virtual void SetEastFaderWidgetValue(UBYTE value) = 0;
    virtual void SetEastMeterWidgetValue(UBYTE value) = 0;
    virtual void SetSouthWidgetType(eLCDSouthWidgetType type) = 0;
    virtual void SetSouthButtonImages(eLCDButtonImages offImage, eLCDButtonImages onImage) = 0;
    virtual void SetSouthButtonText(const char* text) = 0;
    virtual void SetSouthButtonWidgetState(bool state) = 0;
    virtual void SetSouthGainWidgetValue(UBYTE value) = 0;
    virtual void SetSouthPanWidgetValue(signed char value) = 0;
    virtual void SetSouthTextWidgetTextAlign(eTextHAlign align) = 0;
    virtual void SetSouthTextWidgetText(const char* text) = 0;

    // Null once deleted.
    cLCDScreenNetObject* NetObject() const { return mNetObject; }

protected:
    // Unregisters and deletes the net object under the dispatch lock; a
    // second call does nothing.
    void DeleteNetObject();

private:
    cLCDScreenDriverBase(const cLCDScreenDriverBase&) = delete;
    cLCDScreenDriverBase& operator=(const cLCDScreenDriverBase&) = delete;

    cLCDScreenNetObject* mNetObject = nullptr;
};
