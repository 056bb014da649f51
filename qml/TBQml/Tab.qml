import QtQuick 2.15

// One tab: the factory tab picture, a title and an optional subtitle.
// pressed() comes on the release of the tab's only touch.
Item {
    id: tab
    signal pressed()
    property real scaleFactor: 1.0
    property bool active: false
    property bool bluedotted: false
    property string tabName
    property string subtitle
    property int tabId: 0
    property bool resizeToFit: false
    property string style
    property alias textObject: titleText
    property real margin: 13 * scaleFactor
    readonly property real fontScale: (typeof _fontScalingFactor !== "undefined") ? _fontScalingFactor : 1.0

    objectName: tabName
    width: resizeToFit ? titleText.implicitWidth + 2 * margin : 70 * scaleFactor
    height: 41 * scaleFactor

    Image {
        anchors.fill: parent
        sourceSize.width: width
        sourceSize.height: height
        source: (width > 0 && height > 0)
                ? "image://graphicsfactory/" + (!tab.enabled ? "TAB_DISABLED_" + tab.style
                                                : tab.active ? "TAB_ACTIVE_" + tab.style
                                                : "TAB_INACTIVE_" + (tab.bluedotted ? "BLUEDOT_" : "") + tab.style)
                : ""
    }
    Column {
        anchors.centerIn: parent
        Text {
            id: titleText
            anchors.horizontalCenter: parent.horizontalCenter
            text: tab.tabName
            textFormat: Text.PlainText
            font.family: "Arial"
            font.pointSize: 12 * tab.fontScale
            color: !tab.enabled ? "#52575c" : tab.active ? "black" : "#d1d3d4"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: tab.subtitle !== ""
            text: tab.subtitle
            textFormat: Text.PlainText
            font.family: "Arial"
            font.pointSize: 8 * tab.fontScale
            color: titleText.color
        }
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -3 * tab.scaleFactor
        enabled: tab.enabled
        onReleased: {
            if (mouse.x >= 0 && mouse.y >= 0 && mouse.x < width && mouse.y < height)
                tab.pressed()
        }
    }
}
