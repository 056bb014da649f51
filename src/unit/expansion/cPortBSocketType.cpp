/*
 * Keeps one input socket type per option-slot channel and shares it with network subscribers. A
 * local change and a network set both write the same array between the two change hooks, then tell
 * the subscribers. A new subscriber gets the stored value.
 */
#include "cPortBSocketType.h"

#include "TBNetTrace.h"
#include "processing/ProcessingMessages.h"

cPortBSocketType::cPortBSocketType(const char* name)
    : cNetObject(name, NUMBER_OF_CHANNELS, false, false)
{
}

cPortBSocketType::~cPortBSocketType()
{
    // Leaves the network while this class's array and overrides still exist; once the base
    // destructor runs, virtual calls no longer reach them.
    Unregister();
}

void cPortBSocketType::SocketTypeAboutToChange(UBYTE)
{
}

void cPortBSocketType::SocketTypeChanged(UBYTE)
{
}

void cPortBSocketType::SetInputSocketType(UBYTE channel, eInputSocketType type)
{
    if (channel >= NUMBER_OF_CHANNELS) {
        TRACE_ERR("Out-of-range ChannelNumber = %d", int(channel));
        return;
    }
    if (mTypes[channel] == ULONG(type))
        return;
    SocketTypeAboutToChange(channel);
    mTypes[channel] = ULONG(type);
    SocketTypeChanged(channel);
    nProcessingMessages::InformUBYTE(*this, mMessage, UWORD(PARAMETER_BASE + channel), UBYTE(type));
}

void cPortBSocketType::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    // Channel n is method PARAMETER_BASE + n, so PARAMETER_BASE + 127 is the last one handled
    // here; other methods belong to the base class.
    if (method < PARAMETER_BASE || method >= PARAMETER_BASE + NUMBER_OF_CHANNELS) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!nProcessingMessages::HasLength(*this, message, 1))
        return;
    const UBYTE channel = UBYTE(method - PARAMETER_BASE);
    SocketTypeAboutToChange(channel);
    mTypes[channel] = message.GetDataBufferUBYTE(0);
    SocketTypeChanged(channel);
    // Passes on the received message itself, so no new one is built.
    InformOtherObjects(message);
}

void cPortBSocketType::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                       UWORD sourceMethod)
{
    if (sourceMethod < PARAMETER_BASE || sourceMethod >= PARAMETER_BASE + NUMBER_OF_CHANNELS) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    nProcessingMessages::SendUBYTE(*this, mMessage, connectionId, handle, destinationMethod,
                                   UBYTE(mTypes[sourceMethod - PARAMETER_BASE]));
}
