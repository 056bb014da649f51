/*
 * Provides a bank of switches pressed by number from MIDI. The constructor gives cSoftControlBank
 * one table and its order, then creates the controls; setting and status messages go to the bank's
 * handlers and the rest to cNetObject.
 */
#include "cMIDISoftControlManager.h"

#include "cSoftControl.h"

namespace {
cSoftControlBank::tOrder MIDIOrder()
{
    // One table only, so the status is simply settings 0 to 19 in turn.
    cSoftControlBank::tOrder order;
    for (int i = 0; i < cMIDISoftControlManager::NUMBER_OF_CONTROLS; ++i)
        order.emplace_back(0, i);
    return order;
}
} // namespace

cMIDISoftControlManager::cMIDISoftControlManager(const char* name, cNonVolatileStorageManager& storage)
    : cSoftControlBank(name, NUMBER_OF_CONTROLS, storage, SENTINEL_BEGINNING, SENTINEL_END,
                       {{PRESS, "MIDI Soft Control %02d", PARAMETER_BASE, 0, -1}}, NUMBER_OF_CONTROLS, MIDIOrder())
{
    CreateObjects();
}

cMIDISoftControlManager::~cMIDISoftControlManager() = default;

void cMIDISoftControlManager::MIDISoftControlRxed(UBYTE number)
{
    if (number >= NUMBER_OF_CONTROLS)
        return;
    // Table 0 holds the presses; -1 stands in the place of a release table, as this bank has none.
    SwitchStateChanged(0, -1, number, true);
}

void cMIDISoftControlManager::EntrypointMessage(cTBNetMessage& message)
{
    int table = 0;
    int index = 0;
    if (SettingOf(message.mMethod, table, index))
        SetSettingMessage(message, table, index);
    else if (message.mMethod == M_ALL_GET_CURRENT_STORE)
        ReplyStatus(message);
    else if (message.mMethod == M_ALL_SET_CURRENT_STORE || message.mMethod == M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED)
        SetStatus(message);
    else
        cNetObject::EntrypointMessage(message);
}
