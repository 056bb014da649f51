#pragma once
// A process-wide holder that starts the font manager for test programs, as
// main does at start-up, and keeps its first text style. GUI thread only.

#include "cFontManager.h"

class cTestingModulesFontManager
{
public:
    // Starts the font manager at scale 1.0 and makes the instance; a second
    // call does nothing.
    static void Init();
    // The instance; before Init the program stops with a fatal message.
    static cTestingModulesFontManager* Instance();
    // Deletes the instance and the font manager; nothing without one.
    static void Cleanup();

    // The font manager's white text style (its first); valid until Cleanup.
    const sFontStyle* mFirstReference = nullptr;

private:
    cTestingModulesFontManager() = default;
    static cTestingModulesFontManager* mInstance;
};
