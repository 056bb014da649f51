/*
 * Watches two power supply pins and tells subscribers when one changes. The driver reads both pins
 * on a kick and stores the results; the monitor, which the driver creates and deletes, compares
 * them with mInformed at intervals and sends a message only for a difference. A new subscriber
 * gets the last value informed, not a fresh reading, so it agrees with what the others were told.
 */
#include "cPSUStatusMonitorDriver.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cUSBManager.h"

cPSUStatusMonitor::cPSUStatusMonitor(cPSUStatusMonitorDriver* driver)
    : cNetObject("Unit PSU Status Monitor", 2, true, false)
    , mDriver(driver)
{
}

cPSUStatusMonitor::~cPSUStatusMonitor()
{
    Unregister();
}

void cPSUStatusMonitor::ActionTick()
{
    // CHECK_TICKS ticks only count down between two checks; the first tick after construction
    // depends on the countdown's starting value.
    if (mCountdown > 0) {
        --mCountdown;
        return;
    }
    mCountdown = CHECK_TICKS;
    InformIfChanged(0, mDriver->GetPSU1Status());
    InformIfChanged(1, mDriver->GetPSU2Status());
}

void cPSUStatusMonitor::InformIfChanged(int supply, bool status)
{
    const UBYTE value = BoolToUBYTE(status);
    if (value == mInformed[supply])
        return;
    mInformed[supply] = value;
    mSystemMessage.SetLength(1);
    mSystemMessage.SetDataBufferUBYTE(value, 0);
    mSystemMessage.mConnectionId = INVALID_CONNECTION;
    mSystemMessage.mDestination = INVALID_HANDLE;
    mSystemMessage.mSource = mHandle;
    // The supply's index selects its parameter, so supply 1 is informed as PARAMETER_BASE + 1.
    mSystemMessage.mMethod = UWORD(PARAMETER_BASE + supply);
    InformOtherObjects(mSystemMessage);
}

void cPSUStatusMonitor::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == PARAMETER_BASE || message.mMethod == PARAMETER_BASE + 1) {
        // A message without its byte is traced and dropped, neither stored nor passed on.
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("%s: parameter 0x%X needs 1 byte", GetName(), unsigned(message.mMethod));
            return;
        }
        // A received value replaces the remembered one, so the next check informs the pin's state
        // again if the two differ.
        mInformed[message.mMethod - PARAMETER_BASE] = BoolToUBYTE(UBYTEToBool(message.GetDataBufferUBYTE(0)));
        InformOtherObjects(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cPSUStatusMonitor::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                        UWORD sourceMethod)
{
    if (sourceMethod != PARAMETER_BASE && sourceMethod != PARAMETER_BASE + 1) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mSystemMessage.SetLength(1);
    mSystemMessage.SetDataBufferUBYTE(mInformed[sourceMethod - PARAMETER_BASE], 0);
    mSystemMessage.mConnectionId = connectionId;
    mSystemMessage.mDestination = handle;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = destinationMethod;
    SyscallSendMessage(mSystemMessage);
}

cPSUStatusMonitorDriver::cPSUStatusMonitorDriver(cUSBManager* manager)
    : cUSBDriverBase(manager, "PSU Status")
    , mMonitor(new cPSUStatusMonitor(this))
{
    AddDriver(21, 25);
}

cPSUStatusMonitorDriver::~cPSUStatusMonitorDriver()
{
    // The monitor reads this driver through a plain pointer, so it must not outlive it; it is
    // deleted while the driver's members still exist.
    RemoveDriver();
    delete mMonitor;
}

bool cPSUStatusMonitorDriver::USBSetup()
{
    if (mKicked) {
        mKicked = false;
        // The pin reads are exchanges of their own.
        mPSU1Status = mUSBManager->USBGetPortPin(PSU1_PIN);
        mPSU2Status = mUSBManager->USBGetPortPin(PSU2_PIN);
    }
    // False on a kick too, since no packet of this driver's own was written.
    return false;
}
