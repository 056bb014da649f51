import QtQuick 2.15
import QtQuick.Controls 2.15
import TBQml 2.0
import TamarindComponents 1.0
import TamarindEnums 1.0

// One input channel (or stereo pair, at its left channel) as a row of
// cells, one per processing stage, joined by signal lines. The list places
// the cells (columnX, columnWidths) and handles the mouse; the strip only
// draws the hovered and selected cells.
Item {
    id: strip
    property var channel: null
    // The strip's stage cells show the channel's intermediates.
    readonly property ChannelLinks links: ChannelLinks { channel: strip.channel; shown: strip.visible }
    property var columnX: []
    property var columnWidths: []
    property int hoveredColumn: -1
    property int selectedColumn: -1
    readonly property var manager: (typeof systemManager !== "undefined") ? systemManager : null
    readonly property var rhs: channel && channel.isStereoLHS ? channel.stereoRHSBackend : null
    readonly property bool pair: !!(channel && channel.isStereoLHS)
    readonly property var gate: channel ? channel.gateBackend : null
    readonly property var compressor: channel ? channel.compressorBackend : null
    readonly property var peq: channel ? channel.bandDriverInterface : null
    readonly property var amm: channel ? channel.ammInputBackend : null
    readonly property int delayUnits: manager && manager.delaySettingsUnitInputDriver ? manager.delaySettingsUnitInputDriver.value : 0
    readonly property var temperatureDriver: manager ? manager.delaySettingsTemperatureDriver : null
    readonly property real temperature: temperatureDriver ? (temperatureDriver.networkValue - 0x8000) / 256 : 20

    height: 48

    function cellX(column) { return columnX.length > column ? columnX[column] : 0 }
    function cellWidth(column) { return columnWidths.length > column ? columnWidths[column] : 0 }
    function bypassed(driver) { return !!(driver && driver.value) }
    function meterOf(backend, name) { return backend && backend[name] ? backend[name] : null }
    function insertImage(letter) {
        if (!channel)
            return ""
        var send = !!channel["insert" + letter + "SendAssigned"]
        var ret = !!channel["insert" + letter + "ReturnAssigned"]
        if (send && ret)
            return "qrc:/InsertAssigned.png"
        if (send)
            return "qrc:/InsertSendAssigned.png"
        if (ret)
            return "qrc:/InsertReturnAssigned.png"
        return "qrc:/InsertUnassigned.png"
    }
    function gainText(driver, offsetdB) {
        if (!driver)
            return ""
        var u = driver.networkValue
        return u === 0 ? "-Inf" : String(Math.round((u - 32768) / 256 + offsetdB))
    }

    // Signal lines through the gaps between the cells: one run from the
    // first gap to the last, under the cells, whose opaque boxes hide it.
    ChannelLines {
        visible: strip.columnX.length > 1
        x: strip.cellX(0) + strip.cellWidth(0)
        width: strip.cellX(strip.columnX.length - 1) - x
        height: strip.height
        channel: strip.channel
        lineColour: "#DDDDDD"
    }

    // A small labelled mark, filled while its switch is on.
    component Mark: Rectangle {
        property bool on: false
        property color markColour: "white"
        property string label
        objectName: "mark" + label
        width: 22
        height: 12
        color: on ? markColour : "transparent"
        border.color: markColour
        // White on the strip's dark ground; on a lit mark the theme's text
        // colour that reads on its fill (dark on yellow).
        Text {
            objectName: "markText"
            anchors.centerIn: parent
            color: parent.on ? TamarindEnums.textColourOn(parent.markColour) : TamarindEnums.plainBright
            font.pixelSize: 8
            text: parent.label
        }
    }

    // A cell: the box, its meters and its bypass overlay; content goes in
    // the box's content area.
    component Cell: StripBox {
        id: cell
        property int column: 0
        property bool isBypass: false
        property bool throughLines: false
        property Component contentComponent: null
        x: strip.cellX(column)
        width: strip.cellWidth(column)
        anchors.verticalCenter: parent.verticalCenter
        border.color: column === strip.selectedColumn && strip.channel ? strip.channel.colour : TamarindEnums.stripBoxBorder
        border.width: column === strip.selectedColumn ? 3 : 2
        // Made only while drawn: most cells of a list show neither.
        Loader {
            anchors.fill: parent
            active: cell.isBypass || cell.throughLines
            sourceComponent: ChannelLines {
                channel: strip.channel
                lineColour: "#DDDDDD"
                isBypass: cell.isBypass
            }
        }
        Loader {
            parent: cell.positioner
            anchors.fill: parent
            sourceComponent: cell.contentComponent
        }
    }

    Cell {
        objectName: "nameCell"
        column: 0
        border.color: strip.channel ? strip.channel.colour : TamarindEnums.stripBoxBorder
        contentComponent: Component {
            Text {
                objectName: "nameText"
                anchors.fill: parent
                anchors.margins: 2
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                color: "white"
                fontSizeMode: Text.Fit
                font.pixelSize: 16
                minimumPixelSize: 8
                elide: Text.ElideRight
                text: {
                    if (!strip.channel)
                        return ""
                    var n = strip.channel.channelNumber + 1
                    return (strip.pair ? n + "/" + (n + 1) : String(n)) + ": " + strip.channel.name
                }
            }
        }
    }

    Cell {
        objectName: "inputCell"
        column: 1
        meterDriver: strip.meterOf(strip.channel, "meterPostDigitalAttenDriver")
        meterDriverRHS: strip.meterOf(strip.rhs, "meterPostDigitalAttenDriver")
        contentComponent: Component {
            Column {
                anchors.fill: parent
                anchors.margins: 1
                // A pair whose halves are of two kinds names both
                // ("Local Input 5/Playback 1"): such a label comes smaller,
                // down to 8 px, rather than cut; one longer still is cut and
                // reads whole in a tool tip while the cell is hovered.
                Text {
                    objectName: "sourceText"
                    width: parent.width
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 11
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                    elide: Text.ElideRight
                    text: strip.channel ? strip.channel.sourceString : ""
                    ToolTip.visible: truncated && strip.hoveredColumn === 1
                    ToolTip.text: text
                }
                Row {
                    visible: !!(strip.channel && strip.channel.micPreActive)
                    spacing: 3
                    Text {
                        color: "white"
                        font.pixelSize: 10
                        readonly property bool pad: strip.bypassed(strip.channel ? strip.channel.micPrePadDriver : null)
                        text: "Gain " + strip.gainText(strip.channel ? strip.channel.micPreGainDriver : null, pad ? -20 : 0)
                    }
                    // The editor's pad green, which its dark text reads on.
                    Mark { on: strip.bypassed(strip.channel ? strip.channel.micPrePadDriver : null); markColour: TamarindEnums.padGreen; label: "Pad" }
                    Mark { on: strip.bypassed(strip.channel ? strip.channel.micPre48VDriver : null); markColour: TamarindEnums.muteRed; label: "48V" }
                }
                Row {
                    spacing: 3
                    Text {
                        color: "white"
                        font.pixelSize: 10
                        text: "Trim " + strip.gainText(strip.channel ? strip.channel.trimDriver : null, 0)
                    }
                    Mark { on: strip.bypassed(strip.channel ? strip.channel.polarityDriver : null); markColour: "yellow"; label: "Pol" }
                }
            }
        }
    }

    Cell {
        objectName: "gateCell"
        column: 2
        isBypass: strip.bypassed(strip.gate ? strip.gate.bypassDriver : null)
        contentComponent: Component {
            Item {
                GateDuckerGraph {
                    anchors.fill: parent
                    anchors.rightMargin: 8
                    overview: true
                    backend: strip.gate
                }
                GainReductionMiniMeter {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 5
                    height: 36
                    bypassed: strip.bypassed(strip.gate ? strip.gate.bypassDriver : null)
                    driver: strip.gate ? strip.gate.meterGateGRDriver : null
                }
            }
        }
    }

    component InsertCell: Cell {
        id: insertCell
        property string letter: "A"
        readonly property bool insertBypassed: strip.bypassed(strip.channel ? strip.channel["insert" + letter + "BypassDriver"] : null)
        isBypass: insertBypassed
        throughLines: !insertBypassed && !(strip.channel && strip.channel["insert" + letter + "ReturnAssigned"])
        contentComponent: Component {
            Image {
                objectName: "insertImage"
                anchors.centerIn: parent
                width: 40
                height: 30
                visible: !insertCell.insertBypassed
                source: strip.insertImage(insertCell.letter)
            }
        }
    }
    InsertCell { objectName: "insertACell"; column: 3; letter: "A" }

    Cell {
        objectName: "peqCell"
        column: 4
        isBypass: strip.bypassed(strip.peq ? strip.peq.bypassDriver : null)
        meterDriver: strip.meterOf(strip.channel, "meterPostPEQDriver")
        meterDriverRHS: strip.meterOf(strip.rhs, "meterPostPEQDriver")
        contentComponent: Component {
            PEQOverview {
                objectName: "peqOverview"
                anchors.fill: parent
                driver: strip.peq
            }
        }
    }

    Cell {
        objectName: "compCell"
        column: 5
        isBypass: strip.bypassed(strip.compressor ? strip.compressor.bypassDriver : null)
        meterDriver: strip.meterOf(strip.channel, "meterPostCompDriver")
        meterDriverRHS: strip.meterOf(strip.rhs, "meterPostCompDriver")
        contentComponent: Component {
            Item {
                CompressorGraph {
                    anchors.fill: parent
                    anchors.rightMargin: 8
                    overview: true
                    backend: strip.compressor
                }
                GainReductionMiniMeter {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 5
                    height: 36
                    bypassed: strip.bypassed(strip.compressor ? strip.compressor.bypassDriver : null)
                    driver: strip.compressor ? strip.compressor.meterGRDriver : null
                }
            }
        }
    }

    InsertCell { objectName: "insertBCell"; column: 6; letter: "B" }

    Cell {
        objectName: "delayCell"
        column: 7
        isBypass: strip.bypassed(strip.channel ? strip.channel.delayBypassDriver : null)
        meterDriver: strip.meterOf(strip.channel, "meterPostDelayDriver")
        meterDriverRHS: strip.meterOf(strip.rhs, "meterPostDelayDriver")
        contentComponent: Component {
            TamarindValueText {
                objectName: "delayText"
                anchors.fill: parent
                pixelSize: 12
                valueType: [TamarindEnums.Milliseconds96k, TamarindEnums.DelayMetres,
                            TamarindEnums.DelayFeet][strip.delayUnits] || TamarindEnums.DelaySamples
                delayTemperature: strip.temperature
                driver: strip.channel ? strip.channel.delayValueDriver : null
            }
        }
    }

    Cell {
        objectName: "ammCell"
        column: 8
        isBypass: !!(strip.amm && strip.amm.ammPresence >= 0 && strip.amm.bypassed)
        contentComponent: Component {
            AMMStripBox {
                anchors.fill: parent
                border.width: 0
                color: "transparent"
                ammInputBackend: strip.amm
            }
        }
    }

    Cell {
        objectName: "levelCell"
        column: 9
        meterDriver: strip.meterOf(strip.channel, "meterPostFaderDriver")
        meterDriverRHS: strip.meterOf(strip.rhs, "meterPostFaderDriver")
        contentComponent: Component {
            StripFaderMute {
                anchors.fill: parent
                channel: strip.channel
            }
        }
    }

    Cell {
        objectName: "routingCell"
        column: 10
        contentComponent: Component {
            Column {
                anchors.fill: parent
                anchors.margins: 1
                spacing: 1
                Repeater {
                    model: strip.channel ? strip.channel.activeCrosspoints.slice(0, 3) : []
                    Rectangle {
                        readonly property var crosspoint: modelData
                        visible: !!crosspoint && strip.manager && crosspoint.zoneNumber < strip.manager.numberOfZones
                        width: parent.width
                        height: 12
                        color: crosspoint ? crosspoint.zoneColour : "black"
                        Text {
                            anchors.fill: parent
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 9
                            horizontalAlignment: Text.AlignHCenter
                            color: crosspoint && strip.manager ? strip.manager.contrastColourForIndex(crosspoint.zoneColourIndex) : "white"
                            text: crosspoint ? crosspoint.zoneName : ""
                        }
                    }
                }
            }
        }
    }

    // The hovered cell's mark, over the cells: one for the strip.
    Rectangle {
        objectName: "hoverMark"
        readonly property int column: strip.hoveredColumn
        visible: column >= 0 && column < strip.columnX.length
        x: visible ? strip.cellX(column) : 0
        width: visible ? strip.cellWidth(column) : 0
        // A cell's height (a strip box's own).
        height: 44
        anchors.verticalCenter: parent.verticalCenter
        radius: 4
        color: "#33ffffff"
        border.color: strip.channel ? strip.channel.colour : "white"
        border.width: 2
    }
}
