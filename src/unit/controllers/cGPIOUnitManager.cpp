/*
 * Keeps 24 records in non-volatile memory (a press, a release and an output record for each of
 * eight channels) and builds one live soft control from each. Input messages are fed to the press
 * and release controls and then passed to subscribers; output states arrive as messages too and
 * are passed on the same way. A record changes through a single setting message or a whole status
 * blob, and both paths end in NewSetting, which writes the image and rebuilds the control from it.
 * The storage must therefore be claimed and valid before the first Remake.
 */
#include "cGPIOUnitManager.h"

#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"
#include "cSoftControl.h"

#include <cstdio>
#include <cstring>

cGPIOUnitManager::cGPIOUnitManager(cIPCtlrManagerHolderBase* holder, const char* name, UBYTE slot,
                                   cNonVolatileStorageManager& storage)
    : cIPCtlrManagerBase(holder, name, IPC_MANAGER_WCGPIO, slot, storage, NUMBER_OF_PARAMETERS)
{
    // Nothing is protected until the scene side hands a filter over.
    for (bool& flag : mFilter.mFlags)
        flag = false;
    // The longest result just fits the 11 bytes: slot 255 gives "GPIO - 256", 10 characters and
    // the NUL.
    std::snprintf(mPrefix, sizeof mPrefix, "%s %d", "GPIO -", int(slot) + 1);
    // The order of the claims is the stored layout. With 72-byte records the items add up to 2 + 3
    // x 576 + 2 = 1732 bytes; reordering them would make existing contents read as other records.
    auto* begin = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    UBYTE* tables[3];
    for (UBYTE*& table : tables)
        table = static_cast<UBYTE*>(storage.AllocateBBSRAM(CHANNELS * cSoftControlSetting::STORED_SIZE));
    auto* end = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    const bool claimed = begin && end && tables[0] && tables[1] && tables[2];
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < CHANNELS; ++i)
            mImages[t][i] = tables[t] ? tables[t] + size_t(i) * cSoftControlSetting::STORED_SIZE : nullptr;
    // Wrong sentinels mean the tables hold no usable records, so each one gets the default
    // setting. After a failed claim this is skipped, because some image pointers are null.
    if (claimed && !storage.AreSentinelsCorrect(begin, SENTINEL_BEGINNING, end, SENTINEL_END, nullptr)) {
        *begin = SENTINEL_BEGINNING;
        *end = SENTINEL_END;
        const cSoftControlSetting unused;
        for (auto& table : mImages)
            for (UBYTE* image : table)
                unused.ToStoredImage(image);
    }
    // Both switch tables come before the LEDs, since each LED is created with the name of its
    // channel's press switch.
    for (int i = 0; i < CHANNELS; ++i) {
        Remake(0, i);
        Remake(1, i);
    }
    for (int i = 0; i < CHANNELS; ++i)
        Remake(2, i);
}

cGPIOUnitManager::~cGPIOUnitManager()
{
    // Comes first, before the controls that EntrypointMessage and UpdateNewObject use are deleted.
    Unregister();
    for (auto& table : mControls)
        for (cSoftControl*& control : table) {
            delete control;
            control = nullptr;
        }
}

cSoftControlSetting cGPIOUnitManager::GetSetting(int table, int index) const
{
    // A bad index or an unclaimed image yields the default setting, the same value that fills a
    // fresh table, so callers need no error path.
    cSoftControlSetting setting;
    if (table >= 0 && table < 3 && index >= 0 && index < CHANNELS && mImages[table][index])
        setting.FromStoredImage(mImages[table][index]);
    return setting;
}

void cGPIOUnitManager::Remake(int table, int index)
{
    // The old control goes before its successor is made, as both carry the same name. The new one
    // is built from the stored image, so the image has to be written first.
    delete mControls[table][index];
    mControls[table][index] = nullptr;
    const cUnitSoftControlSetting setting(GetSetting(table, index));
    char name[48];
    if (table == 2) {
        char paired[48];
        std::snprintf(name, sizeof name, "%s Soft LED %02d", mPrefix, index + 1);
        std::snprintf(paired, sizeof paired, "%s Soft Switch Press %02d", mPrefix, index + 1);
        mControls[2][index] = setting.CreateSoftLED(name, paired, GetName(), UWORD(OUTPUT_STATE + index));
    } else {
        std::snprintf(name, sizeof name, table == 0 ? "%s Soft Switch Press %02d" : "%s Soft Switch Release %02d",
                      mPrefix, index + 1);
        mControls[table][index] = setting.CreateSoftControl(name, table == 0, GetName());
    }
}

void cGPIOUnitManager::NewSetting(int table, int index, const cSoftControlSetting& setting)
{
    if (table < 0 || table >= 3 || index < 0 || index >= CHANNELS || !mImages[table][index])
        return;
    // An equal setting neither writes the storage nor rebuilds the control, so a live control is
    // not replaced for nothing.
    if (GetSetting(table, index) == setting)
        return;
    setting.ToStoredImage(mImages[table][index]);
    Remake(table, index);
}

void cGPIOUnitManager::PackStatus(cTBNetMessage& message) const
{
    // Packed records vary in length, so a first pass adds them up after the version byte. The
    // second pass must pack exactly the same records; PackMessage moves position along.
    int length = 1;
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < CHANNELS; ++i)
            length += GetSetting(t, i).GetPackedLength();
    message.SetLength(UWORD(length));
    message.SetDataBufferUBYTE(1, 0);
    int position = 1;
    for (int i = 0; i < CHANNELS; ++i) {
        GetSetting(0, i).PackMessage(message, position);
        GetSetting(1, i).PackMessage(message, position);
    }
    for (int i = 0; i < CHANNELS; ++i)
        GetSetting(2, i).PackMessage(message, position);
}

bool cGPIOUnitManager::SetStatus(const cTBNetMessage& message, bool force)
{
    if (!message.HasBytes(0, 1) || message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Version number mismatch, Version  = %d",
                  message.HasBytes(0, 1) ? int(message.GetDataBufferUBYTE(0)) : -1);
        return false;
    }
    // Read whole before anything is applied: a cut blob changes nothing.
    cSoftControlSetting records[3][CHANNELS];
    int position = 1;
    for (int i = 0; i < CHANNELS * 3; ++i) {
        // The first 16 records alternate press and release, the last 8 are LEDs: i = 5 is table 1,
        // index 2 (release of input 3), and i = 17 is table 2, index 1.
        const int table = i < 2 * CHANNELS ? i % 2 : 2;
        const int index = i < 2 * CHANNELS ? i / 2 : i - 2 * CHANNELS;
        if (!records[table][index].FromMessage(message, position)) {
            TRACE_ERR("%s: status cut short", GetName());
            return false;
        }
    }
    static const UWORD bases[3] = {PRESS_SETTING, RELEASE_SETTING, LED_SETTING};
    cTBNetMessage out;
    auto apply = [&](int table, int index, int flag) {
        // Press and release of an input share flag i; the LEDs use flags 8 to 15. A protected
        // record is skipped silently, so the result is still true. Unchanged records are not
        // announced.
        if (GetSetting(table, index) == records[table][index] || (!force && mFilter.mFlags[flag]))
            return;
        NewSetting(table, index, records[table][index]);
        records[table][index].SetLengthAndPackMessage(out);
        InformBytes(UWORD(bases[table] + index), out.GetDataBuffer(), out.GetLength());
    };
    for (int i = 0; i < CHANNELS; ++i) {
        apply(0, i, i);
        apply(1, i, i);
    }
    for (int i = 0; i < CHANNELS; ++i)
        apply(2, i, CHANNELS + i);
    return true;
}

void cGPIOUnitManager::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method == M_ALL_SET_CURRENT_STORE) {
        SetStatus(message, true);
    } else if (method == M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED) {
        SetStatus(message, false);
    } else if (method == M_ALL_GET_CURRENT_STORE) {
        cTBNetMessage reply;
        PackStatus(reply);
        nIPCtlr::SendTo(reply, message.mConnectionId, message.mSource, M_REPLY_OK, GetHandle());
    } else if (method >= INPUT_STATE && method < INPUT_STATE + CHANNELS) {
        if (!message.HasBytes(0, 1))
            return;
        // Both controls get every change of the input; the flag given at creation tells a press
        // control from a release one.
        const bool state = message.GetDataBufferUBYTE(0) != 0;
        const int i = method - INPUT_STATE;
        if (mControls[0][i])
            mControls[0][i]->SwitchStateChanged(state);
        if (mControls[1][i])
            mControls[1][i]->SwitchStateChanged(state);
        InformOtherObjects(message);
    } else if (method >= OUTPUT_STATE && method < OUTPUT_STATE + CHANNELS) {
        InformOtherObjects(message);
    } else if (method >= PRESS_SETTING && method < LED_SETTING + CHANNELS) {
        // The three setting ranges adjoin, so one division finds the record: 0x101C - 0x1012 = 10
        // gives table 1, index 2. The recall filter is not consulted here.
        const int table = (method - PRESS_SETTING) / CHANNELS;
        const int index = (method - PRESS_SETTING) % CHANNELS;
        cSoftControlSetting setting;
        int position = 0;
        if (!setting.FromMessage(message, position))
            return;
        NewSetting(table, index, setting);
        InformOtherObjects(message);
    } else {
        cIPCtlrManagerBase::EntrypointMessage(message);
    }
}

void cGPIOUnitManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                       UWORD sourceMethod)
{
    cTBNetMessage out;
    // A new subscriber gets only 0 or 1, for the LED being dark or showing any colour. Input
    // states have no branch here and go to the base class.
    if (sourceMethod >= OUTPUT_STATE && sourceMethod < OUTPUT_STATE + CHANNELS) {
        const cSoftControl* led = mControls[2][sourceMethod - OUTPUT_STATE];
        out.SetLength(1);
        out.SetDataBufferUBYTE(led && led->GetLEDColour() != 0 ? 1 : 0, 0);
    } else if (sourceMethod >= PRESS_SETTING && sourceMethod < LED_SETTING + CHANNELS) {
        GetSetting((sourceMethod - PRESS_SETTING) / CHANNELS, (sourceMethod - PRESS_SETTING) % CHANNELS)
            .SetLengthAndPackMessage(out);
    } else {
        cIPCtlrManagerBase::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    nIPCtlr::SendTo(out, connectionId, handle, destinationMethod, GetHandle());
}

void cGPIOUnitManager::CreateAssignments()
{
    char object[48];
    char path[96];
    // Channels count from 1 here, so the offsets 1 + i and 9 + i land on INPUT_STATE and
    // OUTPUT_STATE for i = 1. Inputs link from the box to this object, LEDs from this object to
    // the box.
    for (int i = 1; i <= CHANNELS; ++i) {
        std::snprintf(object, sizeof object, "IP Controller Soft Switch %02d", i);
        if (DevicePath(object, path, sizeof path))
            nIPCtlr::QueueLink(path, PARAMETER_BASE, GetName(), UWORD(PARAMETER_BASE + 1 + i), true, false);
    }
    for (int i = 1; i <= CHANNELS; ++i) {
        std::snprintf(object, sizeof object, "IP Controller Soft LED %02d", i);
        if (DevicePath(object, path, sizeof path))
            nIPCtlr::QueueLink(GetName(), UWORD(PARAMETER_BASE + 9 + i), path, PARAMETER_BASE, true, false);
    }
}
