import QtQuick 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// The settings of one source of a source selector: its name and colour, the
// channel or preset it selects, its on-level and its place in the list.
Column {
    id: panel
    property int sourceIndex: -1
    property var source: null
    property var sourceSelector: null
    property int totalSources: 0
    property var gridPopup: null
    readonly property bool hasLevel: !!source && !source.channelOff && (source.isInputChannel || source.isGroupChannel)

    visible: !!sourceSelector && !!source
    spacing: 12

    Text {
        objectName: "selectedSourceText"
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 16
        text: "Selected Source: " + (panel.sourceIndex + 1)
    }
    NameColourEdit {
        objectName: "sourceNameEdit"
        driver: panel.source
        isSourceName: true
    }
    Row {
        spacing: 10
        Text {
            objectName: "channelKindText"
            width: 120
            height: 34
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 16
            text: !panel.source ? "" : panel.source.channelOff ? "All Off"
                  : panel.source.isInputChannel ? "Input:"
                  : panel.source.isGroupChannel ? "Control Group:" : "Preset:"
        }
        TamarindButton {
            objectName: "channelButton"
            width: 200
            height: 34
            visible: !!panel.source && !panel.source.channelOff
            elideText: true
            text: panel.source ? panel.source.channelName : ""
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                color: "white"
                font.pixelSize: 10
                text: "\u25BC"
            }
            onClicked: {
                if (panel.gridPopup && panel.source)
                    panel.gridPopup.openSelection(panel.source.createSourceSelectGrid())
            }
        }
    }
    Row {
        objectName: "onLevelRow"
        spacing: 10
        visible: panel.hasLevel
        Text {
            width: 120
            height: 30
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 16
            text: "On Level:"
        }
        TamarindValueEdit {
            objectName: "onLevelEdit"
            width: 100
            height: 30
            showBar: false
            valueType: TamarindEnums.Gain
            driver: panel.source ? panel.source.onLevelDriver : null
        }
    }
    Row {
        spacing: 10
        TamarindButton {
            objectName: "moveUpButton"
            width: 110
            height: 34
            text: "Move Up"
            enabled: panel.sourceIndex > 0
            onClicked: panel.sourceSelector.moveSourceUp(panel.sourceIndex)
        }
        TamarindButton {
            objectName: "moveDownButton"
            width: 110
            height: 34
            text: "Move Down"
            enabled: panel.sourceIndex + 1 < panel.totalSources
            onClicked: panel.sourceSelector.moveSourceDown(panel.sourceIndex)
        }
        TamarindButton {
            objectName: "removeButton"
            width: 110
            height: 34
            text: "Remove"
            enabled: panel.sourceIndex >= 0
            onClicked: panel.sourceSelector.removeSource(panel.sourceIndex)
        }
    }
}
