/*
 * Reduces multi-touch input to one gesture. event routes touch events to touchEvent, which picks
 * the followed point by its id and hands its position to the gesture methods of the derived class.
 * mFollowedId and mIgnoredIds carry that choice from one event to the next.
 */
#include "cSingleTouchWidget.h"

#include <QTouchEvent>

cSingleTouchWidget::cSingleTouchWidget(QWidget* parent) : cSingleTouchWidgetBase(parent)
{
    // Without this attribute Qt delivers no touch events to the widget.
    setAttribute(Qt::WA_AcceptTouchEvents);
}

bool cSingleTouchWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (!isEnabled())
            return false;
        return touchEvent(static_cast<QTouchEvent*>(event));
    default:
        return cSingleTouchWidgetBase::event(event);
    }
}

bool cSingleTouchWidget::touchEvent(QTouchEvent* event)
{
    bool found = false;
    QPoint position;
    for (const QTouchEvent::TouchPoint& point : event->touchPoints()) {
        const int id = point.id();
        // An ignored id is forgotten on release, so a later touch with the same id can be
        // followed.
        if (mIgnoredIds.contains(id)) {
            if (point.state() == Qt::TouchPointReleased)
                mIgnoredIds.removeAll(id);
            continue;
        }
        // Only a fresh press is taken up, so a finger already down does not start being followed
        // midway.
        if (mFollowedId == NO_TOUCH) {
            if (point.state() == Qt::TouchPointPressed)
                mFollowedId = id;
            else
                continue;
        } else if (id != mFollowedId) {
            // A second finger while one is followed is ignored until it lifts.
            if (point.state() != Qt::TouchPointReleased)
                mIgnoredIds.append(id);
            continue;
        }
        found = true;
        position = point.pos().toPoint();
    }

    if (!found) {
        // The followed point is gone: stop following, take the event.
        mFollowedId = NO_TOUCH;
        event->accept();
        return true;
    }
    switch (event->type()) {
    case QEvent::TouchBegin:
        BeginGesture(position);
        event->accept();
        return true;
    case QEvent::TouchUpdate:
        UpdateGesture(position);
        event->accept();
        return true;
    case QEvent::TouchEnd:
        EndGesture(position);
        mFollowedId = NO_TOUCH;
        event->accept();
        return true;
    default:
        return true;
    }
}
