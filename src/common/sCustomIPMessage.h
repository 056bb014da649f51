#pragma once
// One user-defined message that a recalled scene sends by TCP or UDP.
//
// Message form (big-endian), 20 + length bytes:
//   UBYTE send type (0 TCP, 1 UDP); 16 bytes address text, NUL-padded;
//   UWORD port; UBYTE length (0-49); length bytes.
//
// A plain record: copied freely between threads.

#include "TBNetTypes.h"

class cTBNetMessage;

struct sCustomIPMessage {
    enum eSendType : ULONG { TCP = 0, UDP = 1 };
    static constexpr int ADDRESS_LENGTH = 16;
    static constexpr int MAX_LENGTH = 49;
    static constexpr int HEADER_LENGTH = 1 + ADDRESS_LENGTH + 2 + 1;

    ULONG mSendType = TCP;
    // One byte more than the field, always NUL: a text filling all 16 bytes
    // still ends.
    char mAddress[ADDRESS_LENGTH + 1] = {};
    UWORD mPort = 0;
    UBYTE mLength = 0;
    UBYTE mBytes[MAX_LENGTH] = {};

    int GetMessageLength() const { return HEADER_LENGTH + mLength; }
    // Copies the first 16 bytes of text; the rest of the field is NUL.
    void SetAddress(const char* text);
    // Writes the record at position and advances it; false, writing
    // nothing, when the message is too short (size it first).
    bool PackMessage(cTBNetMessage& message, int& position) const;
    // Reads the record at position and advances it. A payload too short for
    // the fixed fields or for the message bytes is refused with a trace and
    // the record kept (false). A length above 49 is traced and stored as 0
    // with no bytes read, so nothing stale is ever sent (true).
    bool FromMessage(const cTBNetMessage& message, int& position);
};
