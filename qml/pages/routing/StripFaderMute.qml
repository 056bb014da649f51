import QtQuick 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// A strip cell's picture of the channel's level: a miniature fader, its
// level as text below and the mute state on the right.
Item {
    id: item
    property var channel: null
    readonly property var faderDriver: channel ? channel.faderDriver : null
    readonly property bool muted: !!(channel && channel.muteSwitchDriver && channel.muteSwitchDriver.value)

    implicitWidth: 40
    implicitHeight: 44

    Image {
        id: mute
        objectName: "muteImage"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 38
        source: item.muted ? "qrc:/Btn_Mute_On.png" : "qrc:/Btn_Mute_Off.png"
    }

    Item {
        id: miniFader
        objectName: "miniFader"
        anchors.right: mute.left
        anchors.rightMargin: 4
        width: 12
        height: 31
        readonly property real knobHeight: 13
        readonly property real yForOne: knobHeight / 2
        readonly property real yForZero: height - knobHeight / 2
        readonly property real value: item.faderDriver ? item.faderDriver.value : 0
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 2
            height: parent.height
            color: "grey"
        }
        Image {
            objectName: "miniFaderKnob"
            width: 12
            height: 13
            source: "qrc:/Fader.png"
            y: miniFader.yForZero + (miniFader.yForOne - miniFader.yForZero) * miniFader.value - height / 2
        }
    }

    TamarindValueText {
        objectName: "levelText"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: miniFader.horizontalCenter
        width: 36
        height: 12
        pixelSize: 10
        valueType: TamarindEnums.Gain
        zeroAtMin: true
        driver: item.faderDriver
        minUWORD: item.faderDriver ? item.faderDriver.min : 0
    }
}
