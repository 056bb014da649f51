import QtQuick 2.15
import QtQuick.Controls 2.15
import TBQml 2.0
import Tamarind 1.0
import TamarindComponents 1.0
import TamarindEnums 1.0

// One line of the zones list: thirteen boxes from the zone's name to its
// outputs, joined by the zone's signal lines. A left half of a pair stands
// for the pair; its meters show both halves. The column arrays are the
// layout, titles and monitor points of the whole zones tab.
Item {
    id: strip
    property var stripChannel: null
    // The strip's stage boxes show the zone's intermediates.
    readonly property ChannelLinks links: ChannelLinks { channel: strip.stripChannel; shown: strip.visible }
    property int hoveredTab: -1
    property var itemXArray: []
    readonly property var itemWidthArray: [120, 50, 60, 60, 60, 60, 60, 60, 50, 40, 70, 50, 60]
    readonly property var itemTitleArray: ["Name", "Selector", "Priority\nInputs", "XPoint\nRouting", "Insert", "PEQ",
                                           "GEQ / PEQ", "Comp", "Delay", "ANC", "Level", "Speaker\nProcessing",
                                           "Outputs/\nLimiters"]
    readonly property var itemMonitorArray: [MonitorPointEnum.MONITOR_OFF, MonitorPointEnum.MONITOR_OFF,
                                             MonitorPointEnum.MONITOR_OFF, MonitorPointEnum.MONITOR_OFF,
                                             MonitorPointEnum.MONITOR_INSERT_RETURN_A, MonitorPointEnum.MONITOR_PEQ,
                                             MonitorPointEnum.MONITOR_GEQ_PEQ, MonitorPointEnum.MONITOR_COMP,
                                             MonitorPointEnum.MONITOR_DELAY, MonitorPointEnum.MONITOR_FADER,
                                             MonitorPointEnum.MONITOR_FADER, MonitorPointEnum.MONITOR_FADER,
                                             MonitorPointEnum.MONITOR_FADER]
    readonly property int columnCount: itemWidthArray.length

    readonly property var manager: (typeof systemManager !== "undefined" && systemManager) ? systemManager : null
    readonly property var zone: stripChannel
    readonly property bool stereo: !!(zone && zone.isStereoLHS)
    readonly property var partner: stereo ? zone.stereoRHSBackend : null
    readonly property int zones: manager ? manager.numberOfZones : 0
    readonly property var sources: zone && zone.sourceSelector ? zone.sourceSelector.sourcesList : null
    readonly property var geqForm: zone ? zone.geqFormBackend : null
    readonly property var compressor: zone ? zone.compressorBackend : null
    readonly property var ambient: zone ? zone.ambientCompensatorBackend : null

    readonly property string numberText: {
        if (!zone)
            return ""
        var n = zone.channelNumber + 1
        return stereo ? n + "/" + (n + 1) + ":" : n + ":"
    }
    readonly property var routingNames: {
        var names = []
        var list = zone ? zone.allActiveCrosspoints : []
        for (var i = 0; i < list.length && i < 3; ++i) {
            var entry = list[i]
            if (entry && !(entry.isZoneZoneCross && entry.zoneFromNumber >= zones))
                names.push(entry.name)
        }
        return names
    }
    readonly property string insertImage: {
        if (!zone)
            return ""
        if (zone.insertASendAssigned && zone.insertAReturnAssigned)
            return "qrc:/InsertAssigned.png"
        if (zone.insertASendAssigned)
            return "qrc:/InsertSendAssigned.png"
        if (zone.insertAReturnAssigned)
            return "qrc:/InsertReturnAssigned.png"
        return "qrc:/InsertUnassigned.png"
    }
    readonly property string delayText: {
        var driver = zone ? zone.delayValueDriver : null
        if (!driver)
            return ""
        var samples = driver.networkValue
        var unitDriver = manager ? manager.delaySettingsUnitZoneDriver : null
        var unit = unitDriver ? unitDriver.value : 0
        var temperatureDriver = manager ? manager.delaySettingsTemperatureDriver : null
        var temperature = temperatureDriver ? (temperatureDriver.networkValue - 0x8000) / 256 : 20
        var metres = samples / 96000 * (331.3 + 0.606 * temperature)
        if (unit === 0)
            return (samples / 96).toFixed(1) + "\nms"
        if (unit === 1)
            return metres.toFixed(2) + "\nm"
        if (unit === 2)
            return (metres * 3.2808).toFixed(2) + "\nft"
        return samples + "\nsmp"
    }
    readonly property bool ancLit: !!(ambient && ambient.bypassDriver && !ambient.bypassDriver.value)
    readonly property string speakerImage: {
        var ways = zone ? zone.numberOfXOvers : 0
        if (ways < 2 || ways > 4)
            return ""
        var grey = zone.bypassXOversDriver && zone.bypassXOversDriver.value
        return "qrc:/SpkrProc_Icon_" + ways + "XO" + (grey ? "_Grey" : "") + ".png"
    }

    function columnX(i) { return itemXArray.length > i ? itemXArray[i] : 0 }
    function meterOf(backend, column) {
        if (!backend)
            return null
        switch (column) {
        case 3: return backend.meterPostMatrixDriver
        case 5: return backend.meterPostPEQDriver
        case 6: return backend.geqFormBackend ? backend.geqFormBackend.meterOutputDriver : null
        case 7: return backend.meterPostCompDriver
        case 10: return backend.meterPostFaderDriver
        }
        return null
    }
    // The columns whose box shows bypassed, in one list.
    readonly property var bypassedColumns: {
        var list = []
        for (var i = 0; i < columnCount; ++i)
            if (bypassed(i))
                list.push(i)
        return list
    }
    function bypassed(column) {
        if (!zone)
            return false
        switch (column) {
        case 1: return !sources || sources.count === 0
        case 2: return !zone.priorityInput1 && !zone.priorityInput2
        case 5: return !!(zone.bandDriverInterface && zone.bandDriverInterface.bypassDriver
                          && zone.bandDriverInterface.bypassDriver.value)
        case 6: return !!(geqForm && geqForm.bypassDriver && geqForm.bypassDriver.value)
        case 7: return !!(compressor && compressor.bypassDriver && compressor.bypassDriver.value)
        case 8: return !!(zone.delayBypassDriver && zone.delayBypassDriver.value)
        case 11: return zone.numberOfXOvers === 0
        }
        return false
    }

    height: 48
    width: columnCount > 0 ? columnX(columnCount - 1) + itemWidthArray[columnCount - 1] : 0

    // The signal lines between neighbouring boxes: one run from the first
    // gap to the last but one, under the boxes, whose opaque fill hides
    // it; the last gap carries the crossover ways.
    ChannelLines {
        x: strip.columnX(0) + strip.itemWidthArray[0] - 2
        width: strip.columnX(strip.columnCount - 2) - x + 2
        height: strip.height
        channel: strip.zone
        lineColour: "#DDDDDD"
    }
    ChannelLines {
        x: strip.columnX(strip.columnCount - 2) + strip.itemWidthArray[strip.columnCount - 2] - 2
        width: strip.columnX(strip.columnCount - 1) - x + 2
        height: strip.height
        channel: strip.zone
        useXOvers: true
        lineColour: "#DDDDDD"
    }

    Repeater {
        id: boxes
        model: strip.columnCount
        StripBox {
            id: box
            objectName: "zoneBox" + index
            readonly property int column: index
            x: strip.columnX(index)
            width: strip.itemWidthArray[index]
            height: strip.height
            meterDriver: strip.meterOf(strip.zone, index)
            meterDriverRHS: index === 6 ? (strip.stereo && strip.geqForm ? strip.geqForm.meterOutputRHSDriver : null)
                                        : strip.meterOf(strip.partner, index)

            Loader {
                parent: box.positioner
                anchors.fill: parent
                active: !!strip.zone
                sourceComponent: [nameCell, selectorCell, priorityCell, routingCell, insertCell, peqCell, geqCell,
                                  compCell, delayCell, ancCell, levelCell, speakerCell, outputsCell][box.column]
            }
        }
    }

    // The bypassed boxes' overlays, over their content areas: made only for
    // the boxes bypassed now, by one repeater for the strip.
    Repeater {
        model: strip.bypassedColumns
        ChannelLines {
            readonly property Item box: boxes.count > modelData ? boxes.itemAt(modelData) : null
            visible: !!box
            x: box ? box.x + box.positioner.x : 0
            y: box ? box.y + box.positioner.y : 0
            width: box ? box.positioner.width : 0
            height: box ? box.positioner.height : 0
            channel: strip.zone
            lineColour: "#DDDDDD"
            isBypass: true
        }
    }

    // The hovered box's frame, over the boxes.
    Rectangle {
        objectName: "hoverFrame"
        readonly property int column: strip.hoveredTab
        visible: column >= 0 && column < strip.columnCount
        x: visible ? strip.columnX(column) : 0
        width: visible ? strip.itemWidthArray[column] : 0
        height: strip.height
        color: "#33ffffff"
        border.color: strip.zone ? strip.zone.colour : "white"
        border.width: 2
        radius: 4
    }

    Component {
        id: nameCell
        Text {
            objectName: "zoneNameText"
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            fontSizeMode: Text.Fit
            minimumPixelSize: 8
            font.pixelSize: 16
            color: "white"
            text: strip.numberText + " " + (strip.zone ? strip.zone.name : "")
        }
    }
    Component {
        id: selectorCell
        Column {
            clip: true
            Repeater {
                model: strip.sources
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 8
                    text: model.qtObject ? model.qtObject.name : ""
                }
            }
        }
    }
    Component {
        id: priorityCell
        Column {
            spacing: 2
            Repeater {
                // A row per priority input set; none for those not set.
                model: {
                    var inputs = []
                    if (strip.zone && strip.zone.priorityInput1)
                        inputs.push(strip.zone.priorityInput1)
                    if (strip.zone && strip.zone.priorityInput2)
                        inputs.push(strip.zone.priorityInput2)
                    return inputs
                }
                Row {
                    spacing: 2
                    TamarindMeter {
                        width: 4
                        height: 18
                        driver: modelData ? modelData.meterDriver : null
                    }
                    TamarindMeter {
                        width: 4
                        height: 18
                        visible: !!(modelData && modelData.rhsMeterDriver)
                        driver: modelData ? modelData.rhsMeterDriver : null
                    }
                    Text {
                        width: 44
                        height: 18
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 9
                        text: modelData ? modelData.name : ""
                    }
                }
            }
        }
    }
    Component {
        id: routingCell
        Column {
            objectName: "routingNames"
            readonly property var names: strip.routingNames
            Repeater {
                model: strip.routingNames
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 9
                    text: modelData
                }
            }
        }
    }
    Component {
        id: insertCell
        Image {
            fillMode: Image.PreserveAspectFit
            visible: !(strip.zone && strip.zone.insertABypassDriver && strip.zone.insertABypassDriver.value)
            source: strip.insertImage
        }
    }
    Component {
        id: peqCell
        PEQOverview {
            objectName: "peqOverview"
            driver: (strip.zone ? strip.zone.bandDriverInterface : null)
        }
    }
    // The GEQ's icon, or the overview of the PEQ in its place: only the
    // one shown is made.
    Component {
        id: geqCell
        Loader {
            readonly property bool isGEQ: !!(strip.geqForm && strip.geqForm.unitTypeIsGEQ)
            sourceComponent: isGEQ ? geqIcon : geqPeqGraph
        }
    }
    Component {
        id: geqIcon
        Image {
            fillMode: Image.PreserveAspectFit
            source: "qrc:/GEQ_Icon.png"
        }
    }
    Component {
        id: geqPeqGraph
        PEQOverview {
            objectName: "geqPeqOverview"
            driver: strip.geqForm ? strip.geqForm.peqBackend : null
        }
    }
    Component {
        id: compCell
        Row {
            spacing: 2
            CompressorGraph {
                width: parent.width - 7
                height: parent.height
                overview: true
                drawScale: false
                backend: strip.compressor
            }
            GainReductionMiniMeter {
                width: 5
                height: parent.height
                driver: strip.compressor ? strip.compressor.meterGRDriver : null
                bypassed: !!(strip.compressor && strip.compressor.bypassDriver && strip.compressor.bypassDriver.value)
            }
        }
    }
    Component {
        id: delayCell
        Text {
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 10
            text: strip.delayText
        }
    }
    Component {
        id: ancCell
        Rectangle {
            objectName: "ancBox"
            radius: 3
            color: strip.ancLit ? "#33cc33" : "transparent"
            border.color: "grey"
        }
    }
    Component {
        id: levelCell
        StripFaderMute {
            channel: strip.zone
        }
    }
    Component {
        id: speakerCell
        Image {
            fillMode: Image.PreserveAspectFit
            visible: source != ""
            source: strip.speakerImage
        }
    }
    Component {
        id: outputsCell
        // One line per output, set a little tighter than the pages' text
        // so that "Local Output 10" to "12" fit at the size of "Local
        // Output 9" beside them; longer labels come smaller, down to 6 px,
        // rather than break or lose their number; one longer still is
        // cut, and the cell's labels read whole in a tool tip while it is
        // hovered. A pair's labels come at one size, the largest at which
        // each fits.
        Column {
            id: outputs
            clip: true
            // Pixels between letters: "Local Output 12" needs about 56 of
            // the cell's 54 at 8 px without.
            readonly property real letterSpacing: -0.3
            readonly property int labelPixelSize: {
                var size = 8
                for (var i = 0; i < outputLabels.count; ++i) {
                    var label = outputLabels.itemAt(i)
                    if (label)
                        size = Math.min(size, label.fittedPixelSize)
                }
                return size
            }
            readonly property bool cut: {
                for (var i = 0; i < outputLabels.count; ++i) {
                    var label = outputLabels.itemAt(i)
                    if (label && label.truncated)
                        return true
                }
                return false
            }
            ToolTip.visible: cut && strip.hoveredTab === strip.columnCount - 1
            ToolTip.text: strip.zone ? strip.zone.stripOutputs.join("\n") : ""
            Repeater {
                id: outputLabels
                model: (strip.zone ? strip.zone.stripOutputs : [])
                Text {
                    objectName: "outputLabel"
                    // The size at which this label alone fits, measured
                    // by an undrawn copy at the largest size.
                    readonly property int fittedPixelSize: fit.fontInfo.pixelSize
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: outputs.labelPixelSize
                    font.letterSpacing: outputs.letterSpacing
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 6
                    text: modelData
                    Text {
                        id: fit
                        visible: false
                        width: parent.width
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        font.pixelSize: 8
                        font.letterSpacing: outputs.letterSpacing
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 6
                        text: modelData
                    }
                }
            }
        }
    }
}
