#pragma once
// A TBNet message: four header words and an owned payload whose multi-byte
// values are big-endian at caller-given byte offsets.
//
// The Set/Get accessors do not check bounds: size the message first. Code
// that reads what a peer sent checks the length first, or uses the checked
// helpers (HasBytes, GetBoundedString).

#include "TBNetTypes.h"

class cTBNetMessage
{
public:
    cTBNetMessage();
    explicit cTBNetMessage(UWORD length);
    cTBNetMessage(const cTBNetMessage& other);
    cTBNetMessage& operator=(const cTBNetMessage& other);
    ~cTBNetMessage();

    UWORD GetLength() const { return mLength; }
    UWORD GetCapacity() const { return mCapacity; }
    // Grows (discarding the contents) only when length exceeds the capacity.
    UWORD SetLength(UWORD length);

    UBYTE* GetDataBuffer() { return mBuffer; }
    const UBYTE* GetDataBuffer() const { return mBuffer; }

    void SetDataBufferUBYTE(UBYTE value, int offset);
    void SetDataBufferSBYTE(signed char value, int offset);
    void SetDataBufferUWORD(UWORD value, int offset);
    void SetDataBufferSWORD(SWORD value, int offset);
    void SetDataBufferULONG(ULONG value, int offset);
    void SetDataBufferSLONG(SLONG value, int offset);
    void SetDataBufferString(const char* value, int offset);

    UBYTE GetDataBufferUBYTE(int offset) const;
    signed char GetDataBufferSBYTE(int offset) const;
    UWORD GetDataBufferUWORD(int offset) const;
    SWORD GetDataBufferSWORD(int offset) const;
    ULONG GetDataBufferULONG(int offset) const;
    SLONG GetDataBufferSLONG(int offset) const;
    const char* GetDataBufferString(int offset) const;

    // True when offset..offset+count-1 lies inside the length.
    bool HasBytes(int offset, int count) const
    {
        return offset >= 0 && count >= 0 && offset + count <= int(mLength);
    }
    // The NUL-terminated string at offset, or null when no NUL lies within
    // the length. Use this for every string a peer sent.
    const char* GetBoundedString(int offset) const;

    UWORD mConnectionId;
    UWORD mDestination;
    UWORD mSource;
    UWORD mMethod;
    // Set by a controller object (a MIDI map, a wall controller's or GPIO
    // port's soft control, an IP controller's continuous control) on what
    // it posts for its user: the registry holds such a local message behind
    // a recall as it holds a peer's (cRegistryRouter::HoldPeerMessages).
    // Copied with the message; a delivered message never carries it, so
    // that what an object informs in answer is internal traffic again.
    bool mUserRequest = false;

private:
    UWORD mLength;
    UWORD mCapacity;
    UBYTE* mBuffer;
};
