/*
 * Presents five fixed parameter values to whatever is linked to it. A new subscriber is sent the
 * fixed value, and a write leaves the table as it is, causing a correction only when its value
 * differs.
 */
#include "cZerodBInput.h"

#include "Syscall.h"
#include "TBNetTrace.h"

namespace {

struct sFixedValue {
    UBYTE mSize; // bytes on the wire
    UWORD mValue;
};

// Indexed by method - PARAMETER_BASE, so the rows must stay in parameter order.
constexpr sFixedValue FIXED_VALUES[cZerodBInput::NUMBER_OF_PARAMETERS] = {
    {2, 0x9400}, {1, 0}, {1, 1}, {2, 0x8000}, {2, 0}};

} // namespace

cZerodBInput::cZerodBInput(const char* name) : cNetObject(name, NUMBER_OF_PARAMETERS, false, false) {}

cZerodBInput::~cZerodBInput()
{
    Unregister();
}

void cZerodBInput::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method < PARAMETER_BASE || method >= PARAMETER_BASE + NUMBER_OF_PARAMETERS) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    const sFixedValue& fixed = FIXED_VALUES[method - PARAMETER_BASE];
    if (!message.HasBytes(0, fixed.mSize)) {
        TRACE_ERR("%s: write to 0x%X refused, %d bytes of %d", GetName(), unsigned(method),
                  int(message.GetLength()), int(fixed.mSize));
        return;
    }
    const UWORD received =
        fixed.mSize == 2 ? message.GetDataBufferUWORD(0) : message.GetDataBufferUBYTE(0);
    // A matching write ends here, so an echoed correction causes no further message.
    if (received == fixed.mValue)
        return;
    // A write of 0x8000 to the first parameter, for example, sends out 0x9400. Working on a copy
    // leaves the caller's message as it came.
    mMessage = message;
    if (fixed.mSize == 2)
        mMessage.SetDataBufferUWORD(fixed.mValue, 0);
    else
        mMessage.SetDataBufferUBYTE(UBYTE(fixed.mValue), 0);
    InformOtherObjects(mMessage);
}

// The value goes out under destinationMethod, so the subscriber receives it as its own parameter.
void cZerodBInput::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                   UWORD sourceMethod)
{
    if (sourceMethod < PARAMETER_BASE || sourceMethod >= PARAMETER_BASE + NUMBER_OF_PARAMETERS)
        return;
    const sFixedValue& fixed = FIXED_VALUES[sourceMethod - PARAMETER_BASE];
    mMessage.SetLength(fixed.mSize);
    if (fixed.mSize == 2)
        mMessage.SetDataBufferUWORD(fixed.mValue, 0);
    else
        mMessage.SetDataBufferUBYTE(UBYTE(fixed.mValue), 0);
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = destinationMethod;
    SyscallSendMessage(mMessage);
}
