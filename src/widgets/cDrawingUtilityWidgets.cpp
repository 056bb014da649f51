// The widget-side member of cDrawingUtility: it touches a QWidget, so it is
// built with the widget library. GUI thread.

#include "cDrawingUtility.h"

#include <QMetaObject>
#include <QWidget>

void cDrawingUtility::Update(QWidget* widget)
{
    if (!widget || !mAllowUpdates || !widget->isVisible())
        return;
    const QRect geometry = widget->geometry();
    if (geometry.right() < geometry.left() || geometry.bottom() < geometry.top())
        return;
    QMetaObject::invokeMethod(widget, "update", Qt::AutoConnection);
}
