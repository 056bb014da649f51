import QtQuick 2.15

// A meter bar: red over the top 3 %, yellow over the next 15 %, lime below,
// masked from the top in maskColour over (1 - value) of the height.
Item {
    id: widget
    property real value: 0
    property color maskColour: "black"

    Rectangle {
        id: red
        anchors.top: parent.top
        width: parent.width
        height: parent.height * 0.03
        color: "red"
    }
    Rectangle {
        id: yellow
        anchors.top: red.bottom
        width: parent.width
        height: parent.height * 0.15
        color: "yellow"
    }
    Rectangle {
        anchors.top: yellow.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        color: "lime"
    }
    Rectangle {
        objectName: "meterMask"
        anchors.top: parent.top
        width: parent.width
        height: (1 - Math.max(0, Math.min(1, widget.value))) * parent.height
        color: widget.maskColour
    }
}
