import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

TamarindPopup {
    id: dialog
    property string messageText

    width: 200
    // Grows with a message longer than its three lines, so the OK button
    // never covers it.
    height: Math.max(150, message.height + 90)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0

    background: Rectangle {
        color: TamarindEnums.background
        border.color: TamarindEnums.tintMid
        radius: TamarindEnums.formBackgroundRadius
    }

    Text {
        id: message
        objectName: "message"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        height: Math.max(60, implicitHeight)
        text: dialog.messageText
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 16
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    TamarindButton {
        objectName: "okButton"
        width: 60
        height: 30
        text: "OK"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        onClicked: dialog.close()
    }
}
