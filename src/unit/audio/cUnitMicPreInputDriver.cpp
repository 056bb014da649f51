/*
 * Splits a wanted preamp gain into a hardware code and a digital trim, and holds the codes with
 * the pad and phantom bits until the next bus transfer. The setters change the arrays under the
 * manager's lock and raise mDirty; USBSetup later packs the whole state into one packet and lowers
 * the flag. The trim goes straight to the channel mapper instead, and muting uses that path alone.
 */
#include "cUnitMicPreInputDriver.h"

#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "cAnalogueInput.h"
#include "cChannelMapper.h"
#include "cUSBManager.h"

#include <cstdio>

// Per whole dB: the preamp's gain code and the trim (1/256 dB) that makes
// up the difference between its analogue step and the wanted gain.
const cUnitMicPreInputDriver::sGainRow cUnitMicPreInputDriver::GAIN_TABLE[GAIN_ROWS] = {
    {0x88, -256}, {0x88, 0},    {0x88, 256},  {0x88, 512},  {0x88, 768},  {0x48, -691}, {0x48, -435},
    {0x48, -179}, {0x48, 76},   {0x40, -128}, {0x40, 102},  {0x44, -76},  {0x28, -153}, {0x20, -179},
    {0x24, -230}, {0x82, 0},    {0x02, -25},  {0x42, 0},    {0x68, 0},    {0x22, -25},  {0x64, 153},
    {0x86, 0},    {0x46, 0},    {0x26, -25},  {0x83, 0},    {0x23, -128}, {0x18, -153}, {0x14, -25},
    {0x12, -128}, {0x12, 128},  {0x16, 0},    {0x13, -25},  {0x81, -25},  {0x21, 51},   {0x61, 128},
    {0x45, 25},   {0x11, 76},   {0x58, -25},  {0x56, -76},  {0x30, -51},  {0x36, 0},    {0x51, 0},
    {0x31, -51},  {0x35, -51},  {0x35, 204},  {0x70, 0},    {0x17, 0},    {0x71, 51},   {0x57, 0},
    {0x37, 102},  {0x37, 358},  {0x77, -25},  {0x77, 230},  {0x77, 486},  {0x77, 742},  {0x77, 998},
    {0x77, 1254}, {0x77, 1510}, {0x77, 1766}, {0x77, 2022}, {0x77, 2278}};

namespace {
// Packet positions of the gain codes of input index 0-11.
constexpr int CODE_OFFSET[cUnitMicPreInputDriver::NUMBER_OF_INPUTS] = {25, 24, 22, 21, 20, 19,
                                                                       17, 16, 15, 14, 12, 11};
// Packet positions of the pad and phantom bytes of inputs 0-3, 4-7, 8-11.
constexpr int BIT_BYTE_OFFSET[3] = {23, 18, 13};
} // namespace

// The gain is in 1/256 dB, so the shift leaves the whole dB and drops the fraction: 20.5 dB is
// 5248, and 5248 >> 8 is row 20. The two limits keep the index inside the 61 rows.
int cUnitMicPreInputDriver::GainRow(GAIN gain)
{
    if (gain < 0)
        return 0;
    if (gain > 15360)
        return 60;
    return gain >> 8;
}

cUnitMicPreInputDriver::cUnitMicPreInputDriver(cUSBManager* manager, cChannelMapper* mapper,
                                               cNonVolatileStorageManager& storage)
    : cUSBDriverBase(manager, "Unit MicPre")
    , mMapper(mapper)
{
    // These are the values of table row 0, 0 dB. Arrays and inputs are filled before AddDriver and
    // USBStart, so a USBSetup call that follows has a full state to send.
    for (int n = 0; n < NUMBER_OF_INPUTS; ++n) {
        mGainCodes[n] = 0x88;
        mTrims[n] = -256;
    }
    // 0xAA sets the odd bits, so each input starts with its pad on and phantom power off.
    for (UBYTE& b : mPadAndPhantom)
        b = 0xAA;
    for (int n = 0; n < NUMBER_OF_INPUTS; ++n) {
        char name[40];
        snprintf(name, sizeof name, "Unit Analogue Input, Number %02d", n + 1);
        mInputs[n].reset(new cAnalogueInput(storage, this, UWORD(n), name));
    }
    mDirty = true;
    AddDriver(21, 0);
    USBStart();
    if (mUSBManager)
        mUSBManager->USBSetPortPin(11, false);
}

cUnitMicPreInputDriver::~cUnitMicPreInputDriver()
{
    RemoveDriver();
    // The inputs were given this driver's pointer, so they are destroyed here, while its other
    // members still exist.
    for (auto& input : mInputs)
        input.reset();
}

void cUnitMicPreInputDriver::SetGain(UWORD input, GAIN gain)
{
    if (input >= NUMBER_OF_INPUTS)
        return;
    const sGainRow& row = GAIN_TABLE[GainRow(gain)];
    {
        // Code and trim come from the same row and change under one lock; the inner block releases
        // it before the mapper is called.
        auto lock = LockManager();
        mGainCodes[input] = row.mCode;
        mTrims[input] = row.mTrim;
        mDirty = true;
    }
    if (mMapper)
        mMapper->SetUnitInputGain(UBYTE(input), row.mTrim);
}

// Callers check the input first, as input / 4 indexes the three bytes unchecked. Pad of input
// index 6: byte 1, bit 2 * 2 + 1 = 5, mask 0x20, sent at packet position 18.
void cUnitMicPreInputDriver::SetBit(UWORD input, int bit, bool on)
{
    auto lock = LockManager();
    UBYTE& b = mPadAndPhantom[input / 4];
    const UBYTE mask = UBYTE(1u << bit);
    b = on ? UBYTE(b | mask) : UBYTE(b & ~mask);
    mDirty = true;
}

void cUnitMicPreInputDriver::SetPad(UWORD input, bool on)
{
    if (input >= NUMBER_OF_INPUTS)
        return;
    SetBit(input, 2 * (input % 4) + 1, on);
}

void cUnitMicPreInputDriver::SetPhPwr(UWORD input, bool on)
{
    if (input >= NUMBER_OF_INPUTS)
        return;
    SetBit(input, 2 * (input % 4), on);
}

// Only the mapper's gain goes to off. The hardware code and mTrims stay, so UnMuteInput can put
// the stored trim back without a bus transfer.
void cUnitMicPreInputDriver::MuteInput(UWORD input)
{
    if (input < NUMBER_OF_INPUTS && mMapper)
        mMapper->SetUnitInputGain(UBYTE(input), GAIN_OFF);
}

void cUnitMicPreInputDriver::UnMuteInput(UWORD input)
{
    if (input < NUMBER_OF_INPUTS && mMapper)
        mMapper->SetUnitInputGain(UBYTE(input), mTrims[input]);
}

cAnalogueInput* cUnitMicPreInputDriver::GetAnalogueInput(UWORD input) const
{
    if (input >= NUMBER_OF_INPUTS) {
        TRACE_ERR("Invalid Port Number %d", int(input));
        return nullptr;
    }
    return mInputs[input].get();
}

void cUnitMicPreInputDriver::SetRecallFilter(UWORD input, bool safe)
{
    if (input < NUMBER_OF_INPUTS && mInputs[input])
        mInputs[input]->SetRecallFilter(safe);
}

bool cUnitMicPreInputDriver::USBSetup()
{
    if (!mDirty)
        return false;
    mDirty = false;
    // Zeroed first, which supplies bytes 9 and 10; nothing below writes them.
    UBYTE packet[PACKET_LENGTH] = {};
    PutUWORD(packet, UWORD(PACKET_LENGTH));
    packet[2] = 0x02;
    PutULONG(packet + 3, 16);
    packet[7] = 0x3A;
    packet[8] = 0x1D;
    for (int n = 0; n < NUMBER_OF_INPUTS; ++n)
        packet[CODE_OFFSET[n]] = mGainCodes[n];
    for (int k = 0; k < 3; ++k)
        packet[BIT_BYTE_OFFSET[k]] = mPadAndPhantom[k];
    WritePacket(packet, sizeof packet);
    return true;
}
