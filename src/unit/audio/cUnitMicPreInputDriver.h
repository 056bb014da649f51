#pragma once
// "Unit MicPre": the unit's 12 local mic preamps. Each gain is split into a
// hardware gain code and a digital trim that the channel mapper applies on
// the unit input; pad and phantom power are bits of three shared bytes.
// One 26-byte bus transfer to target 0x3A carries the whole state and goes
// out whenever something changed:
//   0-1 length, 2 0x02, 3-6 count 16, 7 0x3A, 8 0x1D (write), 9 0, 10 0,
//   11-12 codes of inputs 12, 11; 13 pad/phantom of 9-12;
//   14-17 codes of 10, 9, 8, 7;   18 pad/phantom of 5-8;
//   19-22 codes of 6, 5, 4, 3;    23 pad/phantom of 1-4;
//   24-25 codes of 2, 1.
// Input index n: phantom power is bit 2(n mod 4) of byte n div 4, pad the
// next bit up.
// The tables are written on the syscall thread and read by USBSetup under
// the USB manager's mutex, which every change takes.

#include "cInputDriverBase.h"
#include "cUSBDriverBase.h"

#include <memory>

class cChannelMapper;
class cNonVolatileStorageManager;

class cUnitMicPreInputDriver : public cInputDriverBase, public cUSBDriverBase
{
public:
    static constexpr int NUMBER_OF_INPUTS = 12;
    static constexpr size_t PACKET_LENGTH = 26;
    static constexpr int GAIN_ROWS = 61;
    struct sGainRow {
        UBYTE mCode;
        SWORD mTrim;
    };
    static const sGainRow GAIN_TABLE[GAIN_ROWS];
    // The row of a gain: 0 below 0 dB, 60 from +60 dB, else its whole dB.
    static int GainRow(GAIN gain);

    cUnitMicPreInputDriver(cUSBManager* manager, cChannelMapper* mapper, cNonVolatileStorageManager& storage);
    ~cUnitMicPreInputDriver() override;

    void SetGain(UWORD input, GAIN gain) override;
    void SetPad(UWORD input, bool on) override;
    void SetPhPwr(UWORD input, bool on) override;
    void MuteInput(UWORD input) override;
    void UnMuteInput(UWORD input) override;
    cAnalogueInput* GetAnalogueInput(UWORD input) const override;
    void SetRecallFilter(UWORD input, bool safe);

    bool USBSetup() override;

    UBYTE GetGainCode(int input) const { return mGainCodes[input % NUMBER_OF_INPUTS]; }
    SWORD GetTrim(int input) const { return mTrims[input % NUMBER_OF_INPUTS]; }

private:
    void SetBit(UWORD input, int bit, bool on);

    cChannelMapper* mMapper;
    std::unique_ptr<cAnalogueInput> mInputs[NUMBER_OF_INPUTS];
    UBYTE mGainCodes[NUMBER_OF_INPUTS];
    UBYTE mPadAndPhantom[3];
    SWORD mTrims[NUMBER_OF_INPUTS];
    bool mDirty = true;
};
