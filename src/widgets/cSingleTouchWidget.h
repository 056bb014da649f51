#pragma once
// A widget that follows one touch point at a time and turns it into
// Begin/Update/EndGesture calls. GUI thread.
//
// Base: the squishable widget, so touch controls carry dynamic object names.

#include "cSquishableWidget.h"

#include <QList>
#include <QPoint>
#include <QWidget>

class QTouchEvent;

typedef cSquishableWidget cSingleTouchWidgetBase;

class cSingleTouchWidget : public cSingleTouchWidgetBase
{
public:
    explicit cSingleTouchWidget(QWidget* parent = nullptr);

protected:
    virtual void BeginGesture(QPoint point) = 0;
    virtual void UpdateGesture(QPoint point) = 0;
    virtual void EndGesture(QPoint point) = 0;

    bool event(QEvent* event) override;
    virtual bool touchEvent(QTouchEvent* event);

private:
    static constexpr int NO_TOUCH = -2;
    int mFollowedId = NO_TOUCH;
    QList<int> mIgnoredIds;
};
