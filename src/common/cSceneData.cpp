/*
 * Holds scene bytes in one fixed allocation per object and moves them between objects, messages
 * and a device. mLength alone says how many bytes are valid; whatever lies behind it is ignored.
 * The message calls advance an offset owned by the caller, while the stream calls handle the whole
 * block at once.
 */
#include "cSceneData.h"

#include "DeviceBlocks.h"
#include "TBNetTrace.h"
#include "cTBNetMessage.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

// The new buffer is not initialised; the length of 0 marks all of it as not yet valid.
cSceneData::cSceneData()
    : mBuffer(new UBYTE[CAPACITY])
{
}

cSceneData::cSceneData(const cSceneData& other)
    : mBuffer(new UBYTE[CAPACITY])
{
    Copy(other);
}

cSceneData& cSceneData::operator=(const cSceneData& other)
{
    Copy(other);
    return *this;
}

cSceneData::~cSceneData()
{
    delete[] mBuffer;
}

void cSceneData::Copy(const cSceneData& other)
{
    // Copying onto itself would give memcpy overlapping ranges, which it does not allow. Only the
    // valid bytes are copied, into the buffer already owned.
    if (this == &other)
        return;
    mLength = other.mLength;
    if (mLength > 0)
        memcpy(mBuffer, other.mBuffer, mLength);
}

bool cSceneData::SetLength(ULONG length)
{
    // Only the length changes here. Raising it makes bytes valid that must already have been
    // written to the buffer.
    if (length > MAX_LENGTH)
        return false;
    mLength = length;
    return true;
}

bool cSceneData::operator==(const cSceneData& other) const
{
    return mLength == other.mLength && (mLength == 0 || memcmp(mBuffer, other.mBuffer, mLength) == 0);
}

void cSceneData::CreateTBNetMessage(cTBNetMessage& message, ULONG& offset) const
{
    // Testing the offset first keeps the unsigned subtraction from wrapping. With 80,000 bytes,
    // successive calls give 35,000, 35,000, 10,000 and then 0. A slice always fits the UWORD
    // length.
    const ULONG slice = offset < mLength ? std::min(mLength - offset, MESSAGE_SLICE) : 0;
    message.SetLength(UWORD(slice));
    if (slice > 0)
        memcpy(message.GetDataBuffer(), mBuffer + offset, slice);
    offset += slice;
}

bool cSceneData::UnpackTBNetMessage(const cTBNetMessage& message, ULONG& offset)
{
    const ULONG slice = message.GetLength();
    // Comparing with the room left avoids a sum that could overflow. At offset 385,000 there is
    // room for 15,000 bytes, so a slice of 35,000 is refused.
    if (offset > CAPACITY || slice > CAPACITY - offset) {
        TRACE_ERR("Scene data slice of %u bytes at offset %u passes the capacity of %u", unsigned(slice),
                  unsigned(offset), unsigned(CAPACITY));
        return false;
    }
    if (slice > 0)
        memcpy(mBuffer + offset, message.GetDataBuffer(), slice);
    offset += slice;
    return true;
}

bool cSceneData::Write(QIODevice& device) const
{
    // Shifts fix the byte order whatever the host uses: a length of 80,000 is written as 0, 1,
    // 0x38, 0x80.
    const UBYTE head[5] = {STREAM_VERSION, UBYTE(mLength >> 24), UBYTE(mLength >> 16), UBYTE(mLength >> 8),
                           UBYTE(mLength)};
    const UBYTE end = STREAM_END_MARKER;
    return WriteDeviceBlock(device, head, sizeof head) && WriteDeviceBlock(device, mBuffer, mLength)
        && WriteDeviceBlock(device, &end, 1);
}

bool cSceneData::Read(QIODevice& device)
{
    UBYTE version = 0;
    if (ReadDeviceBlock(device, &version, 1) != 1) {
        TRACE_ERR("Truncated Scene Required %d Actual %d", STREAM_OVERHEAD, 0);
        mLength = 0;
        return false;
    }
    // Returns before the buffer or mLength is touched, so the former data stays valid.
    if (version != STREAM_VERSION) {
        TRACE_ERR("Invalid Scene Data Version: %d", int(version));
        return false;
    }
    UBYTE field[4];
    const qint64 got = ReadDeviceBlock(device, field, sizeof field);
    if (got != qint64(sizeof field)) {
        TRACE_ERR("Truncated Scene Required %d Actual %d", int(sizeof field), int(got));
        mLength = 0;
        return false;
    }
    // The casts come before the shifts because a UBYTE would otherwise be promoted to a signed
    // int, and a high first byte would be shifted into its sign bit.
    const ULONG length = (ULONG(field[0]) << 24) | (ULONG(field[1]) << 16) | (ULONG(field[2]) << 8) | field[3];
    // The length field is outside input: it is checked against the fixed
    // buffer before a byte is read, and nothing is ever sized from it.
    if (length > MAX_LENGTH) {
        TRACE_ERR("Scene data length %u exceeds the maximum of %u", unsigned(length), unsigned(MAX_LENGTH));
        mLength = 0;
        return false;
    }
    // Straight into the buffer: a failure below empties the data anyway.
    const qint64 read = ReadDeviceBlock(device, mBuffer, length);
    if (read != qint64(length)) {
        TRACE_ERR("Truncated Scene Required %d Actual %d", int(length), int(read));
        mLength = 0;
        return false;
    }
    UBYTE end = 0;
    if (ReadDeviceBlock(device, &end, 1) != 1 || end != STREAM_END_MARKER) {
        TRACE_ERR("Invalid Scene SentinelData: %d, Bytes: %d", int(end), int(length));
        mLength = 0;
        return false;
    }
    // The length becomes valid only now, once the marker has shown that the bytes ended where the
    // length field said.
    mLength = length;
    return true;
}

QIODevice& operator<<(QIODevice& device, const cSceneData& data)
{
    // The result of Write is dropped here; a caller that must know about a failure calls Write
    // itself.
    data.Write(device);
    return device;
}

QIODevice& operator>>(QIODevice& device, cSceneData& data)
{
    data.Read(device);
    return device;
}
