#pragma once
// What the unit's own owners of soft controls share ("GPIO Manager", "MIDI
// Soft Control Manager", "level Sensing Soft Switch Manager"): settings in
// a framed non-volatile block, one soft control or LED per setting made
// under a fixed name, each setting served as one parameter, and the status
// (version byte 1, then the records in the owner's order) for scenes.
//
// A setting parameter or status blob is outside input: records are read
// only inside the payload, and reading a status stops at the first record
// that does not fit or cannot be read, with a trace.
//
// Syscall thread only; construction runs under the dispatch lock.

#include "cNetObject.h"
#include "cUnitSoftControlSetting.h"

#include <string>
#include <utility>
#include <vector>

class cSoftControl;

class cSoftControlBank : public cNetObject
{
public:
    static constexpr UBYTE STATUS_VERSION = 1;

    enum eKind { PRESS, RELEASE, LED };
    struct sTable {
        eKind mKind;
        const char* mNameFormat; // one %02d, the number from 1
        UWORD mFirstParameter;   // the setting parameter of index 0
        UWORD mFirstLEDParameter; // LED tables: where the colour goes
        int mPairedTable;        // LED tables: the press table, or -1
    };
    // A status position: (table, index).
    using tOrder = std::vector<std::pair<int, int>>;

    ~cSoftControlBank() override;

    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;

    const cUnitSoftControlSetting& GetSetting(int table, int index) const { return mBlock.Get(table, index); }
    cSoftControl* GetObject(int table, int index) const { return mObjects[Slot(table, index)]; }
    int GetCount() const { return mCount; }

protected:
    cSoftControlBank(const char* name, UWORD numberOfParameters, cNonVolatileStorageManager& storage,
                     UWORD beginSentinel, UWORD endSentinel, std::vector<sTable> tables, int count, tOrder order);

    // Damaged storage: the owner writes its defaults before the objects
    // are made.
    bool StorageLoaded() const { return mBlock.Loaded(); }
    void StoreDefault(int table, int index, const cSoftControlSetting& setting) { mBlock.Store(table, index, setting); }
    // Makes the objects of every table in table order.
    void CreateObjects();

    // Press then release soft control of a switch, those that exist.
    void SwitchStateChanged(int pressTable, int releaseTable, int index, bool state);

    // The (table, index) served on method, or false.
    bool SettingOf(UWORD method, int& table, int& index) const;
    // A message to a setting parameter: replaces the setting when it
    // differs, then passes the message on, changed or not.
    void SetSettingMessage(cTBNetMessage& message, int table, int index);
    // M_ALL_GET_CURRENT_STORE.
    void ReplyStatus(const cTBNetMessage& request);
    // M_ALL_SET_CURRENT_STORE (10) applies every differing record; 14 only
    // those whose position IsSafe does not spare.
    void SetStatus(const cTBNetMessage& message);
    virtual bool IsSafe(int table, int index) const;

private:
    size_t Slot(int table, int index) const { return size_t(table * mCount + index); }
    std::string ObjectName(int table, int index) const;
    cSoftControl* MakeObject(int table, int index);
    // True when the setting differed and was replaced.
    bool Apply(int table, int index, const cSoftControlSetting& setting);

    std::vector<sTable> mTables;
    int mCount;
    tOrder mOrder;
    cSoftControlSettingBlock mBlock;
    std::vector<cSoftControl*> mObjects;
};
