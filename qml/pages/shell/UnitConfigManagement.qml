import QtQuick 2.15
import QtQuick.Controls 2.15
import Tamarind 1.0
import QtQuick.Window 2.15
import TamarindComponents 1.0

// The unit-wide settings: a grid of buttons, each opening a pop-up.
Item {
    id: page
    property var gridSelection: null
    property bool hasConfigPermission: true
    readonly property bool offline: systemManager.isRunningOffline

    function openZonesConfig() { zonesConfig.showZoneConfigPopup() }

    onHasConfigPermissionChanged: if (!hasConfigPermission) inputStereos.close()

    Connections {
        target: systemManager
        function onForceCloseAllPopups() {
            saveDialog.close()
            restoreDialog.close()
        }
    }

    Text {
        id: title
        x: 16; y: 10
        text: "Unit Configuration"
        color: "white"; font.pixelSize: 22
    }

    Grid {
        id: buttons
        anchors.top: title.bottom
        anchors.topMargin: 20
        x: 16
        columns: 2
        spacing: 14
        TamarindButton { objectName: "inputStereosButton"; width: 180; height: 40; text: "Input Stereos"; onClicked: inputStereos.open() }
        TamarindButton { objectName: "zonesButton"; width: 180; height: 40; text: "Zones Configuration"; onClicked: page.openZonesConfig() }
        TamarindButton { objectName: "signalGeneratorsButton"; width: 180; height: 40; text: "Signal Generators"; onClicked: signalGeneratorPopup.open() }
        TamarindButton {
            objectName: "audioSyncButton"
            width: 180; height: 40
            text: "Audio Sync"
            onClicked: audioSync.open()
            // The lock state, with the pop-up's icon.
            Image {
                objectName: "audioSyncLockIcon"
                anchors.right: parent.right; anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 24; height: 24
                source: audioSync.lockIcon
            }
        }
        TamarindButton { objectName: "chromaticMeterButton"; width: 180; height: 40; text: "Chromatic Meter"; onClicked: chromaticPopup.open() }
        TamarindButton { objectName: "meteringButton"; width: 180; height: 40; text: "Metering Ballistics"; onClicked: meteringPopup.open() }
        TamarindButton { objectName: "networkButton"; width: 180; height: 40; text: "Network"; enabled: !page.offline; onClicked: networkConfig.open() }
        TamarindButton { objectName: "unitTimeButton"; width: 180; height: 40; text: "Unit Time"; enabled: !page.offline; onClicked: unitTimePopup.open() }
        TamarindButton {
            width: 180; height: 40
            text: "Output Polarity"
            visible: systemManager.isDebugApp
            onClicked: if (page.gridSelection && typeof systemManager.createOutputPolaritySelection === "function")
                           page.gridSelection.openSelection(systemManager.createOutputPolaritySelection())
        }
        Item { width: 180; height: 40; visible: systemManager.isDebugApp }
        TamarindButton { objectName: "saveConfigButton"; width: 180; height: 40; text: "Save Config"; onClicked: saveDialog.open() }
        TamarindButton { objectName: "restoreConfigButton"; width: 180; height: 40; text: "Restore Config"; onClicked: restoreDialog.open() }
        TamarindButton { objectName: "templateConfigButton"; width: 180; height: 40; text: "Template Config"; onClicked: templatePopup.open() }
    }

    TamarindFileDialog {
        id: saveDialog
        title: "Select name for config save"
        nameFilters: ["Configuration files (*.cfg)"]
        selectExisting: false
        // Large enough for the filter line; in the documents folder, made
        // when missing (a fresh account would list the working folder).
        width: 820; height: 560
        folder: shortcuts.documents
        onVisibleChanged: if (visible && typeof systemManager.documentsFolder === "function")
                              folder = systemManager.documentsFolder()
        onAccepted: if (typeof systemManager.writeConfig === "function") systemManager.writeConfig(fileUrl)
    }
    TamarindFileDialog {
        id: restoreDialog
        title: "Select config file to restore"
        nameFilters: ["Configuration files (*.cfg)"]
        selectExisting: true
        // Large enough for the filter line; in the documents folder, made
        // when missing (a fresh account would list the working folder).
        width: 820; height: 560
        folder: shortcuts.documents
        onVisibleChanged: if (visible && typeof systemManager.documentsFolder === "function")
                              folder = systemManager.documentsFolder()
        onAccepted: if (typeof systemManager.restoreConfig === "function") systemManager.restoreConfig(fileUrl)
    }

    component PagePopup: TamarindPopup {
        id: pagePopup
        default property alias content: holder.data
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        modal: true
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }
        Item {
            id: holder
            anchors.fill: parent
            anchors.bottomMargin: 50
        }
        TamarindButton {
            objectName: "pagePopupClose"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: 120; height: 40
            text: "Close"
            onClicked: pagePopup.close()
        }
    }

    // ------------------------------------------------------ input stereos
    // Another client's pairing change leaves the dialog open: pairs the user
    // has not touched follow the unit, the user's own stay as chosen (drawn
    // apart from the unit's while they differ from it), a line says what
    // happened, and OK sends only the user's pairs over the unit's present
    // pairing.
    TamarindPopup {
        id: inputStereos
        objectName: "inputStereosPopup"
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        width: 600; height: 360
        modal: true
        keepOpenOnStructureChange: true
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }
        // The unit's pairing the dialog last showed.
        property var values: []
        // Pair k: the user's choice, undefined while the user has not touched it.
        property var chosen: []
        property bool changedElsewhere: false
        function showPairs() {
            for (var i = 0; i < pairRepeater.count; ++i) {
                var button = pairRepeater.itemAt(i)
                button.ownValue = chosen[i] !== undefined ? chosen[i] : !!values[i]
                button.pending = chosen[i] !== undefined && chosen[i] !== !!values[i]
            }
        }
        function pairingChanged() {
            var now = systemManager.inputsStereoConfig()
            for (var i = 0; i < now.length; ++i)
                if (!!now[i] !== !!values[i])
                    changedElsewhere = true
            values = now
            showPairs()
        }
        // Set before the first frame shows, so that no click meets the
        // previous opening's buttons.
        onAboutToShow: {
            values = systemManager.inputsStereoConfig()
            chosen = []
            changedElsewhere = false
            showPairs()
        }
        Connections {
            target: systemManager
            function onInputStereosChanged() {
                if (inputStereos.visible)
                    inputStereos.pairingChanged()
            }
        }
        // Every row has a fixed size, so that nothing moves under the
        // pointer when the line below the grid fills: a positioner gives no
        // room to an item of no width, as an empty text without one is.
        Column {
            anchors.centerIn: parent
            width: pairGrid.width
            spacing: 12
            Text { text: "Set Stereo Pairs for Inputs"; color: "white"; font.pixelSize: 18 }
            Grid {
                id: pairGrid
                columns: 8
                spacing: 6
                Repeater {
                    id: pairRepeater
                    model: 32
                    PairChoiceButton {
                        objectName: "stereoPair" + index
                        text: (2 * index + 1) + "/" + (2 * index + 2)
                        onToggled: {
                            inputStereos.chosen[index] = value
                            inputStereos.showPairs()
                        }
                    }
                }
            }
            PairLegend { height: 18 }
            Text {
                objectName: "changedElsewhereText"
                width: parent.width
                height: 20
                text: inputStereos.changedElsewhere ? "Another user changed the input pairs; your changes are kept." : ""
                color: "yellow"; font.pixelSize: 15
            }
            TamarindOKCancel {
                onOk: {
                    var pairs = systemManager.inputsStereoConfig()
                    for (var i = 0; i < pairs.length; ++i)
                        if (inputStereos.chosen[i] !== undefined)
                            pairs[i] = inputStereos.chosen[i]
                    systemManager.setInputsStereoConfig(pairs)
                    inputStereos.close()
                }
                onCancel: inputStereos.close()
            }
        }
    }

    ZonesConfig {
        id: zonesConfig
        gridSelection: page.gridSelection
    }

    PagePopup {
        id: signalGeneratorPopup
        objectName: "signalGeneratorPopup"
        width: 640; height: 420
        SignalGenerator { anchors.centerIn: parent }
    }

    // ---------------------------------------------------------- audio sync
    PagePopup {
        id: audioSync
        objectName: "audioSyncPopup"
        width: 460; height: 300
        readonly property var selector: systemManager.clockSourceSelectorDriver
        readonly property bool locked: systemManager.audioSyncLockDriver ? systemManager.audioSyncLockDriver.value : false
        readonly property string lockIcon: locked ? "qrc:/Icons/Tick.png" : "qrc:/Icons/Tick_Red.png"
        Column {
            anchors.centerIn: parent
            spacing: 10
            Text { text: "Audio Sync Settings"; color: "white"; font.pixelSize: 18 }
            Text { text: "Audio Clock Source: "; color: "white"; font.pixelSize: 16 }
            Row {
                Repeater {
                    model: ["Unit Internal", "I/O Port", "Tandem"]
                    RadioButton {
                        text: modelData
                        checked: audioSync.selector ? audioSync.selector.integerValue === index : index === 0
                        onToggled: if (checked && audioSync.selector) audioSync.selector.integerValue = index
                    }
                }
            }
            Row {
                spacing: 10
                Text { text: "Audio Sync Lock"; color: "white"; font.pixelSize: 16 }
                Image { objectName: "audioSyncPopupIcon"; width: 24; height: 24; source: audioSync.lockIcon }
            }
        }
    }

    PagePopup {
        id: chromaticPopup
        objectName: "chromaticPopup"
        // Its steps and the Close button, no taller: at the window's
        // smallest it stays below the page's tab titles.
        width: 780; height: 570
        ChromaticMeterConfig { anchors.centerIn: parent; visible: chromaticPopup.visible }
    }

    PagePopup {
        id: meteringPopup
        objectName: "meteringPopup"
        width: 560; height: 560
        MeteringConfig { anchors.centerIn: parent }
    }

    NetworkConfig { id: networkConfig }

    PagePopup {
        id: unitTimePopup
        objectName: "unitTimePopup"
        width: 700; height: 450
        UnitTimeManagement {
            anchors.fill: parent; anchors.margins: 20
            visible: unitTimePopup.visible
            // The main window owns the sync question.
            rootWindow: page.Window.window
        }
    }

    // ----------------------------------------------------- template config
    PagePopup {
        id: templatePopup
        objectName: "templatePopup"
        width: 420; height: 380
        Column {
            anchors.centerIn: parent
            spacing: 10
            Text { text: "Restore Template Config"; color: "white"; font.pixelSize: 18 }
            TamarindListBox {
                id: templateList
                objectName: "templateList"
                width: 300; height: 200
                model: systemManager.templateConfigList
                Text {
                    objectName: "noTemplatesText"
                    anchors.centerIn: parent
                    visible: templateList.listView.count === 0
                    text: "No templates available"
                    color: "white"; font.pixelSize: 15
                }
                delegate: Item {
                    width: templateList.itemWidth
                    height: 26
                    Text { text: modelData; textFormat: Text.PlainText; color: "white"; font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
                    MouseArea { anchors.fill: parent; onClicked: templateList.currentIndex = index }
                }
            }
            TamarindButton {
                width: 120; height: 36
                objectName: "restoreTemplateButton"
                text: "Restore"
                borderRectColour: "#00A800"
                enabled: templateList.currentIndex >= 0 && templateList.listView.count > 0
                onClicked: {
                    if (typeof systemManager.restoreTemplateConfig === "function")
                        systemManager.restoreTemplateConfig(templateList.currentIndex)
                    templatePopup.close()
                }
            }
        }
    }
}
