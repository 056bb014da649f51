import QtQuick 2.15
import TamarindComponents 1.0

// One row of the preset list: number, name (or "(damaged)" for a preset
// the unit cannot read) and the recalled, embedded and stored marks.
Rectangle {
    id: item
    property var scene: null
    property bool selected: false
    property int lastRecalled: 0xFFFF
    signal chosen()

    height: 26
    color: selected ? TamarindEnums.tintDark : "transparent"

    Text {
        objectName: "label"
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.right: icons.left
        anchors.verticalCenter: parent.verticalCenter
        text: item.scene ? (item.scene.sceneNumber + 1) + ": " + (item.scene.damaged ? "(damaged)" : item.scene.name) : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "white"
        font.pixelSize: 13
    }
    Row {
        id: icons
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Image {
            objectName: "recalledIcon"
            width: 18; height: 18
            visible: item.scene !== null && item.scene.sceneNumber === item.lastRecalled
            source: "qrc:/Recall_Icon2.svg"
            sourceSize: Qt.size(18, 18)
        }
        Image {
            objectName: "embedIcon"
            width: 18; height: 18
            visible: item.scene !== null && item.scene.hasEmbeddedRecall
            source: "qrc:/Embed_Icon.svg"
            sourceSize: Qt.size(18, 18)
        }
        Image {
            objectName: "tickIcon"
            width: 18; height: 18
            visible: item.scene !== null && item.scene.hasData
            source: "qrc:/Tick_Icon.svg"
            sourceSize: Qt.size(18, 18)
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: item.chosen()
    }
}
