import QtQuick 2.15

// A horizontal bar with a title: filled from the left over value x width
// (value 0-1) or, with centreZero, from the centre over |value| x half the
// width (value -1 to 1), a thumb at the moving end. scaling scales the
// title, margins and marks.
Item {
    id: widget
    property string title: ""
    property color fillColour: "red"
    property real value: 0
    property bool centreZero: false
    property real scaling: 1

    readonly property real clampedValue: centreZero ? Math.max(-1, Math.min(1, value))
                                                    : Math.max(0, Math.min(1, value))
    readonly property real fillStart: centreZero ? (clampedValue < 0 ? width / 2 + clampedValue * width / 2
                                                                      : width / 2)
                                                 : 0
    readonly property real fillLength: centreZero ? Math.abs(clampedValue) * width / 2 : clampedValue * width
    readonly property real movingEnd: centreZero && clampedValue < 0 ? fillStart : fillStart + fillLength

    Text {
        objectName: "sliderTitle"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        text: widget.title
        textFormat: Text.PlainText
        color: "white"
        font.family: "Arial Narrow"
        font.pixelSize: Math.max(1, 9 * widget.scaling)
    }
    Rectangle {
        id: groove
        objectName: "sliderGroove"
        x: 0
        width: widget.width
        height: widget.height * 0.12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2 * widget.scaling
        color: "lightgrey"
    }
    Rectangle {
        objectName: "sliderFill"
        x: widget.fillStart
        width: widget.fillLength
        height: groove.height
        y: groove.y
        color: widget.fillColour
    }
    Rectangle {
        objectName: "centreMark"
        visible: widget.centreZero
        x: widget.width / 2
        width: 1 * widget.scaling
        height: groove.height + 2 * widget.scaling
        y: groove.y - widget.scaling
        color: "#303030"
    }
    Rectangle {
        objectName: "sliderThumb"
        width: widget.width * 0.15
        height: width
        radius: width / 2
        x: widget.movingEnd - width / 2
        y: groove.y + groove.height / 2 - height / 2
        color: "lightgrey"
    }
}
