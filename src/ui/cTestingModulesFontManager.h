#pragma once
// A process-wide holder that starts the font table for test programs and
// keeps its first font-and-colour entry. GUI thread only.

#include "GraphicsFonts.h"

class cTestingModulesFontManager
{
public:
    // Starts the font table at scale 1.0 and makes the instance; a second
    // call does nothing.
    static void Init();
    // The instance; before Init the program stops with a fatal message.
    static cTestingModulesFontManager* Instance();
    // Deletes the instance and releases the font table; nothing without one.
    static void Cleanup();

    nGraphicsFonts::sFontReference mFirstReference;

private:
    cTestingModulesFontManager() = default;
    static cTestingModulesFontManager* mInstance;
};
