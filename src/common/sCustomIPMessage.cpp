/*
 * Moves a custom IP record between its fields and a caller-sized message. Both directions check
 * the available bytes before changing anything, and advance position so that records can follow
 * one another.
 */
#include "sCustomIPMessage.h"

#include "TBNetTrace.h"
#include "cTBNetMessage.h"

#include <cstring>

void sCustomIPMessage::SetAddress(const char* text)
{
    std::memset(mAddress, 0, sizeof(mAddress));
    // strncpy may fill all 16 bytes without adding a NUL; the 17th byte, cleared above, then ends
    // the text.
    if (text)
        std::strncpy(mAddress, text, ADDRESS_LENGTH);
}

bool sCustomIPMessage::PackMessage(cTBNetMessage& message, int& position) const
{
    // Clamped so that the copy below never reads past mBytes, whatever mLength holds.
    const int length = mLength > MAX_LENGTH ? MAX_LENGTH : mLength;
    if (!message.HasBytes(position, HEADER_LENGTH + length))
        return false;
    message.SetDataBufferUBYTE(UBYTE(mSendType), position);
    std::memcpy(message.GetDataBuffer() + position + 1, mAddress, ADDRESS_LENGTH);
    message.SetDataBufferUWORD(mPort, position + 1 + ADDRESS_LENGTH);
    message.SetDataBufferUBYTE(UBYTE(length), position + 3 + ADDRESS_LENGTH);
    if (length)
        std::memcpy(message.GetDataBuffer() + position + HEADER_LENGTH, mBytes, size_t(length));
    position += HEADER_LENGTH + length;
    return true;
}

bool sCustomIPMessage::FromMessage(const cTBNetMessage& message, int& position)
{
    if (!message.HasBytes(position, HEADER_LENGTH)) {
        TRACE_ERR("Custom IP record of %d bytes at %d refused", int(message.GetLength()), position);
        return false;
    }
    const int length = message.GetDataBufferUBYTE(position + 3 + ADDRESS_LENGTH);
    // A length above 49 skips this test because none of its bytes will be read; it is dealt with
    // after the header.
    if (length <= MAX_LENGTH && !message.HasBytes(position + HEADER_LENGTH, length)) {
        TRACE_ERR("Custom IP record of length %d longer than its message (%d bytes)", length,
                  int(message.GetLength()));
        return false;
    }
    mSendType = message.GetDataBufferUBYTE(position);
    std::memset(mAddress, 0, sizeof(mAddress));
    std::memcpy(mAddress, message.GetDataBuffer() + position + 1, ADDRESS_LENGTH);
    mPort = message.GetDataBufferUWORD(position + 1 + ADDRESS_LENGTH);
    position += HEADER_LENGTH;
    // Cleared first, so a shorter message leaves no bytes of the previous one behind it.
    std::memset(mBytes, 0, sizeof(mBytes));
    if (length > MAX_LENGTH) {
        TRACE_ERR("Length %d greater max allowed string length", length);
        mLength = 0;
        return true;
    }
    mLength = UBYTE(length);
    if (length)
        std::memcpy(mBytes, message.GetDataBuffer() + position, size_t(length));
    position += length;
    return true;
}
