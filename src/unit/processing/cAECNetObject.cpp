/*
 * Keeps one channel's eight values in non-volatile storage, forwards them to the controller's
 * command queue and tells linked objects about changes. A parameter message or a status blob
 * passes through StoreWireValue, which decodes it into the stored form. QueueValue then reads the
 * stored form and widens it for the queue, while GetWireValue encodes it again for replies and
 * informs. The storage pointers are the shared state, so the constructor claims and checks them
 * before it queues the first values.
 */
#include "cAECNetObject.h"

#include "ParameterEncodings.h"
#include "ProcessingMessages.h"
#include "TBNetTrace.h"
#include "cAECController.h"
#include "audio/cUSBDriverBase.h"
#include "cNonVolatileStorageManager.h"

using namespace nProcessingMessages;
using namespace AECHostCommunication;

namespace {
// Host command of value n; also the order in which a channel's values go
// out: 2, 1, 3, 4, 6, 7, 8, 5.
const eHostCommand COMMANDS[cAECNetObject::NUMBER_OF_VALUES] = {
    HOST_VALUE_0, HOST_VALUE_1, HOST_VALUE_2, HOST_VALUE_3, HOST_VALUE_4, HOST_VALUE_5, HOST_VALUE_6, HOST_VALUE_7};
// Defaults of values 2 to 6: entry i belongs to value i + 2.
const UWORD DEFAULTS[5] = {20, 500, 65, 2, 5};
} // namespace

cAECNetObject::cAECNetObject(cNonVolatileStorageManager& storage, cAECController* controller, UBYTE channel,
                             const char* name)
    : cNetObject(name, NUMBER_OF_VALUES, false, false)
    , mController(controller)
    , mChannel(channel)
{
    // The claims run from sentinel to sentinel. Another order or size would make these pointers
    // read other fields of a block that is already stored.
    mBeginSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mValue0 = static_cast<UBYTE*>(storage.AllocateBBSRAM(sizeof(UBYTE)));
    mValue1 = static_cast<SWORD*>(storage.AllocateBBSRAM(sizeof(SWORD)));
    for (UWORD*& v : mValues2To6)
        v = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    mValue7 = static_cast<SWORD*>(storage.AllocateBBSRAM(sizeof(SWORD)));
    mEndSentinel = static_cast<UWORD*>(storage.AllocateBBSRAM(sizeof(UWORD)));
    // A block that fails the check gets its values first and its sentinels last, so a start cut
    // short in between does not mark a half-filled block as good.
    if (!storage.AreSentinelsCorrect(mBeginSentinel, SENTINEL_BEGINNING, mEndSentinel, SENTINEL_END, name)) {
        LoadDefaults();
        *mBeginSentinel = SENTINEL_BEGINNING;
        *mEndSentinel = SENTINEL_END;
    }
    // The module gets the whole configuration after every start.
    QueueAllValues();
}

cAECNetObject::~cAECNetObject()
{
    Unregister();
}

void cAECNetObject::LoadDefaults()
{
    *mValue0 = 0;
    *mValue1 = -4608;
    for (int i = 0; i < 5; ++i)
        *mValues2To6[i] = DEFAULTS[i];
    *mValue7 = GAIN_OFF;
}

UWORD cAECNetObject::GetWireValue(int n) const
{
    // Values 1 and 7 are stored as signed gains and need encoding; the others travel as stored. An
    // n outside 0 to 7 yields 0.
    switch (n) {
    case 0:
        return *mValue0;
    case 1:
        return GainToUWORD(*mValue1);
    case 7:
        return GainToUWORD(*mValue7);
    default:
        return n > 1 && n < 7 ? *mValues2To6[n - 2] : 0;
    }
}

void cAECNetObject::StoreWireValue(int n, UWORD wire)
{
    // Here n is not checked: the default branch indexes with n - 2, so callers must pass 0 to 7.
    switch (n) {
    case 0:
        *mValue0 = BoolToUBYTE(UBYTEToBool(UBYTE(wire)));
        break;
    case 1:
        *mValue1 = UWORDToGain(wire);
        break;
    case 7:
        *mValue7 = UWORDToGain(wire);
        break;
    default:
        *mValues2To6[n - 2] = wire;
        break;
    }
}

void cAECNetObject::QueueValue(int n)
{
    // Without a controller the values are still stored and published; just the command is skipped.
    if (!mController)
        return;
    // Signed values widen through SLONG to keep their sign: the default -4608 of value 1 is queued
    // as 0xFFFFEE00.
    ULONG value = 0;
    if (n == 0)
        value = *mValue0 ? 1 : 0;
    else if (n == 1)
        value = ULONG(SLONG(*mValue1)); // sign-extended
    else if (n == 7)
        value = ULONG(SLONG(*mValue7));
    else
        value = *mValues2To6[n - 2];
    mController->AddCommandToQueue(mChannel, COMMANDS[n], value);
}

void cAECNetObject::QueueAllValues()
{
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7})
        QueueValue(n);
}

void cAECNetObject::SetStatus(const cTBNetMessage& message)
{
    // Checked before the first read, so a short or foreign blob changes nothing.
    if (message.GetLength() < STATUS_SIZE) {
        TRACE_ERR("Problem with message length");
        return;
    }
    if (message.GetDataBufferUBYTE(0) != AEC_VERSION1) {
        TRACE_ERR("Mismatched version numbers");
        return;
    }
    StoreWireValue(0, message.GetDataBufferUBYTE(1));
    // Value n sits at byte 2 + 2 * (n - 1): value 1 at 2, value 7 at 14, which fills the 16 bytes.
    for (int n = 1; n < NUMBER_OF_VALUES; ++n)
        StoreWireValue(n, message.GetDataBufferUWORD(2 + 2 * (n - 1)));
    QueueAllValues();
    for (int n = 0; n < NUMBER_OF_VALUES; ++n) {
        if (n == 0)
            InformUBYTE(*this, mMessage, PARAMETER_BASE, *mValue0);
        else
            InformUWORD(*this, mMessage, UWORD(PARAMETER_BASE + n), GetWireValue(n));
    }
}

void cAECNetObject::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method >= PARAMETER_BASE && method < PARAMETER_BASE + NUMBER_OF_VALUES) {
        const int n = method - PARAMETER_BASE;
        // Value 0 is one byte on the wire, the others are two.
        if (!HasLength(*this, message, n == 0 ? 1 : 2))
            return;
        StoreWireValue(n, n == 0 ? message.GetDataBufferUBYTE(0) : message.GetDataBufferUWORD(0));
        QueueValue(n);
        InformOtherObjects(message);
        return;
    }
    switch (method) {
    case M_ALL_SET_CURRENT_STORE:
        SetStatus(message);
        return;
    case M_ALL_GET_CURRENT_STORE: {
        UBYTE blob[STATUS_SIZE];
        blob[0] = AEC_VERSION1;
        blob[1] = *mValue0;
        for (int n = 1; n < NUMBER_OF_VALUES; ++n)
            PutUWORD(blob + 2 + 2 * (n - 1), GetWireValue(n));
        Reply(*this, mMessage, message, blob, STATUS_SIZE);
        return;
    }
    case M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED:
        if (!mSceneSafe)
            SetStatus(message);
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cAECNetObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    // The range check keeps n within 0 to 7; other methods are traced and get no answer.
    if (sourceMethod < PARAMETER_BASE || sourceMethod >= PARAMETER_BASE + NUMBER_OF_VALUES) {
        TRACE_ERR("No matching method at this level.");
        return;
    }
    const int n = sourceMethod - PARAMETER_BASE;
    if (n == 0)
        SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod, *mValue0);
    else
        SendUWORD(*this, mMessage, connectionId, handle, destinationMethod, GetWireValue(n));
}
