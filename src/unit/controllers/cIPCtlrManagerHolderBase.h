#pragma once
// "IP Controller Holder": owns every controller slot (16 WC6, 16 WC8 and 64
// WC1 wall-controller managers, 8 WCGPIO interface managers) and the
// scene-header getter they share. Its parameters publish per slot the
// target (writable: this assigns a device to a slot) and the status, plus
// one switch that inhibits every controller connection.
//
// Parameters: 0x1000-0x100F WC6 targets, 0x1010-0x101F WC8, 0x1020-0x105F
// WC1, 0x1060-0x1067 WCGPIO; 0x1068-0x10CF the statuses in the same order
// (state, error flag); 0x10D0 connections inhibited.
//
// Status blob (1769 bytes): version 1, then 104 fields of 17 bytes (a
// target and its NUL, zero after): WC1 0-63, WC6 0-15, WC8 0-15, WCGPIO 0-7.
//
// The managers are built in the order getter, WC6, WC8, WC1, WCGPIO; the
// order fixes the layout of their non-volatile blocks. Syscall thread only.

#include "IPCtlrSupport.h"
#include "cNetObject.h"

class cNonVolatileStorageManager;
class cIPCtlrManager;
class cIPCtlrManagerBase;
class cGPIOUnitManager;
class cIPCtlrMainframeSceneHeaderGetter;

struct sIPControllersSceneSafeRecallFilter;
struct sGPIOControllerSceneSafeRecallFilter;

class cIPCtlrManagerHolderBase : public cNetObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 209;
    static constexpr int NUMBER_OF_WC6 = 16;
    static constexpr int NUMBER_OF_WC8 = 16;
    static constexpr int NUMBER_OF_WC1 = 64;
    static constexpr int NUMBER_OF_WCGPIO = 8;
    static constexpr int NUMBER_OF_WALL_CONTROLLERS = NUMBER_OF_WC6 + NUMBER_OF_WC8 + NUMBER_OF_WC1;
    static constexpr int NUMBER_OF_SLOTS = NUMBER_OF_WALL_CONTROLLERS + NUMBER_OF_WCGPIO;
    static constexpr UWORD TARGET_BASE = 0x1000;
    static constexpr UWORD STATUS_BASE = 0x1068;
    static constexpr UWORD INHIBIT = 0x10D0;
    static constexpr int FIELD_SIZE = 17;
    static constexpr int STATUS_LENGTH = 1 + NUMBER_OF_SLOTS * FIELD_SIZE;

    cIPCtlrManagerHolderBase(const char* name, cNonVolatileStorageManager& storage);
    ~cIPCtlrManagerHolderBase() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    // Flags 0-15 WC6, 16-31 WC8, 32-95 WC1.
    void SetRecallFilters(const sIPControllersSceneSafeRecallFilter& filter);
    void SetRecallFilters(int gpioSlot, const sGPIOControllerSceneSafeRecallFilter& filter);

    void ConnectionStateChanged(int managerType, int slot);
    void ErrorStateChanged(int managerType, int slot);
    void UnitNameChanged(int managerType, int slot);
    void NewSceneHeader(UWORD scene);
    void SetInhibit();

    // The manager of a slot, or none.
    cIPCtlrManagerBase* GetManager(int managerType, int slot) const;
    cIPCtlrManager* GetWallController(int managerType, int slot) const;
    cGPIOUnitManager* GetGPIOManager(int slot) const;
    // A slot's manager other than except that talks to its device over the
    // connection, or none.
    cIPCtlrManagerBase* GetLinkUser(UWORD connectionId, const cIPCtlrManagerBase* except) const;
    bool GetInhibit() const { return mInhibit; }
    // How many scene headers the getters have handed over so far.
    int GetSceneHeadersSeen() const { return mSceneHeadersSeen; }
    bool GetWallControllerSafe(int index) const;
    bool GetGPIOSafe(int slot, int flag) const;

    void PackStatus(cTBNetMessage& message) const;
    // Applies a status blob; false (traced) for another version or length.
    bool SetStatus(const cTBNetMessage& message);

private:
    // Slot of a target or status parameter: manager type and slot; false
    // for other methods.
    static bool SlotOf(UWORD method, UWORD base, int& managerType, int& slot);
    static UWORD ParameterOf(UWORD base, int managerType, int slot);
    void SendStatusUpdateForManager(int managerType, int slot);
    void InformTarget(int managerType, int slot, const char* text);

    cIPCtlrMainframeSceneHeaderGetter* mGetter = nullptr;
    cIPCtlrManager* mWC6[NUMBER_OF_WC6] = {};
    cIPCtlrManager* mWC8[NUMBER_OF_WC8] = {};
    cIPCtlrManager* mWC1[NUMBER_OF_WC1] = {};
    cGPIOUnitManager* mGPIO[NUMBER_OF_WCGPIO] = {};
    bool mInhibit = true;
    int mSceneHeadersSeen = 0;
    cTBNetMessage mOut;
};
