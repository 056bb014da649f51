import QtQuick 2.15

// A crosspoint level cell: the fader's level as a bar from the bottom.
Item {
    id: cell
    property var faderDriver: null
    property var muteDriver: null
    readonly property bool _muted: muteDriver ? !!muteDriver.value : false

    implicitWidth: 20
    implicitHeight: 20

    Rectangle {
        anchors.fill: parent
        color: !cell.muteDriver ? "white" : cell._muted ? "#660000" : "#666666"
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: (cell.faderDriver ? cell.faderDriver.value : 0) * cell.height
        color: !cell.muteDriver ? "white" : cell._muted ? "#DD0000" : "#DDDDDD"
    }
}
