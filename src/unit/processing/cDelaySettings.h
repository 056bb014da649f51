#pragma once
// "Delay Settings": in which units the application shows the delays of
// inputs, zones and crossover ways, and the air temperature it uses to turn
// delays into distances (UWORD: degrees Celsius x 256 + 0x8000). The unit
// itself keeps every delay in samples.
//
// Persistent block, in claim order: begin sentinel (UWORD), input, zone and
// crossover units (32-bit each; the low byte travels), temperature (UWORD),
// end sentinel (UWORD). Status blob, 6 bytes: version 1, the three units,
// temperature (big-endian). Syscall thread only.

#include "cNetObject.h"

class cNonVolatileStorageManager;

class cDelaySettings : public cNetObject
{
public:
    enum eDelayUnits : ULONG { MILLISECONDS = 0, METRES = 1, FEET = 2, SAMPLES = 3 };
    static constexpr UWORD SENTINEL_BEGINNING = 54890;
    static constexpr UWORD SENTINEL_END = 30462;
    static constexpr UBYTE DELAY_SETTINGS_VERSION1 = 1;
    static constexpr int STATUS_SIZE = 6;
    static constexpr UWORD DEFAULT_TEMPERATURE = 0x9400; // 20 degrees Celsius

    explicit cDelaySettings(cNonVolatileStorageManager& storage);
    ~cDelaySettings() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    void SetInputUnits(eDelayUnits units);
    void SetMixUnits(eDelayUnits units);
    void SetXOverUnits(eDelayUnits units);
    void SetTemperature(UWORD temperature);
    void LoadDefaults();
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);

    UBYTE GetUnits(int index) const { return UBYTE(*mUnits[index % 3]); }
    UWORD GetTemperature() const { return *mTemperature; }

private:
    void SetUnits(int index, ULONG units);

    UWORD* mBeginSentinel;
    ULONG* mUnits[3];
    UWORD* mTemperature;
    UWORD* mEndSentinel;
    cTBNetMessage mMessage;
};
