import QtQuick 2.15
import QtTest 1.15
import Tamarind 1.0
import TamarindComponents 1.0
import "qrc:/"

// The automatic mic mixer, ambient compensation and crossover pages
// offline: controls reach the unit's objects and what another client
// writes there moves the pages.
Item {
    id: root
    width: 1000
    height: 800

    AMMManager { id: ammPage; visible: false }
    AmbientCompensation { id: ancPage; visible: false }
    XOvers { id: xoverPage; visible: false }

    TestCase {
        id: test
        name: "MixerForms"
        when: windowShown

        readonly property string amm: "Automatic Mic Mixer"
        readonly property string compensator: "Ambient Noise Compensator 01"
        readonly property string xover: "XOver 01 - Intermediate"

        function lastOf(list) { return list.length > 0 ? list[list.length - 1] : -1 }
        function show(item) {
            ammPage.visible = item === ammPage
            ancPage.visible = item === ancPage
            xoverPage.visible = item === xoverPage
            wait(0)
        }
        function centre(item) { return item.mapToItem(root, item.width / 2, item.height / 2) }
        function click(item) {
            var p = centre(item)
            mouseClick(root, p.x, p.y)
        }
        function repeaterCount(parent, prefix) {
            var n = 0
            while (findChild(parent, prefix + n))
                ++n
            return n
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            var observer = mixerSupport.observer
            observer.subscribe(amm, 4161)
            observer.subscribe(amm, 4162)
            observer.subscribe(compensator, 4096)
            observer.subscribe(compensator, 4097)
            observer.subscribe(xover, 0x1011)
            // Eight mono zones, zone 1 with two ways.
            var pairs = []
            for (var i = 0; i < 32; ++i)
                pairs.push(false)
            var ways = []
            for (i = 0; i < 64; ++i)
                ways.push(i === 0 ? 2 : 0)
            mixerSupport.markSettingsCarry()
            systemManager.setZonesConfig(8, pairs, ways)
            tryVerify(function() { return systemManager.numberOfZones === 8 && !systemManager.isBusy }, 60000)
            tryVerify(function() { return mixerSupport.settingsCarried() }, 60000)
            tryVerify(function() { return systemManager.zoneChannelBackend(0).numberOfXOvers === 2 }, 60000)
            systemManager.zoneChannelBackend(0).becameVisible(true)
            tryVerify(function() { return mixerSupport.zoneLinked(0) }, 60000)
            tryVerify(function() { return mixerSupport.builderIdle() }, 60000)
            for (i = 0; i < 4; ++i)
                mixerSupport.setInputName(i, "Mic " + (i + 1))
        }
        function cleanupTestCase() {
            ancPage.backend = null
            xoverPage.zone = null
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            compare(mixerSupport.qmlWarnings(), 0)
        }

        function test_1_ammNumberAssignAndTabs() {
            show(ammPage)
            var backend = systemManager.ammManagerBackend
            var observer = mixerSupport.observer
            tryVerify(function() { return [1, 2, 4, 8].indexOf(backend.numberOfAMMsDriver.value) >= 0 }, 60000)
            // From 1 AMM and no inputs (the unit keeps its settings between
            // runs). The status answer comes after what the unit sent the
            // editor for these writes.
            mixerSupport.clearAMMTable()
            observer.setUBYTE(amm, 4161, 1)
            var replies = observer.statusReplies()
            observer.requestStatus(amm)
            tryVerify(function() { return observer.statusReplies() > replies }, 60000)
            wait(0)
            tryCompare(backend.numberOfAMMsDriver, "value", 1, 60000)
            tryVerify(function() { return backend.ammList[0].inputBackends.length === 0 }, 60000)
            click(findChild(ammPage, "ammSettingsTab"))
            var combo = findChild(ammPage, "numberOfAMMs")
            verify(combo.visible)
            // "4" chosen in the combo: nothing to unassign, so no question.
            combo.currentIndex = 2
            combo.activated()
            verify(!findChild(ammPage, "ammNumberConfirm").opened)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(4161)) === 4 }, 60000)
            compare(repeaterCount(ammPage, "ammTab"), 4)

            // Inputs 1-3 into AMM 1 through its chooser.
            click(findChild(ammPage, "ammTab0"))
            verify(findChild(ammPage, "noInputsAssigned").visible)
            click(findChild(ammPage, "setAssignedInputs"))
            var chooser = ammPage.gridSelection
            tryCompare(chooser, "opened", true, 60000)
            compare(chooser.model.title, "Select Inputs for AMM 1 (Maximum 16)")
            var result = chooser.model.resultObject()
            compare(result.validateGridItemsChosen(0, [0, 1, 2]), "")
            result.gridItemsChosen(0, [0, 1, 2])
            chooser.close()
            var table = [0, 1, 2]
            while (table.length < 64)
                table.push(254)
            tryVerify(function() { return JSON.stringify(mixerSupport.lastPayload(4162)) === JSON.stringify(table) }, 60000)
            tryVerify(function() { return !findChild(ammPage, "noInputsAssigned").visible }, 60000)
            var strips = findChild(ammPage, "ammStripsView")
            verify(strips.contentWidth > 3 * 80)

            // Another client goes to 2 AMMs: two tabs, AMM 1 keeps 1-3.
            observer.setUBYTE(amm, 4161, 2)
            tryCompare(backend.numberOfAMMsDriver, "value", 2, 60000)
            compare(repeaterCount(ammPage, "ammTab"), 2)
            tryVerify(function() { return backend.ammList[0].inputBackends.length === 3 }, 60000)
            compare(backend.ammList[0].inputBackends[2].inputChannelBackend.channelNumber, 2)
            compare(ammPage.selectedAMM, 0)

            // 2 -> 1 would drop nothing: no question; 2 -> 1 with AMM 2 used
            // asks, and Cancel keeps the combo on the unit's value.
            backend.ammList[1].gridItemsChosen(0, [5])
            click(findChild(ammPage, "ammSettingsTab"))
            combo.currentIndex = 0
            combo.activated()
            var confirm = findChild(ammPage, "ammNumberConfirm")
            tryCompare(confirm, "opened", true, 60000)
            click(findChild(confirm.contentItem, "cancelButton"))
            tryCompare(confirm, "visible", false, 60000)
            compare(combo.currentIndex, 1)
            compare(backend.numberOfAMMsDriver.value, 2)
        }

        function test_2_ammStripBar() {
            show(ammPage)
            var backend = systemManager.ammManagerBackend
            click(findChild(ammPage, "ammTab0"))
            var input = backend.ammList[0].inputBackends[0]
            input.onDriver.value = true
            backend.ammList[0].bypassDriver.value = false
            input.SetOutputGain(0)
            var bar = findChild(ammPage, "ammGainBar")
            tryVerify(function() { return Math.abs(bar.height - 130 * 6 / 7) < 1e-3 }, 60000)
            // Off: the bar empties and the input reads bypassed.
            input.onDriver.value = false
            compare(bar.height, 0)
            verify(input.bypassed)
            input.onDriver.value = true
        }

        function test_3_ambientPointAndLamp() {
            show(ancPage)
            var backend = systemManager.zoneChannelBackend(0).ambientCompensatorBackend
            var observer = mixerSupport.observer
            ancPage.backend = backend
            tryVerify(function() { return backend.ambientPointTypeDriver !== null }, 60000)
            tryVerify(function() { return mixerSupport.builderIdle() }, 60000)
            observer.setUBYTE(compensator, 4096, 2)
            observer.setUBYTE(compensator, 4097, 0)
            tryCompare(backend.ambientPointTypeDriver, "value", 2, 60000)
            tryCompare(backend.ambientPointIndexDriver, "value", 0, 60000)
            compare(findChild(ancPage, "inputPointCombo").currentIndex, 1)
            // Zone 5 picked in the channel picker.
            click(findChild(ancPage, "ambientChannelButton"))
            var picker = ancPage.gridSelection
            tryCompare(picker, "opened", true, 60000)
            picker.singleSelectionMade(1, 4)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(4096)) === 11 }, 60000)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(4097)) === 4 }, 60000)
            tryCompare(picker, "visible", false, 60000)
            var zoneCombo = findChild(ancPage, "zonePointCombo")
            verify(zoneCombo.visible)
            compare(findChild(ancPage, "ambientChannelButton").text, "5: " + systemManager.zoneChannelBackend(4).name)
            zoneCombo.currentIndex = 2
            zoneCombo.activated()
            tryVerify(function() { return lastOf(observer.receivedUBYTE(4096)) === 18 }, 60000)
            // Another client: back to "I/P Post Trim".
            observer.setUBYTE(compensator, 4096, 1)
            tryVerify(function() { return findChild(ancPage, "inputPointCombo").visible }, 60000)
            compare(findChild(ancPage, "inputPointCombo").currentIndex, 0)
            verify(!zoneCombo.visible)

            // The lamp: green only while sampling and not bypassed.
            var lamp = findChild(ancPage, "samplingLamp")
            backend.bypassDriver.value = false
            backend.samplingActiveDriver.value = true
            verify(Qt.colorEqual(lamp.color, "#00ff00"))
            backend.bypassDriver.value = true
            verify(Qt.colorEqual(lamp.color, "black"))
            backend.bypassDriver.value = false
        }

        function test_4_xoverDragAndSlope() {
            show(xoverPage)
            var zone = systemManager.zoneChannelBackend(0)
            var observer = mixerSupport.observer
            var graphBackend = systemManager.xoverGraphBackend
            xoverPage.zone = zone
            zone.xover0LowerSlope = 4
            zone.xover0HigherSlope = 4
            zone.xoverFreq0Driver.valueUWORD = 45922
            tryVerify(function() { return Math.abs(graphBackend.xFreq0 - 575.26) < 0.01 }, 60000)
            compare(graphBackend.numberOfXOvers, 2)
            var handle = findChild(xoverPage, "xoverHandle0")
            verify(handle.visible)
            compare(handle.y + handle.height / 2, 32.5)
            compare(findChild(findChild(xoverPage, "xoverWay0"), "xoverWayTitle").text, "Low")

            var p = centre(handle)
            mousePress(root, p.x, p.y)
            mouseMove(root, p.x - 20, p.y)
            mouseMove(root, p.x - 60, p.y)
            mouseRelease(root, p.x - 60, p.y)
            // The graph redraws from the written word: the handle's final
            // x gives the word the unit got.
            tryVerify(function() { return Math.abs(centre(handle).x - (p.x - 60)) < 1 }, 60000)
            var finalX = handle.x + handle.width / 2
            var exact = (finalX - graphBackend.xFMin) * (graphBackend.uwordFMax - graphBackend.uwordFMin)
                        / (graphBackend.xFMax - graphBackend.xFMin) + graphBackend.uwordFMin
            tryVerify(function() { return Math.abs(lastOf(observer.received(0x1011)) - exact) <= 1 }, 60000)
            compare(zone.xoverFreq0Driver.valueUWORD, lastOf(observer.received(0x1011)))

            // Another client sets point 0's lower filter to Butt 12: way 0
            // falls at 12 dB/octave.
            observer.setUBYTE(xover, 0x100B, 4)
            tryCompare(zone, "xover0LowerSlope", 0, 60000)
            var w = zone.xoverFreq0Driver.valueUWORD
            tryVerify(function() {
                var line = mixerSupport.xoverLine(0)
                return line.length === 3 && Math.abs(line[2].x - 750 * (w + 32 * 384 - 10699) / 45922) < 0.01
            }, 60000)
        }

        function test_5_xoverListeningPoints() {
            show(xoverPage)
            var way = findChild(xoverPage, "xoverWay1")
            var strip = findChild(way, "xoverStrip")
            compare(xoverPage.listening[0], -1)
            compare(xoverPage.listening[1], MonitorPointEnum.MONITOR_FADER)
            way.hovered = true
            compare(xoverPage.listening[0], 1)
            compare(xoverPage.listening[1], MonitorPointEnum.MONITOR_PEQ)
            var boxes = [["geq", MonitorPointEnum.MONITOR_GEQ_PEQ], ["delay", MonitorPointEnum.MONITOR_DELAY],
                         ["limiter", MonitorPointEnum.MONITOR_LIMITER]]
            for (var i = 0; i < boxes.length; ++i) {
                strip.hoveredBox = boxes[i][0]
                compare(xoverPage.listening[1], boxes[i][1])
            }
            strip.hoveredBox = ""
            way.hovered = false
            compare(xoverPage.listening[0], -1)
            // An open pop-up wins over hovering.
            way.hovered = true
            click(findChild(findChild(xoverPage, "xoverWay0"), "xoverBox_limiter"))
            var popup = findChild(xoverPage, "xoverLimiterPopup")
            tryCompare(popup, "opened", true, 60000)
            compare(xoverPage.listening[0], 0)
            compare(xoverPage.listening[1], MonitorPointEnum.MONITOR_LIMITER)
            popup.close()
            tryCompare(popup, "visible", false, 60000)
            way.hovered = false
        }
    }
}
