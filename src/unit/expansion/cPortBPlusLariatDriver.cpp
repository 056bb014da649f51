#include "cPortBPlusLariatDriver.h"

#include "TBNetTrace.h"
#include "audio/cAnalogueInput.h"
#include "audio/cChannelMapper.h"
#include "cDigitalInput.h"
#include "cDigitalOutput.h"
#include "cLariatDeviceManager.h"
#include "cLariatStatusManager.h"
#include "cPortBSocketType.h"

namespace
{
constexpr int PORTB_CHANNELS = 128;
} // namespace

cPortBPlusLariatDriver::cPortBPlusLariatDriver(cUSBManager* manager, cNonVolatileStorageManager& storage,
                                               cChannelMapper* mapper, cAudioCoreDM* audioCore, UBYTE bank,
                                               const char* objectName, const char* analogueFormat,
                                               const char* digitalInputFormat, const char* digitalOutputFormat,
                                               UBYTE busAddress, cPortBPlusManager* slotManager,
                                               cPortBSocketType* socketTypes)
    : cPortBPlusLariatDriverBase(manager, objectName, storage, audioCore, busAddress, bank, slotManager)
    , mChannelMapper(mapper)
    , mSocketTypes(socketTypes)
{
    for (SWORD& trim : mDigitalTrim)
        trim = INITIAL_TRIM;
    // Storage order: input i, and for even i digital input i/2 then digital
    // output i/2.
    char name[64];
    for (int i = 0; i < NUMBER_OF_INPUTS; ++i) {
        FormatName(name, analogueFormat, i + 1);
        mInputs[i] = new cAnalogueInput(storage, this, UWORD(i), name);
        if ((i & 1) == 0) {
            FormatName(name, digitalInputFormat, i / 2 + 1);
            mDigitalInputs[i / 2] = new cDigitalInput(storage, this, UWORD(i / 2), name);
            FormatName(name, digitalOutputFormat, i / 2 + 1);
            mDigitalOutputs[i / 2] = new cDigitalOutput(storage, this, UWORD(i / 2), name);
        }
    }
    Initialised();
}

cPortBPlusLariatDriver::~cPortBPlusLariatDriver()
{
    LeavePollTable();
    for (cAnalogueInput*& input : mInputs) {
        delete input;
        input = nullptr;
    }
    for (int i = 0; i < NUMBER_OF_PAIRS; ++i) {
        delete mDigitalInputs[i];
        mDigitalInputs[i] = nullptr;
        delete mDigitalOutputs[i];
        mDigitalOutputs[i] = nullptr;
    }
}

void cPortBPlusLariatDriver::Detach()
{
    LeavePollTable();
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    mChannelMapper = nullptr;
    mSlotManager = nullptr;
    mSocketTypes = nullptr;
}

void cPortBPlusLariatDriver::SetGain(UWORD input, GAIN gain)
{
    if (input < NUMBER_OF_INPUTS)
        cLariatDriverBase::SetGain(input, gain);
}

void cPortBPlusLariatDriver::SetPad(UWORD input, bool on)
{
    if (input < NUMBER_OF_INPUTS)
        cLariatDriverBase::SetPad(input, on);
}

void cPortBPlusLariatDriver::SetPhPwr(UWORD input, bool on)
{
    if (input < NUMBER_OF_INPUTS)
        cLariatDriverBase::SetPhPwr(input, on);
}

void cPortBPlusLariatDriver::SetSRCBypass(UWORD pair, bool bypass)
{
    if (pair < NUMBER_OF_PAIRS)
        cLariatDriverBase::SetSRCBypass(pair, bypass);
}

void cPortBPlusLariatDriver::SetSampleRate(UWORD pair, eDigitalOutputSampleRate rate)
{
    if (pair < NUMBER_OF_PAIRS)
        cLariatDriverBase::SetSampleRate(pair, rate);
}

void cPortBPlusLariatDriver::UpdateDigitalGain(UWORD input)
{
    if (input >= NUMBER_OF_INPUTS)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    const SWORD trim = GetMicPreLookup(input, GetStoredGain(input)).mTrim;
    mDigitalTrim[input] = trim;
    const int routerInput = int(input) - NUMBER_OF_INPUTS * mBankNumber;
    if (mChannelMapper && mDeviceManager && routerInput >= 0 &&
        mDeviceManager->PortHasDigitalAssistance(UBYTE(input)))
        mChannelMapper->SetPortBLariatInputGain(UBYTE(routerInput), trim);
}

void cPortBPlusLariatDriver::MuteInput(UWORD input)
{
    if (input >= NUMBER_OF_INPUTS)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    const int routerInput = int(input) - NUMBER_OF_INPUTS * mBankNumber;
    if (mChannelMapper && mDeviceManager && routerInput >= 0 && mDeviceManager->IsAnalogueInput(UBYTE(input)))
        mChannelMapper->SetPortBLariatInputGain(UBYTE(routerInput), MUTED_GAIN);
}

void cPortBPlusLariatDriver::UnMuteInput(UWORD input)
{
    if (input >= NUMBER_OF_INPUTS)
        return;
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    const int routerInput = int(input) - NUMBER_OF_INPUTS * mBankNumber;
    if (mChannelMapper && mDeviceManager && routerInput >= 0 && mDeviceManager->IsAnalogueInput(UBYTE(input)))
        mChannelMapper->SetPortBLariatInputGain(UBYTE(routerInput), mDigitalTrim[input]);
}

cAnalogueInput* cPortBPlusLariatDriver::GetAnalogueInput(UWORD input) const
{
    if (input >= NUMBER_OF_INPUTS) {
        TRACE_ERR("Invalid Port Number %d", int(input));
        return nullptr;
    }
    return mInputs[input];
}

cDigitalInput* cPortBPlusLariatDriver::GetDigitalInput(UWORD pair) const
{
    if (pair >= NUMBER_OF_PAIRS) {
        TRACE_ERR("Invalid Port Number %d", int(pair));
        return nullptr;
    }
    return mDigitalInputs[pair];
}

cDigitalOutput* cPortBPlusLariatDriver::GetDigitalOutput(UWORD pair) const
{
    if (pair >= NUMBER_OF_PAIRS) {
        TRACE_ERR("Invalid Port Number %d", int(pair));
        return nullptr;
    }
    return mDigitalOutputs[pair];
}

void cPortBPlusLariatDriver::DeviceStatusChanged()
{
    for (int input = 0; input < NUMBER_OF_INPUTS; ++input)
        UpdateDigitalGain(UWORD(input));
}

void cPortBPlusLariatDriver::SetHardwareOffline(bool offline)
{
    for (cAnalogueInput* input : mInputs)
        if (input)
            input->SetOffline(offline);
}

SWORD cPortBPlusLariatDriver::GetDigitalTrim(UWORD input) const
{
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    return input < NUMBER_OF_INPUTS ? mDigitalTrim[input] : SWORD(0);
}

void cPortBPlusLariatDriver::NewDeviceStatus(const sDiscoveredSnakeDevice& device)
{
    UpdatePortBSocketTypes(device);
}

void cPortBPlusLariatDriver::UpdatePortBSocketTypes(const sDiscoveredSnakeDevice& device)
{
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    const ULONG product = device.GetProductType();
    if (!mSocketTypes || !cLariatStatusManager::HasLocalIO(product))
        return;
    int channel = product == PRODUCT_SB4816 ? 0 : int(device.mId) * 16;
    const int cards = cLariatStatusManager::GetNumberOfCards(product);
    for (int card = 0; card < cards && card < 4; ++card) {
        const UBYTE code = device.mCardTypes[card];
        int count = 0;
        bool write = true;
        eInputSocketType type = INPUT_SOCKET_NONE;
        switch (code) {
        case CARD_NOT_FITTED:
            count = cLariatStatusManager::GetNumberOfInputsPerCard(product);
            break;
        case CARD_MIC_IN:
        case CARD_RB1608_IO:
        case CARD_RB1604_IO:
        case CARD_RB1608_TYPE2_IO:
        case CARD_RIVET:
            type = INPUT_SOCKET_ANALOGUE;
            count = 8;
            break;
        case CARD_LINE_OUT:
        case CARD_DIGITAL_OUT:
        case CARD_LINE_OUT_DLX:
        case CARD_DUAL_MASTER:
            count = 8;
            break;
        case CARD_DIGITAL_IN:
            type = INPUT_SOCKET_DIGITAL;
            count = 8;
            break;
        case CARD_MIC_IN_DLX:
            type = INPUT_SOCKET_DELUXE_MIC_PRE;
            count = 8;
            break;
        case CARD_SB4816_IO:
            type = INPUT_SOCKET_ANALOGUE;
            count = 12;
            break;
        case CARD_RB012:
            write = false;
            break;
        default:
            TRACE_ERR("Unknown Card ID = 0x%X", unsigned(code));
            write = false;
            break;
        }
        // Channels past the slot's 128 are skipped for every card.
        if (write)
            for (int c = channel; c < channel + count && c < PORTB_CHANNELS; ++c)
                mSocketTypes->SetInputSocketType(UBYTE(c), type);
        channel += count;
    }
}
