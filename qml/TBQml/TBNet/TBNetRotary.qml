import QtQuick 2.15
import TBDrivers 1.0
import "qrc:/qml/TBQml"

Rotary {
    property alias netObjectName: netDriver.netObjectName
    readonly property int currentNetworkValue: netDriver.network_value
    property alias driverAlias: netDriver
    driver: netDriver
    QtSignalSlotContinuousControllerDriver { id: netDriver; objectName: "driver" }
}
