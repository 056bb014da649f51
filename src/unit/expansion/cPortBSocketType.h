#pragma once
// "Port B Socket Type": the input socket type of each of the option slot's
// 128 channels, parameter 0x1000 + channel. Stored as 32-bit values, carried
// on the network as one UBYTE. Clients may write a type (the object network
// lets any subscriber set a parameter); the new type is informed to the
// other subscribers. Syscall thread, or under the dispatch lock.

#include "cNetObject.h"

enum eInputSocketType : ULONG {
    INPUT_SOCKET_NONE = 0,
    INPUT_SOCKET_DIGITAL = 1,
    INPUT_SOCKET_ANALOGUE = 2,
    // The inputs of a Deluxe mic-pre card of an expander behind a Tandem card.
    INPUT_SOCKET_DELUXE_MIC_PRE = 3
};

class cPortBSocketType : public cNetObject
{
public:
    static constexpr int NUMBER_OF_CHANNELS = 128;

    explicit cPortBSocketType(const char* name);
    ~cPortBSocketType() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // Channel 128 or above is traced and ignored; an unchanged type sends
    // nothing.
    void SetInputSocketType(UBYTE channel, eInputSocketType type);
    ULONG GetSocketType(int channel) const
    {
        return channel >= 0 && channel < NUMBER_OF_CHANNELS ? mTypes[channel] : 0;
    }

protected:
    // Called with the channel just before and just after its stored type is
    // written: by SetInputSocketType only on a change, by a network set
    // always.
    virtual void SocketTypeAboutToChange(UBYTE channel);
    virtual void SocketTypeChanged(UBYTE channel);

private:
    ULONG mTypes[NUMBER_OF_CHANNELS] = {};
    cTBNetMessage mMessage;
};
