#pragma once
// The MAC address of the Tandem link, fetched once at construction. It
// never enters the driver table.

#include "audio/cUSBDriverBase.h"

#include <cstdint>

class cMacAddressManager : public cUSBDriverBase
{
public:
    explicit cMacAddressManager(cUSBManager* manager);

    bool USBSetup() override { return false; }
    // 48 bits; the first reply byte is the least significant. 0 without a device.
    uint64_t GetMacAddress() const { return mMacAddress; }
    // "55:44:33:22:11:00" style, most significant byte first.
    const char* GetMacAddressText() const { return mMacAddressText; }

private:
    uint64_t mMacAddress = 0;
    char mMacAddressText[18] = "00:00:00:00:00:00";
};
