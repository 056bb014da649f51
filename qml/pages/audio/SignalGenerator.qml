import QtQuick 2.15
import TamarindComponents 1.0

// One of the unit's eight test-signal generators at a time: type, gain,
// mute and (for the sine and band-pass noise) frequency, with its output
// meter.
Item {
    id: page
    property var backend: (typeof systemManager !== "undefined" && systemManager)
                          ? systemManager.signalGeneratorBackend : null
    readonly property int signalType: (backend && backend.signalTypeDriver) ? backend.signalTypeDriver.value : 0

    implicitWidth: rows.width + 40 + meter.width
    implicitHeight: rows.height

    Column {
        id: rows
        spacing: 15

        Text {
            height: 50
            text: "Configure Signal Generators"
            color: "white"
            font.pixelSize: 20
            verticalAlignment: Text.AlignVCenter
        }

        Row {
            spacing: 10
            Text {
                width: 150; height: 40
                text: "Signal Generator: "
                color: "white"; font.pixelSize: 18
                verticalAlignment: Text.AlignVCenter
            }
            TamarindComboBox {
                id: generatorCombo
                objectName: "generatorCombo"
                width: 150; height: 40
                model: ["1", "2", "3", "4", "5", "6", "7", "8"]
                currentIndexSource: page.backend ? page.backend.index : 0
                onActivated: if (page.backend) page.backend.index = currentIndex
            }
        }

        Row {
            spacing: 10
            Text {
                width: 150; height: 40
                text: "Signal Type: "
                color: "white"; font.pixelSize: 18
                verticalAlignment: Text.AlignVCenter
            }
            TamarindComboBox {
                id: typeCombo
                objectName: "typeCombo"
                width: 150; height: 40
                model: ["Sine", "White Noise", "Pink Noise", "Band Pass"]
                currentIndexSource: page.signalType
                onActivated: if (page.backend && page.backend.signalTypeDriver) page.backend.signalTypeDriver.value = currentIndex
            }
        }

        Row {
            spacing: 10
            Text {
                width: 150; height: 40
                text: "Gain:"
                color: "white"; font.pixelSize: 18
                verticalAlignment: Text.AlignVCenter
            }
            TamarindValueEdit {
                objectName: "gainEdit"
                width: 150; height: 40
                valueType: TamarindEnums.Gain
                driver: page.backend ? page.backend.gainDriver : null
            }
            TamarindToggleButton {
                objectName: "muteButton"
                width: 80; height: 40
                text: "Mute"
                mainColour: TamarindEnums.muteRed
                activeTextWhite: true
                driver: page.backend ? page.backend.muteDriver : null
            }
        }

        // Only the sine and the band-pass noise have a frequency. The row
        // keeps its room while hidden: the page is centred in its pop-up,
        // and a column that shrank would move everything, meter included,
        // under the pointer on each change of type.
        Item {
            width: frequencyRow.implicitWidth
            height: 40
            Row {
                id: frequencyRow
                objectName: "frequencyRow"
                spacing: 10
                visible: page.signalType === 0 || page.signalType === 3
                Text {
                    width: 150; height: 40
                    text: "Frequency:"
                    color: "white"; font.pixelSize: 18
                    verticalAlignment: Text.AlignVCenter
                }
                TamarindValueEdit {
                    objectName: "frequencyEdit"
                    width: 150; height: 40
                    valueType: TamarindEnums.Frequency
                    driver: page.backend ? page.backend.frequencyDriver : null
                }
            }
        }
    }

    TamarindMeter {
        id: meter
        objectName: "generatorMeter"
        anchors.left: rows.right
        anchors.leftMargin: 40
        anchors.top: rows.top
        width: 20
        height: rows.height
        showGradations: true
        driver: page.backend ? page.backend.meterDriver : null
    }
}
