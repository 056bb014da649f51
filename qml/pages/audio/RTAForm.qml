import QtQuick 2.15
import TamarindComponents 1.0

// The 31-band third-octave analyser on the monitor signal, left and right,
// with the monitor level and mute.
Item {
    id: page
    property var backend: (typeof systemManager !== "undefined" && systemManager)
                          ? systemManager.rtaBackend : null
    readonly property real meterWidth: Math.max(4, (width * 0.8 - 400) / 31)

    implicitWidth: 1000
    implicitHeight: 400

    Text {
        id: title
        text: "RTA 31 Band \u2153 Octave Analyser"
        color: "white"; font.pixelSize: 20
    }

    Column {
        id: sides
        anchors.top: title.bottom
        anchors.topMargin: 20
        spacing: 20
        Repeater {
            model: ["Left", "Right"]
            Row {
                readonly property var meters: page.backend ? (index === 0 ? page.backend.metersL : page.backend.metersR) : []
                spacing: 10
                Text {
                    width: 60
                    text: modelData
                    color: "white"; font.pixelSize: 16
                }
                Row {
                    Repeater {
                        model: parent.parent.meters
                        Row {
                            Column {
                                TamarindMeter {
                                    width: page.meterWidth
                                    height: 100
                                    driver: modelData
                                }
                                Text {
                                    width: page.meterWidth
                                    text: page.backend ? page.backend.bandLabels[index] : ""
                                    color: TamarindEnums.plainMid
                                    font.pixelSize: 9
                                    horizontalAlignment: Text.AlignHCenter
                                }
                            }
                            // A wider gap after the 10th and the 20th band.
                            Item { width: (index === 9 || index === 19) ? 20 : 5; height: 1 }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.left: sides.right
        anchors.leftMargin: 20
        anchors.top: sides.top
        width: 150
        height: sides.height
        radius: 8
        color: TamarindEnums.formBackground
        Column {
            anchors.centerIn: parent
            spacing: 10
            TamarindFader {
                objectName: "levelFader"
                anchors.horizontalCenter: parent.horizontalCenter
                smallVersion: true
                showMeters: false
                height: 160
                driver: page.backend ? page.backend.levelDriver : null
            }
            TamarindValueEdit {
                width: 110; height: 36
                valueType: TamarindEnums.Gain
                driver: page.backend ? page.backend.levelDriver : null
            }
            TamarindToggleButton {
                objectName: "muteButton"
                width: 110; height: 36
                text: "MUTE"
                mainColour: TamarindEnums.muteRed
                activeTextWhite: true
                driver: page.backend ? page.backend.muteDriver : null
            }
        }
    }
}
