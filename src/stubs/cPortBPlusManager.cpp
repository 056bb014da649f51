#include "cPortBPlusManager.h"

cPortBSocketType::cPortBSocketType(const char* name)
    : cNetObject(name, NUMBER_OF_CHANNELS, false, false)
{
}

cPortBSocketType::~cPortBSocketType()
{
    Unregister();
}

cPortBPlusManager::cPortBPlusManager(cUSBManager*, UBYTE, UBYTE, UBYTE, UBYTE, UBYTE,
                                     cPortBSocketType* socketTypes, cEthernetSwitchSetup* ethernetSwitch)
    : mSocketTypes(socketTypes)
    , mEthernetSwitch(ethernetSwitch)
{
}

cPortBPlusManager::~cPortBPlusManager() = default;

void cPortBPlusManager::CreateNetObjects(cNonVolatileStorageManager&)
{
    // No card is fitted, so no card makes net objects or claims storage.
}
