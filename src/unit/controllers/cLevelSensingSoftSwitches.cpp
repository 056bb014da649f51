/*
 * Sets up a bank of ten meter-driven switches and routes the messages they receive. Tables, status
 * order and default settings go to cSoftControlBank, whose handlers also take the setting and
 * status messages. A sensed-state message works the press and release controls of one switch and
 * is then passed on to the objects linked to it.
 */
#include "cLevelSensingSoftSwitches.h"

#include "TBNetTrace.h"
#include "cMeteringRepeaterBase.h"

namespace {
std::vector<cSoftControlBank::sTable> LevelSensingTables()
{
    // The rows must stay in eTable order, since PRESS_TABLE, RELEASE_TABLE and SENSING_TABLE serve
    // as table numbers in the order list and in StoreDefault.
    return {
        {cSoftControlBank::PRESS, "Level Sensing Mgr Soft Switch Press %02d",
         cLevelSensingSoftSwitches::PRESS_SETTING, 0, -1},
        {cSoftControlBank::RELEASE, "Level Sensing Mgr Soft Switch Release %02d",
         cLevelSensingSoftSwitches::RELEASE_SETTING, 0, -1},
        // No paired switch: a paging LED here stays off.
        {cSoftControlBank::LED, "Level Sensing Mgr Soft LED %02d", cLevelSensingSoftSwitches::SENSING_SETTING,
         cLevelSensingSoftSwitches::SENSED_STATE, -1},
    };
}

// Yields thirty pairs: (0,0), (1,0), (0,1), (1,1) and so on to (1,9), then (2,0) to (2,9). The
// status follows this sequence, so changing it changes how a saved status is read.
cSoftControlBank::tOrder LevelSensingOrder()
{
    cSoftControlBank::tOrder order;
    for (int i = 0; i < cLevelSensingSoftSwitches::NUMBER_OF_SWITCHES; ++i) {
        order.emplace_back(cLevelSensingSoftSwitches::PRESS_TABLE, i);
        order.emplace_back(cLevelSensingSoftSwitches::RELEASE_TABLE, i);
    }
    for (int i = 0; i < cLevelSensingSoftSwitches::NUMBER_OF_SWITCHES; ++i)
        order.emplace_back(cLevelSensingSoftSwitches::SENSING_TABLE, i);
    return order;
}
} // namespace

cLevelSensingSoftSwitches::cLevelSensingSoftSwitches(const char* name, cNonVolatileStorageManager& storage)
    : cSoftControlBank(name, NUMBER_OF_PARAMETERS, storage, SENTINEL_BEGINNING, SENTINEL_END, LevelSensingTables(),
                       NUMBER_OF_SWITCHES, LevelSensingOrder())
{
    // Only a block that did not load gets defaults; loaded settings stay as they are.
    if (!StorageLoaded()) {
        for (int i = 0; i < NUMBER_OF_SWITCHES; ++i) {
            cSoftControlSetting sensing;
            cSoftControlSetting::sLevelSensingData data{};
            data.mMeterType = METER_INPUT_POST_PEQ;
            data.mChannel = UBYTE(i);
            data.mOnThreshold = DEFAULT_ON_THRESHOLD;
            data.mOffThreshold = DEFAULT_OFF_THRESHOLD;
            data.mHold = DEFAULT_HOLD;
            sensing.SetLevelSensingData(data);
            StoreDefault(SENSING_TABLE, i, sensing);
        }
    }
    // The array has no initialiser, so its flags are indeterminate until this loop has run.
    for (bool& safe : mSafe)
        safe = true;
    CreateObjects();
}

cLevelSensingSoftSwitches::~cLevelSensingSoftSwitches() = default;

void cLevelSensingSoftSwitches::SetPresetFilters(const bool* flags)
{
    if (!flags)
        return;
    for (int i = 0; i < NUMBER_OF_SWITCHES; ++i)
        mSafe[i] = flags[i];
}

void cLevelSensingSoftSwitches::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    int table = 0;
    int index = 0;
    // Covers 0x101E to 0x1027; 0x1020, for example, is switch 2 counted from 0.
    if (method >= SENSED_STATE && method < SENSED_STATE + NUMBER_OF_SWITCHES) {
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("%s: sensed state without its byte", GetName());
            return;
        }
        SwitchStateChanged(PRESS_TABLE, RELEASE_TABLE, method - SENSED_STATE, message.GetDataBufferUBYTE(0) != 0);
        InformOtherObjects(message);
    } else if (SettingOf(method, table, index)) {
        SetSettingMessage(message, table, index);
    } else if (method == M_ALL_GET_CURRENT_STORE) {
        ReplyStatus(message);
    } else if (method == M_ALL_SET_CURRENT_STORE || method == M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED) {
        SetStatus(message);
    } else {
        cNetObject::EntrypointMessage(message);
    }
}
