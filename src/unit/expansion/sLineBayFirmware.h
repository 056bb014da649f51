#pragma once
// The firmware each device family on a Tandem link should run: board id,
// product type, the image sent to it, the overall update time-out, the
// flash address the image starts at and the version the image carries
// (compared with bytes 11 and 12 of a discovery reply).
//
// The images here are placeholders: deterministic bytes of the real images'
// sizes, made on first use, so a mismatch is found and the whole update
// sequence runs. They must never reach a real device's flash; the device
// manager hands them out only while its link runs on an injected device.

#include "TBNetTypes.h"
#include "sLineBayDevice.h"

struct sLineBayFirmware {
    ULONG mBoardId;
    eLineBayProductType mProductType;
    const UBYTE* mImage;
    ULONG mSize;
    ULONG mTimeoutMs;
    ULONG mStartAddress;
    char mVersion[2];
    bool mPlaceholder;
};

constexpr int NUMBER_OF_LINE_BAY_FIRMWARES = 11;
// The overall update time-out of a device without a descriptor.
constexpr ULONG DEFAULT_UPDATE_TIMEOUT_MS = 360000;

// The descriptor table; the images are made on the first call. Any thread.
const sLineBayFirmware* GetLineBayFirmwareTable();
// The row whose board id and product type both match the product, or null.
const sLineBayFirmware* FindLineBayFirmware(const sLineBayDevice* product);
