/*
 * Attaches itself to up to two mixers, either of which may be null. Construction only stores the
 * pointers; SetAsMainMIDIManager performs the attachment.
 */
#include "cUnitMIDIManager.h"

#include "audio/cMixMixer.h"
#include "audio/cMixer.h"

cUnitMIDIManager::cUnitMIDIManager(const char*, cMixer* mixer, cMixMixer* mixMixer, cPlaybackManager*,
                                   cMIDISoftControlManager*, cMixerConfigurationBase&, cAudioCoreDM*)
    : mMixer(mixer)
    , mMixMixer(mixMixer)
{
}

// Only a map that was made main detaches, so destroying any other leaves the mixers' current
// pointer alone.
cUnitMIDIManager::~cUnitMIDIManager()
{
    // The mixers outlive the map: leave them no pointer to it.
    if (mMain) {
        if (mMixer)
            mMixer->SetUnitMIDIManager(nullptr);
        if (mMixMixer)
            mMixMixer->SetUnitMIDIManager(nullptr);
    }
}

void cUnitMIDIManager::SetAsMainMIDIManager()
{
    mMain = true;
    if (mMixer)
        mMixer->SetUnitMIDIManager(this);
    if (mMixMixer)
        mMixMixer->SetUnitMIDIManager(this);
}
