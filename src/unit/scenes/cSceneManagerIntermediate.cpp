/*
 * Fetches the unit's current settings from the scene manager into mScene and later sends the held
 * copy back, both by messages, with ActionTick timing the retries. FoundObject must have delivered
 * the manager's connection and handle first, since they address the requests and identify the
 * replies. StoreCurrentSettings opens a download, EntrypointMessage feeds its blocks to mTransfer,
 * and the root is told of success or abandonment. RestoreCurrentSettings sends the scene back, and
 * a refusal only sets a flag that ActionTick acts on. mCollecting and mRestoreSent decide which of
 * the two a reply belongs to.
 */
#include "cSceneManagerIntermediate.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cKVBox.h"
#include "scenes/cUnitSceneManager.h"

static_assert(cSceneManagerIntermediate::RESTORE_GIVE_UP_TICKS > cSceneManager::UPLOAD_IDLE_TICKS
                  && cSceneManagerIntermediate::RESTORE_GIVE_UP_TICKS > cSceneManager::UPLOAD_WHOLE_TICKS,
              "another sender's upload must end before the restore gives up");

cSceneManagerIntermediate::cSceneManagerIntermediate(cKVBox* root)
    : cSeekObject("Unit Scene Manager Intermediate", 0, true, 0)
    , mRoot(root)
    , mTransfer(mScene)
{
    SeekObject(SCENE_MANAGER_NAME);
}

cSceneManagerIntermediate::~cSceneManagerIntermediate()
{
    Unregister();
}

void cSceneManagerIntermediate::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    mManagerConnection = connectionId;
    mManagerHandle = handle;
    if (handle == INVALID_HANDLE)
        TRACE_ERR("%s: \"%s\" not found; the current settings cannot be carried", mName, SCENE_MANAGER_NAME);
}

void cSceneManagerIntermediate::StoreCurrentSettings()
{
    cSyscallPollLocker lock;
    ++mCarriesStarted;
    mTransfer.NewScene();
    mCollecting = true;
    mRetryPending = false;
    mRefused = false;
    mTicksSinceRefusal = 0;
    mRestoreSent = false;
    mRestorePending = false;
    // Without a manager the root is told of the failure inside this very call, before
    // StoreCurrentSettings returns.
    if (mManagerHandle == INVALID_HANDLE) {
        GiveUp();
        return;
    }
    RequestCurrentSettings();
}

void cSceneManagerIntermediate::RequestCurrentSettings()
{
    // Repeated here because a retry from ActionTick does not pass through StoreCurrentSettings,
    // and blocks of the failed attempt must not count towards the new one.
    mTransfer.NewScene();
    cTBNetMessage request(2);
    request.mConnectionId = mManagerConnection;
    request.mDestination = mManagerHandle;
    request.mSource = mHandle;
    request.mMethod = cSceneManager::M_DOWNLOAD_SCENE;
    request.SetDataBufferUWORD(cSceneManager::CURRENT_SETTINGS_SCENE, 0);
    SyscallSendMessage(request);
}

void cSceneManagerIntermediate::RestoreCurrentSettings()
{
    cSyscallPollLocker lock;
    if (mManagerHandle == INVALID_HANDLE) {
        TRACE_ERR("%s: no scene manager to restore the current settings to", mName);
        return;
    }
    // Reset here and not in SendRestore, so that RESTORE_GIVE_UP_TICKS covers all resends of one
    // restore together.
    mRestoreTicks = 0;
    SendRestore();
}

void cSceneManagerIntermediate::SendRestore()
{
    mRestorePending = false;
    mRestoreSent = true;
    mTransfer.SendScene(mManagerConnection, mManagerHandle, cSceneManager::CURRENT_SETTINGS_SCENE, mHandle);
}

void cSceneManagerIntermediate::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    if (method != M_REPLY_OK && method != M_REPLY_FAIL) {
        cSeekObject::EntrypointMessage(message);
        return;
    }
    if (IsSeeking()) {
        cSeekObject::EntrypointMessage(message);
        return;
    }
    if (message.mConnectionId == mManagerConnection && message.mSource == mManagerHandle && !mCollecting
        && mRestoreSent && method == M_REPLY_FAIL) {
        // Its upload start was refused: another sender's upload runs.
        TRACE("%s: current settings not taken back (another upload runs); sending them again", mName);
        mRestoreSent = false;
        mRestorePending = true;
        return;
    }
    if (message.mConnectionId == mManagerConnection && message.mSource == mManagerHandle && !mCollecting
        && !mRestoreSent) {
        // The download that waited past the give-up: nothing waits for it.
        TRACE("%s: reply %d to a download given up dropped", mName, int(method));
        return;
    }
    if (message.mConnectionId != mManagerConnection || message.mSource != mManagerHandle || !mCollecting
        || mRetryPending) {
        TRACE_ERR("%s: reply %d from handle %d on connection %d ignored", mName, int(method), int(message.mSource),
                  int(message.mConnectionId));
        return;
    }
    if (method == M_REPLY_FAIL) {
        DownloadFailed("the scene manager is busy");
        return;
    }
    const bool complete = mTransfer.SceneGotInfo(message);
    // Tested before complete, so that an abandoned transfer is asked for again and not reported as
    // stored.
    if (mTransfer.IsAbandoned()) {
        DownloadFailed("a block of the wrong size");
        return;
    }
    if (!complete)
        return;
    // Cleared before the root is called, so that a StoreCurrentSettings made from within the
    // callback would keep its own mCollecting.
    mCollecting = false;
    if (mRoot)
        mRoot->CurrentSettingsStored(false);
}

// Only marks the retry: ActionTick sends the request, and mTicksSinceRefusal runs on, so repeated
// failures do not extend the wait. While mRetryPending is set, EntrypointMessage ignores further
// replies to the failed download.
void cSceneManagerIntermediate::DownloadFailed(const char* reason)
{
    TRACE("%s: current settings not received (%s); asking again", mName, reason);
    mRefused = true;
    mRetryPending = true;
}

void cSceneManagerIntermediate::ActionTick()
{
    if (mRestorePending) {
        // The count stands still while a resent restore awaits its reply, as mRestorePending is
        // then false. Refused at 25, it goes on at 26 and sends again at 50 if no upload runs.
        ++mRestoreTicks;
        cUnitSceneManager* manager = mRoot ? mRoot->GetUnitSceneManager() : nullptr;
        if (mRestoreTicks >= RESTORE_GIVE_UP_TICKS) {
            mRestorePending = false;
            TRACE_ERR("%s: the current settings were not restored: the scene manager kept refusing them", mName);
        } else if (mRestoreTicks % RETRY_TICKS == 0 && !(manager && manager->IsUploading())) {
            SendRestore();
        }
    }
    // Counted from the request: a download waiting behind a store or a
    // run of recalls holds the change no longer than one refused again.
    if (!mCollecting)
        return;
    ++mTicksSinceRefusal;
    if (mTicksSinceRefusal >= GIVE_UP_TICKS) {
        GiveUp();
        return;
    }
    // A failure at tick 30 is retried at 50; if the manager is busy then, the next chance is 75
    // and the last 475, as 500 gives up first.
    if (!mRetryPending || mTicksSinceRefusal % RETRY_TICKS != 0)
        return;
    cUnitSceneManager* manager = mRoot ? mRoot->GetUnitSceneManager() : nullptr;
    if (manager && !manager->IsIdle())
        return;
    mRetryPending = false;
    RequestCurrentSettings();
}

void cSceneManagerIntermediate::GiveUp()
{
    mCollecting = false;
    mRetryPending = false;
    mRefused = false;
    TRACE_ERR("Mixer configuration change abandoned: the current settings could not be stored");
    if (mRoot)
        mRoot->CurrentSettingsNotStored();
}
