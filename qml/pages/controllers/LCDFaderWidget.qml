import QtQuick 2.15

// A fader bar: white from the bottom up to value (0-1) of the height, with
// the 0 dB mark 17.5 % below the top.
Rectangle {
    id: widget
    property real value: 0

    color: "black"
    border.width: 1
    border.color: "grey"

    Rectangle {
        objectName: "faderFill"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 1
        height: Math.max(0, Math.min(1, widget.value)) * (widget.height - 2)
        color: "white"
    }
    Rectangle {
        objectName: "zeroDbLine"
        x: 0
        y: widget.height * 0.175
        width: widget.width
        height: 1
        color: "grey"
    }
}
