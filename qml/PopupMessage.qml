import QtQuick 2.15
import TamarindComponents 1.0

// A message over its parent for the control kit: a title, the text and one
// button per entry of `buttons`; blocking swallows clicks outside it.
Item {
    id: message
    property string title
    property string messageText
    property string icon
    property bool blocking: true
    property var buttons: ["OK"]
    property bool showCloseButton: false
    signal buttonClicked(int index)

    anchors.fill: parent
    visible: false
    z: 1000

    function show() { visible = true }
    function hide() {
        visible = false
        destroy()
    }

    MouseArea {
        anchors.fill: parent
        enabled: message.blocking
    }
    Rectangle {
        anchors.centerIn: parent
        width: 300
        height: 160
        color: TamarindEnums.background
        border.color: message.icon === "WARNING" ? "orange" : TamarindEnums.tintMid
        radius: TamarindEnums.formBackgroundRadius
        Text {
            x: 10
            y: 8
            text: message.title
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 14
        }
        Text {
            anchors.fill: parent
            anchors.margins: 10
            anchors.topMargin: 32
            anchors.bottomMargin: 44
            text: message.messageText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Row {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            Repeater {
                model: message.buttons
                TamarindButton {
                    width: 60
                    height: 30
                    text: modelData
                    onClicked: {
                        message.buttonClicked(index)
                        message.hide()
                    }
                }
            }
        }
        TamarindButton {
            visible: message.showCloseButton
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 4
            width: 24
            height: 24
            text: "X"
            onClicked: message.hide()
        }
    }
}
