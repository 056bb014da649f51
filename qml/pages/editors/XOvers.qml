import QtQuick 2.15
import QtQuick.Controls 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import TamarindEnums 1.0
import "qrc:/qml"
import "qrc:/UtilMethods.js" as UtilMethods

// The crossover page of a zone: the number of ways (as far as spare
// processing channels allow), the filters' IN switch, the graph, the
// crossover frequencies and one box per way with its slopes, GEQ / PEQ,
// delay and limiter. While shown it keeps the unit's monitor on the
// crossover: an open pop-up's point, else a hovered way's, else the zone's
// fader.
Item {
    id: page
    property var zone: null
    readonly property var manager: (typeof systemManager !== "undefined" && systemManager) ? systemManager : null
    readonly property int ways: zone ? zone.numberOfXOvers : 0
    readonly property bool stereo: zone ? zone.isStereoLHS : false
    readonly property int spareChannels: manager ? manager.numberOfSpareChannels : 0
    readonly property int spares: stereo ? spareChannels + 2 * ways : spareChannels + ways
    readonly property int perWay: stereo ? 2 : 1
    // The entries of the ways combo after "None": 2, 3, 4 as they fit.
    readonly property var wayChoices: {
        var list = []
        for (var n = 2; n <= 4; ++n)
            if (spares >= n * perWay)
                list.push(n)
        return list
    }
    readonly property var comboModel: ["None"].concat(wayChoices.map(function(n) { return String(n) }))
    readonly property var copyReset: manager ? manager.copyResetBackend : null
    // The GEQ editor's page (and its assets) may not be in this build: its
    // pop-up then stays empty rather than failing.
    readonly property bool geqEditorAvailable: Qt.createComponent("qrc:/GEQForm.qml").status === Component.Ready
    readonly property var frequencyLabels: ways === 2 ? ["Frequency:"]
                                           : ways === 3 ? ["Low Freq:", "High Freq:"]
                                           : ways === 4 ? ["Low Freq:", "Mid Freq:", "High Freq:"] : []
    // The listening point: [way, point] on a way, [-1, point] for the zone.
    readonly property var listening: {
        if (limiterPopup.isOpen)
            return [limiterPopup.way, MonitorPointEnum.MONITOR_LIMITER]
        if (delayPopup.opened)
            return [delayPopup.way, MonitorPointEnum.MONITOR_DELAY]
        if (geqPopup.opened)
            return [geqPopup.way, MonitorPointEnum.MONITOR_GEQ_PEQ]
        for (var i = 0; i < wayRepeater.count; ++i) {
            var w = wayRepeater.itemAt(i)
            if (w && w.hoveredPoint >= 0)
                return [i, w.hoveredPoint]
        }
        return [-1, MonitorPointEnum.MONITOR_FADER]
    }

    width: 800
    height: 600

    function applyMonitor() {
        if (!visible || !zone || !manager)
            return
        if (listening[0] >= 0)
            manager.monitorXOverPoint(zone.channelNumber, listening[0], listening[1])
        else
            manager.monitorZonePoint(zone.channelNumber, listening[1])
    }
    onListeningChanged: applyMonitor()
    onVisibleChanged: applyMonitor()

    function closePopups() {
        limiterPopup.close()
        delayPopup.close()
        geqPopup.close()
    }
    onWaysChanged: closePopups()
    onStereoChanged: closePopups()
    onZoneChanged: closePopups()

    function freqDriver(point) {
        if (!zone)
            return null
        return point === 0 ? zone.xoverFreq0Driver : point === 1 ? zone.xoverFreq1Driver : zone.xoverFreq2Driver
    }
    // Point p moved to word w: the other points are pushed so that point 0
    // <= point 1 <= point 2, for the points of this number of ways.
    function setPoint(p, w) {
        var driver = freqDriver(p)
        if (!driver)
            return
        driver.valueUWORD = w
        pushOthers(p)
    }
    function pushOthers(p) {
        var points = Math.max(0, ways - 1)
        var w = freqDriver(p) ? freqDriver(p).valueUWORD : 0
        for (var q = p + 1; q < points; ++q) {
            var above = freqDriver(q)
            if (above && above.valueUWORD < w)
                above.valueUWORD = w
        }
        for (q = p - 1; q >= 0; --q) {
            var below = freqDriver(q)
            if (below && below.valueUWORD > w)
                below.valueUWORD = w
        }
    }
    function wayTitle(way) {
        var outputs = zone ? zone.zoneOutputs() : []
        return way + 1 < outputs.length ? outputs[way + 1] : ""
    }

    Column {
        id: top
        x: 10
        spacing: 10

        Row {
            spacing: 15
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: waysCombo.visible
                color: "white"
                font.pixelSize: 14
                text: "Number of Ways: "
            }
            TamarindComboBox {
                id: waysCombo
                objectName: "numberOfWays"
                width: 90
                height: 30
                visible: page.wayChoices.length > 0
                model: page.comboModel
                currentIndexSource: page.ways === 0 ? 0 : page.comboModel.indexOf(String(page.ways))
                onActivated: {
                    if (!page.zone)
                        return
                    page.zone.setXOversConfig(currentIndex === 0 ? 0 : page.wayChoices[currentIndex - 1])
                }
            }
            TamarindButton {
                objectName: "openZonesConfig"
                visible: page.ways > 0 || page.wayChoices.length === 0
                width: 190
                height: 30
                text: "Open Zones Configuration"
                onClicked: if (page.manager) page.manager.jumpToZonesConfig()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: page.ways > 0
                color: "white"
                font.pixelSize: 14
                text: "Filters:"
            }
            TamarindToggleButton {
                objectName: "xoverFiltersIn"
                visible: page.ways > 0
                width: 60
                height: 30
                text: "IN"
                invertDriver: true
                driver: page.zone ? page.zone.bypassXOversDriver : null
            }
        }
        Text {
            objectName: "waysNote"
            visible: page.wayChoices.length > 0 && page.wayChoices.indexOf(4) < 0
            color: "white"
            font.pixelSize: 12
            text: "Not all Way options are available, due to limited processing outputs. See Zones Configuration for more details"
        }
        Text {
            objectName: "noWaysNote"
            visible: page.wayChoices.length === 0
            color: "white"
            font.pixelSize: 14
            text: "No XOver options available (no spare channels)\nSee Zones Configuration for more details"
        }

        XOverGraph {
            id: graph
            objectName: "xoverGraph"
            visible: page.ways > 0
            zoneChannel: page.zone
            bypassed: (page.zone && page.zone.bypassXOversDriver) ? page.zone.bypassXOversDriver.value : false
            onPointMoved: page.setPoint(point, word)
        }

        Row {
            visible: page.ways > 0
            spacing: 20
            Repeater {
                model: page.frequencyLabels
                Row {
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        color: "white"
                        font.pixelSize: 13
                        text: modelData
                    }
                    TamarindValueEdit {
                        objectName: "xoverFrequency" + index
                        width: 100
                        height: 36
                        valueType: TamarindEnums.Frequency
                        driver: page.freqDriver(index)
                        onValueEdited: page.pushOthers(index)
                    }
                }
            }
        }

        Row {
            visible: page.ways > 0
            spacing: 8
            Repeater {
                id: wayRepeater
                model: page.ways
                XOverWay {
                    objectName: "xoverWay" + index
                    width: Math.min(180, (graph.width - 8 * (page.ways - 1)) / Math.max(1, page.ways))
                    zone: page.zone
                    wayIndex: index
                    geqEditorAvailable: page.geqEditorAvailable
                    onGeqClicked: geqPopup.openFor(index)
                    onDelayClicked: delayPopup.openFor(index)
                    onLimiterClicked: {
                        limiterPopup.way = index
                        limiterPopup.openLimiterDialog(page.zone["xover" + index + "LimiterBackend"], page.wayTitle(index), "Level")
                    }
                }
            }
        }
    }

    LimiterPopup {
        id: limiterPopup
        objectName: "xoverLimiterPopup"
        property int way: 0
    }

    TamarindPopup {
        id: delayPopup
        objectName: "xoverDelayPopup"
        property int way: 0
        readonly property var valueDriver: page.zone ? page.zone["xover" + way + "DelayValueDriver"] : null
        readonly property var bypassDriver: page.zone ? page.zone["xover" + way + "DelayBypassDriver"] : null
        readonly property var unitDriver: page.manager ? page.manager.delaySettingsUnitXOverDriver : null
        readonly property var temperatureDriver: page.manager ? page.manager.delaySettingsTemperatureDriver : null
        readonly property int unit: unitDriver ? unitDriver.value : 0
        function openFor(w) {
            way = w
            open()
        }
        width: 760
        height: 600
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        background: Rectangle {
            color: TamarindEnums.background
            border.color: TamarindEnums.tintMid
            radius: TamarindEnums.formBackgroundRadius
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 25
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 22
                text: page.wayTitle(delayPopup.way) + " Delay"
            }
            TamarindValueEdit {
                objectName: "xoverDelayValue"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 160
                height: 50
                valueType: delayPopup.unit === 1 ? TamarindEnums.DelayMetres
                           : delayPopup.unit === 2 ? TamarindEnums.DelayFeet
                           : delayPopup.unit === 3 ? TamarindEnums.DelaySamples : TamarindEnums.Milliseconds96k
                delayTemperature: delayPopup.temperatureDriver ? (delayPopup.temperatureDriver.networkValue - 0x8000) / 256 : 20
                driver: delayPopup.valueDriver
            }
        }
        Column {
            anchors.right: parent.right
            anchors.rightMargin: 30
            y: 80
            spacing: 10
            TamarindToggleButton {
                objectName: "xoverDelayIn"
                width: 60
                height: 30
                text: "IN"
                invertDriver: true
                driver: delayPopup.bypassDriver
            }
            Repeater {
                model: ["Reset", "Copy To...", "Copy From..."]
                TamarindButton {
                    width: 80
                    height: 30
                    text: modelData
                    onClicked: {
                        if (!page.copyReset || !page.zone)
                            return
                        var z = page.zone.channelNumber
                        var mode = ChannelCopyResetMode.CHANNEL_COPY_DELAY
                        if (index === 0)
                            page.copyReset.resetWayElement(z, delayPopup.way, mode)
                        else if (index === 1)
                            popupSelection.openSelection(page.copyReset.createZoneWayCopyToGridSelection(z, delayPopup.way, mode))
                        else
                            popupSelection.openSelection(page.copyReset.createZoneWayCopyFromGridSelection(z, delayPopup.way, mode))
                    }
                }
            }
        }
        TamarindButton {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: 80
            height: 35
            text: "Close"
            onClicked: delayPopup.close()
        }
    }

    TamarindPopup {
        id: geqPopup
        objectName: "xoverGEQPopup"
        property int way: 0
        readonly property var form: page.zone ? page.zone["xover" + way + "GEQFormBackend"] : null
        function openFor(w) {
            way = w
            open()
        }
        // Where it may lie: the window's room above the status bar, or the
        // whole overlay where the window has none.
        readonly property rect area: (typeof popupArea === "function") ? popupArea()
            : Qt.rect(UtilMethods.POPUP_MARGIN, UtilMethods.POPUP_MARGIN,
                      UtilMethods.popupRoom(parent ? parent.width : 0), UtilMethods.popupRoom(parent ? parent.height : 0))
        width: Math.min(890, area.width)
        height: Math.min(700, area.height)
        parent: Overlay.overlay
        x: area.x + Math.round((area.width - width) / 2)
        y: area.y + Math.round((area.height - height) / 2)
        background: Rectangle {
            color: TamarindEnums.background
            border.color: TamarindEnums.tintMid
            radius: TamarindEnums.formBackgroundRadius
        }
        // The title and the form centred in the room left of the output
        // meters' scale, which keeps a gap to the form's graph.
        Text {
            anchors.horizontalCenter: geqForm.horizontalCenter
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 22
            text: page.wayTitle(geqPopup.way) + " GEQ/PEQ"
        }
        Loader {
            id: geqForm
            objectName: "xoverGEQForm"
            y: 40
            width: geqSide.x + geqMeters.x - geqMeter.scaleLabelSpace - 12
            active: geqPopup.opened && page.geqEditorAvailable
            onLoaded: item.geqFormBackend = Qt.binding(function() { return geqPopup.form })
            source: "qrc:/GEQForm.qml"
        }
        Column {
            id: geqSide
            anchors.right: parent.right
            anchors.rightMargin: 10
            y: 80
            spacing: 10
            TamarindToggleButton {
                objectName: "xoverGEQIn"
                width: 60
                height: 30
                text: "IN"
                invertDriver: true
                driver: geqPopup.form ? geqPopup.form.bypassDriver : null
            }
            Row {
                id: geqMeters
                spacing: 4
                TamarindMeter {
                    id: geqMeter
                    visible: !!(geqPopup.form && geqPopup.form.meterOutputDriver)
                    width: 20
                    height: 280
                    showGradations: true
                    labelScale: true
                    driver: (geqPopup.form && geqPopup.form.meterOutputDriver) ? geqPopup.form.meterOutputDriver : null
                }
                TamarindMeter {
                    visible: !!(geqPopup.form && geqPopup.form.meterOutputRHSDriver)
                    width: 20
                    height: 280
                    showGradations: true
                    scaleOnRight: true
                    driver: (geqPopup.form && geqPopup.form.meterOutputRHSDriver) ? geqPopup.form.meterOutputRHSDriver : null
                }
            }
            Repeater {
                model: ["Reset", "Copy To...", "Copy From..."]
                TamarindButton {
                    width: 80
                    height: 30
                    text: modelData
                    onClicked: {
                        if (!page.copyReset || !page.zone)
                            return
                        var z = page.zone.channelNumber
                        var mode = ChannelCopyResetMode.CHANNEL_COPY_GEQ
                        if (index === 0)
                            page.copyReset.resetWayElement(z, geqPopup.way, mode)
                        else if (index === 1)
                            popupSelection.openSelection(page.copyReset.createZoneWayCopyToGridSelection(z, geqPopup.way, mode))
                        else
                            popupSelection.openSelection(page.copyReset.createZoneWayCopyFromGridSelection(z, geqPopup.way, mode))
                    }
                }
            }
        }
        TamarindButton {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: 80
            height: 35
            text: "Close"
            onClicked: geqPopup.close()
        }
    }

    GridSelectionTabs { id: popupSelection }
}
