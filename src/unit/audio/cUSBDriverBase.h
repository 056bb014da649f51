#pragma once
// Base of every driver that talks to the hardware through the USB manager.
// USBSetup and USBReturn run inside the manager's exchange loop, under its
// mutex: USBSetup writes the driver's next request (true when it wrote
// one), the manager flushes, and USBReturn reads that request's reply.

#include "TBNetTypes.h"

#include <cstddef>
#include <mutex>

class cUSBDevice;
class cUSBManager;

class cUSBDriverBase
{
public:
    static constexpr int DRIVER_NAME_SIZE = 16;
    // Command byte (offset 2) of a bus-transfer packet, as FPGA loads and
    // FDSP commands send it.
    static constexpr UBYTE CMD_BUS_TRANSFER = 0x02;

    // Copies at most 15 characters of name; does not enter the table.
    cUSBDriverBase(cUSBManager* manager, const char* name);
    virtual ~cUSBDriverBase();

    virtual bool USBSetup() = 0;
    virtual void USBReturn();

    // Enter and leave the manager's table; nothing without a manager. A
    // driver is in the table at most once: adding it again, or removing it
    // when it is not there, does nothing. Teardown removes a driver from
    // several places (its owner, to stop the exchanges before what they use
    // goes, then each destructor of its class chain), and only the first
    // removal is real.
    void AddDriver(UBYTE priority, UBYTE period);
    void RemoveDriver();
    void USBStart();

    const char* GetDriverName() const { return mDriverName; }
    // False when no device was given: every command is then dropped.
    bool HasDevice() const { return mDevice != nullptr; }
    bool GetKicked() const { return mKicked; }
    // Set by the manager's KickerTick, under the manager's mutex.
    void SetKicked(bool kicked) { mKicked = kicked; }

protected:
    // Writes a whole packet; on a short write reports "<text> - <driver>"
    // and answers false. Nothing is written without a device.
    bool WritePacket(const UBYTE* packet, size_t length, const char* errorText = "Error Tx File");
    // Reads up to count reply bytes; the number read.
    size_t ReadReply(UBYTE* reply, size_t count);
    // Holds the manager's mutex (nothing without a manager): for state that
    // other threads set and the exchange loop reads.
    std::unique_lock<std::recursive_mutex> LockManager();

    cUSBManager* mUSBManager;
    char mDriverName[DRIVER_NAME_SIZE];
    cUSBDevice* mDevice;
    bool mKicked = false;

private:
    // Guarded by the manager's mutex.
    bool mInTable = false;

    cUSBDriverBase(const cUSBDriverBase&) = delete;
    cUSBDriverBase& operator=(const cUSBDriverBase&) = delete;
};

// Big-endian writers for packet building.
inline void PutUWORD(UBYTE* p, UWORD v)
{
    p[0] = UBYTE(v >> 8);
    p[1] = UBYTE(v);
}
inline void PutULONG(UBYTE* p, ULONG v)
{
    p[0] = UBYTE(v >> 24);
    p[1] = UBYTE(v >> 16);
    p[2] = UBYTE(v >> 8);
    p[3] = UBYTE(v);
}
