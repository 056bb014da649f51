import QtQuick 2.15
import TamarindComponents 1.0

// One input of an automatic mic mixer: its numbered name on its colour,
// On, Chair and Solo (NOM mode) or the priority level (gain sharing), and
// the AMM output gain as a bar with its 0 dB mark.
Item {
    id: strip
    property var inputBackend: null
    property bool nomMode: false
    // The AMM's bypass.
    property bool ammBypassed: false
    readonly property var channel: inputBackend ? inputBackend.inputChannelBackend : null
    readonly property bool inputOn: (inputBackend && inputBackend.onDriver) ? inputBackend.onDriver.value : false
    readonly property real barFraction: (inputOn && !ammBypassed && inputBackend) ? inputBackend.outputGainZeroToOne : 0
    signal headerClicked()

    width: 80
    height: column.height

    Column {
        id: column
        width: parent.width
        spacing: 6

        Rectangle {
            objectName: "ammStripHeader"
            width: parent.width
            height: 30
            radius: 4
            color: strip.channel ? strip.channel.colour : TamarindEnums.tintDark
            Text {
                anchors.fill: parent
                anchors.margins: 2
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                fontSizeMode: Text.Fit
                minimumPixelSize: 8
                font.pixelSize: 12
                color: "black"
                text: strip.channel ? strip.channel.numberedName : ""
            }
            MouseArea {
                anchors.fill: parent
                onClicked: strip.headerClicked()
            }
        }
        TamarindToggleButton {
            objectName: "ammOn"
            width: parent.width
            height: 30
            text: "On"
            mainColour: "#00ff00"
            driver: strip.inputBackend ? strip.inputBackend.onDriver : null
        }
        TamarindToggleButton {
            objectName: "ammChair"
            width: parent.width
            height: 30
            visible: strip.nomMode
            text: "Chair"
            mainColour: "#00ff00"
            driver: strip.inputBackend ? strip.inputBackend.chairDriver : null
        }
        Text {
            width: parent.width
            visible: !strip.nomMode
            horizontalAlignment: Text.AlignHCenter
            color: "white"
            font.pixelSize: 11
            text: "Priority\nLevel"
        }
        TamarindValueEdit {
            objectName: "ammPriorityLevel"
            width: parent.width
            height: 36
            visible: !strip.nomMode
            valueType: TamarindEnums.Gain
            driver: strip.inputBackend ? strip.inputBackend.priorityLevelDriver : null
        }
        Rectangle {
            objectName: "ammGainBox"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 50
            height: 150
            color: "black"
            border.color: TamarindEnums.tintMid
            Rectangle {
                objectName: "ammGainBar"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10
                anchors.horizontalCenter: parent.horizontalCenter
                width: 20
                height: (150 - 20) * strip.barFraction
                color: "#00ffff"
            }
            // 0 dB on the -60 dB to +10 dB scale.
            Rectangle {
                x: 2
                y: 10 + (150 - 20) / 7
                width: parent.width - 4
                height: 1
                color: "white"
            }
            Text {
                x: 2
                y: 10 + (150 - 20) / 7 - height
                color: "white"
                font.pixelSize: 9
                text: "0"
            }
        }
        TamarindToggleButton {
            objectName: "ammSolo"
            width: parent.width
            height: 30
            visible: strip.nomMode
            text: "Solo"
            mainColour: "#ffff00"
            driver: strip.inputBackend ? strip.inputBackend.soloDriver : null
        }
    }
}
