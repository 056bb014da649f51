/*
 * Routes targets, states and the inhibit switch between network parameters and a fixed set of
 * controller managers addressed by type and slot. Incoming messages are mapped to a slot by
 * arithmetic on the method number, handed to the manager there, and published again only if the
 * manager accepts the change. In the other direction, managers call the holder when something
 * changes and it informs linked objects through one reused message buffer. A blob packs all
 * targets for scene storage and restores them. Lookups return null for a slot that does not exist,
 * and callers rely on that check.
 */
#include "cIPCtlrManagerHolderBase.h"

#include "TBNetTrace.h"
#include "cGPIOUnitManager.h"
#include "cIPCtlrMainframeSceneHeaderGetter.h"
#include "cIPCtlrManager.h"
#include "cUnitSceneSafesOrRecallFilter.h"

#include <cstdio>
#include <cstring>

namespace
{
// All three tables are indexed by manager type: 0 WC6, 1 WC8, 2 WC1, 3 WCGPIO. That holds for the
// blob table too, although the blob itself stores the kinds in another order: type 0 (WC6) starts
// at field 64 and type 2 (WC1) at field 0.
constexpr int COUNTS[4] = {cIPCtlrManagerHolderBase::NUMBER_OF_WC6, cIPCtlrManagerHolderBase::NUMBER_OF_WC8,
                           cIPCtlrManagerHolderBase::NUMBER_OF_WC1, cIPCtlrManagerHolderBase::NUMBER_OF_WCGPIO};
// First parameter offset of each kind (parameter order: WC6, WC8, WC1, WCGPIO).
constexpr int PARAMETER_OFFSET[4] = {0, 16, 32, 96};
// First field of each kind in the status blob (WC1, WC6, WC8, WCGPIO).
constexpr int BLOB_FIELD[4] = {64, 80, 0, 96};
} // namespace

// The getter has to exist before the loops run, because each wall-controller manager is handed its
// pointer. The GPIO managers do without it.
cIPCtlrManagerHolderBase::cIPCtlrManagerHolderBase(const char* name, cNonVolatileStorageManager& storage)
    : cNetObject(name, NUMBER_OF_PARAMETERS, false, false)
{
    mGetter = new cIPCtlrMainframeSceneHeaderGetter("Scene Header Getter", "", this);
    char objectName[32];
    const struct {
        cIPCtlrManager** mManagers;
        int mCount;
        eIPControllerManagerType mType;
        const char* mFormat;
    } kinds[] = {{mWC6, NUMBER_OF_WC6, IPC_MANAGER_WC6, "WC6 Manager %02d"},
                 {mWC8, NUMBER_OF_WC8, IPC_MANAGER_WC8, "WC8 Manager %02d"},
                 {mWC1, NUMBER_OF_WC1, IPC_MANAGER_WC1, "WC1 Manager %02d"}};
    for (const auto& kind : kinds) {
        for (int slot = 0; slot < kind.mCount; ++slot) {
            // Names count from 1 while slots count from 0, so slot 0 becomes "WC6 Manager 01".
            std::snprintf(objectName, sizeof objectName, kind.mFormat, slot + 1);
            kind.mManagers[slot] = new cIPCtlrManager(this, objectName, kind.mType, UBYTE(slot), storage, mGetter);
            // mInhibit starts as true, so new managers begin inhibited until an INHIBIT message
            // carrying 0 arrives.
            kind.mManagers[slot]->SetInhibitConnection(mInhibit);
        }
    }
    for (int slot = 0; slot < NUMBER_OF_WCGPIO; ++slot) {
        std::snprintf(objectName, sizeof objectName, "WCGPIO Manager %02d", slot + 1);
        mGPIO[slot] = new cGPIOUnitManager(this, objectName, UBYTE(slot), storage);
        mGPIO[slot]->SetInhibitConnection(mInhibit);
    }
}

// Unregisters before any manager is deleted, since the message handlers walk the manager arrays.
cIPCtlrManagerHolderBase::~cIPCtlrManagerHolderBase()
{
    Unregister();
    // Construction order: WC6, WC8, WC1, WCGPIO, then the getter.
    for (cIPCtlrManager*& manager : mWC6) {
        delete manager;
        // Clearing each pointer lets a lookup made while later managers are being destroyed find
        // null instead of a deleted object.
        manager = nullptr;
    }
    for (cIPCtlrManager*& manager : mWC8) {
        delete manager;
        manager = nullptr;
    }
    for (cIPCtlrManager*& manager : mWC1) {
        delete manager;
        manager = nullptr;
    }
    for (cGPIOUnitManager*& manager : mGPIO) {
        delete manager;
        manager = nullptr;
    }
    // Goes last because the wall-controller managers were given this pointer.
    delete mGetter;
    mGetter = nullptr;
}

// Does no range check of its own: both lookups it forwards to return null for a type or slot out
// of range.
cIPCtlrManagerBase* cIPCtlrManagerHolderBase::GetManager(int managerType, int slot) const
{
    if (managerType == IPC_MANAGER_WCGPIO)
        return GetGPIOManager(slot);
    return GetWallController(managerType, slot);
}

// Searches in type order, then slot order, and returns the first match. A null except excludes
// nobody.
cIPCtlrManagerBase* cIPCtlrManagerHolderBase::GetLinkUser(UWORD connectionId, const cIPCtlrManagerBase* except) const
{
    for (int type = 0; type < 4; ++type)
        for (int slot = 0; slot < COUNTS[type]; ++slot) {
            cIPCtlrManagerBase* manager = GetManager(type, slot);
            if (manager && manager != except && manager->GetConnectionId() == connectionId)
                return manager;
        }
    return nullptr;
}

cIPCtlrManager* cIPCtlrManagerHolderBase::GetWallController(int managerType, int slot) const
{
    // The type is tested before it indexes COUNTS; the order of these conditions keeps the array
    // access in range.
    if (managerType < 0 || managerType > IPC_MANAGER_WC1 || slot < 0 || slot >= COUNTS[managerType])
        return nullptr;
    switch (managerType) {
    case IPC_MANAGER_WC6:
        return mWC6[slot];
    case IPC_MANAGER_WC8:
        return mWC8[slot];
    default:
        return mWC1[slot];
    }
}

cGPIOUnitManager* cIPCtlrManagerHolderBase::GetGPIOManager(int slot) const
{
    return slot >= 0 && slot < NUMBER_OF_WCGPIO ? mGPIO[slot] : nullptr;
}

// Tries the kinds from the highest offset down, so the first offset that fits is the right one.
// Example: 0x1025 with TARGET_BASE gives offset 37, which is below 96 but not below 32, hence type
// 2 (WC1), slot 5. On false the two outputs are left untouched.
bool cIPCtlrManagerHolderBase::SlotOf(UWORD method, UWORD base, int& managerType, int& slot)
{
    if (method < base || method >= base + NUMBER_OF_SLOTS)
        return false;
    const int offset = method - base;
    for (int type = 3; type >= 0; --type) {
        if (offset >= PARAMETER_OFFSET[type]) {
            managerType = type;
            slot = offset - PARAMETER_OFFSET[type];
            return true;
        }
    }
    return false;
}

// Inverse of SlotOf, without a range check, so the caller must pass a valid type and slot.
// Example: STATUS_BASE, type 1, slot 3 gives 0x1068 + 16 + 3 = 0x107B.
UWORD cIPCtlrManagerHolderBase::ParameterOf(UWORD base, int managerType, int slot)
{
    return UWORD(base + PARAMETER_OFFSET[managerType] + slot);
}

// Sends the text with its NUL, so "abc" goes out as 4 bytes; anything past 16 characters is cut.
// mOut is shared with the status updates, which is why length and addressing are set afresh on
// each use.
void cIPCtlrManagerHolderBase::InformTarget(int managerType, int slot, const char* text)
{
    const size_t length = strnlen(text, FIELD_SIZE - 1);
    mOut.SetLength(UWORD(length + 1));
    std::memcpy(mOut.GetDataBuffer(), text, length);
    mOut.GetDataBuffer()[length] = 0;
    mOut.mConnectionId = INVALID_CONNECTION;
    mOut.mSource = GetHandle();
    mOut.mMethod = ParameterOf(TARGET_BASE, managerType, slot);
    InformOtherObjects(mOut);
}

void cIPCtlrManagerHolderBase::EntrypointMessage(cTBNetMessage& message)
{
    int type = 0;
    int slot = 0;
    if (message.mMethod == M_ALL_SET_CURRENT_STORE) {
        SetStatus(message);
    } else if (message.mMethod == M_ALL_GET_CURRENT_STORE) {
        cTBNetMessage reply;
        PackStatus(reply);
        nIPCtlr::SendTo(reply, message.mConnectionId, message.mSource, M_REPLY_OK, GetHandle());
    } else if (message.mMethod == M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED) {
        // Targets are not part of a scene.
    } else if (SlotOf(message.mMethod, TARGET_BASE, type, slot)) {
        // Text up to its NUL, at most 16 characters; a longer text or one
        // that breaks the name rule is refused and nothing changes.
        char text[FIELD_SIZE] = {};
        const int length = message.GetLength();
        const char* bytes = reinterpret_cast<const char*>(message.GetDataBuffer());
        int n = 0;
        // The length is tested before the byte is read, so a text without a NUL simply ends with
        // the message. 16 characters stop at n = 16 and pass; a 17th brings n to FIELD_SIZE and is
        // refused. An empty message yields an empty target.
        while (n < length && n < FIELD_SIZE && bytes[n] != '\0')
            ++n;
        if (n >= FIELD_SIZE) {
            TRACE_ERR("Target of %d characters or more refused", FIELD_SIZE);
            return;
        }
        // At most 16 bytes are copied into the zeroed 17, so the terminator is already in place.
        std::memcpy(text, bytes, size_t(n));
        cIPCtlrManagerBase* manager = GetManager(type, slot);
        if (manager && manager->SetTargetHostName(text))
            InformTarget(type, slot, text);
    } else if (message.mMethod == INHIBIT) {
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("Inhibit without its byte refused");
            return;
        }
        // Any non-zero byte inhibits. The flag is stored first because SetInhibit distributes the
        // stored value.
        mInhibit = message.GetDataBufferUBYTE(0) != 0;
        SetInhibit();
    } else {
        cNetObject::EntrypointMessage(message);
    }
}

// Sends the present value of one parameter to the object that asks for it, under that object's own
// method number. A slot without a manager is reported as an empty target, or as state 0 without
// error.
void cIPCtlrManagerHolderBase::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                               UWORD sourceMethod)
{
    int type = 0;
    int slot = 0;
    cTBNetMessage out;
    if (SlotOf(sourceMethod, TARGET_BASE, type, slot)) {
        const cIPCtlrManagerBase* manager = GetManager(type, slot);
        const char* text = manager ? manager->GetTargetHostName() : "";
        out.SetLength(UWORD(std::strlen(text) + 1));
        std::memcpy(out.GetDataBuffer(), text, std::strlen(text) + 1);
    } else if (SlotOf(sourceMethod, STATUS_BASE, type, slot)) {
        const cIPCtlrManagerBase* manager = GetManager(type, slot);
        out.SetLength(2);
        out.SetDataBufferUBYTE(manager ? manager->GetConnectionState() : 0, 0);
        out.SetDataBufferUBYTE(manager && manager->GetErrorState() ? 1 : 0, 1);
    } else if (sourceMethod == INHIBIT) {
        out.SetLength(1);
        out.SetDataBufferUBYTE(mInhibit ? 1 : 0, 0);
    } else {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    nIPCtlr::SendTo(out, connectionId, handle, destinationMethod, GetHandle());
}

// Clearing the whole blob first supplies the padding, and copying at most 16 characters leaves the
// 17th byte of each field as its NUL. Example: WC8 slot 2 is field 82 and starts at byte 1 + 82 *
// 17 = 1395.
void cIPCtlrManagerHolderBase::PackStatus(cTBNetMessage& message) const
{
    message.SetLength(STATUS_LENGTH);
    std::memset(message.GetDataBuffer(), 0, STATUS_LENGTH);
    message.SetDataBufferUBYTE(1, 0);
    for (int type = 0; type < 4; ++type)
        for (int slot = 0; slot < COUNTS[type]; ++slot) {
            const cIPCtlrManagerBase* manager = GetManager(type, slot);
            if (manager)
                std::strncpy(reinterpret_cast<char*>(message.GetDataBuffer()) + 1
                                 + (BLOB_FIELD[type] + slot) * FIELD_SIZE,
                             manager->GetTargetHostName(), FIELD_SIZE - 1);
        }
}

// Both checks come before the first change, so a refused blob alters nothing. A longer blob is
// accepted and its extra bytes are ignored.
bool cIPCtlrManagerHolderBase::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, 1) || message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Mismatch version numbers");
        return false;
    }
    if (message.GetLength() < STATUS_LENGTH) {
        TRACE_ERR("Status of %u bytes refused", unsigned(message.GetLength()));
        return false;
    }
    // Blob order: WC1, WC6, WC8, WCGPIO.
    for (int type : {int(IPC_MANAGER_WC1), int(IPC_MANAGER_WC6), int(IPC_MANAGER_WC8), int(IPC_MANAGER_WCGPIO)})
        for (int slot = 0; slot < COUNTS[type]; ++slot) {
            const char* field =
                reinterpret_cast<const char*>(message.GetDataBuffer()) + 1 + (BLOB_FIELD[type] + slot) * FIELD_SIZE;
            char text[FIELD_SIZE] = {};
            // Only 16 of the 17 bytes are taken, so the text is terminated even if the stored
            // field is not.
            std::memcpy(text, field, FIELD_SIZE - 1);
            cIPCtlrManagerBase* manager = GetManager(type, slot);
            // A target the manager turns down is skipped without ending the loop, and the result
            // is still true.
            if (manager && manager->SetTargetHostName(text))
                InformTarget(type, slot, text);
        }
    return true;
}

void cIPCtlrManagerHolderBase::SetInhibit()
{
    for (int type = 0; type < 4; ++type)
        for (int slot = 0; slot < COUNTS[type]; ++slot)
            if (cIPCtlrManagerBase* manager = GetManager(type, slot))
                manager->SetInhibitConnection(mInhibit);
}

// Always sends state and error flag together, in the same two-byte layout as UpdateNewObject,
// whichever of the two has changed.
void cIPCtlrManagerHolderBase::SendStatusUpdateForManager(int managerType, int slot)
{
    const cIPCtlrManagerBase* manager = GetManager(managerType, slot);
    if (!manager) {
        TRACE_ERR("Invalid manager type");
        return;
    }
    mOut.SetLength(2);
    mOut.SetDataBufferUBYTE(manager->GetConnectionState(), 0);
    mOut.SetDataBufferUBYTE(manager->GetErrorState() ? 1 : 0, 1);
    mOut.mConnectionId = INVALID_CONNECTION;
    mOut.mSource = GetHandle();
    mOut.mMethod = ParameterOf(STATUS_BASE, managerType, slot);
    InformOtherObjects(mOut);
}

void cIPCtlrManagerHolderBase::ConnectionStateChanged(int managerType, int slot)
{
    SendStatusUpdateForManager(managerType, slot);
}

void cIPCtlrManagerHolderBase::ErrorStateChanged(int managerType, int slot)
{
    SendStatusUpdateForManager(managerType, slot);
}

// Reads the target back from the manager, so the manager must already hold the new name when it
// calls this.
void cIPCtlrManagerHolderBase::UnitNameChanged(int managerType, int slot)
{
    const cIPCtlrManagerBase* manager = GetManager(managerType, slot);
    if (!manager) {
        TRACE_ERR("Invalid manager type");
        return;
    }
    InformTarget(managerType, slot, manager->GetTargetHostName());
}

// Only WC6 and WC8 managers are told; the counter rises whether or not any of them exists.
void cIPCtlrManagerHolderBase::NewSceneHeader(UWORD scene)
{
    ++mSceneHeadersSeen;
    for (cIPCtlrManager* manager : mWC6)
        if (manager)
            manager->NewSceneHeader(scene);
    for (cIPCtlrManager* manager : mWC8)
        if (manager)
            manager->NewSceneHeader(scene);
}

void cIPCtlrManagerHolderBase::SetRecallFilters(const sIPControllersSceneSafeRecallFilter& filter)
{
    for (int i = 0; i < NUMBER_OF_WALL_CONTROLLERS; ++i) {
        // Splits the flat index into type and slot: 20 becomes type 1, slot 4, and 40 becomes type
        // 2, slot 8. GetWallControllerSafe uses the same split, so the two must change together.
        const int type = i < 16 ? 0 : i < 32 ? 1 : 2;
        const int slot = i < 16 ? i : i < 32 ? i - 16 : i - 32;
        if (cIPCtlrManager* manager = GetWallController(type, slot))
            manager->SetRecallSafe(filter.mFlags[i]);
    }
}

void cIPCtlrManagerHolderBase::SetRecallFilters(int gpioSlot, const sGPIOControllerSceneSafeRecallFilter& filter)
{
    if (cGPIOUnitManager* manager = GetGPIOManager(gpioSlot))
        manager->SetRecallFilters(filter);
}

// False can mean that the flag is off, the index is out of range or the slot has no manager.
bool cIPCtlrManagerHolderBase::GetWallControllerSafe(int index) const
{
    if (index < 0 || index >= NUMBER_OF_WALL_CONTROLLERS)
        return false;
    const int type = index < 16 ? 0 : index < 32 ? 1 : 2;
    const int slot = index < 16 ? index : index < 32 ? index - 16 : index - 32;
    const cIPCtlrManager* manager = GetWallController(type, slot);
    return manager && manager->GetRecallSafe();
}

bool cIPCtlrManagerHolderBase::GetGPIOSafe(int slot, int flag) const
{
    const cGPIOUnitManager* manager = GetGPIOManager(slot);
    return manager && manager->GetRecallSafe(flag);
}
