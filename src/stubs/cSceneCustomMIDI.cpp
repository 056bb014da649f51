/*
 * Keeps its own copy of the manager name; a null name becomes empty text.
 */
#include "cSceneCustomMIDI.h"

cSceneCustomMIDI::cSceneCustomMIDI(const char* name, const char* midiManagerName)
    : cNetObject(name, 1, false, false)
    , mMIDIManagerName(midiManagerName ? midiManagerName : "")
{
}

cSceneCustomMIDI::~cSceneCustomMIDI()
{
    Unregister();
}
