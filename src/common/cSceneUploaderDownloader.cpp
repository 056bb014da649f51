/*
 * Takes in one unit scene as a sequence of message blocks and sends one out in the same block
 * order. On receipt SceneGotInfo uses mStep to pick the Extract method for the next block, and
 * each method writes straight into the caller's scene, so that scene is incomplete until true is
 * returned. Every refusal goes through Abandon, whose flag stops further blocks until NewScene
 * clears it. The sending methods share none of that state; they refill one message object for each
 * block.
 */
#include "cSceneUploaderDownloader.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cScene.h"
#include "cTBNetMessage.h"

// The scene is held by reference and must outlive this object.
cSceneUploaderDownloader::cSceneUploaderDownloader(cUnitScene& scene)
    : mScene(scene)
{
}

cSceneUploaderDownloader::~cSceneUploaderDownloader() = default;

void cSceneUploaderDownloader::NewScene()
{
    mStep = 0;
    mReceived = 0;
    mAbandoned = false;
}

void cSceneUploaderDownloader::Abandon(const char* reason, const cTBNetMessage& message)
{
    TRACE_ERR("Scene download abandoned at step %d: %s (%d bytes)", int(mStep), reason, int(message.GetLength()));
    mAbandoned = true;
    // The blocks taken so far are no scene: nothing of them may stand for
    // the one asked for, nor be counted as received.
    mScene.Reset();
    mReceived = 0;
}

bool cSceneUploaderDownloader::ExtractSceneHeader(const cTBNetMessage& message)
{
    if (message.GetLength() != cSceneHeader::MESSAGE_LENGTH) {
        Abandon("header block of wrong size", message);
        return false;
    }
    // The result can be ignored: the unpacking refuses payloads under 326 bytes, and the exact
    // check above has ruled those out.
    mScene.mHeader.UnpackTBNetMessage(message);
    mReceived = 0;
    return true;
}

bool cSceneUploaderDownloader::ExtractSceneFilters(const cTBNetMessage& message)
{
    if (message.GetLength() != cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS) {
        Abandon("recall filter block of wrong size", message);
        return false;
    }
    int offset = 0;
    mScene.mFilter.GetSceneSafesOrRecallFilterFromTBNetMessage(message, offset);
    return true;
}

// False means either a refused block or a length above 0; SceneGotInfo tells them apart by
// mAbandoned.
bool cSceneUploaderDownloader::ExtractSceneDataLength(const cTBNetMessage& message)
{
    if (message.GetLength() != 4) {
        Abandon("length block of wrong size", message);
        return false;
    }
    const ULONG length = message.GetDataBufferULONG(0);
    if (!mScene.mData.SetLength(length)) {
        Abandon("data length above the limit", message);
        return false;
    }
    mReceived = 0;
    return length == 0;
}

bool cSceneUploaderDownloader::ExtractSceneData(const cTBNetMessage& message)
{
    const ULONG length = mScene.mData.GetLength();
    // An empty slice would bring no progress, so it is refused too. With a length of 50,000 and
    // 35,000 received, a slice of 15,000 completes the scene and one of 15,001 abandons it.
    if (message.GetLength() == 0 || mReceived + message.GetLength() > length) {
        Abandon("data slice past the length", message);
        return false;
    }
    if (!mScene.mData.UnpackTBNetMessage(message, mReceived)) {
        Abandon("data slice past the capacity", message);
        return false;
    }
    return mReceived == length;
}

// After completion the next block would be taken as one more slice, fail the length check and
// reset the finished scene, so NewScene has to come first.
bool cSceneUploaderDownloader::SceneGotInfo(const cTBNetMessage& message)
{
    if (mAbandoned) {
        TRACE_ERR("Scene download block of %d bytes ignored: the download was abandoned", int(message.GetLength()));
        return false;
    }
    switch (mStep) {
    case 0:
        if (ExtractSceneHeader(message))
            mStep = 1;
        return false;
    case 1:
        if (ExtractSceneFilters(message))
            mStep = 2;
        return false;
    case 2: {
        const bool complete = ExtractSceneDataLength(message);
        if (!mAbandoned)
            mStep = 3;
        return complete;
    }
    default: {
        const bool complete = ExtractSceneData(message);
        // Stops at 255, reached after 252 slices: wrapping to 0 would have the next slice read as
        // a header.
        if (!mAbandoned && mStep < 0xFF)
            ++mStep;
        return complete;
    }
    }
}

void cSceneUploaderDownloader::SendScene(UWORD connectionId, UWORD handle, UWORD targetScene, UWORD source)
{
    cTBNetMessage message(2);
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = source;
    message.mMethod = UPLOAD_START_METHOD;
    message.SetDataBufferUWORD(targetScene, 0);
    SyscallSendMessage(message);

    message.mMethod = UPLOAD_BLOCK_METHOD;
    mScene.mHeader.CreateTBNetMessage(message);
    SyscallSendMessage(message);
    message.SetLength(UWORD(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS));
    int offset = 0;
    mScene.mFilter.AddSceneSafesOrRecallFilterToTBNetMessage(message, offset);
    SyscallSendMessage(message);
    message.SetLength(4);
    message.SetDataBufferULONG(mScene.mData.GetLength(), 0);
    SyscallSendMessage(message);
    ULONG sent = 0;
    // The loop relies on CreateTBNetMessage to move sent on. Empty data sends no slice, which
    // matches a receiver that finishes on a length of 0.
    while (sent < mScene.mData.GetLength()) {
        mScene.mData.CreateTBNetMessage(message, sent);
        SyscallSendMessage(message);
    }
}

// No start message goes first, so the opening block is the header SceneGotInfo expects at step 0.
// An invalid address sends nothing and leaves message untouched.
void cSceneUploaderDownloader::SendSceneReplies(const cUnitScene& scene, UWORD connectionId, UWORD handle,
                                                UWORD source, cTBNetMessage& message)
{
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE)
        return;
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = source;
    message.mMethod = M_REPLY_OK;
    scene.mHeader.CreateTBNetMessage(message);
    SyscallSendMessage(message);
    message.SetLength(UWORD(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS));
    int offset = 0;
    scene.mFilter.AddSceneSafesOrRecallFilterToTBNetMessage(message, offset);
    SyscallSendMessage(message);
    message.SetLength(4);
    message.SetDataBufferULONG(scene.mData.GetLength(), 0);
    SyscallSendMessage(message);
    ULONG sent = 0;
    while (sent < scene.mData.GetLength()) {
        scene.mData.CreateTBNetMessage(message, sent);
        SyscallSendMessage(message);
    }
}
