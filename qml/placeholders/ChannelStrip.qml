import QtQuick 2.15

// Stands in for the channel strip until the channel pages bring it: a
// header with the channel's name, a click on it reported.
Item {
    id: strip
    property var channel: null
    property bool restrictionActive: false
    property bool showInputIfCross: true
    property bool showMeters: true
    readonly property bool hovered: false
    signal clickedOnHeader()
    signal requestClosePopup()

    implicitWidth: 90
    implicitHeight: 34

    Rectangle {
        anchors.fill: parent
        color: strip.channel && strip.channel.colour !== undefined ? strip.channel.colour : "black"
        border.color: "grey"
        border.width: 2
        Text {
            anchors.fill: parent
            anchors.margins: 3
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: 12
            text: strip.channel && strip.channel.name !== undefined ? strip.channel.name : ""
        }
        MouseArea {
            anchors.fill: parent
            onClicked: strip.clickedOnHeader()
        }
    }
}
