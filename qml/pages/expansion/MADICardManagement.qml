import QtQuick 2.15

// A MADI card in the option slot: the card's line.
Item {
    id: madiPage
    objectName: "madiCardManagement"
    property var backend: null
    implicitWidth: line.implicitWidth
    implicitHeight: line.implicitHeight

    Text {
        id: line
        objectName: "madiCardText"
        visible: madiPage.backend ? madiPage.backend.madiCardPresent : false
        text: "I/O Port Card Fitted: " + (madiPage.backend ? madiPage.backend.optionCardText : "")
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 30
    }
}
