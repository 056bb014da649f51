/*
 * Keeps the invert flags in three storage arrays that are addressed as one run of indexes, so a
 * flag's index is its parameter number less PARAMETER_BASE. Parameter writes, status recalls and
 * resets go through StoreFlag, which picks the array and tells the mapper; subscribers are
 * informed afterwards. Messages built here share mMessage, so each must be filled and sent before
 * the next is begun.
 */
#include "cOutputPolarity.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cNonVolatileStorageManager.h"

#include <cstring>

cOutputPolarityMapper::~cOutputPolarityMapper() = default;

// The sentinels guard the flags: when their check fails, the flags are cleared and both sentinels
// written, so that the next start can accept the block. The mapper is not told of the loaded flags
// here.
cOutputPolarity::cOutputPolarity(const char* name, cNonVolatileStorageManager& storage,
                                 cOutputPolarityMapper* mapper)
    : cNetObject(name, NUMBER_OF_FLAGS, false, false), mMapper(mapper)
{
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mLocal = static_cast<UBYTE*>(storage.AllocateBBSRAM(LOCAL_OUTPUTS));
    mTandem = static_cast<UBYTE*>(storage.AllocateBBSRAM(TANDEM_OUTPUTS));
    mPortB = static_cast<UBYTE*>(storage.AllocateBBSRAM(PORTB_OUTPUTS));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    if (!storage.AreSentinelsCorrect(mBeginSentinel, BEGIN_SENTINEL, mEndSentinel, END_SENTINEL,
                                     "Output Polarity")) {
        std::memset(mLocal, 0, LOCAL_OUTPUTS);
        std::memset(mTandem, 0, TANDEM_OUTPUTS);
        std::memset(mPortB, 0, PORTB_OUTPUTS);
        *mBeginSentinel = BEGIN_SENTINEL;
        *mEndSentinel = END_SENTINEL;
    }
    // A stored byte other than 0 or 1 reads as set.
    for (int i = 0; i < NUMBER_OF_FLAGS; ++i)
        *Flag(i) = *Flag(i) ? 1 : 0;
}

cOutputPolarity::~cOutputPolarity()
{
    Unregister();
}

// The index is not checked, so callers must keep it within 0..267. Index 150 is beyond the 12
// local and 128 Tandem flags and gives mPortB[10].
UBYTE* cOutputPolarity::Flag(int index) const
{
    if (index < LOCAL_OUTPUTS)
        return mLocal + index;
    if (index < LOCAL_OUTPUTS + TANDEM_OUTPUTS)
        return mTandem + (index - LOCAL_OUTPUTS);
    return mPortB + (index - LOCAL_OUTPUTS - TANDEM_OUTPUTS);
}

// Splits the index at the same borders as Flag. The offset within a kind is at most 127, so the
// cast to UBYTE loses nothing.
void cOutputPolarity::StoreFlag(int index, bool inverted)
{
    if (index < LOCAL_OUTPUTS)
        NewLocalOutputPolarity(UBYTE(index), inverted);
    else if (index < LOCAL_OUTPUTS + TANDEM_OUTPUTS)
        NewTandemPolarity(UBYTE(index - LOCAL_OUTPUTS), inverted);
    else
        NewPortBPolarity(UBYTE(index - LOCAL_OUTPUTS - TANDEM_OUTPUTS), inverted);
}

// The flag is stored before the mapper is told, so a mapper that reads it back sees the new value.
// Without a mapper the flag is just stored.
void cOutputPolarity::NewLocalOutputPolarity(UBYTE output, bool inverted)
{
    if (output < LOCAL_OUTPUTS)
        mLocal[output] = BoolToUBYTE(inverted);
    if (mMapper)
        mMapper->NewLocalOutputPolarity(output, inverted);
}

void cOutputPolarity::NewTandemPolarity(UBYTE output, bool inverted)
{
    if (output < TANDEM_OUTPUTS)
        mTandem[output] = BoolToUBYTE(inverted);
    if (mMapper)
        mMapper->NewTandemPolarity(output, inverted);
}

void cOutputPolarity::NewPortBPolarity(UBYTE output, bool inverted)
{
    if (output < PORTB_OUTPUTS)
        mPortB[output] = BoolToUBYTE(inverted);
    if (mMapper)
        mMapper->NewPortBPolarity(output, inverted);
}

// Needs the flag stored beforehand, since the value is read back from storage. The parameter
// number goes out as the method.
void cOutputPolarity::InformFlag(int index)
{
    mMessage.SetLength(1);
    mMessage.SetDataBufferUBYTE(*Flag(index), 0);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = UWORD(PARAMETER_BASE + index);
    InformOtherObjects(mMessage);
}

void cOutputPolarity::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method >= PARAMETER_BASE && method < PARAMETER_BASE + NUMBER_OF_FLAGS) {
        if (!message.HasBytes(0, 1)) {
            TRACE_ERR("%s: write to 0x%X refused, empty payload", GetName(), unsigned(method));
            return;
        }
        // Method 4108 gives index 12, which is Tandem output 0. The sender's own message is then
        // relayed, even if the flag did not change.
        StoreFlag(method - PARAMETER_BASE, UBYTEToBool(message.GetDataBufferUBYTE(0)));
        InformOtherObjects(message);
        return;
    }
    switch (method) {
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        break;
    // The recall filter stops this form of recall; the plain one above ignores mSafe.
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSafe)
            SetStatus(message);
        break;
    case M_ALL_GET_CURRENT_STORE:
        GetStatus(message);
        break;
    case M_ALL_COPY_DEFAULT_TO_CURRENT_STORE:
        Reset();
        break;
    default:
        cNetObject::EntrypointMessage(message);
        break;
    }
}

void cOutputPolarity::GetStatus(const cTBNetMessage& request)
{
    mMessage.SetLength(STATUS_LENGTH);
    mMessage.SetDataBufferUBYTE(1, 0);
    for (int i = 0; i < NUMBER_OF_FLAGS; ++i)
        mMessage.SetDataBufferUBYTE(*Flag(i), 1 + i);
    mMessage.mConnectionId = request.mConnectionId;
    mMessage.mDestination = request.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    SyscallSendMessage(mMessage);
}

// Length and version are checked before the first store, so a refused blob changes nothing. Flags
// that already match are skipped, which spares the mapper and the subscribers needless work.
void cOutputPolarity::SetStatus(const cTBNetMessage& message)
{
    if (!message.HasBytes(0, STATUS_LENGTH)) {
        TRACE_ERR("%s: status of %d bytes ignored, %d needed", GetName(), int(message.GetLength()),
                  STATUS_LENGTH);
        return;
    }
    if (message.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Version number mismatch");
        return;
    }
    for (int i = 0; i < NUMBER_OF_FLAGS; ++i) {
        const UBYTE received = message.GetDataBufferUBYTE(1 + i);
        const bool inverted = UBYTEToBool(received);
        if (inverted == (*Flag(i) != 0))
            continue;
        StoreFlag(i, inverted);
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(received, 0);
        mMessage.mConnectionId = INVALID_CONNECTION;
        mMessage.mDestination = INVALID_HANDLE;
        mMessage.mSource = mHandle;
        mMessage.mMethod = UWORD(PARAMETER_BASE + i);
        InformOtherObjects(mMessage);
    }
}

void cOutputPolarity::Reset()
{
    // Local and Tandem flags only when set; every Port B flag regardless.
    for (int i = 0; i < NUMBER_OF_FLAGS; ++i) {
        // Index 139, the last Tandem flag, is skipped when 0; index 140 is stored and informed
        // whatever its value.
        if (i < LOCAL_OUTPUTS + TANDEM_OUTPUTS && *Flag(i) == 0)
            continue;
        StoreFlag(i, false);
        InformFlag(i);
    }
}

// Sends the current flag to one object, under the method that object asked for. The range check
// must come first because Flag does not test its index.
void cOutputPolarity::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                      UWORD sourceMethod)
{
    if (sourceMethod < PARAMETER_BASE || sourceMethod >= PARAMETER_BASE + NUMBER_OF_FLAGS) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    mMessage.SetLength(1);
    mMessage.SetDataBufferUBYTE(*Flag(sourceMethod - PARAMETER_BASE), 0);
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}
