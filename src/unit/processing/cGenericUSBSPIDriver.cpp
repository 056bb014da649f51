/*
 * Carries SPI transfers to a USB device as packets and reads back their replies. The manager's
 * USBSetup call drains the SPI device's pending work, while Transaction splits a transfer into a
 * first packet and any continuations, flushes, and for a read waits for the reply before
 * returning. The packets are built in one shared member buffer, so a transfer holds the manager's
 * lock from its first packet to its last reply byte.
 */
#include "cGenericUSBSPIDriver.h"

#include "TBNetTrace.h"
#include "audio/cUSBDevice.h"
#include "audio/cUSBManager.h"
#include "cSPIDeviceDriverBase.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

cGenericUSBSPIDriver::cGenericUSBSPIDriver(cUSBManager* manager, cSPIDeviceDriverBase* device, UWORD settings,
                                           UBYTE deviceNumber, UBYTE priority, UBYTE period, UBYTE prefixLength,
                                           const UBYTE* prefix, bool skip)
    : cUSBDriverBase(manager, "Generic SPI")
    , mSPIDevice(device)
    , mSettings(settings)
    , mDeviceNumber(deviceNumber)
    , mSkip(skip)
{
    if (prefixLength && prefix) {
        mPrefix.assign(prefix, prefix + prefixLength);
        mPrefixEcho.resize(prefixLength);
    }
    std::memset(mPacket, 0, sizeof(mPacket));
    // Last, so that the prefix and buffers are ready before the manager can call in.
    AddDriver(priority, period);
}

cGenericUSBSPIDriver::~cGenericUSBSPIDriver()
{
    RemoveDriver();
}

bool cGenericUSBSPIDriver::USBSetup()
{
    if (!mSPIDevice)
        return false;
    // Cleared before the loop, so a kick that arrives while it runs is kept for the next call.
    // Only the first pass hands the kick to the device.
    bool kicked = mKicked;
    mKicked = false;
    bool done = false;
    while (mSPIDevice->TransactionsPending(kicked)) {
        {
            // Taken anew for each transaction, so the manager is free between two of them. The
            // mutex is recursive, so Transaction can lock it again on this thread.
            std::unique_lock<std::recursive_mutex> lock = LockManager();
            mSPIDevice->DoNextTransaction();
        }
        done = true;
        kicked = false;
    }
    return done;
}

void cGenericUSBSPIDriver::USBReturn()
{
    // Replies are read inside the transfer.
}

bool cGenericUSBSPIDriver::Transaction(const UBYTE* data, size_t length, bool read, UBYTE* reply)
{
    const size_t prefix = mPrefix.size();
    const size_t total = prefix + length;
    if (total > MAX_TRANSFER) {
        TRACE_ERR("Transaction length exceeds maximum of %d", int(MAX_TRANSFER));
        return false;
    }
    // 522 - 10 = 512 bytes fit in the first packet, so a read needs no continuation.
    if (read && total > MAX_READ) {
        TRACE_ERR("Read transactions must have a `Length` no greater than %d.", int(MAX_READ));
        return false;
    }
    if (read && (!reply || (mSkip && length < 4))) {
        TRACE_ERR("Read transaction without room for its reply");
        return false;
    }
    if (!mDevice)
        return true;
    std::unique_lock<std::recursive_mutex> lock = LockManager();

    // First packet: header, prefix, then data up to the packet's size.
    const size_t firstData = std::min(length, PACKET_SIZE - FIRST_HEADER - prefix);
    // With a 3-byte prefix and 1000 data bytes, 509 go here and the packet is the full 522; the
    // other 491 follow in a continuation of 495.
    const size_t firstLength = FIRST_HEADER + prefix + firstData;
    PutUWORD(mPacket, UWORD(firstLength));
    mPacket[2] = CMD_SPI_FIRST;
    mPacket[3] = 0;
    mPacket[4] = 0;
    PutUWORD(mPacket + 5, UWORD(total));
    mPacket[7] = mDeviceNumber;
    PutUWORD(mPacket + 8, UWORD(mSettings | (read ? 0 : WRITE_ONLY)));
    if (prefix)
        std::memcpy(mPacket + FIRST_HEADER, mPrefix.data(), prefix);
    if (firstData)
        std::memcpy(mPacket + FIRST_HEADER + prefix, data, firstData);
    if (!WritePacket(mPacket, firstLength))
        return false;
    size_t sent = firstData;
    while (sent < length) {
        const size_t n = std::min(length - sent, PACKET_SIZE - FIRST_HEADER);
        PutUWORD(mPacket, UWORD(CONTINUATION_HEADER + n));
        mPacket[2] = CMD_SPI_CONTINUE;
        mPacket[3] = 0;
        std::memcpy(mPacket + CONTINUATION_HEADER, data + sent, n);
        if (!WritePacket(mPacket, CONTINUATION_HEADER + n))
            return false;
        sent += n;
    }
    if (!mDevice->Flush())
        TRACE_ERR(" Flush failed");
    if (!read)
        return true;
    if (prefix && ReadReply(mPrefixEcho.data(), prefix) != prefix) {
        TRACE_ERR("Error Rx File - %s", std::strerror(errno ? errno : EIO));
        return false;
    }
    // For length 10 with the skip flag, six bytes land in reply[4] to reply[9] and the first four
    // stay as they were.
    UBYTE* target = mSkip ? reply + 4 : reply;
    const size_t count = mSkip ? length - 4 : length;
    if (ReadReply(target, count) != count) {
        TRACE_ERR("Error Rx File - %s", std::strerror(errno ? errno : EIO));
        return false;
    }
    return true;
}
