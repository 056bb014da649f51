#pragma once
// Stand-in for "IP Controller Holder": registers with its 209 parameters
// and claims the stored blocks of every controller slot in the real order
// (16 WC6, 16 WC8, 64 WC1, 8 WCGPIO), each slot first its connection block
// (begin sentinel, 17-byte host name, end sentinel) and then its settings
// block, so that the claims after it keep their offsets. No slot connects;
// the recall-safe flags are kept.

#include "StandInSupport.h"
#include "cNetObject.h"

#include <vector>

class cNonVolatileStorageManager;

struct sIPControllersSceneSafeRecallFilter;
struct sGPIOControllerSceneSafeRecallFilter;

class cIPCtlrManagerHolderBase : public cSceneStandInObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 209;
    static constexpr int NUMBER_OF_WC6 = 16;
    static constexpr int NUMBER_OF_WC8 = 16;
    static constexpr int NUMBER_OF_WC1 = 64;
    static constexpr int NUMBER_OF_WCGPIO = 8;
    static constexpr int NUMBER_OF_WALL_CONTROLLERS = NUMBER_OF_WC6 + NUMBER_OF_WC8 + NUMBER_OF_WC1;

    cIPCtlrManagerHolderBase(const char* name, cNonVolatileStorageManager& storage);
    ~cIPCtlrManagerHolderBase() override;

    // Flags 0-15 WC6, 16-31 WC8, 32-95 WC1.
    void SetRecallFilters(const sIPControllersSceneSafeRecallFilter& filter);
    void SetRecallFilters(int gpioSlot, const sGPIOControllerSceneSafeRecallFilter& filter);

    bool GetWallControllerSafe(int index) const
    {
        return index >= 0 && index < NUMBER_OF_WALL_CONTROLLERS && mWallControllerSafe[index];
    }
    bool GetGPIOSafe(int slot, int flag) const;
    // A scene header changed: only noted.
    void NewSceneHeader(UWORD scene);

private:
    void ClaimSlot(cNonVolatileStorageManager& storage);
    void ClaimControllerSettings(cNonVolatileStorageManager& storage, int layers, int controls, int switches,
                                 int leds);

    std::vector<sFramedBlock> mBlocks;
    bool mWallControllerSafe[NUMBER_OF_WALL_CONTROLLERS] = {};
    bool mGPIOSafe[NUMBER_OF_WCGPIO][16] = {};
};
