// The widget-side member of cDrawingUtility: it touches a QWidget, so it is
// built with the widget library.

#include "cDrawingUtility.h"

#include <QMetaObject>
#include <QWidget>

void cDrawingUtility::Update(QWidget* widget)
{
    if (!widget)
        return;
    // Any thread: drivers call this from the syscall thread. The checks and
    // the update run on the widget's own thread (at once when that is the
    // calling thread). A widget deleted before the queued call runs takes
    // the call with it, since the widget is its context object.
    QMetaObject::invokeMethod(
        widget,
        [widget]() {
            if (!mAllowUpdates || !widget->isVisible())
                return;
            const QRect geometry = widget->geometry();
            if (geometry.right() < geometry.left() || geometry.bottom() < geometry.top())
                return;
            widget->update();
        },
        Qt::AutoConnection);
}
