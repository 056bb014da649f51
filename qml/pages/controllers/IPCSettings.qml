import QtQuick 2.15
import QtQuick.Controls 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import "qrc:/qml"
import "qrc:/TamarindComponents/transitions"

// The setting editors of the control chosen on the slot's layout: the
// press, release and LED settings of a switch (one shown at a time through
// the tab bar) or the setting of a rotary or fader. Every change goes
// straight to the unit through the slot mirror.
Item {
    id: page
    property var unitManager: null
    property int unitType: SystemManagerControllers.INTERNAL_GPIO_TYPE

    readonly property var pressEditor: unitManager ? unitManager.softControlSettingBeingConfiguredPress : null
    readonly property var releaseEditor: unitManager ? unitManager.softControlSettingBeingConfiguredRelease : null
    readonly property var ledEditor: unitManager ? unitManager.softControlSettingBeingConfiguredLED : null
    readonly property var ccEditor: unitManager ? unitManager.continuousControlSettingBeingConfigured : null
    readonly property bool levelSensing: unitType === SystemManagerControllers.LEVEL_SENSING_TYPE
    readonly property bool pressActive: pressEditor !== null && pressEditor.active
    readonly property bool onlyPress: pressEditor !== null && pressEditor.showOnlyPress
    readonly property bool releaseShown: !onlyPress && releaseEditor !== null
    readonly property bool ledShown: ledEditor !== null && !onlyPress && !levelSensing

    // 0 press, 1 release, 2 LED.
    property int chosenTab: 0
    readonly property int shownTab: {
        if (pressEditor === null && ledEditor !== null && ledEditor.active)
            return 2
        if (onlyPress)
            return 0
        if (chosenTab === 2 && !ledShown)
            return 0
        if (chosenTab === 1 && !releaseShown)
            return 0
        return chosenTab
    }
    readonly property var softEditor: shownTab === 2 ? ledEditor : (shownTab === 1 ? releaseEditor : pressEditor)

    // The limit of an external-control string the editor takes.
    readonly property int maxMIDIBytes: 49

    implicitWidth: 420
    implicitHeight: 560

    GridSelectionTabs {
        id: selection
        objectName: "ipcSettingsSelection"
    }

    function openGrid(model) {
        if (model)
            selection.openSelection(model)
    }
    function inputName(i) {
        var b = systemManager.inputChannelBackend(i)
        return b ? b.numberedName : String(i + 1)
    }
    function zoneName(i) {
        var b = systemManager.zoneChannelBackend(i)
        return b ? b.numberedName : String(i + 1)
    }
    function groupName(i) {
        var b = systemManager.groupBackend(i)
        return b ? b.numberedName : String(i + 1)
    }
    function sceneLabel(i) {
        var names = systemManager.sceneManager ? systemManager.sceneManager.sceneNameBackend : null
        return names ? names.sceneLabelForIndex(i) : String(i + 1)
    }
    function functionLabels(editor) {
        var labels = []
        if (!editor)
            return labels
        var list = editor.availableFunctions
        for (var i = 0; i < list.length; ++i)
            labels.push(editor.functionLabelForFunctionType(list[i]))
        return labels
    }
    function functionPosition(editor) {
        if (!editor)
            return 0
        var at = editor.availableFunctions.indexOf(editor.functionIndex)
        return at < 0 ? 0 : at
    }
    // The meter positions offered for level sensing and their codes.
    readonly property var meterLabels: ["I/P Post Preamp", "I/P Post PEQ", "I/P Post Delay",
                                        "Zone Post PEQ", "Zone Post Fader", "Zone Post Limiter"]
    readonly property var meterCodes: [1, 2, 4, 11, 14, 18]
    function meterPosition(code) {
        var at = meterCodes.indexOf(code)
        return at < 0 ? 0 : at
    }

    Text {
        id: layerLabel
        visible: page.unitManager !== null && page.unitManager.totalLayers > 1
        x: 10; y: 8; width: 80; height: 30
        text: "Layer: "; color: "white"; font.pixelSize: 14
        verticalAlignment: Text.AlignVCenter
    }
    TamarindComboBox {
        objectName: "ipcLayerCombo"
        visible: layerLabel.visible
        anchors.left: layerLabel.right; y: 8; width: 100; height: 30
        model: page.unitManager ? integerModel(page.unitManager.totalLayers) : []
        currentIndexSource: page.unitManager ? page.unitManager.layerBeingConfigured : 0
        onActivated: {
            if (page.unitManager && currentIndex !== page.unitManager.layerBeingConfigured) {
                page.unitManager.disableControlBeingConfigured()
                page.unitManager.setLayerToConfigure(currentIndex)
            }
        }
    }

    // ------------------------------------------------------------ switches
    Row {
        id: tabBar
        objectName: "ipcSoftTabBar"
        visible: page.pressActive || (page.ledEditor !== null && page.ledEditor.active && page.pressEditor === null)
        x: 10; y: 46
        spacing: 4
        Repeater {
            model: ["Press", "Release", "LED"]
            Rectangle {
                objectName: "ipcTab" + modelData
                visible: index === 0 ? page.pressEditor !== null
                                     : (index === 1 ? page.releaseShown : page.ledShown)
                width: 90; height: 28
                color: page.shownTab === index ? TamarindEnums.tintMid : "#303030"
                border.color: TamarindEnums.plainDark
                Text {
                    anchors.centerIn: parent
                    text: modelData; color: "white"; font.pixelSize: 13
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.chosenTab = index
                }
            }
        }
        Keys.onLeftPressed: stepTab(-1)
        Keys.onRightPressed: stepTab(1)
        function stepTab(step) {
            var shown = [page.pressEditor !== null, page.releaseShown, page.ledShown]
            for (var t = page.shownTab + step; t >= 0 && t < 3; t += step)
                if (shown[t]) {
                    page.chosenTab = t
                    return
                }
        }
    }

    // A row is a label and a 200-px box; on a narrow editor the label
    // gives up width so that the box stays whole inside the editor.
    component Label: Text {
        width: Math.max(80, Math.min(120, page.width - 20 - 200 - 2)); height: 30
        color: "white"; font.pixelSize: 13
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
    component ChoiceButton: TamarindButton {
        width: 200; height: 30
        elideText: true
    }

    // The rows of one soft-control editor.
    component SoftColumn: Column {
        id: column
        property var editor: null
        spacing: 6
        visible: editor !== null && editor.active

        Row {
            Label { text: "Function: " }
            TamarindComboBox {
                objectName: "ipcFunctionCombo"
                width: 200; height: 30
                columns: 2
                itemWidth: 200
                model: page.functionLabels(column.editor)
                currentIndexSource: column.editor ? page.functionPosition(column.editor) : 0
                onActivated: {
                    if (!column.editor)
                        return
                    column.editor.functionIndex = column.editor.availableFunctions[currentIndex]
                    if (column.editor === page.pressEditor && page.ledEditor && page.ledEditor.usesInvertMute)
                        page.pressEditor.invertMute = page.ledEditor.invertMute
                }
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesMIDI
            Label { text: "String: " }
            Text {
                objectName: "ipcMidiText"
                width: 200; height: 30
                text: column.editor ? systemManager.convertMIDIOrCustomIPToQString(column.editor.midi) : ""
                textFormat: Text.PlainText
                color: "white"; font.pixelSize: 12; elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
        ChoiceButton {
            objectName: "ipcMidiButton"
            visible: column.editor !== null && column.editor.usesMIDI
            width: 320
            text: "Change External Control string"
            onClicked: midiDialog.openFor(column.editor)
        }
        Row {
            visible: column.editor !== null && column.editor.usesLevelSensing
            Label { text: "Position: " }
            TamarindComboBox {
                objectName: "ipcMeterCombo"
                width: 200; height: 30
                model: page.meterLabels
                currentIndexSource: column.editor ? page.meterPosition(column.editor.levelSensingMeter) : 0
                onActivated: if (column.editor) column.editor.levelSensingMeter = page.meterCodes[currentIndex]
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesInputChannel
            Label { text: "Input: " }
            ChoiceButton {
                objectName: "ipcInputButton"
                text: column.editor ? page.inputName(column.editor.inputChannel) : ""
                onClicked: page.openGrid(column.editor.createInputChannelGridSelection())
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesZoneChannel
            Label { text: "Zone: " }
            ChoiceButton {
                objectName: "ipcZoneButton"
                text: column.editor ? page.zoneName(column.editor.zoneChannel) : ""
                onClicked: page.openGrid(column.editor.createZoneChannelGridSelection(1))
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesZoneFromChannel
            Label { text: "Zone From: " }
            ChoiceButton {
                objectName: "ipcZoneFromButton"
                text: column.editor ? page.zoneName(column.editor.zoneFromChannel) : ""
                onClicked: page.openGrid(column.editor.createZoneFromChannelGridSelection())
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesZoneToChannel
            Label { text: "Zone To: " }
            ChoiceButton {
                objectName: "ipcZoneToButton"
                text: column.editor ? page.zoneName(column.editor.zoneToChannel) : ""
                onClicked: page.openGrid(column.editor.createZoneToChannelGridSelection())
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesGroupChannel
            Label { text: "Control Group: " }
            ChoiceButton {
                objectName: "ipcGroupButton"
                text: column.editor ? page.groupName(column.editor.groupChannel) : ""
                onClicked: page.openGrid(column.editor.createGroupChannelGridSelection())
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesLevelRangeMax
            Label { text: "Max Level:" }
            TamarindValueEdit {
                objectName: "ipcLevelMaxEdit"
                width: 120; height: 30
                valueType: TamarindEnums.Gain
                driver: column.editor ? column.editor.levelRangeMaxDriver : null
                onValueEdited: if (column.editor && column.editor.levelRangeMin > column.editor.levelRangeMax)
                                   column.editor.levelRangeMin = column.editor.levelRangeMax
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesLevelRangeMin
            Label { text: "Min Level:" }
            TamarindValueEdit {
                objectName: "ipcLevelMinEdit"
                width: 120; height: 30
                valueType: TamarindEnums.Gain
                driver: column.editor ? column.editor.levelRangeMinDriver : null
                onValueEdited: if (column.editor && column.editor.levelRangeMin > column.editor.levelRangeMax)
                                   column.editor.levelRangeMax = column.editor.levelRangeMin
            }
        }
        CheckBox {
            objectName: "ipcMinusInfBox"
            visible: column.editor !== null && column.editor.usesMinusInfMin
            text: "Min = -Inf"
            checked: column.editor ? column.editor.minusInfMin : false
            onToggled: if (column.editor) column.editor.minusInfMin = checked
        }
        CheckBox {
            objectName: "ipcInvertBox"
            visible: column.editor !== null && column.editor.usesInvertMute
                     && (column.editor.pressSetsLED || column.editor.isLED)
            text: "Invert"
            checked: column.editor ? column.editor.invertMute : false
            onToggled: {
                if (!column.editor)
                    return
                column.editor.invertMute = checked
                if (column.editor.isLED && page.pressEditor && page.pressEditor.usesInvertMute)
                    page.pressEditor.invertMute = checked
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesMuteType
            Label { text: "Mute Type: " }
            TamarindComboBox {
                objectName: "ipcMuteTypeCombo"
                width: 200; height: 30
                model: ["Toggle", "Set Mute On", "Set Mute Off"]
                currentIndexSource: column.editor ? column.editor.muteType : 0
                onActivated: if (column.editor) column.editor.muteType = currentIndex
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesLayer
            Label { text: "Layer: " }
            TamarindComboBox {
                objectName: "ipcLayerIndexCombo"
                width: 200; height: 30
                model: column.editor ? integerModel(column.editor.maxLayer) : []
                currentIndexSource: column.editor ? column.editor.layerIndex : 0
                onActivated: if (column.editor) column.editor.layerIndex = currentIndex
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesScene
            Label { text: "Preset: " }
            ChoiceButton {
                objectName: "ipcSceneButton"
                text: column.editor ? page.sceneLabel(column.editor.sceneIndex) : ""
                onClicked: page.openGrid(column.editor.createSceneGridSelection())
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesAudioPlayer
            Label { text: "Track: " }
            ChoiceButton {
                objectName: "ipcTrackButton"
                readonly property var playback: systemManager.audioPlaybackBackend
                readonly property bool noTracks: !playback || playback.trackList.count === 0
                text: noTracks ? "(No tracks available)"
                               : (column.editor ? playback.labelForUniqueIndex(column.editor.audioTrackIndex) : "")
                onClicked: if (!noTracks) page.openGrid(column.editor.createTrackGridSelection())
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesAudioPlayer
                     && systemManager.audioPlaybackBackend !== null && systemManager.audioPlaybackBackend.splitMono
            Label { text: "Mode: " }
            TamarindComboBox {
                objectName: "ipcTrackModeCombo"
                width: 200; height: 30
                model: ["Mono1", "Mono2"]
                currentIndexSource: column.editor ? column.editor.audioTrackMode : 0
                onActivated: if (column.editor) column.editor.audioTrackMode = currentIndex
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesLevelSensing
            Label { text: "Switch On:" }
            TamarindValueEdit {
                objectName: "ipcSwitchOnEdit"
                width: 120; height: 30
                valueType: TamarindEnums.Gain
                driver: column.editor ? column.editor.levelSensingOnDriver : null
                onValueEdited: if (column.editor && column.editor.levelSensingOff > column.editor.levelSensingOn)
                                   column.editor.levelSensingOff = column.editor.levelSensingOn
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesLevelSensing
            Label { text: "Switch Off:" }
            TamarindValueEdit {
                objectName: "ipcSwitchOffEdit"
                width: 120; height: 30
                valueType: TamarindEnums.Gain
                driver: column.editor ? column.editor.levelSensingOffDriver : null
                onValueEdited: if (column.editor && column.editor.levelSensingOff > column.editor.levelSensingOn)
                                   column.editor.levelSensingOn = column.editor.levelSensingOff
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesLevelSensing
            Label { text: "Hold Time:" }
            TamarindValueEdit {
                objectName: "ipcHoldEdit"
                width: 120; height: 30
                valueType: TamarindEnums.SecondsFrames
                driver: column.editor ? column.editor.levelSensingHoldDriver : null
            }
        }
        Row {
            visible: column.editor !== null && column.editor.usesPagingZones
            Label { text: "Zones: " }
            ChoiceButton {
                objectName: "ipcPagingZonesButton"
                text: column.editor ? column.editor.pagingZonesLabel : ""
                onClicked: page.openGrid(column.editor.createPagingZonesGridSelection())
            }
        }
    }

    Flickable {
        id: softArea
        objectName: "ipcSoftArea"
        visible: tabBar.visible
        x: 10; y: 80
        width: page.width - 20; height: page.height - 80 - copyRow.height - 10
        contentHeight: softRow.height
        clip: true
        Row {
            id: softRow
            spacing: 20
            SoftColumn {
                objectName: "ipcSoftColumn"
                editor: page.softEditor
            }
            // The level-sensing slot's own LED setting beside its switch.
            Column {
                visible: page.levelSensing && page.ledEditor !== null && page.ledEditor.active
                spacing: 6
                Text {
                    text: "Level Sensing"; color: "white"; font.pixelSize: 14; font.bold: true
                }
                SoftColumn {
                    objectName: "ipcLevelSensingColumn"
                    editor: page.levelSensing ? page.ledEditor : null
                }
            }
        }
    }

    // ------------------------------------------------- continuous controls
    Column {
        id: ccColumn
        objectName: "ipcCcColumn"
        readonly property var editor: page.ccEditor
        visible: editor !== null && editor.active && !tabBar.visible
        x: 10; y: 46
        spacing: 6
        Row {
            Label { text: "Function: " }
            TamarindComboBox {
                objectName: "ipcCcFunctionCombo"
                width: 200; height: 30
                model: page.functionLabels(ccColumn.editor)
                currentIndexSource: page.functionPosition(ccColumn.editor)
                onActivated: if (ccColumn.editor)
                                 ccColumn.editor.functionIndex = ccColumn.editor.availableFunctions[currentIndex]
            }
        }
        Row {
            visible: ccColumn.editor !== null && ccColumn.editor.usesInputChannel
            Label { text: "Input: " }
            ChoiceButton {
                objectName: "ipcCcInputButton"
                text: ccColumn.editor ? page.inputName(ccColumn.editor.inputChannel) : ""
                onClicked: page.openGrid(ccColumn.editor.createInputChannelGridSelection())
            }
        }
        Row {
            visible: ccColumn.editor !== null && ccColumn.editor.usesZoneChannel
            Label { text: "Zone: " }
            ChoiceButton {
                objectName: "ipcCcZoneButton"
                text: ccColumn.editor ? page.zoneName(ccColumn.editor.zoneChannel) : ""
                onClicked: page.openGrid(ccColumn.editor.createZoneChannelGridSelection(1))
            }
        }
        Row {
            visible: ccColumn.editor !== null && ccColumn.editor.usesZoneFromChannel
            Label { text: "Zone From: " }
            ChoiceButton {
                objectName: "ipcCcZoneFromButton"
                text: ccColumn.editor ? page.zoneName(ccColumn.editor.zoneFromChannel) : ""
                onClicked: page.openGrid(ccColumn.editor.createZoneFromChannelGridSelection())
            }
        }
        Row {
            visible: ccColumn.editor !== null && ccColumn.editor.usesZoneToChannel
            Label { text: "Zone To: " }
            ChoiceButton {
                objectName: "ipcCcZoneToButton"
                text: ccColumn.editor ? page.zoneName(ccColumn.editor.zoneToChannel) : ""
                onClicked: page.openGrid(ccColumn.editor.createZoneToChannelGridSelection())
            }
        }
        Row {
            visible: ccColumn.editor !== null && ccColumn.editor.usesGroupChannel
            Label { text: "Control Group: " }
            ChoiceButton {
                objectName: "ipcCcGroupButton"
                text: ccColumn.editor ? page.groupName(ccColumn.editor.groupChannel) : ""
                onClicked: page.openGrid(ccColumn.editor.createGroupChannelGridSelection())
            }
        }
        Row {
            visible: ccColumn.editor !== null && ccColumn.editor.usesSceneRange
            Label { text: "Min: " }
            ChoiceButton {
                objectName: "ipcCcSceneLowButton"
                text: ccColumn.editor ? page.sceneLabel(ccColumn.editor.sceneIndexLow) : ""
                onClicked: page.openGrid(ccColumn.editor.createSceneLowGridSelection())
            }
        }
        Row {
            visible: ccColumn.editor !== null && ccColumn.editor.usesSceneRange
            Label { text: "Max: " }
            ChoiceButton {
                objectName: "ipcCcSceneHighButton"
                text: ccColumn.editor ? page.sceneLabel(ccColumn.editor.sceneIndexHigh) : ""
                onClicked: page.openGrid(ccColumn.editor.createSceneHighGridSelection())
            }
        }
        CheckBox {
            objectName: "ipcCcTaperBox"
            visible: ccColumn.editor !== null && ccColumn.editor.usesAudioLevels
            text: "Audio Taper"
            checked: ccColumn.editor ? ccColumn.editor.audioTaper : false
            onToggled: if (ccColumn.editor) ccColumn.editor.audioTaper = checked
        }
        CheckBox {
            objectName: "ipcCcShowValuesBox"
            visible: ccColumn.editor !== null && ccColumn.editor.usesAudioLevels
            text: "Show Values"
            checked: ccColumn.editor ? ccColumn.editor.showValuesOnDisplay : false
            onToggled: if (ccColumn.editor) ccColumn.editor.showValuesOnDisplay = checked
        }
        Row {
            visible: ccColumn.editor !== null && ccColumn.editor.usesAudioLevels && !ccColumn.editor.audioTaper
            Label { text: "Min:" }
            TamarindValueEdit {
                objectName: "ipcCcMinEdit"
                width: 120; height: 30
                valueType: TamarindEnums.Gain
                driver: ccColumn.editor ? ccColumn.editor.audioRangeMinDriver : null
                onValueEdited: if (ccColumn.editor && ccColumn.editor.audioRangeMax < ccColumn.editor.audioRangeMin)
                                   ccColumn.editor.audioRangeMax = ccColumn.editor.audioRangeMin
            }
        }
        Row {
            visible: ccColumn.editor !== null && ccColumn.editor.usesAudioLevels && !ccColumn.editor.audioTaper
            Label { text: "Max:" }
            TamarindValueEdit {
                objectName: "ipcCcMaxEdit"
                width: 120; height: 30
                valueType: TamarindEnums.Gain
                driver: ccColumn.editor ? ccColumn.editor.audioRangeMaxDriver : null
                onValueEdited: if (ccColumn.editor && ccColumn.editor.audioRangeMax < ccColumn.editor.audioRangeMin)
                                   ccColumn.editor.audioRangeMin = ccColumn.editor.audioRangeMax
            }
        }
        CheckBox {
            objectName: "ipcCcMinusInfBox"
            visible: ccColumn.editor !== null && ccColumn.editor.usesAudioLevels && !ccColumn.editor.audioTaper
            text: "Min = -Inf"
            checked: ccColumn.editor ? ccColumn.editor.minusInfMin : false
            onToggled: if (ccColumn.editor) ccColumn.editor.minusInfMin = checked
        }
    }

    // Copying the slot's settings to and from other slots.
    Row {
        id: copyRow
        visible: !page.levelSensing && page.unitType !== SystemManagerControllers.INTERNAL_GPIO_TYPE
                 && page.unitManager !== null
        anchors.bottom: parent.bottom; anchors.bottomMargin: 6
        x: 10
        spacing: 10
        TamarindButton {
            objectName: "ipcCopyToButton"
            width: 120; height: 30
            text: "Copy To..."
            onClicked: page.openGrid(page.unitManager.createIPSlotManagerGridSelection(true))
        }
        TamarindButton {
            objectName: "ipcCopyFromButton"
            width: 120; height: 30
            text: "Copy From..."
            onClicked: page.openGrid(page.unitManager.createIPSlotManagerGridSelection(false))
        }
    }

    // Entering an external-control string: two-character hex codes.
    Popup {
        id: midiDialog
        objectName: "ipcMidiDialog"
        enter: PopupFadeIn {}
        exit: PopupFadeOut {}
        property var editor: null
        property int check: -1
        modal: true
        x: 10; y: 60
        width: 400; height: 220
        function openFor(editor) {
            midiDialog.editor = editor
            midiField.text = editor ? systemManager.convertMIDIOrCustomIPToQString(editor.midi) : ""
            open()
        }
        function verify(text) {
            var error = systemManager.verifyMIDIFromQString(text)
            if (error === -1 && systemManager.convertMIDIFromQString(text).length > page.maxMIDIBytes)
                error = -page.maxMIDIBytes
            return error
        }
        readonly property int error: verify(midiField.text)
        background: Rectangle { color: "#202020"; border.color: TamarindEnums.plainDark }
        Column {
            spacing: 8
            Text {
                text: "Enter External Control String"; color: "white"; font.pixelSize: 14
            }
            TextField {
                id: midiField
                objectName: "ipcMidiField"
                width: 370
            }
            Text {
                objectName: "ipcMidiError"
                width: 370
                wrapMode: Text.Wrap
                color: "white"; font.pixelSize: 12
                textFormat: Text.PlainText
                text: midiDialog.error === -1 ? ""
                      : (midiDialog.error < 0
                         ? "Exceeded maximum MIDI byte length of " + (-midiDialog.error)
                         : "Invalid MIDI string (near character " + midiDialog.error + ")\n\n"
                           + "Enter as comma- or space-separated two-character hex codes")
            }
            Row {
                spacing: 10
                TamarindButton {
                    objectName: "ipcMidiOK"
                    width: 100; height: 30
                    text: "OK"
                    enabled: midiDialog.error === -1
                    onClicked: {
                        if (midiDialog.editor)
                            midiDialog.editor.midi = systemManager.convertMIDIFromQString(midiField.text)
                        midiDialog.close()
                    }
                }
                TamarindButton {
                    width: 100; height: 30
                    text: "Cancel"
                    onClicked: midiDialog.close()
                }
            }
        }
    }
}
