import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// A question with OK and Cancel, centred on the window; each side is the
// content plus 40, at least 200.
TamarindPopup {
    id: dialog
    signal ok()
    signal cancel()
    property string messageText

    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: Math.max(200, column.implicitWidth + 40)
    height: Math.max(200, column.implicitHeight + 40)
    padding: 0

    background: Rectangle {
        color: TamarindEnums.background
        border.color: TamarindEnums.tintMid
        radius: TamarindEnums.formBackgroundRadius
    }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 10
        Text {
            objectName: "message"
            width: Math.min(implicitWidth, 560)
            height: Math.max(60, implicitHeight)
            text: dialog.messageText
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 16
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            anchors.horizontalCenter: parent.horizontalCenter
        }
        TamarindOKCancel {
            anchors.horizontalCenter: undefined
            onOk: { dialog.close(); dialog.ok() }
            onCancel: { dialog.close(); dialog.cancel() }
        }
    }
}
