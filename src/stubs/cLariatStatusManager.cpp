/*
 * Remembers the parent, the location and the name of the object last passed to CreateAssignments,
 * which also goes into the call record.
 */
#include "cLariatStatusManager.h"

#include "StandInSupport.h"

cLariatStatusManagerParent::~cLariatStatusManagerParent() = default;
cApplicationBase::~cApplicationBase() = default;

cLariatStatusManager::cLariatStatusManager(cLariatStatusManagerParent* parent, int location, const char* name,
                                           UWORD numberOfParameters)
    : cNetObject(name, numberOfParameters, false, false)
    , mParent(parent)
    , mLocation(location)
{
}

cLariatStatusManager::~cLariatStatusManager()
{
    Unregister();
}

void cLariatStatusManager::CreateAssignments(const char* objectName)
{
    // A std::string must not be built from a null pointer, so null is kept as an empty name.
    mAssignedObject = objectName ? objectName : "";
    nStandInCalls::Record("Unit Lariat Status Manager: CreateAssignments " + mAssignedObject);
}
