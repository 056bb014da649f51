#pragma once
// A component widget with a text label above or below it, laid out by a
// cLabeledComponentLayout. Paints nothing itself. GUI thread.

#include "cLabeledComponentLayout.h"

#include <QString>
#include <QWidget>

struct sFontStyle;

class cLabeledComponent : public QWidget
{
    Q_OBJECT
public:
    // Not initialised: call Init.
    explicit cLabeledComponent(QWidget* Parent = nullptr);
    // Init(Text, Style, Component, 2, LABEL_ABOVE).
    cLabeledComponent(QString Text, const sFontStyle& Style, QWidget* Component,
                      QWidget* Parent = nullptr);
    // Init(Label, Component, 2, LABEL_ABOVE).
    cLabeledComponent(QWidget* Label, QWidget* Component, QWidget* Parent = nullptr);

    // Names the component after the text (newlines and blanks removed) when
    // it has no name, and labels it with a text display of the text.
    void Init(QString Text, const sFontStyle& Style, QWidget* Component, int Spacing,
              eLabelAlignment Alignment);
    void Init(QWidget* Label, QWidget* Component, int Spacing, eLabelAlignment Alignment);

    QWidget* GetLabel() const { return mLabel; }
    QWidget* GetComponent() const { return mComponent; }

private:
    QWidget* mLabel = nullptr;
    QWidget* mComponent = nullptr;
};
