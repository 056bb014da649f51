#pragma once
// Registers with QML what the QML support layer offers: the switch driver
// and the value formatter ("TBDrivers" 1.0 QtSignalSlotSwitchDriver and
// TBCCFormat), the Theme and UISettings singletons, the
// colour-group value types, and the shared scripts of the resources
// ("qrc:/Gains.js", "qrc:/UtilMethods.js", "qrc:/TamarindConstants.js").
// Start-up calls it once on the GUI thread, before any QML engine loads.
// The list models' pointer types are registered by the owners of each item
// class through RegisterObjectListModelType (QQmlObjectListModel.h).

void RegisterQmlSupportTypes();
