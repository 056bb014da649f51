import QtQuick 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// The name field and eight-colour chooser of a channel-like backend (its
// writable name and colourIndex). Every edit goes to the unit at once;
// Escape puts back the name the field had when the edit began: the last
// name confirmed (with Enter, or by another client while nobody typed).
Column {
    id: edit
    property var driver: null
    property bool isSourceName: false
    property string savedName: ""
    readonly property int maximumCharacters: isSourceName ? 16 : 8
    // A source name is stored in 16 bytes of UTF-8, where "£" takes two.
    readonly property int maximumBytes: isSourceName ? 16 : 0
    readonly property var manager: (typeof systemManager !== "undefined") ? systemManager : null
    readonly property alias textInput: input

    spacing: 10

    function utf8Length(text) {
        var bytes = 0
        for (var i = 0; i < text.length; ++i) {
            var c = text.charCodeAt(i)
            bytes += c < 0x80 ? 1 : (c < 0x800 ? 2 : 3)
        }
        return bytes
    }
    function writeName(text) {
        if (driver && driver.name !== text)
            driver.name = text
    }
    function showDriverName() {
        input.text = driver && driver.name !== undefined ? driver.name : ""
        input.accepted = input.text
    }

    onDriverChanged: {
        savedName = driver && driver.name !== undefined ? driver.name : ""
        showDriverName()
    }
    onVisibleChanged: if (!visible) input.focus = false

    Connections {
        target: edit.driver
        ignoreUnknownSignals: true
        function onNameChanged() { edit.showDriverName() }
    }

    Rectangle {
        width: 166
        height: 30
        color: "transparent"
        border.color: "white"
        border.width: 1

        TextInput {
            id: input
            objectName: "nameInput"
            // The last text that passed the byte limit, put back when an
            // edit would take the name past it.
            property string accepted: ""
            anchors.fill: parent
            anchors.leftMargin: 5
            anchors.rightMargin: 5
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            color: "white"
            selectionColor: TamarindEnums.selectedTextBackground
            selectedTextColor: TamarindEnums.selectedTextColour
            font.pixelSize: 16
            maximumLength: edit.maximumCharacters
            validator: RegularExpressionValidator {
                regularExpression: /[A-Za-z0-9 \-=\[\]\/;',.!#$£%@~^<>&*()_+{}?:"|]*/
            }
            onTextEdited: {
                if (edit.maximumBytes > 0 && edit.utf8Length(text) > edit.maximumBytes) {
                    var cursor = cursorPosition - (text.length - accepted.length)
                    text = accepted
                    cursorPosition = Math.max(0, Math.min(text.length, cursor))
                    return
                }
                accepted = text
                edit.writeName(text)
            }
            onActiveFocusChanged: if (activeFocus) edit.savedName = text
            Keys.onReturnPressed: { edit.writeName(text); focus = false }
            Keys.onEnterPressed: { edit.writeName(text); focus = false }
            Keys.onEscapePressed: {
                focus = false
                text = edit.savedName
                accepted = text
                edit.writeName(text)
            }
        }
    }

    Grid {
        objectName: "colourGrid"
        columns: 4
        spacing: 2
        Repeater {
            model: 8
            Rectangle {
                id: square
                objectName: "colourSquare" + index
                readonly property bool current: edit.driver ? edit.driver.colourIndex === index : false
                width: 40
                height: 40
                color: edit.manager ? edit.manager.colourForIndex(index) : "black"
                border.color: "white"
                border.width: current ? 4 : 1
                Rectangle {
                    visible: square.current
                    anchors.fill: parent
                    anchors.margins: 4
                    color: "transparent"
                    border.color: "black"
                    border.width: 1
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (edit.driver) edit.driver.colourIndex = index
                }
            }
        }
    }
}
