import QtQuick 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0
import QtQuick.Controls 2.15
import "qrc:/qml"

// The source and preamp editor of an input: where the channel takes its
// signal from (a pop-up of sources), the mic preamp when the source has
// one, trim and polarity, and on the left of a pair the stereo image.
// Rows keep their place when hidden, so mono and stereo channels line up.
Column {
    id: editor
    property var channel: null
    property var gridSelection: ownSelection
    readonly property bool padOn: !!(channel && channel.micPrePadDriver && channel.micPrePadDriver.value)
    readonly property int stereoMode: channel && channel.stereoImageModeDriver ? channel.stereoImageModeDriver.integerValue : 0
    readonly property var stereoModes: ["L / R", "R / L", "L -Pol / R", "R -Pol / L", "Mono", "L / L", "R / R", "M / S"]

    spacing: 12

    component RowLabel: Text {
        width: 120
        height: 40
        verticalAlignment: Text.AlignVCenter
        color: "white"
        font.pixelSize: 16
    }

    Row {
        spacing: 10
        RowLabel { text: "Source:" }
        TamarindButton {
            objectName: "sourceButton"
            width: 220
            height: 40
            elideText: true
            showPopupIndicator: true
            text: editor.channel ? editor.channel.sourceString : ""
            onClicked: if (editor.channel) ownSelection.openSelection(editor.channel.createSourceSelectGrid())
        }
        TamarindToggleButton {
            objectName: "srcBypass"
            visible: !!(editor.channel && editor.channel.isAES)
            width: 110
            height: 40
            text: "SRC Bypass"
            driver: editor.channel ? editor.channel.srcBypassDriver : null
        }
    }

    // The rows below keep their place while hidden.
    Item {
        width: gainRow.width
        height: 40
        Row {
            id: gainRow
            objectName: "gainRow"
            spacing: 10
            visible: !!(editor.channel && editor.channel.micPreActive)
            RowLabel { text: "Gain:" }
            TamarindValueEdit {
                objectName: "micPreGain"
                width: 120
                height: 40
                valueType: TamarindEnums.GainWholedB
                conversionOffset: editor.padOn ? -20 : 0
                driver: editor.channel ? editor.channel.micPreGainDriver : null
            }
            TamarindToggleButton {
                objectName: "micPrePad"
                width: 60
                height: 40
                text: "Pad"
                mainColour: TamarindEnums.padGreen
                driver: editor.channel ? editor.channel.micPrePadDriver : null
            }
            TamarindToggleButton {
                objectName: "micPre48V"
                width: 60
                height: 40
                text: "48V"
                mainColour: TamarindEnums.muteRed
                activeTextWhite: true
                driver: editor.channel ? editor.channel.micPre48VDriver : null
            }
        }
    }

    Row {
        spacing: 10
        RowLabel { text: "Trim:" }
        TamarindValueEdit {
            objectName: "trim"
            width: 120
            height: 40
            valueType: TamarindEnums.Gain
            driver: editor.channel ? editor.channel.trimDriver : null
        }
        TamarindToggleButton {
            objectName: "polarity"
            width: 90
            height: 40
            text: "Polarity"
            mainColour: "yellow"
            driver: editor.channel ? editor.channel.polarityDriver : null
        }
    }

    Item {
        width: stereoModeRow.width
        height: 40
        Row {
            id: stereoModeRow
            objectName: "stereoModeRow"
            spacing: 10
            visible: !!(editor.channel && editor.channel.isStereoLHS)
            RowLabel { text: "Stereo mode:" }
            TamarindComboBox {
                objectName: "stereoMode"
                width: 120
                height: 40
                columns: 2
                itemWidth: 100
                itemHeight: 30
                model: editor.stereoModes
                currentIndexSource: editor.stereoMode
                onActivated: {
                    if (editor.channel && editor.channel.stereoImageModeDriver && currentIndex >= 0)
                        editor.channel.stereoImageModeDriver.integerValue = currentIndex
                }
            }
        }
    }

    Item {
        width: widthRow.width
        height: 40
        Row {
            id: widthRow
            objectName: "widthRow"
            spacing: 10
            // Mono, L / L and R / R have no width.
            visible: stereoModeRow.visible && [4, 5, 6].indexOf(editor.stereoMode) < 0
            RowLabel { text: "Width:" }
            TamarindValueEdit {
                objectName: "stereoWidth"
                width: 120
                height: 40
                valueType: TamarindEnums.StereoWidth
                driver: editor.channel ? editor.channel.stereoImageWidthDriver : null
            }
        }
    }

    GridSelectionTabs {
        id: ownSelection
        objectName: "sourceSelection"
        parent: Overlay.overlay
    }
}
