/*
 * Keeps one zone's crossover way levels in non-volatile storage and passes changes on to the
 * objects linked to them. A level write reaches EntrypointMessage, is stored through the way's
 * pointer and forwarded; a new subscriber gets the current level from UpdateNewObject.
 * CreateAssignments links the ways to mixer levels according to the held copy of the
 * configuration, so old links must be removed before that copy is replaced.
 */
#include "cXOverLevelControl.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"
#include "cSystemBuilder.h"

#include <cstdio>
#include <string>

namespace {

constexpr UWORD LEVEL_BASE = 0x1000;
constexpr UWORD MIXER_MIX_LEVEL_BASE = 0x7100;

std::string XOverObjectName(UBYTE zone)
{
    char name[32];
    std::snprintf(name, sizeof name, "XOver Levels %02d", int(zone) + 1);
    return name;
}

} // namespace

cXOverLevelControl::cXOverLevelControl(cNonVolatileStorageManager& storage,
                                       const cMixerConfigurationBase& configuration, UBYTE zone)
    : cNetObject(XOverObjectName(zone).c_str(), WAYS, false, false), mZone(zone), mConfiguration(configuration)
{
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    for (auto& level : mLevels)
        level = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // Wrong sentinels mean the stored words cannot be used, so all four levels start at 0 dB. The
    // sentinels are written after the levels they vouch for.
    if (!storage.AreSentinelsCorrect(mBeginSentinel, BEGIN_SENTINEL, mEndSentinel, END_SENTINEL, "XOver Levels")) {
        for (auto& level : mLevels)
            *level = ZERO_DB;
        *mBeginSentinel = BEGIN_SENTINEL;
        *mEndSentinel = END_SENTINEL;
    }
    CreateAssignments(false);
}

cXOverLevelControl::~cXOverLevelControl()
{
    Unregister();
}

// Adding and removing build the same commands apart from mRemove, so a removal matches its links
// only while mConfiguration still holds what they were made from. Right halves and zones beyond
// the count get no links, nor does a zone with no ways or more than 4.
void cXOverLevelControl::CreateAssignments(bool remove)
{
    const int zone = mZone;
    if (zone >= mConfiguration.GetNumberOfZones() || mConfiguration.IsZoneRightHalf(zone) || !gSystemBuilder)
        return;
    const int ways = mConfiguration.mXOverWays[zone];
    if (ways <= 0 || ways > WAYS)
        return;
    for (int w = 0; w < ways; ++w) {
        const int mix = mConfiguration.GetMixNumberForXOver(UBYTE(zone), UBYTE(w));
        sParameterLinkingCommand command;
        command.SetSourcePath(GetName());
        command.SetDestinationPath("Mixer");
        command.mSourceParameter = UWORD(LEVEL_BASE + w);
        command.mDestinationParameter = UWORD(MIXER_MIX_LEVEL_BASE + mix);
        command.mSync = true;
        command.mRemove = remove;
        gSystemBuilder->AddLinkCommandToList(command, false);
        // With 3 ways, a way on mix 6 is linked to 0x7106 and then to 0x7109. The command is
        // reused with only its destination changed.
        if (mConfiguration.IsZoneLeftHalf(zone)) {
            // The same way of the right half, whose mixes follow ours.
            command.mDestinationParameter = UWORD(MIXER_MIX_LEVEL_BASE + mix + ways);
            gSystemBuilder->AddLinkCommandToList(command, false);
        }
    }
}

// Must run before MixerConfigChanged, which only adds links: the old configuration is needed to
// name the links being removed.
void cXOverLevelControl::MixerConfigAboutToChange()
{
    CreateAssignments(true);
}

void cXOverLevelControl::MixerConfigChanged(const cMixerConfigurationBase& configuration)
{
    mConfiguration = configuration;
    CreateAssignments(false);
}

// Does the whole exchange in one call: removal with the old copy, then the swap, then the new
// links.
void cXOverLevelControl::ZoneStereoChanged(const cMixerConfigurationBase& configuration)
{
    CreateAssignments(true);
    mConfiguration = configuration;
    CreateAssignments(false);
}

void cXOverLevelControl::InformLevel(int way)
{
    const UWORD method = UWORD(LEVEL_BASE + way);
    // Without a subscriber list for this parameter there is nobody to tell, so no message is
    // built.
    if (!mInformLists || !mInformLists[method - PARAMETER_BASE])
        return;
    mMessage.SetLength(2);
    mMessage.SetDataBufferUWORD(*mLevels[way], 0);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
    InformOtherObjects(mMessage);
}

void cXOverLevelControl::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method >= LEVEL_BASE && method < LEVEL_BASE + WAYS) {
        if (!message.HasBytes(0, 2)) {
            TRACE_ERR("XOver level 0x%X ignored: %d bytes", unsigned(method), int(message.GetLength()));
            return;
        }
        *mLevels[method - LEVEL_BASE] = message.GetDataBufferUWORD(0);
        InformOtherObjects(message);
        return;
    }
    switch (method) {
    case M_ALL_SET_CURRENT_STORE: SetStatus(message); break;
    case M_ALL_GET_CURRENT_STORE: GetStatus(message); break;
    default: cNetObject::EntrypointMessage(message); break;
    }
}

// Sends the level to one new subscriber under that object's own parameter number: source 0x1002
// reads mLevels[2] and goes out as destinationMethod.
void cXOverLevelControl::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                         UWORD sourceMethod)
{
    if (sourceMethod < LEVEL_BASE || sourceMethod >= LEVEL_BASE + WAYS) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mMessage.SetLength(2);
    mMessage.SetDataBufferUWORD(*mLevels[sourceMethod - LEVEL_BASE], 0);
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}

void cXOverLevelControl::GetStatus(const cTBNetMessage& request)
{
    mMessage.SetLength(STATUS_LENGTH);
    mMessage.SetDataBufferUBYTE(1, 0);
    // Way w lands at byte 1 + 2w, so the words start at 1, 3, 5 and 7 and fill the 9 bytes.
    for (int w = 0; w < WAYS; ++w)
        mMessage.SetDataBufferUWORD(*mLevels[w], 1 + 2 * w);
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    SyscallSendMessage(mMessage);
}

// Length and version are checked before the first level is touched, so a refused blob changes
// nothing.
void cXOverLevelControl::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("XOver Levels status of %d bytes ignored, %d needed", int(message.GetLength()), STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    for (int w = 0; w < WAYS; ++w) {
        const UWORD level = message.GetDataBufferUWORD(1 + 2 * w);
        // Only levels that differ are stored and announced; setting the same status again sends
        // nothing.
        if (level != *mLevels[w]) {
            *mLevels[w] = level;
            InformLevel(w);
        }
    }
}
