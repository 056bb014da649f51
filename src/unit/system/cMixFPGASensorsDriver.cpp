/*
 * Steps through nine sensor registers with two USB exchanges for each, first selecting the
 * register and then reading it. USBSetup builds the packet from mState and mSensorIndex, and
 * USBReturn moves both on until the index wraps to 0 and the driver waits for the next kick. Only
 * the core temperature is stored; the other values are converted and dropped.
 */
#include "cMixFPGASensorsDriver.h"

#include "ParameterEncodings.h"

namespace {
struct sSensor {
    UBYTE mRegister;
    eSensorType mType;
    const char* mName;
};
// Entry 0 must stay the core temperature, because USBReturn stores the value read at index 0 under
// that meaning.
const sSensor SENSORS[cMixFPGASensorsDriver::NUMBER_OF_SENSORS] = {
    {0x00, SENSOR_TEMPERATURE, "Core Temperature (C)"},
    {0x20, SENSOR_TEMPERATURE, "Core Temp Max (C)"},
    {0x24, SENSOR_TEMPERATURE, "Core Temp Min (C)"},
    {0x01, SENSOR_VOLTAGE, "Core Voltage (V)"},
    {0x21, SENSOR_VOLTAGE, "Core Voltage Max (V)"},
    {0x25, SENSOR_VOLTAGE, "Core Voltage Min (V)"},
    {0x02, SENSOR_VOLTAGE, "VCCAux (V)"},
    {0x22, SENSOR_VOLTAGE, "VCCAux Max (V)"},
    {0x26, SENSOR_VOLTAGE, "VCCAux Min (V)"},
};
} // namespace

cMixFPGASensorsDriver::cMixFPGASensorsDriver(cUSBManager* manager, UBYTE busTarget, UBYTE sensorRegisterBase,
                                             const char* deviceName, ePrintControl printControl,
                                             bool shortReply, bool firstExtraPresent, UBYTE firstExtra,
                                             bool secondExtraPresent, UBYTE secondExtra)
    : cUSBDriverBase(manager, "MixFPGASens")
    , mBusTarget(busTarget)
    , mSensorRegisterBase(sensorRegisterBase)
    , mPrintControl(printControl)
    , mFirstExtraPresent(firstExtraPresent)
    , mFirstExtra(firstExtra)
    , mSecondExtraPresent(secondExtraPresent)
    , mSecondExtra(secondExtra)
    , mShortReply(shortReply)
{
    // A null name becomes an empty text, and a longer one is cut to 31 characters.
    strlcpy(mDeviceName, deviceName ? deviceName : "", sizeof mDeviceName);
    AddDriver(21, 125);
}

cMixFPGASensorsDriver::~cMixFPGASensorsDriver()
{
    RemoveDriver();
}

float cMixFPGASensorsDriver::ConvertRawSensorValue(UWORD code, eSensorType type)
{
    switch (type) {
    case SENSOR_TEMPERATURE:
        // Code 2423 gives 298.13 - 273.15, about 25.0 degrees.
        return float(code * 0.12304077 - 273.15); // 503.975 / 4096 kelvin per step
    case SENSOR_VOLTAGE:
        return float(code * 3.0 / 4096.0);
    default:
        return 0.0f;
    }
}

const char* cMixFPGASensorsDriver::SensorName(int index)
{
    return index >= 0 && index < NUMBER_OF_SENSORS ? SENSORS[index].mName : "";
}

bool cMixFPGASensorsDriver::USBSetup()
{
    // A kick starts a cycle; a cycle under way runs on by itself.
    if (!mKicked && mSensorIndex == 0 && mState == STATE_SELECT)
        return false;
    // Cleared with each packet, so a kick seen in mid-cycle is absorbed and does not queue another
    // cycle.
    mKicked = false;
    const UBYTE extras = ExtraBytes();
    // Counts the bytes after the ten-byte header. A read with both extras has 13 here and 23 in
    // the packet's first field, and n must end at 23 as well.
    const UBYTE dataLength = UBYTE((mState == STATE_SELECT ? 5 : 11) + extras);
    UBYTE packet[32] = {};
    size_t n = 0;
    PutUWORD(packet, UWORD(dataLength + 10));
    packet[2] = 0x02;
    PutULONG(packet + 3, dataLength);
    packet[7] = mBusTarget;
    packet[8] = mState == STATE_SELECT ? 0x1D : 0x1C;
    packet[9] = 0x00;
    n = 10;
    if (mFirstExtraPresent)
        packet[n++] = mFirstExtra;
    if (mSecondExtraPresent)
        packet[n++] = mSecondExtra;
    if (mState == STATE_SELECT) {
        packet[n++] = UBYTE(mSensorRegisterBase | 0x01);
        packet[n++] = 0x00;
        packet[n++] = 0x00;
        packet[n++] = 0x02;
        packet[n++] = SENSORS[mSensorIndex].mRegister;
    } else {
        packet[n++] = UBYTE(mSensorRegisterBase | 0x04);
        packet[n++] = 0x00;
        packet[n++] = 0x00;
        packet[n++] = 0x02;
        // These seven bytes are already zero from the initialiser; with the four above they make
        // up the 11 of a read.
        n += 7;
    }
    WritePacket(packet, n);
    return true;
}

void cMixFPGASensorsDriver::USBReturn()
{
    if (mState == STATE_SELECT) {
        mState = STATE_READ;
        return;
    }
    const UBYTE extras = ExtraBytes();
    // The value is the last two bytes in both forms: offset 9 of 11, or 5 of 7 when short, with
    // each extra byte moving both up by one.
    const size_t replyLength = size_t(11 + extras - (mShortReply ? 4 : 0));
    const size_t valueOffset = size_t((mShortReply ? 5 : 9) + extras);
    UBYTE reply[32] = {};
    if (ReadReply(reply, replyLength) == replyLength) {
        // The reading sits in the upper 12 bits: bytes 0x97 0x70 give 0x977, which is 2423.
        const UWORD code = UWORD(((reply[valueOffset] << 8) | reply[valueOffset + 1]) >> 4);
        const float value = ConvertRawSensorValue(code, SENSORS[mSensorIndex].mType);
        if (mSensorIndex == 0)
            mCoreTemperature = value;
        mReadingsValid = true;
    }
    // Moves on after a failed read too, so one sensor without an answer does not hold up the rest;
    // the last good core temperature stays.
    mSensorIndex = UBYTE((mSensorIndex + 1) % NUMBER_OF_SENSORS);
    mState = STATE_SELECT;
}
