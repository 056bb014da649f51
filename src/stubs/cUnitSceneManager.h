#pragma once
// Stand-ins for the unit's scene side: "Unit Scene Manager" and "Unit
// Scene Manager Intermediate". The manager registers with its 12
// parameters (4096 the scene number, so links to it succeed)
// and claims its power-up scene block; the intermediate answers a capture
// of the current settings at once, since no scene is captured yet, so a
// mixer-configuration change still commits. Recalls only note the call.
// Scene names come from a table that tests fill; the scene-header (4100),
// recalled (4101) and recall-asked (4102) parameters pass on whatever a
// test writes to them, and 4101 answers a sync with the scene last written
// there (none at first).

#include "StandInSupport.h"
#include "cNetObject.h"

#include <map>
#include <string>

class cKVBox;
class cMixerConfigurationBase;
class cNonVolatileStorageManager;
class cUnitSceneStorageManager;

class cUnitSceneManager : public cNetObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 12;
    static constexpr UWORD SENTINEL_BEGINNING = 42661;
    static constexpr UWORD SENTINEL_END = 18087;
    static constexpr UWORD NO_SCENE = 0xFFFF;

    cUnitSceneManager(const char* name, cKVBox* root, cUnitSceneStorageManager* sceneStorage,
                      cNonVolatileStorageManager& storage, cMixerConfigurationBase& configuration);
    ~cUnitSceneManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void RecallPowerupScene();
    void NewMixerConfiguration(bool flag);
    UWORD GetPowerupScene() const { return *mPowerupScene; }
    UWORD GetCurrentScene() const { return mCurrentScene; }

    // The name of scene (0-based); empty when the table has none.
    std::string GetSceneName(UWORD scene) const;
    void SetSceneName(UWORD scene, const std::string& name) { mSceneNames[scene] = name; }

private:
    UWORD* mSentinelBeginning;
    UWORD* mPowerupScene;
    UWORD* mSentinelEnd;
    UWORD mCurrentScene = NO_SCENE;
    UWORD mLastRecalled = NO_SCENE;
    std::map<UWORD, std::string> mSceneNames;
};

class cSceneManagerIntermediate : public cNetObject
{
public:
    explicit cSceneManagerIntermediate(cKVBox* root);
    ~cSceneManagerIntermediate() override;

    void StoreCurrentSettings();
    void RestoreCurrentSettings();

private:
    cKVBox* mRoot;
};
