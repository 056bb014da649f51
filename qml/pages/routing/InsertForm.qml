import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0
import "qrc:/qml"

// The editor of one insert of an input (A or B) or of a zone's insert:
// where its send goes and its return comes from (pop-ups of the patch
// points), its operating level, and unassigning both. On the left of an
// input pair the right channel's send is shown beside the left's.
Column {
    id: editor
    property var channel: null
    property int insertIndex: 0
    property var gridSelection: ownSelection
    readonly property string letter: insertIndex === 1 ? "B" : "A"
    readonly property var partner: channel && channel.isStereoLHS && channel.stereoRHSBackend
                                   ? channel.stereoRHSBackend : null
    readonly property bool sendAssigned: !!(channel && channel["insert" + letter + "SendAssigned"])
    readonly property bool returnAssigned: !!(channel && channel["insert" + letter + "ReturnAssigned"])
    readonly property bool partnerSendAssigned: !!(partner && partner["insert" + letter + "SendAssigned"])
    readonly property var operatingLevelDriver: channel ? channel["insert" + letter + "OperatingLevelDriver"] : null

    spacing: 12

    component RowLabel: Text {
        width: 150
        height: 40
        verticalAlignment: Text.AlignVCenter
        color: "white"
        font.pixelSize: 16
    }
    component PatchButton: TamarindButton {
        width: 220
        height: 40
        elideText: true
        showPopupIndicator: true
    }

    Row {
        spacing: 10
        RowLabel { text: editor.partner ? "Send Left:" : "Send:" }
        PatchButton {
            objectName: "sendButton"
            text: editor.channel ? editor.channel["insert" + editor.letter + "SendLabel"] || "" : ""
            onClicked: if (editor.channel)
                           ownSelection.openSelection(editor.channel.createInsertSendGridSelection(editor.insertIndex))
        }
    }
    Row {
        visible: editor.partner !== null
        spacing: 10
        RowLabel { text: "Send Right:" }
        PatchButton {
            objectName: "sendRightButton"
            text: editor.partner ? editor.partner["insert" + editor.letter + "SendLabel"] || "" : ""
            onClicked: if (editor.partner)
                           ownSelection.openSelection(editor.partner.createInsertSendGridSelection(editor.insertIndex))
        }
    }
    Row {
        spacing: 10
        RowLabel { text: "Return:" }
        PatchButton {
            objectName: "returnButton"
            text: editor.channel ? editor.channel["insert" + editor.letter + "ReturnLabel"] || "" : ""
            onClicked: if (editor.channel)
                           ownSelection.openSelection(editor.channel.createInsertReturnGridSelection(editor.insertIndex))
        }
    }
    Row {
        spacing: 10
        RowLabel { text: "Operating Level:" }
        TamarindComboBox {
            objectName: "operatingLevel"
            width: 140
            height: 40
            model: ["Digital", "Analogue", "-10 dBV"]
            currentIndexSource: editor.operatingLevelDriver ? editor.operatingLevelDriver.value : -1
            onActivated: if (editor.operatingLevelDriver && currentIndex >= 0) editor.operatingLevelDriver.value = currentIndex
        }
    }
    TamarindButton {
        objectName: "unassignButton"
        width: 220
        height: 40
        text: "Unassign Send/Return"
        enabled: editor.sendAssigned || editor.returnAssigned || editor.partnerSendAssigned
        onClicked: unassignDialog.open()
    }

    TamarindConfirmDialog {
        id: unassignDialog
        objectName: "unassignDialog"
        messageText: "Unassign Send/Return?"
        onOk: if (editor.channel) editor.channel.unassignInsert(editor.insertIndex)
    }
    GridSelectionTabs {
        id: ownSelection
        objectName: "insertSelection"
        parent: Overlay.overlay
    }
}
