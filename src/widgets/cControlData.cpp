/*
 * Creates the record shared by all copies of a control's data and reads manager and flags back
 * through it; both constructors allocate one, so the getters need no null check.
 */
#include "cControlData.h"

// Gives a null manager and no flags, unlike DEFAULT_CONTROL_DATA.
cControlData::cControlData() : mRecord(std::make_shared<sRecord>()) {}

cControlData::cControlData(cExternalControllerManagerBase* manager, tControlFlags flags)
    : mRecord(std::make_shared<sRecord>())
{
    mRecord->mManager = manager;
    mRecord->mFlags = int(flags);
}

cControlData::~cControlData() = default;

cExternalControllerManagerBase* cControlData::GetExternalControllerManager() const
{
    return mRecord->mManager;
}

cControlData::tControlFlags cControlData::GetControlFlags() const
{
    return tControlFlags(mRecord->mFlags);
}
