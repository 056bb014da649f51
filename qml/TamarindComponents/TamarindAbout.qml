import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// The program's splash image with its version and copyright. The title
// sits above the image, clear of the frame line the image draws round
// itself; Enter or Return close it, as OK does.
TamarindPopup {
    id: about
    objectName: "aboutDialog"
    // The image at its own size (480 x 300) with the margin either side.
    width: 480 + 2 * margin
    height: okButton.y + okButton.height + margin
    dim: true
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    focus: true

    // Room kept between the contents and the dialog's frame.
    readonly property int margin: 12

    background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid }

    Text {
        id: title
        objectName: "aboutTitle"
        textFormat: Text.PlainText
        x: about.margin
        y: 8
        text: "About"
        color: "white"
        font.pixelSize: 14
    }
    Image {
        id: splash
        objectName: "aboutImage"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: title.bottom
        anchors.topMargin: 8
        width: 480
        height: 300
        source: about.visible ? "qrc:/Splash.png" : ""
        fillMode: Image.PreserveAspectFit
        MouseArea { anchors.fill: parent; onClicked: about.close() }
    }
    Column {
        id: info
        objectName: "aboutInfo"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: splash.bottom
        anchors.topMargin: 8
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
    // Below the texts, whose width follows the font, so that the two
    // never meet.
    TamarindButton {
        id: okButton
        objectName: "aboutOK"
        width: 90
        height: 45
        text: "OK"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: info.bottom
        anchors.topMargin: about.margin
        focus: true
        Keys.onReturnPressed: about.close()
        Keys.onEnterPressed: about.close()
        onClicked: about.close()
    }
}
