/*
 * Keeps one soft control or LED in step with each stored setting and serves those settings as
 * parameters and as one status. A damaged block gets its defaults before the objects are made.
 * After that, incoming messages change a setting through Apply, whether it came alone or inside a
 * status. Apply stores first and rebuilds second, because an object is built from the stored
 * record. Settings and objects are addressed by (table, index), while a status follows the owner's
 * own order.
 */
#include "cSoftControlBank.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSoftControl.h"

#include <cstdio>
#include <cstring>

// The sizes are taken from mTables, which must stay declared before mBlock and mObjects, because
// the argument has been moved from by then. Slots start null, leaving the owner time to store
// defaults.
cSoftControlBank::cSoftControlBank(const char* name, UWORD numberOfParameters, cNonVolatileStorageManager& storage,
                                   UWORD beginSentinel, UWORD endSentinel, std::vector<sTable> tables, int count,
                                   tOrder order)
    : cNetObject(name, numberOfParameters, false, false)
    , mTables(std::move(tables))
    , mCount(count)
    , mOrder(std::move(order))
    , mBlock(storage, beginSentinel, int(mTables.size()), count, endSentinel)
    , mObjects(mTables.size() * size_t(count), nullptr)
{
}

cSoftControlBank::~cSoftControlBank()
{
    Unregister();
    for (cSoftControl*& object : mObjects) {
        delete object;
        object = nullptr;
    }
}

// Overwrites the slots without deleting what they hold, so it suits a single run, after any
// defaults are stored.
void cSoftControlBank::CreateObjects()
{
    for (int t = 0; t < int(mTables.size()); ++t)
        for (int i = 0; i < mCount; ++i)
            mObjects[Slot(t, i)] = MakeObject(t, i);
}

std::string cSoftControlBank::ObjectName(int table, int index) const
{
    // With %02d, index 0 gives 01. The name depends only on table and index, so a replacement
    // object gets the same name as the old one.
    char name[64];
    snprintf(name, sizeof name, mTables[size_t(table)].mNameFormat, index + 1);
    return name;
}

cSoftControl* cSoftControlBank::MakeObject(int table, int index)
{
    const sTable& t = mTables[size_t(table)];
    const cUnitSoftControlSetting& setting = mBlock.Get(table, index);
    const std::string name = ObjectName(table, index);
    if (t.mKind == LED) {
        const std::string paired = t.mPairedTable >= 0 ? ObjectName(t.mPairedTable, index) : std::string();
        return setting.CreateSoftLED(name.c_str(), paired.c_str(), GetName(), UWORD(t.mFirstLEDParameter + index));
    }
    // Only a wall controller has a current layer on its 0x1005; here that
    // parameter is a setting, which a layer number must never overwrite.
    if (setting.GetFunction() == cSoftControlSetting::LAYER_CHANGE) {
        TRACE_ERR("%s: \"Layer Change\" is for wall controllers only; \"%s\" gets no soft control", GetName(),
                  name.c_str());
        return nullptr;
    }
    return setting.CreateSoftControl(name.c_str(), t.mKind == PRESS, GetName());
}

bool cSoftControlBank::Apply(int table, int index, const cSoftControlSetting& setting)
{
    // An equal setting touches neither storage nor the running object, so repeating a message does
    // not reset that object's state.
    if (setting == mBlock.Get(table, index))
        return false;
    mBlock.Store(table, index, setting);
    cSoftControl*& object = mObjects[Slot(table, index)];
    // The old object leaves the registry before the new one takes its name.
    delete object;
    object = nullptr;
    object = MakeObject(table, index);
    return true;
}

void cSoftControlBank::SwitchStateChanged(int pressTable, int releaseTable, int index, bool state)
{
    // Both objects are told of both states; each was made with the one it acts on. A negative
    // releaseTable means there is no release setting.
    if (cSoftControl* press = mObjects[Slot(pressTable, index)])
        press->SwitchStateChanged(state);
    if (releaseTable < 0)
        return;
    if (cSoftControl* release = mObjects[Slot(releaseTable, index)])
        release->SwitchStateChanged(state);
}

bool cSoftControlBank::SettingOf(UWORD method, int& table, int& index) const
{
    for (int t = 0; t < int(mTables.size()); ++t) {
        const int first = mTables[size_t(t)].mFirstParameter;
        // With a first parameter of 0x1000 and a count of 8, 0x1007 is index 7 and 0x1008 is
        // outside the table. When nothing matches, the outputs are left untouched.
        if (method >= first && method < first + mCount) {
            table = t;
            index = method - first;
            return true;
        }
    }
    return false;
}

void cSoftControlBank::SetSettingMessage(cTBNetMessage& message, int table, int index)
{
    // Reading into a copy means a refused message leaves the stored setting and its object as they
    // were.
    cSoftControlSetting setting = mBlock.Get(table, index);
    int position = 0;
    if (!setting.FromMessage(message, position)) {
        TRACE_ERR("%s: setting on %d refused", GetName(), int(message.mMethod));
        return;
    }
    Apply(table, index, setting);
    InformOtherObjects(message);
}

void cSoftControlBank::ReplyStatus(const cTBNetMessage& request)
{
    // The reply takes the most each record may need, so a shorter MIDI
    // string leaves zeros at the end.
    int length = 1;
    for (const auto& p : mOrder)
        length += mBlock.Get(p.first, p.second).GetMessageLength();
    cTBNetMessage reply{UWORD(length)};
    std::memset(reply.GetDataBuffer(), 0, size_t(length));
    reply.SetDataBufferUBYTE(STATUS_VERSION, 0);
    int position = 1;
    for (const auto& p : mOrder)
        mBlock.Get(p.first, p.second).PackMessage(reply, position);
    reply.mConnectionId = request.mConnectionId;
    reply.mDestination = request.mSource;
    reply.mSource = GetHandle();
    reply.mMethod = M_REPLY_OK;
    SyscallSendMessage(reply);
}

bool cSoftControlBank::IsSafe(int, int) const
{
    // Unless an owner overrides this, both kinds of status apply the same records.
    return false;
}

void cSoftControlBank::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, 1)) {
        TRACE_ERR("%s: empty status", GetName());
        return;
    }
    const UBYTE version = message.GetDataBufferUBYTE(0);
    if (version != STATUS_VERSION) {
        TRACE_ERR("Version number mismatch, Version  = %d", int(version));
        return;
    }
    const bool full = message.mMethod == M_ALL_SET_CURRENT_STORE;
    int position = 1;
    for (const auto& p : mOrder) {
        // Even a record that will be spared must be read, because reading moves position on to the
        // next one. Records applied before an unreadable one stay applied.
        cSoftControlSetting setting = mBlock.Get(p.first, p.second);
        if (!setting.FromMessage(message, position)) {
            TRACE_ERR("%s: status read stopped at %d of %d bytes", GetName(), position, int(message.GetLength()));
            return;
        }
        if (!full && IsSafe(p.first, p.second))
            continue;
        if (!Apply(p.first, p.second, setting))
            continue;
        // Each changed record is informed on its own setting parameter, as if it had been set
        // singly.
        cTBNetMessage inform;
        setting.SetLengthAndPackMessage(inform);
        inform.mConnectionId = INVALID_CONNECTION;
        inform.mSource = GetHandle();
        inform.mMethod = UWORD(mTables[size_t(p.first)].mFirstParameter + p.second);
        InformOtherObjects(inform);
    }
}

void cSoftControlBank::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                       UWORD sourceMethod)
{
    int table = 0;
    int index = 0;
    if (!SettingOf(sourceMethod, table, index)) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // Goes straight to the new subscriber, so the existing ones are not informed again.
    cTBNetMessage message;
    mBlock.Get(table, index).SetLengthAndPackMessage(message);
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = GetHandle();
    message.mMethod = destinationMethod;
    SyscallSendMessage(message);
}
