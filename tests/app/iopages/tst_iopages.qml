import QtQuick 2.15
import QtTest 1.15
import Tamarind 1.0
import TamarindComponents 1.0
import "qrc:/"

// The I/O patch page, its grid view and header pop-up, and the direct
// outputs page, offline: mouse gestures and keys reach the channel mapper
// and the unit's objects, and what the unit reports moves the pages.
Item {
    id: root
    width: 1100
    height: 800

    Rectangle { anchors.fill: parent; color: "black" }

    IOForm { id: ioPage; anchors.fill: parent; visible: false }
    DirectOutForm { id: directOutPage; anchors.fill: parent; visible: false }

    TestCase {
        id: test
        name: "IOPages"
        when: windowShown

        readonly property int zones: 4
        readonly property var grid: findChild(ioPage, "ioGridControl")
        readonly property var unassigned: [1, 0]

        function show(item) {
            ioPage.visible = item === ioPage
            directOutPage.visible = item === directOutPage
            wait(0)
        }
        // Centre of a cell, or of a header (row or column -1), in root.
        function cellPoint(row, column) {
            var s = grid.gridScale
            var x = column < 0 ? grid._titleWidth + grid.leftAxisWidth / 2
                  : grid.gridLeft + ((column + 0.5) * grid.cellWidth - grid.unscaledOffsetX) * s
            var y = row < 0 ? grid._titleHeight + grid.topAxisHeight / 2
                  : grid.gridTop + ((row + 0.5) * grid.cellWidth - grid.unscaledOffsetY) * s
            return grid.mapToItem(root, x, y)
        }
        function clearOutputs(first, last) {
            for (var d = first; d <= last; ++d)
                if (ioSupport.sourceFor(4, d)[0] !== 1)
                    verify(ioSupport.patch(4, d, 1, 0))
            tryVerify(function() {
                for (var d = first; d <= last; ++d)
                    if (grid.interfaceObject.valueAt(0, d) || grid.interfaceObject.valueAt(1, d))
                        return false
                return true
            }, 60000)
        }
        // A drag from one cell to another with Shift held by a real key.
        function shiftDrag(from, to, releaseShiftFirst) {
            keyPress(Qt.Key_Shift, Qt.ShiftModifier)
            tryCompare(systemManager, "shiftKeyDown", true, 60000)
            var a = cellPoint(from[0], from[1])
            var b = cellPoint(to[0], to[1])
            mousePress(root, a.x, a.y, Qt.LeftButton, Qt.ShiftModifier)
            ioSupport.moveMouse(root, (a.x + b.x) / 2, (a.y + b.y) / 2, Qt.ShiftModifier)
            ioSupport.moveMouse(root, b.x, b.y, Qt.ShiftModifier)
            verify(grid.previewPoints.length > 0)
            if (releaseShiftFirst) {
                keyRelease(Qt.Key_Shift, Qt.NoModifier)
                tryCompare(systemManager, "shiftKeyDown", false, 60000)
                mouseRelease(root, b.x, b.y, Qt.LeftButton)
            } else {
                mouseRelease(root, b.x, b.y, Qt.LeftButton, Qt.ShiftModifier)
                keyRelease(Qt.Key_Shift, Qt.NoModifier)
                tryCompare(systemManager, "shiftKeyDown", false, 60000)
            }
        }
        function countChildren(parent, prefix) {
            var n = 0
            while (findChild(parent, prefix + n))
                ++n
            return n
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            var pairs = []
            for (var i = 0; i < 32; ++i)
                pairs.push(false)
            var ways = []
            for (i = 0; i < 64; ++i)
                ways.push(0)
            ioSupport.markSettingsCarry()
            systemManager.setZonesConfig(zones, pairs, ways)
            tryVerify(function() { return systemManager.numberOfZones === zones && !systemManager.isBusy }, 60000)
            tryVerify(function() { return ioSupport.settingsCarried() }, 60000)
            // Inputs 3 and 4 a stereo pair.
            pairs[1] = true
            systemManager.setInputsStereoConfig(pairs)
            tryVerify(function() { return systemManager.inputChannelBackend(3).isStereoRHS }, 60000)
            var observer = ioSupport.observer
            observer.subscribe("Output Socket Polarity", 4096 + 2)
            observer.subscribe("Global Direct Outputs", 4096)
            observer.subscribe("Direct Output, Input Channel 05", 4097)
            observer.subscribe("Direct Output, Input Channel 41", 4097)
            tryVerify(function() { return ioSupport.builderIdle() }, 60000)
        }
        function cleanupTestCase() {
            show(null)
            clearOutputs(0, 11)
            var pairs = []
            for (var i = 0; i < 32; ++i)
                pairs.push(false)
            systemManager.setInputsStereoConfig(pairs)
            tryVerify(function() { return !systemManager.inputChannelBackend(3).isStereoRHS }, 60000)
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            compare(ioSupport.qmlWarnings(), 0)
        }
        function init() {
            show(ioPage)
            findChild(ioPage, "ioType_0").clicked()
            findChild(ioPage, "zoneTarget_0").clicked()
            grid.resetOrigin()
            grid.gridScale = 1
            tryVerify(function() { return grid.interfaceObject && grid.interfaceObject.showing }, 60000)
            compare(grid.numberOfRows, zones)
            compare(grid.numberOfColumns, 12)
        }

        // The zone page at start: three zone targets and five input sources
        // in the normal application.
        function test_selectionRows() {
            compare(systemManager.isDebugApp, false)
            compare(countChildren(ioPage, "zoneTarget_"), 3)
            compare(countChildren(ioPage, "inputSource_"), 5)
            compare(findChild(ioPage, "zoneTargetRow").visible, true)
            compare(grid.topAxisLabel, "Local Outputs")
            compare(grid.leftAxisLabel, "Zones")
            findChild(ioPage, "ioType_3").clicked()
            compare(findChild(ioPage, "inputSourceRow").visible, true)
            compare(grid.leftAxisLabel, "Input Channels")
            findChild(ioPage, "inputSource_4").clicked()
            compare(grid.topAxisLabel, "SigGen")
            compare(grid.numberOfColumns, 8)
        }

        // A press that moves 16 pixels is a pan, not a click.
        function test_panIsNoClick() {
            clearOutputs(0, 0)
            var a = cellPoint(0, 0)
            mousePress(root, a.x, a.y)
            mouseMove(root, a.x - 8, a.y)
            compare(grid.unscaledOffsetX, 0)
            mouseMove(root, a.x - 16, a.y)
            compare(grid.unscaledOffsetX, 16)
            mouseRelease(root, a.x - 16, a.y)
            compare(ioSupport.sourceFor(4, 0), unassigned)
            // Less than half a cell away from the origin snaps back.
            compare(grid.unscaledOffsetX, 0)
            // A plain click patches.
            mouseClick(root, a.x, a.y)
            compare(ioSupport.sourceFor(4, 0), [9, 0])
            tryVerify(function() { return grid.interfaceObject.valueAt(0, 0) }, 60000)
            clearOutputs(0, 0)
        }

        // Down one output column: one point; across a zone's row: one point
        // per column; a slope of 1.5 becomes an exact diagonal.
        function test_shiftLines_data() {
            return [
                { tag: "down a column", from: [0, 2], to: [3, 2], patched: [[0, 2]] },
                { tag: "across a row", from: [1, 0], to: [1, 3], patched: [[1, 0], [1, 1], [1, 2], [1, 3]] },
                { tag: "slope 1.5", from: [0, 4], to: [2, 7], patched: [[0, 4], [1, 5], [2, 6], [3, 7]] },
            ]
        }
        function test_shiftLines(data) {
            clearOutputs(0, 11)
            shiftDrag(data.from, data.to, false)
            var expected = {}
            for (var i = 0; i < data.patched.length; ++i)
                expected[data.patched[i][1]] = data.patched[i][0]
            for (var d = 0; d < 12; ++d) {
                var source = ioSupport.sourceFor(4, d)
                if (expected[d] !== undefined)
                    compare(source, [9, expected[d]], "output " + (d + 1))
                else
                    compare(source, unassigned, "output " + (d + 1))
            }
        }

        // Shift let go before the button: nothing is patched.
        function test_shiftReleasedFirst() {
            clearOutputs(8, 10)
            shiftDrag([0, 8], [0, 10], true)
            for (var d = 8; d <= 10; ++d)
                compare(ioSupport.sourceFor(4, d), unassigned)
            compare(grid.previewPoints.length, 0)
        }

        function test_zoomBounds() {
            // The Tandem outputs: 128 columns, more than fit.
            findChild(ioPage, "zoneTarget_1").clicked()
            compare(grid.numberOfColumns, 128)
            verify(grid.minZoom < 0.5)
            var p = cellPoint(1, 1)
            for (var i = 0; i < 20; ++i)
                mouseWheel(root, p.x, p.y, 0, 120)
            compare(grid.gridScale, 1)
            for (i = 0; i < 80; ++i)
                mouseWheel(root, p.x, p.y, 0, -120)
            verify(grid.gridScale >= 0.05)
            compare(grid.gridScale, grid.minZoom)
            // With Ctrl the cell under the pointer stays under it.
            mouseWheel(root, p.x, p.y, 0, 240)
            var before = grid.gridScale
            keyPress(Qt.Key_Control, Qt.ControlModifier)
            tryCompare(systemManager, "controlKeyDown", true, 60000)
            var q = cellPoint(2, 3)
            var cellX = ((q.x - grid.mapToItem(root, grid.gridLeft, 0).x) / grid.gridScale + grid.unscaledOffsetX)
            mouseWheel(root, q.x, q.y, 0, 120, Qt.NoButton, Qt.ControlModifier)
            keyRelease(Qt.Key_Control, Qt.NoModifier)
            tryCompare(systemManager, "controlKeyDown", false, 60000)
            verify(grid.gridScale > before)
            var after = ((q.x - grid.mapToItem(root, grid.gridLeft, 0).x) / grid.gridScale + grid.unscaledOffsetX)
            fuzzyCompare(after, cellX, 0.5)
        }

        // An output column header opens the pop-up with that output; its
        // Polarity toggle reaches the unit. A zone row header opens nothing.
        function test_headerPopup() {
            clearOutputs(2, 2)
            verify(ioSupport.patch(4, 2, 9, 2))
            tryVerify(function() { return grid.interfaceObject.valueAt(2, 2) }, 60000)
            var popup = findChild(ioPage, "ioPopup")
            var h = cellPoint(-1, 2)
            mouseClick(root, h.x, h.y)
            tryCompare(popup, "opened", true, 60000)
            compare(findChild(popup.contentItem, "ioPopupTitle").text, "Local Output 3")
            compare(findChild(popup.contentItem, "ioPopupInfo").text, "Assigned to:\nZone 3")
            var polarity = findChild(popup.contentItem, "ioPopupPolarity")
            verify(polarity.visible)
            compare(polarity.text, "Polarity")
            compare(findChild(popup.contentItem, "ioPopupMicPre").visible, false)
            var was = polarity.value
            mouseClick(polarity)
            tryCompare(polarity, "value", !was, 60000)
            tryVerify(function() { return String(ioSupport.lastPayload(4096 + 2)) === String([was ? 0 : 1]) }, 60000)
            mouseClick(polarity)
            tryCompare(polarity, "value", was, 60000)
            mouseClick(findChild(popup.contentItem, "ioPopupClose"))
            tryCompare(popup, "visible", false, 60000)

            var r = cellPoint(1, -1)
            mouseClick(root, r.x, r.y)
            wait(50)
            compare(popup.visible, false)
            clearOutputs(2, 2)
        }

        // The direct outputs: one strip for a stereo pair, its fader on the
        // unit's direct output; the source combo writes and follows 4096.
        function test_directOutputs() {
            show(directOutPage)
            var pairStrip = findChild(directOutPage, "directOutStrip_2")
            verify(pairStrip.visible)
            compare(findChild(pairStrip, "directOutStripName").text.split("\n")[0], "3/4")
            compare(findChild(directOutPage, "directOutStrip_3").visible, false)
            var strip = findChild(directOutPage, "directOutStrip_4")
            systemManager.inputChannelBackend(4).becameVisible(false)
            tryVerify(function() { return ioSupport.inputLinked(4) && ioSupport.builderIdle() }, 60000)
            var fader = findChild(strip, "directOutFader")
            // Another client puts the level at -12 dB first, so that the
            // fader's move is a change whatever the unit kept.
            ioSupport.observer.setUWORD("Direct Output, Input Channel 05", 4097, 0x7400)
            tryCompare(fader.driver, "networkValue", 0x7400, 60000)
            fader.setDriverValue(0.9)
            verify(fader.driver.networkValue !== 0x7400)
            tryVerify(function() {
                var v = fader.driver.networkValue
                return String(ioSupport.lastPayload(4097)) === String([v >> 8, v & 255])
            }, 60000)

            var combo = findChild(directOutPage, "directOutSourceCombo")
            compare(combo.model.length, 7)
            combo.currentIndex = 5
            combo.activated()
            tryVerify(function() { return String(ioSupport.lastPayload(4096)) === "6" }, 60000)
            ioSupport.observer.setUBYTE("Global Direct Outputs", 4096, 4)
            tryCompare(combo, "currentIndex", 3, 60000)
            compare(systemManager.directOutFormBackend.sourceIndex, 3)

            // Follow all hides the two follow rows.
            var followAll = findChild(directOutPage, "followAllToggle")
            if (followAll.value)
                mouseClick(followAll)
            tryCompare(findChild(directOutPage, "followFaderRow"), "visible", true, 60000)
            mouseClick(followAll)
            tryCompare(findChild(directOutPage, "followFaderRow"), "visible", false, 60000)
            compare(findChild(directOutPage, "followMuteRow").visible, false)
            mouseClick(followAll)
            tryCompare(findChild(directOutPage, "followMuteRow"), "visible", true, 60000)
        }

        // Only the strips in view (and one either side) make a fader and
        // level; a strip scrolled into view makes them on its own
        // channel's direct output, and the strips scrolled out drop theirs.
        // Another client's pairing while strip 22 stands at the view's left:
        // the view keeps it there (its pair's, when it became a right half)
        // wherever the pairing moved it.
        function test_directOutputsKeepTheirPlaceThroughPairing_data() {
            return [
                { tag: "pairs 1/2, before it", pair: 0, shown: 21 },
                { tag: "pairs 39/40, after it", pair: 19, shown: 21 },
                { tag: "pairs 21/22, its own", pair: 10, shown: 20 }
            ]
        }
        function test_directOutputsKeepTheirPlaceThroughPairing(data) {
            show(directOutPage)
            directOutPage.scrollHome()
            var flick = findChild(directOutPage, "directOutStripsView")
            var steps = 0
            for (var i = 0; i < 21; ++i)
                if (findChild(directOutPage, "directOutStrip_" + i).visible)
                    ++steps
            directOutPage.scrollToStrip(steps)
            compare(flick.contentX, findChild(directOutPage, "directOutStrip_21").x)
            var right = systemManager.inputChannelBackend(2 * data.pair + 1)
            try {
                ioSupport.observer.setUBYTE("Mixer Configuration", 0x1001 + data.pair, 1)
                tryVerify(function() { return right.isStereoRHS }, 60000)
                waitForRendering(directOutPage)
                compare(flick.contentX, findChild(directOutPage, "directOutStrip_" + data.shown).x)
            } finally {
                ioSupport.observer.setUBYTE("Mixer Configuration", 0x1001 + data.pair, 0)
                tryVerify(function() { return !right.isStereoRHS }, 60000)
                directOutPage.scrollHome()
            }
        }

        function test_directOutputsControlsInViewOnly() {
            show(directOutPage)
            directOutPage.scrollHome()
            var flick = findChild(directOutPage, "directOutStripsView")
            var near = findChild(directOutPage, "directOutStrip_2")
            var far = findChild(directOutPage, "directOutStrip_40")
            verify(far.visible)
            verify(findChild(near, "directOutFader"))
            compare(far.fader, null)
            compare(findChild(far, "directOutFader"), null)
            compare(findChild(far, "directOutLevel"), null)

            var steps = 0
            for (var i = 0; i < 40; ++i)
                if (findChild(directOutPage, "directOutStrip_" + i).visible)
                    ++steps
            directOutPage.scrollToStrip(steps)
            compare(flick.contentX, far.x)
            var fader = findChild(far, "directOutFader")
            verify(fader)
            verify(far.fader === fader)
            verify(fader.driver === systemManager.inputChannelBackend(40).directOutLevelDriver)
            verify(findChild(far, "directOutLevel").driver === fader.driver)
            // The loader drops the strip's controls on the next turn of
            // the event loop.
            compare(near.fader, null)
            tryVerify(function() { return findChild(near, "directOutFader") === null }, 60000)

            systemManager.inputChannelBackend(40).becameVisible(false)
            tryVerify(function() { return ioSupport.inputLinked(40) && ioSupport.builderIdle() }, 60000)
            ioSupport.observer.setUWORD("Direct Output, Input Channel 41", 4097, 0x7400)
            tryCompare(fader.driver, "networkValue", 0x7400, 60000)
            // Not the level the other test leaves on input 5, so that only
            // this channel's own write matches.
            fader.setDriverValue(0.8)
            verify(fader.driver.networkValue !== 0x7400)
            tryVerify(function() {
                var v = fader.driver.networkValue
                return String(ioSupport.lastPayload(4097)) === String([v >> 8, v & 255])
            }, 60000)

            directOutPage.scrollHome()
            compare(far.fader, null)
            tryVerify(function() { return findChild(far, "directOutFader") === null }, 60000)
            verify(findChild(near, "directOutFader"))
        }
    }
}
