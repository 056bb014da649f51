/*
 * Holds what the concrete drivers share: the manager, its device taken once at construction, and a
 * printable name. Table changes and exchange starts go to the manager, packets and replies go
 * straight to the device. Without a manager or device the calls do nothing or return false or
 * zero, so no caller has to test first.
 */
#include "cUSBDriverBase.h"

#include "TBNetTrace.h"
#include "cUSBDevice.h"
#include "cUSBManager.h"

#include <cstring>

cUSBDriverBase::cUSBDriverBase(cUSBManager* manager, const char* name)
    : mUSBManager(manager)
    , mDevice(manager ? manager->GetDevice() : nullptr)
{
    std::memset(mDriverName, 0, sizeof mDriverName);
    if (name)
        std::strncpy(mDriverName, name, sizeof mDriverName - 1);
}

cUSBDriverBase::~cUSBDriverBase() = default;

void cUSBDriverBase::USBReturn()
{
}

void cUSBDriverBase::AddDriver(UBYTE priority, UBYTE period)
{
    if (!mUSBManager)
        return;
    auto lock = LockManager();
    // A full table answers false and leaves mInTable clear, so a later call can try again. The
    // manager locks the same mutex once more inside, which works because it is recursive.
    if (!mInTable)
        mInTable = mUSBManager->AddDriver(this, priority, period);
}

void cUSBDriverBase::RemoveDriver()
{
    if (!mUSBManager)
        return;
    auto lock = LockManager();
    if (!mInTable)
        return;
    mInTable = false;
    mUSBManager->RemoveDriver(this);
}

void cUSBDriverBase::USBStart()
{
    if (mUSBManager)
        mUSBManager->USBStart();
}

bool cUSBDriverBase::WritePacket(const UBYTE* packet, size_t length, const char* errorText)
{
    if (!mDevice)
        return false;
    if (mDevice->Write(packet, length) != length) {
        TRACE_ERR("%s - %s", errorText, mDriverName);
        return false;
    }
    return true;
}

size_t cUSBDriverBase::ReadReply(UBYTE* reply, size_t count)
{
    return mDevice ? mDevice->Read(reply, count) : 0;
}

std::unique_lock<std::recursive_mutex> cUSBDriverBase::LockManager()
{
    return mUSBManager ? std::unique_lock<std::recursive_mutex>(mUSBManager->Mutex())
                       : std::unique_lock<std::recursive_mutex>();
}
