import QtQuick 2.15
import TBDrivers 1.0
import "qrc:/qml/TBQml"
import "qrc:/Gains.js" as Gains
import "qrc:/UtilMethods.js" as UtilMethods

// A FactoryMeter over a meter driver of its own: -30 dB to +18 dB less the
// analogue alignment, instant rise, -1.5 dB per meter message.
FactoryMeter {
    id: meter
    property alias netObjectName: netDriver.netObjectName
    property alias driverAlias: netDriver
    // GAIN offset of the analogue alignment; none unless the page sets it.
    property int analogueAllignment: 0
    driver: netDriver
    min: netDriver.bottomOfMeter
    max: netDriver.topOfMeter
    QtSignalSlotMeterDriver {
        id: netDriver
        objectName: "driver"
        bottomOfMeter: Gains.MINUS_30_DB - meter.analogueAllignment
        topOfMeter: Gains.PLUS_18_DB - meter.analogueAllignment
        attackStep: Gains.PLUS_INFINITY
        decayStep: Gains.MINUS_1_POINT_5_DB
    }
}
