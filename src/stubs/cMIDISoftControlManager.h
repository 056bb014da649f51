#pragma once
// Stand-in for "MIDI Soft Control Manager": registers with its 20 setting
// parameters and claims the real block (begin sentinel, twenty 72-byte
// settings, end sentinel). Makes no soft control; a MIDI soft-control
// press is only noted.

#include "StandInSupport.h"
#include "cNetObject.h"

class cNonVolatileStorageManager;

class cMIDISoftControlManager : public cNetObject
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 5034;
    static constexpr UWORD SENTINEL_END = 5195;
    static constexpr int NUMBER_OF_CONTROLS = 20;
    static constexpr size_t SETTING_SIZE = 72;

    cMIDISoftControlManager(const char* name, cNonVolatileStorageManager& storage);
    ~cMIDISoftControlManager() override;

    // Notes "MIDI Soft Control Manager: MIDISoftControlRxed <number>" in
    // the stand-ins' call record.
    void MIDISoftControlRxed(UBYTE number);

private:
    sFramedBlock mBlock;
};
