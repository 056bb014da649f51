/*
 * Lays out non-volatile memory for 104 controller slots from the constructor, which walks the
 * kinds in a fixed order and leaves two entries per slot in mBlocks, connection block first and
 * settings second. Simple blocks go through ClaimFramedBlock, while wall-controller settings are
 * claimed item by item and framed by hand. The recall filter setters and getters work on separate
 * flag arrays in plain members and do not touch the stored blocks.
 */
#include "cIPCtlrManagerHolderBase.h"

#include "cNonVolatileStorageManager.h"
#include "cUnitSceneSafesOrRecallFilter.h"

#include <cstring>

namespace
{
// Connection block of every slot.
constexpr UWORD SLOT_SENTINEL_BEGINNING = 33490;
constexpr UWORD SLOT_SENTINEL_END = 10113;
constexpr size_t HOST_NAME_SIZE = 17;
// Settings block of a wall controller.
constexpr UWORD CONTROLLER_SENTINEL_BEGINNING = 13869;
constexpr UWORD CONTROLLER_SENTINEL_END = 29483;
// Settings block of a GPIO interface.
constexpr UWORD GPIO_SENTINEL_BEGINNING = 43587;
constexpr UWORD GPIO_SENTINEL_END = 5068;
constexpr int GPIO_CHANNELS = 8;

constexpr size_t CONTINUOUS_CONTROL_SETTING_SIZE = 24;
constexpr size_t SOFT_CONTROL_SETTING_SIZE = 72;

// Counts are per layer, apart from mLayers itself; they decide how many records a slot claims, so
// changing one shifts every later block.
struct sModel {
    int mLayers;
    int mControls;
    int mSwitches;
    int mLEDs;
};
constexpr sModel WC6_MODEL = {6, 12, 19, 19};
constexpr sModel WC8_MODEL = {6, 8, 23, 23};
constexpr sModel WC1_MODEL = {1, 2, 0, 0};
} // namespace

cIPCtlrManagerHolderBase::cIPCtlrManagerHolderBase(const char* name, cNonVolatileStorageManager& storage)
    : cSceneStandInObject(name, NUMBER_OF_PARAMETERS, false, false)
{
    // The row order is the storage order, so rows must not be swapped.
    const struct {
        int mCount;
        sModel mModel;
    } kinds[] = {{NUMBER_OF_WC6, WC6_MODEL}, {NUMBER_OF_WC8, WC8_MODEL}, {NUMBER_OF_WC1, WC1_MODEL}};
    for (const auto& kind : kinds) {
        for (int slot = 0; slot < kind.mCount; ++slot) {
            ClaimSlot(storage);
            ClaimControllerSettings(storage, kind.mModel.mLayers, kind.mModel.mControls, kind.mModel.mSwitches,
                                    kind.mModel.mLEDs);
        }
    }
    for (int slot = 0; slot < NUMBER_OF_WCGPIO; ++slot) {
        ClaimSlot(storage);
        // Each of the three items holds all eight channels in one claim: 8 * 72 = 576 bytes.
        const size_t settings = GPIO_CHANNELS * SOFT_CONTROL_SETTING_SIZE;
        mBlocks.push_back(
            ClaimFramedBlock(storage, GPIO_SENTINEL_BEGINNING, {settings, settings, settings}, GPIO_SENTINEL_END));
    }
}

cIPCtlrManagerHolderBase::~cIPCtlrManagerHolderBase()
{
    Unregister();
}

void cIPCtlrManagerHolderBase::ClaimSlot(cNonVolatileStorageManager& storage)
{
    mBlocks.push_back(ClaimFramedBlock(storage, SLOT_SENTINEL_BEGINNING, {HOST_NAME_SIZE}, SLOT_SENTINEL_END));
}

// Claims one wall controller's settings. A WC6 layer takes 12 controls, 38 press and release
// records and 19 LED records, 69 in all, so six layers plus the brightness word give 415 items.
void cIPCtlrManagerHolderBase::ClaimControllerSettings(cNonVolatileStorageManager& storage, int layers,
                                                       int controls, int switches, int leds)
{
    // Brightness, then per layer the controls, the interleaved press and
    // release settings and the LED settings, one claim each. Every record is
    // a multiple of 8 bytes, so alignment pads only after the two words.
    sFramedBlock block;
    block.mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    std::vector<std::pair<UBYTE*, size_t>> items;
    // Brightness must stay the first item, because the default below is written through items[0].
    items.push_back({static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(UWORD))), sizeof(UWORD)});
    for (int layer = 0; layer < layers; ++layer) {
        for (int c = 0; c < controls; ++c)
            items.push_back({static_cast<UBYTE*>(storage.AllocateBBSRAM(CONTINUOUS_CONTROL_SETTING_SIZE)),
                             CONTINUOUS_CONTROL_SETTING_SIZE});
        for (int s = 0; s < switches * 2; ++s)
            items.push_back({static_cast<UBYTE*>(storage.AllocateBBSRAM(SOFT_CONTROL_SETTING_SIZE)),
                             SOFT_CONTROL_SETTING_SIZE});
        for (int l = 0; l < leds; ++l)
            items.push_back({static_cast<UBYTE*>(storage.AllocateBBSRAM(SOFT_CONTROL_SETTING_SIZE)),
                             SOFT_CONTROL_SETTING_SIZE});
    }
    // The end sentinel can only be claimed after the last record, and the check needs both, so
    // validity is not known until here.
    block.mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    block.mWasValid = storage.AreSentinelsCorrect(block.mBeginSentinel, CONTROLLER_SENTINEL_BEGINNING,
                                                  block.mEndSentinel, CONTROLLER_SENTINEL_END, nullptr);
    if (!block.mWasValid) {
        // Zeroed by the check; brightness 4 is the controllers' default.
        const UWORD brightness = 4;
        // The default goes in before the sentinels, so the block is not marked valid until its
        // contents are in place.
        std::memcpy(items[0].first, &brightness, sizeof(brightness));
        *block.mBeginSentinel = CONTROLLER_SENTINEL_BEGINNING;
        *block.mEndSentinel = CONTROLLER_SENTINEL_END;
    }
    // Only the addresses are kept; the sizes end with this function.
    for (const auto& item : items)
        block.mItems.push_back(item.first);
    mBlocks.push_back(std::move(block));
}

void cIPCtlrManagerHolderBase::SetRecallFilters(const sIPControllersSceneSafeRecallFilter& filter)
{
    // Reads 96 flags, one for each wall controller, in the same order as the slots are claimed.
    for (int i = 0; i < NUMBER_OF_WALL_CONTROLLERS; ++i)
        mWallControllerSafe[i] = filter.mFlags[i];
}

void cIPCtlrManagerHolderBase::SetRecallFilters(int gpioSlot, const sGPIOControllerSceneSafeRecallFilter& filter)
{
    // A slot outside 0 to 7 is ignored and leaves all flags as they were.
    if (gpioSlot < 0 || gpioSlot >= NUMBER_OF_WCGPIO)
        return;
    for (int i = 0; i < sGPIOControllerSceneSafeRecallFilter::NUMBER_OF_FLAGS; ++i)
        mGPIOSafe[gpioSlot][i] = filter.mFlags[i];
}

bool cIPCtlrManagerHolderBase::GetGPIOSafe(int slot, int flag) const
{
    // The range tests come first, so a bad slot or flag gives false without reading the array; 16
    // is the row width of mGPIOSafe.
    return slot >= 0 && slot < NUMBER_OF_WCGPIO && flag >= 0 && flag < 16 && mGPIOSafe[slot][flag];
}

void cIPCtlrManagerHolderBase::NewSceneHeader(UWORD)
{
    nStandInCalls::Record("IP Controller Holder: NewSceneHeader");
}
