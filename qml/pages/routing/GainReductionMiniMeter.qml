import QtQuick 2.15

// A small gain-reduction bar: the reduction grows down from the top, the
// whole height while there is no driver; grey while the block is bypassed.
Rectangle {
    id: meter
    property bool bypassed: false
    property var driver: null
    // Read only while shown: a hidden bar leaves its driver unlinked.
    readonly property var _live: visible ? driver : null
    readonly property color barColour: bypassed ? "grey" : "red"

    color: "transparent"
    border.color: barColour
    border.width: 1

    Rectangle {
        objectName: "reductionBar"
        width: parent.width
        height: parent.height * (meter._live ? Math.max(0, Math.min(1, 1 - meter._live.value)) : 1)
        color: meter.barColour
    }
}
