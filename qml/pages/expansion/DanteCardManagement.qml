import QtQuick 2.15
import TamarindComponents 1.0

// A Dante or Waves card in the option slot: the card, the Dante module's
// version (empty for a Waves card) and the internal network bridge switch.
Column {
    id: dantePage
    objectName: "danteCardManagement"
    property var backend: null
    readonly property bool bridged: backend ? backend.bridgingActive : false
    spacing: 40

    Text {
        objectName: "danteCardText"
        text: "I/O Port Card Fitted: " + (dantePage.backend ? dantePage.backend.optionCardText : "")
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 20
    }

    Text {
        objectName: "danteVersionText"
        text: dantePage.backend && dantePage.backend.danteCardPresent ? dantePage.backend.optionCardVersion : ""
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 20
    }

    Row {
        spacing: 20
        Text {
            text: "Internal Network Bridge"
            color: "white"
            font.pixelSize: 20
            height: 35
            verticalAlignment: Text.AlignVCenter
        }
        TamarindRadioBar {
            id: bridgeBar
            objectName: "bridgeRadioBar"
            width: 140
            height: 35
            model: ["On", "Off"]
            currentIndex: dantePage.bridged ? 0 : 1
            currentIndexSource: dantePage.bridged ? 0 : 1
            onActivated: {
                if (dantePage.backend)
                    dantePage.backend.bridgeEntryChosen(currentIndex)
            }
        }
    }
}
