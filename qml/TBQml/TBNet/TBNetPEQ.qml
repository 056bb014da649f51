import QtQuick 2.15
import TBDrivers 1.0
import TBQml 1.0
import "qrc:/qml/TBQml"

// The kit's EQ editor over a PEQ driver wrapper of its own.
PEQ {
    id: peq
    property alias netObjectName: wrapper.netObjectName
    readonly property var tbNetDriver: wrapper.driver
    property alias driverWrapper: wrapper
    driver: wrapper.driver
    PEQQmlDriverWrapper {
        id: wrapper
        objectName: "driverWrapper"
        numberOfBands: peq.bandList.length
    }
}
