/*
 * Ties the lifetime of one holder object to cFontManager's: Init starts the manager before reading
 * its style, and Cleanup deletes the holder first.
 */
#include "cTestingModulesFontManager.h"

#include <QtGlobal>

cTestingModulesFontManager* cTestingModulesFontManager::mInstance = nullptr;

void cTestingModulesFontManager::Init()
{
    if (mInstance)
        return;
    cFontManager::Init(1.0f);
    mInstance = new cTestingModulesFontManager;
    mInstance->mFirstReference = &cFontManager::Instance()->mWhiteTextStyle;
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
    // Null again, so Instance stops the program and a later Init gets past its guard.
    mInstance = nullptr;
    cFontManager::Cleanup();
}
