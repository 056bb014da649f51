#include "controllers/cLCDScreenDriverBase.h"

#include "Syscall.h"
#include "controllers/cLCDScreenNetObject.h"

cLCDScreenDriverBase::cLCDScreenDriverBase(const char* name)
{
    cSyscallPollLocker lock;
    mNetObject = new cLCDScreenNetObject(name, this);
}

cLCDScreenDriverBase::~cLCDScreenDriverBase()
{
    DeleteNetObject();
}

void cLCDScreenDriverBase::DeleteNetObject()
{
    if (!mNetObject)
        return;
    // The syscall thread dispatches under the same lock, so once this is
    // done no decoded message can reach the driver any more.
    cSyscallPollLocker lock;
    delete mNetObject;
    mNetObject = nullptr;
}
