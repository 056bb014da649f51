import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import "qrc:/"

// The pair dialogs of the unit configuration page on the in-process unit,
// while another client of the unit's "Mixer Configuration" writes a pair
// flag, once or many times over: the dialog the user has a choice open in
// stays open, shows the other client's change beside the choice and says
// so, and its OK applies the user's choice without undoing the other's.
Item {
    id: root
    width: 1024
    height: 768

    UnitConfigManagement { id: page; anchors.fill: parent }

    TestCase {
        id: test
        name: "PairDialogs"
        when: windowShown

        property int inputTellings: 0
        property int zoneTellings: 0

        Connections {
            target: systemManager
            function onInputStereosChanged() { test.inputTellings += 1 }
            function onNumberOfSpareChannelsChanged() { test.zoneTellings += 1 }
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
        }

        function cleanupTestCase() {
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            compare(shellProbe.qmlWarnings(), 0)
        }

        function zeros(n, value) {
            var l = []
            for (var i = 0; i < n; ++i)
                l.push(value)
            return l
        }

        // Pairs 1/2 and 3/4 of inputs and of zones single on the unit, and
        // the mirror's telling of it over.
        function init() {
            page.Window.window.width = 1024
            page.Window.window.height = 768
            shellProbe.peerWriteInputPair(0, false, 1)
            shellProbe.peerWriteInputPair(1, false, 1)
            var ways = systemManager.zonesXOverConfig()
            systemManager.setZonesConfig(systemManager.numberOfZones, zeros(32, false), ways)
            tryVerify(function() {
                var inputs = systemManager.inputsStereoConfig()
                var zones = systemManager.zonesStereoConfig()
                return !inputs[0] && !inputs[1] && !zones[0] && !zones[1] && !systemManager.isBusy
                    && shellProbe.mixerConfigurationTold()
            }, 60000)
            inputTellings = 0
            zoneTellings = 0
        }

        function cleanup() {
            findChild(findChild(page, "zonesConfig").contentItem, "zoneTabs").currentIndex = 0
            var popups = [findChild(page, "inputStereosPopup"), findChild(page, "zonesConfig")]
            for (var i = 0; i < popups.length; ++i) {
                if (popups[i].visible) {
                    popups[i].close()
                    tryCompare(popups[i], "visible", false, 60000)
                }
            }
            compare(shellProbe.qmlWarnings(), 0)
        }

        function openDialog(buttonName, popupName) {
            mouseClick(findChild(page, buttonName))
            var popup = findChild(page, popupName)
            tryCompare(popup, "opened", true, 60000)
            return popup
        }

        // The window at the size, the dialog grabbed as the user sees it.
        function grabAt(width, height, name) {
            var window = page.Window.window
            window.width = width
            window.height = height
            tryVerify(function() { return window.contentItem.width === width && window.contentItem.height === height },
                      60000)
            verify(shellProbe.grabToFile(window.contentItem, name))
        }

        function at(item) { var p = item.mapToItem(null, 0, 0); return [p.x, p.y] }
        // The user's pending pair is told apart from the pairs the unit holds
        // (another user's included): its own look, and a mark.
        function verifyPending(button, pending) {
            compare(button.pending, pending)
            compare(findChild(button, "pendingMark").visible, pending)
            compare(String(button.mainColour), pending ? "#ffb000" : "#5ad2d2")
        }

        function test_inputStereos_data() {
            return [
                {tag: "a peer pairs 1/2 once", writes: 1},
                {tag: "a peer flips 1/2 200 times", writes: 200},
            ]
        }
        function test_inputStereos(data) {
            var popup = openDialog("inputStereosButton", "inputStereosPopup")
            var mine = findChild(popup.contentItem, "stereoPair1")
            var peers = findChild(popup.contentItem, "stereoPair0")
            var early = findChild(popup.contentItem, "changedElsewhereText")
            if (early)
                compare(early.text, "")
            mouseClick(mine)
            verify(mine.value)
            verify(!peers.value)
            verifyPending(mine, true)
            verifyPending(peers, false)
            var gridBefore = at(peers)
            var okBefore = at(findChild(popup.contentItem, "okButton"))

            verify(shellProbe.peerWriteInputPair(0, true, data.writes))
            tryVerify(function() { return shellProbe.unitInputPair(0) && shellProbe.mixerConfigurationTold()
                                   && test.inputTellings > 0 }, 60000)
            // The telling has been handled: the dialog is still open, with
            // the peer's pair shown beside the user's choice, and says so.
            verify(popup.opened)
            verify(popup.visible)
            tryVerify(function() { return peers.value }, 60000)
            verify(mine.value)
            verify(!shellProbe.unitInputPair(1))
            var notice = findChild(popup.contentItem, "changedElsewhereText")
            verify(notice)
            compare(notice.text, "Another user changed the input pairs; your changes are kept.")
            verifyPending(mine, true)
            verifyPending(peers, false)
            // The line's room was kept: nothing moved under the pointer
            // (positioners lay out before the next frame).
            waitForRendering(popup.contentItem)
            compare(at(peers), gridBefore)
            compare(at(findChild(popup.contentItem, "okButton")), okBefore)
            if (data.writes > 1) {
                grabAt(1024, 768, "pairDialogs_inputStereos_1024x768")
                grabAt(900, 750, "pairDialogs_inputStereos_900x750")
            }

            mouseClick(findChild(popup.contentItem, "okButton"))
            tryCompare(popup, "visible", false, 60000)
            tryVerify(function() { return shellProbe.unitInputPair(1) }, 60000)
            tryVerify(function() { return systemManager.inputsStereoConfig()[1] }, 60000)
            // The peer's pair is left as the peer set it.
            verify(shellProbe.unitInputPair(0))
        }

        function test_zonesConfiguration_data() {
            return [
                {tag: "a peer pairs zones 1/2 once", writes: 1},
                {tag: "a peer flips zones 1/2 200 times", writes: 200},
            ]
        }
        function test_zonesConfiguration(data) {
            var popup = openDialog("zonesButton", "zonesConfig")
            var mine = findChild(popup.contentItem, "zonePair1")
            var peers = findChild(popup.contentItem, "zonePair0")
            var early = findChild(popup.contentItem, "changedElsewhereText")
            if (early)
                compare(early.text, "")
            mouseClick(mine)
            verify(mine.value)
            verify(!peers.value)
            verifyPending(mine, true)
            verifyPending(peers, false)
            var okCancel = findChild(popup.contentItem, "zonesOKCancel")
            var gridBefore = at(peers)
            var okBefore = at(findChild(okCancel, "okButton"))

            verify(shellProbe.peerWriteZonePair(0, true, data.writes))
            tryVerify(function() { return shellProbe.unitZonePair(0) && shellProbe.mixerConfigurationTold()
                                   && test.zoneTellings > 0 }, 60000)
            verify(popup.opened)
            verify(popup.visible)
            tryVerify(function() { return peers.value }, 60000)
            verify(mine.value)
            verify(!shellProbe.unitZonePair(1))
            var notice = findChild(popup.contentItem, "changedElsewhereText")
            verify(notice)
            compare(notice.text, "Another user changed the zone configuration; your changes are kept.")
            verifyPending(mine, true)
            verifyPending(peers, false)
            waitForRendering(popup.contentItem)
            compare(at(peers), gridBefore)
            compare(at(findChild(okCancel, "okButton")), okBefore)
            if (data.writes > 1) {
                grabAt(1024, 768, "pairDialogs_zones_1024x768")
                grabAt(900, 750, "pairDialogs_zones_900x750")
                var tabs = findChild(popup.contentItem, "zoneTabs")
                tabs.currentIndex = 1
                grabAt(900, 750, "pairDialogs_zoneWays_900x750")
                tabs.currentIndex = 0
            }

            mouseClick(findChild(findChild(popup.contentItem, "zonesOKCancel"), "okButton"))
            tryCompare(popup, "visible", false, 60000)
            tryVerify(function() { return shellProbe.unitZonePair(1) }, 60000)
            tryVerify(function() { return systemManager.zonesStereoConfig()[1] && !systemManager.isBusy }, 60000)
            verify(shellProbe.unitZonePair(0))
        }

        // A crossover choice on zone 2 that another user's pairing of 1/2
        // makes a right half cannot apply (a pair takes its left zone's
        // ways): the dialog says so, and no longer says all is kept.
        function test_zonesDroppedWaysSaid() {
            verify(systemManager.numberOfZones >= 4)
            var popup = openDialog("zonesButton", "zonesConfig")
            findChild(popup.contentItem, "zoneTabs").currentIndex = 1
            var combo = findChild(popup.contentItem, "wayCombo1")
            tryVerify(function() { return combo.visible }, 60000)
            // The ways grid lays out on the next frame.
            waitForRendering(popup.contentItem)
            mouseClick(combo)
            tryVerify(function() { return combo.comboPopup && combo.comboPopup.opened }, 60000)
            mouseClick(findChild(combo.comboPopup.contentItem, "comboCell1"))
            tryVerify(function() { return !combo.comboPopup.visible }, 60000)
            compare(combo.currentIndex, 1)
            verify(combo.parent.pending)
            verify(findChild(combo, "pendingMark").visible)
            grabAt(1024, 768, "pairDialogs_zoneWaysPending_1024x768")
            var dropped = findChild(popup.contentItem, "droppedChoicesText")
            compare(dropped.text, "")
            var okCancel = findChild(popup.contentItem, "zonesOKCancel")
            var okBefore = at(findChild(okCancel, "okButton"))
            var waysBefore = at(findChild(popup.contentItem, "wayCombo0"))

            verify(shellProbe.peerWriteZonePair(0, true, 1))
            tryVerify(function() { return shellProbe.unitZonePair(0) && shellProbe.mixerConfigurationTold()
                                   && test.zoneTellings > 0 }, 60000)
            tryCompare(dropped, "text", "Your crossover choice for zone 2 no longer applies: zones 1/2 are now a pair.",
                       60000)
            compare(findChild(popup.contentItem, "changedElsewhereText").text,
                    "Another user changed the zone configuration; your other changes are kept.")
            verify(!combo.visible)
            waitForRendering(popup.contentItem)
            compare(at(findChild(okCancel, "okButton")), okBefore)
            compare(at(findChild(popup.contentItem, "wayCombo0")), waysBefore)
            grabAt(1024, 768, "pairDialogs_zoneWaysDropped_1024x768")
            grabAt(900, 750, "pairDialogs_zoneWaysDropped_900x750")
        }

        // Pair 1/2 of the dialog's kind paired on the unit, and its telling
        // handled.
        function unitPairsFirst(zones) {
            if (zones)
                verify(shellProbe.peerWriteZonePair(0, true, 1))
            else
                verify(shellProbe.peerWriteInputPair(0, true, 1))
            tryVerify(function() {
                var pairs = zones ? systemManager.zonesStereoConfig() : systemManager.inputsStereoConfig()
                return pairs[0] && !systemManager.isBusy && shellProbe.mixerConfigurationTold()
            }, 60000)
        }
        // The legend's swatches as shown, each with its fill, its outline
        // (none: undefined) and whether it bears the pending dot.
        function swatchesOf(legend) {
            var found = []
            for (var i = 0; i < legend.children.length; ++i) {
                var c = legend.children[i]
                if (!c.visible || c.border === undefined || c.width !== 26)
                    continue
                found.push({ fill: c.color, outline: c.border.width > 0 ? c.border.color : undefined,
                             dot: c.children.length > 0 && c.children[0].visible })
            }
            return found
        }
        // A pair button's look has its swatch in the legend: the same fill,
        // outlined in the button's frame colour where the button is unlit,
        // and the dot where the button has its pending mark.
        function verifyInLegend(legend, button, what) {
            var lit = button.value
            var dot = findChild(button, "pendingMark").visible
            var swatches = swatchesOf(legend)
            for (var i = 0; i < swatches.length; ++i) {
                var w = swatches[i]
                if (Qt.colorEqual(w.fill, button.normalRectColour) && w.dot === dot
                        && (lit ? w.outline === undefined
                                : w.outline !== undefined && Qt.colorEqual(w.outline, button.borderRectColour)))
                    return
            }
            fail("no legend entry for " + what + " (" + (lit ? "lit " : "outlined ") + button.normalRectColour + "/"
                 + button.borderRectColour + (dot ? ", marked" : "") + ") among " + JSON.stringify(swatches))
        }

        function test_legendTellsEveryLook_data() {
            return [
                {tag: "input stereos", zones: false},
                {tag: "zones configuration", zones: true},
            ]
        }
        // Every look a pair button takes beside the plain one is in the
        // dialog's legend: paired on the unit, the user's pending pair and
        // the user's pending unpair.
        function test_legendTellsEveryLook(data) {
            unitPairsFirst(data.zones)
            var popup = data.zones ? openDialog("zonesButton", "zonesConfig")
                                   : openDialog("inputStereosButton", "inputStereosPopup")
            var prefix = data.zones ? "zonePair" : "stereoPair"
            var legend = findChild(popup.contentItem, "pendingLegendText").parent
            var first = findChild(popup.contentItem, prefix + "0")
            var second = findChild(popup.contentItem, prefix + "1")
            tryVerify(function() { return first.value }, 60000)
            verifyPending(first, false)
            verifyInLegend(legend, first, "a pair on the unit")
            mouseClick(first)
            mouseClick(second)
            verify(!first.value)
            verify(second.value)
            verifyPending(first, true)
            verifyPending(second, true)
            verifyInLegend(legend, second, "a pending pair")
            verifyInLegend(legend, first, "a pending unpair")
            waitForRendering(popup.contentItem)
            grabAt(1024, 768, "pairDialogs_legend_" + (data.zones ? "zones" : "inputs") + "_1024x768")
            grabAt(900, 750, "pairDialogs_legend_" + (data.zones ? "zones" : "inputs") + "_900x750")
            // Whole inside the dialog at the window's smallest.
            var r = legend.mapToItem(popup.contentItem, 0, 0, legend.width, legend.height)
            verify(r.x >= 0 && r.x + r.width <= popup.contentItem.width,
                   "legend at " + r.x + ".." + (r.x + r.width) + " in " + popup.contentItem.width)
        }

        function test_zoneWaysMarkPendingPairs_data() {
            return [
                {tag: "pair 3/4 made", unitPaired: false, click: 1, cells: [2], hidden: [3]},
                {tag: "pair 1/2 undone", unitPaired: true, click: 0, cells: [0, 1], hidden: []},
            ]
        }
        // On the ways grid a pair made or undone in the dialog shows as it
        // will be (one cell for a pair, two for single zones), marked as
        // the user's change until OK applies it.
        function test_zoneWaysMarkPendingPairs(data) {
            if (data.unitPaired)
                unitPairsFirst(true)
            var popup = openDialog("zonesButton", "zonesConfig")
            mouseClick(findChild(popup.contentItem, "zonePair" + data.click))
            var tabs = findChild(popup.contentItem, "zoneTabs")
            tabs.currentIndex = 1
            waitForRendering(popup.contentItem)
            for (var i = 0; i < data.cells.length; ++i) {
                var combo = findChild(popup.contentItem, "wayCombo" + data.cells[i])
                verify(combo.visible, "zone " + (data.cells[i] + 1) + "'s cell")
                verify(findChild(combo, "pendingMark").visible, "zone " + (data.cells[i] + 1) + "'s cell not pending")
            }
            for (i = 0; i < data.hidden.length; ++i)
                verify(!findChild(popup.contentItem, "wayCombo" + data.hidden[i]).visible)
            // The zones left alone are not marked.
            verify(!findChild(findChild(popup.contentItem, "wayCombo4"), "pendingMark").visible)
            grabAt(1024, 768, "pairDialogs_waysPendingPair_" + data.click + "_1024x768")
            tabs.currentIndex = 0
            mouseClick(findChild(findChild(popup.contentItem, "zonesOKCancel"), "okButton"))
            tryCompare(popup, "visible", false, 60000)
            tryVerify(function() {
                return systemManager.zonesStereoConfig()[data.click] === !data.unitPaired && !systemManager.isBusy
            }, 60000)
            // Applied, the cells are the unit's, unmarked.
            popup = openDialog("zonesButton", "zonesConfig")
            tabs.currentIndex = 1
            waitForRendering(popup.contentItem)
            for (i = 0; i < data.cells.length; ++i)
                verify(!findChild(findChild(popup.contentItem, "wayCombo" + data.cells[i]), "pendingMark").visible)
            tabs.currentIndex = 0
        }
    }
}
