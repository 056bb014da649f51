import QtQuick 2.15
import TamarindComponents 1.0

// The front-panel LED's five level steps: threshold, colour and intensity
// behaviour, with a live preview of the LED while the page shows it.
Item {
    id: page
    property var backend: (typeof systemManager !== "undefined" && systemManager)
                          ? systemManager.chromaticMeterBackend : null
    readonly property var steps: backend ? backend.steps : []
    readonly property real alignment: backend ? backend.analogueAlignmentdB : 18
    readonly property var palette: ["#CCCCCC", "#FF0000", "#FF6600", "#D29F00", "#CCCC00",
                                    "#00D200", "#009963", "#0000FF", "#8000FF", "#000000"]
    readonly property var columnWidths: [220, 170, 120, 140]

    implicitWidth: 740
    implicitHeight: content.height

    Column {
        id: content
        spacing: 10

        Row {
            spacing: 20
            Text {
                width: 400; height: 40
                text: "Chromatic Metering"
                color: "white"; font.pixelSize: 20
                verticalAlignment: Text.AlignVCenter
            }
            TamarindButton {
                objectName: "resetButton"
                width: 160; height: 40
                text: "Reset to defaults"
                onClicked: if (page.backend) page.backend.reset()
            }
        }

        Row {
            Repeater {
                model: ["Audio Signal State", "Audio Level", "Colour", "Intensity"]
                Text {
                    width: page.columnWidths[index]; height: 30
                    text: modelData
                    color: TamarindEnums.plainMid; font.pixelSize: 16
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        // Above every step: full red.
        Row {
            Text {
                width: page.columnWidths[0]; height: 40
                text: "Peak"; color: "white"; font.pixelSize: 16
                verticalAlignment: Text.AlignVCenter
            }
            Text {
                width: page.columnWidths[1]; height: 40
                text: ">  15 dB"; color: "white"; font.pixelSize: 16
                verticalAlignment: Text.AlignVCenter
            }
            Item {
                width: page.columnWidths[2]; height: 40
                Rectangle { width: 60; height: 30; anchors.verticalCenter: parent.verticalCenter; color: "#FF0000" }
            }
            TamarindComboBox {
                width: 120; height: 30
                enabled: false
                model: ["Fixed"]
                currentIndex: 0
            }
        }

        Repeater {
            model: page.steps
            Row {
                id: stepRow
                readonly property var step: modelData
                readonly property var louder: index > 0 ? page.steps[index - 1] : null
                readonly property var quieter: index < page.steps.length - 1 ? page.steps[index + 1] : null
                Text {
                    width: page.columnWidths[0]; height: 40
                    text: stepRow.step.label
                    textFormat: Text.PlainText
                    color: "white"; font.pixelSize: 16
                    verticalAlignment: Text.AlignVCenter
                }
                Row {
                    width: page.columnWidths[1]
                    Text {
                        width: 20; height: 40
                        text: ">"; color: "white"; font.pixelSize: 16
                        verticalAlignment: Text.AlignVCenter
                    }
                    TamarindValueEdit {
                        objectName: "levelEdit" + index
                        width: 120; height: 40
                        valueType: TamarindEnums.Gain
                        conversionOffset: page.alignment
                        driver: stepRow.step.levelDriver
                        // Thresholds stay in order between the neighbours.
                        clampMinUWORD: stepRow.quieter ? stepRow.quieter.levelDriver.networkValue : null
                        clampMaxUWORD: stepRow.louder ? stepRow.louder.levelDriver.networkValue : null
                    }
                }
                Item {
                    width: page.columnWidths[2]; height: 40
                    TamarindColourPicker {
                        objectName: "colourPicker" + index
                        width: 60; height: 30
                        anchors.verticalCenter: parent.verticalCenter
                        model: page.palette
                        currentIndex: stepRow.step.mappedColour
                        onActivated: stepRow.step.mappedColour = index
                    }
                }
                TamarindComboBox {
                    objectName: "intensityCombo" + index
                    width: 120; height: 30
                    anchors.verticalCenter: parent.verticalCenter
                    model: ["Fixed", "Variable 1", "Variable 2"]
                    currentIndexSource: stepRow.step.intensityDriver.value
                    onActivated: stepRow.step.intensityDriver.value = currentIndex
                }
            }
        }

        // Below the quietest step: dark.
        Row {
            Text {
                width: page.columnWidths[0]; height: 40
                text: "Inactive"; color: "white"; font.pixelSize: 16
                verticalAlignment: Text.AlignVCenter
            }
            Row {
                width: page.columnWidths[1]
                Text {
                    width: 20; height: 40
                    text: "<"; color: "white"; font.pixelSize: 16
                    verticalAlignment: Text.AlignVCenter
                }
                TamarindValueText {
                    width: 120; height: 40
                    valueType: TamarindEnums.Gain
                    conversionOffset: page.alignment
                    driver: page.steps.length > 4 ? page.steps[4].levelDriver : null
                }
            }
            Item {
                width: page.columnWidths[2]; height: 40
                Rectangle {
                    width: 60; height: 30; anchors.verticalCenter: parent.verticalCenter
                    color: "#000000"; border.color: TamarindEnums.plainDark
                }
            }
        }

        Row {
            spacing: 10
            Text {
                height: 40
                text: "Status Panel Meter: "
                color: "white"; font.pixelSize: 16
                verticalAlignment: Text.AlignVCenter
            }
            Rectangle {
                id: statusSwatch
                objectName: "statusSwatch"
                width: 30; height: 30
                radius: 15
                anchors.verticalCenter: parent.verticalCenter
                color: page.backend ? page.backend.currentStatus : "black"
                border.color: TamarindEnums.plainMid
            }
        }
    }

    // The preview runs only while the swatch can be seen.
    readonly property bool _previewWanted: statusSwatch.visible && page.visible
    on_PreviewWantedChanged: if (backend) backend.currentStatusUpdatesActive = _previewWanted
    Component.onCompleted: if (backend) backend.currentStatusUpdatesActive = _previewWanted
    Component.onDestruction: if (backend) backend.currentStatusUpdatesActive = false
}
