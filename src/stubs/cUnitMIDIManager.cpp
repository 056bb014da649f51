#include "cUnitMIDIManager.h"

cUnitMIDIManager::cUnitMIDIManager(const char*, cMixer*, cMixMixer*, cPlaybackManager*,
                                   cMIDISoftControlManager*, cMixerConfigurationBase&, cAudioCoreDM*)
{
}

cUnitMIDIManager::~cUnitMIDIManager() = default;
