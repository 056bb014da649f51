import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// A zone's two priority inputs: each chosen in the shared grid-selection
// pop-up and configured (threshold, depth, release of that input) in a
// dialog. channelBackend: the zone backend; gridSelection: the shared
// pop-up.
Item {
    id: form
    property var channelBackend: null
    property var gridSelection: null
    implicitWidth: 420
    implicitHeight: 100

    function openConfigure(input) {
        if (!input)
            return
        dialogTitle.text = "Configure Priority Input Settings for " + input.numberedName
        configureForm.channel = input
        dialog.open()
    }

    Column {
        x: 10
        y: 10
        spacing: 10
        Repeater {
            model: 2
            Row {
                id: slotRow
                readonly property var input: form.channelBackend
                    ? (index === 0 ? form.channelBackend.priorityInput1 : form.channelBackend.priorityInput2) : null
                spacing: 10
                Text {
                    width: 120
                    height: 30
                    text: "Priority Input " + (index + 1) + ":"
                    color: "white"
                    font.pixelSize: 13
                    verticalAlignment: Text.AlignVCenter
                }
                TamarindButton {
                    objectName: "priorityInput" + (index + 1) + "Button"
                    width: 180
                    height: 30
                    elideText: true
                    showPopupIndicator: true
                    enabled: form.channelBackend !== null
                    text: slotRow.input ? slotRow.input.name : "Unassigned"
                    onClicked: {
                        if (form.gridSelection && form.channelBackend)
                            form.gridSelection.openSelection(form.channelBackend.createPriorityInputGridSelection(index))
                    }
                }
                TamarindButton {
                    objectName: "configure" + (index + 1) + "Button"
                    width: 90
                    height: 30
                    text: "Configure"
                    enabled: slotRow.input !== null
                    onClicked: form.openConfigure(slotRow.input)
                }
            }
        }
    }

    TamarindPopup {
        id: dialog
        objectName: "configureDialog"
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: 750
        height: 650
        onClosed: configureForm.channel = null
        background: Rectangle {
            color: TamarindEnums.background
            border.color: TamarindEnums.tintMid
            radius: TamarindEnums.formBackgroundRadius
        }
        Column {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 20
            Text {
                id: dialogTitle
                objectName: "configureTitle"
                width: parent.width
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 20
            }
            ConfigurePriorityInputForm {
                id: configureForm
                objectName: "configureForm"
                width: parent.width
                height: 320
            }
            Text {
                width: parent.width
                text: "Note: These settings apply to all uses of this input as a Priority Input"
                wrapMode: Text.WordWrap
                color: "white"
                font.pixelSize: 13
            }
            TamarindButton {
                objectName: "configureClose"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 100
                height: 30
                text: "Close"
                onClicked: dialog.close()
            }
        }
    }
}
