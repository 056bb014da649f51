/*
 * Turns pointer movement into a clamped control position: Follow yields the pixels moved since the
 * last point, and Moved scales them by the travel.
 */
#include "cPointerDrag.h"

#include <QCursor>
#include <QInputEvent>
#include <QWidget>

#include <algorithm>

void cPointerDrag::NoteModifiers(const QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The cast holds because each type listed above is delivered as a QInputEvent subclass.
        mModifiers = static_cast<const QInputEvent*>(Event)->modifiers();
        break;
    default:
        break;
    }
}

QPoint cPointerDrag::Follow(QPoint Point)
{
    const QPoint movement = Point - mLast;
    mLast = Point;
    return movement;
}

float cPointerDrag::Moved(float Position, int Pixels, int Travel) const
{
    // Ten pixels over a travel of 200 move the position by 0.05, or by 0.00625 with the control
    // modifier.
    float step = float(Pixels) / float(Travel);
    if (mModifiers.testFlag(Qt::ControlModifier))
        step *= 0.125f;
    return std::clamp(Position + step, 0.0f, 1.0f);
}

void cPointerDrag::HidePointer(QWidget* Widget)
{
    mPointerStart = QCursor::pos();
    Widget->setCursor(Qt::BlankCursor);
}

void cPointerDrag::ShowPointerAt(QWidget* Widget, QPoint Global)
{
    QCursor::setPos(Global);
    Widget->unsetCursor();
}
