#pragma once
// Stand-in for "Scheduled Events Manager": registers with its 52
// parameters and claims the 50 stored events exactly as the real object
// does (begin sentinel, 50 records of 28 bytes, end sentinel). Fires no
// event.

#include "StandInSupport.h"
#include "cNetObject.h"

class cNonVolatileStorageManager;

class cScheduledEventManager : public cSceneStandInObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 52;
    static constexpr UWORD SENTINEL_BEGINNING = 43980;
    static constexpr UWORD SENTINEL_END = 7905;
    static constexpr int NUMBER_OF_EVENTS = 50;
    static constexpr size_t EVENT_SIZE = 28;

    cScheduledEventManager(const char* name, cNonVolatileStorageManager& storage);
    ~cScheduledEventManager() override;

private:
    sFramedBlock mBlock;
};
