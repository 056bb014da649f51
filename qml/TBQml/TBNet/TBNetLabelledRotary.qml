import QtQuick 2.15
import TBDrivers 1.0
import "qrc:/qml/TBQml"

// A LabelledRotary whose label shows the driver's network value through a
// value formatter, value and units joined.
LabelledRotary {
    id: labelled
    property alias netObjectName: netDriver.netObjectName
    property alias rotaryDriver: netDriver
    property var tbCCFormat: TBCCFormat {}
    property real exponent: 1.0
    driver: netDriver
    textLabelAlias.text: tbCCFormat ? tbCCFormat.interpretValue(netDriver.network_value, exponent)
                                      + tbCCFormat.interpretUnits(netDriver.network_value, exponent) : ""
    QtSignalSlotContinuousControllerDriver { id: netDriver; objectName: "driver" }
}
