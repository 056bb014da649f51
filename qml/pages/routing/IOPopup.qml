import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// What one header of the I/O grid is: title, assignment and, where the
// hardware has them, the converter bypass, output polarity and mic preamp
// controls. configure() prepares the grid's subject and tells whether
// there is anything to show.
TamarindPopup {
    id: popup
    objectName: "ioPopup"
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: 320
    height: column.implicitHeight + 40
    modal: true
    dim: true
    background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }

    readonly property var grid: (typeof systemManager !== "undefined" && systemManager) ? systemManager.ioGrid : null

    function configure(audioSourceType, audioSourceChannel, patchType, patchChannel) {
        return grid ? grid.preparePopup(audioSourceType, audioSourceChannel, patchType, patchChannel) : false
    }

    onClosed: if (grid) grid.popupClosed()

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: 10
        spacing: 10
        width: parent.width - 20

        Text {
            objectName: "ioPopupTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: popup.grid ? popup.grid.popupTitle : ""
            color: TamarindEnums.plainBright
            font.pixelSize: 18
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "ioPopupInfo"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: popup.grid ? popup.grid.popupInfo : ""
            color: TamarindEnums.plainBright
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        TamarindToggleButton {
            objectName: "ioPopupSRCBypass"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140; height: 36
            text: "SRC Bypass"
            visible: driver !== null
            driver: popup.grid ? popup.grid.popupSRCBypassDriver : null
        }
        TamarindToggleButton {
            objectName: "ioPopupPolarity"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140; height: 36
            text: "Polarity"
            mainColour: "yellow"
            visible: driver !== null
            driver: popup.grid ? popup.grid.popupOutputPolarityDriver : null
        }
        Row {
            id: micPreRow
            objectName: "ioPopupMicPre"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            readonly property var padDriver: popup.grid ? popup.grid.popupMicPrePadDriver : null
            readonly property var phantomDriver: popup.grid ? popup.grid.popupMicPre48VDriver : null
            readonly property var gainDriver: popup.grid ? popup.grid.popupMicPreGainDriver : null
            visible: padDriver !== null && phantomDriver !== null && gainDriver !== null
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Gain:"
                color: TamarindEnums.plainBright
                font.pixelSize: 14
            }
            TamarindValueEdit {
                objectName: "ioPopupGain"
                width: 80; height: 36
                valueType: TamarindEnums.GainWholedB
                driver: micPreRow.gainDriver
                showBar: false
                conversionOffset: micPreRow.padDriver && micPreRow.padDriver.value ? -20 : 0
            }
            TamarindToggleButton {
                objectName: "ioPopupPad"
                width: 60; height: 36
                text: "Pad"
                mainColour: TamarindEnums.padGreen
                driver: micPreRow.padDriver
            }
            TamarindToggleButton {
                objectName: "ioPopupPhantom"
                width: 60; height: 36
                text: "48V"
                mainColour: "red"
                driver: micPreRow.phantomDriver
            }
        }
        TamarindButton {
            objectName: "ioPopupClose"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 100; height: 36
            text: "Close"
            onClicked: popup.close()
        }
    }
}
