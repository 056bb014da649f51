import QtQuick 2.15
import QtQuick.Controls 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import TamarindEnums 1.0
import "qrc:/UtilMethods.js" as UtilMethods

// The preset library of a channel: the entries of one type (user entries
// before factory entries of the same name, factory ones with a padlock),
// recalled onto the kept channel, stored from it, renamed and deleted.
TamarindPopup {
    id: popup
    readonly property var library: (typeof systemManager !== "undefined" && systemManager) ? systemManager.libraryManager : null
    property int input: -1
    property int zone: -1
    property int way: -1
    property int selectedIndex: -1
    readonly property var entries: library ? library.libraryEntriesForSelectedType : []
    readonly property var selectedEntry: (selectedIndex >= 0 && selectedIndex < entries.length) ? entries[selectedIndex] : null

    // Centred on the window, clear of its edges; the list takes whatever
    // area the user of the pop-up gives it beside the buttons.
    width: 400
    height: 400
    parent: Overlay.overlay
    x: UtilMethods.popupOffset(parent ? parent.width : 0, width)
    y: UtilMethods.popupOffset(parent ? parent.height : 0, height)

    // typeB is not used: the pages open inputs and zones only.
    function openLibraryPopup(inputNumber, zoneNumber, wayNumber, typeA, typeB) {
        input = inputNumber
        zone = zoneNumber
        way = wayNumber
        if (library)
            library.selectedType = typeA
        selectedIndex = -1
        open()
    }

    background: Rectangle {
        color: TamarindEnums.background
        border.color: TamarindEnums.tintMid
        radius: TamarindEnums.formBackgroundRadius
    }

    Text {
        objectName: "libraryTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 5
        text: (library && library.selectedType === LibraryEntryType.LIBRARY_ENTRY_INPUT)
              ? "Input Channel Library" : "Zone Channel Library"
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 18
    }

    Rectangle {
        objectName: "libraryListFrame"
        x: 20
        y: 50
        width: buttons.x - x - 30
        height: parent.height - y - 20
        color: "transparent"
        border.color: TamarindEnums.tintMid
        ListView {
            id: list
            objectName: "libraryList"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: popup.entries
            delegate: Rectangle {
                objectName: "libraryEntry" + index
                width: list.width
                height: 24
                color: index === popup.selectedIndex ? TamarindEnums.tintMid : "transparent"
                Text {
                    objectName: "libraryEntryName"
                    anchors.left: parent.left
                    anchors.leftMargin: 4
                    anchors.right: padlock.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "white"
                    font.pixelSize: 14
                }
                Image {
                    id: padlock
                    objectName: "libraryPadlock"
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    sourceSize.width: 16
                    sourceSize.height: 16
                    visible: !modelData.isUserEntry
                    source: "qrc:/Icons/Padlock_button.svg"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: popup.selectedIndex = index
                }
            }
        }
    }

    Column {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 20
        y: 50
        spacing: 10
        TamarindButton {
            objectName: "libraryRecall"
            width: 80
            height: 30
            text: "Recall"
            borderRectColour: "#00A800"
            enabled: !!popup.selectedEntry
            onClicked: {
                var entry = popup.selectedEntry
                if (!entry || !popup.library)
                    return
                popup.library.recallLibraryEntry(popup.input, popup.zone, popup.way, popup.library.selectedType,
                                                 entry.name, entry.isUserEntry)
                popup.close()
            }
        }
        TamarindButton {
            objectName: "libraryStore"
            width: 80
            height: 30
            text: "Store New"
            borderRectColour: "#FFFF00"
            onClicked: nameDialog.openFor(false, "")
        }
        TamarindButton {
            objectName: "libraryRename"
            width: 80
            height: 30
            text: "Rename"
            borderRectColour: "#FFFF00"
            enabled: !!popup.selectedEntry && popup.selectedEntry.isUserEntry
            onClicked: nameDialog.openFor(true, popup.selectedEntry.name)
        }
        TamarindButton {
            objectName: "libraryDelete"
            width: 80
            height: 30
            text: "Delete"
            borderRectColour: "#FF0000"
            enabled: !!popup.selectedEntry && popup.selectedEntry.isUserEntry
            onClicked: {
                confirmDelete.entryName = popup.selectedEntry.name
                confirmDelete.open()
            }
        }
        TamarindButton {
            objectName: "libraryClose"
            width: 80
            height: 30
            text: "Close"
            onClicked: popup.close()
        }
    }

    TamarindConfirmDialog {
        id: confirmDelete
        objectName: "libraryConfirmDelete"
        property string entryName
        messageText: "About to delete library entry '" + entryName + "'\n\nAre you sure?"
        onOk: {
            if (popup.library)
                popup.library.deleteLibraryEntry(popup.library.selectedType, entryName)
            popup.selectedIndex = -1
        }
    }

    TamarindPopup {
        id: nameDialog
        objectName: "libraryNameDialog"
        property bool renaming: false
        property string oldName
        property bool closing: false
        readonly property string warning: {
            if (closing || !popup.library)
                return ""
            if (renaming && nameField.text === oldName)
                return ""
            return popup.library.newNameValid(popup.library.selectedType, nameField.text)
        }
        readonly property bool okEnabled: !closing && warning === ""

        width: 350
        height: 300
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0

        function openFor(rename, name) {
            closing = false
            renaming = rename
            oldName = name
            nameField.text = name
            open()
            nameField.forceActiveFocus()
        }
        function accept() {
            if (!okEnabled || !popup.library)
                return
            var name = nameField.text
            closing = true
            close()
            if (renaming)
                popup.library.renameLibraryEntry(popup.library.selectedType, oldName, name)
            else
                popup.library.storeLibraryEntry(popup.input, popup.zone, popup.way, popup.library.selectedType, name)
            popup.selectedIndex = -1
        }

        background: Rectangle {
            color: TamarindEnums.background
            border.color: TamarindEnums.tintMid
            radius: TamarindEnums.formBackgroundRadius
        }

        Column {
            anchors.centerIn: parent
            spacing: 15
            Text {
                objectName: "libraryNameTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: nameDialog.renaming ? "Rename library entry" : "Enter name for new library entry"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 220
                height: 30
                color: TamarindEnums.background
                border.color: "white"
                TextInput {
                    id: nameField
                    objectName: "libraryNameField"
                    anchors.fill: parent
                    anchors.margins: 4
                    maximumLength: 22
                    color: "white"
                    clip: true
                    selectByMouse: true
                    verticalAlignment: TextInput.AlignVCenter
                    font.pixelSize: 14
                    onAccepted: nameDialog.accept()
                }
            }
            // Of one size whether or not it says anything (the column
            // passes over an empty text's zero width), so that the buttons
            // below do not move when a warning comes or goes.
            Text {
                objectName: "libraryNameWarning"
                anchors.horizontalCenter: parent.horizontalCenter
                width: nameDialog.availableWidth
                height: 20
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: nameDialog.warning
                textFormat: Text.PlainText
                color: "red"
                font.pixelSize: 14
            }
            TamarindOKCancel {
                objectName: "libraryNameButtons"
                okEnabled: nameDialog.okEnabled
                onOk: nameDialog.accept()
                onCancel: {
                    nameDialog.closing = true
                    nameDialog.close()
                }
            }
        }
    }
}
