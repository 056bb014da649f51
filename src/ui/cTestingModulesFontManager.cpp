#include "cTestingModulesFontManager.h"

#include <QtGlobal>

cTestingModulesFontManager* cTestingModulesFontManager::mInstance = nullptr;

void cTestingModulesFontManager::Init()
{
    if (mInstance)
        return;
    nGraphicsFonts::Init(1.0);
    mInstance = new cTestingModulesFontManager;
    mInstance->mFirstReference = nGraphicsFonts::FirstReference();
}

cTestingModulesFontManager* cTestingModulesFontManager::Instance()
{
    if (!mInstance)
        qFatal("%s: Cannot use fonts before Init in main e.g. globals", __FILE__);
    return mInstance;
}

void cTestingModulesFontManager::Cleanup()
{
    if (!mInstance)
        return;
    delete mInstance;
    mInstance = nullptr;
    nGraphicsFonts::Cleanup();
}
