import QtQuick 2.15
import TamarindComponents 1.0

// A labelled text field with a warning text shown while `invalid`.
Row {
    id: edit
    property string label
    property int labelWidth: 80
    property alias text: input.text
    property string invalidWarning
    property bool invalid: false
    property alias maximumLength: input.maximumLength

    spacing: 6
    height: 30

    Text {
        width: edit.labelWidth
        height: parent.height
        text: edit.label
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 14
        verticalAlignment: Text.AlignVCenter
    }
    Rectangle {
        width: 120
        height: 30
        color: TamarindEnums.background
        border.color: "white"
        TextInput {
            id: input
            anchors.fill: parent
            anchors.margins: 4
            color: "white"
            clip: true
            selectByMouse: true
            selectionColor: TamarindEnums.selectedTextBackground
            selectedTextColor: TamarindEnums.selectedTextColour
            verticalAlignment: TextInput.AlignVCenter
            onActiveFocusChanged: cursorPosition = activeFocus ? length : 0
        }
    }
    Text {
        height: parent.height
        visible: edit.invalid
        text: edit.invalidWarning
        textFormat: Text.PlainText
        color: "red"
        font.pixelSize: 10
        verticalAlignment: Text.AlignVCenter
    }
}
