#pragma once
// Stand-in for the custom-controller configuration server: keeps what it
// is given and notes the configuration changes relayed to it. Serves no
// request and makes no reply thread.

#include "cNetObject.h"

class cMixerConfigurationBase;
class cUnitSceneManager;
class cUserProfileManager;

namespace CustomController
{
class cConfigManagerTamarind : public cNetObject
{
public:
    cConfigManagerTamarind(cUserProfileManager* profiles, cUnitSceneManager* sceneManager,
                           cMixerConfigurationBase& configuration);
    ~cConfigManagerTamarind() override;

    void NewZoneConfiguration(cMixerConfigurationBase& configuration);
    void NewInputConfiguration(cMixerConfigurationBase& configuration);

private:
    cUserProfileManager* mProfiles;
    cUnitSceneManager* mSceneManager;
};
} // namespace CustomController
