/*
 * Names switch controls that are not widgets and announces their deletion, which receivers may
 * hear twice for one object.
 */
#include "cSwitchControl.h"

cSwitchControlObject::cSwitchControlObject(QObject* Parent) : QObject(Parent) {}

cSwitchControlObject::~cSwitchControlObject()
{
    emit AboutToBeDeleted();
}

void cSwitchControlObject::SetName(const char* Name)
{
    setObjectName(Name ? QString::fromLatin1(Name) : QString());
}

void cSwitchControlObject::SignalDeletion()
{
    emit AboutToBeDeleted();
}
