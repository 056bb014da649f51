/*
 * Keeps C++ code and QML on one settings object: the provider takes its object from Instance, so
 * both see what gUISettings points to.
 */
#include "cUISettings.h"

#include "ColourPalette.h"
#include "TBNetTrace.h"

#include <QQmlEngine>

cUISettings* gUISettings = nullptr;

cUISettings::cUISettings(bool enableDisplayAsConnected)
    : QObject(nullptr)
    , mEnableDisplayAsConnected(enableDisplayAsConnected)
    , mListboxBackGroundColour(nPalette::BLACK)
{
}

cUISettings* cUISettings::Instance()
{
    if (!gUISettings)
        TRACE_ERR("gUISettings is NULL");
    return gUISettings;
}

QObject* cUISettings::UISettingsSingletonProvider(QQmlEngine*, QJSEngine*)
{
    cUISettings* settings = Instance();
    // With no instance yet, the engine gets the null itself.
    if (settings)
        QQmlEngine::setObjectOwnership(settings, QQmlEngine::CppOwnership);
    return settings;
}
