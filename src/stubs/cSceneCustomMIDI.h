#pragma once
// Stand-in for "Scene Custom MIDI": registers under its name with its one
// parameter and remembers the MIDI manager's name. Sends nothing; keeps
// nothing in non-volatile storage.

#include "cNetObject.h"

#include <string>

class cSceneCustomMIDI : public cNetObject
{
public:
    cSceneCustomMIDI(const char* name, const char* midiManagerName);
    ~cSceneCustomMIDI() override;

    const std::string& GetMIDIManagerName() const { return mMIDIManagerName; }

private:
    std::string mMIDIManagerName;
};
