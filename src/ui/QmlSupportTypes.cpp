/*
 * Makes the support layer's resources and types known to QML in one call. RegisterQmlSupportTypes
 * loads the resources first, then registers some types itself and lets the other classes register
 * their own.
 */
#include "QmlSupportTypes.h"

#include "cBusyCue.h"
#include "cGridSelectionTabsBackend.h"
#include "cLinesItem.h"
#include "cMeterBandsItem.h"
#include "cQtSignalSlotSwitchDriver.h"
#include "cTBCCFormat.h"
#include "cThemeColours.h"
#include "cUISettings.h"

#include <QQmlEngine>
#include <QtGlobal>

// The scripts and components live in resource files of this static
// library; without a reference from code the linker would drop their
// registration.
static void InitialiseScriptResources()
{
    // Q_INIT_RESOURCE declares a function at the point of use, so it must stay in a function
    // outside any namespace.
    Q_INIT_RESOURCE(scripts);
    Q_INIT_RESOURCE(components);
    Q_INIT_RESOURCE(shared);
    Q_INIT_RESOURCE(tbqml);
}

void RegisterQmlSupportTypes()
{
    InitialiseScriptResources();

    qmlRegisterType<cQtSignalSlotSwitchDriver>("TBDrivers", 1, 0, "QtSignalSlotSwitchDriver");
    qmlRegisterType<cTBCCFormat>("TBDrivers", 1, 0, "TBCCFormat");
    // The provider is a callback: the engine calls it when QML first needs the singleton.
    qmlRegisterSingletonType<cThemeColours>("ThemeColours", 1, 0, "Theme",
                                            &cThemeColours::SingletonProvider);
    qmlRegisterSingletonType<cUISettings>("UISettingsSingleton", 1, 0, "UISettings",
                                          &cUISettings::UISettingsSingletonProvider);
    cThemeColours::RegisterColourGroupTypes();
    cGridSelectionTabsBackend::RegisterTypes();
    cBusyCue::RegisterType();
    cLinesItem::RegisterType();
    cMeterBandsItem::RegisterType();
}
