import QtQuick 2.15

// A screen button: filled with the on colour while buttonState is true,
// the off colour otherwise, its text centred as plain text.
Rectangle {
    id: widget
    property color offColour: "grey"
    property color onColour: "grey"
    property bool buttonState: false
    property string text: ""
    property color textColour: "black"

    color: buttonState ? onColour : offColour
    border.width: 1
    border.color: Qt.darker(color, 1.5)

    Text {
        objectName: "lcdButtonText"
        anchors.fill: parent
        // Inside the border with a pixel to spare: a label that filled the
        // button to its edges had its first and last strokes under the
        // border.
        anchors.leftMargin: widget.border.width + 1
        anchors.rightMargin: widget.border.width + 1
        text: widget.text
        textFormat: Text.PlainText
        color: widget.textColour
        font.family: "Arial Narrow"
        // A text wider than the button is drawn smaller, as small as it
        // takes, rather than cut.
        font.pixelSize: Math.max(1, widget.height - 4)
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        clip: true
    }
}
