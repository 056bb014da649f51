#pragma once
// Registers with QML what the QML support layer offers: the switch driver
// and the value formatter ("TBDrivers" 1.0 QtSignalSlotSwitchDriver and
// TBCCFormat), the Theme and UISettings singletons, the
// colour-group value types, and the shared scripts of the resources
// ("qrc:/Gains.js", "qrc:/UtilMethods.js", "qrc:/TamarindConstants.js"),
// the project components ("qrc:/TamarindComponents", module
// TamarindComponents 1.0), the control kit ("qrc:/qml/TBQml") and the
// pointer types of the selection pop-up's models.
// Start-up calls it once on the GUI thread, before any QML engine loads.
// The list models' pointer types are registered by the owners of each item
// class through RegisterObjectListModelType (QQmlObjectListModel.h).

void RegisterQmlSupportTypes();
