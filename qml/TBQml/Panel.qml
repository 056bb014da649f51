import QtQuick 2.15

// A factory panel picture with a centred title strip.
Item {
    id: panel
    property string style: "DEFAULT"
    property string title
    property bool blocking: false
    readonly property real screenScale: (typeof _screenScalingFactor !== "undefined") ? _screenScalingFactor : 1.0

    Image {
        objectName: "background"
        anchors.fill: parent
        sourceSize.width: width
        sourceSize.height: height
        source: (panel.width > 0 && panel.height > 0) ? "image://graphicsfactory/PANEL_" + panel.style : ""
    }
    Text {
        objectName: "title"
        width: parent.width
        height: 32 * panel.screenScale
        text: panel.title
        textFormat: Text.PlainText
        color: "#d1d3d4"
        font.family: "Arial"
        font.pointSize: 14 * ((typeof _fontScalingFactor !== "undefined") ? _fontScalingFactor : 1.0)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    MouseArea {
        anchors.fill: parent
        enabled: panel.blocking
        z: -1
    }
}
