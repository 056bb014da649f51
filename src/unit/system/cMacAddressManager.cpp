/*
 * Asks the USB device for six address bytes while the object is being built, keeps them as a
 * number and as text, and passes the text to the event logger if there is one. A short reply
 * leaves both at zero.
 */
#include "cMacAddressManager.h"

#include "TBNetTrace.h"
#include "audio/cUSBDevice.h"
#include "audio/cUSBManager.h"
#include "cEventLogger.h"

#include <cstdio>

cMacAddressManager::cMacAddressManager(cUSBManager* manager)
    : cUSBDriverBase(manager, "MacAddrMgr")
{
    if (!mDevice)
        return;
    std::lock_guard<std::recursive_mutex> lock(mUSBManager->Mutex());
    const UBYTE request[] = {0x00, 0x03, 0x14};
    WritePacket(request, sizeof request, "Error Tx File ");
    if (!mDevice->Flush())
        TRACE_ERR("Flush failed");
    UBYTE reply[6] = {};
    if (ReadReply(reply, sizeof reply) != sizeof reply) {
        TRACE_ERR("No MAC address from %s", mUSBManager->GetDeviceName());
        return;
    }
    // Each pass shifts the earlier bytes up by eight bits, so a reply of 00 11 22 33 44 55 becomes
    // 0x554433221100.
    for (int i = 5; i >= 0; --i)
        mMacAddress = (mMacAddress << 8) | reply[i];
    snprintf(mMacAddressText, sizeof mMacAddressText, "%02X:%02X:%02X:%02X:%02X:%02X", reply[5], reply[4],
             reply[3], reply[2], reply[1], reply[0]);
    char event[64];
    snprintf(event, sizeof event, "Tandem MAC Address: %s", mMacAddressText);
    if (cEventLogger* logger = cEventLogger::Instance())
        logger->EventLoggerReportEvent(event);
}
