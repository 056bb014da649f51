#pragma once
// "Unit Scene Manager Intermediate": carries the unit's current settings
// across a mixer-configuration change. Before the change it downloads the
// current settings (scene 0xFFFE) from "Unit Scene Manager" and holds them;
// once they are in, the unit root lets the change go on. After the change
// it uploads them back, which recalls them at once.
//
// A manager busy with other work lets the download wait its turn, and may
// refuse it (too much waits): the intermediate then asks again every
// RETRY_TICKS ticks while the manager is idle. Either way it waits at most
// GIVE_UP_TICKS ticks from its request; then it logs the failure and the
// root drops the pending change, so nothing is half-applied (the answer of
// a download still waiting then is dropped).
//
// The manager refuses the upload back while another sender's upload runs
// (M_REPLY_FAIL to its start): the held settings are sent again every
// RETRY_TICKS ticks once no upload runs, for at most RESTORE_GIVE_UP_TICKS
// ticks, longer than the manager waits for a quiet sender's next block or
// for another sender's whole upload.
//
// Only replies from the found manager (its connection and handle) count;
// each download block is size-checked. Syscall thread; other threads take
// the dispatch lock.

#include "cScene.h"
#include "cSceneUploaderDownloader.h"
#include "cSeekObject.h"

class cKVBox;

class cSceneManagerIntermediate : public cSeekObject
{
public:
    static constexpr const char* SCENE_MANAGER_NAME = "Unit Scene Manager";
    static constexpr int RETRY_TICKS = 25;
    static constexpr int GIVE_UP_TICKS = 500;
    static constexpr int RESTORE_GIVE_UP_TICKS = 3500;

    explicit cSceneManagerIntermediate(cKVBox* root);
    ~cSceneManagerIntermediate() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;

    void StoreCurrentSettings();
    void RestoreCurrentSettings();

    bool IsCollecting() const { return mCollecting; }
    bool IsWaitingToRetry() const { return mRetryPending; }
    // The held settings wait to be sent back after a refusal.
    bool IsRestorePending() const { return mRestorePending; }
    // StoreCurrentSettings calls so far: each configuration change that
    // carries the settings across.
    ULONG GetCarriesStarted() const { return mCarriesStarted; }
    const cUnitScene& HeldScene() const { return mScene; }
    UWORD GetManagerHandle() const { return mManagerHandle; }

private:
    void RequestCurrentSettings();
    void DownloadFailed(const char* reason);
    void GiveUp();
    void SendRestore();

    cKVBox* mRoot;
    UWORD mManagerConnection = INVALID_CONNECTION;
    UWORD mManagerHandle = INVALID_HANDLE;
    bool mCollecting = false;
    bool mRetryPending = false;
    // Set at the first refusal of a download.
    bool mRefused = false;
    ULONG mCarriesStarted = 0;
    int mTicksSinceRefusal = 0;
    // The held settings were sent back and a refusal may still come; or
    // they were refused and wait to be sent again, for mRestoreTicks so far.
    bool mRestoreSent = false;
    bool mRestorePending = false;
    int mRestoreTicks = 0;
    cUnitScene mScene;
    cSceneUploaderDownloader mTransfer;
};
