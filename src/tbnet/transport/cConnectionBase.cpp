/*
 * Recovers frames from a run of bytes and hands the complete ones on. MessageReceived looks for a
 * start byte, then feeds the bytes that follow to the storing method for that frame kind until the
 * frame ends or breaks. Progress is kept in members, so a frame can continue in a later chunk. A
 * complete message goes to TBNetMessageReceived and a complete utility payload to
 * CheckDisconnectMessage, while DeliverToRegistry stamps a message with this connection's id and
 * posts it.
 */
#include "cConnectionBase.h"

#include "TBNetTrace.h"
#include "cRegistryRouter.h"

#include <algorithm>
#include <cstring>

extern cRegistryRouter* gRegistryRouter;

cConnectionBase::cConnectionBase() = default;

cConnectionBase::~cConnectionBase()
{
    delete[] mUtilityPayload;
}

// The loop always advances: a storing method that returns 0 on a broken frame has already reset
// the state, so the next pass consumes the offending byte as a start byte or as a discarded one.
void cConnectionBase::MessageReceived(const UBYTE* data, ULONG count)
{
    ULONG position = 0;
    while (position < count) {
        switch (mReceivingMessageType) {
        case RECEIVING_NOTHING: {
            const UBYTE byte = data[position++];
            if (byte == FRAME_MESSAGE_START) {
                mReceivingMessageType = RECEIVING_MESSAGE;
                mFramePosition = 0;
            } else if (byte == FRAME_UTILITY_START) {
                mReceivingMessageType = RECEIVING_UTILITY;
                mFramePosition = 0;
            } else {
                ++mBytesDiscarded;
            }
            break;
        }
        case RECEIVING_MESSAGE:
            position += StoringTBNetMessage(data + position, count - position);
            break;
        case RECEIVING_UTILITY:
            position += StoringUtilMessage(data + position, count - position);
            break;
        default:
            TRACE_ERR("Invalid mReceivingMessageType");
            mReceivingMessageType = RECEIVING_NOTHING;
            ++position;
            break;
        }
    }
}

// mFramePosition counts the bytes after F0: 0 to 7 are the header words, 8 and 9 the length N,
// then N data bytes and the delimiter at 10 + N. With N = 3 the data sits at 10 to 12 and F7 is
// expected at 13.
ULONG cConnectionBase::StoringTBNetMessage(const UBYTE* data, ULONG count)
{
    ULONG used = 0;
    while (used < count) {
        if (mFramePosition < 8) {
            mHeader[mFramePosition++] = data[used++];
            continue;
        }
        if (mFramePosition == 8) {
            // High byte first: 01 then 2C gives 0x012C, a length of 300.
            mLengthAccumulator = UWORD(data[used++] << 8);
            ++mFramePosition;
            continue;
        }
        if (mFramePosition == 9) {
            mLengthAccumulator = UWORD(mLengthAccumulator | data[used++]);
            ++mFramePosition;
            mReceivedMessage.mConnectionId = UWORD(mHeader[0] << 8 | mHeader[1]);
            mReceivedMessage.mDestination = UWORD(mHeader[2] << 8 | mHeader[3]);
            mReceivedMessage.mSource = UWORD(mHeader[4] << 8 | mHeader[5]);
            mReceivedMessage.mMethod = UWORD(mHeader[6] << 8 | mHeader[7]);
            // Must come before the data is copied, because growing the buffer discards its
            // contents.
            mReceivedMessage.SetLength(mLengthAccumulator);
            continue;
        }
        const ULONG dataEnd = 10 + ULONG(mLengthAccumulator);
        if (mFramePosition < dataEnd) {
            // Copies no more than the frame needs or the chunk holds. With N = 100 and 30 bytes
            // left, the position moves from 10 to 40 and the next chunk resumes there. With N = 0
            // this block is skipped.
            const ULONG take = std::min(dataEnd - mFramePosition, count - used);
            memcpy(mReceivedMessage.GetDataBuffer() + (mFramePosition - 10), data + used, take);
            used += take;
            mFramePosition += take;
            continue;
        }
        // Position 10 + N: the end delimiter.
        mReceivingMessageType = RECEIVING_NOTHING;
        mFramePosition = 0;
        if (data[used] != FRAME_MESSAGE_END) {
            TRACE_ERR("ERROR - Invalid TBNetMessage Data Packet! - No message delimiter mConnectionId = %d",
                      int(mConnectionId));
            return used; // the offending byte is parsed again as a possible start
        }
        ++used;
        ++mMessagesReceived;
        // The handler gets the parser's own message object, which the next frame overwrites, so
        // whatever must outlive the call has to be copied.
        TBNetMessageReceived(mReceivedMessage);
        return used;
    }
    return used;
}

// Positions count from the byte after E0: 0 and 1 hold N, the payload starts at 2 and the
// delimiter is at 2 + N. For "BYE", N is 3, the payload sits at 2 to 4 and E7 at 5.
ULONG cConnectionBase::StoringUtilMessage(const UBYTE* data, ULONG count)
{
    ULONG used = 0;
    while (used < count) {
        if (mFramePosition == 0) {
            mUtilityPayloadLength = UWORD(data[used++] << 8);
            ++mFramePosition;
            continue;
        }
        if (mFramePosition == 1) {
            mUtilityPayloadLength = UWORD(mUtilityPayloadLength | data[used++]);
            ++mFramePosition;
            if (mUtilityPayloadLength > 0
                && (!mUtilityPayload || mUtilityPayloadCapacity < mUtilityPayloadLength)) {
                // The old payload has been handled by now, so it is dropped without copying. The
                // buffer only grows, and N = 0 allocates nothing: the handler may then get a null
                // pointer and must go by the length.
                delete[] mUtilityPayload;
                mUtilityPayload = new UBYTE[mUtilityPayloadLength];
                mUtilityPayloadCapacity = mUtilityPayloadLength;
            }
            continue;
        }
        const ULONG payloadEnd = 2 + ULONG(mUtilityPayloadLength);
        if (mFramePosition < payloadEnd) {
            const ULONG take = std::min(payloadEnd - mFramePosition, count - used);
            memcpy(mUtilityPayload + (mFramePosition - 2), data + used, take);
            used += take;
            mFramePosition += take;
            continue;
        }
        mReceivingMessageType = RECEIVING_NOTHING;
        mFramePosition = 0;
        if (data[used] != FRAME_UTILITY_END) {
            TRACE_ERR("ERROR - Invalid Util Data Packet! - No message delimiter, mConnectionId = %d",
                      int(mConnectionId));
            return used;
        }
        ++used;
        // Each complete payload goes to the disconnect check; UtilMessageReceived is not called
        // from here.
        CheckDisconnectMessage(mUtilityPayload, mUtilityPayloadLength);
        return used;
    }
    return used;
}

void cConnectionBase::DeliverToRegistry(cTBNetMessage& message)
{
    if (message.mMethod == M_OBJECT_ADD_TO_INFORM_LIST
        || message.mMethod == M_OBJECT_REMOVE_FROM_INFORM_LIST) {
        // The first word of a link payload names the subscriber's
        // connection; from here it is the connection the message came on.
        if (message.GetLength() < LINK_PAYLOAD_LENGTH) {
            TRACE_ERR("Link request of %d bytes (method %d) on connection %d dropped",
                      int(message.GetLength()), int(message.mMethod), int(mConnectionId));
            return;
        }
        // The length check above keeps this unchecked write inside the payload.
        message.SetDataBufferUWORD(mConnectionId, 0);
    }
    // Replaces whatever id the peer put in the frame with the one this side uses.
    message.mConnectionId = mConnectionId;
    // Without a router the message is dropped silently.
    if (gRegistryRouter)
        gRegistryRouter->PostConnectionMessage(message, mSerial);
}
