import QtQuick 2.15
import TamarindComponents 1.0

// A labelled IPv4 address field, checked by the manager.
Row {
    id: edit
    property string label: "IP Address"
    property alias address: input.text
    readonly property bool addressValid: (typeof systemManager !== "undefined" && systemManager)
                                         ? systemManager.isIPAddressValid(address) : false
    property bool canBeEmpty: false
    readonly property bool showWarning: !addressValid && !(canBeEmpty && address.length === 0)

    spacing: 6
    height: 30

    Text {
        width: 80
        height: parent.height
        text: edit.label
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 14
        verticalAlignment: Text.AlignVCenter
    }
    // Wide enough for "255.255.255.255" whole: a narrower field scrolls a
    // set address to its end and shows "2.168.1.90" for "192.168.1.90".
    Rectangle {
        width: 150
        height: 30
        color: TamarindEnums.background
        border.color: "white"
        TextInput {
            id: input
            objectName: "addressInput"
            anchors.fill: parent
            anchors.margins: 4
            maximumLength: 15
            color: "white"
            clip: true
            font.pixelSize: 14
            selectByMouse: true
            selectionColor: TamarindEnums.selectedTextBackground
            selectedTextColor: TamarindEnums.selectedTextColour
            verticalAlignment: TextInput.AlignVCenter
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "warning"
        height: parent.height
        visible: edit.showWarning
        text: "Invalid address"
        color: "red"
        font.pixelSize: 10
        verticalAlignment: Text.AlignVCenter
    }
}
