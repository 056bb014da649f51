#pragma once
// Stand-ins for the unit's scene side: "Unit Scene Manager" and "Unit
// Scene Manager Intermediate". The manager registers with its 12
// parameters (4096 the scene number, so links to it succeed)
// and claims its power-up scene block; the intermediate answers a capture
// of the current settings at once, since no scene is captured yet, so a
// mixer-configuration change still commits. Recalls only note the call.

#include "StandInSupport.h"
#include "cNetObject.h"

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

private:
    UWORD* mSentinelBeginning;
    UWORD* mPowerupScene;
    UWORD* mSentinelEnd;
    UWORD mCurrentScene = NO_SCENE;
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
