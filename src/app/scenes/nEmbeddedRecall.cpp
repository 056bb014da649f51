/*
 * Rebuilds a scene from the replies that carry it and finds the embedded recalls stored in its
 * data. A cSceneReceiver is started, then given one reply after another until its state leaves
 * RECEIVING; a completed scene's bytes can then go to WalkEmbeddedRecalls. The walk keeps no state
 * between calls and hands each find to the visit callback, so a caller can stop it early. Lengths
 * read from the wire are checked against what is left before they are used, and a failed check
 * ends the transfer or the walk.
 */
#include "nEmbeddedRecall.h"

#include "TBNetTrace.h"
#include "cTBNetMessage.h"

#include <cstring>

namespace nEmbeddedRecall {

const char* const OBJECT_NAME = "Embedded Scene Recall";
const char* const LOCAL_UNIT_NAME = "Local Unit";
const char* const SCENE_MANAGER = "Unit Scene Manager";

namespace {
// Version, target scene and delay before the name.
constexpr ULONG STATUS_FIXED_BYTES = 5;

// The length of the NUL-terminated text at text within available bytes, or
// -1 when no NUL lies among the first limit + 1 of them.
int BoundedLength(const UBYTE* text, ULONG available, int limit)
{
    // A 63-character name has its NUL in byte 64, hence the + 1. An empty record gives a span of 0
    // and so -1.
    const ULONG span = available < ULONG(limit) + 1 ? available : ULONG(limit) + 1;
    const void* nul = std::memchr(text, 0, span);
    return nul ? int(static_cast<const UBYTE*>(nul) - text) : -1;
}
} // namespace

eWalkResult WalkEmbeddedRecalls(const UBYTE* data, ULONG length,
                                const std::function<bool(const sStoredRecall&)>& visit)
{
    ULONG offset = 0;
    while (offset < length) {
        if (length - offset < 2) {
            TRACE_ERR("Scene record length at %u runs past the data of %u bytes", unsigned(offset),
                      unsigned(length));
            return WALK_MALFORMED;
        }
        const ULONG recordLength = (ULONG(data[offset]) << 8) | data[offset + 1];
        const ULONG body = offset + 2;
        // Compared with the bytes left rather than as body + recordLength, so that no sum can
        // wrap. At least two bytes were left above, so body is at most length.
        if (recordLength > length - body) {
            TRACE_ERR("Scene record of %u bytes at %u runs past the data of %u bytes", unsigned(recordLength),
                      unsigned(offset), unsigned(length));
            return WALK_MALFORMED;
        }
        const UBYTE* record = data + body;
        const int nameLength = BoundedLength(record, recordLength, MAX_RECORD_NAME);
        if (nameLength < 0) {
            TRACE_ERR("Scene record at %u has no object name within its %u bytes", unsigned(offset),
                      unsigned(recordLength));
            return WALK_MALFORMED;
        }
        // Moved on before the name is compared, so that the continue below goes to the next
        // record. An "Embedded Scene Recall" for "Local Unit" takes 22 + 5 + 11 = 38 bytes: from
        // offset 0 the next record is at 40.
        offset = body + recordLength;
        if (std::strcmp(reinterpret_cast<const char*>(record), OBJECT_NAME) != 0)
            continue;
        const UBYTE* status = record + nameLength + 1;
        const ULONG statusLength = recordLength - ULONG(nameLength) - 1;
        sStoredRecall recall;
        if (statusLength < 1) {
            TRACE_ERR("Embedded recall record without a status");
            return WALK_MALFORMED;
        }
        recall.mVersion = status[0];
        // Other versions still reach visit, with scene, delay and name at their zero defaults, so
        // a visitor has to look at mVersion first.
        if (recall.mVersion == STATUS_VERSION) {
            // The + 1 is the NUL of an empty unit name, the shortest one accepted.
            if (statusLength < STATUS_FIXED_BYTES + 1) {
                TRACE_ERR("Embedded recall status of %u bytes is too short", unsigned(statusLength));
                return WALK_MALFORMED;
            }
            recall.mScene = UWORD((UWORD(status[1]) << 8) | status[2]);
            // High byte first: 01 80 is 384, a delay of 1.5 s.
            recall.mDelay = UWORD((UWORD(status[3]) << 8) | status[4]);
            const UBYTE* name = status + STATUS_FIXED_BYTES;
            const ULONG nameBytes = statusLength - STATUS_FIXED_BYTES;
            if (!std::memchr(name, 0, nameBytes)) {
                TRACE_ERR("Embedded recall unit name without its terminator");
                return WALK_MALFORMED;
            }
            // Stored names are cut to 16 characters, as the unit reads them.
            std::strncpy(recall.mUnitName, reinterpret_cast<const char*>(name), MAX_UNIT_NAME);
            // strncpy writes no NUL when the name fills all 16 characters.
            recall.mUnitName[MAX_UNIT_NAME] = 0;
        }
        // Recalls visited before a malformed record have already been delivered when the walk
        // fails.
        if (!visit(recall))
            return WALK_STOPPED;
    }
    return WALK_COMPLETE;
}

// Needed before a further transfer: once COMPLETE or MALFORMED, Take ignores replies.
void cSceneReceiver::Start()
{
    mScene.Reset();
    mState = RECEIVING;
    mPhase = 0;
    mExpected = 0;
    mReceived = 0;
}

cSceneReceiver::eState cSceneReceiver::Take(const cTBNetMessage& reply)
{
    if (mState != RECEIVING)
        return mState;
    switch (mPhase) {
    case 0:
        mReceived = 0;
        if (reply.GetLength() < cSceneHeader::MESSAGE_LENGTH || !mScene.mHeader.UnpackTBNetMessage(reply)) {
            TRACE_ERR("Scene header of %d bytes refused", int(reply.GetLength()));
            mState = MALFORMED;
            return mState;
        }
        mPhase = 1;
        return mState;
    case 1:
        // The recall filter set is of no use here.
        mPhase = 2;
        return mState;
    case 2:
        if (!reply.HasBytes(0, 4)) {
            TRACE_ERR("Scene data length missing (%d bytes)", int(reply.GetLength()));
            mState = MALFORMED;
            return mState;
        }
        mExpected = reply.GetDataBufferULONG(0);
        if (mExpected > cSceneData::MAX_LENGTH) {
            TRACE_ERR("Scene data length %u above %u refused", unsigned(mExpected), unsigned(cSceneData::MAX_LENGTH));
            mState = MALFORMED;
            return mState;
        }
        mPhase = 3;
        // An empty scene has no slice to wait for, so it completes with its length.
        if (mExpected == 0) {
            mScene.mData.SetLength(0);
            mState = COMPLETE;
        }
        return mState;
    default: {
        const ULONG slice = reply.GetLength();
        // The second test keeps the data within the announced length: with 40,000 expected and
        // 35,000 received, a slice of 5,001 bytes is refused.
        if (slice > cSceneData::MESSAGE_SLICE || slice > mExpected - mReceived) {
            TRACE_ERR("Scene data slice of %u bytes at %u passes the length %u", unsigned(slice), unsigned(mReceived),
                      unsigned(mExpected));
            mState = MALFORMED;
            return mState;
        }
        // The completion test below relies on this call to move mReceived on; nothing else in this
        // phase does.
        if (!mScene.mData.UnpackTBNetMessage(reply, mReceived)) {
            mState = MALFORMED;
            return mState;
        }
        if (mReceived == mExpected) {
            mScene.mData.SetLength(mExpected);
            mState = COMPLETE;
        }
        return mState;
    }
    }
}

} // namespace nEmbeddedRecall
