#pragma once
// A component widget with its value and unit texts as its label, laid out
// by a cLabeledComponentLayout and fed by a value interpreter. GUI thread.

#include "cLabeledComponentLayout.h"

#include <QColor>
#include <QWidget>

struct sFontStyle;
class cTwinTextWidget;
class cValueInterpreterQObject;

class cWidgetWithValue : public QWidget
{
    Q_OBJECT
public:
    explicit cWidgetWithValue(QWidget* Parent = nullptr);
    cWidgetWithValue(QWidget* Component, cValueInterpreterQObject* Interpreter,
                     const sFontStyle& LabelStyle, const sFontStyle& ValueStyle, int Spacing,
                     eLabelAlignment Alignment, QWidget* Parent = nullptr);
    cWidgetWithValue(QWidget* Component, cValueInterpreterQObject* Interpreter,
                     const sFontStyle& Style, int Spacing, eLabelAlignment Alignment,
                     QWidget* Parent = nullptr);

    // The value text in ValueStyle, the unit text in LabelStyle.
    void Init(QWidget* Component, cValueInterpreterQObject* Interpreter,
              const sFontStyle& LabelStyle, const sFontStyle& ValueStyle, int Spacing,
              eLabelAlignment Alignment);
    void Init(QWidget* Component, cValueInterpreterQObject* Interpreter, const sFontStyle& Style,
              int Spacing, eLabelAlignment Alignment);
    void SetTwinTextBackground(QColor Colour);

    cTwinTextWidget* GetTwinText() const { return mTwinText; }

private:
    cTwinTextWidget* mTwinText = nullptr;
};
