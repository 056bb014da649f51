import QtQuick 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// A strip cell's picture of the channel's level: a miniature fader with
// the mute state on its right, and the level as text below both.
Item {
    id: item
    property var channel: null
    // What the cell's frame covers of this area at the top and the bottom
    // (3 px while the cell is selected).
    property real frameInset: 3
    readonly property var faderDriver: channel ? channel.faderDriver : null
    readonly property bool muted: !!(channel && channel.muteSwitchDriver && channel.muteSwitchDriver.value)
    // The fader and the mute button take the height the text leaves.
    readonly property real controlsHeight: Math.max(0, levelText.y - 1 - frameInset)

    implicitWidth: 40
    implicitHeight: 44

    Image {
        id: mute
        objectName: "muteImage"
        anchors.right: parent.right
        y: item.frameInset
        width: 14
        height: item.controlsHeight
        source: item.muted ? "qrc:/Btn_Mute_On.png" : "qrc:/Btn_Mute_Off.png"
    }

    Item {
        id: miniFader
        objectName: "miniFader"
        anchors.right: mute.left
        anchors.rightMargin: 4
        y: item.frameInset
        width: 12
        height: item.controlsHeight
        readonly property real knobHeight: 10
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
            height: miniFader.knobHeight
            source: "qrc:/Fader.png"
            y: miniFader.yForZero + (miniFader.yForOne - miniFader.yForZero) * miniFader.value - height / 2
        }
    }

    // The whole width of the area: the longest level ("-128.0 dB") then
    // reads whole at its own size, under the fader and not over the mute
    // button; the text's line height keeps it from being shrunk to fit.
    TamarindValueText {
        id: levelText
        objectName: "levelText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: item.frameInset
        height: 13
        pixelSize: 10
        valueType: TamarindEnums.Gain
        zeroAtMin: true
        driver: item.faderDriver
        minUWORD: item.faderDriver ? item.faderDriver.min : 0
    }
}
