#pragma once
// The FPGA's on-chip system monitor: on each kick (every 125 ticks) one
// cycle of select and read exchanges through all nine sensors (core
// temperature, core and auxiliary voltages with their extremes).

#include "audio/cUSBDriverBase.h"

#include <atomic>

enum eSensorType : UBYTE { SENSOR_VOLTAGE = 0, SENSOR_TEMPERATURE = 1 };
// How much a sensor driver prints; kept, it does not change the exchanges.
enum ePrintControl : UBYTE { PRINT_CONTROL_NONE = 0 };

class cMixFPGASensorsDriver : public cUSBDriverBase
{
public:
    static constexpr UBYTE NUMBER_OF_SENSORS = 9;

    cMixFPGASensorsDriver(cUSBManager* manager, UBYTE busTarget, UBYTE sensorRegisterBase,
                          const char* deviceName, ePrintControl printControl, bool shortReply,
                          bool firstExtraPresent, UBYTE firstExtra, bool secondExtraPresent, UBYTE secondExtra);
    ~cMixFPGASensorsDriver() override;

    // code: the upper 12 bits of the raw reading. Degrees Celsius or volts.
    static float ConvertRawSensorValue(UWORD code, eSensorType type);
    static const char* SensorName(int index);

    bool USBSetup() override;
    void USBReturn() override;

    // Any thread.
    float GetCoreTemperature() const { return mCoreTemperature.load(); }
    bool GetReadingsValid() const { return mReadingsValid.load(); }
    const char* GetDeviceName() const { return mDeviceName; }
    ePrintControl GetPrintControl() const { return mPrintControl; }

private:
    enum eState : UBYTE { STATE_SELECT = 0, STATE_READ = 1 };
    UBYTE ExtraBytes() const { return UBYTE((mFirstExtraPresent ? 1 : 0) + (mSecondExtraPresent ? 1 : 0)); }

    UBYTE mBusTarget;
    UBYTE mSensorRegisterBase;
    char mDeviceName[32];
    ePrintControl mPrintControl;
    bool mFirstExtraPresent;
    UBYTE mFirstExtra;
    bool mSecondExtraPresent;
    UBYTE mSecondExtra;
    UBYTE mSensorIndex = 0;
    UBYTE mState = STATE_SELECT;
    bool mShortReply;
    std::atomic<bool> mReadingsValid{false};
    std::atomic<float> mCoreTemperature{0.0f};
};
