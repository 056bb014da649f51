#pragma once
// Receive side of a TBNet connection: recovers frames from arbitrary chunks
// of bytes, whether they came off a TCP stream or out of UDP datagrams.
//
// Message frame (12 bytes + N, 16-bit fields big-endian):
//   F0 | ConnectionId | Destination | Source | Method | N | data[N] | F7
// Utility frame (4 bytes + N):
//   E0 | N | payload[N] | E7
// Utility payloads: 01 03 PH PL Hello, 02 03 PH PL HelloAck (PH PL the
// sender's UDP port), "BYE", and 03 the keep-alive.
//
// The parser runs on the connection's own thread and takes no lock. Its
// state persists between chunks (and between datagrams).

#include "cTBNetMessage.h"

// Largest data a sender frames: a peer whose frame position is 16 bits wide
// can parse position 10 + N only up to 65535.
constexpr ULONG MAX_FRAME_MESSAGE_DATA = 65525;
// Largest utility payload (position N + 2 must fit in 16 bits at the peer).
constexpr ULONG MAX_FRAME_UTILITY_PAYLOAD = 65533;

constexpr UBYTE FRAME_MESSAGE_START = 0xF0;
constexpr UBYTE FRAME_MESSAGE_END = 0xF7;
constexpr UBYTE FRAME_UTILITY_START = 0xE0;
constexpr UBYTE FRAME_UTILITY_END = 0xE7;
constexpr ULONG FRAME_MESSAGE_OVERHEAD = 12;
constexpr ULONG FRAME_UTILITY_OVERHEAD = 4;

// First bytes of the utility payloads.
constexpr UBYTE UTILITY_HELLO = 0x01;
constexpr UBYTE UTILITY_HELLO_ACK = 0x02;
constexpr UBYTE UTILITY_KEEP_ALIVE = 0x03;
constexpr UBYTE TBNET_PROTOCOL_VERSION = 3;
constexpr UWORD UTILITY_HELLO_LENGTH = 4;

class cConnectionBase
{
public:
    cConnectionBase();
    virtual ~cConnectionBase();

    virtual void SendMessage(const cTBNetMessage& message) = 0;
    virtual void SendMessage(const UBYTE* payload, UWORD length) = 0;
    virtual void TBNetMessageReceived(cTBNetMessage& message) = 0;
    virtual void UtilMessageReceived(UBYTE* payload, UWORD length) = 0;
    virtual void CheckDisconnectMessage(UBYTE* payload, UWORD length) = 0;

    // Feeds a chunk of received bytes; frames may be split anywhere and a
    // chunk may hold several frames.
    void MessageReceived(const UBYTE* data, ULONG count);

    UWORD GetConnectionId() const { return mConnectionId; }
    // The serial of the connection this side belongs to, carried with every
    // message it posts, so that the registry drops what is left of it once
    // the connection ended. Set on the connection's thread before it reads.
    void SetSerial(unsigned long long serial) { mSerial = serial; }
    ULONG GetNumberOfMessagesReceived() const { return mMessagesReceived; }
    UWORD GetNumberOfBytesDiscarded() const { return mBytesDiscarded; }
    ULONG GetNumberOfFramesSent() const { return mFramesSent; }

protected:
    enum eReceiving : int32_t { RECEIVING_NOTHING = 0, RECEIVING_MESSAGE = 1, RECEIVING_UTILITY = 2 };

    // Each consumes from data and returns how many bytes it took; a frame
    // that ends or breaks returns the parser to RECEIVING_NOTHING. A broken
    // frame leaves its offending byte unconsumed so it is parsed again.
    ULONG StoringTBNetMessage(const UBYTE* data, ULONG count);
    ULONG StoringUtilMessage(const UBYTE* data, ULONG count);

    // What both connection kinds do with a parsed message: stamp it with
    // this connection's id (and, for a link request, the subscriber's
    // connection in its payload) and post it to the local registry.
    void DeliverToRegistry(cTBNetMessage& message);

    int32_t mReceivingMessageType = RECEIVING_NOTHING;
    // 32 bits wide, so position 10 + N never wraps whatever N a peer sends.
    ULONG mFramePosition = 0;
    UWORD mLengthAccumulator = 0;
    cTBNetMessage mReceivedMessage;
    UBYTE mHeader[8] = {};
    UBYTE* mUtilityPayload = nullptr;
    UWORD mUtilityPayloadCapacity = 0;
    UWORD mUtilityPayloadLength = 0;
    ULONG mMessagesReceived = 0;
    UWORD mBytesDiscarded = 0;
    ULONG mFramesSent = 0;
    bool mDisconnected = false;
    bool mDisconnectStarted = false;
    bool mDisconnectedLostComms = false;
    UWORD mConnectionId = INVALID_CONNECTION;
    unsigned long long mSerial = 0;

private:
    cConnectionBase(const cConnectionBase&) = delete;
    cConnectionBase& operator=(const cConnectionBase&) = delete;
};
