import QtQuick 2.15
import QtQuick.Controls 2.15
import TBQml 2.0
import Tamarind 1.0
import TamarindComponents 1.0
import TamarindEnums 1.0
import "qrc:/qml"

// The selected input: its strip with the current column framed, that
// column's editor below, and the tool column on the right (bypass, meters,
// reset, copy and library as the column offers them).
Item {
    id: form
    property var channel: null
    property int selectedTab: 0
    // Words on how the channel changed under the view (another client's
    // pairing), shown between the strip and the editor; empty for none.
    property string notice: ""
    property var columnX: []
    property var columnWidths: []
    readonly property var manager: (typeof systemManager !== "undefined") ? systemManager : null
    readonly property var rhs: channel && channel.isStereoLHS ? channel.stereoRHSBackend : null
    readonly property alias toolset: toolColumn
    readonly property alias editorLoader: editor
    property alias gridSelection: ownSelection

    signal exitRequested()
    // A click on another cell of the strip: that column's editor is asked for.
    signal columnClicked(int column)
    signal openLibraryRequested(int whichInput, int whichZone, int whichXOver, int libraryTypeA, int libraryTypeB)

    // The copy and reset modes of the processing editors.
    readonly property int copyPEQ: 0
    readonly property int copyDelay: 2
    readonly property int copyComp: 6
    readonly property int copyGate: 7
    readonly property int libraryInput: 0
    readonly property int libraryTypes: 5

    function meterPair(name) {
        return { lhs: channel && channel[name] ? channel[name] : null, rhs: rhs && rhs[name] ? rhs[name] : null }
    }
    function toolsetFor(tab) {
        var none = { bypassDriver: null, showReset: false, showCopyTo: false, showCopyFrom: false, copyMode: -1,
                     lhsMeter: null, rhsMeter: null, libraryEntryType: libraryInput, showLibrary: false }
        if (!channel)
            return none
        var set = none
        var meters = null
        var copyMode = -1
        switch (tab) {
        case 0: set.showLibrary = true; break
        case 1: meters = meterPair("meterPostDigitalAttenDriver"); break
        case 2: set.bypassDriver = channel.gateBackend ? channel.gateBackend.bypassDriver : null; copyMode = copyGate; break
        case 3: set.bypassDriver = channel.insertABypassDriver; break
        case 4:
            set.bypassDriver = channel.bandDriverInterface ? channel.bandDriverInterface.bypassDriver : null
            copyMode = copyPEQ
            meters = meterPair("meterPostPEQDriver")
            break
        case 5:
            set.bypassDriver = channel.compressorBackend ? channel.compressorBackend.bypassDriver : null
            copyMode = copyComp
            meters = meterPair("meterPostCompDriver")
            break
        case 6: set.bypassDriver = channel.insertBBypassDriver; break
        case 7: set.bypassDriver = channel.delayBypassDriver; copyMode = copyDelay; meters = meterPair("meterPostDelayDriver"); break
        case 9: meters = meterPair("meterPostFaderDriver"); break
        default: break
        }
        if (copyMode >= 0) {
            set.showReset = set.showCopyTo = set.showCopyFrom = true
            set.copyMode = copyMode
        }
        if (meters) {
            set.lhsMeter = meters.lhs
            set.rhsMeter = meters.rhs
        }
        return set
    }

    // Answers of the tool column.
    function exitToChannelList() { exitRequested() }
    function applyReset(mode) {
        if (manager && manager.copyResetBackend && channel)
            manager.copyResetBackend.resetInputElement(channel.channelNumber, mode)
    }
    function applyCopyTo(mode) {
        if (manager && manager.copyResetBackend && channel)
            ownSelection.openSelection(manager.copyResetBackend.createInputCopyToGridSelection(channel.channelNumber, mode))
    }
    function applyCopyFrom(mode) {
        if (manager && manager.copyResetBackend && channel)
            ownSelection.openSelection(manager.copyResetBackend.createInputCopyFromGridSelection(channel.channelNumber, mode))
    }
    function openLibrary(type) {
        if (channel)
            openLibraryRequested(channel.channelNumber, -1, -1, libraryInput, libraryTypes)
    }

    InputStrip {
        id: selectedStrip
        objectName: "selectedStrip"
        width: form.width
        channel: form.channel
        columnX: form.columnX
        columnWidths: form.columnWidths
        selectedColumn: form.selectedTab
    }
    // The strip only draws; its cells are picked here, as in the list.
    MouseArea {
        objectName: "selectedStripMouse"
        anchors.fill: selectedStrip
        onClicked: {
            for (var i = 0; i < form.columnX.length && i < form.columnWidths.length; ++i) {
                if (mouse.x >= form.columnX[i] && mouse.x < form.columnX[i] + form.columnWidths[i]) {
                    if (i !== form.selectedTab)
                        form.columnClicked(i)
                    return
                }
            }
        }
    }

    // Plain words, in the theme's bright text: no failure. The editor
    // gives up the room only while they show.
    Text {
        id: noticeText
        objectName: "pairingNotice"
        anchors.top: selectedStrip.bottom
        anchors.topMargin: visible ? 6 : 0
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.right: toolColumn.left
        height: visible ? implicitHeight : 0
        visible: form.notice !== ""
        text: form.notice
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: TamarindEnums.plainBright
    }
    Loader {
        id: editor
        objectName: "editorLoader"
        anchors.top: noticeText.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.right: toolColumn.left
        anchors.bottom: parent.bottom
        readonly property var editors: [nameEditor, sourceEditor, gateEditor, insertAEditor, peqEditor,
                                        compEditor, insertBEditor, delayEditor, ammEditor, levelEditor]
        sourceComponent: form.channel && form.selectedTab < editors.length ? editors[form.selectedTab] : null
    }
    // The routing column: the input's crosspoints as strips.
    Loader {
        objectName: "routingLoader"
        anchors.fill: editor
        active: form.channel !== null && form.selectedTab === 10
        source: active ? "qrc:/CrosspointStrips.qml" : ""
        onLoaded: {
            item.channelBackend = Qt.binding(function() { return form.channel })
            item.gridSelection = form.gridSelection
        }
    }

    Component {
        id: nameEditor
        Item { NameColourEdit { objectName: "nameEditor"; driver: form.channel } }
    }
    Component {
        id: sourceEditor
        Item { InputSource { objectName: "inputSource"; channel: form.channel } }
    }
    Component {
        id: gateEditor
        GateForm { objectName: "gateEditor"; backend: (form.channel ? form.channel.gateBackend : null); gridPopup: ownSelection }
    }
    Component {
        id: insertAEditor
        Item { InsertForm { objectName: "insertEditor"; channel: form.channel; insertIndex: 0 } }
    }
    Component {
        id: insertBEditor
        Item { InsertForm { objectName: "insertEditor"; channel: form.channel; insertIndex: 1 } }
    }
    Component {
        id: peqEditor
        PEQForm {
            objectName: "peqEditor"
            driver: (form.channel ? form.channel.bandDriverInterface : null)
            bandList: [
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[0] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[1] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[2] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[3] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[4] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[5] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[6] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[7] }
            ]
        }
    }
    Component {
        id: compEditor
        CompressorForm { objectName: "compEditor"; backend: (form.channel ? form.channel.compressorBackend : null); gridPopup: ownSelection }
    }
    Component {
        id: delayEditor
        Item {
            Delay {
                objectName: "delayEditor"
                channel: form.channel
                unitsDriver: form.manager ? form.manager.delaySettingsUnitInputDriver : null
                temperatureDriver: form.manager ? form.manager.delaySettingsTemperatureDriver : null
            }
        }
    }
    Component {
        id: ammEditor
        AMMManager {
            objectName: "ammEditor"
            readonly property var ammInput: (form.channel ? form.channel.ammInputBackend : null)
            Component.onCompleted: {
                if (ammInput && ammInput.ammPresence !== -1)
                    selectedAMM = ammInput.ammPresence
            }
        }
    }
    Component {
        id: levelEditor
        Item { LevelForm { objectName: "levelEditor"; x: 200; channel: form.channel } }
    }

    ChannelToolset {
        id: toolColumn
        objectName: "inputToolset"
        anchors.right: parent.right
        anchors.top: selectedStrip.bottom
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        host: form
        activeToolset: form.toolsetFor(form.selectedTab)
    }

    GridSelectionTabs {
        id: ownSelection
        objectName: "inputSelection"
        parent: Overlay.overlay
        aboutInput: form.channel ? form.channel.channelNumber : -1
    }
}
