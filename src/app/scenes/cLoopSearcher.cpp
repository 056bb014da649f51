/*
 * Finds out whether a target scene leads back to the host scene by fetching scenes from their
 * units and following the embedded recalls in them, depth first. cLoopSearch works on the calling
 * thread: for each scene it makes a cLoopSearcher, waits for it, copies the recalls out, deletes
 * it and then follows them in turn. The searcher works on the syscall thread, where it seeks the
 * scene manager, sends one request and gathers replies until Finish wakes the waiting thread.
 * Fetch gives up the dispatch lock before it waits, so that these answers can be delivered.
 */
#include "cLoopSearcher.h"

#include "Syscall.h"
#include "TBNetTrace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace nEmbeddedRecall {

// Counts live searchers. Fetch deletes its searcher before it goes deeper, so one search has at
// most one alive.
int cLoopSearcher::mNumberOfPatchLoopSearchers = 0;

// ------------------------------------------------------------------ cLoopSearcher

cLoopSearcher::cLoopSearcher(const char* name, const char* targetPath, UWORD targetScene)
    : cSeekObject(name, 0, false, 0)
    , mTargetPath(targetPath ? targetPath : "")
    , mTargetScene(targetScene)
{
    ++mNumberOfPatchLoopSearchers;
    mReceiver.Start();
    const std::string path = mTargetPath + SCENE_MANAGER;
    SeekObject(path.c_str());
}

cLoopSearcher::~cLoopSearcher()
{
    Unregister();
    --mNumberOfPatchLoopSearchers;
}

void cLoopSearcher::FoundObject(const char*, UWORD connectionId, UWORD handle)
{
    if (mFetchState != FETCHING || mAwaitingReply || mManagerHandle != INVALID_HANDLE) {
        TRACE_ERR("Spurious SeekObject - FoundObject");
        return;
    }
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE) {
        Finish(UNREACHABLE);
        return;
    }
    mManagerConnection = connectionId;
    mManagerHandle = handle;
    GetScene();
}

void cLoopSearcher::GetScene()
{
    cTBNetMessage request(2);
    request.SetDataBufferUWORD(mTargetScene, 0);
    request.mConnectionId = mManagerConnection;
    request.mDestination = mManagerHandle;
    request.mSource = mHandle;
    request.mMethod = DOWNLOAD_SCENE_METHOD;
    mReceiver.Start();
    // Set before the send, so a reply cannot come in while it still counts as unasked.
    mAwaitingReply = true;
    SyscallSendMessage(request);
}

void cLoopSearcher::EntrypointMessage(cTBNetMessage& message)
{
    const bool fromManager = mAwaitingReply && message.mConnectionId == mManagerConnection
                             && message.mSource == mManagerHandle;
    if (!fromManager || (message.mMethod != M_REPLY_OK && message.mMethod != M_REPLY_FAIL)) {
        cSeekObject::EntrypointMessage(message);
        return;
    }
    if (message.mMethod == M_REPLY_FAIL) {
        Finish(UNREACHABLE);
        return;
    }
    switch (mReceiver.Take(message)) {
    case cSceneReceiver::RECEIVING:
        return;
    case cSceneReceiver::COMPLETE:
        Finish(FETCHED);
        return;
    case cSceneReceiver::MALFORMED:
        Finish(MALFORMED);
        return;
    }
}

void cLoopSearcher::Finish(eFetchState state)
{
    mAwaitingReply = false;
    mFetchState = state;
    {
        // mDone is set under the mutex, so the waiting thread cannot miss it between its test and
        // its sleep. mFetchState is already final by then.
        std::lock_guard<std::mutex> lock(mMutex);
        mDone = true;
    }
    mCondition.notify_all();
}

bool cLoopSearcher::WaitForGetPatch(int ms)
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mCondition.wait_for(lock, std::chrono::milliseconds(ms), [this] { return mDone; });
}

// -------------------------------------------------------------------- cLoopSearch

cLoopSearch::cLoopSearch(const QByteArray& rootPath, UWORD rootScene, const QString& connectedUnitName,
                         std::function<bool(const QString&)> nameRule, int waitMs)
    : mNameRule(std::move(nameRule))
    , mWaitMs(waitMs)
{
    mRoot.mPath = rootPath;
    mRoot.mScene = rootScene;
    // "Stage" becomes "Stage/". With no name the path stays empty, which NormalisedPath and IsRoot
    // test for.
    if (!connectedUnitName.isEmpty())
        mConnectedNamePath = connectedUnitName.toLatin1().left(MAX_UNIT_NAME) + '/';
}

// Take host scene 1 and target 2 on one unit, where 2 recalls 3 and 3 recalls 1: Fetch gets 2 at
// depth 0 and 3 at depth 1, then IsRoot matches 1 and the result is LS_LOOP_DETECTED.
eLoopSearcherStatus cLoopSearch::Run(const QByteArray& targetPath, UWORD targetScene)
{
    mResult = LS_NO_LOOP;
    mChain.clear();
    mSearched.clear();
    mSearcherNames.clear();
    sSceneRef target;
    target.mPath = NormalisedPath(targetPath);
    target.mScene = targetScene;
    // An embedded recall of its own host scene: no need to ask anyone.
    if (IsRoot(target))
        return LS_LOOP_DETECTED;
    Fetch(target, 0);
    return mResult;
}

// This also gives the connected unit's scenes one spelling in mChain and mSearched, so entries
// there can be compared directly.
QByteArray cLoopSearch::NormalisedPath(const QByteArray& path) const
{
    // The connected unit named by its own name is searched through the
    // connection the application already has.
    if (!mConnectedNamePath.isEmpty() && path == mConnectedNamePath)
        return mRoot.mPath;
    return path;
}

bool cLoopSearch::IsRoot(const sSceneRef& scene) const
{
    return scene.mScene == mRoot.mScene
           && (scene.mPath == mRoot.mPath || (!mConnectedNamePath.isEmpty() && scene.mPath == mConnectedNamePath));
}

void cLoopSearch::SetResult(eLoopSearcherStatus result)
{
    // The first finding stands and stops the search, so LS_WARNING says nothing about recalls not
    // yet followed.
    if (mResult == LS_NO_LOOP)
        mResult = result;
}

void cLoopSearch::Fetch(const sSceneRef& scene, int depth)
{
    char name[48];
    std::snprintf(name, sizeof name, "Embedded Loop Searcher %d", depth);
    mSearcherNames << QString::fromLatin1(name);
    mSearched.push_back(scene);

    cLoopSearcher* searcher;
    {
        cSyscallPollLocker lock;
        searcher = new cLoopSearcher(name, scene.mPath.constData(), scene.mScene);
    }
    searcher->WaitForGetPatch(mWaitMs);
    std::vector<sEntry> entries;
    cLoopSearcher::eFetchState state;
    {
        // After a timeout the searcher may still be receiving. The lock holds its state still, and
        // a scene completed just after the timeout still counts as fetched.
        cSyscallPollLocker lock;
        state = searcher->GetFetchState();
        if (state == cLoopSearcher::FETCHED)
            ExtractScene(searcher->FetchedScene(), scene.mPath, entries);
        delete searcher;
    }
    switch (state) {
    case cLoopSearcher::FETCHED:
        break;
    case cLoopSearcher::FETCHING:
        TRACE_ERR("Preset %d of \"%s\" not received in %d ms", int(scene.mScene) + 1, scene.mPath.constData(), mWaitMs);
        SetResult(LS_WARNING);
        return;
    case cLoopSearcher::UNREACHABLE:
        SetResult(LS_WARNING);
        return;
    case cLoopSearcher::MALFORMED:
        SetResult(LS_ERROR);
        return;
    }

    // mChain holds the scenes from the target down to this one and shrinks again on the way back,
    // while mSearched keeps every scene asked for.
    mChain.push_back(scene);
    for (const sEntry& entry : entries) {
        if (mResult != LS_NO_LOOP)
            break;
        if (entry.mError) {
            SetResult(LS_ERROR);
            break;
        }
        DetectPatchLoopOrRecurse(entry.mTarget, depth + 1);
    }
    mChain.pop_back();
}

// An error becomes the last entry, behind the good ones, so a loop through an earlier recall is
// reported instead of the error.
void cLoopSearch::ExtractScene(const cScene& scene, const QByteArray& scenePath, std::vector<sEntry>& entries) const
{
    const eWalkResult walked = WalkEmbeddedRecalls(
        scene.mData.GetBuffer(), scene.mData.GetLength(), [&](const sStoredRecall& recall) {
            sEntry entry;
            if (recall.mVersion != STATUS_VERSION) {
                TRACE_ERR("Unknown Embedded Patch Recall Get/Set Version %d", int(recall.mVersion));
                entry.mError = true;
                entries.push_back(entry);
                return false;
            }
            entry.mTarget.mScene = recall.mScene;
            if (std::strcmp(recall.mUnitName, LOCAL_UNIT_NAME) == 0) {
                // A recall of the unit that holds the scene.
                entry.mTarget.mPath = scenePath;
            } else {
                const QString name = QString::fromLatin1(recall.mUnitName);
                if (!mNameRule || !mNameRule(name)) {
                    TRACE_ERR("Embedded recall names the unit \"%s\", which is no unit name", recall.mUnitName);
                    entry.mError = true;
                    entries.push_back(entry);
                    return false;
                }
                entry.mTarget.mPath = NormalisedPath(QByteArray(recall.mUnitName) + '/');
            }
            entries.push_back(entry);
            return true;
        });
    if (walked == WALK_MALFORMED) {
        sEntry error;
        error.mError = true;
        entries.push_back(error);
    }
}

void cLoopSearch::DetectPatchLoopOrRecurse(const sSceneRef& scene, int depth)
{
    if (IsRoot(scene)) {
        SetResult(LS_LOOP_DETECTED);
        return;
    }
    // Asked before mSearched, which holds the chain's scenes too: the other way round, a cycle
    // would pass unnoticed.
    if (std::find(mChain.begin(), mChain.end(), scene) != mChain.end()) {
        TRACE_ERR("Embedded recalls cycle through preset %d of \"%s\" without reaching the host preset",
                  int(scene.mScene) + 1, scene.mPath.constData());
        SetResult(LS_WARNING);
        return;
    }
    // Its recalls were followed without a finding, or the search would have stopped. If A recalls
    // B and C, and both recall D, D is fetched once.
    if (std::find(mSearched.begin(), mSearched.end(), scene) != mSearched.end())
        return;
    // The target is depth 0, so scenes at depths 0 to MAX_DEPTH - 1 are fetched.
    if (depth >= MAX_DEPTH) {
        TRACE_ERR("Embedded recall chain deeper than %d scenes not followed", MAX_DEPTH);
        SetResult(LS_WARNING);
        return;
    }
    Fetch(scene, depth);
}

} // namespace nEmbeddedRecall
