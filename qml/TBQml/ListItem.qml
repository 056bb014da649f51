import QtQuick 2.15

// One row of a ListBox: a picture by state and the item's text.
Item {
    id: item
    property string itemDescription
    property var listView: null
    property real minimumWidth: 0
    property real scaleFactor: 1.0
    property int itemIndex: typeof index !== "undefined" ? index : -1
    readonly property bool touched: mouse.containsMouse
    readonly property bool selectedRow: listView !== null && listView.currentIndex === itemIndex
    readonly property string rowState: width <= 0 ? "Loading" : touched ? "Touched" : selectedRow ? "Selected" : "Normal"

    width: Math.max(minimumWidth, label.implicitWidth + 45 * scaleFactor)
    height: label.font.pixelSize + 20 * scaleFactor + 4 * scaleFactor

    Image {
        objectName: "background"
        anchors.fill: parent
        anchors.topMargin: 2 * item.scaleFactor
        anchors.bottomMargin: 2 * item.scaleFactor
        sourceSize.width: width
        sourceSize.height: height
        source: item.rowState === "Loading" ? ""
              : "image://graphicsfactory/" + (item.rowState === "Touched" ? "LIST_ITEM_TOUCHED"
                                              : item.rowState === "Selected" ? "LIST_ITEM_SELECTED" : "LIST_ITEM")
    }
    Text {
        id: label
        objectName: "label"
        anchors.verticalCenter: parent.verticalCenter
        x: 10 * item.scaleFactor
        text: item.itemDescription
        textFormat: Text.PlainText
        font.family: "Arial"
        font.pointSize: 12 * ((typeof _fontScalingFactor !== "undefined") ? _fontScalingFactor : 1.0)
        color: (item.rowState === "Touched" || item.rowState === "Selected") ? "#1d1d1d" : "#d1d3d4"
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onReleased: {
            if (mouse.x >= 0 && mouse.y >= 0 && mouse.x < width && mouse.y < height && item.listView) {
                console.log(item.itemDescription, "selected")
                item.listView.selected(item.itemIndex)
            }
        }
    }
}
