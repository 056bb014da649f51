#pragma once
// The pointer side of a painted control's relative drag, shared by the
// fader and the rotary: the modifiers of the last input event, the last
// point of the gesture, the fine step of the control modifier, and the
// pointer hidden while dragging and put back afterwards. The control keeps
// its own rules of when a drag begins, moves and ends.
//
// Threads: GUI thread only, as the control's input events.

#include <QPoint>
#include <Qt>

class QEvent;
class QWidget;

class cPointerDrag
{
public:
    // Keeps the modifiers of a mouse, touch or key event; other events are
    // passed over. Every event that moves a drag is one of these, so the
    // control modifier read by Moved is that of the moving event.
    void NoteModifiers(const QEvent* Event);

    // Where the gesture is now; Follow answers the movement since.
    void Start(QPoint Point) { mLast = Point; }
    QPoint Follow(QPoint Point);

    // Position moved by Pixels over a travel of Travel pixels (an eighth as
    // far with the control modifier), clamped to 0..1. Travel is positive.
    float Moved(float Position, int Pixels, int Travel) const;

    // Hides the pointer over Widget, noting where it is on the screen.
    void HidePointer(QWidget* Widget);
    // The pointer's screen position when it was hidden.
    QPoint PointerStart() const { return mPointerStart; }
    // Puts the pointer at Global (screen) and shows it over Widget again.
    void ShowPointerAt(QWidget* Widget, QPoint Global);

private:
    QPoint mLast;
    QPoint mPointerStart;
    Qt::KeyboardModifiers mModifiers;
};
