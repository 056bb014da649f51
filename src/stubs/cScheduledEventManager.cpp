/*
 * Claims its event storage as one framed block during construction: 50 records of 28 bytes, 1400
 * bytes between the sentinels.
 */
#include "cScheduledEventManager.h"

cScheduledEventManager::cScheduledEventManager(const char* name, cNonVolatileStorageManager& storage)
    : cSceneStandInObject(name, NUMBER_OF_PARAMETERS, false, false)
    , mBlock(ClaimFramedBlock(storage, SENTINEL_BEGINNING, {NUMBER_OF_EVENTS * EVENT_SIZE}, SENTINEL_END))
{
}

cScheduledEventManager::~cScheduledEventManager()
{
    Unregister();
}
