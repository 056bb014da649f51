/*
 * Takes requests to recall a scene on a named unit and starts one worker for each request it
 * accepts. A request is checked and parsed, its unit name is resolved to an address and box type,
 * and a new worker gets these with the scene and delay. ActionTick later removes workers that
 * report they are finished. The stored settings are separate: SET_SETTINGS writes them and a
 * status request reads them back, while a recall leaves them unchanged.
 */
#include "cEmbeddedPatchRecall.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cMultiUnitFinder.h"
#include "system/cKVIdentification.h"

#include <cstdio>
#include <cstring>

cEmbeddedPatchRecall::cEmbeddedPatchRecall(cKVIdentification& identification)
    : cNetObject("Embedded Scene Recall", 0, true, false)
    , mIdentification(identification)
{
}

cEmbeddedPatchRecall::~cEmbeddedPatchRecall()
{
    Unregister();
    mWorkers.clear();
}

void cEmbeddedPatchRecall::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_SET_CURRENT_STORE:
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case SET_SETTINGS:
        ReadSettings(message, mSettings);
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

// Reads scene, delay and name from consecutive fields at offset. A status has its version byte
// first and passes 1; plain settings pass 0. The name is checked before anything is written, so a
// refused message leaves the caller's settings as they were.
bool cEmbeddedPatchRecall::ReadFields(const cTBNetMessage& message, int offset,
                                      sEmbeddedRecallSettings& settings)
{
    const char* name = message.GetBoundedString(offset + 4);
    if (!name) {
        TRACE_ERR("Embedded recall of %d bytes without a terminated unit name refused",
                  int(message.GetLength()));
        return false;
    }
    settings.mScene = message.GetDataBufferUWORD(offset);
    settings.mDelay = message.GetDataBufferUWORD(offset + 2);
    std::memset(settings.mName, 0, sizeof settings.mName);
    // Cuts a longer name at NAME_LENGTH. strncpy adds no terminator in that case, so the name can
    // end only at a byte cleared above.
    std::strncpy(settings.mName, name, sEmbeddedRecallSettings::NAME_LENGTH);
    return true;
}

bool cEmbeddedPatchRecall::ReadStatus(const cTBNetMessage& message, sEmbeddedRecallSettings& settings)
{
    // One byte is enough to check the version, so a short message of another version is reported
    // as a mismatch and not as a wrong length.
    if (!message.HasBytes(0, 1)) {
        TRACE_ERR("Empty embedded recall status refused");
        return false;
    }
    if (message.GetDataBufferUBYTE(0) != VERSION) {
        TRACE_ERR("Mismatched version numbers");
        return false;
    }
    if (!message.HasBytes(0, STATUS_MINIMUM_LENGTH)) {
        TRACE_ERR("Embedded recall status of %d bytes refused", int(message.GetLength()));
        return false;
    }
    return ReadFields(message, 1, settings);
}

bool cEmbeddedPatchRecall::ReadSettings(const cTBNetMessage& message, sEmbeddedRecallSettings& settings)
{
    if (!message.HasBytes(0, SETTINGS_MINIMUM_LENGTH)) {
        TRACE_ERR("Embedded recall settings of %d bytes refused", int(message.GetLength()));
        return false;
    }
    return ReadFields(message, 0, settings);
}

void cEmbeddedPatchRecall::GetStatus(const cTBNetMessage& request)
{
    const size_t nameLength = strnlen(mSettings.mName, sEmbeddedRecallSettings::NAME_LENGTH);
    mReply.SetLength(UWORD(STATUS_MINIMUM_LENGTH + nameLength));
    mReply.SetDataBufferUBYTE(VERSION, 0);
    mReply.SetDataBufferUWORD(mSettings.mScene, 1);
    mReply.SetDataBufferUWORD(mSettings.mDelay, 3);
    std::memcpy(mReply.GetDataBuffer() + 5, mSettings.mName, nameLength);
    // Follows the last name character: a two-character name fills bytes 5 and 6 and ends with the
    // zero at 7.
    mReply.SetDataBufferUBYTE(0, int(5 + nameLength));
    mReply.mConnectionId = request.mConnectionId;
    mReply.mDestination = request.mSource;
    mReply.mSource = mHandle;
    mReply.mMethod = M_REPLY_OK;
    SyscallSendMessage(mReply);
}

void cEmbeddedPatchRecall::SetStatus(const cTBNetMessage& message)
{
    // Parsed into a local, so a recall does not overwrite mSettings, which GetStatus reports.
    sEmbeddedRecallSettings recall;
    if (!ReadStatus(message, recall))
        return;
    // A unit never recalls itself by its own name.
    if (std::strcmp(recall.mName, mIdentification.GetUnitName()) == 0)
        return;
    QHostAddress address;
    const eBoxType boxType = ConvertNameAddrToHostAddr(recall.mName, address);
    if (boxType == BOX_NOT_FOUND)
        return;
    char name[MAX_OBJECT_NAME_LENGTH + 1];
    // The number comes from the list size, empty slots included. It stays unique among live
    // workers because ActionTick shortens the list only at its end.
    std::snprintf(name, sizeof name, "Embedded Scene Recall Worker %02d", int(mWorkers.size() + 1));
    mWorkers.emplace_back(
        new cEmbeddedPatchRecallWorker(name, address, boxType, recall.mScene, recall.mDelay));
}

// Resolves a unit name to an address. The local name maps to the loopback address without the
// finder; other names need an exact match, including case, among the found units. The address
// counts only if the result is not BOX_NOT_FOUND, since a unit with the right name but another
// find string has already written it.
eBoxType cEmbeddedPatchRecall::ConvertNameAddrToHostAddr(const char* name, QHostAddress& address) const
{
    if (std::strcmp(name, LOCAL_UNIT_NAME) == 0) {
        address = QHostAddress(QHostAddress::LocalHost);
        return BOX_LOCAL;
    }
    if (!gMultiUnitFinder)
        return BOX_NOT_FOUND;
    const QString target = QString::fromLatin1(name);
    for (const sUnit& unit : gMultiUnitFinder->GetFoundUnits()) {
        if (unit.mName != target)
            continue;
        address = unit.mAddress;
        if (unit.mFindString == QLatin1String(FIND_STRING))
            return BOX_NETWORK;
    }
    return BOX_NOT_FOUND;
}

void cEmbeddedPatchRecall::ActionTick()
{
    bool deleted = false;
    for (std::unique_ptr<cEmbeddedPatchRecallWorker>& worker : mWorkers) {
        if (worker && worker->IsFinished()) {
            // Leaves an empty slot in place, so later workers keep their positions.
            worker.reset();
            deleted = true;
        }
    }
    // Nothing to trim: the last pass that removed a worker also dropped the empty slots at the
    // end.
    if (!deleted)
        return;
    // With workers 01 to 03, a finished 02 leaves its slot empty and the next worker becomes 04.
    // Once 03 finishes too, both slots go and 02 is free again.
    while (!mWorkers.empty() && !mWorkers.back())
        mWorkers.pop_back();
}
