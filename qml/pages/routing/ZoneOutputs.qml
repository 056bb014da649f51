import QtQuick 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import TamarindEnums 1.0

// A zone's outputs: the whole zone and each crossover way, with its limiter
// box on the left and, on the right, where the output is patched (for a
// pair one column per half) and its polarity where the output has one.
Item {
    id: page
    property var zoneChannelBackend: null
    property var gridSelection: null
    readonly property var manager: (typeof systemManager !== "undefined" && systemManager) ? systemManager : null
    readonly property var zone: zoneChannelBackend
    readonly property bool stereo: !!(zone && zone.isStereoLHS)
    readonly property var partner: stereo ? zone.stereoRHSBackend : null
    readonly property bool hasWays: !!zone && zone.numberOfXOvers > 0
    property var outputs: []
    property var targets: []
    property var polarityDrivers: []
    property var partnerTargets: []
    property var partnerPolarityDrivers: []
    property int hoveredOutput: -1
    readonly property real rowHeight: 90

    // Reads the zone named by zoneChannelBackend itself: a change handler
    // of that property may run before the bindings that follow it (zone,
    // partner) have caught up, and would read the zone shown before.
    function refresh() {
        var z = zoneChannelBackend
        if (!visible || !z) {
            outputs = []
            targets = []
            polarityDrivers = []
            partnerTargets = []
            partnerPolarityDrivers = []
            return
        }
        var p = z.isStereoLHS ? z.stereoRHSBackend : null
        outputs = z.zoneOutputs()
        targets = z.zoneOutputTargets()
        polarityDrivers = z.zoneOutputPolarityDrivers()
        partnerTargets = p ? p.zoneOutputTargets() : []
        partnerPolarityDrivers = p ? p.zoneOutputPolarityDrivers() : []
    }
    function limiterOf(output) {
        if (!zone)
            return null
        return output === 0 ? zone.limiterBackend : zone["xover" + (output - 1) + "LimiterBackend"]
    }
    function lineColourOf(output) {
        if (output === 0)
            return "#DDDDDD"
        var graph = manager ? manager.xoverGraphBackend : null
        return graph ? graph.lineColour(output - 1) : "white"
    }
    function monitorOutput(output) {
        if (!manager || !zone)
            return
        if (output < 0)
            manager.monitorZonePoint(zone.channelNumber, MonitorPointEnum.MONITOR_FADER)
        else if (output === 0)
            manager.monitorZonePoint(zone.channelNumber, MonitorPointEnum.MONITOR_LIMITER)
        else
            manager.monitorXOverPoint(zone.channelNumber, output - 1, MonitorPointEnum.MONITOR_LIMITER)
    }
    function openLimiter(output) {
        monitorOutput(output)
        limiterPopup.output = output
        limiterPopup.openLimiterDialog(limiterOf(output), outputs[output], output === 0 ? "Main Level" : "Level")
    }
    function openRouting(backend, output) {
        if (gridSelection && backend)
            gridSelection.openSelection(backend.createZoneOutputRoutingGridSelection(output))
    }

    onVisibleChanged: refresh()
    onZoneChannelBackendChanged: refresh()
    Component.onCompleted: refresh()
    Connections {
        target: page.zone
        function onIsStereoLHSChanged() { if (page.visible) page.refresh() }
        function onXOversChanged() { if (page.visible) page.refresh() }
        function onOutputChangedSignal() { page.refresh() }
    }
    Connections {
        target: page.partner
        function onOutputChangedSignal() { page.refresh() }
    }

    Text {
        x: 20
        y: 10
        width: 200
        horizontalAlignment: Text.AlignRight
        color: "white"
        font.pixelSize: 16
        text: "Limiter"
    }
    Row {
        x: 280
        y: 10
        spacing: 10
        Repeater {
            model: page.stereo ? ["Left", "Right"] : []
            Text {
                width: 260
                horizontalAlignment: Text.AlignHCenter
                color: "white"
                font.pixelSize: 16
                text: modelData
            }
        }
    }

    Column {
        x: 20
        y: 40
        spacing: 10
        Repeater {
            model: page.outputs.length
            Row {
                id: outputRow
                objectName: "outputRow" + index
                readonly property int output: index
                readonly property var limiter: page.limiterOf(index)
                spacing: 10
                height: page.rowHeight

                Text {
                    objectName: "outputName"
                    width: 110
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 14
                    visible: page.hasWays
                    text: page.outputs[index] + ":"
                }
                Item {
                    width: page.hasWays ? 0 : 120
                    height: 1
                }
                Rectangle {
                    width: 20
                    height: 2
                    anchors.verticalCenter: parent.verticalCenter
                    color: page.lineColourOf(index)
                }
                Rectangle {
                    objectName: "limiterBox" + index
                    width: 70
                    height: parent.height
                    radius: 4
                    color: page.hoveredOutput === index ? "#33ffffff" : "black"
                    border.color: page.lineColourOf(index)
                    border.width: 2
                    Row {
                        anchors.centerIn: parent
                        spacing: 3
                        TamarindMeter {
                            width: 5
                            height: 70
                            driver: outputRow.limiter ? outputRow.limiter.meterOutputDriver : null
                        }
                        TamarindMeter {
                            width: 5
                            height: 70
                            visible: page.stereo
                            driver: outputRow.limiter && page.stereo ? outputRow.limiter.meterOutputRHSDriver : null
                        }
                        TamarindValueText {
                            width: 34
                            height: 70
                            valueType: TamarindEnums.Gain
                            driver: outputRow.limiter ? outputRow.limiter.thresholdDriver : null
                            pixelSize: 10
                            gainUnitString: "\ndB"
                        }
                        GainReductionMiniMeter {
                            width: 5
                            height: 70
                            driver: outputRow.limiter ? outputRow.limiter.meterGRDriver : null
                        }
                        GainReductionMiniMeter {
                            width: 5
                            height: 70
                            visible: page.stereo
                            driver: outputRow.limiter && page.stereo ? outputRow.limiter.meterGRRHSDriver : null
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onEntered: {
                            page.hoveredOutput = index
                            page.monitorOutput(index)
                        }
                        onExited: {
                            if (page.hoveredOutput === index)
                                page.hoveredOutput = -1
                            if (!limiterPopup.isOpen)
                                page.monitorOutput(-1)
                        }
                        onClicked: page.openLimiter(index)
                    }
                }
                Rectangle {
                    width: 30
                    height: 2
                    anchors.verticalCenter: parent.verticalCenter
                    color: page.lineColourOf(index)
                }
                Repeater {
                    model: page.stereo ? 2 : 1
                    Row {
                        id: half
                        readonly property bool rightHalf: index === 1
                        readonly property int output: outputRow.output
                        readonly property var polarity: {
                            var list = rightHalf ? page.partnerPolarityDrivers : page.polarityDrivers
                            return output < list.length ? list[output] : null
                        }
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        TamarindButton {
                            objectName: (parent.rightHalf ? "rightTarget" : "leftTarget") + parent.output
                            width: 170
                            height: 34
                            elideText: true
                            text: {
                                var list = parent.rightHalf ? page.partnerTargets : page.targets
                                return parent.output < list.length ? list[parent.output] : ""
                            }
                            onClicked: page.openRouting(parent.rightHalf ? page.partner : page.zone, parent.output)
                        }
                        // Its room is kept where the output has no polarity,
                        // so that the right half stays under its title.
                        Item {
                            width: 80
                            height: 34
                            TamarindToggleButton {
                                objectName: (half.rightHalf ? "rightPolarity" : "leftPolarity") + half.output
                                anchors.fill: parent
                                text: "Polarity"
                                visible: !!half.polarity
                                driver: half.polarity
                            }
                        }
                    }
                }
            }
        }
    }

    LimiterPopup {
        id: limiterPopup
        objectName: "outputLimiterPopup"
        property int output: -1
        onClosed: page.monitorOutput(-1)
    }
}
