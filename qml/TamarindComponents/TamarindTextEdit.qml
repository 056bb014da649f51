import QtQuick 2.15
import TamarindComponents 1.0

// A labelled text field with a warning text shown while `invalid`.
Row {
    id: edit
    property string label
    property int labelWidth: 80
    property int fieldWidth: 120
    property alias text: input.text
    property alias maximumLength: input.maximumLength
    property alias inputObjectName: input.objectName
    property string invalidWarning
    property bool invalid: false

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
        width: edit.fieldWidth
        height: parent.height
        color: TamarindEnums.background
        border.color: "white"
        // The 14-px text of the label: the application's default font is
        // taller than the 22 px inside the margins, and an input whose line
        // does not fit scrolls it up to keep the cursor's bottom in view,
        // which cuts off the upper half of each glyph.
        TextInput {
            id: input
            objectName: "textInput"
            anchors.fill: parent
            anchors.margins: 4
            color: "white"
            clip: true
            font.pixelSize: 14
            selectByMouse: true
            selectionColor: TamarindEnums.selectedTextBackground
            selectedTextColor: TamarindEnums.selectedTextColour
            verticalAlignment: TextInput.AlignVCenter
            onActiveFocusChanged: cursorPosition = activeFocus ? length : 0
        }
    }
    Text {
        objectName: "warning"
        height: parent.height
        visible: edit.invalid
        text: edit.invalidWarning
        textFormat: Text.PlainText
        color: "red"
        font.pixelSize: 10
        verticalAlignment: Text.AlignVCenter
    }
}
