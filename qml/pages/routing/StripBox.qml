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

    // A strip list makes many boxes, most without a meter or without a
    // right-hand one: a meter is made only while it has a driver, and the
    // box holds it without an item of its own around the pair.
    Loader {
        objectName: "stripBoxMeter"
        x: content.width + 2 * box.boxSideMargins + (box.meterDriverRHS ? 0 : 2)
        y: (box.height - height) / 2
        width: box.meterWidth
        height: 40
        active: box.canHaveMeters && box.meterDriver !== null
        sourceComponent: TamarindMeter { driver: box.meterDriver }
    }
    Loader {
        objectName: "stripBoxMeterRHS"
        x: content.width + 2 * box.boxSideMargins + box.meterWidth + 1
        y: (box.height - height) / 2
        width: box.meterWidth
        height: 40
        active: box.canHaveMeters && box.meterDriver !== null && box.meterDriverRHS !== null
        sourceComponent: TamarindMeter { driver: box.meterDriverRHS }
    }
}
