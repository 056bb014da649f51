#pragma once
// "Custom Controller Scene Names": every scene's name as a parameter of its
// own, so a custom controller can subscribe to a scene's name and hear of
// each renaming.
//
// Parameters: 0 (0x1000) takes the number (UWORD) of a scene whose header
// changed, linked from the unit scene manager; 1 + s (0x1001 + s) is the
// name of scene s (0-499) as text with its terminating zero.
//
// Names are fetched from the scene manager only for scenes somebody has
// subscribed to with sync; the cache keeps the name last sent for each such
// scene, so a header change that keeps the name sends nothing. Every call
// runs on the syscall thread.

#include "cNetObject.h"
#include "cRetriedLink.h"

#include <map>
#include <string>

class cUnitSceneManager;

namespace CustomController
{
class cSceneNames : public cNetObject
{
public:
    static constexpr const char* OBJECT_NAME = "Custom Controller Scene Names";
    // The object whose header changes the names follow.
    static constexpr const char* SCENE_MANAGER_NAME = "Unit Scene Manager";
    static constexpr UWORD NUMBER_OF_SCENES = 500;
    static constexpr UWORD FIRST_NAME_METHOD = PARAMETER_BASE + 1;

    explicit cSceneNames(cUnitSceneManager* sceneManager);
    ~cSceneNames() override;

    // Queues the link of the scene manager's header-changed parameter to
    // parameter 0. While the scene manager is missing it is made again on
    // TickLinks (this object has no ticks of its own).
    void ConnectToSceneManager();
    void TickLinks() { mSceneManagerLink.Tick(); }

    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    void SceneHeaderChanged(const cTBNetMessage& message);

private:
    std::string SceneName(UWORD scene) const;

    cUnitSceneManager* mUnitSceneManager;
    std::map<UWORD, std::string> mSceneNameCache;
    cRetriedLink mSceneManagerLink;
};
} // namespace CustomController
