#pragma once
// The MIDI port of a cMIDIManager: a byte queue each way. The port's own
// thread fills and drains it; the manager calls both operations on the
// syscall thread, so an implementation locks its own buffers.

#include "TBNetTypes.h"

class cAbstractMIDISendReceiver
{
public:
    // The most GetData may hand over in one call (the manager's receive
    // buffer).
    static constexpr UWORD MAX_RECEIVE = 1024;

    virtual ~cAbstractMIDISendReceiver() = default;

    // Copies at most MAX_RECEIVE received bytes into buffer and returns how
    // many.
    virtual UWORD GetData(UBYTE* buffer) = 0;
    // Queues length bytes for sending.
    virtual void SendData(const UBYTE* data, UWORD length) = 0;
};
