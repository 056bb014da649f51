import QtQuick 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// The level panel of a selected input, zone or group: the fader, the
// summary of the control groups acting on the channel, the gain editor and
// the mute button.
Rectangle {
    id: form
    property var channel: null
    readonly property string summary: channel && channel.groupGainSummary ? channel.groupGainSummary : ""

    width: 110
    height: 393
    radius: 6
    color: "#1e1e1e"

    TamarindFader {
        id: fader
        objectName: "levelFader"
        y: 10
        anchors.horizontalCenter: parent.horizontalCenter
        driver: form.channel ? form.channel.faderDriver : null
        meterDriver: form.channel && form.channel.meterDriver ? form.channel.meterDriver : null
        rhsMeterDriver: form.channel && form.channel.rhsMeterDriver ? form.channel.rhsMeterDriver : null
        totalGainDriver: form.summary !== "" ? form.channel.totalGainDriver : null
    }

    Text {
        objectName: "groupSummary"
        visible: form.summary !== ""
        anchors.right: parent.left
        anchors.rightMargin: 50
        y: fader.y + fader.height / 2 - height / 2
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 16
        text: form.summary
    }

    TamarindValueEdit {
        id: gainEdit
        objectName: "levelGain"
        anchors.top: fader.bottom
        anchors.topMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: 80
        height: 40
        valueType: TamarindEnums.Gain
        showBar: false
        driver: form.channel ? form.channel.faderDriver : null
    }

    TamarindToggleButton {
        objectName: "levelMute"
        anchors.top: gainEdit.bottom
        anchors.topMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        width: 65
        height: 40
        text: "MUTE"
        mainColour: TamarindEnums.muteRed
        activeTextWhite: true
        driver: form.channel ? form.channel.muteSwitchDriver : null
    }
}
