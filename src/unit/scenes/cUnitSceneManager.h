#pragma once
// "Unit Scene Manager": the unit's scene manager. It supplies what the
// scene engine leaves to the unit: the list of objects a scene captures
// (zones, crossover ways, the option card's object, the system table and,
// for the current settings only, the show table), the scenes kept in memory
// (current, undo, upload, update base), the scene files, the hand-over of
// recall filters to the unit root, the power-up scene in non-volatile
// storage, downloads, copy and paste, embedded-recall removal and the
// header edits.
//
// Its own status (methods 10 and 11): UBYTE version 1, UWORD power-up scene.
//
// Non-volatile claims, one word each, in order: start sentinel 42661, the
// power-up scene (0xFFFF none), end sentinel 18087.
//
// Threads: the syscall thread. RecallPowerupScene, NewMixerConfiguration
// and GetSceneName take the (recursive) dispatch lock themselves, so other
// threads may call them.

#include "cSceneManager.h"
#include "cScene.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

class cKVBox;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;
class cUnitSceneStorageManager;

class cUnitSceneManager : public cSceneManager
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 42661;
    static constexpr UWORD SENTINEL_END = 18087;
    static constexpr UWORD HANDLE_CACHE_SIZE = 4000;
    static constexpr int SYSTEM_TABLE_ROWS = 37;
    static constexpr int SHOW_TABLE_ROWS = 10;
    static constexpr UBYTE STATUS_VERSION = 1;

    cUnitSceneManager(const char* name, cKVBox* root, cUnitSceneStorageManager* sceneStorage,
                      cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration);
    ~cUnitSceneManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // At start: with a power-up scene stored, the undo store (when idle)
    // and then its recall.
    void RecallPowerupScene();
    // The set of objects changes: every cached handle goes.
    void NewMixerConfiguration(bool flag);
    // The loaded header's name for the loaded scene, else the stored one
    // (empty for an absent scene).
    std::string GetSceneName(UWORD scene) const;

    UWORD GetPowerupScene() const { return *mPowerupScene; }
    UWORD GetCurrentScene() const { return mLastRecalledScene; }
    const cUnitScene& CurrentScene() const { return mScene; }
    const cUnitScene& UndoScene() const { return mUndoScene; }

    // The names a store of scene captures, in capture order (also what the
    // queue receives from AddAllObjectsToSceneQueue).
    std::vector<std::string> ObjectNames(UWORD scene);

protected:
    std::vector<std::string> SceneObjectNames() override { return ObjectNames(CURRENT_SETTINGS_SCENE); }
    void AddAllObjectsToSceneQueue(const sSceneObjectInfo& objectTemplate) override;
    void SetRecallFilters() override;
    void UpdatemScene(UWORD scene) override;
    std::shared_ptr<const std::vector<UWORD>> ObjectsOfStoredScene(UWORD scene) override;
    bool SavemScene() override;
    void ResetmScene() override;
    void CopymSceneToUndoScene() override;
    void CopymSceneToUpdateScene() override;
    bool SavemUploadScene(UWORD scene) override;
    void ContinuePreRecallWork() override;
    void RemoveEmbeddedSceneRecall(const cTBNetMessage& message) override;
    void SceneDownload(const cTBNetMessage& message) override;
    bool DownloadSceneData(UWORD scene, cSceneData& data) override;
    void SendCurrentSettings() override;
    bool SceneSetName(UWORD scene, const char* name) override;
    bool SceneSetDescription(UWORD scene, const char* description) override;
    bool SceneSetLocked(UWORD scene, bool locked) override;
    void CopyScene(const cTBNetMessage& message) override;
    void PasteScene(const cTBNetMessage& message) override;
    void ExtractSceneRecallFilters(const cTBNetMessage& message) override;
    void StoreUpdateSceneBase() override;
    void LogRecallScene(UWORD scene) override;
    void CopyUploadSceneToCurrentScene() override;
    void StageUploadScene(ULONG id) override;
    bool SaveStagedScene(ULONG id, UWORD scene) override;
    void CopyStagedSceneToCurrentScene(ULONG id) override;
    void DropStagedScene(ULONG id) override;

private:
    template <typename F> void ForEachObject(UWORD scene, F&& visit);
    void SetPowerupScene(UWORD scene);
    void SendPowerupStatus(const cTBNetMessage& request);
    void RecallFilterRead(const cTBNetMessage& message);
    void RecallFilterWrite(const cTBNetMessage& message);
    void ContinueRecallRequest();
    // Loads a scene from storage into the scratch scene: false, with it
    // empty, when the scene's file is damaged.
    bool LoadScratch(UWORD scene);
    static void CopySceneContents(cUnitScene& to, const cUnitScene& from);
    // Writes the scratch scene (the stored scene with one header edit) and
    // only then gives the loaded scene the same edit.
    // reportDamage: a damaged scene's refusal is reported as a header
    // change (not for a lock, whose clients take a header change for the
    // lock taken).
    template <typename F> bool EditHeader(UWORD scene, bool reportDamage, F&& edit);

    cKVBox* mRoot;
    cMixerConfigurationBase& mConfiguration;
    cUnitScene mScene;
    cUnitScene mUndoScene;
    cUnitScene mUpload;
    cUnitScene mUpdateBase;
    cUnitScene mScratch;
    cUnitScene mScratch2;
    // An upload of the current settings waits here until its recall loads it.
    bool mUploadedCurrentSettings = false;
    // Complete uploads kept aside until their turn, by id; the base bounds
    // their number.
    std::map<ULONG, std::unique_ptr<cUnitScene>> mStagedUploads;
    // The objects of the stored presets recalled last (ObjectsOfStoredScene),
    // each with what its file and the registry were when they were read.
    struct sStoredObjects {
        UWORD mScene = 0;
        unsigned long long mInode = 0;
        long long mSize = -1;
        long long mSeconds = 0;
        long mNanoseconds = 0;
        ULONG mRegistrations = 0;
        bool Same(const sStoredObjects& other) const
        {
            return mInode == other.mInode && mSize == other.mSize && mSeconds == other.mSeconds
                && mNanoseconds == other.mNanoseconds && mRegistrations == other.mRegistrations;
        }
    };
    static constexpr size_t STORED_OBJECTS_KEPT = 8;
    std::deque<std::pair<sStoredObjects, std::shared_ptr<const std::vector<UWORD>>>> mStoredObjects;
    UWORD* mSentinelBeginning;
    UWORD* mPowerupScene;
    UWORD* mSentinelEnd;
};
