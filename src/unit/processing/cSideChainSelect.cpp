/*
 * Holds a detector's key source as a stored type and number and turns it into a router request and
 * two processor flags. Source messages, status blobs, default loads and SetSource write the stored
 * pair first and then run RefreshSource, which works from that pair alone. The driver creates the
 * select and gives it access to the flags, and the select's constructor already calls back into
 * the driver. The intermediate object keeps a copy of the last source message and passes it on, so
 * that it can answer new connections itself.
 */
#include "cSideChainSelect.h"

#include "BlockLinks.h"
#include "BlockMessages.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cFPGAAudioProc.h"
#include "cNonVolatileStorageManager.h"

namespace {
constexpr UWORD M_SOURCE = 0x1000;
constexpr int SOURCE_LENGTH = 2;
} // namespace

cSideChainSelect::cSideChainSelect(const char* name, cSideChainSelectDriver* driver,
                                   cSideChainSelectRouter* router, eAudioChannelType ownType, UBYTE ownNumber,
                                   bool stereo, bool compressor, cNonVolatileStorageManager& storage, bool reset)
    : cNetObject(name, 1, false, false), mDriver(driver), mRouter(router), mOwnType(ownType),
      mOwnNumber(ownNumber), mCompressor(compressor), mStereo(stereo)
{
    // The order and sizes of these claims are the persistent layout; changing either would make
    // stored data be read from the wrong place.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    mSourceType = static_cast<ULONG*>(storage.AllocateBBSRAM(4));
    mSourceNumber = static_cast<UBYTE*>(storage.AllocateBBSRAM(1));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(2));
    // A reset request loads defaults even when both sentinels are intact; otherwise the stored
    // source is kept and only applied again.
    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, name)
        || reset) {
        // The sentinels are written after the defaults, so a first initialisation that is cut
        // short is not taken for valid data at the next start.
        LoadDefaults();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    } else {
        RefreshSource();
    }
    mSafe = false;
}

cSideChainSelect::~cSideChainSelect()
{
    Unregister();
}

// Applies the stored pair without changing it or informing anyone, so it can be repeated whenever
// the routing has to be restored.
void cSideChainSelect::RefreshSource()
{
    const UBYTE own = mOwnNumber;
    const UBYTE left = UBYTE(own & ~1u);
    // A stereo pair is keyed from its even channel, so that number counts as the channel's own
    // too. Own number 5 gives left 4: in stereo both 4 and 5 are self keyed, in mono only 5. The
    // type must match as well, since another type may use the same number.
    const bool selfKeyed = *mSourceType == ULONG(mOwnType)
                           && (*mSourceNumber == own || (mStereo && *mSourceNumber == left));
    if (selfKeyed) {
        // Self keying needs no route, so the router is not called and the flags alone make the
        // switch.
        if (mDriver)
            mDriver->SetSource(mStereo, true);
        return;
    }
    // The route is requested before the self-key flag is cleared, so the detector is not turned to
    // the key input ahead of the request.
    SetChannelMapperForSource();
    if (mDriver)
        mDriver->SetSource(mStereo, false);
}

bool cSideChainSelect::SetChannelMapperForSource()
{
    if (mRouter)
        mRouter->SetSideChainSelect(mCompressor, mOwnType, mOwnNumber, eAudioChannelType(*mSourceType),
                                    *mSourceNumber);
    return true;
}

void cSideChainSelect::InformSource()
{
    PrepareInform(mMessage, mHandle, M_SOURCE, SOURCE_LENGTH);
    // The type is stored in four bytes but sent as its low byte, so only values up to 255 survive
    // the trip.
    mMessage.SetDataBufferUBYTE(UBYTE(*mSourceType), 0);
    mMessage.SetDataBufferUBYTE(*mSourceNumber, 1);
    InformOtherObjects(mMessage);
}

void cSideChainSelect::LoadDefaults()
{
    *mSourceType = ULONG(mOwnType);
    *mSourceNumber = mStereo ? UBYTE(mOwnNumber & ~1u) : mOwnNumber;
    // The pair just stored is the channel itself or the left one of its pair, so this takes the
    // self-keyed path.
    RefreshSource();
    InformSource();
}

void cSideChainSelect::SetStereo(bool stereo)
{
    if (stereo == mStereo)
        return;
    mStereo = stereo;
    // On an even channel the left number equals its own number, so there is nothing to rewrite.
    if ((mOwnNumber & 1) == 0)
        return;
    const UBYTE left = UBYTE(mOwnNumber & ~1u);
    // Channel 5 keyed from 5 moves to 4 when it becomes stereo, and from 4 back to 5 when it
    // becomes mono. Any other source number is left alone.
    if (stereo && *mSourceNumber == mOwnNumber) {
        *mSourceNumber = left;
        InformSource();
    } else if (!stereo && *mSourceNumber == left) {
        *mSourceNumber = mOwnNumber;
        InformSource();
    }
}

void cSideChainSelect::SetSource(eAudioChannelType type, UBYTE number)
{
    *mSourceType = ULONG(type);
    *mSourceNumber = number;
    // Linked objects are not informed on this path, unlike a default load or an accepted status
    // blob.
    RefreshSource();
}

void cSideChainSelect::GetStatus(const cTBNetMessage& request)
{
    PrepareReply(mMessage, request, mHandle, STATUS_LENGTH);
    mMessage.SetDataBufferUBYTE(SIDE_CHAIN_SELECT_VERSION, 0);
    mMessage.SetDataBufferUBYTE(UBYTE(*mSourceType), 1);
    mMessage.SetDataBufferUBYTE(*mSourceNumber, 2);
    SyscallSendMessage(mMessage);
}

void cSideChainSelect::SetStatus(const cTBNetMessage& message)
{
    // The length is checked before any byte is read; a blob that fails this or the version check
    // leaves the stored source as it was.
    if (!PayloadFits(message, STATUS_LENGTH, GetName()))
        return;
    if (message.GetDataBufferUBYTE(0) != SIDE_CHAIN_SELECT_VERSION) {
        TRACE_ERR("Side chain select version mismatch: %d", int(message.GetDataBufferUBYTE(0)));
        return;
    }
    // Widened to the stored type for the comparison below; a blob that matches the stored pair
    // causes neither routing nor messages.
    const ULONG type = message.GetDataBufferUBYTE(1);
    const UBYTE number = message.GetDataBufferUBYTE(2);
    if (type == *mSourceType && number == *mSourceNumber)
        return;
    *mSourceType = type;
    *mSourceNumber = number;
    RefreshSource();
    InformSource();
}

void cSideChainSelect::EntrypointMessage(cTBNetMessage& message)
{
    switch (message.mMethod) {
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        return;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        LoadDefaults();
        return;
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        // The recall filter guards this method alone; a plain store set, a default load and a
        // source message still take effect.
        if (!mSafe)
            SetStatus(message);
        return;
    case M_SOURCE:
        if (!PayloadFits(message, SOURCE_LENGTH, GetName()))
            return;
        *mSourceType = message.GetDataBufferUBYTE(0);
        *mSourceNumber = message.GetDataBufferUBYTE(1);
        RefreshSource();
        // The received message already has the right form, so it is passed on as it is instead of
        // being rebuilt by InformSource.
        InformOtherObjects(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cSideChainSelect::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                       UWORD sourceMethod)
{
    if (sourceMethod != M_SOURCE) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // A newly connected object gets the current source in the same two-byte form as a change
    // message, so it needs no separate decoding.
    PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, SOURCE_LENGTH);
    mMessage.SetDataBufferUBYTE(UBYTE(*mSourceType), 0);
    mMessage.SetDataBufferUBYTE(*mSourceNumber, 1);
    SyscallSendMessage(mMessage);
}

cSideChainSelectDriver::cSideChainSelectDriver(const char* name, cSideChainSelectRouter* router,
                                               eAudioChannelType ownType, UWORD ownNumber, bool stereo,
                                               bool compressor, cNonVolatileStorageManager& storage,
                                               cFPGAAudioProc* processor, UWORD stereoFlag, UWORD selfKeyFlag,
                                               bool reset)
    : mProcessor(processor), mOwnNumber(ownNumber), mStereoFlag(stereoFlag), mSelfKeyFlag(selfKeyFlag)
{
    // The select's constructor calls SetSource on this object while mSelect is still null. That
    // works because SetSource uses only the processor, number and flag members, which the
    // initialiser list has already set.
    mSelect = new cSideChainSelect(name, this, router, ownType, UBYTE(ownNumber), stereo, compressor, storage,
                                   reset);
    mNetObject = mSelect;
}

cSideChainSelectDriver::~cSideChainSelectDriver()
{
    // The select is also the base's mNetObject, so it is not deleted separately here; the pointer
    // is cleared once it can no longer be used.
    DestroyAudioObject();
    mSelect = nullptr;
}

void cSideChainSelectDriver::Reset()
{
    if (mSelect)
        mSelect->Reset();
}

void cSideChainSelectDriver::SetRecallFilter(bool safe)
{
    if (mSelect)
        mSelect->SetRecallFilter(safe);
}

void cSideChainSelectDriver::SetStereo(bool stereo)
{
    if (mSelect)
        mSelect->SetStereo(stereo);
}

void cSideChainSelectDriver::RefreshSource()
{
    if (mSelect)
        mSelect->RefreshSource();
}

void cSideChainSelectDriver::SetSource(bool stereo, bool selfKeyed)
{
    // Without a processor the select still stores, routes and reports its source; only the flags
    // are skipped.
    if (!mProcessor)
        return;
    mProcessor->SetFlagMemory(UBYTE(mOwnNumber), UBYTE(mSelfKeyFlag), selfKeyed);
    mProcessor->SetFlagMemory(UBYTE(mOwnNumber), UBYTE(mStereoFlag), stereo);
}

cSideChainSelectIntermediate::cSideChainSelectIntermediate(const char* name, const char* blockName,
                                                           const char* partnerName)
    : cNetObject(name, 1, false, false)
{
    CreateAssignments(blockName, partnerName);
}

cSideChainSelectIntermediate::~cSideChainSelectIntermediate()
{
    EndBlockLinks(GetName());
    Unregister();
}

void cSideChainSelectIntermediate::CreateAssignments(const char* blockName, const char* partnerName)
{
    const char* self = GetName();
    if (!self || !blockName)
        return;
    // The block's source feeds this object, and this object feeds the partner if one is named.
    // Without a partner the first link stands alone.
    QueueBlockLink(blockName, M_SOURCE, self, M_SOURCE, true, false, true);
    if (partnerName)
        QueueBlockLink(self, M_SOURCE, partnerName, M_SOURCE, false, false, false);
}

void cSideChainSelectIntermediate::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod != M_SOURCE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!PayloadFits(message, SOURCE_LENGTH, GetName()))
        return;
    // The copy is taken before the message is passed on and stays 0, 0 until the first source
    // message arrives.
    mSourceType = message.GetDataBufferUBYTE(0);
    mSourceNumber = message.GetDataBufferUBYTE(1);
    InformOtherObjects(message);
}

void cSideChainSelectIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                                   UWORD sourceMethod)
{
    if (sourceMethod != M_SOURCE) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // Answered from the local copy, without asking the block.
    PrepareAnswer(mMessage, connectionId, handle, destinationMethod, mHandle, SOURCE_LENGTH);
    mMessage.SetDataBufferUBYTE(UBYTE(mSourceType), 0);
    mMessage.SetDataBufferUBYTE(mSourceNumber, 1);
    SyscallSendMessage(mMessage);
}
