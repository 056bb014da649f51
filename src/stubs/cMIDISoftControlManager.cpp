/*
 * Claims one framed block for the soft-control settings and records each press by its number.
 */
#include "cMIDISoftControlManager.h"

// The single region between the sentinels is 20 * 72 = 1440 bytes.
cMIDISoftControlManager::cMIDISoftControlManager(const char* name, cNonVolatileStorageManager& storage)
    : cNetObject(name, NUMBER_OF_CONTROLS, false, false)
    , mBlock(ClaimFramedBlock(storage, SENTINEL_BEGINNING, {NUMBER_OF_CONTROLS * SETTING_SIZE}, SENTINEL_END))
{
}

cMIDISoftControlManager::~cMIDISoftControlManager()
{
    Unregister();
}

void cMIDISoftControlManager::MIDISoftControlRxed(UBYTE number)
{
    nStandInCalls::Record("MIDI Soft Control Manager: MIDISoftControlRxed " + std::to_string(int(number)));
}
