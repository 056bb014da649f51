import QtQuick 2.15
import TBDrivers 1.0

// A rotary made of four caller-supplied pictures, -150 to +150 degrees,
// always under mouse control, over a continuous driver of its own.
Item {
    id: control
    property string netObjectName
    property bool displayAsConnected: false
    property real minRotation: -150
    property real maxRotation: 150
    readonly property real currentValue: driver.value
    readonly property int currentNetworkValue: driver.network_value
    property alias driverAlias: driver
    property string baseOffImageSource
    property string baseOnImageSource
    property string disabledImageSource
    property string dialImageSource
    readonly property real dialRotation: minRotation + currentValue * (maxRotation - minRotation)

    width: 50
    height: 50

    QtSignalSlotContinuousControllerDriver { id: driver; netObjectName: control.netObjectName }

    Image {
        anchors.fill: parent
        source: !control.enabled ? control.disabledImageSource
              : control.displayAsConnected ? control.baseOnImageSource : control.baseOffImageSource
    }
    Item {
        anchors.fill: parent
        rotation: control.dialRotation
        Image { anchors.fill: parent; source: control.dialImageSource; smooth: true }
        MouseArea {
            property real pressX: 0
            property real pressY: 0
            property real pressRotation: 0
            anchors.fill: parent
            enabled: control.enabled
            onPressed: {
                var p = mapToItem(control, mouse.x, mouse.y)
                pressX = p.x
                pressY = p.y
                pressRotation = control.dialRotation
            }
            onPositionChanged: {
                var p = mapToItem(control, mouse.x, mouse.y)
                var dx = p.x - pressX
                var dy = p.y - pressY
                if (Math.abs(dx) <= 1 && Math.abs(dy) <= 1)
                    return
                var angle = Math.max(control.minRotation, Math.min(control.maxRotation, pressRotation + dx - dy))
                driver.SetValue((angle - control.minRotation) / (control.maxRotation - control.minRotation))
            }
        }
    }
}
