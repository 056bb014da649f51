#pragma once
// The data of a scene: object records, each a big-endian UWORD L and L
// bytes (the object's name with its NUL, then its status blob), one after
// the other, in a buffer of fixed capacity owned for the object's life.
//
// Message form: the buffer travels in slices of at most 35,000 bytes, each
// the whole payload of one message; sender and receiver keep running
// offsets. Stream form: version 1, the length as a big-endian ULONG, the
// bytes, the end marker 'I'.

#include "TBNetTypes.h"

class QIODevice;
class cTBNetMessage;

class cSceneData
{
public:
    static constexpr ULONG CAPACITY = 400000;
    // The longest data a scene holds; the stream reader refuses more.
    static constexpr ULONG MAX_LENGTH = CAPACITY - 1;
    static constexpr ULONG MESSAGE_SLICE = 35000;
    static constexpr UBYTE STREAM_VERSION = 1;
    static constexpr UBYTE STREAM_END_MARKER = 'I';
    // Version, length and end marker around the bytes.
    static constexpr int STREAM_OVERHEAD = 6;

    cSceneData();
    cSceneData(const cSceneData& other);
    cSceneData& operator=(const cSceneData& other);
    virtual ~cSceneData();

    // Copies length bytes into this buffer.
    void Copy(const cSceneData& other);
    // Length 0; the buffer stays.
    void Reset() { mLength = 0; }

    ULONG GetLength() const { return mLength; }
    // False, changing nothing, above MAX_LENGTH.
    bool SetLength(ULONG length);
    UBYTE* GetBuffer() { return mBuffer; }
    const UBYTE* GetBuffer() const { return mBuffer; }

    // The valid bytes compare equal.
    bool operator==(const cSceneData& other) const;
    bool operator!=(const cSceneData& other) const { return !(*this == other); }

    // Sets the message to the next slice from offset (min(length - offset,
    // 35,000) bytes) and advances offset; at or past the end, length 0.
    void CreateTBNetMessage(cTBNetMessage& message, ULONG& offset) const;
    // Copies the whole payload into the buffer at offset and advances it.
    // A slice that would pass the capacity is refused with a trace, leaving
    // buffer and offset unchanged; the caller abandons its transfer. The
    // length is the caller's to set.
    bool UnpackTBNetMessage(const cTBNetMessage& message, ULONG& offset);

    // The stream form. Write returns true when every byte was written.
    // Read: a wrong version is traced and keeps the data; a length above
    // MAX_LENGTH is refused before any byte is read; a stream ending early
    // or a wrong end marker is traced; these last three leave length 0.
    // Read returns true only when the block was read whole with its marker.
    bool Write(QIODevice& device) const;
    bool Read(QIODevice& device);

private:
    ULONG mLength = 0;
    UBYTE* mBuffer;
};

QIODevice& operator<<(QIODevice& device, const cSceneData& data);
QIODevice& operator>>(QIODevice& device, cSceneData& data);
