import QtQuick 2.15
import TamarindComponents 1.0

Row {
    signal ok()
    signal cancel()
    property bool okEnabled: true
    property string okText: "OK"

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    width: 130
    height: 30
    spacing: 10

    TamarindButton {
        objectName: "okButton"
        width: 60
        height: 30
        text: parent.okText
        enabled: parent.okEnabled
        onClicked: parent.ok()
    }
    TamarindButton {
        objectName: "cancelButton"
        width: 60
        height: 30
        text: "Cancel"
        onClicked: parent.cancel()
    }
}
