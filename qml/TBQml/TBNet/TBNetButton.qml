import QtQuick 2.15
import TBDrivers 1.0
import "qrc:/qml/TBQml"

Button {
    property alias netObjectName: netDriver.netObjectName
    driver: netDriver
    QtSignalSlotSwitchDriver { id: netDriver; objectName: "driver" }
}
