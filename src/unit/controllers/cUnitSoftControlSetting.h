#pragma once
// A soft-control setting on the unit: the record plus the factory that
// turns it into a soft control (a switch) or a soft LED. And the framed
// non-volatile block in which the unit's owners keep their settings.

#include "cSoftControlSetting.h"

#include <vector>

class cNonVolatileStorageManager;
class cSoftControl;

class cUnitSoftControlSetting : public cSoftControlSetting
{
public:
    cUnitSoftControlSetting() = default;
    cUnitSoftControlSetting(const cSoftControlSetting& setting)
        : cSoftControlSetting(setting)
    {
    }

    // A new soft control for this setting, or none: code 0 silently, code 8
    // and codes above 21 with a trace. ownerName is the object a layer
    // switch writes its layer to.
    cSoftControl* CreateSoftControl(const char* name, bool actOnState, const char* ownerName) const;
    // A new soft LED whose colour goes to ledParameter of ledObject, or
    // none: code 4 silently, codes 11-20 and above 21 with a trace.
    // pairedSwitch is only read by the paging LED.
    cSoftControl* CreateSoftLED(const char* name, const char* pairedSwitch, const char* ledObject,
                                UWORD ledParameter) const;
};

// The settings of one owner in non-volatile storage: a begin sentinel, one
// table of count 72-byte stored records per kind, an end sentinel, each
// claimed separately in that order. The in-memory copies are what the owner
// reads; Store writes one back.
class cSoftControlSettingBlock
{
public:
    // Claims the block and loads it; on damaged sentinels every record is
    // code 0 and Loaded answers false.
    cSoftControlSettingBlock(cNonVolatileStorageManager& storage, UWORD beginValue, int tables, int count,
                             UWORD endValue);

    bool Loaded() const { return mLoaded; }
    const cUnitSoftControlSetting& Get(int table, int index) const { return mSettings[Slot(table, index)]; }
    void Store(int table, int index, const cSoftControlSetting& setting);

private:
    size_t Slot(int table, int index) const { return size_t(table * mCount + index); }

    int mCount;
    std::vector<UBYTE*> mTables;
    std::vector<cUnitSoftControlSetting> mSettings;
    bool mLoaded = false;
};
