import QtQuick 2.15
import TBQml 2.0
import Tamarind 1.0
import TamarindComponents 1.0
import TamarindEnums 1.0

// The selected zone: its strip on top with the current column framed, the
// column's editor below and the tool column on the right (IN switch,
// meters, reset, copies and the library as the column offers them).
Item {
    id: form
    property var selectedZoneChannel: null
    property int tabIndex: 0
    // Says how the zone's own pair changed under the view; empty otherwise.
    property string notice: ""
    property var hoveredChannel: null
    property int hoveredTab: -1
    // The strip's columns spread over the form's width.
    readonly property real spacing: {
        var sum = 0
        for (var i = 0; i < strip.columnCount; ++i)
            sum += strip.itemWidthArray[i]
        return Math.max(0, (width - sum) / (strip.columnCount - 1))
    }
    readonly property var itemXArray: {
        var xs = []
        var x = 0
        for (var i = 0; i < strip.columnCount; ++i) {
            xs.push(x)
            x += strip.itemWidthArray[i] + spacing
        }
        return xs
    }
    property var gridSelection: null
    readonly property alias stripHeight: strip.height
    readonly property alias columnStrip: strip
    readonly property alias editor: editorLoader.item
    readonly property alias toolset: toolColumn
    signal exitToList()
    // A click on another cell of the strip: that column's editor is asked for.
    signal tabClicked(int tab)

    readonly property var manager: (typeof systemManager !== "undefined" && systemManager) ? systemManager : null
    readonly property var zone: selectedZoneChannel
    readonly property var partner: zone && zone.isStereoLHS ? zone.stereoRHSBackend : null
    readonly property var copyReset: manager ? manager.copyResetBackend : null
    readonly property int zoneNumber: zone ? zone.channelNumber : -1

    function toolsetFor(tab) {
        var z = zone
        var none = { bypassDriver: null, showReset: false, showCopyTo: false, showCopyFrom: false, copyMode: 0,
                     lhsMeter: null, rhsMeter: null, libraryEntryType: 0, showLibrary: false }
        if (!z)
            return none
        function copies(bypass, mode, lhs, rhs) {
            return { bypassDriver: bypass, showReset: true, showCopyTo: true, showCopyFrom: true, copyMode: mode,
                     lhsMeter: lhs, rhsMeter: rhs, libraryEntryType: 0, showLibrary: false }
        }
        var rhs = form.partner
        switch (tab) {
        case 0:
            none.showLibrary = true
            none.libraryEntryType = LibraryEntryType.LIBRARY_ENTRY_ZONE
            return none
        case 1:
            return copies(null, ChannelCopyResetMode.CHANNEL_COPY_SELECTOR, null, null)
        case 3:
            none.lhsMeter = z.meterPostMatrixDriver
            none.rhsMeter = rhs ? rhs.meterPostMatrixDriver : null
            return none
        case 4:
            none.bypassDriver = z.insertABypassDriver
            return none
        case 5:
            return copies(z.bandDriverInterface ? z.bandDriverInterface.bypassDriver : null,
                          ChannelCopyResetMode.CHANNEL_COPY_PEQ, z.meterPostPEQDriver,
                          rhs ? rhs.meterPostPEQDriver : null)
        case 6:
            var geq = z.geqFormBackend
            return copies(geq ? geq.bypassDriver : null, ChannelCopyResetMode.CHANNEL_COPY_GEQ,
                          geq ? geq.meterOutputDriver : null, geq && rhs ? geq.meterOutputRHSDriver : null)
        case 7:
            var comp = z.compressorBackend
            return copies(comp ? comp.bypassDriver : null, ChannelCopyResetMode.CHANNEL_COPY_COMP,
                          z.meterPostCompDriver, rhs ? rhs.meterPostCompDriver : null)
        case 8:
            return copies(z.delayBypassDriver, ChannelCopyResetMode.CHANNEL_COPY_DELAY, null, null)
        case 9:
            var anc = z.ambientCompensatorBackend
            return copies(anc ? anc.bypassDriver : null, ChannelCopyResetMode.CHANNEL_COPY_ANC, null, null)
        case 10:
            none.lhsMeter = z.meterPostFaderDriver
            none.rhsMeter = rhs ? rhs.meterPostFaderDriver : null
            return none
        }
        return none
    }
    readonly property var activeToolset: toolsetFor(tabIndex)

    function findHost(name) {
        for (var p = form.parent; p; p = p.parent)
            if (typeof p[name] === "function")
                return p
        return null
    }
    // Tool column requests.
    function exitToChannelList() { form.exitToList() }
    function applyReset(mode) {
        if (copyReset && zone)
            copyReset.resetZoneElement(zoneNumber, mode)
    }
    function applyCopyTo(mode) {
        if (copyReset && zone && gridSelection)
            gridSelection.openSelection(copyReset.createZoneCopyToGridSelection(zoneNumber, mode))
    }
    function applyCopyFrom(mode) {
        if (copyReset && zone && gridSelection)
            gridSelection.openSelection(copyReset.createZoneCopyFromGridSelection(zoneNumber, mode))
    }
    function openLibrary(entryType) {
        var host = findHost("openLibraryPopup")
        if (!host || !zone)
            return
        var ways = zone.numberOfXOvers
        var xoverType = ways === 2 ? LibraryEntryType.LIBRARY_ENTRY_XOVER_2WAY
                      : ways === 3 ? LibraryEntryType.LIBRARY_ENTRY_XOVER_3WAY
                      : ways === 4 ? LibraryEntryType.LIBRARY_ENTRY_XOVER_4WAY
                      : LibraryEntryType.NUMBER_OF_LIBRARY_ENTRY_TYPES
        host.openLibraryPopup(-1, zoneNumber, -1, entryType, xoverType)
    }

    ZoneStrip {
        id: strip
        objectName: "selectedZoneStrip"
        stripChannel: form.zone
        itemXArray: form.itemXArray
        hoveredTab: form.tabIndex
    }
    // The strip only draws; its cells are picked here, as in the list.
    MouseArea {
        objectName: "selectedZoneStripMouse"
        anchors.fill: strip
        onClicked: {
            for (var i = 0; i < strip.columnCount; ++i) {
                if (mouse.x >= form.itemXArray[i] && mouse.x < form.itemXArray[i] + strip.itemWidthArray[i]) {
                    if (i !== form.tabIndex)
                        form.tabClicked(i)
                    return
                }
            }
        }
    }

    // Plain words, in the theme's bright text: no failure. The editor
    // gives up the room only while they show.
    Text {
        id: noticeText
        objectName: "zonePairingNotice"
        anchors.top: strip.bottom
        anchors.topMargin: visible ? 6 : 0
        anchors.left: parent.left
        anchors.right: toolColumn.left
        anchors.rightMargin: 10
        height: visible ? implicitHeight : 0
        visible: form.notice !== ""
        text: form.notice
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: TamarindEnums.plainBright
    }
    Item {
        id: editorArea
        objectName: "zoneEditorArea"
        anchors.top: noticeText.bottom
        anchors.topMargin: 10
        anchors.left: parent.left
        anchors.right: toolColumn.left
        anchors.rightMargin: 10
        anchors.bottom: parent.bottom
        Loader {
            id: editorLoader
            objectName: "zoneEditorLoader"
            anchors.fill: parent
            active: !!form.zone
            sourceComponent: [nameEditor, selectorEditor, priorityEditor, routingEditor, insertEditor, peqEditor,
                              geqEditor, compEditor, delayEditor, ancEditor, levelEditor, xoverEditor,
                              outputsEditor][Math.max(0, Math.min(12, form.tabIndex))]
        }
    }

    ChannelToolset {
        id: toolColumn
        objectName: "zoneToolset"
        anchors.right: parent.right
        anchors.top: strip.bottom
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        host: form
        activeToolset: form.activeToolset
    }

    Component {
        id: nameEditor
        Item {
            NameColourEdit {
                objectName: "zoneNameEdit"
                anchors.centerIn: parent
                driver: form.zone
            }
        }
    }
    Component {
        id: selectorEditor
        SourceSelector {
            objectName: "sourceSelector"
            zoneChannel: form.zone
            gridSelection: form.gridSelection
        }
    }
    Component {
        id: priorityEditor
        PriorityInputsForm {
            objectName: "priorityInputsForm"
            channelBackend: form.zone
            gridSelection: form.gridSelection
        }
    }
    Component {
        id: routingEditor
        CrosspointStrips {
            objectName: "crosspointStrips"
            channelBackend: form.zone
            gridSelection: form.gridSelection
        }
    }
    Component {
        id: insertEditor
        Item {
            InsertForm {
                objectName: "zoneInsertForm"
                anchors.centerIn: parent
                channel: form.zone
                insertIndex: 0
                gridSelection: form.gridSelection
            }
        }
    }
    Component {
        id: peqEditor
        Item {
            PEQForm {
                objectName: "zonePeqForm"
                anchors.centerIn: parent
                driver: (form.zone ? form.zone.bandDriverInterface : null)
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
    }
    Component {
        id: geqEditor
        GEQForm {
            objectName: "zoneGeqForm"
            geqFormBackend: (form.zone ? form.zone.geqFormBackend : null)
        }
    }
    Component {
        id: compEditor
        CompressorForm {
            objectName: "zoneCompressorForm"
            backend: (form.zone ? form.zone.compressorBackend : null)
            gridPopup: form.gridSelection
        }
    }
    Component {
        id: delayEditor
        Item {
            Delay {
                objectName: "zoneDelay"
                anchors.centerIn: parent
                channel: form.zone
                unitsDriver: form.manager ? form.manager.delaySettingsUnitZoneDriver : null
                temperatureDriver: form.manager ? form.manager.delaySettingsTemperatureDriver : null
            }
        }
    }
    Component {
        id: ancEditor
        AmbientCompensation {
            objectName: "zoneAmbientCompensation"
            backend: (form.zone ? form.zone.ambientCompensatorBackend : null)
        }
    }
    Component {
        id: levelEditor
        Item {
            LevelForm {
                id: level
                objectName: "zoneLevelForm"
                anchors.centerIn: parent
                channel: form.zone
            }
            Column {
                objectName: "balanceColumn"
                visible: (form.zone ? form.zone.isStereoLHS : false)
                anchors.left: level.right
                anchors.leftMargin: 40
                anchors.verticalCenter: level.verticalCenter
                spacing: 10
                Row {
                    spacing: 8
                    Text {
                        height: 30
                        verticalAlignment: Text.AlignVCenter
                        color: "white"
                        font.pixelSize: 16
                        text: "Balance:"
                    }
                    TamarindValueEdit {
                        objectName: "balanceEdit"
                        width: 80
                        height: 30
                        showBar: false
                        valueType: TamarindEnums.Balance
                        driver: (form.zone ? form.zone.balanceDriver : null)
                    }
                }
                TamarindSlider {
                    objectName: "balanceSlider"
                    width: 200
                    height: 30
                    valueType: TamarindEnums.Balance
                    driver: (form.zone ? form.zone.balanceDriver : null)
                }
            }
        }
    }
    Component {
        id: xoverEditor
        XOvers {
            objectName: "zoneXOvers"
            zone: form.zone
        }
    }
    Component {
        id: outputsEditor
        ZoneOutputs {
            objectName: "zoneOutputs"
            zoneChannelBackend: form.zone
            gridSelection: form.gridSelection
        }
    }
}
