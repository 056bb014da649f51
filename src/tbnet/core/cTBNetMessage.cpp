/*
 * Holds one message: its addressing fields and a byte buffer it owns, copied deeply. Length is
 * what the message carries, capacity what the buffer can hold, and length never exceeds capacity.
 * Numbers are stored high byte first, whatever the machine's own order. The setters and plain
 * getters neither check the offset nor change the length, so SetLength or the constructor must
 * have made room first.
 */
#include "cTBNetMessage.h"

#include <cstring>

cTBNetMessage::cTBNetMessage()
    : mConnectionId(INVALID_CONNECTION)
    , mDestination(INVALID_HANDLE)
    , mSource(0)
    , mMethod(0)
    , mLength(0)
    , mCapacity(0)
    , mBuffer(nullptr)
{
}

cTBNetMessage::cTBNetMessage(UWORD length)
    : cTBNetMessage()
{
    if (length > 0) {
        mBuffer = new UBYTE[length];
        mLength = length;
        mCapacity = length;
    }
}

// The copy's buffer fits the length, not the capacity: a 256-byte message set to length 20 is
// copied into 20 bytes.
cTBNetMessage::cTBNetMessage(const cTBNetMessage& other)
    : mConnectionId(other.mConnectionId)
    , mDestination(other.mDestination)
    , mSource(other.mSource)
    , mMethod(other.mMethod)
    , mUserRequest(other.mUserRequest)
    , mLength(other.mLength)
    , mCapacity(other.mLength)
    , mBuffer(nullptr)
{
    if (mLength > 0) {
        mBuffer = new UBYTE[mLength];
        memcpy(mBuffer, other.mBuffer, mLength);
    }
}

cTBNetMessage& cTBNetMessage::operator=(const cTBNetMessage& other)
{
    if (this == &other)
        return *this;
    mConnectionId = other.mConnectionId;
    mDestination = other.mDestination;
    mSource = other.mSource;
    mMethod = other.mMethod;
    mUserRequest = other.mUserRequest;
    // A buffer that is large enough is kept, so the capacity may stay above the new length.
    if (other.mLength > mCapacity) {
        delete[] mBuffer;
        mBuffer = new UBYTE[other.mLength];
        mCapacity = other.mLength;
    }
    mLength = other.mLength;
    if (mLength > 0)
        memcpy(mBuffer, other.mBuffer, mLength);
    return *this;
}

cTBNetMessage::~cTBNetMessage()
{
    delete[] mBuffer;
}

UWORD cTBNetMessage::SetLength(UWORD length)
{
    // Growing past the capacity discards the old contents and leaves the new bytes uninitialised,
    // so set the length before filling in data. Shrinking keeps buffer and capacity: going from
    // 256 to 20 and back allocates nothing.
    if (length > mCapacity) {
        delete[] mBuffer;
        mBuffer = new UBYTE[length];
        mCapacity = length;
    }
    mLength = length;
    return mLength;
}

void cTBNetMessage::SetDataBufferUBYTE(UBYTE value, int offset)
{
    mBuffer[offset] = value;
}

void cTBNetMessage::SetDataBufferSBYTE(signed char value, int offset)
{
    mBuffer[offset] = UBYTE(value);
}

void cTBNetMessage::SetDataBufferUWORD(UWORD value, int offset)
{
    // 0x1234 at offset 4 puts 0x12 in byte 4 and 0x34 in byte 5.
    mBuffer[offset] = UBYTE(value >> 8);
    mBuffer[offset + 1] = UBYTE(value);
}

void cTBNetMessage::SetDataBufferSWORD(SWORD value, int offset)
{
    SetDataBufferUWORD(UWORD(value), offset);
}

void cTBNetMessage::SetDataBufferULONG(ULONG value, int offset)
{
    mBuffer[offset] = UBYTE(value >> 24);
    mBuffer[offset + 1] = UBYTE(value >> 16);
    mBuffer[offset + 2] = UBYTE(value >> 8);
    mBuffer[offset + 3] = UBYTE(value);
}

void cTBNetMessage::SetDataBufferSLONG(SLONG value, int offset)
{
    SetDataBufferULONG(ULONG(value), offset);
}

void cTBNetMessage::SetDataBufferString(const char* value, int offset)
{
    // The closing NUL is stored too, so "abc" needs four bytes from offset on.
    memcpy(mBuffer + offset, value, strlen(value) + 1);
}

UBYTE cTBNetMessage::GetDataBufferUBYTE(int offset) const
{
    return mBuffer[offset];
}

signed char cTBNetMessage::GetDataBufferSBYTE(int offset) const
{
    return static_cast<signed char>(mBuffer[offset]);
}

UWORD cTBNetMessage::GetDataBufferUWORD(int offset) const
{
    return UWORD((UWORD(mBuffer[offset]) << 8) | mBuffer[offset + 1]);
}

SWORD cTBNetMessage::GetDataBufferSWORD(int offset) const
{
    return static_cast<SWORD>(GetDataBufferUWORD(offset));
}

ULONG cTBNetMessage::GetDataBufferULONG(int offset) const
{
    // Each byte is widened before the shift; a plain UBYTE would be promoted to signed int, and
    // 0x80 shifted by 24 would reach its sign bit.
    return (ULONG(mBuffer[offset]) << 24) | (ULONG(mBuffer[offset + 1]) << 16)
         | (ULONG(mBuffer[offset + 2]) << 8) | ULONG(mBuffer[offset + 3]);
}

SLONG cTBNetMessage::GetDataBufferSLONG(int offset) const
{
    return static_cast<SLONG>(GetDataBufferULONG(offset));
}

const char* cTBNetMessage::GetDataBufferString(int offset) const
{
    // Points into the buffer, so it is valid only until the buffer is replaced or the message
    // destroyed.
    return reinterpret_cast<const char*>(mBuffer + offset);
}

const char* cTBNetMessage::GetBoundedString(int offset) const
{
    if (offset < 0 || offset >= int(mLength) || !mBuffer)
        return nullptr;
    // The search stops at the length, not the capacity, so stale bytes beyond it cannot end the
    // string: with length 8 and offset 5 only bytes 5 to 7 are searched.
    const void* nul = memchr(mBuffer + offset, 0, size_t(mLength - offset));
    return nul ? reinterpret_cast<const char*>(mBuffer + offset) : nullptr;
}
