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
    : cNetObject(name, NUMBER_OF_PARAMETERS, false, false)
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
    const int patchType = PatchTypeForParameter(message.mMethod);
    if (patchType < 0) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    NewPatch(patchType, message);
    InformOtherObjects(message);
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
    sAudioSource* table = Table(patchType);
    const UBYTE* bytes = message.GetDataBuffer();
    for (int i = 0; i < entries; ++i) {
        const sAudioSource source = sAudioSource::FromWire(bytes + i * sAudioSource::WIRE_SIZE);
        if (source == table[i])
            continue;
        const sAudioSource previous = table[i];
        table[i] = source;
        SourceChanged(patchType, UWORD(i), source, previous);
    }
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
