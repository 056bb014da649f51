import QtQuick 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// One framed cell of a channel strip: a content area (positioner) for the
// cell's own drawing and, when given a meter driver, one or two thin meters
// on its right.
Rectangle {
    id: box
    property alias positioner: content
    property var meterDriver: null
    property var meterDriverRHS: null
    property real boxHeight: 44
    property real boxSideMargins: 3
    property real meterWidth: 5
    property bool canHaveMeters: true

    height: boxHeight
    radius: 4
    color: TamarindEnums.background
    border.color: TamarindEnums.stripBoxBorder
    border.width: 2

    Item {
        id: content
        objectName: "stripBoxContent"
        x: box.boxSideMargins
        anchors.verticalCenter: parent.verticalCenter
        height: box.boxHeight
        width: box.width - 2 * box.boxSideMargins - (box.meterDriver ? 2 * box.meterWidth + 4 : 0)
    }

    Item {
        objectName: "stripBoxMeters"
        visible: box.canHaveMeters && box.meterDriver !== null
        x: content.width + 2 * box.boxSideMargins
        anchors.verticalCenter: parent.verticalCenter
        width: 2 * box.meterWidth + 1
        height: 40
        // A strip list makes many boxes, most without a meter or without a
        // right-hand one: a meter is made only while it has a driver.
        Loader {
            x: box.meterDriverRHS ? 0 : 2
            width: box.meterWidth
            height: parent.height
            active: box.meterDriver !== null
            sourceComponent: TamarindMeter { driver: box.meterDriver }
        }
        Loader {
            x: box.meterWidth + 1
            width: box.meterWidth
            height: parent.height
            active: box.meterDriverRHS !== null
            sourceComponent: TamarindMeter { driver: box.meterDriverRHS }
        }
    }
}
