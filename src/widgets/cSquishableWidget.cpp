/*
 * Builds and tidies widget object names. SetDynamicName("mGain", 3) keeps "mGain" as the base
 * name, but the object is called "Gain3".
 */
#include "cSquishableWidget.h"

namespace {
const QChar OBJECT_NAME_ILLEGAL_CHARS[] = {QLatin1Char('\n'), QLatin1Char('\''), QLatin1Char('\\')};
} // namespace

cSquishableWidget::cSquishableWidget(QWidget* parent) : QWidget(parent) {}

void cSquishableWidget::SetDynamicName(const QString& name, UBYTE number)
{
    mDynamicBaseName = name;
    mDynamicWidget = true;
    setObjectName(name + QString::number(unsigned(number)));
}

void cSquishableWidget::setObjectName(const QString& name)
{
    // Only one letter goes, whatever follows it: "mcGain" becomes "cGain" and "main" becomes
    // "ain".
    if (name.startsWith(QLatin1Char('m')) || name.startsWith(QLatin1Char('c')))
        QWidget::setObjectName(name.mid(1));
    else
        QWidget::setObjectName(name);
}

void cSquishableWidget::ClearObjectNameIllegalChars(QString& name)
{
    for (const QChar c : OBJECT_NAME_ILLEGAL_CHARS)
        name.remove(c, Qt::CaseSensitive);
}
