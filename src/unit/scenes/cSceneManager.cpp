#include "cSceneManager.h"

#include "PresetNumbers.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cRegistryRouter.h"
#include "cScene.h"
#include "cSceneStorageManagerBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Actions of the state table.
enum eFsmAction : ULONG {
    A0 = 0,  // nothing
    A1 = 1,  // refuse
    A2 = 2,  // send the head action to the found object
    A3 = 3,  // queue an add (256)
    A4 = 4,  // wait its turn (256, 257)
    A5 = 5,  // remove objects from scenes (257)
    A6 = 6,  // recall finished
    A7 = 7,  // pre-recall work
    A8 = 8,  // start walking the scene data
    A9 = 9,  // set the found object's status
    A10 = 10, // head action's object not found
    A11 = 11, // recalled object not found
    A12 = 12, // check the action queue
    A13 = 13, // object refused the head action
    A14 = 14  // object accepted the head action
};

const char* const KEPT_ON_STORE[] = {"Embedded Scene Recall", "Scene Custom MIDI", "Custom IP Send",
                                     "Playback Manager"};

ULONG ReadULONG(const UBYTE* p)
{
    return (ULONG(p[0]) << 24) | (ULONG(p[1]) << 16) | (ULONG(p[2]) << 8) | ULONG(p[3]);
}
} // namespace

// States: 0 idle, 1 finding the head action's object, 2 waiting for its
// answer, 3 recall starting, 4 recall running. Events: 0 refused, 1
// accepted, 2 request 256, 3 request 257, 4 recall, 5 continue. An add
// joins the action queue behind a running action; during a recall it
// waits its turn, as a removal does during any work (HandleRequest puts
// them on the waiting list before they reach the table).
const ULONG cSceneManager::FSM[NUMBER_OF_STATES][NUMBER_OF_EVENTS][2] = {
    {{0, A1}, {0, A1}, {0, A3}, {0, A5}, {3, A7}, {0, A12}},
    {{0, A10}, {2, A2}, {1, A3}, {1, A4}, {1, A1}, {1, A0}},
    {{0, A13}, {0, A14}, {2, A3}, {2, A4}, {2, A1}, {2, A0}},
    {{3, A1}, {3, A9}, {3, A4}, {3, A4}, {3, A1}, {4, A8}},
    {{4, A11}, {4, A9}, {4, A4}, {4, A4}, {4, A1}, {0, A6}},
};

cSceneManager::cSceneManager(const char* name, cSceneStorageManagerBase* storage, cScene* current,
                             cScene* upload, UWORD cacheSize)
    : cSeekObject(name, NUMBER_OF_PARAMETERS, true, cacheSize)
    , mStorage(storage)
    , mCurrent(current)
    , mUploadScene(upload)
{
}

cSceneManager::~cSceneManager()
{
    // Nothing it holds waits for a recall any more.
    if (gRegistryRouter && mRecallOrder != 0)
        gRegistryRouter->ReleasePeerMessages(mRecallOrder, true);
    Unregister();
}

bool cSceneManager::IsKeptOnStore(const char* name)
{
    for (const char* kept : KEPT_ON_STORE)
        if (std::strcmp(name, kept) == 0)
            return true;
    return false;
}

bool cSceneManager::ReadRecord(const cSceneData& data, ULONG offset, const char*& name, const UBYTE*& status,
                               ULONG& statusLength, ULONG& next)
{
    const ULONG length = data.GetLength();
    if (offset + 2 > length || offset + 2 < offset)
        return false;
    const UBYTE* p = data.GetBuffer() + offset;
    const ULONG recordLength = (ULONG(p[0]) << 8) | p[1];
    if (recordLength == 0 || offset + 2 + recordLength > length)
        return false;
    const void* nul = std::memchr(p + 2, 0, recordLength);
    if (!nul)
        return false;
    name = reinterpret_cast<const char*>(p + 2);
    const ULONG nameBytes = ULONG(static_cast<const UBYTE*>(nul) - (p + 2)) + 1;
    status = p + 2 + nameBytes;
    statusLength = recordLength - nameBytes;
    next = offset + 2 + recordLength;
    return true;
}

long cSceneManager::FindRecord(const cSceneData& data, const char* name, ULONG offset)
{
    const char* recordName;
    const UBYTE* status;
    ULONG statusLength, next;
    while (ReadRecord(data, offset, recordName, status, statusLength, next)) {
        if (std::strcmp(recordName, name) == 0)
            return long(offset);
        offset = next;
    }
    return -1;
}

bool cSceneManager::RemoveRecords(cSceneData& data, const char* name)
{
    bool removed = false;
    ULONG offset = 0;
    const char* recordName;
    const UBYTE* status;
    ULONG statusLength, next;
    while (ReadRecord(data, offset, recordName, status, statusLength, next)) {
        if (std::strcmp(recordName, name) != 0) {
            offset = next;
            continue;
        }
        UBYTE* buffer = data.GetBuffer();
        const ULONG length = data.GetLength();
        std::memmove(buffer + offset, buffer + next, length - next);
        data.SetLength(length - (next - offset));
        removed = true;
    }
    return removed;
}

bool cSceneManager::DoPreRecallWork()
{
    return false;
}

void cSceneManager::ContinuePreRecallWork()
{
}

void cSceneManager::RemoveEmbeddedSceneRecall(const cTBNetMessage&)
{
}

void cSceneManager::SendReply(UWORD connectionId, UWORD handle, UWORD method)
{
    SendReply(connectionId, handle, method, nullptr, 0);
}

void cSceneManager::SendReply(UWORD connectionId, UWORD handle, UWORD method, const UBYTE* payload, ULONG length)
{
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE)
        return;
    mMessage.SetLength(UWORD(length));
    if (length)
        std::memcpy(mMessage.GetDataBuffer(), payload, length);
    mMessage.mConnectionId = connectionId;
    mMessage.mDestination = handle;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
    SyscallSendMessage(mMessage);
}

void cSceneManager::InformParameter(UWORD method, UWORD value)
{
    mMessage.SetLength(2);
    mMessage.SetDataBufferUWORD(value, 0);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = method;
    InformOtherObjects(mMessage);
}

void cSceneManager::InformHeaderChanged(UWORD scene)
{
    if (scene == UPDATE_BASE_SCENE || scene == UNDO_SCENE || scene == CURRENT_SETTINGS_SCENE)
        return;
    InformParameter(P_HEADER_CHANGED, scene);
}

void cSceneManager::InformScope()
{
    for (UWORD method : {UWORD(P_UPDATE_SCOPE), UWORD(P_UPDATE_SCOPE_2)}) {
        mMessage.SetLength(1);
        mMessage.SetDataBufferUBYTE(mUpdateScope, 0);
        mMessage.mConnectionId = INVALID_CONNECTION;
        mMessage.mDestination = INVALID_HANDLE;
        mMessage.mSource = mHandle;
        mMessage.mMethod = method;
        InformOtherObjects(mMessage);
    }
}

bool cSceneManager::ReadHeader(UWORD scene, cSceneHeader& header)
{
    if (scene == mCurrentSceneNumber && scene < NUMBER_OF_USER_SCENES && !mModified && !mCurrentDamaged
        && mState == STATE_IDLE) {
        // The copy in memory stands for its file only while the file is
        // whole: one damaged since it was loaded is no stored scene.
        cSceneHeader stored;
        if (mStorage->LoadSceneHeader(scene, stored) == cSceneStorageManagerBase::LOAD_DAMAGED) {
            ForgetDamagedCopy(scene);
            header = stored;
            return false;
        }
    }
    if (scene == mCurrentSceneNumber) {
        header = mCurrent->mHeader;
        return !mCurrentDamaged;
    }
    return mStorage->LoadSceneHeader(scene, header) != cSceneStorageManagerBase::LOAD_DAMAGED;
}

bool cSceneManager::RefuseDamagedRecall(UWORD scene)
{
    if (scene >= NUMBER_OF_USER_SCENES)
        return false;
    // A recall reads the stored scene: the undo store ahead of it loads
    // another. Edits of the loaded scene are written first, so its file
    // is whole by then.
    const bool loaded = scene == mCurrentSceneNumber;
    if (loaded && mModified)
        return false;
    cSceneHeader header;
    if (!(loaded && mCurrentDamaged)
        && mStorage->LoadSceneHeader(scene, header) != cSceneStorageManagerBase::LOAD_DAMAGED)
        return false;
    // Nothing of it could be set: the last recalled scene, the undo scene
    // and what the clients show as recalled stay as they are. The clients
    // fetch the scene's header again, which tells them the file is damaged.
    TRACE_ERR("%s: recall of preset %d refused: its file is damaged", mName, int(scene) + 1);
    ForgetDamagedCopy(scene);
    InformHeaderChanged(scene);
    return true;
}

void cSceneManager::ForgetDamagedCopy(UWORD scene)
{
    // Loaded before its file was damaged: memory and file agree again, so
    // that the header request tells what a recall or an edit finds. Not
    // while the machine works: a capture or a recall may be walking it.
    if (scene != mCurrentSceneNumber || mModified || mState != STATE_IDLE)
        return;
    ResetmScene();
    mCurrentSceneNumber = NO_SCENE;
    mCurrentDamaged = false;
}

bool cSceneManager::SaveModifiedScene(bool sent)
{
    if (!mModified)
        return true;
    const UWORD scene = mCurrentSceneNumber;
    bool saved = true;
    switch (scene) {
    case UNDO_SCENE:
        CopymSceneToUndoScene();
        break;
    case UPDATE_BASE_SCENE:
        CopymSceneToUpdateScene();
        break;
    case CURRENT_SETTINGS_SCENE:
        if (sent)
            SendCurrentSettings();
        break;
    case NO_SCENE:
        break;
    default:
        saved = SavemScene();
        break;
    }
    mModified = false;
    if (mBatchEdits && !saved) {
        mBatchSaved = false;
        mBatchFailed.set(scene);
    }
    mBatchEdits = false;
    if (saved) {
        mCurrentDamaged = false;
        SettleUnsavedEdits(true);
        return true;
    }
    // Memory and file agree again: what storage refused is gone from both,
    // and each request that made it hears so.
    TRACE_ERR("%s: edits of preset %d not stored; the scene is read from storage again", mName, int(scene) + 1);
    SettleUnsavedEdits(false);
    ResetmScene();
    mCurrentSceneNumber = NO_SCENE;
    mCurrentDamaged = false;
    return false;
}

void cSceneManager::SettleUnsavedEdits(bool written)
{
    for (const sAnswer& answer : mUnsavedAnswers)
        SendReply(answer.mConnection, answer.mHandle, written ? M_REPLY_OK : M_REPLY_FAIL);
    mUnsavedAnswers.clear();
    if (written && mUnsavedHeaderChange)
        InformHeaderChanged(mCurrentSceneNumber);
    mUnsavedHeaderChange = false;
}

void cSceneManager::SceneReplaced(UWORD scene)
{
    for (auto& marks : mUnstoredUploads)
        marks.second.reset(scene);
}

void cSceneManager::StartBatch()
{
    mBatchSaved = true;
    mBatchEdits = false;
    mBatchFailed.reset();
}

// ---------------------------------------------------------------------------
// Messages

void cSceneManager::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method == M_REPLY_OK || method == M_REPLY_FAIL) {
        // Owed to an action whose wait ended: it answers nothing now.
        if (message.mConnectionId == LOCAL_CONNECTION && message.mSource != REGISTRY_HANDLE) {
            const auto late = mLateAnswers.find(message.mSource);
            if (late != mLateAnswers.end()) {
                TRACE_ERR("%s: late reply %d from handle %d dropped", mName, int(method), int(message.mSource));
                if (late->second.addConnection != INVALID_CONNECTION)
                    ForgetAddWaits(late->second.addConnection);
                if (--late->second.owed == 0)
                    mLateAnswers.erase(late);
                return;
            }
        }
        // The awaited object's answer to the head action: local, from the
        // handle that was found.
        if (mState == STATE_WAITING && message.mConnectionId == LOCAL_CONNECTION && message.mSource == mFoundHandle
            && !IsSeeking()) {
            TakeAnswer(message, false);
            return;
        }
        // The transfer self-test's download comes back from this object; a
        // refused one (its scene's edits could not be saved) ends the test.
        if (mLoopbackTest && message.mConnectionId == LOCAL_CONNECTION && message.mSource == mHandle) {
            if (!mUploading || !IsUploadSender(message)) {
                // Its upload start was refused (another sender's upload
                // runs): the test ends, and touches no upload of another.
                TRACE_ERR("%s: transfer self-test reply %d dropped: its upload did not start", mName, int(method));
                if (method == M_REPLY_FAIL)
                    mLoopbackTest = false;
                return;
            }
            if (method == M_REPLY_OK)
                UploadBlock(message);
            else
                AbortUpload("download refused");
            return;
        }
        if (IsSeeking()) {
            cSeekObject::EntrypointMessage(message);
            return;
        }
        TRACE_ERR("%s: reply %d from handle %d on connection %d ignored: none awaited", mName, int(method),
                  int(message.mSource), int(message.mConnectionId));
        return;
    }
    if (method == M_RECALL_DELIVERED && message.mConnectionId == LOCAL_CONNECTION && message.mSource == mHandle) {
        if (mAwaitingRecallDelivery && mState == STATE_RECALLING) {
            // What the statuses caused is the recall's too: it is set before
            // what was asked after the recall is let go.
            if (gRegistryRouter && mDeliveryRounds < MAX_DELIVERY_ROUNDS && gRegistryRouter->HolderWorkQueued()) {
                ++mDeliveryRounds;
                PostRecallDelivered();
                return;
            }
            if (mDeliveryRounds >= MAX_DELIVERY_ROUNDS)
                TRACE_ERR("%s: recall of preset %d ends with what it caused still queued", mName,
                          int(mCurrentSceneNumber) + 1);
            mAwaitingRecallDelivery = false;
            ProcessEvent(EVENT_CONTINUE, nullptr);
        }
        return;
    }
    if (method >= M_ADD_OBJECT && method <= M_FORGET_PREVIOUS) {
        HandleRequest(message);
        return;
    }
    if (method >= PARAMETER_BASE && method < PARAMETER_BASE + NUMBER_OF_PARAMETERS) {
        HandleParameter(message);
        return;
    }
    cSeekObject::EntrypointMessage(message);
}

void cSceneManager::HandleParameter(cTBNetMessage& message)
{
    if (!message.HasBytes(0, 2)) {
        TRACE_ERR("%s: parameter %d of %d bytes dropped", mName, int(message.mMethod - PARAMETER_BASE),
                  int(message.GetLength()));
        return;
    }
    const UWORD scene = message.GetDataBufferUWORD(0);
    switch (message.mMethod) {
    case P_RECALL:
        if (RefuseDamagedRecall(scene))
            break;
        mRecallAnnounce = true;
        StoreUndoAndRecall(scene, message.mConnectionId);
        InformOtherObjects(message);
        break;
    case P_RECALL_NO_UNDO:
        if (RefuseDamagedRecall(scene))
            break;
        mLastNoUndoScene = scene;
        InformParameter(P_LAST_NO_UNDO_SCENE, scene);
        SceneRecall(scene, false, message.mConnectionId);
        InformOtherObjects(message);
        break;
    case P_RECALL_COMPLETE:
        InformOtherObjects(message);
        break;
    default:
        TRACE_ERR("%s: parameter %d is not written", mName, int(message.mMethod - PARAMETER_BASE));
        break;
    }
}

void cSceneManager::HandleRequest(cTBNetMessage& message)
{
    const UWORD connection = message.mConnectionId;
    const UWORD sender = message.mSource;
    const UWORD method = message.mMethod;
    const auto fail = [&] { SendReply(connection, sender, M_REPLY_FAIL); };
    const auto shortRequest = [&](bool answer) {
        TRACE_ERR("%s: request %d of %d bytes is too short", mName, int(method), int(message.GetLength()));
        if (answer)
            fail();
    };

    // An add is checked first: one that can never be taken is refused at
    // once rather than after a wait.
    if (method != M_ADD_OBJECT && WaitsItsTurn(message))
        return;
    switch (method) {
    case M_ADD_OBJECT: {
        const char* name = message.HasBytes(0, 3) ? message.GetBoundedString(2) : nullptr;
        if (!name || std::strlen(name) > size_t(MAX_OBJECT_NAME_LENGTH) || !*name) {
            TRACE_ERR("%s: object name of request 256 refused", mName);
            fail();
            return;
        }
        if (std::strchr(name, '/')) {
            // A scene holds this unit's objects; a look-up sent on to
            // another host would wait on whoever is connected from there.
            TRACE_ERR("%s: request 256 for \"%s\" refused: not an object of this unit", mName, name);
            fail();
            return;
        }
        if (WaitsItsTurn(message))
            return;
        ProcessEvent(EVENT_ADD_OBJECT, &message);
        return;
    }
    case M_REMOVE_OBJECTS:
        ProcessEvent(EVENT_REMOVE_OBJECTS, &message);
        return;
    case M_STORE:
        if (!message.HasBytes(0, 2))
            return shortRequest(true);
        mStoredRequesterConnection = connection;
        mStoredRequesterHandle = sender;
        StoreAllObjects(message.GetDataBufferUWORD(0));
        return;
    case M_DELETE:
        if (!message.HasBytes(0, 2))
            return shortRequest(true);
        DeleteSceneRequest(message);
        return;
    case M_GET_HEADER:
        if (!message.HasBytes(0, 2))
            return shortRequest(true);
        HeaderDownload(message);
        return;
    case M_DOWNLOAD_SCENE:
        if (!message.HasBytes(0, 2))
            return shortRequest(true);
        SceneDownload(message);
        return;
    case M_DOWNLOAD_OBJECT:
        ObjectDownload(message);
        return;
    case M_UPLOAD_START:
        if (!message.HasBytes(0, 2))
            return shortRequest(false);
        UploadStart(message);
        return;
    case M_UPLOAD_BLOCK:
        UploadBlock(message);
        return;
    case M_COPY:
        if (!message.HasBytes(0, 2))
            return shortRequest(false);
        CopyScene(message);
        return;
    case M_PASTE:
        if (!message.HasBytes(0, 2))
            return shortRequest(false);
        PasteScene(message);
        return;
    case M_REMOVE_EMBEDDED_RECALL:
        if (!message.HasBytes(0, 4))
            return shortRequest(false);
        RemoveEmbeddedSceneRecall(message);
        return;
    case M_SET_NAME:
    case M_SET_DESCRIPTION:
        if (!message.HasBytes(0, 2))
            return shortRequest(true);
        SetTextRequest(message, method == M_SET_NAME);
        return;
    case M_SET_LOCKED: {
        if (!message.HasBytes(0, 3))
            return shortRequest(false);
        const UWORD scene = message.GetDataBufferUWORD(0);
        if (!SceneSetLocked(scene, message.GetDataBufferUBYTE(2) != 0)) {
            TRACE_ERR("%s: lock of preset %d refused: not stored", mName, int(scene) + 1);
            fail();
            return;
        }
        InformHeaderChanged(scene);
        return;
    }
    case M_UNDO:
        SceneRecall(UNDO_SCENE, true, connection);
        return;
    case M_TRANSFER_TEST:
        if (mUploading) {
            TRACE_ERR("%s: transfer self-test refused: an upload into preset %d runs", mName,
                      int(mUploadTarget) + 1);
            fail();
            return;
        }
        TransferTest();
        return;
    case M_UPDATE_RELATIVE:
    case M_UPDATE_ABSOLUTE:
        if (!message.HasBytes(0, 1))
            return shortRequest(false);
        if (message.GetDataBufferUBYTE(0))
            mUpdateMode = method == M_UPDATE_RELATIVE ? UPDATE_RELATIVE : UPDATE_ABSOLUTE;
        else
            mUpdateMode = UPDATE_NONE;
        return;
    case M_SCOPE_MANUAL:
    case M_SCOPE_AUTOMATIC:
        if (!message.HasBytes(0, 1))
            return shortRequest(true);
        SetUpdateScope(message, method == M_SCOPE_AUTOMATIC);
        return;
    case M_APPLY_UPDATE:
        ApplySceneUpdate(message);
        return;
    case M_CANCEL_UPDATE:
        CancelSceneUpdate(connection, sender, true);
        return;
    case M_FORGET_PREVIOUS:
        mPreviousRecalledScene = NO_SCENE;
        return;
    default:
        // 271, 272 and 275 belong to the unit object.
        cSeekObject::EntrypointMessage(message);
        return;
    }
}

// ---------------------------------------------------------------------------
// State machine

void cSceneManager::ProcessEvent(ULONG event, const cTBNetMessage* message)
{
    // The outermost call runs the events raised meanwhile, one after the
    // other: a look-up the cache answers and an object that answers while
    // its request is delivered continue the machine at once, and a store or
    // a recall of thousands of objects must not nest a call per object.
    ++mEventDepth;
    ProcessOneEvent(event, message);
    if (mEventDepth == 1) {
        while (mEventRaised) {
            mEventRaised = false;
            ProcessOneEvent(mRaisedEvent, mRaisedReply);
        }
    }
    --mEventDepth;
}

void cSceneManager::RaiseEvent(ULONG event, const cTBNetMessage* reply)
{
    if (mEventDepth == 0) {
        ProcessEvent(event, reply);
        return;
    }
    if (mEventRaised)
        TRACE_ERR("%s: event %d raised while event %d waits", mName, int(event), int(mRaisedEvent));
    mEventRaised = true;
    mRaisedEvent = event;
    mRaisedReply = reply;
}

bool cSceneManager::FindFromCache(const char* name)
{
    // Only the unit's own objects are taken from the cache at once; what
    // the cache says of another connection is checked by the look-up.
    UWORD connection = INVALID_CONNECTION;
    UWORD handle = INVALID_HANDLE;
    if (IsSeeking() || !cSeekObject::TryCacheFind(name, connection, handle) || connection != LOCAL_CONNECTION
        || handle == INVALID_HANDLE)
        return false;
    ++mCachedFinds;
    mFoundConnection = connection;
    mFoundHandle = handle;
    RaiseEvent(EVENT_ACCEPTED, nullptr);
    return true;
}

void cSceneManager::ProcessOneEvent(ULONG event, const cTBNetMessage* message)
{
    if (event >= NUMBER_OF_EVENTS) {
        TRACE_ERR("Unknown Scene Manager Event");
        return;
    }
    const ULONG oldState = mState;
    mState = FSM[oldState][event][0];
    const ULONG action = FSM[oldState][event][1];
    if (action == A1)
        Refuse(event, oldState, message);
    else
        RunAction(action, message);
}

void cSceneManager::Refuse(ULONG event, ULONG oldState, const cTBNetMessage* message)
{
    TRACE_ERR("cSceneManager Error - Cannot do this operation, mState: %d, Event:  %d, OldmState: %d", int(mState),
              int(event), int(oldState));
    // A refused request is answered to its own sender; the store or update
    // running meanwhile keeps its requester for its own answer.
    if (message && (event == EVENT_ADD_OBJECT || event == EVENT_REMOVE_OBJECTS))
        SendReply(message->mConnectionId, message->mSource, M_REPLY_FAIL);
    else if (IsStoredRequesterValid())
        SendReply(mStoredRequesterConnection, mStoredRequesterHandle, M_REPLY_FAIL);
}

void cSceneManager::RunAction(ULONG action, const cTBNetMessage* message)
{
    switch (action) {
    case A0:
        return;
    case A2:
        SendHeadAction();
        return;
    case A3:
        if (message)
            QueueAddObject(*message);
        return;
    case A4:
        if (message)
            PutWaiting(*message);
        return;
    case A5:
        if (message) {
            const bool done = RemoveObjectsFromScenes(*message);
            SendReply(message->mConnectionId, message->mSource, done ? M_REPLY_OK : M_REPLY_FAIL);
        }
        return;
    case A6:
        mCompletedRecall = mCurrentSceneNumber;
        CheckRecallQueue();
        return;
    case A7:
        mPreRecallPending = DoPreRecallWork();
        if (!mPreRecallPending)
            ProcessEvent(EVENT_CONTINUE, nullptr);
        return;
    case A8:
        FindRecallRecord();
        return;
    case A9:
        SetFoundObjectStatus();
        return;
    case A10:
        if (!mActionQueue.empty()) {
            const sSceneObjectInfo& head = mActionQueue.front();
            // Tracking and automatic-update actions go to every object of
            // the list; one missing object is no answer to the client.
            if ((mStoringAll && head.partOfBatch) || head.action == sSceneObjectInfo::START_TRACKING
                || head.action == sSceneObjectInfo::STOP_TRACKING
                || head.action == sSceneObjectInfo::AUTO_SCENE_UPDATE)
                TRACE_ERR("Object could not be found - %s", head.objectName);
            else
                SendReply(head.replyConnection, head.replyHandle, M_REPLY_FAIL);
        }
        DropHeadAction();
        CheckActionQueue();
        return;
    case A11:
        SkipRecallRecord();
        return;
    case A12:
        CheckActionQueue();
        return;
    case A13:
        if (!mActionQueue.empty()) {
            const sSceneObjectInfo& head = mActionQueue.front();
            switch (head.action) {
            case sSceneObjectInfo::ADD_OBJECT_TO_SCENE:
                TRACE_ERR("M_REPLY_FAIL in ADD_OBJECT_TO_SCENE_ACTION for %s", head.objectName);
                // A single add answers for itself; a store leaves the object out.
                if (!head.partOfBatch)
                    SendReply(head.replyConnection, head.replyHandle, M_REPLY_FAIL);
                break;
            case sSceneObjectInfo::MANUAL_SCENE_UPDATE:
                TRACE_ERR("Manual Scene Update M_REPLY_FAIL for %s", head.objectName);
                break;
            case sSceneObjectInfo::START_TRACKING:
            case sSceneObjectInfo::STOP_TRACKING:
                TRACE("Auto Start / Stop reply received");
                break;
            default:
                break;
            }
        }
        DropHeadAction();
        CheckActionQueue();
        return;
    case A14:
        if (!mActionQueue.empty() && message) {
            const ULONG headAction = mActionQueue.front().action;
            if (headAction == sSceneObjectInfo::START_TRACKING || headAction == sSceneObjectInfo::STOP_TRACKING)
                TRACE("Auto Start / Stop reply received");
            else
                AddReplyToScene(*message);
        }
        DropHeadAction();
        CheckActionQueue();
        return;
    default:
        TRACE_ERR("Unknown Scene Manager Action");
        return;
    }
}

void cSceneManager::TakeAnswer(const cTBNetMessage& answer, bool raised)
{
    if (!mActionQueue.empty() && mActionQueue.front().action == sSceneObjectInfo::ADD_OBJECT_TO_SCENE)
        mAnsweringObjects.insert(mActionQueue.front().objectName);
    const ULONG event = answer.mMethod == M_REPLY_OK ? EVENT_ACCEPTED : EVENT_REFUSED;
    if (raised)
        RaiseEvent(event, &answer);
    else
        ProcessEvent(event, &answer);
}

void cSceneManager::DropHeadAction()
{
    if (!mActionQueue.empty())
        mActionQueue.pop_front();
}

void cSceneManager::CheckActionQueue()
{
    while (HeadAddOverBudget()) {
        const sSceneObjectInfo& head = mActionQueue.front();
        // Told with the rest of its run (TellAddRefusals).
        sAddWaits& waits = mAddWaits[head.replyConnection];
        if (waits.refused++ == 0)
            waits.firstRefused = head.objectName;
        waits.lastRefused = mTicks;
        SendReply(head.replyConnection, head.replyHandle, M_REPLY_FAIL);
        mActionQueue.pop_front();
    }
    // A store waiting goes ahead of the single adds behind the action that
    // just ended: its objects queue after them, and adds that keep coming
    // queue after those.
    if (!mActionQueue.empty())
        StartWaitingStore(false);
    if (!mActionQueue.empty()) {
        // A copy: loading the scene may save another, which can answer and
        // change what the queue holds.
        const sSceneObjectInfo head = mActionQueue.front();
        if (head.sceneNumber != NO_SCENE)
            UpdatemScene(head.sceneNumber);
        mState = STATE_FINDING;
        std::memcpy(mSeekName, head.objectName, sizeof(mSeekName));
        mWaitTicks = 0;
        if (FindFromCache(mSeekName))
            return;
        if (SeekObject(mSeekName)) {
            // Only one look-up runs at a time, and the machine starts none
            // outside this state; stay finding until that one answers.
            TRACE_ERR("%s: look-up of %s waits for the one pending", mName, mSeekName);
        }
        return;
    }

    const bool finishing = mStoringAll || mUpdateRunning;
    if (mUpdateRunning) {
        mUpdateMode = UPDATE_NONE;
        mUpdateScope = SCOPE_NONE;
        InformScope();
    }
    const UWORD loaded = mCurrentSceneNumber;
    // The scene is saved before the client hears the store ended, so the
    // answer says whether it was kept.
    SaveModifiedScene(true);
    if (finishing) {
        // A store answers for its own scene, even when an add queued behind
        // it loaded another one meanwhile; a store or an update answers OK
        // only when every scene it wrote was kept.
        const UWORD answered = mStoringAll ? mBatchScene : loaded;
        const bool saved = mBatchSaved;
        if (mStoringAll && saved && !IsMemoryScene(answered))
            SceneReplaced(answered);
        mStoringAll = false;
        mUpdateRunning = false;
        mBatchScene = NO_SCENE;
        mBatchEdits = false;
        if (!IsMemoryScene(answered)) {
            SendReply(mStoredRequesterConnection, mStoredRequesterHandle, saved ? M_REPLY_OK : M_REPLY_FAIL);
            if (saved)
                InformHeaderChanged(answered);
        }
    }
    mState = STATE_IDLE;
    CheckRecallQueue();
}

bool cSceneManager::RecallWaitsUpTo(ULONG order) const
{
    return std::any_of(mRecallQueue.begin(), mRecallQueue.end(),
                       [order](const sQueuedRecall& recall) { return recall.mOrder <= order; });
}

bool cSceneManager::StartWaitingStore(bool start)
{
    LetHeldMessagesGo();
    while (!mWaitingRequests.empty()) {
        // The recalls taken before it go first.
        if (RecallWaitsUpTo(mWaitingRequests.front().mAfterRecall))
            break;
        const UWORD method = mWaitingRequests.front().mMessage.mMethod;
        if (!start) {
            // Between two actions: a store or an add queues its objects
            // behind what is queued, which is all asked for before it;
            // anything else waits for the queue to empty.
            const bool store = method == M_STORE && !mStoringAll && !mUpdateRunning;
            const bool add = method == M_ADD_OBJECT && !(mStoringAll && mBatchScene == CURRENT_SETTINGS_SCENE);
            if (!store && !add)
                return false;
            const sWaitingRequest next = mWaitingRequests.front();
            mWaitingRequests.pop_front();
            if (add) {
                QueueAddObject(next.mMessage, false);
                continue;
            }
            mStoredRequesterConnection = next.mMessage.mConnectionId;
            mStoredRequesterHandle = next.mMessage.mSource;
            StoreAllObjects(next.mMessage.GetDataBufferUWORD(0), false);
            // A locked scene is refused at once: the next one waiting goes.
            if (mStoringAll)
                return true;
            continue;
        }
        if (MachineWorks())
            return true;
        // Carried out as it would have been on an idle unit; what it starts
        // may end at once and call back here for the next one.
        sWaitingRequest next = mWaitingRequests.front();
        mWaitingRequests.pop_front();
        if (next.mStaged != 0) {
            StoreUpload(next.mMessage.GetDataBufferUWORD(0), next.mMessage.mConnectionId, next.mStaged);
            continue;
        }
        mTakingWaiting = true;
        EntrypointMessage(next.mMessage);
        mTakingWaiting = false;
    }
    return start && MachineWorks();
}

std::vector<UWORD> cSceneManager::ScenesNamed(const cTBNetMessage& message)
{
    std::vector<UWORD> scenes;
    const auto add = [&scenes](UWORD scene) {
        if (scene < NUMBER_OF_USER_SCENES)
            scenes.push_back(scene);
    };
    switch (message.mMethod) {
    case M_REMOVE_OBJECTS: {
        int offset = 0;
        while (message.HasBytes(offset, 3)) {
            const char* name = message.GetBoundedString(offset + 2);
            if (!name)
                break;
            add(message.GetDataBufferUWORD(offset));
            offset += 2 + int(std::strlen(name)) + 1;
        }
        break;
    }
    case M_APPLY_UPDATE:
        if (message.HasBytes(0, 2)) {
            const int count = std::min(int(message.GetDataBufferUWORD(0)), (int(message.GetLength()) - 2) / 2);
            for (int i = 0; i < count; ++i)
                add(message.GetDataBufferUWORD(2 + 2 * i));
        }
        break;
    case M_ADD_OBJECT:
    case M_STORE:
    case M_DELETE:
    case M_GET_HEADER:
    case M_DOWNLOAD_SCENE:
    case M_DOWNLOAD_OBJECT:
    case M_UPLOAD_START:
    case M_COPY:
    case M_PASTE:
    case M_REMOVE_EMBEDDED_RECALL:
    case M_SET_NAME:
    case M_SET_DESCRIPTION:
    case M_SET_LOCKED:
    case M_GET_RECALL_FILTERS:
    case M_SET_RECALL_FILTERS:
        if (message.HasBytes(0, 2))
            add(message.GetDataBufferUWORD(0));
        break;
    default:
        break;
    }
    return scenes;
}

bool cSceneManager::PresetWorkPending(UWORD scene) const
{
    if (mStoringAll && mBatchScene == scene)
        return true;
    for (const sWaitingRequest& waiting : mWaitingRequests) {
        const std::vector<UWORD> named = ScenesNamed(waiting.mMessage);
        if (std::find(named.begin(), named.end(), scene) != named.end())
            return true;
    }
    return std::any_of(mActionQueue.begin(), mActionQueue.end(),
                       [scene](const sSceneObjectInfo& action) { return action.sceneNumber == scene; });
}

bool cSceneManager::ChangesPresetData(UWORD method)
{
    return method == M_DELETE || method == M_PASTE || method == M_REMOVE_EMBEDDED_RECALL
        || method == M_SET_RECALL_FILTERS;
}

bool cSceneManager::RecallOfPending(UWORD scene) const
{
    if ((mState == STATE_RECALL_STARTING || mState == STATE_RECALLING) && mCurrentSceneNumber == scene)
        return true;
    return std::any_of(mRecallQueue.begin(), mRecallQueue.end(),
                       [scene](const sQueuedRecall& recall) { return recall.mScene == scene; });
}

bool cSceneManager::WaitsItsTurn(const cTBNetMessage& message)
{
    // Its own requests (the transfer self-test's) are part of the work
    // that asked for them.
    if (mTakingWaiting || (message.mConnectionId == LOCAL_CONNECTION && message.mSource == mHandle))
        return false;
    const UWORD method = message.mMethod;
    // An upload start is taken at once: its blocks fill the upload scene
    // only, and the whole upload waits its turn when it is complete
    // (CompleteUpload).
    if (method == M_UPLOAD_START)
        return false;
    const bool behind = !mWaitingRequests.empty();
    bool wait = false;
    switch (method) {
    case M_ADD_OBJECT:
        // Behind a running action it joins the action queue; it captures
        // what a recall sets only once that recall (and every one taken
        // before it, run once the queue empties) has run, and a capture of
        // the current settings would lose them to the scene it loads.
        wait = behind || mState == STATE_RECALL_STARTING || mState == STATE_RECALLING || !mRecallQueue.empty()
            || (mStoringAll && mBatchScene == CURRENT_SETTINGS_SCENE);
        break;
    case M_REMOVE_OBJECTS:
    case M_STORE:
    case M_SCOPE_MANUAL:
    case M_SCOPE_AUTOMATIC:
    case M_APPLY_UPDATE:
    case M_CANCEL_UPDATE:
        wait = behind || MachineWorks() || !mActionQueue.empty();
        break;
    case M_DOWNLOAD_SCENE:
        if (message.HasBytes(0, 2) && message.GetDataBufferUWORD(0) == CURRENT_SETTINGS_SCENE) {
            wait = behind || MachineWorks() || !mActionQueue.empty();
            break;
        }
        [[fallthrough]];
    default:
        // A request on a preset goes after the work asked for before it
        // that writes that preset; one that replaces or edits its data goes
        // after a recall of it asked for before too, since the recall walks
        // the data loaded and sets objects with its recall filters.
        for (UWORD scene : ScenesNamed(message)) {
            if (PresetWorkPending(scene)) {
                wait = true;
                break;
            }
            if (ChangesPresetData(method) && RecallOfPending(scene)) {
                wait = true;
                break;
            }
        }
        break;
    }
    if (!wait)
        return false;
    PutWaiting(message);
    return true;
}

void cSceneManager::PutWaiting(const cTBNetMessage& message)
{
    const UWORD connection = message.mConnectionId;
    const UWORD method = message.mMethod;
    const bool capture = method == M_STORE
        || (method == M_DOWNLOAD_SCENE && message.HasBytes(0, 2)
            && message.GetDataBufferUWORD(0) == CURRENT_SETTINGS_SCENE);
    size_t same = 0;
    size_t stores = 0;
    for (const sWaitingRequest& waiting : mWaitingRequests) {
        const cTBNetMessage& other = waiting.mMessage;
        stores += other.mMethod == M_STORE ? 1 : 0;
        if (other.mConnectionId != connection)
            continue;
        const bool otherCapture = other.mMethod == M_STORE
            || (other.mMethod == M_DOWNLOAD_SCENE && other.HasBytes(0, 2)
                && other.GetDataBufferUWORD(0) == CURRENT_SETTINGS_SCENE);
        if (capture ? other.mMethod == method && otherCapture
                    : method == M_ADD_OBJECT ? other.mMethod == M_ADD_OBJECT
                                              : other.mMethod != M_ADD_OBJECT && !otherCapture)
            ++same;
    }
    const char* over = nullptr;
    if (capture && same >= 1)
        over = method == M_STORE ? "this connection's store already waits"
                                 : "this connection's download of the current settings already waits";
    else if (method == M_STORE && stores >= MAX_WAITING_STORES)
        over = "too many stores wait";
    else if (method == M_ADD_OBJECT) {
        same += size_t(std::count_if(mActionQueue.begin(), mActionQueue.end(), [connection](const sSceneObjectInfo& a) {
            return !a.partOfBatch && a.action == sSceneObjectInfo::ADD_OBJECT_TO_SCENE && a.replyConnection == connection;
        }));
        if (same >= MAX_QUEUED_ADDS)
            over = "this connection's adds already wait";
    } else if (!capture && same >= MAX_WAITING_PER_CONNECTION) {
        over = "too many requests of this connection wait";
    }
    if (!over && mWaitingRequests.size() >= MAX_WAITING_REQUESTS)
        over = "too many requests wait";
    if (over) {
        const std::string why = BusyCause() + "; " + over;
        TRACE_ERR("%s: request %d of connection %d refused: %s", mName, int(method), int(connection), why.c_str());
        // An embedded recall removal is never answered.
        if (method != M_REMOVE_EMBEDDED_RECALL)
            RefuseWithCause(message, why);
        return;
    }
    // It captures, or goes after, what every recall taken so far sets.
    mWaitingRequests.push_back({message, mRecallOrder});
}

std::string cSceneManager::BusyCause() const
{
    char why[96];
    const auto scene = [&why](const char* doing, UWORD number) {
        if (number < NUMBER_OF_USER_SCENES)
            std::snprintf(why, sizeof(why), "the unit is %s preset %d", doing, int(number) + 1);
        else if (number == CURRENT_SETTINGS_SCENE)
            std::snprintf(why, sizeof(why), "the unit is %s its current settings", doing);
        else if (number == UNDO_SCENE)
            std::snprintf(why, sizeof(why), "the unit is %s the settings before its last recall", doing);
        else
            std::snprintf(why, sizeof(why), "the unit is busy with its presets");
        return std::string(why);
    };
    if (mState == STATE_RECALL_STARTING || mState == STATE_RECALLING)
        return scene("recalling", mCurrentSceneNumber);
    if (mStoringAll && mBatchScene == UNDO_SCENE && !mRecallQueue.empty())
        return scene("recalling", mRecallQueue.front().mScene);
    if (mStoringAll && mBatchScene == CURRENT_SETTINGS_SCENE)
        return "the unit is reading its current settings";
    if (mStoringAll && mBatchScene == UPDATE_BASE_SCENE)
        return "the unit is starting a preset update";
    if (mStoringAll)
        return scene("storing", mBatchScene);
    if (mUpdateRunning)
        return "the unit is updating presets";
    if (!mRecallQueue.empty())
        return scene("recalling", mRecallQueue.front().mScene);
    if (!mActionQueue.empty())
        return scene("adding an object to", mActionQueue.front().sceneNumber);
    return "the unit is busy with its presets";
}

void cSceneManager::RefuseWithCause(const cTBNetMessage& message, const std::string& why)
{
    const ULONG length = ULONG(std::min(why.size(), size_t(REFUSAL_CAUSE_LIMIT)));
    SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL, reinterpret_cast<const UBYTE*>(why.data()),
              length);
}

bool cSceneManager::HeadAddOverBudget()
{
    if (mActionQueue.empty())
        return false;
    const sSceneObjectInfo& head = mActionQueue.front();
    if (head.partOfBatch || head.action != sSceneObjectInfo::ADD_OBJECT_TO_SCENE)
        return false;
    const auto waits = mAddWaits.find(head.replyConnection);
    if (waits == mAddWaits.end())
        return false;
    if (mTicks - waits->second.windowStart >= ADD_WAIT_WINDOW_TICKS) {
        ForgetAddWaits(head.replyConnection);
        return false;
    }
    return waits->second.spent >= ULONG(ANSWER_BOUND_TICKS) && !IsKnownToAnswer(head.objectName);
}

bool cSceneManager::IsKnownToAnswer(const char* name)
{
    if (!mSceneObjectsListed) {
        mSceneObjectsListed = true;
        for (std::string& listed : SceneObjectNames())
            mAnsweringObjects.insert(std::move(listed));
        for (const char* kept : KEPT_ON_STORE)
            mAnsweringObjects.insert(kept);
    }
    return mAnsweringObjects.count(name) != 0;
}

bool cSceneManager::ChargeHeadAddWait()
{
    if (mActionQueue.empty())
        return false;
    const sSceneObjectInfo& head = mActionQueue.front();
    if (head.partOfBatch || head.action != sSceneObjectInfo::ADD_OBJECT_TO_SCENE)
        return false;
    sAddWaits& waits = mAddWaits[head.replyConnection];
    if (mTicks - waits.windowStart >= ADD_WAIT_WINDOW_TICKS) {
        TellAddRefusals(head.replyConnection, waits);
        waits.spent = 0;
    }
    if (waits.spent == 0)
        waits.windowStart = mTicks;
    return ++waits.spent >= ULONG(ANSWER_BOUND_TICKS) && !IsKnownToAnswer(head.objectName);
}

void cSceneManager::TellAddRefusals(UWORD connection, sAddWaits& waits)
{
    if (waits.refused == 0)
        return;
    if (waits.refused == 1)
        TRACE_ERR("%s: request 256 for \"%s\" refused: connection %d's adds waited their bound", mName,
                  waits.firstRefused.c_str(), int(connection));
    else
        TRACE_ERR("%s: %lu requests 256 (the first for \"%s\") refused: connection %d's adds waited their bound",
                  mName, static_cast<unsigned long>(waits.refused), waits.firstRefused.c_str(), int(connection));
    waits.refused = 0;
    waits.firstRefused.clear();
}

void cSceneManager::ForgetAddWaits(UWORD connection)
{
    const auto waits = mAddWaits.find(connection);
    if (waits == mAddWaits.end())
        return;
    TellAddRefusals(connection, waits->second);
    mAddWaits.erase(waits);
}

void cSceneManager::CheckRecallQueue()
{
    if (mState != STATE_IDLE)
        return;
    if (StartWaitingStore(true))
        return;
    if (!mRecallQueue.empty()) {
        StartQueuedRecall();
        return;
    }
    if (mRecallAnnounce) {
        // A store that waited behind the recall has loaded its own scene
        // since.
        mRecallAnnounce = false;
        InformParameter(P_RECALL_COMPLETE, mCompletedRecall);
    }
    // Actions queued while a recall ran (a cancelled update) start now.
    if (!mActionQueue.empty())
        CheckActionQueue();
}

void cSceneManager::QueueAddObject(const cTBNetMessage& message, bool start)
{
    const UWORD scene = message.GetDataBufferUWORD(0);
    const char* name = message.GetBoundedString(2);
    cSceneHeader header;
    if (scene == NO_SCENE || !ReadHeader(scene, header) || header.mLocked) {
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    const auto isSingleAdd = [&message](const sSceneObjectInfo& action) {
        return !action.partOfBatch && action.action == sSceneObjectInfo::ADD_OBJECT_TO_SCENE
            && action.replyConnection == message.mConnectionId;
    };
    const size_t queued = size_t(std::count_if(mActionQueue.begin(), mActionQueue.end(), isSingleAdd));
    if (queued >= MAX_QUEUED_ADDS) {
        TRACE_ERR("%s: request 256 for \"%s\" refused: connection %d has %d adds queued", mName, name,
                  int(message.mConnectionId), int(queued));
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    sSceneObjectInfo info;
    info.replyConnection = message.mConnectionId;
    info.replyHandle = message.mSource;
    info.sceneNumber = scene;
    std::strncpy(info.objectName, name, MAX_OBJECT_NAME_LENGTH);
    info.action = sSceneObjectInfo::ADD_OBJECT_TO_SCENE;
    mActionQueue.push_back(info);
    if (start && mState == STATE_IDLE)
        ProcessEvent(EVENT_CONTINUE, nullptr);
}

bool cSceneManager::HoldsOnlyRecordsOf(const cSceneData& data, const char* name)
{
    ULONG offset = 0;
    const char* recordName;
    const UBYTE* status;
    ULONG statusLength, next;
    while (ReadRecord(data, offset, recordName, status, statusLength, next)) {
        if (std::strcmp(recordName, name) != 0)
            return false;
        offset = next;
    }
    // A damaged tail is no record of name: it would stay.
    return offset != 0 && offset == data.GetLength();
}

bool cSceneManager::RemoveObjectsFromScenes(const cTBNetMessage& message)
{
    bool done = true;
    int offset = 0;
    while (message.HasBytes(offset, 3)) {
        const UWORD scene = message.GetDataBufferUWORD(offset);
        const char* name = message.GetBoundedString(offset + 2);
        if (!name)
            break;
        offset += 2 + int(std::strlen(name)) + 1;
        // The scene before is written before another is loaded, so that its
        // result is this request's.
        if (scene != mCurrentSceneNumber && !SaveModifiedScene(false))
            done = false;
        UpdatemScene(scene);
        if (mCurrentDamaged) {
            TRACE_ERR("%s: removal of %s from preset %d refused: its file is damaged", mName, name, int(scene) + 1);
            done = false;
            continue;
        }
        if (HoldsOnlyRecordsOf(mCurrent->mData, name)) {
            // Nothing would be left: the scene goes as a delete does, its
            // file first. A file that stays keeps the scene whole, in
            // memory too, so that memory and file still agree.
            if (!mStorage->DeleteScene(scene)) {
                TRACE_ERR("%s: removal of %s from preset %d refused: the scene's file stays", mName, name,
                          int(scene) + 1);
                done = false;
                continue;
            }
            SettleUnsavedEdits(false);
            ResetmScene();
            // Nothing is left to save: the deleted file must not come back.
            mModified = false;
            SceneReplaced(scene);
            InformHeaderChanged(scene);
            continue;
        }
        if (RemoveRecords(mCurrent->mData, name))
            mModified = true;
    }
    if (!SaveModifiedScene(false))
        done = false;
    return done;
}

void cSceneManager::StoreAllObjects(UWORD scene, bool start)
{
    mStoringAll = true;
    mBatchScene = scene;
    StartBatch();
    UpdatemScene(scene);
    if (mCurrent->mHeader.mLocked) {
        mStoringAll = false;
        if (IsStoredRequesterValid())
            SendReply(mStoredRequesterConnection, mStoredRequesterHandle, M_REPLY_FAIL);
        return;
    }
    // Keep the records a store does not capture, in their order.
    cSceneData& data = mCurrent->mData;
    UBYTE* buffer = data.GetBuffer();
    ULONG offset = 0, write = 0;
    const char* name;
    const UBYTE* status;
    ULONG statusLength, next;
    while (ReadRecord(data, offset, name, status, statusLength, next)) {
        if (IsKeptOnStore(name)) {
            if (write != offset)
                std::memmove(buffer + write, buffer + offset, next - offset);
            write += next - offset;
        }
        offset = next;
    }
    data.SetLength(write);
    mModified = true;
    mBatchEdits = true;

    sSceneObjectInfo objectTemplate;
    objectTemplate.replyConnection = mStoredRequesterConnection;
    objectTemplate.replyHandle = mStoredRequesterHandle;
    objectTemplate.sceneNumber = scene;
    objectTemplate.action = sSceneObjectInfo::ADD_OBJECT_TO_SCENE;
    objectTemplate.partOfBatch = true;
    AddAllObjectsToSceneQueue(objectTemplate);
    if (start && mState == STATE_IDLE)
        ProcessEvent(EVENT_CONTINUE, nullptr);
}

void cSceneManager::SendHeadAction()
{
    if (mActionQueue.empty()) {
        CheckActionQueue();
        return;
    }
    const sSceneObjectInfo head = mActionQueue.front();
    if (head.action != sSceneObjectInfo::START_TRACKING && head.action != sSceneObjectInfo::STOP_TRACKING
        && mLateAnswers.count(mFoundHandle)) {
        // Its next answers are owed to actions given up: this one would
        // only wait out the bound again.
        TRACE_ERR("%s: %s still owes answers past their bound: taken as refused", mName, head.objectName);
        ProcessEvent(EVENT_REFUSED, nullptr);
        return;
    }
    mActionMessage.mConnectionId = LOCAL_CONNECTION;
    mActionMessage.mDestination = mFoundHandle;
    mActionMessage.mSource = mHandle;
    switch (head.action) {
    case sSceneObjectInfo::ADD_OBJECT_TO_SCENE:
        mActionMessage.SetLength(0);
        mActionMessage.mMethod = M_ALL_GET_CURRENT_STORE;
        break;
    case sSceneObjectInfo::START_TRACKING:
    case sSceneObjectInfo::STOP_TRACKING:
        // The answer would only be traced, and an object that cannot track
        // never answers: the queue goes on without waiting for it.
        mActionMessage.SetLength(1);
        mActionMessage.SetDataBufferUBYTE(head.action == sSceneObjectInfo::START_TRACKING ? 1 : 0, 0);
        mActionMessage.mMethod = M_CURRENT_STORE_TRACKING_CHANGES;
        SyscallSendMessage(mActionMessage);
        DropHeadAction();
        CheckActionQueue();
        return;
    case sSceneObjectInfo::MANUAL_SCENE_UPDATE:
    case sSceneObjectInfo::AUTO_SCENE_UPDATE: {
        if (mUpdateMode == UPDATE_NONE) {
            TRACE_ERR("Incorrect eSceneUpdateMode in Auto Scope Update Stop");
            DropHeadAction();
            CheckActionQueue();
            return;
        }
        std::vector<UBYTE> payload;
        UWORD method = M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE;
        if (mUpdateMode == UPDATE_RELATIVE && head.relativeUpdate) {
            std::vector<UBYTE> base;
            if (!StatusFromScene(UPDATE_BASE_SCENE, head.objectName, base)
                || !StatusFromScene(head.sceneNumber, head.objectName, payload)) {
                DropHeadAction();
                CheckActionQueue();
                return;
            }
            payload.insert(payload.begin(), base.begin(), base.end());
            method = M_ALL_RELATIVE_UPDATE_CURRENT_STORE;
        } else if (head.sendStatusOnUpdate) {
            if (!StatusFromScene(head.sceneNumber, head.objectName, payload)) {
                DropHeadAction();
                CheckActionQueue();
                return;
            }
        }
        if (payload.size() > 0xFFFF) {
            TRACE_ERR("%s: update of %s too long for one message", mName, head.objectName);
            DropHeadAction();
            CheckActionQueue();
            return;
        }
        mActionMessage.SetLength(UWORD(payload.size()));
        if (!payload.empty())
            std::memcpy(mActionMessage.GetDataBuffer(), payload.data(), payload.size());
        mActionMessage.mMethod = method;
        break;
    }
    default:
        TRACE_ERR("Unknown Scene Manager Action");
        DropHeadAction();
        CheckActionQueue();
        return;
    }
    mWaitTicks = 0;
    // A status request to another of the unit's objects is delivered at
    // once when nothing waits for that object (it overtakes nothing asked
    // of it before), so that a store's thousands of round trips do not each
    // wait behind what a peer's flood left queued. An object that answers
    // while it handles the request goes on at once; one that answers later
    // is waited for as a queued request's answer is.
    if (head.action == sSceneObjectInfo::ADD_OBJECT_TO_SCENE && mFoundHandle != mHandle && gRegistryRouter) {
        cTBNetMessage& reply = mDirectReplies[mDirectReplySlot];
        bool replied = false;
        if (gRegistryRouter->DeliverLocalRequestNow(mActionMessage, reply, replied)) {
            if (replied) {
                // The next answer goes to the other buffer: this one is read
                // until its event has run.
                mDirectReplySlot ^= 1;
                TakeAnswer(reply, true);
            }
            return;
        }
    }
    SyscallSendMessage(mActionMessage);
}

bool cSceneManager::StatusFromScene(UWORD scene, const char* name, std::vector<UBYTE>& status)
{
    UpdatemScene(scene);
    const long at = FindRecord(mCurrent->mData, name);
    if (at < 0)
        return false;
    const char* recordName;
    const UBYTE* bytes;
    ULONG length, next;
    ReadRecord(mCurrent->mData, ULONG(at), recordName, bytes, length, next);
    status.assign(bytes, bytes + length);
    return true;
}

void cSceneManager::AddReplyToScene(const cTBNetMessage& reply)
{
    const sSceneObjectInfo head = mActionQueue.front();
    // Another request may have loaded a different scene while the object
    // was answering.
    if (head.sceneNumber != NO_SCENE && mCurrentSceneNumber != head.sceneNumber)
        UpdatemScene(head.sceneNumber);
    // One answer covers a whole store or update; an add a client queued
    // meanwhile is answered on its own.
    const bool requesterAnswersLater = head.partOfBatch && (mStoringAll || mUpdateRunning)
        && head.replyConnection == mStoredRequesterConnection && head.replyHandle == mStoredRequesterHandle;
    if (head.partOfBatch && head.sceneNumber != NO_SCENE && mBatchFailed.test(head.sceneNumber)) {
        // Storage refused this scene's part of the store or update: the
        // scene loaded again is the stored one, which must not take the rest.
        TRACE_ERR("%s: status of %s dropped: preset %d was not stored", mName, head.objectName,
                  int(head.sceneNumber) + 1);
        return;
    }
    if (mCurrentDamaged && !(mStoringAll && head.partOfBatch)) {
        // Only a whole store replaces a damaged scene; an edit of it is no
        // edit of what it held.
        TRACE_ERR("%s: status of %s refused: the file of preset %d is damaged", mName, head.objectName,
                  int(mCurrentSceneNumber) + 1);
        if (requesterAnswersLater)
            mBatchSaved = false;
        else
            SendReply(head.replyConnection, head.replyHandle, M_REPLY_FAIL);
        return;
    }
    cSceneData& data = mCurrent->mData;
    cSceneHeader& header = mCurrent->mHeader;
    const ULONG nameBytes = ULONG(std::strlen(head.objectName)) + 1;
    const ULONG statusLength = reply.GetLength();
    const ULONG recordLength = nameBytes + statusLength;
    const bool embedded = std::strcmp(head.objectName, EMBEDDED_RECALL_NAME) == 0;
    const auto refuse = [&](ULONG size) {
        TRACE_ERR("%s: preset %d exceeds maximum size, size: %d", mName, int(mCurrentSceneNumber) + 1, int(size));
        if (!requesterAnswersLater)
            SendReply(head.replyConnection, head.replyHandle, M_REPLY_FAIL);
    };
    if (recordLength > 0xFFFF) {
        refuse(data.GetLength() + 2 + recordLength);
        return;
    }

    if (!(mStoringAll && head.partOfBatch) && !embedded) {
        const long at = FindRecord(data, head.objectName);
        if (at >= 0) {
            const char* name;
            const UBYTE* status;
            ULONG oldStatusLength, next;
            ReadRecord(data, ULONG(at), name, status, oldStatusLength, next);
            const ULONG newLength = data.GetLength() - oldStatusLength + statusLength;
            if (newLength > cSceneData::MAX_LENGTH) {
                refuse(newLength);
                return;
            }
            UBYTE* buffer = data.GetBuffer();
            const ULONG statusAt = ULONG(at) + 2 + nameBytes;
            std::memmove(buffer + statusAt + statusLength, buffer + next, data.GetLength() - next);
            if (statusLength)
                std::memcpy(buffer + statusAt, reply.GetDataBuffer(), statusLength);
            buffer[at] = UBYTE(recordLength >> 8);
            buffer[at + 1] = UBYTE(recordLength);
            data.SetLength(newLength);
            mModified = true;
            if (requesterAnswersLater)
                mBatchEdits = true;
            else
                AnswerWhenSaved(head);
            return;
        }
    }

    const ULONG oldLength = data.GetLength();
    const ULONG newLength = oldLength + 2 + recordLength;
    if (newLength > cSceneData::MAX_LENGTH) {
        refuse(newLength);
        return;
    }
    UBYTE* buffer = data.GetBuffer();
    buffer[oldLength] = UBYTE(recordLength >> 8);
    buffer[oldLength + 1] = UBYTE(recordLength);
    std::memcpy(buffer + oldLength + 2, head.objectName, nameBytes);
    if (statusLength)
        std::memcpy(buffer + oldLength + 2 + nameBytes, reply.GetDataBuffer(), statusLength);
    data.SetLength(newLength);
    mModified = true;
    bool headerChanged = false;
    if (!header.mHasData) {
        header.mHasData = true;
        headerChanged = true;
    }
    if (header.GetName()[0] == 0) {
        char name[cSceneHeader::NAME_LENGTH + 1];
        std::snprintf(name, sizeof(name), "Preset %d", int(mCurrentSceneNumber) + 1);
        header.SetName(name);
        headerChanged = true;
    }
    if (embedded && !header.mHasEmbeddedRecall) {
        header.mHasEmbeddedRecall = true;
        headerChanged = true;
    }
    if (requesterAnswersLater) {
        mBatchEdits = true;
        return;
    }
    if (headerChanged)
        mUnsavedHeaderChange = true;
    AnswerWhenSaved(head);
}

void cSceneManager::AnswerWhenSaved(const sSceneObjectInfo& action)
{
    if (IsMemoryScene(mCurrentSceneNumber)) {
        // Kept in memory: the copy back cannot fail.
        SendReply(action.replyConnection, action.replyHandle, M_REPLY_OK);
        return;
    }
    if (action.replyConnection != INVALID_CONNECTION && action.replyHandle != INVALID_HANDLE)
        mUnsavedAnswers.push_back({action.replyConnection, action.replyHandle});
    if (mUnsavedAnswers.size() >= MAX_UNSAVED_ANSWERS)
        SaveModifiedScene(false);
}

// ---------------------------------------------------------------------------
// Recall

void cSceneManager::SceneRecall(UWORD scene, bool undo, UWORD connection, bool kept, bool storeUndo)
{
    const ULONG order = TakeRecallTicket(scene);
    if (mState != STATE_IDLE) {
        if (mRecallQueue.size() >= MAX_QUEUED_RECALLS && !kept) {
            // Full: the newest waiting recall is superseded, as it would be
            // the moment it ran. The settings carried across an upload of the
            // current settings are never dropped; a recall that a waiting
            // store follows stays, since the store captures what it sets.
            const ULONG lastStoreAfter = mWaitingRequests.empty() ? 0 : mWaitingRequests.back().mAfterRecall;
            for (auto queued = mRecallQueue.rbegin(); queued != mRecallQueue.rend(); ++queued) {
                if (queued->mKept)
                    continue;
                if (queued->mOrder <= lastStoreAfter)
                    break;
                TRACE("%s: recall of %d replaces the waiting recall of %d: %d recalls wait", mName, int(scene),
                      int(queued->mScene), int(mRecallQueue.size()));
                // The undo point the one replaced would have stored is the
                // one this recall would store when it starts.
                *queued = {scene, undo, connection, order, false, storeUndo || queued->mStoreUndo};
                return;
            }
        }
        mRecallQueue.push_back({scene, undo, connection, order, kept, storeUndo});
        return;
    }
    if (storeUndo) {
        // The recall waits behind the undo store, which may end before the
        // call that starts it returns (its objects answering at once).
        ClearStoredRequester();
        StoreAllObjects(UNDO_SCENE, false);
        if (mStoringAll) {
            mRecallQueue.push_back({scene, undo, connection, order, kept, false});
            ProcessEvent(EVENT_CONTINUE, nullptr);
            return;
        }
    }
    mRunningRecall = order;
    StartRecall(scene, undo);
}

ULONG cSceneManager::TakeRecallTicket(UWORD scene)
{
    const ULONG order = ++mRecallOrder;
    if (gRegistryRouter) {
        // Only what the recall can change waits for it: a read or a find of
        // another object, an upload block, is answered meanwhile.
        gRegistryRouter->HoldPeerMessages(mHandle, order, ObjectsARecallSets(scene));
    }
    return order;
}

std::shared_ptr<const std::vector<UWORD>> cSceneManager::ObjectsARecallSets(UWORD scene)
{
    std::shared_ptr<const std::vector<UWORD>> named;
    const bool userScene = scene < NUMBER_OF_USER_SCENES && !IsMemoryScene(scene);
    const bool pending = userScene && (PresetWorkPending(scene) || (mUploading && mUploadTarget == scene));
    if (userScene) {
        if (scene != mCurrentSceneNumber || !mModified) {
            named = ObjectsOfStoredScene(scene);
        } else if (!mCurrentDamaged) {
            // The loaded scene holds edits not yet written.
            auto handles = std::make_shared<std::vector<UWORD>>();
            AddObjectsNamed(mCurrent->mData, *handles);
            named = std::move(handles);
        }
    }
    if (named && !pending)
        return WithWhatReaches(*named);
    // What the records will be is not known yet: what they may name.
    std::vector<UWORD> handles = ObjectsAPresetMayHold();
    if (named)
        handles.insert(handles.end(), named->begin(), named->end());
    if (pending)
        AddObjectsOfPendingWork(scene, handles);
    // Its string may be any.
    handles.push_back(REACHES_WHAT_THE_MIDI_MAP_SETS);
    std::sort(handles.begin(), handles.end());
    handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
    return WithWhatReaches(std::move(handles));
}

const std::vector<UWORD>& cSceneManager::ObjectsAPresetMayHold()
{
    IsKnownToAnswer("");
    const ULONG registrations = gRegistryRouter->GetRegistrations();
    if (mPresetObjectsListed && mPresetObjectsRegistrations == registrations
        && mPresetObjectsNames == mAnsweringObjects.size())
        return mPresetObjects;
    mPresetObjects.clear();
    for (const std::string& name : mAnsweringObjects)
        if (cNetObject* object = gRegistryRouter->FindObjectByName(name.c_str()))
            mPresetObjects.push_back(object->GetHandle());
    std::sort(mPresetObjects.begin(), mPresetObjects.end());
    mPresetObjects.erase(std::unique(mPresetObjects.begin(), mPresetObjects.end()), mPresetObjects.end());
    mPresetObjectsRegistrations = registrations;
    mPresetObjectsNames = mAnsweringObjects.size();
    mPresetObjectsListed = true;
    return mPresetObjects;
}

void cSceneManager::AddObjectsOfPendingWork(UWORD scene, std::vector<UWORD>& handles)
{
    const auto add = [&handles](const char* name) {
        if (*name && std::strlen(name) <= size_t(MAX_OBJECT_NAME_LENGTH) && !std::strchr(name, '/'))
            if (cNetObject* object = gRegistryRouter->FindObjectByName(name))
                handles.push_back(object->GetHandle());
    };
    for (const sSceneObjectInfo& action : mActionQueue)
        if (action.sceneNumber == scene)
            add(action.objectName);
    for (const sWaitingRequest& waiting : mWaitingRequests) {
        const cTBNetMessage& m = waiting.mMessage;
        if (m.mMethod != M_ADD_OBJECT || !m.HasBytes(0, 3) || m.GetDataBufferUWORD(0) != scene)
            continue;
        char name[MAX_OBJECT_NAME_LENGTH + 1] = {};
        const UWORD length = UWORD(std::min<int>(m.GetLength() - 2, MAX_OBJECT_NAME_LENGTH));
        std::memcpy(name, m.GetDataBuffer() + 2, length);
        add(name);
    }
}

std::shared_ptr<const std::vector<UWORD>> cSceneManager::WithWhatReaches(std::vector<UWORD> handles)
{
    const ULONG registrations = gRegistryRouter->GetRegistrations();
    const unsigned long linkChanges = cNetObject::LocalLinkChanges();
    for (const sReach& kept : mReaches)
        if (kept.mRegistrations == registrations && kept.mLinkChanges == linkChanges && kept.mNamed == handles)
            return kept.mReached;
    std::vector<UWORD> named = handles;
    const auto mark = std::find(handles.begin(), handles.end(), REACHES_WHAT_THE_MIDI_MAP_SETS);
    const bool string = mark != handles.end();
    if (string)
        handles.erase(mark);
    // The MIDI map a string goes to sets the mixers, soft controls and
    // playback by calls: what a preset may hold.
    if (string) {
        const std::vector<UWORD>& reached = ObjectsAPresetMayHold();
        handles.insert(handles.end(), reached.begin(), reached.end());
        if (cNetObject* custom = gRegistryRouter->FindObjectByName(CUSTOM_MIDI_NAME))
            custom->AddLocallyLinked(handles);
    }
    std::vector<UWORD> linked;
    for (UWORD handle : handles)
        if (cNetObject* object = gRegistryRouter->GetObject(handle))
            object->AddLocallyLinkedBothWays(linked);
    handles.insert(handles.end(), linked.begin(), linked.end());
    std::sort(handles.begin(), handles.end());
    handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
    auto reached = std::make_shared<const std::vector<UWORD>>(std::move(handles));
    if (mReaches.size() >= REACHES_KEPT)
        mReaches.pop_front();
    mReaches.push_back({std::move(named), reached, registrations, linkChanges});
    return reached;
}

void cSceneManager::AddObjectsNamed(const cSceneData& data, std::vector<UWORD>& handles)
{
    ULONG position = 0;
    const char* name;
    const UBYTE* status;
    ULONG statusLength, next;
    // A damaged record ends the walk, as it ends the recall.
    while (position < data.GetLength() && ReadRecord(data, position, name, status, statusLength, next)) {
        // The walk skips "host/name" and a name no object may have.
        if (*name && std::strlen(name) <= size_t(MAX_OBJECT_NAME_LENGTH) && !std::strchr(name, '/'))
            if (cNetObject* object = gRegistryRouter->FindObjectByName(name)) {
                handles.push_back(object->GetHandle());
                // Its status: version, length, the string. An empty one is
                // sent nowhere.
                if (std::strcmp(name, CUSTOM_MIDI_NAME) == 0 && statusLength >= 2 && status[1] != 0)
                    handles.push_back(REACHES_WHAT_THE_MIDI_MAP_SETS);
            }
        position = next;
    }
    std::sort(handles.begin(), handles.end());
    handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
}

void cSceneManager::LetHeldMessagesGo()
{
    if (!gRegistryRouter || mRecallOrder == 0)
        return;
    // The first recall taken that has not set its objects yet: the one
    // starting or running, or the first waiting (the queue keeps the order
    // they were taken in, a replaced one's place taken by its replacement).
    ULONG pending = 0;
    if (mState == STATE_RECALL_STARTING || mState == STATE_RECALLING)
        pending = mRunningRecall;
    for (const sQueuedRecall& queued : mRecallQueue)
        if (pending == 0 || queued.mOrder < pending)
            pending = queued.mOrder;
    if (pending == 0)
        gRegistryRouter->ReleasePeerMessages(mRecallOrder, true);
    else
        gRegistryRouter->ReleasePeerMessages(pending - 1, false);
}

void cSceneManager::StartQueuedRecall()
{
    const sQueuedRecall next = mRecallQueue.front();
    mRecallQueue.pop_front();
    // A recall behind it that stores the undo point again replaces this
    // one's before anything reads it (unless an undo waits between them):
    // a run of waiting recalls stores it once, for the last of them.
    bool replacedLater = false;
    for (const sQueuedRecall& later : mRecallQueue) {
        if (later.mUndo)
            break;
        if (later.mStoreUndo) {
            replacedLater = true;
            break;
        }
    }
    if (next.mStoreUndo && next.mScene != CURRENT_SETTINGS_SCENE && !replacedLater) {
        // Its undo point is what the recalls before it left, stored now as
        // a recall that finds the machine idle stores it; the recall waits
        // behind that store, still holding what was asked after it.
        ClearStoredRequester();
        StoreAllObjects(UNDO_SCENE, false);
        if (mStoringAll) {
            sQueuedRecall recall = next;
            recall.mStoreUndo = false;
            mRecallQueue.push_front(recall);
            ProcessEvent(EVENT_CONTINUE, nullptr);
            return;
        }
    }
    mRunningRecall = next.mOrder;
    StartRecall(next.mScene, next.mUndo);
}

void cSceneManager::StoreUndoAndRecall(UWORD scene, UWORD connection)
{
    SceneRecall(scene, false, connection, false, scene != CURRENT_SETTINGS_SCENE);
}

void cSceneManager::AnnounceRecall(UWORD scene, bool undo)
{
    if (undo) {
        // The scene recalled last stays the current one.
        mPreviousRecalledScene = mLastRecalledScene;
        InformParameter(P_CURRENT_SCENE, mLastRecalledScene);
        return;
    }
    if (scene == CURRENT_SETTINGS_SCENE)
        return;
    mPreviousRecalledScene = mLastRecalledScene;
    mLastRecalledScene = scene;
    InformParameter(P_CURRENT_SCENE, mLastRecalledScene);
}

void cSceneManager::StartRecall(UWORD scene, bool undo)
{
    // An empty scene ends at once; the queue behind it goes on in turn.
    for (;;) {
        AnnounceRecall(scene, undo);
        ++mRecallsStarted;
        if (scene < NUMBER_OF_USER_SCENES)
            InformParameter(P_RECALL_STARTING, scene);
        if (scene != CURRENT_SETTINGS_SCENE)
            LogRecallScene(scene);
        else
            ++mCurrentSettingsRecalls;
        UpdatemScene(scene);
        if (mCurrent->mData.GetLength() != 0)
            break;
        mCompletedRecall = mCurrentSceneNumber;
        InformParameter(P_RECALL_COMPLETE, mCompletedRecall);
        if (mRecallQueue.empty()) {
            mRecallAnnounce = false;
            if (StartWaitingStore(true))
                return;
            if (!mActionQueue.empty())
                CheckActionQueue();
            return;
        }
        // What went may have run the rest of the queue already.
        if (StartWaitingStore(true) || mRecallQueue.empty())
            return;
        if (mRecallQueue.front().mStoreUndo) {
            StartQueuedRecall();
            return;
        }
        scene = mRecallQueue.front().mScene;
        undo = mRecallQueue.front().mUndo;
        mRunningRecall = mRecallQueue.front().mOrder;
        mRecallQueue.pop_front();
    }
    SetRecallFilters();
    mReadPosition = 0;
    ProcessEvent(EVENT_RECALL, nullptr);
}

void cSceneManager::FindRecallRecord()
{
    const cSceneData& data = mCurrent->mData;
    for (;;) {
        if (mReadPosition >= data.GetLength()) {
            // The recall ends once every status it sent was delivered: an
            // object takes its status with the recall filters of the scene
            // loaded now, which the next store or recall replaces. A message
            // to itself comes behind them all.
            if (mState == STATE_RECALLING && gRegistryRouter) {
                mAwaitingRecallDelivery = true;
                mDeliveryRounds = 0;
                PostRecallDelivered();
                return;
            }
            ProcessEvent(EVENT_CONTINUE, nullptr);
            return;
        }
        const char* name;
        const UBYTE* status;
        ULONG statusLength, next;
        if (!ReadRecord(data, mReadPosition, name, status, statusLength, next)) {
            TRACE_ERR("%s: preset %d has a damaged record at %d; recall ends there", mName,
                      int(mCurrentSceneNumber) + 1, int(mReadPosition));
            mReadPosition = data.GetLength();
            continue;
        }
        // Only this unit's objects are set: "host/name" is skipped as an
        // object not found is.
        if (std::strlen(name) > size_t(MAX_OBJECT_NAME_LENGTH) || !*name || std::strchr(name, '/')) {
            mReadPosition = next;
            continue;
        }
        std::strcpy(mSeekName, name);
        mWaitTicks = 0;
        if (FindFromCache(mSeekName))
            return;
        if (SeekObject(mSeekName))
            TRACE_ERR("%s: look-up of %s waits for the one pending", mName, mSeekName);
        return;
    }
}

void cSceneManager::PostRecallDelivered()
{
    cTBNetMessage marker(0);
    marker.mConnectionId = LOCAL_CONNECTION;
    marker.mDestination = mHandle;
    marker.mSource = mHandle;
    marker.mMethod = M_RECALL_DELIVERED;
    gRegistryRouter->PostLocalMessage(marker);
}

void cSceneManager::SkipRecallRecord()
{
    const char* name;
    const UBYTE* status;
    ULONG statusLength, next;
    if (ReadRecord(mCurrent->mData, mReadPosition, name, status, statusLength, next))
        mReadPosition = next;
    else
        mReadPosition = mCurrent->mData.GetLength();
    FindRecallRecord();
}

void cSceneManager::SetFoundObjectStatus()
{
    const char* name;
    const UBYTE* status;
    ULONG statusLength, next;
    if (ReadRecord(mCurrent->mData, mReadPosition, name, status, statusLength, next)) {
        const bool full = mCurrentSceneNumber == UNDO_SCENE || mCurrentSceneNumber == CURRENT_SETTINGS_SCENE;
        mActionMessage.SetLength(UWORD(statusLength));
        if (statusLength)
            std::memcpy(mActionMessage.GetDataBuffer(), status, statusLength);
        mActionMessage.mConnectionId = LOCAL_CONNECTION;
        mActionMessage.mDestination = mFoundHandle;
        mActionMessage.mSource = mHandle;
        mActionMessage.mMethod = full ? M_ALL_SET_CURRENT_STORE : M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED;
        SyscallSendMessage(mActionMessage);
        mReadPosition = next;
    } else {
        mReadPosition = mCurrent->mData.GetLength();
    }
    if (mPreRecallPending) {
        ContinuePreRecallWork();
        return;
    }
    FindRecallRecord();
}

void cSceneManager::ContinueRecallAfterPreRecallWork()
{
    if (mState != STATE_RECALL_STARTING || !mPreRecallPending) {
        TRACE_ERR("%s: request 275 ignored: no recall waits for pre-recall work", mName);
        return;
    }
    mReadPosition = 0;
    mPreRecallPending = false;
    ProcessEvent(EVENT_CONTINUE, nullptr);
}

void cSceneManager::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    mFoundConnection = connectionId;
    mFoundHandle = handle;
    ProcessEvent(handle == INVALID_HANDLE || connectionId == INVALID_CONNECTION ? EVENT_REFUSED : EVENT_ACCEPTED,
                 nullptr);
}

bool cSceneManager::TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle)
{
    const bool cached = cSeekObject::TryCacheFind(path, connectionId, handle);
    ++(cached ? mCachedFinds : mRegistryFinds);
    return cached;
}

// ---------------------------------------------------------------------------
// Header edits and downloads

void cSceneManager::HeaderDownload(const cTBNetMessage& message)
{
    const UWORD scene = message.GetDataBufferUWORD(0);
    const auto marks = mUnstoredUploads.find(message.mConnectionId);
    if (marks != mUnstoredUploads.end() && marks->second.test(scene)) {
        // The header still held may equal the one uploaded: answering it
        // would pass the upload off as stored.
        // The upload's refusal is told with its run; the refusal carries
        // storage's cause, when storage refused it, for the sender to tell.
        TRACE("%s: header request of preset %d refused: its last upload was not stored", mName, int(scene) + 1);
        const auto refusals = mStorageRefusals.find(message.mConnectionId);
        if (refusals != mStorageRefusals.end() && refusals->second.mScenes.test(scene)) {
            const std::string& why = refusals->second.mWhy;
            const ULONG length = ULONG(std::min(why.size(), size_t(REFUSAL_CAUSE_LIMIT)));
            SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL,
                      reinterpret_cast<const UBYTE*>(why.data()), length);
            const auto run = mUnstoredRuns.find(message.mConnectionId);
            if (!why.empty() && run != mUnstoredRuns.end() && run->second.mListed.test(scene))
                run->second.mPassedOn.set(scene);
        } else {
            SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        }
        // Told once the upload has ended, to the request that checks it
        // (its sender's, or a sibling object's sent right behind the
        // blocks): the file is whole, and the connection's other objects
        // (a preset list) read its header as every client does.
        if (!(mUploading && mUploadConnection == message.mConnectionId && mUploadTarget == scene)) {
            marks->second.reset(scene);
            if (refusals != mStorageRefusals.end())
                refusals->second.mScenes.reset(scene);
        }
        return;
    }
    cSceneHeader header;
    if (!ReadHeader(scene, header)) {
        // Every client fetches every header at its connect: the storage has
        // logged the file's damage once, the refusals go to the console.
        TRACE("%s: header request of preset %d refused: its file is damaged", mName, int(scene) + 1);
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    header.CreateTBNetMessage(mMessage);
    mMessage.mConnectionId = message.mConnectionId;
    mMessage.mDestination = message.mSource;
    mMessage.mSource = mHandle;
    mMessage.mMethod = M_REPLY_OK;
    SyscallSendMessage(mMessage);
}

void cSceneManager::ObjectDownload(const cTBNetMessage& message)
{
    const int length = message.GetLength();
    if (length < 3 || int(message.GetDataBufferUBYTE(2)) > length - 3) {
        TRACE_ERR("%s: request 262 of %d bytes refused", mName, length);
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    const UWORD scene = message.GetDataBufferUWORD(0);
    const size_t n = message.GetDataBufferUBYTE(2);
    const char* wanted = reinterpret_cast<const char*>(message.GetDataBuffer() + 3);
    if (!DownloadSceneData(scene, mScratchData)) {
        TRACE_ERR("%s: request 262 of preset %d refused: its file is damaged", mName, int(scene) + 1);
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    ULONG offset = 0;
    const char* name;
    const UBYTE* status;
    ULONG statusLength, next;
    while (ReadRecord(mScratchData, offset, name, status, statusLength, next)) {
        if (std::strlen(name) == n && std::memcmp(name, wanted, n) == 0) {
            SendReply(message.mConnectionId, message.mSource, M_REPLY_OK, status, statusLength);
            return;
        }
        offset = next;
    }
    SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
}

void cSceneManager::DeleteSceneRequest(const cTBNetMessage& message)
{
    const UWORD scene = message.GetDataBufferUWORD(0);
    cSceneHeader header;
    ReadHeader(scene, header);
    // A refusal carries its cause for the sender to tell.
    const auto refuse = [&](const std::string& why) {
        const ULONG length = ULONG(std::min(why.size(), size_t(REFUSAL_CAUSE_LIMIT)));
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL, reinterpret_cast<const UBYTE*>(why.data()),
                  length);
    };
    if (header.mLocked) {
        refuse("the preset is locked");
        return;
    }
    if (!mStorage->DeleteScene(scene, false)) {
        // The scene is still stored: neither it nor its copy in memory goes.
        // A run of them (a restore into a folder that keeps its files) is
        // logged in one row.
        const std::string why = mStorage->LastDeleteFailure();
        if (mUndeletedRun.mConnection != message.mConnectionId || mUndeletedRun.mWhy != why)
            TellUndeletedRun();
        mUndeletedRun.mConnection = message.mConnectionId;
        mUndeletedRun.mWhy = why;
        if (std::find(mUndeletedRun.mScenes.begin(), mUndeletedRun.mScenes.end(), scene) == mUndeletedRun.mScenes.end())
            mUndeletedRun.mScenes.push_back(scene);
        mUndeletedRun.mLastTick = mTicks;
        refuse(why.empty() ? std::string("the unit cannot delete the preset's file") : why);
        return;
    }
    if (mUndeletedRun.mConnection == message.mConnectionId)
        TellUndeletedRun();
    SendReply(message.mConnectionId, message.mSource, M_REPLY_OK);
    if (scene == mCurrentSceneNumber) {
        SettleUnsavedEdits(false);
        ResetmScene();
        mModified = false;
        mCurrentDamaged = false;
    }
    SceneReplaced(scene);
    InformHeaderChanged(scene);
}

void cSceneManager::SetTextRequest(const cTBNetMessage& message, bool name)
{
    const UWORD scene = message.GetDataBufferUWORD(0);
    // The text ends at its NUL or at the end of the payload, whichever
    // comes first, then is cut to its field.
    const int limit = name ? cSceneHeader::NAME_LENGTH : cSceneHeader::DESCRIPTION_LENGTH;
    char text[cSceneHeader::DESCRIPTION_LENGTH + 1];
    int length = 0;
    const UBYTE* bytes = message.GetDataBuffer() + 2;
    const int available = int(message.GetLength()) - 2;
    while (length < available && length < limit && bytes[length] != 0) {
        text[length] = char(bytes[length]);
        ++length;
    }
    text[length] = 0;
    cSceneHeader header;
    ReadHeader(scene, header);
    if (header.mLocked) {
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    if (!(name ? SceneSetName(scene, text) : SceneSetDescription(scene, text))) {
        TRACE_ERR("%s: %s of preset %d refused: not stored", mName, name ? "name" : "description", int(scene) + 1);
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    SendReply(message.mConnectionId, message.mSource, M_REPLY_OK);
    InformHeaderChanged(scene);
}

// ---------------------------------------------------------------------------
// Upload

void cSceneManager::UploadStart(const cTBNetMessage& message)
{
    const UWORD scene = message.GetDataBufferUWORD(0);
    if (mUploading && !IsUploadSender(message)) {
        // Taking it would cut the running upload off, or mix the two. A
        // sender refused so refuses its next starts too (a restore sends
        // one per preset): told with them, in one row.
        sRefusedStartRun& run = mRefusedStartRun;
        if (run.mConnection != message.mConnectionId || run.mSource != message.mSource
            || run.mRunningConnection != mUploadConnection || run.mRunningSource != mUploadSource)
            TellRefusedStartRun();
        run.mConnection = message.mConnectionId;
        run.mSource = message.mSource;
        run.mRunningConnection = mUploadConnection;
        run.mRunningSource = mUploadSource;
        if (std::find(run.mScenes.begin(), run.mScenes.end(), scene) == run.mScenes.end())
            run.mScenes.push_back(scene);
        run.mLastTick = mTicks;
        SendReply(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    }
    // Its own start taken ends the sender's run of refused ones.
    if (mRefusedStartRun.mConnection == message.mConnectionId && mRefusedStartRun.mSource == message.mSource)
        TellRefusedStartRun();
    if (mUploading) {
        TRACE_ERR("%s: upload into preset %d abandoned at step %d: upload into preset %d started", mName,
                  int(mUploadTarget) + 1, int(mUploadStep), int(scene) + 1);
        mUnstoredUploads[mUploadConnection].set(mUploadTarget);
    }
    // Not stored until it is: an upload dropped or left unfinished keeps
    // its scene's header request refused to its sender's connection (a
    // store meanwhile answers it again, until the upload is dropped).
    mUnstoredUploads[message.mConnectionId].set(scene);
    const auto refusals = mStorageRefusals.find(message.mConnectionId);
    if (refusals != mStorageRefusals.end())
        refusals->second.mScenes.reset(scene);
    mUploadTarget = scene;
    mUploadStep = 0;
    mUploadOffset = 0;
    mUploading = true;
    mUploadConnection = message.mConnectionId;
    mUploadSource = message.mSource;
    mUploadIdleTicks = 0;
    mUploadTicks = 0;
    if (scene == CURRENT_SETTINGS_SCENE)
        UpdatemScene(CURRENT_SETTINGS_SCENE);
}

void cSceneManager::AbortUpload(const char* reason)
{
    TRACE_ERR("%s: upload into preset %d abandoned at step %d: %s", mName, int(mUploadTarget) + 1, int(mUploadStep),
              reason);
    mUnstoredUploads[mUploadConnection].set(mUploadTarget);
    mUploadStep = 0;
    mUploadOffset = 0;
    mUploading = false;
    mUploadConnection = INVALID_CONNECTION;
    mUploadSource = INVALID_HANDLE;
    mLoopbackTest = false;
}

void cSceneManager::UploadBlock(const cTBNetMessage& message)
{
    if ((!mUploading || !IsUploadSender(message)) && CountRefusedBlock(message))
        return;
    if (!mUploading) {
        TRACE_ERR("%s: upload block of %d bytes without an upload", mName, int(message.GetLength()));
        return;
    }
    if (!IsUploadSender(message)) {
        TRACE_ERR("%s: upload block of %d bytes from handle %d on connection %d dropped: the upload into preset %d "
                  "is another sender's",
                  mName, int(message.GetLength()), int(message.mSource), int(message.mConnectionId),
                  int(mUploadTarget) + 1);
        return;
    }
    mUploadIdleTicks = 0;
    // The block goes into the upload scene; the target changes only when
    // the whole scene has arrived.
    const ULONG length = message.GetLength();
    switch (mUploadStep) {
    case 0:
        if (length != ULONG(cSceneHeader::MESSAGE_LENGTH))
            return AbortUpload("header block of wrong size");
        mUploadScene->mHeader.UnpackTBNetMessage(message);
        mUploadOffset = 0;
        mUploadStep = 1;
        return;
    case 1:
        if (length != ULONG(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS))
            return AbortUpload("recall filter block of wrong size");
        ExtractSceneRecallFilters(message);
        mUploadStep = 2;
        return;
    case 2: {
        if (length != 4)
            return AbortUpload("length block of wrong size");
        const ULONG dataLength = ReadULONG(message.GetDataBuffer());
        if (dataLength > cSceneData::MAX_LENGTH)
            return AbortUpload("declared length too long");
        mUploadScene->mData.SetLength(dataLength);
        mUploadOffset = 0;
        mUploadStep = 3;
        if (dataLength == 0)
            CompleteUpload();
        return;
    }
    default: {
        const ULONG dataLength = mUploadScene->mData.GetLength();
        if (length == 0 || mUploadOffset + length > dataLength)
            return AbortUpload("slice past the declared length");
        if (!mUploadScene->mData.UnpackTBNetMessage(message, mUploadOffset))
            return AbortUpload("slice past the capacity");
        if (mUploadStep < 0xFF)
            ++mUploadStep;
        if (mUploadOffset == dataLength)
            CompleteUpload();
        return;
    }
    }
}

void cSceneManager::TellUnstoredRun(UWORD connection)
{
    const auto run = mUnstoredRuns.find(connection);
    if (run == mUnstoredRuns.end())
        return;
    for (const auto& [why, scenes] : run->second.mCauses) {
        std::vector<UWORD> told, passedOn;
        for (UWORD scene : scenes)
            (run->second.mPassedOn.test(scene) ? passedOn : told).push_back(scene);
        const char* cause = why.empty() ? "storage refused it" : why.c_str();
        if (!told.empty())
            TRACE_ERR("%s: upload%s into %s not stored: %s", mName, told.size() > 1 ? "s" : "",
                      qPrintable(nPresetNumbers::Describe(told)), cause);
        if (!passedOn.empty())
            TRACE("%s: upload%s into %s not stored: %s (told to the sender with its header request)", mName,
                  passedOn.size() > 1 ? "s" : "", qPrintable(nPresetNumbers::Describe(passedOn)), cause);
    }
    mUnstoredRuns.erase(run);
}

bool cSceneManager::CountRefusedBlock(const cTBNetMessage& message)
{
    sRefusedStartRun& run = mRefusedStartRun;
    if (run.mScenes.empty() || run.mConnection != message.mConnectionId || run.mSource != message.mSource)
        return false;
    ++run.mBlocks;
    run.mLastTick = mTicks;
    return true;
}

void cSceneManager::TellRefusedStartRun()
{
    sRefusedStartRun& run = mRefusedStartRun;
    if (run.mScenes.empty())
        return;
    const bool several = run.mScenes.size() > 1;
    const std::string blocks = run.mBlocks == 0 ? std::string()
        : " (" + std::to_string(run.mBlocks) + (run.mBlocks == 1 ? " block" : " blocks") + " dropped)";
    TRACE_ERR("%s: upload%s into %s from handle %d on connection %d refused%s: an upload from handle %d on "
              "connection %d runs",
              mName, several ? "s" : "", qPrintable(nPresetNumbers::Describe(run.mScenes)), int(run.mSource),
              int(run.mConnection), blocks.c_str(), int(run.mRunningSource), int(run.mRunningConnection));
    run = sRefusedStartRun();
}

void cSceneManager::TellUndeletedRun()
{
    if (mUndeletedRun.mScenes.empty())
        return;
    // Each refusal carried this cause to its sender, who tells it.
    TRACE("%s: %s not deleted: %s", mName, qPrintable(nPresetNumbers::Describe(mUndeletedRun.mScenes)),
          mUndeletedRun.mWhy.empty() ? "storage refused it" : mUndeletedRun.mWhy.c_str());
    mUndeletedRun = sUndeletedRun();
}

void cSceneManager::CompleteUpload()
{
    const UWORD target = mUploadTarget;
    const UWORD connection = mUploadConnection;
    const UWORD source = mUploadSource;
    mLoopbackTest = false;
    mUploading = false;
    mUploadConnection = INVALID_CONNECTION;
    mUploadSource = INVALID_HANDLE;
    mUploadStep = 0;
    mUploadOffset = 0;
    if (target == CURRENT_SETTINGS_SCENE) {
        // Restored settings replace what the last recall set: no scene is
        // the last recalled one any more.
        mLastRecalledScene = NO_SCENE;
        InformParameter(P_CURRENT_SCENE, NO_SCENE);
        CopyUploadSceneToCurrentScene();
        SceneRecall(CURRENT_SETTINGS_SCENE, false, LOCAL_CONNECTION, true);
        UploadTaken(target, connection);
        return;
    }
    if (target < NUMBER_OF_USER_SCENES && (RecallOfPending(target) || PresetWorkPending(target))) {
        // A recall taken before reads the scene as it is (the running one
        // walks the loaded copy, whose recall filters its objects read as
        // they take their statuses), and work asked for before writes it:
        // the upload is kept aside and stored once they have run.
        StageUpload(target, connection, source);
        return;
    }
    StoreUpload(target, connection, 0);
}

void cSceneManager::StageUpload(UWORD target, UWORD connection, UWORD source)
{
    size_t own = 0;
    size_t all = 0;
    for (const sWaitingRequest& waiting : mWaitingRequests) {
        if (waiting.mStaged == 0)
            continue;
        ++all;
        own += waiting.mMessage.mConnectionId == connection ? 1 : 0;
    }
    if (own >= MAX_STAGED_UPLOADS_PER_CONNECTION || all >= MAX_STAGED_UPLOADS) {
        // Not stored, as one storage refused: its sender's header request
        // tells why.
        const std::string why = BusyCause() + "; "
            + (own >= MAX_STAGED_UPLOADS_PER_CONNECTION ? "too many uploads of this connection wait"
                                                         : "too many uploads wait");
        TRACE_ERR("%s: upload into preset %d not stored: %s", mName, int(target) + 1, why.c_str());
        sStorageRefusals& refusals = mStorageRefusals[connection];
        refusals.mScenes.set(target);
        refusals.mWhy = why;
        return;
    }
    // Its id is never 0, which marks a request.
    if (++mStageIds == 0)
        ++mStageIds;
    StageUploadScene(mStageIds);
    // The copy of its start names the scene and the sender, for the order
    // of the requests on it and for its connection's end.
    cTBNetMessage start(2);
    start.SetDataBufferUWORD(target, 0);
    start.mConnectionId = connection;
    start.mDestination = mHandle;
    start.mSource = source;
    start.mMethod = M_UPLOAD_START;
    sWaitingRequest staged{start, mRecallOrder};
    staged.mStaged = mStageIds;
    mWaitingRequests.push_back(staged);
}

void cSceneManager::StoreUpload(UWORD target, UWORD connection, ULONG staged)
{
    const bool saved = staged != 0 ? SaveStagedScene(staged, target) : SavemUploadScene(target);
    if (!saved) {
        if (staged != 0)
            DropStagedScene(staged);
        // The scene stays as stored, in memory too (a download and a restart
        // give the stored one), and nothing about it changed. A restore
        // into storage that refuses meets it for every preset: the run is
        // told once, with storage's cause.
        const std::string why = mStorage->LastSaveFailure();
        sUnstoredRun& run = mUnstoredRuns[connection];
        if (run.mListed.test(target)) {
            // Refused again: told once, with its latest cause.
            for (auto& cause : run.mCauses)
                cause.second.erase(std::remove(cause.second.begin(), cause.second.end(), target),
                                   cause.second.end());
        }
        auto cause = std::find_if(run.mCauses.begin(), run.mCauses.end(),
                                  [&](const auto& c) { return c.first == why; });
        if (cause == run.mCauses.end())
            run.mCauses.emplace_back(why, std::vector<UWORD>{target});
        else
            cause->second.push_back(target);
        run.mListed.set(target);
        run.mPassedOn.reset(target);
        run.mLastTick = mTicks;
        sStorageRefusals& refusals = mStorageRefusals[connection];
        refusals.mScenes.set(target);
        refusals.mWhy = why;
        return;
    }
    if (staged != 0) {
        if (target == mCurrentSceneNumber)
            CopyStagedSceneToCurrentScene(staged);
        DropStagedScene(staged);
    } else if (target == mCurrentSceneNumber) {
        CopyUploadSceneToCurrentScene();
    }
    UploadTaken(target, connection);
}

void cSceneManager::UploadTaken(UWORD target, UWORD connection)
{
    // A stored upload ends its connection's run of refused ones.
    TellUnstoredRun(connection);
    SceneReplaced(target);
    InformHeaderChanged(target);
}

void cSceneManager::TransferTest()
{
    mLoopbackTest = true;
    cTBNetMessage request(2);
    request.mConnectionId = LOCAL_CONNECTION;
    request.mDestination = mHandle;
    request.mSource = mHandle;
    request.mMethod = M_UPLOAD_START;
    request.SetDataBufferUWORD(TRANSFER_TEST_SCENE, 0);
    SyscallSendMessage(request);
    request.mMethod = M_DOWNLOAD_SCENE;
    request.SetDataBufferUWORD(0, 0);
    SyscallSendMessage(request);
}

// ---------------------------------------------------------------------------
// Scene update

void cSceneManager::QueueForEveryObject(ULONG action, UWORD scene, UWORD replyConnection, UWORD replyHandle)
{
    sSceneObjectInfo objectTemplate;
    objectTemplate.replyConnection = replyConnection;
    objectTemplate.replyHandle = replyHandle;
    objectTemplate.sceneNumber = scene;
    objectTemplate.action = action;
    objectTemplate.partOfBatch = true;
    AddAllObjectsToSceneQueue(objectTemplate);
}

void cSceneManager::SetUpdateScope(const cTBNetMessage& message, bool automatic)
{
    if (mState != STATE_IDLE) {
        // Not met: a scope waits its turn while the machine works.
        TRACE_ERR("%s: update scope refused: %s", mName, BusyCause().c_str());
        RefuseWithCause(message, BusyCause());
        return;
    }
    const bool on = message.GetDataBufferUBYTE(0) != 0;
    if (!automatic) {
        mUpdateScope = on ? SCOPE_MANUAL : SCOPE_NONE;
        mScopeConnection = message.mConnectionId;
        StoreUpdateSceneBase();
        InformScope();
        return;
    }
    mUpdateScope = on ? SCOPE_AUTOMATIC : SCOPE_NONE;
    QueueForEveryObject(on ? sSceneObjectInfo::START_TRACKING : sSceneObjectInfo::STOP_TRACKING, NO_SCENE,
                        message.mConnectionId, message.mSource);
    InformScope();
    if (mState == STATE_IDLE)
        ProcessEvent(EVENT_CONTINUE, nullptr);
    mScopeConnection = message.mConnectionId;
    StoreUpdateSceneBase();
}

void cSceneManager::ApplySceneUpdate(const cTBNetMessage& message)
{
    const UWORD connection = message.mConnectionId;
    const UWORD sender = message.mSource;
    if (!message.HasBytes(0, 2) || int(message.GetDataBufferUWORD(0)) > (int(message.GetLength()) - 2) / 2) {
        TRACE_ERR("%s: request 280 of %d bytes refused", mName, int(message.GetLength()));
        SendReply(connection, sender, M_REPLY_FAIL);
        return;
    }
    if (mState != STATE_IDLE) {
        // Not met: an apply waits its turn while the machine works.
        TRACE_ERR("%s: update refused: %s", mName, BusyCause().c_str());
        RefuseWithCause(message, BusyCause());
        return;
    }
    if (mUpdateScope != SCOPE_MANUAL && mUpdateScope != SCOPE_AUTOMATIC) {
        // Nothing to apply: marked running, it would go unanswered and its
        // end would clear the mode and scope a client sets meanwhile.
        TRACE_ERR("ApplySceneUpdate with no Scope");
        SendReply(connection, sender, M_REPLY_FAIL);
        return;
    }
    mUpdateRunning = true;
    StartBatch();
    mStoredRequesterConnection = connection;
    mStoredRequesterHandle = sender;
    if (mUpdateScope == SCOPE_AUTOMATIC) {
        // Only the automatic scope updates the listed scenes, and only those
        // this request lists (a manual apply's list would otherwise wait for
        // the next automatic one, whoever sends it).
        mUpdateList.clear();
        const int count = message.GetDataBufferUWORD(0);
        for (int i = 0; i < count; ++i) {
            const UWORD scene = message.GetDataBufferUWORD(2 + 2 * i);
            cSceneHeader header;
            ReadHeader(scene, header);
            if (!header.mLocked && header.mHasData)
                mUpdateList.push_back(scene);
        }
        if (mUpdateList.empty()) {
            mUpdateRunning = false;
            mUpdateMode = UPDATE_NONE;
            mUpdateScope = SCOPE_NONE;
            InformScope();
            SendReply(mStoredRequesterConnection, mStoredRequesterHandle, M_REPLY_OK);
        } else {
            for (UWORD scene : mUpdateList)
                QueueForEveryObject(sSceneObjectInfo::AUTO_SCENE_UPDATE, scene, connection, sender);
            mUpdateList.clear();
        }
    }
    mUpdateScope = SCOPE_NONE;
    QueueForEveryObject(sSceneObjectInfo::STOP_TRACKING, NO_SCENE, connection, sender);
    InformScope();
    if (mState == STATE_IDLE)
        ProcessEvent(EVENT_CONTINUE, nullptr);
}

void cSceneManager::CancelSceneUpdate(UWORD connectionId, UWORD handle, bool fromRequest)
{
    if (mUpdateScope == SCOPE_AUTOMATIC) {
        if (mState != STATE_IDLE && fromRequest) {
            SendReply(connectionId, handle, M_REPLY_FAIL);
            return;
        }
        // A lost client's tracking is stopped even while busy: the stop
        // actions wait their turn in the queue.
        mUpdateScope = SCOPE_NONE;
        QueueForEveryObject(sSceneObjectInfo::STOP_TRACKING, NO_SCENE, connectionId, handle);
        InformScope();
        if (mState == STATE_IDLE)
            ProcessEvent(EVENT_CONTINUE, nullptr);
    }
    mUpdateMode = UPDATE_NONE;
    mUpdateScope = SCOPE_NONE;
    mScopeConnection = INVALID_CONNECTION;
    InformScope();
}

void cSceneManager::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    // Called before the id can go to another connection: the answers owed
    // to this one are dropped here. Its single adds not yet begun go too:
    // they would only hold the queue for answers nobody is owed. The head
    // action has begun while an object is looked up or awaited; the rest
    // (a store's, an update's) goes on unanswered.
    const bool headBegun = mState == STATE_FINDING || mState == STATE_WAITING;
    if (mActionQueue.size() > (headBegun ? 1u : 0u)) {
        const auto from = mActionQueue.begin() + (headBegun ? 1 : 0);
        const auto kept = std::remove_if(from, mActionQueue.end(), [connectionId](const sSceneObjectInfo& action) {
            return !action.partOfBatch && action.action == sSceneObjectInfo::ADD_OBJECT_TO_SCENE
                && action.replyConnection == connectionId;
        });
        if (kept != mActionQueue.end())
            TRACE_ERR("%s: %d adds of connection %d dropped: the connection ended", mName,
                      int(mActionQueue.end() - kept), int(connectionId));
        mActionQueue.erase(kept, mActionQueue.end());
    }
    for (sSceneObjectInfo& action : mActionQueue)
        if (action.replyConnection == connectionId)
            action.replyConnection = INVALID_CONNECTION;
    if (mStoredRequesterConnection == connectionId)
        mStoredRequesterConnection = INVALID_CONNECTION;
    // What it has waiting goes as its adds not begun do: kept, requests of
    // connections that come and go would fill the waiting list and hold
    // every other client's.
    // Its uploads waiting to be stored go too, as one left unfinished does.
    for (const sWaitingRequest& waiting : mWaitingRequests)
        if (waiting.mStaged != 0 && waiting.mMessage.mConnectionId == connectionId) {
            TRACE_ERR("%s: upload into preset %d dropped before it was stored: its sender's connection ended", mName,
                      int(waiting.mMessage.GetDataBufferUWORD(0)) + 1);
            DropStagedScene(waiting.mStaged);
        }
    const size_t waitingBefore = mWaitingRequests.size();
    mWaitingRequests.erase(std::remove_if(mWaitingRequests.begin(), mWaitingRequests.end(),
                                          [connectionId](const sWaitingRequest& waiting) {
                                              return waiting.mMessage.mConnectionId == connectionId;
                                          }),
                           mWaitingRequests.end());
    if (mWaitingRequests.size() != waitingBefore)
        TRACE("%s: %d waiting requests of connection %d dropped: the connection ended", mName,
              int(waitingBefore - mWaitingRequests.size()), int(connectionId));
    // Of its waiting recalls only the newest is carried out: the one a user
    // asked for last before the manager closed, not a run of them.
    bool newestKept = false;
    size_t dropped = 0;
    for (auto queued = mRecallQueue.end(); queued != mRecallQueue.begin();) {
        --queued;
        if (queued->mConnection != connectionId)
            continue;
        if (!newestKept) {
            newestKept = true;
            queued->mConnection = INVALID_CONNECTION;
            continue;
        }
        queued = mRecallQueue.erase(queued);
        ++dropped;
    }
    if (dropped) {
        TRACE_ERR("%s: %d recalls of connection %d dropped: the connection ended", mName, int(dropped),
                  int(connectionId));
        LetHeldMessagesGo();
    }
    ForgetAddWaits(connectionId);
    mUnsavedAnswers.erase(std::remove_if(mUnsavedAnswers.begin(), mUnsavedAnswers.end(),
                                         [connectionId](const sAnswer& answer) {
                                             return answer.mConnection == connectionId;
                                         }),
                          mUnsavedAnswers.end());
    if (connectionId == mScopeConnection && (mUpdateMode != UPDATE_NONE || mUpdateScope != SCOPE_NONE))
        CancelSceneUpdate(INVALID_CONNECTION, INVALID_HANDLE, false);
    if (connectionId == mScopeConnection)
        mScopeConnection = INVALID_CONNECTION;
    if (mUploading && connectionId == mUploadConnection)
        AbortUpload("its sender's connection ended");
    mUnstoredUploads.erase(connectionId);
    mStorageRefusals.erase(connectionId);
    TellUnstoredRun(connectionId);
    if (mUndeletedRun.mConnection == connectionId)
        TellUndeletedRun();
    if (mRefusedStartRun.mConnection == connectionId)
        TellRefusedStartRun();
    cSeekObject::ConnectionTerminated(connectionId, lostComms);
}

// ---------------------------------------------------------------------------
// Parameters to new subscribers and the action count

void cSceneManager::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    cTBNetMessage message;
    switch (sourceMethod) {
    case P_RECALL:
    case P_CURRENT_SCENE:
        message.SetLength(2);
        message.SetDataBufferUWORD(mLastRecalledScene, 0);
        break;
    case P_LAST_NO_UNDO_SCENE:
        message.SetLength(2);
        message.SetDataBufferUWORD(mLastNoUndoScene, 0);
        break;
    case P_UPDATE_SCOPE:
    case P_UPDATE_SCOPE_2:
        message.SetLength(1);
        message.SetDataBufferUBYTE(mUpdateScope, 0);
        break;
    case P_UPDATE_CAPABILITY:
        message.SetLength(1);
        message.SetDataBufferUBYTE(2, 0);
        break;
    default:
        cSeekObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = mHandle;
    message.mMethod = destinationMethod;
    SyscallSendMessage(message);
}

void cSceneManager::CheckAnswerBound()
{
    const bool finding = (mState == STATE_FINDING || mState == STATE_RECALLING) && IsSeeking();
    if (!finding && mState != STATE_WAITING)
        return;
    // A single add's wait also ends when its connection has spent its
    // budget, so that adds naming one silent object after another hold the
    // queue for one bound, not one each.
    const bool overBudget = mState != STATE_RECALLING && ChargeHeadAddWait();
    if (++mWaitTicks < ANSWER_BOUND_TICKS && !overBudget)
        return;
    mWaitTicks = 0;
    if (finding) {
        // A reply still to come from the local registry is dropped when it
        // arrives.
        TRACE_ERR("%s: look-up of %s not answered in %d ticks: taken as not found", mName, mSeekName,
                  ANSWER_BOUND_TICKS);
        AbandonSeek();
        mFoundConnection = INVALID_CONNECTION;
        mFoundHandle = INVALID_HANDLE;
        ProcessEvent(EVENT_REFUSED, nullptr);
        return;
    }
    TRACE_ERR("%s: %s did not answer in %d ticks: taken as refused", mName,
              mActionQueue.empty() ? "object" : mActionQueue.front().objectName, ANSWER_BOUND_TICKS);
    sLateAnswers& late = mLateAnswers[mFoundHandle];
    if (late.owed < 0xFF)
        ++late.owed;
    late.lastGivenUp = mTicks;
    const bool singleAdd = !mActionQueue.empty() && !mActionQueue.front().partOfBatch
        && mActionQueue.front().action == sSceneObjectInfo::ADD_OBJECT_TO_SCENE;
    late.addConnection = singleAdd ? mActionQueue.front().replyConnection : INVALID_CONNECTION;
    ProcessEvent(EVENT_REFUSED, nullptr);
}

void cSceneManager::ActionTick()
{
    ++mTicks;
    // Every client is told of a file found damaged (by whatever read it), so
    // that each list and key shows it now rather than at its next fetch.
    // Their fetches find the same damage again, which is not new.
    UWORD damaged;
    while (mStorage->TakeNewDamage(damaged)) {
        ForgetDamagedCopy(damaged);
        InformHeaderChanged(damaged);
    }
    for (auto late = mLateAnswers.begin(); late != mLateAnswers.end();) {
        if (mTicks - late->second.lastGivenUp >= LATE_ANSWERS_KEPT_TICKS) {
            TRACE("%s: handle %d's %d late answers forgotten", mName, int(late->first), int(late->second.owed));
            late = mLateAnswers.erase(late);
        } else {
            ++late;
        }
    }
    for (auto run = mUnstoredRuns.begin(); run != mUnstoredRuns.end();) {
        const UWORD connection = run->first;
        const bool quiet = mTicks - run->second.mLastTick >= UNSTORED_RUN_QUIET_TICKS;
        ++run;
        if (quiet)
            TellUnstoredRun(connection);
    }
    if (!mUndeletedRun.mScenes.empty() && mTicks - mUndeletedRun.mLastTick >= UNSTORED_RUN_QUIET_TICKS)
        TellUndeletedRun();
    if (!mRefusedStartRun.mScenes.empty() && mTicks - mRefusedStartRun.mLastTick >= UNSTORED_RUN_QUIET_TICKS)
        TellRefusedStartRun();
    // At most one entry per connection.
    for (auto& [connection, waits] : mAddWaits)
        if (waits.refused != 0 && mTicks - waits.lastRefused >= ADD_REFUSAL_RUN_QUIET_TICKS)
            TellAddRefusals(connection, waits);
    // An upload whose sender went quiet would refuse every other one.
    if (mUploading && ++mUploadIdleTicks >= UPLOAD_IDLE_TICKS)
        AbortUpload("no block came for 30 s");
    else if (mUploading && ++mUploadTicks >= UPLOAD_WHOLE_TICKS)
        AbortUpload("not complete 60 s after its start");
    const ULONG count = ULONG(mActionQueue.size());
    CheckAnswerBound();
    // Every way a recall ends lets go what waited for it; this catches one
    // that ended without a store or recall starting after it.
    LetHeldMessagesGo();
    bool announce = false;
    if (mAnnouncedActions == 0) {
        announce = count != 0;
        mTickCounter = 0;
    } else if (++mTickCounter >= 10) {
        mTickCounter = 0;
        announce = count != mAnnouncedActions;
    }
    if (!announce)
        return;
    mAnnouncedActions = count;
    mMessage.SetLength(4);
    mMessage.SetDataBufferULONG(count, 0);
    mMessage.mConnectionId = INVALID_CONNECTION;
    mMessage.mDestination = INVALID_HANDLE;
    mMessage.mSource = mHandle;
    mMessage.mMethod = P_QUEUED_ACTIONS;
    InformOtherObjects(mMessage);
}
