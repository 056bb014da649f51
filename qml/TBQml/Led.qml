import QtQuick 2.15
import TBDrivers 1.0

// A round LED over a switch driver of its own: colour by its integer value,
// red without a driver.
Item {
    id: led
    property string netObjectName
    property string style
    property var driver: ownDriver
    readonly property bool on: driver ? driver.integerValue > 0 : false
    readonly property var colours: ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"]
    readonly property color ledColor: !driver ? "red"
                                     : (driver.integerValue >= 1 && driver.integerValue <= 7) ? colours[driver.integerValue]
                                     : "black"

    implicitWidth: 20
    height: width

    QtSignalSlotSwitchDriver {
        id: ownDriver
        netObjectName: led.netObjectName
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0; color: led.on ? Qt.lighter(led.ledColor, 2.0) : "lightgrey" }
            GradientStop { position: 1; color: led.on ? led.ledColor : "grey" }
        }
    }
}
