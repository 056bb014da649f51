#include "cTCPMidiServerThread.h"

#include "StandInSupport.h"
#include "system/cUserProfileManager.h"

cTCPMidiServerThread::cTCPMidiServerThread(bool secure, cUserProfileManager* profiles)
    : mSecure(secure)
    , mProfiles(profiles)
{
}

cTCPMidiServerThread::~cTCPMidiServerThread()
{
    // Owners quit and wait first; a thread still running here would be
    // destroyed under its own feet.
    quit();
    wait();
}

void cTCPMidiServerThread::run()
{
    // The event loop ends on quit(). The owner waits for this thread while
    // it holds the dispatch lock, so reading the profiles here is safe -
    // and fails under the address sanitizer if they were already deleted.
    exec();
    const bool profiles = mProfiles && mProfiles->IsRegistered();
    nStandInCalls::Record(profiles ? "TCP MIDI Server: stopped, profiles present"
                                   : "TCP MIDI Server: stopped, no profiles");
}
