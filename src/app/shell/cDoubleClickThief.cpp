/*
 * Relies on Qt Quick's child event filter, which sees a child's mouse events before the child
 * does.
 */
#include "cDoubleClickThief.h"

#include <QEvent>

cDoubleClickThief::cDoubleClickThief(QQuickItem* parent) : QQuickItem(parent)
{
    setFiltersChildMouseEvents(true);
}

bool cDoubleClickThief::childMouseEventFilter(QQuickItem*, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        emit doubleClicked();
        return true;
    }
    return false;
}
