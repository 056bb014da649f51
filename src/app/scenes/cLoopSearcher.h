#pragma once
// The loop search of the embedded-recall editor: before host scene H of the
// connected unit gets an embedded recall of scene T on unit U, scene T is
// fetched from U's "Unit Scene Manager" (request 261), the embedded recalls
// stored in it are read and their target scenes fetched in turn, depth
// first, until the chain is seen to come back to H (a loop), or cannot be
// followed (a warning), or holds a record that cannot be read (an error),
// or has been walked to its ends (no loop).
//
// A scene is named by a unit path and a number: the path is "name/" of a
// unit on the LAN, or the connected unit's own path prefix ("host/" of the
// connection, or "" while the unit core runs in-process). A recall naming
// the connected unit by its reported name counts as the connected unit.
//
// Every search ends: a scene already on the chain being followed (a cycle
// that misses H) gives a warning, a scene already searched on another
// branch is not fetched again, and a chain deeper than MAX_DEPTH gives a
// warning.
//
// Threads: cLoopSearch runs on the GUI thread. It makes, reads and deletes
// each cLoopSearcher under the dispatch lock and waits for its scene with
// the lock released, at most the wait bound per scene, so that the syscall
// thread can deliver the replies. A searcher's done flag is set and its
// waiter woken under the searcher's own mutex (a leaf lock).

#include "cSeekObject.h"
#include "nEmbeddedRecall.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace nEmbeddedRecall {

// Fetches one scene of one unit's "Unit Scene Manager".
class cLoopSearcher : public cSeekObject
{
public:
    enum eFetchState {
        FETCHING,    // look-up or reply outstanding
        FETCHED,     // the whole scene has arrived
        UNREACHABLE, // the look-up failed or the manager refused the scene
        MALFORMED,   // a reply broke the transfer's sizes
    };

    // Seeks targetPath + "Unit Scene Manager" at once; make it under the
    // dispatch lock.
    cLoopSearcher(const char* name, const char* targetPath, UWORD targetScene);
    ~cLoopSearcher() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    // GUI thread, without the dispatch lock: waits until the fetch has
    // ended, at most ms milliseconds. True when it has ended.
    bool WaitForGetPatch(int ms);

    // Under the dispatch lock.
    eFetchState GetFetchState() const { return mFetchState; }
    const cScene& FetchedScene() const { return mReceiver.GetScene(); }

    // Searchers alive; GUI thread under the dispatch lock.
    static int mNumberOfPatchLoopSearchers;

private:
    void GetScene();
    void Finish(eFetchState state);

    std::string mTargetPath;
    UWORD mTargetScene;
    UWORD mManagerConnection = INVALID_CONNECTION;
    UWORD mManagerHandle = INVALID_HANDLE;
    bool mAwaitingReply = false;
    eFetchState mFetchState = FETCHING;
    cSceneReceiver mReceiver;
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mDone = false; // guarded by mMutex
};

// One search, GUI thread.
class cLoopSearch
{
public:
    static constexpr int WAIT_MS = 5000;
    // Chains longer than this many scenes are not followed.
    static constexpr int MAX_DEPTH = 16;

    // rootPath: the connected unit's path prefix; connectedUnitName: the
    // name the connected unit reports (may be empty); nameRule: whether a
    // unit name read from a scene may become a path.
    cLoopSearch(const QByteArray& rootPath, UWORD rootScene, const QString& connectedUnitName,
                std::function<bool(const QString&)> nameRule, int waitMs = WAIT_MS);

    eLoopSearcherStatus Run(const QByteArray& targetPath, UWORD targetScene);

    // The names of the searchers made, in order.
    const QStringList& SearcherNames() const { return mSearcherNames; }

private:
    struct sSceneRef {
        QByteArray mPath;
        UWORD mScene = 0;
        bool operator==(const sSceneRef& other) const { return mScene == other.mScene && mPath == other.mPath; }
    };
    // A record read out of a fetched scene: a scene to follow, or a record
    // that ends the search with an error.
    struct sEntry {
        sSceneRef mTarget;
        bool mError = false;
    };

    bool IsRoot(const sSceneRef& scene) const;
    QByteArray NormalisedPath(const QByteArray& path) const;
    void Fetch(const sSceneRef& scene, int depth);
    void ExtractScene(const cScene& scene, const QByteArray& scenePath, std::vector<sEntry>& entries) const;
    void DetectPatchLoopOrRecurse(const sSceneRef& scene, int depth);
    void SetResult(eLoopSearcherStatus result);

    sSceneRef mRoot;
    QByteArray mConnectedNamePath;
    std::function<bool(const QString&)> mNameRule;
    int mWaitMs;
    eLoopSearcherStatus mResult = LS_NO_LOOP;
    std::vector<sSceneRef> mChain;
    std::vector<sSceneRef> mSearched;
    QStringList mSearcherNames;
};

} // namespace nEmbeddedRecall
