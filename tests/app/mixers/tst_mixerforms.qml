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
        // The AMM tabs, as many as the unit's number, and the Settings tab,
        // side by side: a Row places children it has just made only at its
        // next polish, and until then they lie over each other.
        function ammTabsPlaced() {
            var count = systemManager.ammManagerBackend.numberOfAMMsDriver.value
            if (repeaterCount(ammPage, "ammTab") !== count)
                return false
            var tabs = []
            for (var i = 0; i < count; ++i)
                tabs.push(findChild(ammPage, "ammTab" + i))
            tabs.push(findChild(ammPage, "ammSettingsTab"))
            for (i = 1; i < tabs.length; ++i)
                if (tabs[i].x < tabs[i - 1].x + tabs[i - 1].width)
                    return false
            return true
        }
        // Clicks an AMM page tab once the tabs are placed and waits until
        // the page shows it (selected: the AMM, -1 the settings).
        function clickAMMTab(name, selected) {
            tryVerify(ammTabsPlaced, 60000, "the AMM tabs placed")
            click(findChild(ammPage, name))
            tryCompare(ammPage, "selectedAMM", selected, 60000)
        }
        // The unit's AMMs set by another client, AMM 1 with the inputs
        // given (AMM 1 to count empty otherwise), as the page's start.
        function startAMMs(count, inputs) {
            show(ammPage)
            var backend = systemManager.ammManagerBackend
            var observer = mixerSupport.observer
            tryVerify(function() { return [1, 2, 4, 8].indexOf(backend.numberOfAMMsDriver.value) >= 0 }, 60000)
            // The status answer comes after what the unit sent the editor
            // for these writes.
            mixerSupport.clearAMMTable()
            observer.setUBYTE(amm, 4161, count)
            var replies = observer.statusReplies()
            observer.requestStatus(amm)
            tryVerify(function() { return observer.statusReplies() > replies }, 60000)
            wait(0)
            tryCompare(backend.numberOfAMMsDriver, "value", count, 60000)
            tryVerify(function() { return backend.ammList[0].inputBackends.length === 0 }, 60000)
            if (inputs.length > 0) {
                backend.ammList[0].gridItemsChosen(0, inputs)
                tryVerify(function() { return backend.ammList[0].inputBackends.length === inputs.length }, 60000)
            }
            return backend
        }

        // What a function that failed left open does not fail the next.
        function cleanup() {
            var popups = [ammPage.gridSelection, findChild(ammPage, "ammNumberConfirm"), ancPage.gridSelection,
                          findChild(xoverPage, "xoverLimiterPopup")]
            for (var i = 0; i < popups.length; ++i) {
                if (popups[i] && popups[i].visible) {
                    popups[i].close()
                    tryCompare(popups[i], "visible", false, 60000)
                }
            }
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
            // From 1 AMM and no inputs (the unit keeps its settings between
            // runs).
            var backend = startAMMs(1, [])
            var observer = mixerSupport.observer
            clickAMMTab("ammSettingsTab", -1)
            var combo = findChild(ammPage, "numberOfAMMs")
            verify(combo.visible)
            // "4" chosen in the combo: nothing to unassign, so no question.
            combo.currentIndex = 2
            combo.activated()
            verify(!findChild(ammPage, "ammNumberConfirm").opened)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(4161)) === 4 }, 60000)
            tryVerify(function() { return repeaterCount(ammPage, "ammTab") === 4 }, 60000)

            // Inputs 1-3 into AMM 1 through its chooser.
            clickAMMTab("ammTab0", 0)
            verify(findChild(ammPage, "noInputsAssigned").visible)
            click(findChild(ammPage, "setAssignedInputs"))
            var chooser = ammPage.gridSelection
            tryCompare(chooser, "opened", true, 60000)
            compare(chooser.model.title, "Select Inputs for AMM 1 (Maximum 16)")
            var result = chooser.model.resultObject()
            compare(result.validateGridItemsChosen(0, [0, 1, 2]), "")
            result.gridItemsChosen(0, [0, 1, 2])
            // Closing, its overlay still takes the clicks.
            chooser.close()
            tryCompare(chooser, "visible", false, 60000)
            var table = [0, 1, 2]
            while (table.length < 64)
                table.push(254)
            tryVerify(function() { return JSON.stringify(mixerSupport.lastPayload(4162)) === JSON.stringify(table) }, 60000)
            tryVerify(function() { return !findChild(ammPage, "noInputsAssigned").visible }, 60000)
            var strips = findChild(ammPage, "ammStripsView")
            tryVerify(function() { return strips.contentWidth > 3 * 80 }, 60000)

            // Another client goes to 2 AMMs: two tabs, AMM 1 keeps 1-3.
            observer.setUBYTE(amm, 4161, 2)
            tryCompare(backend.numberOfAMMsDriver, "value", 2, 60000)
            tryVerify(function() { return repeaterCount(ammPage, "ammTab") === 2 }, 60000)
            tryVerify(function() { return backend.ammList[0].inputBackends.length === 3 }, 60000)
            compare(backend.ammList[0].inputBackends[2].inputChannelBackend.channelNumber, 2)
            compare(ammPage.selectedAMM, 0)

            // 2 -> 1 would drop nothing: no question; 2 -> 1 with AMM 2 used
            // asks, and Cancel keeps the combo on the unit's value.
            backend.ammList[1].gridItemsChosen(0, [5])
            tryVerify(function() { return backend.ammList[1].inputBackends.length === 1 }, 60000)
            clickAMMTab("ammSettingsTab", -1)
            combo.currentIndex = 0
            combo.activated()
            var confirm = findChild(ammPage, "ammNumberConfirm")
            tryCompare(confirm, "opened", true, 60000)
            click(findChild(confirm.contentItem, "cancelButton"))
            tryCompare(confirm, "visible", false, 60000)
            tryCompare(combo, "currentIndex", 1, 60000)
            compare(backend.numberOfAMMsDriver.value, 2)
        }

        function test_2_ammStripBar() {
            var backend = startAMMs(1, [0])
            clickAMMTab("ammTab0", 0)
            var input = backend.ammList[0].inputBackends[0]
            input.onDriver.value = true
            backend.ammList[0].bypassDriver.value = false
            input.SetOutputGain(0)
            var bar = findChild(ammPage, "ammGainBar")
            tryVerify(function() { return Math.abs(bar.height - 130 * 6 / 7) < 1e-3 }, 60000)
            // Off: the bar empties and the input reads bypassed.
            input.onDriver.value = false
            tryCompare(bar, "height", 0, 60000)
            tryVerify(function() { return input.bypassed }, 60000)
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
            tryCompare(findChild(ancPage, "inputPointCombo"), "currentIndex", 1, 60000)
            // Zone 5 picked in the channel picker.
            click(findChild(ancPage, "ambientChannelButton"))
            var picker = ancPage.gridSelection
            tryCompare(picker, "opened", true, 60000)
            picker.singleSelectionMade(1, 4)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(4096)) === 11 }, 60000)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(4097)) === 4 }, 60000)
            tryCompare(picker, "visible", false, 60000)
            var zoneCombo = findChild(ancPage, "zonePointCombo")
            tryVerify(function() { return zoneCombo.visible }, 60000)
            tryCompare(findChild(ancPage, "ambientChannelButton"), "text",
                       "5: " + systemManager.zoneChannelBackend(4).name, 60000)
            zoneCombo.currentIndex = 2
            zoneCombo.activated()
            tryVerify(function() { return lastOf(observer.receivedUBYTE(4096)) === 18 }, 60000)
            // Another client: back to "I/P Post Trim".
            observer.setUBYTE(compensator, 4096, 1)
            tryVerify(function() { return findChild(ancPage, "inputPointCombo").visible }, 60000)
            tryCompare(findChild(ancPage, "inputPointCombo"), "currentIndex", 0, 60000)
            tryVerify(function() { return !zoneCombo.visible }, 60000)

            // The lamp: green only while sampling and not bypassed.
            var lamp = findChild(ancPage, "samplingLamp")
            backend.bypassDriver.value = false
            backend.samplingActiveDriver.value = true
            tryVerify(function() { return Qt.colorEqual(lamp.color, "#00ff00") }, 60000)
            backend.bypassDriver.value = true
            tryVerify(function() { return Qt.colorEqual(lamp.color, "black") }, 60000)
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
            tryCompare(graphBackend, "numberOfXOvers", 2, 60000)
            var handle = findChild(xoverPage, "xoverHandle0")
            tryVerify(function() { return handle.visible && handle.y + handle.height / 2 === 32.5 }, 60000)
            tryCompare(findChild(findChild(xoverPage, "xoverWay0"), "xoverWayTitle"), "text", "Low", 60000)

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
            tryVerify(function() { return zone.xoverFreq0Driver.valueUWORD === lastOf(observer.received(0x1011)) },
                      60000)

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
            xoverPage.zone = systemManager.zoneChannelBackend(0)
            tryCompare(systemManager.xoverGraphBackend, "numberOfXOvers", 2, 60000)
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
