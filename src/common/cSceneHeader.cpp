/*
 * Converts a scene's name, description and four flags to and from a message and a device stream.
 * All text set or received goes through CopyBounded, which leaves every field terminated and
 * zero-filled; comparison and both output forms rely on that. The two forms differ in layout: a
 * message carries the whole text fields, while the stream leaves out their last byte and adds a
 * version and an end marker. Incoming data is checked for length before any member changes.
 */
#include "cSceneHeader.h"

#include "DeviceBlocks.h"
#include "ParameterEncodings.h"
#include "TBNetTrace.h"
#include "cTBNetMessage.h"

#include <QIODevice>

#include <cstring>

namespace
{
// Copies at most size bytes of text up to its first NUL into a field of
// size + 1 bytes and zeroes the rest of the field, so that no earlier text
// lingers behind the NUL.
void CopyBounded(char* destination, const char* text, size_t size)
{
    // strnlen stops at size, so text without a NUL, as the stream may hold, is never read past its
    // field. Null text counts as empty.
    const size_t length = text ? strnlen(text, size) : 0;
    if (length > 0)
        memcpy(destination, text, length);
    // At least one byte is always left to zero, which is the terminator. With size 4, "abcdef"
    // becomes "abcd" and one NUL, while "ab" is followed by three.
    memset(destination + length, 0, size + 1 - length);
}

void CopyLatin1(char* destination, const QString& text, int size)
{
    // Latin-1 needs no more than one byte per QString unit, so cutting before the conversion
    // already keeps the result within size. The local array keeps the bytes alive until they are
    // copied.
    const QByteArray bytes = text.left(size).toLatin1();
    CopyBounded(destination, bytes.constData(), size_t(size));
}
} // namespace

void cSceneHeader::Reset()
{
    memset(mName, 0, sizeof mName);
    memset(mDescription, 0, sizeof mDescription);
    mLocked = false;
    mHasData = false;
    mFiltersSet = false;
    mHasEmbeddedRecall = false;
}

void cSceneHeader::SetName(const char* name)
{
    CopyBounded(mName, name, NAME_LENGTH);
}

void cSceneHeader::SetName(const QString& name)
{
    CopyLatin1(mName, name, NAME_LENGTH);
}

void cSceneHeader::SetDescription(const char* description)
{
    CopyBounded(mDescription, description, DESCRIPTION_LENGTH);
}

void cSceneHeader::SetDescription(const QString& description)
{
    CopyLatin1(mDescription, description, DESCRIPTION_LENGTH);
}

bool cSceneHeader::operator==(const cSceneHeader& other) const
{
    // strcmp needs the terminator that CopyBounded leaves in both texts.
    return strcmp(mName, other.mName) == 0 && strcmp(mDescription, other.mDescription) == 0
        && mLocked == other.mLocked && mHasData == other.mHasData && mFiltersSet == other.mFiltersSet
        && mHasEmbeddedRecall == other.mHasEmbeddedRecall;
}

void cSceneHeader::CreateTBNetMessage(cTBNetMessage& message) const
{
    // The length is set first, so that the payload has its full size before the fields are written
    // into it.
    message.SetLength(MESSAGE_LENGTH);
    UBYTE* out = message.GetDataBuffer();
    // Whole fields, so no stale bytes go out after a text's NUL.
    memcpy(out, mName, sizeof mName);
    memcpy(out + MESSAGE_DESCRIPTION_OFFSET, mDescription, sizeof mDescription);
    message.SetDataBufferUBYTE(BoolToUBYTE(mLocked), MESSAGE_FLAGS_OFFSET);
    message.SetDataBufferUBYTE(BoolToUBYTE(mHasData), MESSAGE_FLAGS_OFFSET + 1);
    message.SetDataBufferUBYTE(BoolToUBYTE(mFiltersSet), MESSAGE_FLAGS_OFFSET + 2);
    message.SetDataBufferUBYTE(BoolToUBYTE(mHasEmbeddedRecall), MESSAGE_FLAGS_OFFSET + 3);
}

bool cSceneHeader::UnpackTBNetMessage(const cTBNetMessage& message)
{
    // One check up front covers every fixed offset read below, and a short message leaves the
    // header as it was.
    if (!message.HasBytes(0, MESSAGE_LENGTH)) {
        TRACE_ERR("Scene header message too short: %d bytes, %d needed", int(message.GetLength()),
                  MESSAGE_LENGTH);
        return false;
    }
    const char* in = reinterpret_cast<const char*>(message.GetDataBuffer());
    CopyBounded(mName, in, NAME_LENGTH);
    CopyBounded(mDescription, in + MESSAGE_DESCRIPTION_OFFSET, DESCRIPTION_LENGTH);
    mLocked = UBYTEToBool(message.GetDataBufferUBYTE(MESSAGE_FLAGS_OFFSET));
    mHasData = UBYTEToBool(message.GetDataBufferUBYTE(MESSAGE_FLAGS_OFFSET + 1));
    mFiltersSet = UBYTEToBool(message.GetDataBufferUBYTE(MESSAGE_FLAGS_OFFSET + 2));
    mHasEmbeddedRecall = UBYTEToBool(message.GetDataBufferUBYTE(MESSAGE_FLAGS_OFFSET + 3));
    return true;
}

bool cSceneHeader::Write(QIODevice& device) const
{
    // The block is put together in memory and handed over in a single write. The flags follow the
    // two texts directly, with the marker as the fifth byte after them.
    UBYTE block[STREAM_LENGTH];
    block[0] = STREAM_VERSION;
    // The fields are zero behind each text's NUL, which pads them; a text
    // of full length goes without its NUL.
    memcpy(block + 1, mName, NAME_LENGTH);
    memcpy(block + 1 + NAME_LENGTH, mDescription, DESCRIPTION_LENGTH);
    UBYTE* flags = block + 1 + NAME_LENGTH + DESCRIPTION_LENGTH;
    flags[0] = BoolToUBYTE(mLocked);
    flags[1] = BoolToUBYTE(mHasData);
    flags[2] = BoolToUBYTE(mFiltersSet);
    flags[3] = BoolToUBYTE(mHasEmbeddedRecall);
    flags[4] = STREAM_END_MARKER;
    return WriteDeviceBlock(device, block, STREAM_LENGTH);
}

bool cSceneHeader::Read(QIODevice& device)
{
    UBYTE version = 0;
    if (ReadDeviceBlock(device, &version, 1) != 1) {
        TRACE_ERR("Truncated Scene Header (Expected %d, got %d)", STREAM_LENGTH, 0);
        return false;
    }
    // The version is read on its own, because the layout of the rest is known only for this
    // version. On a mismatch the remaining bytes stay unread in the device.
    if (version != STREAM_VERSION) {
        TRACE_ERR("Invalid Scene Header Version: %d", int(version));
        return false;
    }
    return ReadBlock(device);
}

bool cSceneHeader::ReadBlock(QIODevice& device)
{
    UBYTE block[STREAM_BLOCK_LENGTH];
    // Reads into a local block first, so a stream that ends early changes no member. The length
    // leaves out the version byte, which Read has already taken.
    const qint64 got = ReadDeviceBlock(device, block, STREAM_BLOCK_LENGTH);
    if (got != STREAM_BLOCK_LENGTH) {
        TRACE_ERR("Truncated Scene Header (Expected %d, got %d)", STREAM_BLOCK_LENGTH, int(got));
        return false;
    }
    const char* text = reinterpret_cast<const char*>(block);
    CopyBounded(mName, text, NAME_LENGTH);
    CopyBounded(mDescription, text + NAME_LENGTH, DESCRIPTION_LENGTH);
    const UBYTE* flags = block + NAME_LENGTH + DESCRIPTION_LENGTH;
    // Any value other than 0 counts as set.
    mLocked = flags[0] != 0;
    mHasData = flags[1] != 0;
    mFiltersSet = flags[2] != 0;
    mHasEmbeddedRecall = flags[3] != 0;
    // A wrong marker is only traced and the fields are kept. The block has been consumed to its
    // end, so whatever follows in the stream is still found at its place. This differs from
    // cSceneData::Read, which fails on a wrong marker.
    if (flags[4] != STREAM_END_MARKER)
        TRACE_ERR("Unexpected SceneHeader Data sentinel: %d", int(flags[4]));
    return true;
}

QIODevice& operator<<(QIODevice& device, const cSceneHeader& header)
{
    header.Write(device);
    return device;
}

QIODevice& operator>>(QIODevice& device, cSceneHeader& header)
{
    // The result of Read is not passed on, so only a direct call to Read tells whether the header
    // was filled.
    header.Read(device);
    return device;
}
