/*
 * Turns change reports about the devices on a link into a fresh list of per-device view objects.
 * Each report is queued to the slot, which retires the old objects, builds new ones from the
 * device records, and emits statusChanged once the dispatch lock is released. The router queries
 * read the same records directly, so they can be ahead of the list the page shows.
 */
#include "cLariatStatusBackend.h"

#include "cLariatDeviceStatusBackend.h"
#include "shell/cSystemManager.h"
#include "Syscall.h"

cLariatStatusBackend::cLariatStatusBackend(cSystemManager& manager, int location, const char* name,
                                           const char* targetPath)
    : cLariatStatusBackend(static_cast<cLariatStatusManagerParent*>(&manager), location, name, targetPath)
{
}

cLariatStatusBackend::cLariatStatusBackend(cLariatStatusManagerParent* statusParent, int location,
                                           const char* name, const char* targetPath)
    : QObject(nullptr)
    , cLariatStatusManager(statusParent, eLariatLocation(location), name, LARIAT_NUMBER_OF_DEVICES)
{
    // Connected before the assignments are created, so a change they bring in finds the slot
    // ready. Each signal queues its own rebuild, and a rebuild reads the records as they are when
    // it runs.
    connect(this, &cLariatStatusBackend::InternalStatusChangedSignal, this,
            &cLariatStatusBackend::InternalStatusChangedSlot, Qt::QueuedConnection);
    // The unit may go before its links are made: a missing end is traced
    // and dropped instead of holding up the links behind it.
    CreateAssignments(targetPath, &TraceAndDropUnmadeLink);
}

cLariatStatusBackend::~cLariatStatusBackend()
{
    cSyscallPollLocker lock;
    Unregister();
}

void cLariatStatusBackend::ReleaseDeviceBackends()
{
    // Deletion waits for the event loop, because the page may still hold these objects until
    // statusChanged makes it read the new list.
    for (QObject* device : mDeviceBackends)
        device->deleteLater();
    mDeviceBackends.clear();
}

void cLariatStatusBackend::InternalStatusChangedSlot()
{
    ReleaseDeviceBackends();
    {
        cSyscallPollLocker lock;
        mHasConnections = false;
        for (UBYTE d = 0; d < LARIAT_NUMBER_OF_DEVICES; ++d) {
            const sLariatDeviceStatus& status = mDevices[d];
            if (!status.mPresent)
                continue;
            mHasConnections = true;
            // A dual master counts as a connection but gets no view object, so with only a dual
            // master present hasConnections is true and the list is empty.
            if (status.mProductType == PRODUCT_TANDEM_DUAL_MASTER || status.mProductType == PRODUCT_RB_DUAL_MASTER ||
                status.mProductType == PRODUCT_RIVET_DUAL_MASTER)
                continue;
            mDeviceBackends.append(new cLariatDeviceStatusBackend(d, status, this));
        }
    }
    emit statusChanged();
}

bool cLariatStatusBackend::deviceConnected(const sAudioSource& source) const
{
    cSyscallPollLocker lock;
    return IsDeviceConnected(source);
}

bool cLariatStatusBackend::outputConnected(UBYTE output) const
{
    cSyscallPollLocker lock;
    return IsOutputConnected(output);
}

UBYTE cLariatStatusBackend::audioSourceInputType(const sAudioSource& source) const
{
    cSyscallPollLocker lock;
    if (!IsDeviceConnected(source))
        return 0;
    if (IsAnalogueInputCard(source))
        return 2;
    return IsDigitalInputCard(source) ? 1 : 0;
}

void cLariatStatusBackend::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    ReleaseDeviceBackends();
    deleteLater();
}
