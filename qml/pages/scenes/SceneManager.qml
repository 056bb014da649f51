import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0
import "qrc:/TamarindComponents/transitions"

// The preset list and the actions on the chosen preset, with the dialogs
// of its external-control string, custom IP message and track.
Item {
    id: page
    property var backend: null
    property var gridSelection: null
    property int chosenScene: 0
    readonly property var rows: backend ? backend.sceneBackends : null
    readonly property var chosen: rows && chosenScene >= 0 && chosenScene < rows.count ? rows.get(chosenScene) : null
    readonly property var names: backend ? backend.sceneNameBackend : null
    readonly property var playback: systemManager.audioPlaybackBackend
    // Printable ASCII without the tilde.
    readonly property var textRule: /^[\x20-\x7D]*$/
    readonly property int maximumStringBytes: 49

    function sceneTitle() {
        return chosen ? (chosen.sceneNumber + 1) + ": " + chosen.name : ""
    }
    function openGrid(selection) {
        if (page.gridSelection && selection)
            page.gridSelection.openSelection(selection)
    }
    // "" when text is a valid byte string of at most 49 bytes, else the
    // message to show.
    function stringError(text, isMIDI) {
        var kind = isMIDI ? "External Control String" : "Custom IP String"
        var error = isMIDI ? systemManager.verifyMIDIFromQString(text) : systemManager.verifyCustomIPMessageFromQString(text)
        var bytes = isMIDI ? systemManager.convertMIDIFromQString(text) : systemManager.convertCustomIPFromQString(text)
        if (error === -50 || (error === -1 && bytes.length > maximumStringBytes))
            return kind + " exceeded maximum byte length of " + maximumStringBytes
        if (error !== -1)
            return "Invalid " + (isMIDI ? "External Control String" : "Custom IP String") + " (near character " + error + ")"
        return ""
    }

    Connections {
        target: page.backend
        ignoreUnknownSignals: true
        function onCustomMIDIAndIPReady() {
            if (!page.visible || !extrasDialog.waiting)
                return
            extrasDialog.waiting = false
            midiField.text = page.backend.customMIDIForScene
            ipAddressField.text = page.backend.customIPAddressForScene
            ipPortField.text = page.backend.customIPPortForScene > 0 || page.backend.customIPMessageForScene !== ""
                               ? String(page.backend.customIPPortForScene) : ""
            ipMessageField.text = page.backend.customIPMessageForScene
            ipMode.currentIndex = page.backend.customIPIsTCPForScene ? 0 : 1
            extrasBar.currentIndex = 0
            extrasDialog.open()
        }
        function onPlaybackInfoReady() {
            if (!page.visible || !trackDialog.waiting)
                return
            trackDialog.waiting = false
            trackDialog.track = page.backend.playbackTrackForScene
            trackMode.currentIndex = page.backend.playbackChannelForScene === 1 ? 1 : 0
            trackDialog.open()
        }
        function onTrackPopupSelectedItem(selected) { trackDialog.track = selected }
    }

    // ------------------------------------------------------------ list
    Rectangle {
        id: listFrame
        x: 10
        anchors.top: parent.top
        anchors.topMargin: 10
        width: 300
        anchors.bottom: startupRow.top
        anchors.bottomMargin: 8
        color: "transparent"
        border.color: TamarindEnums.tintMid
        ListView {
            id: list
            objectName: "presetList"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: page.rows
            currentIndex: page.chosenScene
            ScrollBar.vertical: ScrollBar {}
            delegate: SceneListItem {
                width: list.width
                scene: model.qtObject
                selected: index === page.chosenScene
                lastRecalled: page.backend ? page.backend.lastSceneNumberRecalled : 0xFFFF
                onChosen: {
                    nameField.focus = false
                    descriptionField.focus = false
                    page.chosenScene = index
                }
            }
        }
    }
    Row {
        id: startupRow
        x: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 8
        Text {
            height: 30
            text: "Unit startup preset:"
            color: "white"; font.pixelSize: 13
            verticalAlignment: Text.AlignVCenter
        }
        TamarindButton {
            objectName: "startupPresetButton"
            width: 160; height: 30
            elideText: true
            text: !page.backend || page.backend.powerUpSceneNumber < 0 ? "None"
                  : (page.names ? page.names.sceneLabelForIndex(page.backend.powerUpSceneNumber) : "")
            onClicked: if (page.backend) page.openGrid(page.backend.createUnitStartupSceneGridSelection())
        }
    }

    // ---------------------------------------------------------- details
    Column {
        id: details
        anchors.left: listFrame.right
        anchors.leftMargin: 16
        y: 10
        spacing: 10
        Row {
            spacing: 6
            Text {
                objectName: "chosenNumber"
                width: 40; height: 30
                text: page.chosen ? (page.chosen.sceneNumber + 1) + ": " : ""
                color: "white"; font.pixelSize: 14
                verticalAlignment: Text.AlignVCenter
            }
            TamarindTextField {
                id: nameField
                objectName: "nameField"
                width: 220; height: 30
                maximumLength: 16
                enabled: page.chosen !== null && !page.chosen.locked
                text: page.chosen ? page.chosen.name : ""
                placeholderText: page.chosen && page.chosen.damaged ? "(damaged)" : ""
                validator: RegularExpressionValidator { regularExpression: /[\x20-\x7D]{0,16}/ }
                onEditingFinished: if (page.chosen && acceptableInput) page.chosen.name = text
                // The last name confirmed comes back; the focus then leaves
                // with nothing left to store.
                Keys.onEscapePressed: {
                    text = Qt.binding(function() { return page.chosen ? page.chosen.name : "" })
                    focus = false
                }
            }
        }
        TamarindTextField {
            id: descriptionField
            objectName: "descriptionField"
            width: 266; height: 30
            placeholderText: "Description"
            enabled: page.chosen !== null && !page.chosen.locked
            text: page.chosen ? page.chosen.description : ""
            validator: RegularExpressionValidator { regularExpression: /[\x20-\x7D]*/ }
            onEditingFinished: if (page.chosen && acceptableInput) page.chosen.description = text
            // As the name: the last description confirmed comes back.
            Keys.onEscapePressed: {
                text = Qt.binding(function() { return page.chosen ? page.chosen.description : "" })
                focus = false
            }
        }
        CheckBox {
            id: lockBox
            objectName: "lockBox"
            text: "Locked"
            enabled: page.chosen !== null
            checked: page.chosen ? page.chosen.locked : false
            onToggled: if (page.chosen) page.chosen.locked = checked
        }
        Grid {
            columns: 2
            spacing: 10
            TamarindButton {
                objectName: "storeButton"
                width: 150; height: 36
                text: "Store Preset"
                enabled: page.chosen !== null && !page.chosen.locked
                onClicked: {
                    if (page.chosen.hasData) {
                        confirm.action = "store"
                        confirm.messageText = "Overwrite Preset " + (page.chosen.sceneNumber + 1) + " - are you sure?"
                        confirm.open()
                    } else {
                        page.chosen.store()
                    }
                }
            }
            TamarindButton {
                objectName: "deleteButton"
                width: 150; height: 36
                text: "Delete Preset"
                // A damaged preset has no data to show, but its file is
                // there to delete.
                enabled: page.chosen !== null && !page.chosen.locked && (page.chosen.hasData || page.chosen.damaged)
                onClicked: {
                    confirm.action = "delete"
                    confirm.messageText = "Delete Preset " + (page.chosen.sceneNumber + 1) + " - are you sure?"
                    confirm.open()
                }
            }
            TamarindButton {
                objectName: "recallButton"
                width: 150; height: 36
                text: "Recall"
                enabled: page.chosen !== null
                onClicked: page.chosen.recall()
            }
            TamarindButton {
                objectName: "undoButton"
                width: 150; height: 36
                text: "Undo Recall"
                enabled: page.chosen !== null
                onClicked: page.backend.undoRecall()
            }
            TamarindButton {
                objectName: "extrasButton"
                width: 150; height: 36
                text: "External/IP Control"
                enabled: page.chosen !== null
                onClicked: {
                    extrasDialog.scene = page.chosenScene
                    extrasDialog.waiting = true
                    page.backend.requestCustomMIDIAndIPForScene(page.chosenScene)
                }
            }
            TamarindButton {
                objectName: "trackButton"
                width: 150; height: 36
                text: "Track Playback"
                enabled: page.chosen !== null
                onClicked: {
                    trackDialog.scene = page.chosenScene
                    trackDialog.waiting = true
                    page.backend.requestPlaybackInfoForScene(page.chosenScene)
                }
            }
            TamarindButton {
                objectName: "recallScopeButton"
                width: 150; height: 36
                text: "Recall Scope"
                enabled: page.chosen !== null
                onClicked: {
                    recallScopeDialog.scene = page.chosenScene
                    page.backend.setSafesFiltersFromScene(page.chosenScene)
                    recallScopeDialog.open()
                }
            }
            TamarindButton {
                objectName: "embeddedButton"
                width: 150; height: 36
                text: "Embedded\nRecall"
                enabled: page.chosen !== null && page.backend !== null
                onClicked: {
                    var editor = page.backend.embeddedRecallBackend
                    embeddedRecallPopup.scene = page.chosen
                    editor.initialise()
                    editor.setHostScene(page.chosenScene)
                    embeddedRecallPopup.open()
                }
            }
        }
    }

    EmbeddedRecallPopup {
        id: embeddedRecallPopup
        backend: page.backend ? page.backend.embeddedRecallBackend : null
    }

    TamarindConfirmDialog {
        id: confirm
        objectName: "presetConfirmDialog"
        property string action
        onOk: {
            if (!page.chosen)
                return
            if (action === "store")
                page.chosen.store()
            else if (action === "delete")
                page.chosen.deleteScene()
        }
    }

    // ------------------------------------------ external control and IP
    TamarindPopup {
        id: extrasDialog
        objectName: "sceneExtrasDialog"
        property int scene: 0
        property bool waiting: false
        readonly property string midiError: page.stringError(midiField.text, true)
        readonly property string ipError: page.stringError(ipMessageField.text, false)
        readonly property bool hasIPMessage: ipMessageField.text.trim() !== ""
        readonly property bool portValid: /^[0-9]{1,5}$/.test(ipPortField.text) && parseInt(ipPortField.text) <= 65535
        readonly property bool addressValid: ipAddressField.text === "" ? !hasIPMessage
                                                                      : systemManager.isIPAddressValid(ipAddressField.text)
        readonly property bool acceptable: midiError === "" && ipError === "" && addressValid
                                           && (!hasIPMessage || portValid)
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: 520; height: 330
        background: Rectangle {
            color: TamarindEnums.background
            border.color: TamarindEnums.tintMid
            radius: TamarindEnums.formBackgroundRadius
        }
        Column {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
            Text {
                objectName: "title"
                width: parent.width
                text: "Edit External Control and IP strings for Preset " + (extrasDialog.scene + 1) + ": "
                      + (page.rows && page.rows.get(extrasDialog.scene) ? page.rows.get(extrasDialog.scene).name : "")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"; font.pixelSize: 15
            }
            Text {
                text: "Enter Strings as comma- or space-separated two-character hex codes"
                color: TamarindEnums.plainBright; font.pixelSize: 12
            }
            TamarindTabBar {
                id: extrasBar
                objectName: "extrasTabBar"
                width: 300
                TabButton { text: "External Control" }
                TabButton { objectName: "ipControlTab"; text: "IP Control" }
            }
            Item {
                width: parent.width
                height: 130
                Column {
                    visible: extrasBar.currentIndex === 0
                    spacing: 6
                    TamarindTextField {
                        id: midiField
                        objectName: "midiField"
                        width: 480; height: 30
                    }
                    Text {
                        objectName: "midiError"
                        text: extrasDialog.midiError
                        textFormat: Text.PlainText
                        color: "red"; font.pixelSize: 12
                    }
                }
                Column {
                    visible: extrasBar.currentIndex === 1
                    spacing: 6
                    Row {
                        spacing: 8
                        Text {
                            height: 30; text: "Mode:"; color: "white"; font.pixelSize: 14
                            verticalAlignment: Text.AlignVCenter
                        }
                        ComboBox {
                            id: ipMode
                            objectName: "ipMode"
                            popup.enter: PopupFadeIn {}
                            popup.exit: PopupFadeOut {}
                            width: 90; height: 30
                            model: ["TCP", "UDP"]
                        }
                        Text {
                            height: 30; text: "IP Address"; color: "white"; font.pixelSize: 14
                            verticalAlignment: Text.AlignVCenter
                        }
                        TamarindTextField {
                            id: ipAddressField
                            objectName: "ipAddressField"
                            width: 130; height: 30
                            color: extrasDialog.addressValid ? "white" : "red"
                        }
                        Text {
                            height: 30; text: "Port:"; color: "white"; font.pixelSize: 14
                            verticalAlignment: Text.AlignVCenter
                        }
                        TamarindTextField {
                            id: ipPortField
                            objectName: "ipPortField"
                            width: 70; height: 30
                            inputMethodHints: Qt.ImhDigitsOnly
                        }
                    }
                    TamarindTextField {
                        id: ipMessageField
                        objectName: "ipMessageField"
                        width: 480; height: 30
                    }
                    Text {
                        objectName: "ipError"
                        text: extrasDialog.ipError !== "" ? extrasDialog.ipError
                              : (extrasDialog.hasIPMessage && !extrasDialog.portValid ? "Port must be from 0 to 65535" : "")
                        textFormat: Text.PlainText
                        color: "red"; font.pixelSize: 12
                    }
                }
            }
            Row {
                spacing: 10
                TamarindButton {
                    objectName: "okButton"
                    width: 100; height: 32
                    text: "OK"
                    enabled: extrasDialog.acceptable
                    onClicked: {
                        page.backend.setCustomMIDIAndIPForScene(extrasDialog.scene, midiField.text, ipAddressField.text,
                                                                ipMode.currentIndex === 0,
                                                                ipPortField.text === "" ? 0 : parseInt(ipPortField.text),
                                                                ipMessageField.text)
                        extrasDialog.close()
                    }
                }
                TamarindButton {
                    objectName: "cancelButton"
                    width: 100; height: 32
                    text: "Cancel"
                    onClicked: extrasDialog.close()
                }
            }
        }
    }

    // ------------------------------------------------------------ track
    TamarindPopup {
        id: trackDialog
        objectName: "trackPlaybackDialog"
        property int scene: 0
        property int track: 0
        property bool waiting: false
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: 420; height: 170
        background: Rectangle {
            color: TamarindEnums.background
            border.color: TamarindEnums.tintMid
            radius: TamarindEnums.formBackgroundRadius
        }
        Column {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 12
            Text {
                objectName: "title"
                width: parent.width
                text: "Edit Track Playback for Preset " + (trackDialog.scene + 1) + ": "
                      + (page.rows && page.rows.get(trackDialog.scene) ? page.rows.get(trackDialog.scene).name : "")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"; font.pixelSize: 15
            }
            Row {
                spacing: 8
                TamarindButton {
                    objectName: "trackChoiceButton"
                    width: 220; height: 32
                    elideText: true
                    text: trackDialog.track === 0 || !page.playback ? "None" : page.playback.labelForUniqueIndex(trackDialog.track)
                    onClicked: page.openGrid(page.backend.createTrackGridSelection())
                }
                ComboBox {
                    id: trackMode
                    objectName: "trackMode"
                    popup.enter: PopupFadeIn {}
                    popup.exit: PopupFadeOut {}
                    width: 100; height: 32
                    model: ["Mono1", "Mono2"]
                    visible: page.playback !== null && page.playback.splitMono && trackDialog.track !== 0
                }
            }
            Row {
                spacing: 10
                TamarindButton {
                    objectName: "okButton"
                    width: 100; height: 32
                    text: "OK"
                    onClicked: {
                        page.backend.setPlaybackInfoForScene(trackDialog.scene, trackDialog.track, trackMode.currentIndex)
                        trackDialog.close()
                    }
                }
                TamarindButton {
                    objectName: "cancelButton"
                    width: 100; height: 32
                    text: "Cancel"
                    onClicked: trackDialog.close()
                }
            }
        }
    }

    // ---------------------------------------------------------- recall scope
    // The editors of the scene's recall filter set; they arrive after the
    // set is fetched (again after "Copy From..."). OK writes them to the
    // scene being edited; "Copy To..." to each chosen scene, staying open.
    TamarindPopup {
        id: recallScopeDialog
        objectName: "recallScopeDialog"
        property int scene: 0
        readonly property var editor: page.backend ? page.backend.combinedSafesFiltersBackend : null
        parent: Overlay.overlay
        x: parent ? 10 : 0
        y: parent ? 10 : 0
        width: parent ? parent.width - 20 : 900
        height: parent ? parent.height - 20 : 600
        closePolicy: Popup.NoAutoClose
        background: Rectangle {
            color: TamarindEnums.background
            border.color: TamarindEnums.tintMid
            radius: TamarindEnums.formBackgroundRadius
        }
        Text {
            id: scopeTitle
            objectName: "title"
            x: 10; y: 5
            width: parent.width - 20
            height: 24
            text: "Recall Scope for " + (recallScopeDialog.scene + 1) + ": "
                  + (page.rows && page.rows.get(recallScopeDialog.scene) ? page.rows.get(recallScopeDialog.scene).name : "")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"; font.pixelSize: 15
        }
        CombinedSafesFilters {
            objectName: "combinedSafesFilters"
            anchors.top: scopeTitle.bottom
            anchors.topMargin: 5
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: scopeButtons.top
            anchors.bottomMargin: 8
            combinedSafesFilters: recallScopeDialog.editor
        }
        Row {
            id: scopeButtons
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 5
            anchors.right: parent.right
            anchors.rightMargin: 10
            spacing: 10
            TamarindButton {
                objectName: "copyFromButton"
                width: 110; height: 32
                text: "Copy From..."
                onClicked: page.openGrid(page.backend.createFilterCopyFromGridSelection())
            }
            TamarindButton {
                objectName: "copyToButton"
                width: 110; height: 32
                text: "Copy To..."
                enabled: recallScopeDialog.editor !== null
                onClicked: page.openGrid(page.backend.createFilterCopyToGridSelection())
            }
            TamarindButton {
                objectName: "okButton"
                width: 100; height: 32
                text: "OK"
                onClicked: {
                    page.backend.applySafesFiltersToScene(recallScopeDialog.scene)
                    recallScopeDialog.close()
                }
            }
            TamarindButton {
                objectName: "cancelButton"
                width: 100; height: 32
                text: "Cancel"
                onClicked: recallScopeDialog.close()
            }
        }
    }
}
