import QtQuick 2.15
import TBQml 1.0

// A routing tile over a channel backend (colour, sendOn, setSendOn,
// reallyShortName, name).
Rectangle {
    id: tile
    property real scaleFactor: 1.0
    property var popupParent: null
    property var backend: null
    property var grid: null
    property bool havePermission: true
    property bool showRedLED: false
    width: 46 * scaleFactor
    height: 46 * scaleFactor
    color: "#464646"
    radius: 3
    border.width: 2
    border.color: backend ? backend.colour : "transparent"

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        visible: tile.backend !== null && tile.backend.sendOn
        color: tile.backend ? Qt.rgba(tile.backend.colour.r, tile.backend.colour.g, tile.backend.colour.b, 0.4)
                            : "transparent"
    }
    FactoryButton {
        anchors.centerIn: parent
        style: tile.showRedLED ? "LATCHING_ASSIGNMG_LED" : "LATCHING_ASSIGN_LED"
        latching: true
        on: tile.backend ? tile.backend.sendOn : false
        text: ""
        scaleFactor: tile.scaleFactor
        havePermission: tile.havePermission
        popupParent: tile.popupParent
        extendedMargins: tile.grid ? Math.max(tile.grid.rowSpacing, tile.grid.columnSpacing) : 0
        onClicked: if (tile.backend) tile.backend.setSendOn(!tile.backend.sendOn)
    }
    Text {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        text: tile.backend ? tile.backend.reallyShortName : ""
        textFormat: Text.PlainText
        color: "#d1d3d4"
    }
    Text {
        anchors.bottom: parent.bottom
        width: parent.width
        text: tile.backend ? tile.backend.name : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        color: "white"
    }
}
