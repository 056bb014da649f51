import QtQuick 2.15
import TBDrivers 1.0
import "qrc:/qml/TBQml"

Fader {
    property alias netObjectName: netDriver.netObjectName
    driver: netDriver
    QtSignalSlotContinuousControllerDriver { id: netDriver; objectName: "driver" }
}
