import QtQuick 2.15
import TamarindComponents 1.0

// The 31-band third-octave analyser on the monitor signal, left and right,
// with the monitor level and mute.
Item {
    id: page
    property var backend: (typeof systemManager !== "undefined" && systemManager)
                          ? systemManager.rtaBackend : null
    // The bands share what the name column, the gaps and the level panel
    // leave of the width.
    readonly property int margin: 12
    readonly property int gapWidth: 5
    readonly property int groupGapWidth: 20
    readonly property int levelPanelWidth: 150
    readonly property real meterWidth: Math.max(4, Math.min(18,
        (width - 2 * margin - 70 - 28 * gapWidth - 2 * groupGapWidth - 20 - levelPanelWidth) / 31))
    // Every band is named where the names fit side by side; where they do
    // not, every other band is, so that each name shown can be read.
    readonly property int labelStep: meterWidth + gapWidth >= widestLabel.advanceWidth + 3 ? 1 : 2

    TextMetrics {
        id: widestLabel
        font.pixelSize: 9
        text: "12k5"
    }

    implicitWidth: 1000
    implicitHeight: 400

    Text {
        id: title
        x: page.margin
        y: page.margin / 2
        text: "RTA 31 Band \u2153 Octave Analyser"
        color: "white"; font.pixelSize: 20
    }

    Column {
        id: sides
        x: page.margin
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
                                    objectName: "bandLabel" + index
                                    width: page.meterWidth
                                    text: page.backend && index % page.labelStep === 0
                                          ? page.backend.bandLabels[index] : ""
                                    color: TamarindEnums.plainMid
                                    font.pixelSize: 9
                                    horizontalAlignment: Text.AlignHCenter
                                }
                            }
                            // A wider gap after the 10th and the 20th band.
                            Item {
                                width: (index === 9 || index === 19) ? page.groupGapWidth : page.gapWidth
                                height: 1
                                visible: index < 30
                            }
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
        width: page.levelPanelWidth
        height: Math.max(sides.height, levelColumn.height + 20)
        radius: 8
        color: TamarindEnums.formBackground
        Column {
            id: levelColumn
            anchors.centerIn: parent
            spacing: 10
            TamarindFader {
                objectName: "levelFader"
                anchors.horizontalCenter: parent.horizontalCenter
                smallVersion: true
                showMeters: false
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
