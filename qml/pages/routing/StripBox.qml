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

    // Inside the frame: a box no taller than its content height (the input
    // strips') gives the content what its frame leaves, so that an opaque
    // graph does not cover the frame's top and bottom.
    Item {
        id: content
        objectName: "stripBoxContent"
        x: box.boxSideMargins
        anchors.verticalCenter: parent.verticalCenter
        height: Math.min(box.boxHeight, box.height - 2 * box.border.width)
        width: box.width - 2 * box.boxSideMargins - (box.meterDriver ? 2 * box.meterWidth + 4 : 0)
    }

    // A strip list makes many boxes, most without a meter or without a
    // right-hand one: the box makes a meter per driver it has, by one
    // repeater and without an item around them.
    Repeater {
        objectName: "stripBoxMeters"
        model: box.canHaveMeters && box.meterDriver !== null ? (box.meterDriverRHS !== null ? 2 : 1) : 0
        TamarindMeter {
            x: content.width + 2 * box.boxSideMargins
               + (index === 1 ? box.meterWidth + 1 : box.meterDriverRHS ? 0 : 2)
            y: (box.height - height) / 2
            width: box.meterWidth
            height: 40
            driver: index === 1 ? box.meterDriverRHS : box.meterDriver
        }
    }
}
