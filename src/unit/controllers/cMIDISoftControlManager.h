#pragma once
// "MIDI Soft Control Manager": twenty soft switches that the MIDI map
// presses when its "soft control" command arrives. Setting i is parameter
// 0x1000 + i; its soft control is "MIDI Soft Control %02d" (i + 1), made
// with act-on state true. There is never a release. Scenes store and recall
// the twenty settings through the status (version 1, settings 0-19), with
// no recall filter.
//
// Non-volatile block: sentinel 5034, twenty 72-byte records, sentinel 5195.

#include "cSoftControlBank.h"

class cNonVolatileStorageManager;

class cMIDISoftControlManager : public cSoftControlBank
{
public:
    static constexpr UWORD SENTINEL_BEGINNING = 5034;
    static constexpr UWORD SENTINEL_END = 5195;
    static constexpr int NUMBER_OF_CONTROLS = 20;

    cMIDISoftControlManager(const char* name, cNonVolatileStorageManager& storage);
    ~cMIDISoftControlManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;

    // Presses soft switch number (0-19); other numbers do nothing. Called
    // by the MIDI map on the syscall thread.
    void MIDISoftControlRxed(UBYTE number);
};
