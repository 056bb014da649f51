/*
 * Talks to two remote objects, one taking recall settings and one managing scenes, to show, add
 * and remove the embedded recalls of a scene. They are sought one after the other from
 * construction on. ActionTick then drives the downloads: a refresh request sends one query, the
 * receiver gathers the replies, and the backend gets a finished scene or an empty one. An accepted
 * store or a removal does not edit the shown list but asks for a refresh, so the list is read back
 * from the scene manager.
 */
#include "cEmbeddedPatchRecallInt.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cEmbeddedRecallFormBackend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// The add-object request: host scene, the object's name with its NUL in 22
// bytes, two zero bytes.
constexpr int ADD_OBJECT_LENGTH = 26;
constexpr int ADD_OBJECT_NAME_BYTES = 22;
} // namespace

cEmbeddedPatchRecallInt::cEmbeddedPatchRecallInt(const char* name, cEmbeddedRecallFormBackend& backend,
                                                 const char* unitPathPrefix)
    : cSeekObject(name, 0, true, 0)
    , mBackend(backend)
{
    // The prefix is copied, so the caller's string need not outlive the constructor. A null one
    // counts as empty, and an overlong one is cut with its NUL kept.
    std::snprintf(mUnitPathPrefix, sizeof mUnitPathPrefix, "%s", unitPathPrefix ? unitPathPrefix : "");
    mReceiver.Start();
    FindEmbeddedPatchRecall();
}

cEmbeddedPatchRecallInt::~cEmbeddedPatchRecallInt()
{
    Unregister();
}

void cEmbeddedPatchRecallInt::FindEmbeddedPatchRecall()
{
    char path[PATH_SIZE];
    std::snprintf(path, sizeof path, "%s%s", mUnitPathPrefix, nEmbeddedRecall::OBJECT_NAME);
    SeekObject(path);
}

void cEmbeddedPatchRecallInt::FindPatchManager()
{
    char path[PATH_SIZE];
    std::snprintf(path, sizeof path, "%s%s", mUnitPathPrefix, nEmbeddedRecall::SCENE_MANAGER);
    SeekObject(path);
}

void cEmbeddedPatchRecallInt::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    const bool found = connectionId != INVALID_CONNECTION && handle != INVALID_HANDLE;
    // The name in the answer is not looked at; order alone tells the two searches apart. The
    // second search must therefore start only after the first has been answered.
    if (!mRecallAnswered) {
        mRecallAnswered = true;
        if (found) {
            mRecallConnection = connectionId;
            mRecallHandle = handle;
        } else {
            TRACE_ERR("%s: \"%s%s\" not found", mName, mUnitPathPrefix, nEmbeddedRecall::OBJECT_NAME);
        }
        // Sought even when the recall object is missing, since showing and deleting need only the
        // scene manager.
        FindPatchManager();
        return;
    }
    if (!mSceneManagerAnswered) {
        mSceneManagerAnswered = true;
        if (found) {
            mSceneManagerConnection = connectionId;
            mSceneManagerHandle = handle;
        } else {
            TRACE_ERR("%s: \"%s%s\" not found", mName, mUnitPathPrefix, nEmbeddedRecall::SCENE_MANAGER);
        }
        return;
    }
    TRACE_ERR("Spurious SeekObject - FoundObject");
}

void cEmbeddedPatchRecallInt::ClearCurrentPatch(UWORD scene)
{
    // Nothing is sent here. Several calls before the next free tick cost one download, that of the
    // last scene given.
    mCurrentScene = scene;
    mRefreshRequested = true;
}

void cEmbeddedPatchRecallInt::ActionTick()
{
    if (mAwaitingScene) {
        // The count runs from the request and is not restarted by partial replies, so REPLY_TICKS
        // bounds the whole transfer.
        if (++mTicksAwaited >= REPLY_TICKS) {
            // The list stays as it was; a later refresh asks again.
            TRACE_ERR("%s: preset %d not received whole; given up", mName, int(mCurrentScene) + 1);
            mAwaitingScene = false;
        }
        return;
    }
    // The refresh flag stays set while one of these holds, so the request waits instead of getting
    // lost. An outstanding add holds it back because its reply comes from the same sender as a
    // download's.
    if (mSceneManagerConnection == INVALID_CONNECTION || !mRefreshRequested || mWaitingForAddObjectToPatch
        || mCurrentScene >= nEmbeddedRecall::NUMBER_OF_SCENES)
        return;
    // Cleared before sending, so a refresh asked for during the transfer survives and is served by
    // a later tick.
    mRefreshRequested = false;
    GetScene(mCurrentScene);
}

void cEmbeddedPatchRecallInt::GetScene(UWORD scene)
{
    mReceiver.Start();
    mAwaitingScene = true;
    mTicksAwaited = 0;
    cTBNetMessage request(2);
    request.SetDataBufferUWORD(scene, 0);
    Send(request, mSceneManagerConnection, mSceneManagerHandle, nEmbeddedRecall::DOWNLOAD_SCENE_METHOD);
}

void cEmbeddedPatchRecallInt::Send(cTBNetMessage& message, UWORD connection, UWORD handle, UWORD method)
{
    message.mConnectionId = connection;
    message.mDestination = handle;
    message.mSource = mHandle;
    message.mMethod = method;
    SyscallSendMessage(message);
}

void cEmbeddedPatchRecallInt::EntrypointMessage(cTBNetMessage& message)
{
    const bool reply = message.mMethod == M_REPLY_OK || message.mMethod == M_REPLY_FAIL;
    const bool fromManager = mSceneManagerConnection != INVALID_CONNECTION
                             && message.mConnectionId == mSceneManagerConnection
                             && message.mSource == mSceneManagerHandle;
    // Only OK and FAIL replies from the scene manager's own connection and handle are handled
    // below. Everything else, including whatever the recall object sends, goes to the base class.
    if (!reply || !fromManager) {
        cSeekObject::EntrypointMessage(message);
        return;
    }
    if (mAwaitingScene) {
        if (message.mMethod == M_REPLY_FAIL) {
            PatchDoesNotExist();
            return;
        }
        SceneGotInfo(message);
        return;
    }
    if (mWaitingForAddObjectToPatch) {
        // Cleared on either outcome, which lets ActionTick download again; only success asks for a
        // refresh.
        mWaitingForAddObjectToPatch = false;
        if (message.mMethod == M_REPLY_OK)
            mRefreshRequested = true;
        else
            TRACE_ERR("Failed to add object to scene");
        return;
    }
    TRACE_ERR("%s: unexpected reply %d from the scene manager", mName, int(message.mMethod));
}

void cEmbeddedPatchRecallInt::PatchDoesNotExist()
{
    mAwaitingScene = false;
    cScene empty;
    // An empty scene replaces the list, so entries of the scene shown before do not linger. A
    // timeout, by contrast, leaves the list alone.
    mBackend.GotNewPatch(empty);
}

void cEmbeddedPatchRecallInt::SceneGotInfo(const cTBNetMessage& message)
{
    // A scene may take several replies. RECEIVING leaves mAwaitingScene set, so the next reply is
    // routed here too.
    switch (mReceiver.Take(message)) {
    case nEmbeddedRecall::cSceneReceiver::RECEIVING:
        return;
    case nEmbeddedRecall::cSceneReceiver::COMPLETE:
        mAwaitingScene = false;
        mBackend.GotNewPatch(mReceiver.GetScene());
        return;
    case nEmbeddedRecall::cSceneReceiver::MALFORMED:
        // Nothing of a broken transfer is shown.
        TRACE_ERR("%s: preset %d refused", mName, int(mCurrentScene) + 1);
        PatchDoesNotExist();
        return;
    }
}

void cEmbeddedPatchRecallInt::storeEmbeddedRecall(int hostScene, const QString& unitName, UWORD targetScene,
                                                  int delay)
{
    // Both objects are needed: the settings go to the first and the add request to the second.
    if (mRecallConnection == INVALID_CONNECTION || mSceneManagerConnection == INVALID_CONNECTION)
        return;
    if (hostScene < 0 || hostScene >= nEmbeddedRecall::NUMBER_OF_SCENES)
        return;
    QByteArray name = unitName == cEmbeddedRecallFormBackend::LOCAL_UNIT_ALIAS()
                          ? QByteArray(nEmbeddedRecall::LOCAL_UNIT_NAME)
                          : unitName.toLocal8Bit();
    name.truncate(nEmbeddedRecall::MAX_UNIT_NAME);
    // Cuts at an embedded NUL, so the size sent matches what a reader of C strings sees.
    name = name.left(int(std::strlen(name.constData())));

    // Two bytes of scene, two of delay, the name and its NUL: a name of 6 bytes makes 11 bytes
    // with the NUL at offset 10.
    cTBNetMessage settings(UWORD(name.size() + 5));
    settings.SetDataBufferUWORD(targetScene, 0);
    // Clamped to 16 bits instead of wrapping: -5 becomes 0 and 70000 becomes 65535.
    settings.SetDataBufferUWORD(UWORD(delay < 0 ? 0 : delay > 0xFFFF ? 0xFFFF : delay), 2);
    std::memcpy(settings.GetDataBuffer() + 4, name.constData(), size_t(name.size()));
    settings.GetDataBuffer()[4 + name.size()] = 0;
    // The settings go out ahead of the add request, which carries only the host scene and the
    // object's name and none of these values.
    Send(settings, mRecallConnection, mRecallHandle, nEmbeddedRecall::SETTINGS_METHOD);

    cTBNetMessage add(ADD_OBJECT_LENGTH);
    std::memset(add.GetDataBuffer(), 0, ADD_OBJECT_LENGTH);
    add.SetDataBufferUWORD(UWORD(hostScene), 0);
    // The name's NUL and the padding come from the zeroed message.
    const size_t nameLength =
        std::min(std::strlen(nEmbeddedRecall::OBJECT_NAME), size_t(ADD_OBJECT_NAME_BYTES - 1));
    std::memcpy(add.GetDataBuffer() + 2, nEmbeddedRecall::OBJECT_NAME, nameLength);
    Send(add, mSceneManagerConnection, mSceneManagerHandle, nEmbeddedRecall::ADD_OBJECT_METHOD);
    mWaitingForAddObjectToPatch = true;
}

void cEmbeddedPatchRecallInt::DeleteEmbeddedPatchRecall(int hostScene, int index)
{
    // The index travels as 16 bits, so a larger one is refused here; a plain cast would turn 65536
    // into entry 0.
    if (mSceneManagerConnection == INVALID_CONNECTION || index < 0 || index > 0xFFFF || hostScene < 0
        || hostScene >= nEmbeddedRecall::NUMBER_OF_SCENES)
        return;
    cTBNetMessage remove(4);
    remove.SetDataBufferUWORD(UWORD(hostScene), 0);
    remove.SetDataBufferUWORD(UWORD(index), 2);
    Send(remove, mSceneManagerConnection, mSceneManagerHandle, nEmbeddedRecall::REMOVE_EMBEDDED_RECALL_METHOD);
    // No reply comes.
    mRefreshRequested = true;
}

// ------------------------------------------------- cEmbeddedPatchRecallSceneHeaderGetter

cEmbeddedPatchRecallSceneHeaderGetter::cEmbeddedPatchRecallSceneHeaderGetter(const char* name,
                                                                             const char* unitPrefix,
                                                                             cEmbeddedRecallFormBackend& backend)
    : cMainframeSceneHeaderGetter(name, unitPrefix)
    , mBackend(backend)
{
}

// Only the scene number is handed on, not the header itself.
void cEmbeddedPatchRecallSceneHeaderGetter::SceneHeaderRxed(UWORD scene)
{
    mBackend.NewSceneHeader(scene);
}
