/*
 * Announces a meter widget's destruction by signal and turns a null name into an empty one.
 */
#include "cMeterWidgetBase.h"

cMeterWidgetBase::cMeterWidgetBase(QWidget* Parent) : cSquishableWidget(Parent) {}

cMeterWidgetBase::~cMeterWidgetBase()
{
    emit AboutToBeDeleted();
}

void cMeterWidgetBase::SetName(const char* Name)
{
    setObjectName(QString::fromUtf8(Name ? Name : ""));
}
