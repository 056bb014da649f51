import QtQuick 2.15

// One line of screen text; alignment 0 centred, 1 left, 2 right. The text
// comes from the network and is drawn as plain text.
Item {
    id: widget
    property string text: ""
    property int alignment: 0
    property color textColour: "white"

    Text {
        objectName: "lcdText"
        anchors.fill: parent
        // A pixel inside the line at either end, so that a stroke on the
        // line's edge is never cut by the clip.
        anchors.leftMargin: 1
        anchors.rightMargin: 1
        text: widget.text
        textFormat: Text.PlainText
        color: widget.textColour
        font.family: "Arial Narrow"
        // The line's height sets the size; a text wider than the line is
        // drawn smaller, as small as it takes, so that it shows whole rather
        // than cut at both ends.
        font.pixelSize: Math.max(1, widget.height - 4)
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 1
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: widget.alignment === 1 ? Text.AlignLeft
                           : widget.alignment === 2 ? Text.AlignRight : Text.AlignHCenter
        elide: Text.ElideNone
        clip: true
    }
}
