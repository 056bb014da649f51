#pragma once
// Base of widgets whose object names are built from a base name and a
// number, and that a layout may squish. Object names drop one leading "m" or
// "c" (member and class prefixes) so that they read as the control's name.

#include "TBNetTypes.h"

#include <QString>
#include <QWidget>

class cSquishableWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Squishable MEMBER mSquishable)
    Q_PROPERTY(bool SquishNominalParent MEMBER mSquishNominalParent)
    Q_PROPERTY(bool DynamicWidget MEMBER mDynamicWidget)
    Q_PROPERTY(QString DynamicBaseName MEMBER mDynamicBaseName)

public:
    explicit cSquishableWidget(QWidget* parent = nullptr);

    // Stores name as DynamicBaseName, marks the widget dynamic and names it
    // name followed by number in decimal, through setObjectName below.
    virtual void SetDynamicName(const QString& name, UBYTE number);
    // Hides QObject::setObjectName: drops one leading "m" or "c".
    virtual void setObjectName(const QString& name);

    // Removes every newline, apostrophe and backslash, which object names may
    // not hold.
    static void ClearObjectNameIllegalChars(QString& name);

    bool mSquishable = false;
    bool mSquishNominalParent = false;
    bool mDynamicWidget = false;
    QString mDynamicBaseName;
};
