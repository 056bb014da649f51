#pragma once
// Pieces shared by the widget-library tests: the process globals the
// widgets read, a minimal painted user control, a concrete external
// controller manager, and a readable form of queued link commands.

#include "cExternalControllerManagerBase.h"
#include "cSystemBuilder.h"
#include "cUserControl.h"

#include <QStringList>

#include <atomic>

// Makes the UI settings, the theme and the font table for one test and
// removes the first two again (the font table lives for the program).
class cWidgetGlobals
{
public:
    explicit cWidgetGlobals(bool enableDisplayAsConnected = true);
    ~cWidgetGlobals();
    cWidgetGlobals(const cWidgetGlobals&) = delete;
    cWidgetGlobals& operator=(const cWidgetGlobals&) = delete;
};

// A user control that stores its position and records what it paints.
// UpdateToPos may run on any thread, as the drivers call it.
class cTestUserControl : public cUserControl
{
public:
    explicit cTestUserControl(cControlData::tControlFlags flags = {}, QWidget* parent = nullptr);

    void UpdateToPos(float position) override;
    void SetCurrentPos(float position) override;

    // The gesture rules of a derived control.
    bool StartDrag() { return BeginDragging(); }
    bool StopDrag() { return EndDragging(); }

    // The position the last paint showed; -1 before any paint.
    std::atomic<float> mPaintedPosition{-1.0f};

protected:
    void BeginGesture(QPoint) override {}
    void UpdateGesture(QPoint) override {}
    void EndGesture(QPoint) override {}
    void paintEvent(QPaintEvent*) override;
};

class cTestControllerManager : public cExternalControllerManagerBase
{
public:
    const char* GetExternalControllerName() override { return "Test Controller"; }
};

// "link|unlink SOURCE 0xP > DESTINATION 0xP [sync] [both]" per queued
// command, head first.
QStringList QueuedLinks();
QString DescribeLink(const sParameterLinkingCommand& command);
