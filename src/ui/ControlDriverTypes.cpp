/*
 * Makes the driver classes and their value types known to Qt's meta-type system, then offers four
 * of the drivers to QML as creatable types.
 */
#include "ControlDriverTypes.h"

#include "TBNetTypes.h"
#include "cParamHubDrivers.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "cQtSignalSlotMeterDriver.h"
#include "cQtSwitchDrivers.h"

#include <QList>
#include <QMetaType>
#include <QtQml>

void RegisterControlDriverTypes()
{
    // The static's initialiser runs on the first call only, which is what makes later calls
    // harmless.
    static const bool registered = [] {
        // Queued connections look up argument types by the name spelled in the signal, so each
        // alias is registered under its own spelling.
        qRegisterMetaType<UBYTE>("UBYTE");
        qRegisterMetaType<UWORD>("UWORD");
        qRegisterMetaType<SWORD>("SWORD");
        qRegisterMetaType<GAIN>("GAIN");
        qRegisterMetaType<QList<int>>("QList<int>");
        // The cParamHub drivers get a pointer registration only: QML can hold one but not create
        // it through this module.
        qRegisterMetaType<cParamHubBoolDriver*>("cParamHubBoolDriver*");
        qRegisterMetaType<cParamHubUBYTEDriver*>("cParamHubUBYTEDriver*");
        qRegisterMetaType<cParamHubCCDriver*>("cParamHubCCDriver*");
        qRegisterMetaType<cQtSignalSlotContinuousControllerDriver*>(
            "cQtSignalSlotContinuousControllerDriver*");
        qRegisterMetaType<cQtSignalSlotMeterDriver*>("cQtSignalSlotMeterDriver*");
        qRegisterMetaType<cQtBooleanSwitchDriver*>("cQtBooleanSwitchDriver*");
        qRegisterMetaType<cQtIntegerSwitchDriver*>("cQtIntegerSwitchDriver*");

        // The leading "c" is dropped because QML type names must start with a capital letter.
        qmlRegisterType<cQtSignalSlotContinuousControllerDriver>(
            "TBDrivers", 1, 0, "QtSignalSlotContinuousControllerDriver");
        qmlRegisterType<cQtSignalSlotMeterDriver>("TBDrivers", 1, 0, "QtSignalSlotMeterDriver");
        qmlRegisterType<cQtBooleanSwitchDriver>("TBDrivers", 1, 0, "QtBooleanSwitchDriver");
        qmlRegisterType<cQtIntegerSwitchDriver>("TBDrivers", 1, 0, "QtIntegerSwitchDriver");
        return true;
    }();
    (void)registered;
}
