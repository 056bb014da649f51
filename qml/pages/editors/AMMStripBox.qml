import QtQuick 2.15
import TamarindComponents 1.0

// An input strip's AMM box: the number of the input's AMM (empty for
// none) and, while the input is not bypassed there, a thin bar of the AMM
// output gain with the 0 dB mark one seventh from the top.
Rectangle {
    id: box
    property var ammInputBackend: null
    readonly property int amm: ammInputBackend ? ammInputBackend.ammPresence : -1
    readonly property bool bypassed: ammInputBackend ? ammInputBackend.bypassed : true

    width: 40
    height: 40
    color: "black"
    border.color: TamarindEnums.tintMid

    Text {
        objectName: "ammNumber"
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        color: "white"
        font.pixelSize: 14
        text: box.amm >= 0 ? String(box.amm + 1) : ""
    }
    Item {
        objectName: "ammBarArea"
        visible: !box.bypassed
        anchors.right: parent.right
        anchors.rightMargin: 4
        y: 3
        width: 6
        height: parent.height - 6
        Rectangle {
            objectName: "ammBar"
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.height * (box.ammInputBackend ? box.ammInputBackend.outputGainZeroToOne : 0)
            color: "#00ffff"
        }
        Rectangle {
            y: parent.height / 7
            width: parent.width + 2
            x: -1
            height: 1
            color: "white"
        }
    }
}
