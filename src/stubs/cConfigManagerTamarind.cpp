/*
 * Registers a net object that stores the profile and scene managers it is given and adds one line
 * to the shared call record for each configuration change. The configuration references are
 * neither read nor kept.
 */
#include "cConfigManagerTamarind.h"

#include "StandInSupport.h"

namespace CustomController
{
cConfigManagerTamarind::cConfigManagerTamarind(cUserProfileManager* profiles, cUnitSceneManager* sceneManager,
                                               cMixerConfigurationBase&)
    : cNetObject("Custom Controller Config Manager", 1, false, false)
    , mProfiles(profiles)
    , mSceneManager(sceneManager)
{
}

cConfigManagerTamarind::~cConfigManagerTamarind()
{
    // Runs before the members and the base class are destroyed.
    Unregister();
}

void cConfigManagerTamarind::NewZoneConfiguration(cMixerConfigurationBase&)
{
    nStandInCalls::Record("Custom Controller: NewZoneConfiguration");
}

void cConfigManagerTamarind::NewInputConfiguration(cMixerConfigurationBase&)
{
    nStandInCalls::Record("Custom Controller: NewInputConfiguration");
}
} // namespace CustomController
