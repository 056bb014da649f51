import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

TamarindPopup {
    id: about
    width: 500
    height: 400
    dim: true
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0

    background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid }

    Image {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: parent.height * 3 / 4
        source: about.visible ? "qrc:/Splash.png" : ""
        fillMode: Image.PreserveAspectFit
        MouseArea { anchors.fill: parent; onClicked: about.close() }
    }
    Text {
        textFormat: Text.PlainText
        x: 8
        y: 8
        text: "About"
        color: "white"
        font.pixelSize: 14
    }
    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: (typeof systemManager !== "undefined" && systemManager) ? systemManager.version : ""
            textFormat: Text.PlainText
            color: "white"
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Copyright \u00a9 Tollan & Brisk."
            color: "white"
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: "All rights reserved."
            color: "white"
        }
    }
    TamarindButton {
        width: 90
        height: 45
        text: "OK"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        onClicked: about.close()
    }
}
