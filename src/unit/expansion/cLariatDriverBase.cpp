/*
 * Turns the settings of a link's inputs and output pairs into messages queued at the device
 * manager, and turns protocol steps into register commands written over USB. A settings call
 * stores its value under the mic-pre mutex, works out a gain code where one is needed and only
 * then queues a message. The stored gain, pad and phantom arrays are the reference from which
 * UpdateMicPreData can rebuild the codes. The transaction methods share one read flag and one
 * return length, so a reply has to be fetched with ReadTransactionReturn before another command
 * overwrites them.
 */
#include "cLariatDriverBase.h"

#include "SPITransfer.h"
#include "TBNetTrace.h"
#include "audio/cUSBManager.h"
#include "cLariatDeviceManager.h"
#include "cLariatNetObject.h"

#include <cstdio>
#include <cstring>

namespace
{
// Index = whole dB of the gain (0-60).
const sMicPreLookup LARIAT_GAINS[cLariatDriverBase::LARIAT_LOOKUP_SIZE] = {
    {0x88, -256}, {0x88, 0},    {0x88, 256},  {0x88, 512},  {0x88, 768},  {0x48, -691}, {0x48, -435},
    {0x48, -179}, {0x48, 76},   {0x40, -128}, {0x40, 102},  {0x44, -76},  {0x28, -153}, {0x20, -179},
    {0x24, -230}, {0x82, 0},    {0x02, -25},  {0x42, 0},    {0x68, 0},    {0x22, -25},  {0x64, 153},
    {0x86, 0},    {0x46, 0},    {0x26, -25},  {0x83, 0},    {0x23, -128}, {0x18, -153}, {0x14, -25},
    {0x12, -128}, {0x12, 128},  {0x16, 0},    {0x13, -25},  {0x81, -25},  {0x21, 51},   {0x61, 128},
    {0x45, 25},   {0x11, 76},   {0x58, -25},  {0x56, -76},  {0x30, -51},  {0x36, 0},    {0x51, 0},
    {0x31, -51},  {0x35, -51},  {0x35, 204},  {0x70, 0},    {0x17, 0},    {0x71, 51},   {0x57, 0},
    {0x37, 102},  {0x37, 358},  {0x77, -25},  {0x77, 230},  {0x77, 486},  {0x77, 742},  {0x77, 998},
    {0x77, 1254}, {0x77, 1510}, {0x77, 1766}, {0x77, 2022}, {0x77, 2278}};

// Bits 0-2 are clear in each row, which leaves room for RIVET_PAD_MASK and RIVET_PP_MASK in the
// same word. SetGain cannot reach rows 61-63, because MAX_GAIN is 60 * 256.
const sMicPreLookup RIVET_GAINS[cLariatDriverBase::RIVET_LOOKUP_SIZE] = {
    {0x0000, 0}, {0x0000, 0}, {0x0000, 0}, {0x0000, 0}, {0x0000, 0}, {0x0000, -512}, {0x0000, -256},
    {0x1240, 0}, {0x0040, 0}, {0x0800, 0}, {0x0840, 0}, {0x1020, 0}, {0x1020, 0},    {0x0020, 0},
    {0x0820, 0}, {0x04C0, 0}, {0x0440, 0}, {0x1260, 0}, {0x0060, 0}, {0x0860, 0},    {0x0C80, 0},
    {0x0C40, 0}, {0x0C20, 0}, {0x06C0, 0}, {0x0640, 0}, {0x0620, 0}, {0x1A10, 0},    {0x0810, 0},
    {0x0410, 0}, {0x0C10, 0}, {0x0610, 0}, {0x0610, 0}, {0x0850, 0}, {0x0260, 0},    {0x0C50, 0},
    {0x0210, 0}, {0x0A10, 0}, {0x0A10, 0}, {0x0250, 0}, {0x0830, 0}, {0x0630, 0},    {0x0230, 0},
    {0x0230, 0}, {0x0A30, 0}, {0x0EB0, 0}, {0x0C70, 0}, {0x0270, 0}, {0x0A70, 0},    {0x0E30, 0},
    {0x0E30, 0}, {0x0E70, 0}, {0x9080, 0}, {0x8450, 0}, {0x8C30, 0}, {0x8A30, 0},    {0x8A70, 0},
    {0x1228, 0}, {0x1238, 0}, {0x0478, 0}, {0x0E38, 0}, {0x82A8, 0}, {0x0000, 0},    {0x0000, 0},
    {0x0000, 0}};

// Whole dB, truncated toward zero, limited to 0..size-1.
int LookupIndex(GAIN gain, int size)
{
    // A gain counts 1/256 dB: 2700 / 256 gives row 10 and drops the remaining 140. A gain of -300
    // gives -1, which is raised to row 0.
    const int index = gain / 256;
    return index < 0 ? 0 : (index >= size ? size - 1 : index);
}

// Keeps a stored gain within 0 to 15360, so its row index runs from 0 to 60 and fits both tables.
GAIN ClampGain(GAIN gain)
{
    return gain < 0 ? GAIN(0) : (gain > cLariatDriverBase::MAX_GAIN ? cLariatDriverBase::MAX_GAIN : gain);
}
} // namespace

cLariatDriverBase::cLariatDriverBase(cUSBManager* manager, const char* objectName, cAudioCoreDM* audioCore,
                                     cNonVolatileStorageManager& storage, UBYTE busAddress)
    : cUSBDriverBase(manager, "Lariat")
    , mBusAddress(busAddress)
    , mDeviceManager(new cLariatDeviceManager())
    , mLariatNetObject(new cLariatNetObject(objectName, this, storage))
    , mAudioCore(audioCore)
{
    // mPad and mOutputRate have no initialisers in the class, so they get their start values here,
    // with the pad on for each input. memset can do this only because the elements of mPad are
    // single bytes.
    std::memset(mPad, 1, sizeof mPad);
    for (ULONG& rate : mOutputRate)
        rate = OUTPUT_RATE_3;
}

cLariatDriverBase::~cLariatDriverBase()
{
    // The net object goes first, because it keeps a pointer to this driver and reaches the device
    // manager through it.
    delete mLariatNetObject;
    mLariatNetObject = nullptr;
    delete mDeviceManager;
    mDeviceManager = nullptr;
}

bool cLariatDriverBase::IsFathomLinkUp(UBYTE)
{
    return false;
}

bool cLariatDriverBase::IsRedundantLinkMode()
{
    return false;
}

bool cLariatDriverBase::IsNameSendingEnabled()
{
    return true;
}

bool cLariatDriverBase::IsGigabitLinkMode()
{
    return false;
}

bool cLariatDriverBase::IsRivetLinkUp()
{
    return false;
}

bool cLariatDriverBase::IsPortLinkActive()
{
    return true;
}

// The default declines and leaves mProtocol alone; a derived driver that accepts the change
// records it with SetProtocol.
bool cLariatDriverBase::RequestSnakeProtocolChange(eSnakeProtocol)
{
    return false;
}

UBYTE cLariatDriverBase::GetConfigValue36()
{
    return 0;
}

UBYTE cLariatDriverBase::GetConfigValue12()
{
    return 0;
}

// cLariatNetObject::ActionTick passes a copy of the slot's details here before it publishes them.
void cLariatDriverBase::NewDeviceStatus(const sDiscoveredSnakeDevice&)
{
}

bool cLariatDriverBase::IsDeviceInjected() const
{
    return mUSBManager && mUSBManager->IsDeviceInjected();
}

void cLariatDriverBase::FormatName(char (&buffer)[64], const char* format, int number)
{
    // The format must take exactly one int. A null format turns 7 into "07", and a result that is
    // too long is cut to 63 characters and still terminated.
    std::snprintf(buffer, sizeof buffer, format ? format : "%02d", number);
}

// From row 51 on the code stays 0x77 and only the trim grows, by about 256 per dB. Row 60 has a
// trim of 2278, so at full gain the digital path adds about 8.9 dB.
sMicPreLookup cLariatDriverBase::GetLariatMicPreLookup(GAIN gain)
{
    return LARIAT_GAINS[LookupIndex(gain, LARIAT_LOOKUP_SIZE)];
}

sMicPreLookup cLariatDriverBase::GetRivetMicPreLookup(GAIN gain)
{
    return RIVET_GAINS[LookupIndex(gain, RIVET_LOOKUP_SIZE)];
}

// The type of the device holding the input picks the table, not mProtocol. No lock is taken here;
// SetGain and UpdateMicPreData call it with the mic-pre mutex held, which also guards the slot
// table.
sMicPreLookup cLariatDriverBase::GetMicPreLookup(UWORD input, GAIN gain) const
{
    const sMicPreLookup none = {0, 0};
    if (!mDeviceManager || input >= NUMBER_OF_INPUTS)
        return none;
    const sDiscoveredSnakeDevice* device = mDeviceManager->GetDeviceForInputPortNumber(UBYTE(input));
    if (!device)
        return none;
    const ULONG type = device->GetProductType();
    if (IsLariatDevice(type))
        return mDeviceManager->IsDeluxeMicPre(UBYTE(input)) ? none : GetLariatMicPreLookup(gain);
    if (IsRivetDevice(type))
        return GetRivetMicPreLookup(gain);
    if (IsDualMasterDevice(type))
        return none;
    TRACE_ERR("Unhandled Device in GetMicPreLookup %d", int(type));
    return none;
}

void cLariatDriverBase::SetGain(UWORD input, GAIN gain)
{
    if (input >= NUMBER_OF_INPUTS)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    // The gain is kept even when no device holds the input and the code comes out as 0, so
    // UpdateMicPreData can derive the real code later.
    mGain[input] = ClampGain(gain);
    const UWORD code = GetMicPreLookup(input, mGain[input]).mCode;
    // A Rivet word carries the switches in its low bits, which must survive a gain change. With
    // pad and phantom on (0x0006), a gain of 5120 selects row 20, code 0x0C80, and the word
    // becomes 0x0C86.
    if (mProtocol == SNAKE_RIVET)
        mMicPreCode[input] = UWORD((code & RIVET_GAIN_MASK) | (mMicPreCode[input] & 0x0007));
    else
        mMicPreCode[input] = code;
    // Runs after the gain and code are stored, so an override that reads them sees the new values.
    UpdateDigitalGain(input);
    SendMicPreMessage(input);
}

void cLariatDriverBase::SetPad(UWORD input, bool on)
{
    if (input >= NUMBER_OF_INPUTS)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    mPad[input] = on ? 1 : 0;
    if (!mDeviceManager)
        return;
    // On Rivet the pad is a bit of the code word, so the word is changed before the message is
    // queued. Otherwise the code stays as it is and GetLariatPPAndPad supplies the switch from
    // mPad.
    if (mProtocol == SNAKE_RIVET) {
        mMicPreCode[input] = UWORD(on ? (mMicPreCode[input] | RIVET_PAD_MASK) : (mMicPreCode[input] & ~RIVET_PAD_MASK));
        mDeviceManager->AddRivetMicPreMessage(UBYTE(input));
    } else {
        mDeviceManager->AddLariatMicPreMessage(UBYTE(input));
    }
}

void cLariatDriverBase::SetPhPwr(UWORD input, bool on)
{
    if (input >= NUMBER_OF_INPUTS)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    mPhantomPower[input] = on ? 1 : 0;
    if (!mDeviceManager)
        return;
    // Same split as in SetPad: switching phantom on turns a Rivet word of 0x0C84 into 0x0C86 and
    // leaves the pad bit set.
    if (mProtocol == SNAKE_RIVET) {
        mMicPreCode[input] = UWORD(on ? (mMicPreCode[input] | RIVET_PP_MASK) : (mMicPreCode[input] & ~RIVET_PP_MASK));
        mDeviceManager->AddRivetMicPreMessage(UBYTE(input));
    } else {
        mDeviceManager->AddLariatMicPreMessage(UBYTE(input));
    }
}

void cLariatDriverBase::SendMicPreMessage(UWORD input)
{
    if (input >= NUMBER_OF_INPUTS || !mDeviceManager)
        return;
    // No device holds the input: nothing to tell anyone.
    const sDiscoveredSnakeDevice* device = mDeviceManager->GetDeviceForInputPortNumber(UBYTE(input));
    if (!device)
        return;
    // The message kind follows the device type here, whereas SetPad and SetPhPwr go by mProtocol.
    // A dual master gets no message and no trace.
    const ULONG type = device->GetProductType();
    if (IsLariatDevice(type))
        mDeviceManager->AddLariatMicPreMessage(UBYTE(input));
    else if (IsRivetDevice(type))
        mDeviceManager->AddRivetMicPreMessage(UBYTE(input));
    else if (!IsDualMasterDevice(type))
        TRACE_ERR("Unhandled Device in SendMicPreMessage %d", int(type));
}

// Rebuilds the codes from the stored gains and switches, as they depend on both the protocol and
// the device behind each input. It follows the protocol passed in rather than mProtocol and queues
// nothing, so sending the new codes is left to the caller.
void cLariatDriverBase::UpdateMicPreData(eSnakeProtocol protocol)
{
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    for (int input = 0; input < NUMBER_OF_INPUTS; ++input) {
        const UWORD code = GetMicPreLookup(UWORD(input), mGain[input]).mCode;
        if (protocol == SNAKE_RIVET)
            mMicPreCode[input] = UWORD((code & ~(RIVET_PAD_MASK | RIVET_PP_MASK)) |
                                       (mPad[input] ? RIVET_PAD_MASK : 0) |
                                       (mPhantomPower[input] ? RIVET_PP_MASK : 0));
        else
            mMicPreCode[input] = code;
        UpdateDigitalGain(UWORD(input));
    }
}

UBYTE cLariatDriverBase::GetLariatPPAndPad(UWORD first, UWORD second, UWORD third, UWORD fourth) const
{
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    const UWORD inputs[] = {first, second, third, fourth};
    UBYTE switches = 0;
    // Input i owns the two bits from position 2 * i. Phantom on the first input and pad on the
    // third give 0x01 | 0x20 = 0x21. An out-of-range number leaves its two bits 0 without moving
    // the others.
    for (int i = 0; i < 4; ++i) {
        if (inputs[i] >= NUMBER_OF_INPUTS)
            continue;
        if (mPhantomPower[inputs[i]])
            switches = UBYTE(switches | (LARIAT_PP_MASK << (2 * i)));
        if (mPad[inputs[i]])
            switches = UBYTE(switches | (LARIAT_PAD_MASK << (2 * i)));
    }
    return switches;
}

void cLariatDriverBase::SetSRCBypass(UWORD pair, bool bypass)
{
    if (pair >= NUMBER_OF_PAIRS)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    mSRCBypass[pair] = bypass ? 1 : 0;
    // The message takes the first channel of the pair, so pair 63 becomes 126. With no device
    // present only the stored flag changes.
    if (mDeviceManager && mDeviceManager->AreAnyDevicesPresent())
        mDeviceManager->AddSRCBypassMessage(UBYTE(pair * 2));
}

void cLariatDriverBase::SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate)
{
    if (pair >= NUMBER_OF_PAIRS)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    mOutputRate[pair] = rate;
    if (mDeviceManager && mDeviceManager->AreAnyDevicesPresent())
        mDeviceManager->AddDigitalOutputSampleRateMessage(UBYTE(pair * 2));
}

bool cLariatDriverBase::GetStereoLink(UWORD pair) const
{
    if (!mLariatNetObject) {
        TRACE_ERR("mLariatNetObject not set");
        return false;
    }
    return mLariatNetObject->GetStereoLink(pair);
}

sDiscoveredSnakeDevice cLariatDriverBase::GetDeviceDetails(UBYTE slot) const
{
    return mDeviceManager ? mDeviceManager->GetDeviceDetails(slot) : sDiscoveredSnakeDevice();
}

void cLariatDriverBase::UpdateCompleteStateSent(UBYTE slot)
{
    if (mDeviceManager)
        mDeviceManager->ResetUpdateState(slot);
}

// Only stores the flag; the new state is published after LariatLocalStatusChanged has been called
// on the net object.
void cLariatDriverBase::SetLinkUp(UBYTE n, bool up)
{
    if (n < NUMBER_OF_LINK_PORTS)
        mLinkUp[n] = up ? 1 : 0;
}

// The mutex is recursive, so a thread that already holds it can call this and the getters below,
// for instance from an UpdateDigitalGain override inside SetGain.
GAIN cLariatDriverBase::GetStoredGain(UWORD input) const
{
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    return input < NUMBER_OF_INPUTS ? mGain[input] : GAIN(0);
}

UWORD cLariatDriverBase::GetMicPreCode(UWORD input) const
{
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    return input < NUMBER_OF_INPUTS ? mMicPreCode[input] : UWORD(0);
}

bool cLariatDriverBase::GetStoredPad(UWORD input) const
{
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    return input < NUMBER_OF_INPUTS && mPad[input] != 0;
}

bool cLariatDriverBase::GetStoredPhantomPower(UWORD input) const
{
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    return input < NUMBER_OF_INPUTS && mPhantomPower[input] != 0;
}

bool cLariatDriverBase::GetStoredSRCBypass(UWORD pair) const
{
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    return pair < NUMBER_OF_PAIRS && mSRCBypass[pair] != 0;
}

ULONG cLariatDriverBase::GetOutputRate(UWORD pair) const
{
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    return pair < NUMBER_OF_PAIRS ? mOutputRate[pair] : ULONG(0);
}

// Transactions ----------------------------------------------------------------

void cLariatDriverBase::WriteRegisterCommand(const UBYTE* spiBytes, size_t count, bool readBack, UBYTE returnLength)
{
    // Room for the header, four command bytes and one full block, so count must not exceed 4 +
    // MAX_BLOCK = 68.
    UBYTE packet[nSPITransfer::HEADER_LENGTH + 4 + MAX_BLOCK];
    const size_t length =
        nSPITransfer::Build(packet, mBusAddress,
                            readBack ? nSPITransfer::SETTING_READ_BACK : nSPITransfer::SETTING_WRITE_ONLY, spiBytes,
                            count);
    // Set on each command, so a write-only one also resets the reply length and read flag of an
    // earlier read.
    mReadFlag = readBack ? 1 : 0;
    mReturnLength = readBack ? returnLength : 0;
    WritePacket(packet, length, "Error Tx File ");
}

void cLariatDriverBase::SendLariatMessage(const sLariatMessage& message)
{
    int length = message.mLength;
    if (length > sLariatMessage::MAX_TRANSMIT)
        length = sLariatMessage::MAX_TRANSMIT;
    // The length field holds length - 1, so 0 would wrap to 255. Ten bytes for register 0x1700 go
    // out as 3, 9, 0x00, 0x17 and the data, 14 bytes in all.
    if (length < 1)
        length = 1;
    UBYTE spi[4 + sLariatMessage::MAX_TRANSMIT];
    spi[0] = 3;
    spi[1] = UBYTE(length - 1);
    spi[2] = UBYTE(mTransmitRegister);
    spi[3] = UBYTE(mTransmitRegister >> 8);
    std::memcpy(spi + 4, message.mBytes, size_t(length));
    WriteRegisterCommand(spi, size_t(4 + length), false, 0);
}

void cLariatDriverBase::CheckForNewMessage()
{
    const UBYTE spi[] = {0, UBYTE(mReceiveRegister), UBYTE(mReceiveRegister >> 8), 0};
    WriteRegisterCommand(spi, sizeof spi, true, 4);
}

void cLariatDriverBase::ReadLariatMessage(UBYTE count)
{
    // count + 1 bytes: the count byte and the message after it.
    if (count > sLariatMessage::MAX_TRANSMIT)
        count = sLariatMessage::MAX_TRANSMIT;
    // CheckForNewMessage polls the register at mReceiveRegister itself, so the block starts one
    // further on. For a count of 10 the length field is 10, meaning 11 data bytes, and 15 bytes
    // are clocked out and back.
    const UWORD address = UWORD(mReceiveRegister + 1);
    UBYTE spi[4 + sLariatMessage::SIZE] = {};
    spi[0] = 2;
    spi[1] = count;
    spi[2] = UBYTE(address);
    spi[3] = UBYTE(address >> 8);
    WriteRegisterCommand(spi, size_t(4 + count + 1), true, UBYTE(count + 5));
}

void cLariatDriverBase::ReadLocalStatus(UWORD address, UBYTE count)
{
    // A count of 0 would wrap to 255 in the length field, and one above MAX_BLOCK would overrun
    // spi. Five registers take 9 bytes each way, with the data from byte 4.
    if (count < 1)
        count = 1;
    if (count > MAX_BLOCK)
        count = MAX_BLOCK;
    UBYTE spi[4 + MAX_BLOCK] = {};
    spi[0] = 2;
    spi[1] = UBYTE(count - 1);
    spi[2] = UBYTE(address);
    spi[3] = UBYTE(address >> 8);
    WriteRegisterCommand(spi, size_t(4 + count), true, UBYTE(count + 4));
}

void cLariatDriverBase::ResetLariatRx(UWORD base)
{
    const UWORD address = UWORD(base + 3);
    const UBYTE spi[] = {1, UBYTE(address), UBYTE(address >> 8), 1};
    WriteRegisterCommand(spi, sizeof spi, false, 0);
}

void cLariatDriverBase::ResetLariatTx(UWORD base)
{
    // Unlike the receive reset, this write is read back, so a four-byte reply is pending
    // afterwards.
    const UWORD address = UWORD(base + 6);
    const UBYTE spi[] = {1, UBYTE(address), UBYTE(address >> 8), 1};
    WriteRegisterCommand(spi, sizeof spi, true, 4);
}

size_t cLariatDriverBase::ReadTransactionReturn(UBYTE* buffer)
{
    size_t length = mReturnLength;
    if (length > size_t(MAX_BLOCK + 4))
        length = MAX_BLOCK + 4;
    // Cleared before the reply is read, so the flag does not stay set whatever ReadReply returns.
    mReadFlag = 0;
    return ReadReply(buffer, length);
}
