#include "QmlSupportTypes.h"

#include "cQtSignalSlotSwitchDriver.h"
#include "cTBCCFormat.h"
#include "cThemeColours.h"
#include "cUISettings.h"

#include <QQmlEngine>
#include <QtGlobal>

// The scripts live in a resource file of this static library; without a
// reference from code the linker would drop its registration.
static void InitialiseScriptResources()
{
    Q_INIT_RESOURCE(scripts);
}

void RegisterQmlSupportTypes()
{
    InitialiseScriptResources();

    qmlRegisterType<cQtSignalSlotSwitchDriver>("TBDrivers", 1, 0, "QtSignalSlotSwitchDriver");
    qmlRegisterType<cTBCCFormat>("TBDrivers", 1, 0, "TBCCFormat");
    qmlRegisterSingletonType<cThemeColours>("ThemeColours", 1, 0, "Theme",
                                            &cThemeColours::SingletonProvider);
    qmlRegisterSingletonType<cUISettings>("UISettingsSingleton", 1, 0, "UISettings",
                                          &cUISettings::UISettingsSingletonProvider);
    cThemeColours::RegisterColourGroupTypes();
}
