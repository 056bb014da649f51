import QtQuick 2.15
import TBDrivers 1.0

// A two-axis panner: a dot over a background, each axis on a continuous
// driver of its own.
Item {
    id: pan
    property string xnetObjectName
    property string ynetObjectName
    property bool updateDriver: true
    width: 160
    height: 160

    QtSignalSlotContinuousControllerDriver { id: xDriver; objectName: "xDriver"; netObjectName: pan.xnetObjectName }
    QtSignalSlotContinuousControllerDriver { id: yDriver; objectName: "yDriver"; netObjectName: pan.ynetObjectName }

    Image { id: background; anchors.fill: parent; source: "images/SurroundBackground.png" }
    Image {
        id: dot
        source: "images/ImageDot.png"
        width: 10
        height: 10
        x: xDriver.value * (background.width - width)
        y: yDriver.value * (background.height - height)
    }
    property real _pressX: 0
    property real _pressY: 0
    property real _dotX: 0
    property real _dotY: 0
    MouseArea {
        anchors.fill: parent
        onPressed: {
            pan._pressX = mouse.x
            pan._pressY = mouse.y
            pan._dotX = dot.x
            pan._dotY = dot.y
        }
        onPositionChanged: {
            if (!pan.updateDriver)
                return
            var rangeX = background.width - dot.width
            var rangeY = background.height - dot.height
            if (Math.abs(mouse.x - pan._pressX) > 1 && rangeX > 0)
                xDriver.setValue(Math.max(0, Math.min(rangeX, pan._dotX + mouse.x - pan._pressX)) / rangeX)
            if (Math.abs(mouse.y - pan._pressY) > 1 && rangeY > 0)
                yDriver.setValue(Math.max(0, Math.min(rangeY, pan._dotY + mouse.y - pan._pressY)) / rangeY)
        }
    }
}
