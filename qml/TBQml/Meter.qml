import QtQuick 2.15
import TBDrivers 1.0

// A three-colour meter bar over a meter driver of its own, covered from the
// top down to the level.
Item {
    id: meter
    property string netObjectName
    property var driver: ownDriver
    property real redLevel: 0.7
    property real yellowLevel: 0.5
    property real gradientHeight: 0.05
    property color backgroundColour: "#000000"
    readonly property real value: driver ? driver.value : 0

    function clamp(x) { return Math.max(0, Math.min(1, x)) }
    // Gradient stops from the top.
    readonly property real redEnd: clamp(1 - redLevel - gradientHeight)
    readonly property real yellowStart: clamp(1 - redLevel + gradientHeight)
    readonly property real yellowEnd: clamp(1 - yellowLevel)
    readonly property real greenStart: clamp(1 - yellowLevel + 2 * gradientHeight)

    width: 100
    height: 100

    QtSignalSlotMeterDriver {
        id: ownDriver
        netObjectName: meter.netObjectName
    }

    Rectangle {
        anchors.fill: parent
        color: meter.backgroundColour
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "#ff0000" }
            GradientStop { position: meter.redEnd; color: "#ff0000" }
            GradientStop { position: meter.yellowStart; color: "#ffff00" }
            GradientStop { position: meter.yellowEnd; color: "#ffff00" }
            GradientStop { position: meter.greenStart; color: "#00ff00" }
            GradientStop { position: 1; color: "#00ff00" }
        }
    }
    Rectangle {
        objectName: "cover"
        width: parent.width
        height: Math.round(meter.height - meter.value * meter.height)
        color: meter.backgroundColour
        opacity: 0.8
    }

    Component {
        id: scaleMark
        Item {
            property string imageSource
            property real position: 0
            width: meter.width + 2
            height: 3
            x: -1
            y: (1 - position) * meter.height - height / 2
            Image { anchors.verticalCenter: parent.verticalCenter; x: 1; width: meter.width; source: parent.imageSource }
            Rectangle { anchors.fill: parent; color: "transparent"; border.color: "black"; opacity: 0.43 }
        }
    }
    function appendScaleImage(imageSource, position) {
        return scaleMark.createObject(meter, { imageSource: imageSource, position: position })
    }
}
