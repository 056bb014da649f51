#pragma once
// The net objects of the embedded-recall editor.
//
// cEmbeddedPatchRecallInt ("Embedded Recall Naming Intermediate") talks to
// the connected unit's "Embedded Scene Recall" (settings, command 256) and
// "Unit Scene Manager" (add the object to a scene 256, send a scene 261,
// remove an embedded recall 267). It finds both, then fetches the host
// scene whenever a refresh is asked for, one request at a time, and hands
// each complete scene to the backend. Only answers from the found scene
// manager count. A scene that has not come whole within REPLY_TICKS ticks
// is given up (the list stays as it was).
//
// cEmbeddedPatchRecallSceneHeaderGetter ("Embedded Recall Scene Name
// Getter") caches the scene headers of the chosen target unit and tells the
// backend of each one that arrives.
//
// Threads: syscall thread, or any thread holding the dispatch lock.

#include "cMainframeSceneHeaderGetter.h"
#include "cSeekObject.h"
#include "nEmbeddedRecall.h"

#include <QString>

class cEmbeddedRecallFormBackend;

class cEmbeddedPatchRecallInt : public cSeekObject
{
public:
    // 5000 ms in ticks of 20 ms.
    static constexpr int REPLY_TICKS = 250;

    cEmbeddedPatchRecallInt(const char* name, cEmbeddedRecallFormBackend& backend, const char* unitPathPrefix);
    ~cEmbeddedPatchRecallInt() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    // Lists the embedded recalls of scene from the next tick on.
    void ClearCurrentPatch(UWORD scene);
    void storeEmbeddedRecall(int hostScene, const QString& unitName, UWORD targetScene, int delay);
    void DeleteEmbeddedPatchRecall(int hostScene, int index);

    bool IsReady() const { return mSceneManagerConnection != INVALID_CONNECTION; }
    bool IsAwaitingScene() const { return mAwaitingScene; }

private:
    void FindEmbeddedPatchRecall();
    void FindPatchManager();
    void GetScene(UWORD scene);
    void SceneGotInfo(const cTBNetMessage& message);
    void PatchDoesNotExist();
    void Send(cTBNetMessage& message, UWORD connection, UWORD handle, UWORD method);

    cEmbeddedRecallFormBackend& mBackend;
    char mUnitPathPrefix[32] = {};
    UWORD mRecallConnection = INVALID_CONNECTION;
    UWORD mRecallHandle = INVALID_HANDLE;
    UWORD mSceneManagerConnection = INVALID_CONNECTION;
    UWORD mSceneManagerHandle = INVALID_HANDLE;
    bool mRecallAnswered = false;
    bool mSceneManagerAnswered = false;
    bool mAwaitingScene = false;
    bool mWaitingForAddObjectToPatch = false;
    UWORD mCurrentScene = 0xFFFF;
    bool mRefreshRequested = false;
    int mTicksAwaited = 0;
    nEmbeddedRecall::cSceneReceiver mReceiver;
};

class cEmbeddedPatchRecallSceneHeaderGetter : public cMainframeSceneHeaderGetter
{
public:
    cEmbeddedPatchRecallSceneHeaderGetter(const char* name, const char* unitPrefix,
                                          cEmbeddedRecallFormBackend& backend);
    void SceneHeaderRxed(UWORD scene) override;

private:
    cEmbeddedRecallFormBackend& mBackend;
};
