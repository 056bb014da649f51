#include "cChannelMapperDiscovery.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"

namespace {
struct sPatchTypeInfo {
    int mEntries;
    UWORD mParameter;
    const char* mInvalidIndexText;
};
// Tandem outputs travel as 4103 and I/O port outputs as 4102: the order of
// the unit's parameters, not of the patch types.
const sPatchTypeInfo PATCH_TYPES[cChannelMapperDiscovery::NUMBER_OF_PATCH_TYPES] = {
    {64, PARAMETER_BASE + 0, "Requested audio source for invalid input channel"},
    {64, PARAMETER_BASE + 1, "Requested audio source for invalid input channel insert return 1"},
    {64, PARAMETER_BASE + 2, "Requested audio source for invalid input channel insert return 2"},
    {64, PARAMETER_BASE + 3, "Requested audio source for invalid zone insert return"},
    {12, PARAMETER_BASE + 4, "Requested audio source for invalid local output channel"},
    {4, PARAMETER_BASE + 5, "Requested audio source for invalid imx6 channel"},
    {128, PARAMETER_BASE + 7, "Requested audio source for invalid Tandem Output channel"},
    {128, PARAMETER_BASE + 6, "Requested audio source for invalid IO Port channel"},
    {256, PARAMETER_BASE + 8, "Requested audio source for invalid AEC Output channel"},
};
} // namespace

int cChannelMapperDiscovery::TableSize(int patchType)
{
    if (patchType < 0 || patchType >= NUMBER_OF_PATCH_TYPES)
        return 0;
    return PATCH_TYPES[patchType].mEntries;
}

UWORD cChannelMapperDiscovery::ParameterForPatchType(int patchType)
{
    if (patchType < 0 || patchType >= NUMBER_OF_PATCH_TYPES)
        return 0;
    return PATCH_TYPES[patchType].mParameter;
}

int cChannelMapperDiscovery::PatchTypeForParameter(UWORD parameter)
{
    for (int t = 0; t < NUMBER_OF_PATCH_TYPES; ++t)
        if (PATCH_TYPES[t].mParameter == parameter)
            return t;
    return -1;
}

cChannelMapperDiscovery::cChannelMapperDiscovery(const char* name, const char* unitPath)
    : cNetObject(name, NUMBER_OF_PARAMETERS, true, false)
{
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder to link %s to the channel mapper", name ? name : "");
        return;
    }
    for (UWORD n = 0; n < NUMBER_OF_PARAMETERS; ++n) {
        sParameterLinkingCommand command;
        if (!command.SetSourcePath(unitPath) || !command.SetDestinationPath(name))
            return;
        command.mSourceParameter = UWORD(PARAMETER_BASE + n);
        command.mDestinationParameter = UWORD(PARAMETER_BASE + n);
        command.mSync = true;
        // A missing end (no router on the unit, or this mirror released
        // before its links were made) is traced and dropped: sought again
        // and again it would hold up every later link. Captures nothing,
        // as the command may outlive the mirror in the queue.
        command.mLinkFailedCallback = [](sParameterLinkingCommand* failed) {
            if (failed && !failed->mRemove)
                TRACE_ERR("Patch table link \"%s\" to \"%s\" not made", failed->mSourcePath,
                          failed->mDestinationPath);
        };
        gSystemBuilder->AddLinkCommandToList(command, true);
    }
}

cChannelMapperDiscovery::~cChannelMapperDiscovery()
{
    Unregister();
}

void cChannelMapperDiscovery::EntrypointMessage(cTBNetMessage& message)
{
    if ((message.mMethod == M_REPLY_OK || message.mMethod == M_REPLY_FAIL)
        && message.mSource == mUnitHandle && message.mConnectionId == mUnitConnection
        && mWrites.Awaited()) {
        StatusAnswered(message);
        return;
    }
    const int patchType = PatchTypeForParameter(message.mMethod);
    if (patchType < 0) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // Only the router tells this object its tables: the first one (a link's
    // sync) says where the router is.
    if (mUnitHandle == INVALID_HANDLE) {
        mUnitConnection = message.mConnectionId;
        mUnitHandle = message.mSource;
    }
    NewPatch(patchType, message);
    InformOtherObjects(message);
}

void cChannelMapperDiscovery::ActionTick()
{
    if (!mWrites.Awaited()) {
        IdleUntilTickRequested();
        return;
    }
    // The router did not answer: the entries go back to its next table.
    if (const int givenUp = mWrites.Tick())
        TRACE_ERR("Channel Mapper did not answer %d status requests: the patch entries changed here follow its next tables",
                  givenUp);
}

void cChannelMapperDiscovery::StatusAnswered(const cTBNetMessage& message)
{
    // Answers come in the order asked: this one shows every write marked
    // up to its number as taken. It is the unit's state after them, later
    // than every table that came before it, so it sets every entry but
    // those of the writes made since.
    const ULONG answered = mWrites.Answer();
    int length = 1;
    for (const sPatchTypeInfo& info : PATCH_TYPES)
        length += info.mEntries * sAudioSource::WIRE_SIZE;
    const bool readable = message.mMethod == M_REPLY_OK && message.HasBytes(0, length)
                          && message.GetDataBuffer()[0] == 1;
    if (!readable)
        TRACE_ERR("Channel Mapper status answer of %d bytes unread: the patch entries changed here follow its next tables",
                  int(message.GetLength()));
    cSyscallPollLocker lock;
    // The status holds the tables in the order of their parameters.
    int offset = 1;
    for (UWORD parameter = PARAMETER_BASE; parameter < PARAMETER_BASE + NUMBER_OF_PARAMETERS; ++parameter) {
        const int patchType = PatchTypeForParameter(parameter);
        const int entries = TableSize(patchType);
        const UBYTE* bytes = readable ? message.GetDataBuffer() + offset : nullptr;
        for (int i = 0; i < entries; ++i) {
            if (!mWrites.Answers(Entry(patchType, i), answered))
                continue;
            if (bytes)
                TakeUnitEntry(patchType, i, sAudioSource::FromWire(bytes + i * sAudioSource::WIRE_SIZE));
        }
        offset += entries * sAudioSource::WIRE_SIZE;
    }
}

void cChannelMapperDiscovery::TakeUnitEntry(int patchType, int index, const sAudioSource& source)
{
    sAudioSource& stored = Table(patchType)[index];
    if (source == stored)
        return;
    const sAudioSource previous = stored;
    stored = source;
    SourceChanged(patchType, UWORD(index), source, previous);
}

void cChannelMapperDiscovery::NewPatch(int patchType, const cTBNetMessage& message)
{
    const int entries = TableSize(patchType);
    if (entries == 0)
        return;
    if (!message.HasBytes(0, entries * sAudioSource::WIRE_SIZE)) {
        TRACE_ERR("Patch table %d of %d bytes refused, %d needed", patchType,
                  int(message.GetLength()), entries * sAudioSource::WIRE_SIZE);
        return;
    }
    cSyscallPollLocker lock;
    mSynced[std::size_t(patchType)] = true;
    // An entry the user changed keeps the user's value: this table may
    // have been told before the unit took the write.
    bool unsent = false;
    const UBYTE* bytes = message.GetDataBuffer();
    for (int i = 0; i < entries; ++i) {
        unsent = unsent || mWrites.IsUnasked(Entry(patchType, i));
        if (!mWrites.IsPending(Entry(patchType, i)))
            TakeUnitEntry(patchType, i, sAudioSource::FromWire(bytes + i * sAudioSource::WIRE_SIZE));
    }
    if (unsent)
        SendMarked(patchType);
}

void cChannelMapperDiscovery::SendUserChange(int patchType, std::initializer_list<UWORD> changed)
{
    const int entries = TableSize(patchType);
    if (entries == 0)
        return;
    cSyscallPollLocker lock;
    for (UWORD index : changed)
        if (int(index) < entries)
            mWrites.Mark(Entry(patchType, index));
    SendMarked(patchType);
}

void cChannelMapperDiscovery::SendMarked(int patchType)
{
    SendNewPatch(ParameterForPatchType(patchType), Table(patchType), UWORD(TableSize(patchType)));
    // Until the table's link has been synced the write reached nobody; it
    // goes again once the sync has come.
    if (!mSynced[std::size_t(patchType)] || mUnitHandle == INVALID_HANDLE)
        return;
    mWrites.Ask(Entry(patchType, 0), MAX_TABLE_SIZE, mWrites.NewRequest());
    SendSystemMessage(mUnitConnection, mUnitHandle, M_ALL_GET_CURRENT_STORE);
    RequestTick();
}

int cChannelMapperDiscovery::GetPendingEntries() const
{
    cSyscallPollLocker lock;
    return mWrites.Count();
}

sAudioSource cChannelMapperDiscovery::GetSourceForPatch(int patchType, UWORD index) const
{
    if (patchType < 0 || patchType >= NUMBER_OF_PATCH_TYPES) {
        TRACE_ERR("Requested audio source for invalid patch type");
        return sAudioSource();
    }
    if (int(index) >= PATCH_TYPES[patchType].mEntries) {
        TRACE_ERR("%s", PATCH_TYPES[patchType].mInvalidIndexText);
        return sAudioSource();
    }
    cSyscallPollLocker lock;
    return mTables[std::size_t(patchType)][index];
}

void cChannelMapperDiscovery::SendNewPatch(UWORD parameter, const sAudioSource* table, UWORD count)
{
    if (!table || int(count) * sAudioSource::WIRE_SIZE > 0xFFFF)
        return;
    cSyscallPollLocker lock;
    mSendMessage.SetLength(UWORD(count * sAudioSource::WIRE_SIZE));
    UBYTE* bytes = mSendMessage.GetDataBuffer();
    for (int i = 0; i < count; ++i)
        table[i].ToWire(bytes + i * sAudioSource::WIRE_SIZE);
    mSendMessage.mConnectionId = INVALID_CONNECTION;
    mSendMessage.mDestination = INVALID_HANDLE;
    mSendMessage.mSource = mHandle;
    mSendMessage.mMethod = parameter;
    InformOtherObjects(mSendMessage);
}

void cChannelMapperDiscovery::SourceChanged(int, UWORD, const sAudioSource&, const sAudioSource&)
{
}
