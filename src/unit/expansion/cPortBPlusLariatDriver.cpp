/*
 * Turns the card codes a discovered device reports into socket types for the slot's 128 channels,
 * and ties the channel objects to the link exchange. Construction builds the channels first and
 * joins the poll table last; teardown runs the other way round. Detach and the socket-type update
 * share mMicPreMutex, so the socket-type pointer cannot be cleared in the middle of an update.
 */
#include "cPortBPlusLariatDriver.h"

#include "TBNetTrace.h"
#include "audio/cChannelMapper.h"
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
    : cLariatChannelDriver(mapper, &cChannelMapper::SetPortBLariatInputGain, NUMBER_OF_INPUTS * bank, manager,
                           objectName, storage, audioCore, busAddress, bank, slotManager)
    , mSocketTypes(socketTypes)
{
    MakeChannels(storage, analogueFormat, digitalInputFormat, digitalOutputFormat);
    // Must come last: from here the exchange loop may call USBSetup, which works with what
    // MakeChannels has built.
    Initialised();
}

cPortBPlusLariatDriver::~cPortBPlusLariatDriver()
{
    // Out of the exchange loop before the channel half deletes its objects.
    LeavePollTable();
}

void cPortBPlusLariatDriver::Detach()
{
    // Has to precede the clearing below, because IsTransactionAllowed reads mSlotManager in the
    // exchange loop without taking mMicPreMutex.
    LeavePollTable();
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    mChannelMapper = nullptr;
    mSlotManager = nullptr;
    mSocketTypes = nullptr;
}

void cPortBPlusLariatDriver::NewDeviceStatus(const sDiscoveredSnakeDevice& device)
{
    UpdatePortBSocketTypes(device);
}

void cPortBPlusLariatDriver::UpdatePortBSocketTypes(const sDiscoveredSnakeDevice& device)
{
    std::lock_guard<std::recursive_mutex> lock(mMicPreMutex);
    const ULONG product = device.GetProductType();
    // After Detach the pointer is null, so a late device status changes nothing.
    if (!mSocketTypes || !cLariatStatusManager::HasLocalIO(product))
        return;
    // Other products get 16 channels per device number: id 2 starts at channel 32.
    int channel = product == PRODUCT_SB4816 ? 0 : int(device.mId) * 16;
    const int cards = cLariatStatusManager::GetNumberOfCards(product);
    for (int card = 0; card < cards && card < 4; ++card) {
        const UBYTE code = device.mCardTypes[card];
        int count = 0;
        bool write = true;
        eInputSocketType type = INPUT_SOCKET_NONE;
        switch (code) {
        case CARD_NOT_FITTED:
            // The empty slot still spans its channels, which are written as INPUT_SOCKET_NONE so
            // that types from an earlier card do not linger.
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
            // Output cards occupy eight channels but have no input socket, so the type stays
            // INPUT_SOCKET_NONE.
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
            // With count still 0, the next card starts at this same channel.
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
        // Example: device 1 with CARD_MIC_IN then CARD_LINE_OUT sets channels 16-23 to analogue
        // and 24-31 to none.
        channel += count;
    }
}
