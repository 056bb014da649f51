/*
 * Puts a given component and a newly made cTwinTextWidget into one layout and connects the texts
 * to a value interpreter. The constructors with a component and the single-style Init all end in
 * the two-style Init, where a non-null mTwinText marks the widget as set up.
 */
#include "cWidgetWithValue.h"

#include "cFontManager.h"
#include "cTwinTextWidget.h"

cWidgetWithValue::cWidgetWithValue(QWidget* Parent) : QWidget(Parent) {}

cWidgetWithValue::cWidgetWithValue(QWidget* Component, cValueInterpreterQObject* Interpreter,
                                   const sFontStyle& LabelStyle, const sFontStyle& ValueStyle,
                                   int Spacing, eLabelAlignment Alignment, QWidget* Parent)
    : QWidget(Parent)
{
    Init(Component, Interpreter, LabelStyle, ValueStyle, Spacing, Alignment);
}

cWidgetWithValue::cWidgetWithValue(QWidget* Component, cValueInterpreterQObject* Interpreter,
                                   const sFontStyle& Style, int Spacing,
                                   eLabelAlignment Alignment, QWidget* Parent)
    : QWidget(Parent)
{
    Init(Component, Interpreter, Style, Spacing, Alignment);
}

void cWidgetWithValue::Init(QWidget* Component, cValueInterpreterQObject* Interpreter,
                            const sFontStyle& LabelStyle, const sFontStyle& ValueStyle,
                            int Spacing, eLabelAlignment Alignment)
{
    // A later Init changes nothing, even with another component, interpreter or style.
    if (mTwinText)
        return;
    // The value style goes first here, the reverse of Init's own parameter order; swapping them
    // would compile unnoticed.
    mTwinText = new cTwinTextWidget(ValueStyle, LabelStyle, this);
    auto* layout = new cLabeledComponentLayout(Spacing, Alignment, this);
    layout->SetLabel(mTwinText);
    layout->SetComponent(Component);
    mTwinText->ConnectToValueInterpreter(Interpreter);
}

void cWidgetWithValue::Init(QWidget* Component, cValueInterpreterQObject* Interpreter,
                            const sFontStyle& Style, int Spacing, eLabelAlignment Alignment)
{
    Init(Component, Interpreter, Style, Style, Spacing, Alignment);
}

void cWidgetWithValue::SetTwinTextBackground(QColor Colour)
{
    // A colour set before Init is lost, as it isn't stored for later.
    if (mTwinText)
        mTwinText->SetBackground(Colour);
}
