import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import Tamarind 1.0
import TamarindComponents 1.0
import "qrc:/"

// The "Channels" and "Assign" frames offline with their zones, source
// selector and control-group pages: edits reach the unit's objects, and the
// unit's values come back.
Item {
    id: root
    width: 1400
    height: 900

    ChannelForm { id: channels; anchors.fill: parent; visible: false }
    // The main window's tab bar, as Root.qml makes it: the Channels page
    // has the window's height less this bar and the 35 px logo bar.
    TamarindTabBar {
        id: mainTabBar
        visible: false
        font.pixelSize: 17
        TabButton { text: "Connection" }
    }
    OverviewForm { id: overview; anchors.fill: parent; visible: false }

    TestCase {
        id: test
        name: "ChannelPages"
        when: windowShown

        readonly property int zones: 8
        readonly property var zonesPage: channels.zonesPage

        function lastOf(list) { return list.length > 0 ? list[list.length - 1] : -1 }
        function byText(item, text) {
            if (item.text === text)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = byText(item.children[i], text)
                if (found)
                    return found
            }
            return null
        }
        function typeText(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i] === " " ? Qt.Key_Space : text[i])
        }
        function click(item) {
            var p = item.mapToItem(root, item.width / 2, item.height / 2)
            mouseClick(root, p.x, p.y)
        }
        function flags(pairs) {
            var list = []
            for (var i = 0; i < 32; ++i)
                list.push(pairs.indexOf(i) >= 0)
            return list
        }
        function ways(entries) {
            var list = []
            for (var i = 0; i < 64; ++i)
                list.push(entries[i] !== undefined ? entries[i] : 0)
            return list
        }
        // Waits as well for the unit's recall of the settings it carried
        // across the change, which would put back what a test writes.
        function configureZones(count, pairs, wayCounts) {
            channelSupport.markSettingsCarry()
            systemManager.setZonesConfig(count, flags(pairs), ways(wayCounts))
            tryVerify(function() {
                var stereo = systemManager.zonesStereoConfig()
                for (var i = 0; i < 32; ++i)
                    if (stereo[i] !== (pairs.indexOf(i) >= 0))
                        return false
                return systemManager.numberOfZones === count && !systemManager.isBusy
            }, 60000)
            tryVerify(function() { return channelSupport.settingsCarried() }, 60000)
        }
        function zoneStripIndex(zone) {
            var list = systemManager.zoneChannelBackendsNoRHS
            for (var i = 0; i < list.length; ++i)
                if (list[i].channelNumber === zone)
                    return i
            return -1
        }
        function showZone(zone, tab) {
            channels.visible = true
            overview.visible = false
            channels.goToZoneStrip(zone, tab)
            tryVerify(function() { return zonesPage.selectedChannel && zonesPage.selectedChannel.channelNumber === zone }, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            var editor = findChild(zonesPage, "zoneEditorLoader")
            tryVerify(function() { return editor.item !== null }, 60000)
            // Positioners lay out on the next frame.
            waitForRendering(root)
            return editor.item
        }
        function namedUnder(item, name, found) {
            if (item.objectName === name)
                found.push(item)
            for (var i = 0; i < item.children.length; ++i)
                namedUnder(item.children[i], name, found)
            return found
        }
        function sceneRect(item) {
            var p = item.mapToItem(null, 0, 0)
            return Qt.rect(p.x, p.y, item.width, item.height)
        }
        function overlaps(a, b) {
            return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
        }
        function inside(item, outer) {
            for (var up = item; up; up = up.parent)
                if (up === outer)
                    return true
            return false
        }
        // The limiter dialog's threshold, its title and edit, stands clear
        // of the output meters' scale at the dialog's right.
        function checkThresholdClear(popup) {
            var form = popup.form
            var edit = findChild(form, "limiterThreshold")
            var parts = [edit.parent.children[0], edit]
            compare(parts[0].text, "Threshold")
            var labels = namedUnder(popup.contentItem, "scaleLabel", []).filter(function(label) {
                return label.visible && !inside(label, form)
            })
            verify(labels.length > 0)
            for (var i = 0; i < parts.length; ++i)
                for (var j = 0; j < labels.length; ++j)
                    verify(!overlaps(sceneRect(parts[i]), sceneRect(labels[j])),
                           (form.stereo ? "pair: " : "mono: ") + (i === 0 ? "title" : "edit")
                           + " over the scale's \"" + labels[j].text.trim() + "\"")
        }
        function openedSelection() {
            var selection = findChild(zonesPage, "zoneGridSelection")
            tryCompare(selection, "opened", true, 60000)
            return selection
        }

        function initTestCase() {
            // Both frames go back to their first tab when the connection
            // status changes; without a unit the assign page shows no page.
            channels.currentTab = 2
            overview.currentTab = 3
            overview.visible = true
            verify(!findChild(overview, "ioForm").visible)
            verify(!findChild(overview, "rtaForm").visible)
            verify(findChild(overview, "overviewTabBar").visible)
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            compare(channels.currentTab, 0)
            compare(overview.currentTab, 0)
            verify(findChild(overview, "ioForm").visible)
            overview.visible = false
            configureZones(zones, [], {})
            var observer = channelSupport.observer
            observer.subscribe("Source Select Controller 03", 4096)
            observer.subscribe("Source Select Controller 03", 4117)
            observer.subscribe("Source Select Controller 03", 4157)
            observer.subscribe("Source Select Controller 03", 4160)
            observer.subscribe("Mixer", 0x7202)
            observer.subscribe("Mixer", 0x7285)
            observer.subscribe("Mixer", 0x5000 + 1 * 64 + 4)
            observer.subscribe("Mixer", 0x2000 + 1 * 64 + 4)
            tryVerify(function() { return channelSupport.builderIdle() }, 60000)
        }
        function cleanupTestCase() {
            channels.visible = false
            overview.visible = true
            channels.currentTab = 1
            overview.currentTab = 2
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            compare(channels.currentTab, 0)
            compare(overview.currentTab, 0)
            verify(!findChild(overview, "ioForm").visible)
            verify(!findChild(overview, "assignsForm").visible)
            compare(channelSupport.qmlWarnings(), 0)
        }

        function test_1_sourceSelectorPage() {
            var page = showZone(2, 1)
            var selector = systemManager.zoneChannelBackend(2).sourceSelector
            selector.resetAll()
            tryCompare(selector.sourcesList, "count", 0, 60000)
            verify(!findChild(page, "currentSourceRow").visible)
            verify(!findChild(page, "sourceSelectorSettings").visible)

            // A fade time typed in seconds travels in 20 ms steps.
            var fadeIn = findChild(page, "fadeInEdit")
            mouseClick(fadeIn)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            typeText("1 s")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return lastOf(channelSupport.observer.received(4157)) === 50 }, 60000)

            // Input index 1 added through the pop-up: entry 0 in use, an
            // input, number 1.
            click(findChild(page, "addSourcesButton"))
            var selection = openedSelection()
            click(findChild(selection.contentItem, "toggle1"))
            click(findChild(selection.contentItem, "selectionOk"))
            tryCompare(selection, "visible", false, 60000)
            tryVerify(function() { return channelSupport.lastPayload(4096).slice(0, 4).join(",") === "1,0,0,1" }, 60000)
            tryCompare(selector.sourcesList, "count", 1, 60000)
            waitForRendering(root)
            verify(findChild(page, "currentSourceRow").visible)
            var settings = findChild(page, "sourceSelectorSettings")
            verify(settings.visible)
            compare(findChild(settings, "channelKindText").text, "Input:")
            verify(findChild(settings, "onLevelRow").visible)

            // Renaming the source writes the name of place 0.
            var before = channelSupport.payloadCount(4117)
            var nameField = findChild(findChild(settings, "sourceNameEdit"), "nameInput")
            mouseClick(nameField)
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_X)
            tryVerify(function() { return channelSupport.payloadCount(4117) > before }, 60000)
            keyClick(Qt.Key_Return)

            // A preset and an all-off source.
            selector.gridItemsChosen(1, [0])
            selector.gridItemsChosen(0, [0xFFFF, 0])
            tryCompare(selector.sourcesList, "count", 3, 60000)
            var list = findChild(page, "sourcesList")
            list.currentIndex = 1
            compare(findChild(settings, "channelKindText").text, "Preset:")
            verify(!findChild(settings, "onLevelRow").visible)
            verify(findChild(settings, "channelButton").visible)
            list.currentIndex = 2
            compare(findChild(settings, "channelKindText").text, "All Off")
            verify(!findChild(settings, "channelButton").visible)
            verify(!findChild(settings, "onLevelRow").visible)

            // The current source chosen on the combo box.
            var combo = findChild(page, "currentSourceCombo")
            mouseClick(combo)
            tryVerify(function() { return combo.comboPopup && combo.comboPopup.opened }, 60000)
            mouseClick(findChild(combo.comboPopup.contentItem, "comboGrid").children[1])
            tryVerify(function() { return lastOf(channelSupport.observer.receivedUBYTE(4160)) === 1 }, 60000)

            // A full list disables both add buttons.
            var items = []
            for (var i = 2; i < 40; ++i)
                items.push(0, i)
            selector.gridItemsChosen(0, items)
            tryCompare(selector.sourcesList, "count", 20, 60000)
            verify(!findChild(page, "addSourcesButton").enabled)
            verify(!findChild(page, "addPresetsButton").enabled)
            selector.resetAll()
            tryCompare(selector.sourcesList, "count", 0, 60000)
            verify(!findChild(page, "sourceSelectorSettings").visible)
        }

        function test_2_pairsAndRouting() {
            configureZones(zones, [1], {})
            channels.visible = true
            channels.currentTab = 1
            waitForRendering(root)
            compare(systemManager.zoneChannelBackendsNoRHS.length, zones - 1)
            var strip = null
            tryVerify(function() { strip = findChild(zonesPage, "zoneStrip2"); return strip !== null }, 60000)
            compare(strip.numberText, "3/4:")

            // Four inputs routed into the pair: three names show.
            for (var i = 0; i < 4; ++i)
                channelSupport.observer.setUBYTE("Mixer", 0x5000 + (8 + i) * 64 + 2, 1)
            tryVerify(function() { return systemManager.zoneChannelBackend(2).allActiveCrosspoints.length >= 4 }, 60000)
            tryVerify(function() { return strip.routingNames.length === 3 }, 60000)
            for (i = 0; i < 4; ++i)
                channelSupport.observer.setUBYTE("Mixer", 0x5000 + (8 + i) * 64 + 2, 0)

            // The level editor of the pair shows the balance, which moves
            // the unit's balance of zone 2.
            var editor = showZone(2, 10)
            var balance = findChild(editor, "balanceSlider")
            verify(balance.visible)
            var before = channelSupport.observer.received(0x7202).length
            mouseDrag(balance, balance.width / 2, balance.height / 2, balance.width / 3, 0)
            tryVerify(function() { return channelSupport.observer.received(0x7202).length > before }, 60000)

            // A new zone count returns the page to the list.
            zonesPage.backToList()
            configureZones(zones, [], {})
            showZone(3, 0)
            configureZones(zones - 1, [], {})
            tryCompare(zonesPage, "selectedChannel", null, 60000)
            configureZones(zones, [], {})
        }

        // In a zone's view a click on another cell of its strip opens that
        // column's editor; a click on the current one keeps it.
        function test_2b_selectedZoneStripCellsOpenTheirEditors_data() {
            return [
                {tag: "PEQ to compressor", from: 5, to: 7, editor: "zoneCompressorForm"},
                {tag: "compressor to GEQ", from: 7, to: 6, editor: "zoneGeqForm"},
                {tag: "PEQ, its own cell", from: 5, to: 5, editor: "zonePeqForm"},
            ]
        }
        function test_2b_selectedZoneStripCellsOpenTheirEditors(data) {
            showZone(1, data.from)
            var strip = findChild(zonesPage, "selectedZoneStrip")
            click(findChild(strip, "zoneBox" + data.to))
            compare(zonesPage.selectedChannel, systemManager.zoneChannelBackend(1))
            compare(zonesPage.selectedTab, data.to)
            var loader = findChild(zonesPage, "zoneEditorLoader")
            tryVerify(function() { return loader.item && findChild(loader.item, data.editor) !== null
                                   || loader.item && loader.item.objectName === data.editor }, 60000)
            zonesPage.backToList()
        }

        // A zone pairing while zone "zone"'s PEQ editor shows with a band
        // selected: one that leaves the zone alone keeps the view, the
        // editor and the band; one of the zone's own pair shows its new
        // form and says so. Pairs are given by their left zone's pair.
        function test_2c_pairingKeepsTheZoneView_data() {
            return [
                { tag: "pairs 5/6", from: [], to: [2], zone: 0, shown: 0, notice: "" },
                { tag: "unpairs 5/6", from: [2], to: [], zone: 1, shown: 1, notice: "" },
                { tag: "pairs the selected zone 1 with 2", from: [], to: [0], zone: 0, shown: 0,
                  notice: "Zone 1 is now paired with zone 2: showing 1/2" },
                { tag: "pairs the selected zone 2 with 1", from: [], to: [0], zone: 1, shown: 0,
                  notice: "Zone 2 is now paired with zone 1: showing 1/2" },
                { tag: "unpairs the selected 3/4", from: [1], to: [], zone: 2, shown: 2,
                  notice: "Zones 3/4 are no longer paired: showing zone 3" }
            ]
        }
        function test_2c_pairingKeepsTheZoneView(data) {
            configureZones(zones, data.from, {})
            var peq = findChild(showZone(data.zone, 5), "zonePeqForm")
            click(findChild(peq, "bandButton3"))
            compare(peq.graph.selectedBandIndex, 3)
            try {
                configureZones(zones, data.to, {})
                tryVerify(function() { return channelSupport.builderIdle() && !systemManager.isBusy }, 60000)
                waitForRendering(root)
                compare(zonesPage.selectedChannel, systemManager.zoneChannelBackend(data.shown))
                compare(zonesPage.selectedTab, 5)
                var notice = findChild(zonesPage, "zonePairingNotice")
                compare(notice.visible, data.notice !== "")
                compare(notice.text, data.notice)
                verify(findChild(zonesPage, "selectedZoneForm").visible)
                compare(zonesPage.scrollPosition,
                        zonesPage.clampScroll(zoneStripIndex(data.shown) * zonesPage.rowStep))
                var loader = findChild(zonesPage, "zoneEditorLoader")
                if (data.notice === "") {
                    compare(findChild(loader.item, "zonePeqForm"), peq)
                    compare(peq.graph.selectedBandIndex, 3)
                } else {
                    tryVerify(function() { return loader.item && findChild(loader.item, "zonePeqForm") }, 60000)
                    var words = sceneRect(notice)
                    verify(notice.lineCount === 1, notice.lineCount + " lines")
                    verify(sceneRect(loader).y >= words.y + words.height)
                }
            } finally {
                zonesPage.backToList()
                configureZones(zones, [], {})
            }
        }

        function test_3_zoneOutputs() {
            var page = showZone(0, 12)
            tryVerify(function() { return page.outputs.length === 1 }, 60000)
            verify(!findChild(page, "outputName").visible)
            var popup = findChild(page, "outputLimiterPopup")
            click(findChild(page, "limiterBox0"))
            tryCompare(popup, "opened", true, 60000)
            verify(!popup.form.stereo)
            checkThresholdClear(popup)
            popup.close()
            tryCompare(popup, "visible", false, 60000)

            // Zones 2/3 paired with three ways: the right column's buttons
            // open zone 3's pop-ups.
            configureZones(zones, [1], { 2: 3, 3: 3 })
            page = showZone(2, 12)
            tryVerify(function() { return page.outputs.length === 4 }, 60000)
            click(findChild(page, "rightTarget0"))
            var selection = openedSelection()
            compare(selection.model.resultObject(), systemManager.zoneChannelBackend(3))
            selection.close()
            tryCompare(selection, "visible", false, 60000)

            // The limiter of way 2 monitors way 2's limiter point.
            systemManager.monitorXOverPoint(2, 2, MonitorPointEnum.MONITOR_LIMITER)
            var expected = systemManager.monitorPointInfo
            systemManager.monitorClear()
            click(findChild(page, "limiterBox3"))
            popup = findChild(page, "outputLimiterPopup")
            tryCompare(popup, "opened", true, 60000)
            compare(systemManager.monitorPointInfo, expected)
            // A pair's: two meters each side of the curve and at the right.
            verify(popup.form.stereo)
            checkThresholdClear(popup)
            popup.close()
            tryCompare(popup, "visible", false, 60000)
            configureZones(zones, [], {})
        }

        // The Outputs/Limiters editor stays open while the arrows move the
        // selection: it shows the rows, the patch targets and the polarity
        // of the zone selected, never the one before.
        function test_3_zoneOutputsFollowTheArrows() {
            // Zones 1/2 paired with two ways; zone 3 mono.
            configureZones(zones, [0], { 0: 2, 1: 2 })
            var page = showZone(0, 12)
            function shows(zone) {
                var partner = zone.isStereoLHS ? zone.stereoRHSBackend : null
                var outputs = zone.zoneOutputs()
                var targets = zone.zoneOutputTargets()
                var polarity = zone.zoneOutputPolarityDrivers()
                var rightTargets = partner ? partner.zoneOutputTargets() : []
                var rightPolarity = partner ? partner.zoneOutputPolarityDrivers() : []
                if (JSON.stringify(page.outputs) !== JSON.stringify(outputs))
                    return false
                for (var i = 0; i < outputs.length; ++i) {
                    var row = findChild(page, "outputRow" + i)
                    var left = findChild(row, "leftTarget" + i)
                    var right = findChild(row, "rightTarget" + i)
                    var leftPolarity = findChild(row, "leftPolarity" + i)
                    var rightPolarityButton = findChild(row, "rightPolarity" + i)
                    if (!row || !left || left.text !== targets[i] || leftPolarity.driver !== polarity[i]
                            || leftPolarity.visible !== !!polarity[i])
                        return false
                    if (!partner !== !right)
                        return false
                    if (partner && (right.text !== rightTargets[i] || rightPolarityButton.driver !== rightPolarity[i]))
                        return false
                }
                return findChild(page, "outputRow" + outputs.length) === null
            }
            var first = systemManager.zoneChannelBackend(0)
            var third = systemManager.zoneChannelBackend(2)
            compare(first.zoneOutputs().length, 3)
            compare(third.zoneOutputs().length, 1)
            tryVerify(function() { return shows(first) }, 60000)
            verify(channelSupport.grabToFile(zonesPage, "ZoneOutputs-1-2"))
            var steps = [{ button: "zoneDownButton", zone: third, grab: "ZoneOutputs-3" },
                         { button: "zoneUpButton", zone: first, grab: "ZoneOutputs-1-2-again" }]
            for (var s = 0; s < steps.length; ++s) {
                click(findChild(zonesPage, steps[s].button))
                compare(zonesPage.selectedChannel, steps[s].zone)
                compare(findChild(zonesPage, "zoneEditorLoader").item, page)
                tryVerify(function() { return shows(steps[s].zone) }, 60000)
                verify(shows(steps[s].zone), steps[s].grab)
                verify(channelSupport.grabToFile(zonesPage, steps[s].grab))
            }
            configureZones(zones, [], {})
        }

        // A zone's GEQ / PEQ unit in PEQ mode: the strip's column cell and a
        // crossover way's GEQ / PEQ box draw the EQ the editor draws, and
        // moving a band logs no error.
        function test_7_geqUnitInPEQMode() {
            var out = "Band index out of range"
            var before = channelSupport.errorTraces(out)
            verify(before >= 0)
            configureZones(zones, [], { 4: 2 })
            var form = showZone(4, 6)
            var zone = systemManager.zoneChannelBackend(4)
            var bar = findChild(form, "geqTypeBar")
            click(byText(bar, "PEQ"))
            tryVerify(function() { return !zone.geqFormBackend.unitTypeIsGEQ }, 60000)
            var editor = null
            tryVerify(function() {
                editor = findChild(form, "geqPeqForm")
                return editor !== null && editor.graph.backend.hasValues
            }, 60000)
            var cell = null
            tryVerify(function() {
                cell = findChild(findChild(zonesPage, "selectedZoneStrip"), "geqPeqOverview")
                return cell !== null && cell.backend.hasValues
            }, 60000)
            // Band 3 dragged up by a quarter of the graph.
            var graph = editor.graph
            var handle = findChild(graph, "peqDragHandle3")
            var p = handle.mapToItem(root, handle.width / 2, handle.height / 2)
            mousePress(root, p.x, p.y)
            mouseMove(root, p.x, p.y - 10)
            mouseMove(root, p.x, p.y - graph.height / 4)
            mouseRelease(root, p.x, p.y - graph.height / 4)
            function raised(g) {
                return g.backend.zeroYPos - g.backend.bandList[3].graphDragPoint.y > g.height / 8
            }
            tryVerify(function() { return raised(graph) }, 60000)
            tryVerify(function() { return raised(cell) }, 60000)
            // The raised curve reaches the cell's drawing on a later frame.
            tryVerify(function() { return channelSupport.pixelsOtherThan(cell, "black") > 0 }, 60000)
            verify(channelSupport.grabToFile(findChild(zonesPage, "selectedZoneStrip"), "ZoneGEQInPEQModeStrip"))

            // Way 1's unit in PEQ mode: its box in the crossover editor draws
            // its EQ.
            var way = zone.xover0GEQFormBackend
            way.unitTypeIsGEQ = false
            var xovers = showZone(4, 11)
            var box = null
            tryVerify(function() {
                box = findChild(findChild(xovers, "xoverWay0"), "xoverPeqOverview")
                return box !== null && box.backend.hasValues
            }, 60000)
            tryVerify(function() { return channelSupport.pixelsOtherThan(box, "black") > 0 }, 60000)
            verify(channelSupport.grabToFile(findChild(xovers, "xoverWay0"), "XOverWayPEQBox"))

            compare(channelSupport.errorTraces(out), before)
            way.unitTypeIsGEQ = true
            zone.geqFormBackend.unitTypeIsGEQ = true
            tryVerify(function() { return way.unitTypeIsGEQ && zone.geqFormBackend.unitTypeIsGEQ }, 60000)
            configureZones(zones, [], {})
        }

        // A zone's GEQ / PEQ editor in PEQ mode with a bell band selected:
        // every row of the band, Gain the last, lies inside the editor's
        // area of the page, at the window's first size and at its smallest.
        function test_8_geqPeqRowsInside_data() {
            return [{ tag: "1024x768", width: 1024, height: 768 }, { tag: "900x750", width: 900, height: 750 }]
        }
        function test_8_geqPeqRowsInside(data) {
            root.width = data.width
            root.height = data.height - mainTabBar.height - 35
            var zone = systemManager.zoneChannelBackend(4)
            var form = showZone(4, 6)
            if (zone.geqFormBackend.unitTypeIsGEQ)
                click(byText(findChild(form, "geqTypeBar"), "PEQ"))
            var editor = null
            tryVerify(function() { editor = findChild(form, "geqPeqForm"); return editor !== null }, 60000)
            editor.graph.selectBand(3)
            editor.selectedBandDrivers.peqTypeValue = 0
            tryCompare(editor, "typeIndex", 0, 60000)
            waitForRendering(root)
            var area = findChild(zonesPage, "zoneEditorArea")
            var inside = area.mapToItem(root, 0, 0, area.width, area.height)
            var names = ["typeCombo", "freqEdit", "qEdit", "gainEdit", "peqGraph"]
            for (var i = 0; i < names.length; ++i) {
                var item = findChild(editor, names[i])
                verify(item.visible, names[i])
                var r = item.mapToItem(root, 0, 0, item.width, item.height)
                verify(r.y >= inside.y && r.y + r.height <= inside.y + inside.height && r.x >= inside.x
                       && r.x + r.width <= inside.x + inside.width,
                       names[i] + " " + JSON.stringify(r) + " outside the editor's area " + JSON.stringify(inside))
            }
            verify(channelSupport.grabToFile(zonesPage, "ZoneGEQInPEQMode-" + data.tag))
            zone.geqFormBackend.unitTypeIsGEQ = true
            tryVerify(function() { return zone.geqFormBackend.unitTypeIsGEQ }, 60000)
            root.width = 1400
            root.height = 900
        }

        function test_4_crosspointStrips() {
            // Nothing routed into zone 4, whatever the unit kept.
            for (var input = 0; input < 64; ++input)
                channelSupport.observer.setUBYTE("Mixer", 0x5000 + input * 64 + 4, 0)
            var page = showZone(4, 3)
            tryVerify(function() { return findChild(page, "noChannelsText").visible }, 60000)
            click(findChild(page, "editRoutingButton"))
            var selection = openedSelection()
            click(findChild(selection.contentItem, "toggle1"))
            click(findChild(selection.contentItem, "selectionOk"))
            tryCompare(selection, "visible", false, 60000)
            tryVerify(function() { return lastOf(channelSupport.observer.receivedUBYTE(0x5000 + 1 * 64 + 4)) === 1 }, 60000)
            var strip = findChild(page, "inputCrossStrip1")
            tryVerify(function() { return strip.visible }, 60000)
            verify(!findChild(page, "noChannelsText").visible)
            // A mono input's crosspoint has a meter but no right-hand one.
            verify(findChild(strip, "meter").visible)
            verify(!findChild(strip, "rhsMeter").visible)

            // Its fader to the top reaches the crosspoint's level.
            var fader = findChild(strip, "stripFader")
            var before = channelSupport.observer.received(0x2000 + 1 * 64 + 4).length
            mouseDrag(fader, fader.width / 2, fader.knobCentreY, 0, -fader.trackHeight)
            tryVerify(function() { return channelSupport.observer.received(0x2000 + 1 * 64 + 4).length > before }, 60000)
            channelSupport.observer.setUBYTE("Mixer", 0x5000 + 1 * 64 + 4, 0)
            tryVerify(function() { return !strip.visible }, 60000)
        }

        function test_5_groupStripMute() {
            channels.visible = true
            zonesPage.backToList()
            channels.currentTab = 2
            waitForRendering(root)
            var strip = findChild(channels, "groupStrip5")
            verify(strip)
            var mute = findChild(strip, "stripMute")
            verify(!mute.value)
            click(mute)
            tryVerify(function() { return lastOf(channelSupport.observer.receivedUBYTE(0x7285)) === 1 }, 60000)
            channelSupport.observer.setUBYTE("Mixer", 0x7285, 0)
            tryVerify(function() { return !mute.value }, 60000)
        }

        function test_6_goToInputStrip() {
            // Inputs 0/1 paired: the right half has no strip of its own.
            var pairs = flags([0])
            systemManager.setInputsStereoConfig(pairs)
            tryVerify(function() { return systemManager.inputChannelBackend(1).isStereoRHS && !systemManager.isBusy }, 60000)
            channels.currentTab = 1
            channels.goToInputStrip(1, 9)
            compare(channels.currentTab, 0)
            compare(channels.inputsPage.selectedChannel, null)
            systemManager.setInputsStereoConfig(flags([]))
            tryVerify(function() { return !systemManager.inputChannelBackend(1).isStereoRHS && !systemManager.isBusy }, 60000)
        }

        // Another peer flips the selected pair's flag as fast as it can
        // while the inputs page shows that pair: the manager rebuilds for
        // the run, not for each write, shows the last value, logs no link
        // failure for links the run superseded, and takes clicks after.
        function test_9_fastPeerFlipsTheSelectedPair() {
            systemManager.setInputsStereoConfig(flags([0]))
            tryVerify(function() { return systemManager.inputChannelBackend(1).isStereoRHS && !systemManager.isBusy }, 60000)
            tryVerify(function() { return channelSupport.builderIdle() }, 60000)
            channels.visible = true
            overview.visible = false
            channels.currentTab = 0
            var page = channels.inputsPage
            var list = findChild(page, "stripListMouse")
            tryVerify(function() { return page.visible && page.rowCount > 0 && list.width > 0 }, 60000)
            mouseClick(list, page.columnX[7] + 10, page.rowHeight / 2)
            tryVerify(function() { return page.selectedChannel === systemManager.inputChannelBackend(0) }, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            tryVerify(function() { return channelSupport.builderIdle() }, 60000)

            var failures = channelSupport.errorTraces("is not connected to the unit")
            var rebuilds = 0
            var count = function() { ++rebuilds }
            systemManager.inputStereosChanged.connect(count)
            var writes = 400
            for (var i = 1; i <= writes; ++i)
                channelSupport.observer.setUBYTE("Mixer Configuration", 0x1001, i % 2)
            // Informs reach the manager in order: once the last pair's flag
            // shows, every flip of the first pair has arrived before it.
            channelSupport.observer.setUBYTE("Mixer Configuration", 0x1020, 1)
            tryVerify(function() { return systemManager.inputChannelBackend(63).isStereoRHS }, 60000)
            verify(!systemManager.inputChannelBackend(1).isStereoRHS)
            verify(!systemManager.inputChannelBackend(0).isStereoLHS)
            tryVerify(function() { return channelSupport.builderIdle() && !systemManager.isBusy }, 60000)
            systemManager.inputStereosChanged.disconnect(count)
            verify(rebuilds <= writes / 4, rebuilds + " rebuilds for " + writes + " writes")
            compare(channelSupport.errorTraces("is not connected to the unit"), failures)
            compare(channelSupport.qmlWarnings(), 0)

            // The view stays on input 1, now alone, and says so.
            compare(page.selectedChannel, systemManager.inputChannelBackend(0))
            compare(page.pairingNotice, "Inputs 1/2 are no longer paired: showing input 1")
            page.leaveSelected()
            // Input 2 has a strip of its own again, and a click selects it.
            tryVerify(function() { return page.rowCount === 63 }, 60000)
            mouseClick(list, page.columnX[7] + 10, page.rowPitch + page.rowHeight / 2)
            tryVerify(function() { return page.selectedChannel === systemManager.inputChannelBackend(1) }, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            page.leaveSelected()
            systemManager.setInputsStereoConfig(flags([]))
            tryVerify(function() { return !systemManager.inputChannelBackend(63).isStereoRHS && !systemManager.isBusy }, 60000)
        }

        // A channel's PEQ band 1 gain (its intermediate's parameter 4102)
        // follows the unit both ways: a value set on the unit shows on
        // the page, and one set on the page reaches the unit.
        function checkPEQBothWays(backend, intermediate, tag) {
            var gain = backend.bandDriverInterface.bands[0].gainDriver
            var observer = channelSupport.observer
            observer.subscribe(intermediate, 4102)
            tryVerify(function() { return channelSupport.builderIdle() }, 60000)
            var fromUnit = gain.valueUWORD === 0x7800 ? 0x7A00 : 0x7800
            observer.setUWORD(intermediate, 4102, fromUnit)
            tryVerify(function() { return gain.valueUWORD === fromUnit }, 60000,
                      tag + ": the page shows " + gain.valueUWORD + ", the unit holds " + fromUnit)
            var fromPage = fromUnit === 0x7800 ? 0x8400 : 0x8600
            gain.valueUWORD = fromPage
            tryVerify(function() { return lastOf(observer.received(4102)) === fromPage }, 60000,
                      tag + ": the unit holds " + lastOf(observer.received(4102)) + ", the page set " + fromPage)
        }

        // Another peer switches pair 1/2 (inputs) or zone pair 1/2 two
        // hundred times while a third pairs or unpairs 21/22 in the middle
        // of each run; this manager shows channel 1's level view through
        // each run. No link failure is told, from this manager's own
        // pairing of 3/4 to 19/20 on: every one that came was the structure
        // changing under it. Afterwards, back in the list (channel 21 and
        // 22's strips among the ones it shows, as 3/4 to 19/20 are paired;
        // a channel's editors are linked while a view shows it), the pair's
        // PEQ, or each half's, follows the unit both ways.
        function test_9b_pairingBesidePeersSwitchRun_data() {
            return [{tag: "input pairs", zones: false}, {tag: "zone pairs", zones: true}]
        }
        function test_9b_pairingBesidePeersSwitchRun(data) {
            var failures = channelSupport.errorTraces("")
            try {
                pairingBesidePeersSwitchRun(data.zones, data.tag, failures)
            } finally {
                // Whatever failed, the next tests (and the next run, whose
                // unit starts from this one's store) find the structure
                // they began with.
                var page = data.zones ? zonesPage : channels.inputsPage
                if (page.selectedChannel) {
                    if (data.zones)
                        page.backToList()
                    else
                        page.leaveSelected()
                }
                if (data.zones)
                    configureZones(zones, [], {})
                else
                    systemManager.setInputsStereoConfig(flags([]))
                tryVerify(function() {
                    return !structurePair(data.zones, 9) && !structurePair(data.zones, 10) && !systemManager.isBusy
                }, 60000)
            }
        }
        function structurePair(zonePairs, pair) {
            return zonePairs ? systemManager.zonesStereoConfig()[pair]
                             : systemManager.inputChannelBackend(2 * pair + 1).isStereoRHS
        }
        function pairingBesidePeersSwitchRun(zonePairs, tag, failures) {
            var paired = [1, 2, 3, 4, 5, 6, 7, 8, 9]
            var zoneCount = 32
            var observer = channelSupport.observer
            var backend = function(n) {
                return zonePairs ? systemManager.zoneChannelBackend(n) : systemManager.inputChannelBackend(n)
            }
            // The whole structure as the peer writes it: zone pair 1/2 as
            // first, 21/22 as tenth.
            var configuration = function(first, tenth) {
                var bytes = new Uint8Array(98)
                bytes[0] = zoneCount
                for (var p = 0; p < paired.length; ++p)
                    bytes[65 + paired[p]] = 1
                bytes[65] = first
                bytes[65 + 10] = tenth
                return bytes.buffer
            }
            if (zonePairs)
                configureZones(zoneCount, paired, {})
            else
                systemManager.setInputsStereoConfig(flags(paired))
            tryVerify(function() { return structurePair(zonePairs, 9) && !systemManager.isBusy }, 60000)
            channels.visible = true
            overview.visible = false
            var page = zonesPage
            if (zonePairs) {
                channels.goToZoneStrip(0, 10)
            } else {
                channels.goToInputStrip(0, 9)
                page = channels.inputsPage
            }
            tryVerify(function() { return page.selectedChannel === backend(0) }, 60000)
            tryVerify(function() { return channelSupport.builderIdle() && !systemManager.isBusy }, 60000)
            compare(channelSupport.errorTraces(""), failures, tag + ", pairing 3/4 to 19/20")

            var write = function(first, tenth) {
                if (zonePairs) {
                    observer.setParameter("Mixer Configuration", 0x1000, configuration(first, tenth))
                } else {
                    observer.setUBYTE("Mixer Configuration", 0x1001, first)
                    if (tenth !== undefined)
                        observer.setUBYTE("Mixer Configuration", 0x100B, tenth)
                }
            }
            var prefix = zonePairs ? "Parametric EQ, Zone Channel " : "Parametric EQ, Input Channel "
            for (var round = 0; round < 3; ++round) {
                var stereo = round % 2 === 0 ? 1 : 0
                // The run's first switch and the pairing (one write of the
                // whole structure, for zones) reach this manager before it
                // takes either (the thread that delivers them runs while
                // this one waits), so that one telling holds both; the run
                // goes on once it is told.
                var seen = channelSupport.structureInforms()
                write(1, stereo)
                var until = Date.now() + 60000
                while (channelSupport.structureInforms() < seen + (zonePairs ? 1 : 2) && Date.now() < until) {}
                tryVerify(function() { return structurePair(zonePairs, 10) === (stereo === 1) }, 60000)
                for (var i = 2; i <= 200; ++i)
                    write(i % 2, zonePairs ? stereo : undefined)
                tryVerify(function() {
                    return !structurePair(zonePairs, 0) && channelSupport.builderIdle() && !systemManager.isBusy
                }, 60000)
                compare(channelSupport.errorTraces(""), failures, tag + ", round " + round)
                if (!zonePairs) {
                    compare(page.selectedChannel, backend(0), tag + ", round " + round)
                    page.leaveSelected()
                }
                checkPEQBothWays(backend(20), prefix + "21 - Intermediate", "21, round " + round)
                if (!stereo)
                    checkPEQBothWays(backend(21), prefix + "22 - Intermediate", "22, round " + round)
                if (!zonePairs) {
                    channels.goToInputStrip(0, 9)
                    tryVerify(function() { return channelSupport.builderIdle() && !systemManager.isBusy }, 60000)
                }
            }
            compare(channelSupport.qmlWarnings(), 0)
        }
    }
}
