/*
 * Builds a widget that holds a label and a component. The constructors that take content, and the
 * text form of Init, all end in the widget form of Init, which names the label and hands both
 * widgets to a new layout. Once that layout is installed, a later call to that form changes
 * nothing.
 */
#include "cLabeledComponent.h"

#include "cFontManager.h"
#include "cTextDisplay.h"

cLabeledComponent::cLabeledComponent(QWidget* Parent) : QWidget(Parent) {}

cLabeledComponent::cLabeledComponent(QString Text, const sFontStyle& Style, QWidget* Component,
                                     QWidget* Parent)
    : QWidget(Parent)
{
    Init(Text, Style, Component, 2, LABEL_ABOVE);
}

cLabeledComponent::cLabeledComponent(QWidget* Label, QWidget* Component, QWidget* Parent)
    : QWidget(Parent)
{
    Init(Label, Component, 2, LABEL_ABOVE);
}

void cLabeledComponent::Init(QString Text, const sFontStyle& Style, QWidget* Component,
                             int Spacing, eLabelAlignment Alignment)
{
    // Works on a copy, so the displayed text keeps its breaks: "Input\nGain 1" gives the name
    // "InputGain1".
    QString name = Text;
    name.remove(QLatin1Char('\n'));
    name.remove(QLatin1Char(' '));
    setObjectName(name);
    if (Component && Component->objectName().isEmpty())
        Component->setObjectName(name);
    Init(new cTextDisplay(Text, Style, this), Component, Spacing, Alignment);
}

void cLabeledComponent::Init(QWidget* Label, QWidget* Component, int Spacing,
                             eLabelAlignment Alignment)
{
    if (layout()) {
        // A second Init would need a second layout, which a widget cannot
        // take.
        return;
    }
    mLabel = Label;
    mComponent = Component;
    if (Label)
        Label->setObjectName(objectName() + QStringLiteral("Label"));
    // Passing this as parent installs the layout, which is what the test above finds on a second
    // call.
    auto* layout = new cLabeledComponentLayout(Spacing, Alignment, this);
    layout->SetLabel(Label);
    layout->SetComponent(Component);
}
