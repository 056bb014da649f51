import QtQuick 2.15
import QtQuick.Controls 2.15
import Tamarind 1.0
import TamarindComponents 1.0

// The embedded recalls of one preset: the target unit, preset and delay of
// a new one on the left, the ones the preset holds on the right.
TamarindPopup {
    id: popup
    objectName: "embeddedRecallPopup"
    property var backend: null
    property var scene: null
    property int selectedRow: -1
    readonly property bool editable: scene !== null && !scene.locked
    readonly property var units: backend ? backend.units : null
    readonly property var recalls: backend ? backend.embeddedRecalls : null
    // The units' names, as the combo box lists texts.
    readonly property var unitNames: {
        var names = []
        var count = units ? units.count : 0
        for (var i = 0; i < count; ++i)
            names.push(units.get(i).name)
        return names
    }

    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    width: 640; height: 400
    background: Rectangle {
        color: TamarindEnums.background
        border.color: TamarindEnums.tintMid
        radius: TamarindEnums.formBackgroundRadius
    }

    function chosenUnitName() {
        var index = backend ? backend.currentIndex : 0
        return index >= 0 && index < unitNames.length ? unitNames[index] : ""
    }
    function warn(text) {
        warning.messageText = text
        warning.open()
    }
    function add() {
        if (!backend || !scene)
            return
        var name = chosenUnitName()
        if (backend.unitNameConflict(name)) {
            warn("Unit name conflict - Please alter Unit name")
            return
        }
        var result = backend.checkForLoops(scene.sceneNumber, name)
        if (result === EmbeddedRecall.LS_NO_LOOP)
            backend.storeEmbeddedRecall(scene.sceneNumber, name)
        else if (result === EmbeddedRecall.LS_WARNING)
            warn("Embedded Recall Loop Warning\n- Not All Units Could Be Reached")
        else if (result === EmbeddedRecall.LS_LOOP_DETECTED)
            warn("Embedded Recall - Loop Detected")
        else
            warn("Embedded Recall - Error searching for recall loops")
    }

    onOpened: selectedRow = -1

    Text {
        objectName: "title"
        x: 10; y: 10
        width: parent.width - closeButton.width - 30
        height: 30
        text: "Embedded Recalls for " + (popup.scene ? popup.scene.name : "")
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: "white"; font.pixelSize: 15
    }
    TamarindButton {
        id: closeButton
        objectName: "closeButton"
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 10
        width: 60; height: 30
        text: "Close"
        onClicked: popup.close()
    }

    Column {
        id: settings
        x: 10; y: 50
        width: (parent.width - 30) / 2
        spacing: 8
        Text {
            text: "Unit Name"
            color: "white"; font.pixelSize: 13
        }
        TamarindComboBox {
            id: unitCombo
            objectName: "unitCombo"
            width: parent.width; height: 32
            model: popup.unitNames
            currentIndexSource: popup.backend ? popup.backend.currentIndex : 0
            onActivated: if (popup.visible && popup.backend) popup.backend.newUnitSelected(currentIndex)
        }
        Text {
            text: "Preset"
            color: "white"; font.pixelSize: 13
        }
        TamarindValueEdit {
            objectName: "presetEdit"
            width: parent.width; height: 40
            driver: popup.backend ? popup.backend.sceneNumberDriver : null
            fullRangePixels: 2000
        }
        Text {
            objectName: "selectedSceneName"
            width: parent.width
            text: popup.backend ? popup.backend.selectedSceneName : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"; font.pixelSize: 13
        }
        Text {
            text: "Delay"
            color: "white"; font.pixelSize: 13
        }
        TamarindValueEdit {
            objectName: "delayEdit"
            width: parent.width; height: 40
            driver: popup.backend ? popup.backend.delayControlDriver : null
            valueType: TamarindEnums.MinutesSeconds256
        }
    }

    Rectangle {
        id: listFrame
        anchors.left: settings.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.top: parent.top
        anchors.topMargin: 50
        anchors.bottom: buttons.top
        anchors.bottomMargin: 10
        color: "transparent"
        border.color: TamarindEnums.tintMid
        ListView {
            id: recallList
            objectName: "recallList"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: popup.recalls
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                width: recallList.width
                height: 26
                color: index === popup.selectedRow ? "lightsteelblue" : "transparent"
                Text {
                    objectName: "recallRow" + index
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    verticalAlignment: Text.AlignVCenter
                    text: model.unitName + " - " + model.sceneName + " - "
                          + TamarindEnums.time256ToMinutesSecondString(model.delayTime)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: index === popup.selectedRow ? "black" : "white"
                    font.pixelSize: 13
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: popup.selectedRow = index
                }
            }
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 10
        TamarindButton {
            objectName: "addButton"
            width: 100; height: 32
            text: "Add"
            enabled: popup.editable
            onClicked: popup.add()
        }
        TamarindButton {
            objectName: "removeButton"
            width: 100; height: 32
            text: "Remove"
            enabled: popup.editable && popup.recalls !== null && popup.recalls.count > 0
            onClicked: {
                if (popup.backend && popup.scene)
                    popup.backend.deleteEmbeddedRecall(popup.scene.sceneNumber, popup.selectedRow)
                popup.selectedRow = -1
            }
        }
    }

    TamarindWarningDialog {
        id: warning
        objectName: "embeddedRecallWarning"
        parent: Overlay.overlay
        width: 400
    }
}
