import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import TBQml 2.0
import Tamarind 1.0
import TamarindComponents 1.0
import "qrc:/"

// The inputs page offline on the real input backends: selecting a cell,
// the level panel, listening points, pairing, dragging, the tool column,
// the source, delay and insert editors against the unit, the marks'
// contrast, and a pair's meter scales in the tool column.
Item {
    id: root
    width: 1300
    height: 900

    InputsForm { id: page; anchors.fill: parent }
    TextMetrics { id: metrics }
    // A strip's PEQ graph, as the input strip makes it.
    Component {
        id: peqOverview
        PEQOverview {
            width: 60
            height: 44
        }
    }

    TestCase {
        id: test
        name: "InputsPage"
        when: windowShown

        readonly property var cellNames: ["nameCell", "inputCell", "gateCell", "insertACell", "peqCell", "compCell",
                                          "insertBCell", "delayCell", "ammCell", "levelCell", "routingCell"]
        readonly property int mapperTable: 0x1000
        readonly property int delaySettings: 4096

        function lastOf(list) { return list.length > 0 ? list[list.length - 1] : undefined }
        // The items under item named so, the item itself included.
        function named(item, name, found) {
            found = found || []
            if (item.objectName === name)
                found.push(item)
            for (var i = 0; i < item.children.length; ++i)
                named(item.children[i], name, found)
            return found
        }
        function rectOf(item) { return item.mapToItem(root, 0, 0, item.width, item.height) }
        function overlap(a, b) {
            return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
        }
        function centre(item) { return item.mapToItem(root, item.width / 2, item.height / 2) }
        function click(item) {
            var p = centre(item)
            mouseClick(root, p.x, p.y)
        }
        function backend(input) { return systemManager.inputChannelBackend(input) }
        function stripOf(input) {
            for (var i = 0; i < page.poolSize; ++i) {
                var strip = findChild(page, "inputStrip" + i)
                if (strip && strip.visible && strip.channel && strip.channel.channelNumber === input)
                    return strip
            }
            return null
        }
        function cell(input, column) { return findChild(stripOf(input), cellNames[column]) }
        function leave() {
            if (page.selectedChannel)
                page.leaveSelected()
            page.scrollTo(0)
        }
        function select(input, column) {
            leave()
            page.selectStrip(page.indexOfChannel(backend(input)), column)
            compare(page.selectedChannel, backend(input))
        }
        function editor(name) { return findChild(page.selectedForm.editorLoader.item, name) }
        function pair(leftInputs) {
            channelSupport.pairInputs(leftInputs)
            tryVerify(function() {
                for (var p = 0; p < 32; ++p)
                    if (backend(2 * p + 1).isStereoRHS !== (leftInputs.indexOf(2 * p) >= 0))
                        return false
                return page.rowCount === 64 - leftInputs.length
            }, 60000)
        }
        function setSocketType(ioInput, type) {
            channelSupport.observer.setUBYTE("Port B Socket Type", 0x1000 + ioInput, type)
            tryVerify(function() { return channelSupport.ioSocketType(ioInput) === type }, 60000)
        }
        // The mapper's input table and "Delay Settings" share the number
        // 4096: their payloads are told apart by length.
        function mapperRecord(input) {
            return channelSupport.lastPayload(mapperTable, 192).slice(3 * input, 3 * input + 3)
        }
        // A block's status blob, asked for now.
        function statusOf(block) {
            var observer = channelSupport.observer
            var before = observer.statusReplies()
            observer.requestStatus(block)
            tryVerify(function() { return observer.statusReplies() > before }, 60000)
            return Array.from(new Uint8Array(observer.lastStatus()))
        }
        // Picks a grid cell in a selection pop-up, confirming the choice
        // when the pop-up asks.
        function choose(selection, cellName) {
            tryCompare(selection, "opened", true, 60000)
            click(findChild(selection.contentItem, cellName))
            var confirmation = findChild(selection.contentItem, "confirmation")
            tryVerify(function() { return !selection.visible || (confirmation && confirmation.opened) }, 60000)
            if (selection.visible)
                click(findChild(confirmation.contentItem, "okButton"))
            tryCompare(selection, "visible", false, 60000)
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            channelSupport.useZones(8, [], [])
            tryVerify(function() { return systemManager.numberOfZones === 8 && !systemManager.isBusy }, 60000)
            tryVerify(function() { return channelSupport.settingsCarried() }, 60000)
            pair([])
            var observer = channelSupport.observer
            observer.subscribe("Mixer", 0x7003)
            observer.subscribe("Channel Mapper", mapperTable)
            observer.subscribe("Delay Settings", delaySettings)
            tryVerify(function() { return channelSupport.builderIdle() }, 60000)
        }
        function cleanupTestCase() {
            leave()
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            compare(page.selectedChannel, null)
            compare(channelSupport.qmlWarnings(), 0)
        }

        function test_01_clickSelects() {
            leave()
            click(cell(3, 9))
            compare(page.selectedChannel, backend(3))
            compare(page.selectedTab, 9)
            verify(page.selectedForm.visible)
            verify(editor("levelEditor"))
            // Selecting makes the channel's own links; the page waits for them.
            verify(channelSupport.inputLinksMade(3))
            tryCompare(systemManager, "isBusy", false, 60000)
            var point = channelSupport.monitorPoint()
            compare(point[0], MonitorPointEnum.MONITOR_FADER)
            compare(point[2], 3)
            // A click on the current column's title goes back to the list.
            click(findChild(page, "columnTitle9"))
            compare(page.selectedChannel, null)
            verify(!page.selectedForm.visible)
            // A strip index outside the list selects nothing.
            page.selectStrip(64, 0)
            page.selectStrip(-1, 0)
            compare(page.selectedChannel, null)
        }

        // In a channel's view a click on another cell of its strip opens
        // that column's editor; a click on the current one keeps it.
        function test_01b_selectedStripCellsOpenTheirEditors_data() {
            return [
                {tag: "PEQ to gate", from: 4, to: 2, editor: "gateEditor"},
                {tag: "gate to level", from: 2, to: 9, editor: "levelEditor"},
                {tag: "delay, its own cell", from: 7, to: 7, editor: "delayEditor"},
            ]
        }
        function test_01b_selectedStripCellsOpenTheirEditors(data) {
            select(3, data.from)
            var strip = findChild(page.selectedForm, "selectedStrip")
            tryVerify(function() { return strip.visible && strip.channel === backend(3) }, 60000)
            click(findChild(strip, cellNames[data.to]))
            compare(page.selectedChannel, backend(3))
            compare(page.selectedTab, data.to)
            var loader = page.selectedForm.editorLoader
            tryVerify(function() { return loader.item && (loader.item.objectName === data.editor
                                                          || editor(data.editor) !== null) }, 60000)
            compare(channelSupport.monitorPoint()[0], page.columns[data.to].point)
            leave()
        }

        function test_02_levelFader() {
            select(3, 9)
            var fader = findChild(editor("levelEditor"), "levelFader")
            var knob = findChild(fader, "knob")
            var p = centre(knob)
            var top = fader.mapToItem(root, 0, fader.trackTop - 20).y
            mousePress(root, p.x, p.y)
            mouseMove(root, p.x, p.y - 10, -1, Qt.LeftButton)
            mouseMove(root, p.x, top, -1, Qt.LeftButton)
            mouseRelease(root, p.x, top)
            tryVerify(function() { return lastOf(channelSupport.observer.received(0x7003)) === 0x8A00 }, 60000)
            var topY = knob.y
            channelSupport.observer.setUWORD("Mixer", 0x7003, 0x8000)
            tryCompare(fader.driver, "valueUWORD", 0x8000, 60000)
            verify(knob.y > topY)
        }

        // Offscreen windows deliver no hover events: the list's own hover
        // handlers are entered directly.
        function test_03_hoverListens() {
            leave()
            page.hoverCell(page.indexOfChannel(backend(5)), 4)
            var point = channelSupport.monitorPoint()
            compare(point[0], MonitorPointEnum.MONITOR_PEQ)
            compare(point[1], 0)
            compare(point[2], 5)
            var mark = findChild(stripOf(5), "hoverMark")
            compare(mark.visible, true)
            compare(mark.x, cell(5, 4).x)
            compare(mark.width, cell(5, 4).width)
            page.leaveList()
            compare(channelSupport.monitorPoint()[0], 0)
        }

        function test_04_pairsAndDragging() {
            leave()
            pair([0])
            compare(page.rowCount, 63)
            verify(findChild(stripOf(0), "nameText").text.indexOf("1/2: ") === 0)
            verify(findChild(stripOf(0), "inputCell").meterDriverRHS !== null)
            // Selected, then its own pair made: the view stays on it, now
            // the pair, and back in the list at the row it left.
            page.scrollTo(page.rowPitch)
            click(cell(2, 0))
            compare(page.selectedChannel, backend(2))
            pair([0, 2])
            compare(page.selectedChannel, backend(2))
            compare(page.pairingNotice, "Input 3 is now paired with input 4: showing 3/4")
            page.leaveSelected()
            compare(page.scrollOffset, page.rowPitch)
            compare(page.pairingNotice, "")
            page.scrollTo(0)

            // A 10-pixel drag is a click; a 20-pixel one scrolls only.
            var p = centre(cell(4, 1))
            mousePress(root, p.x, p.y)
            mouseMove(root, p.x, p.y + 10, -1, Qt.LeftButton)
            mouseRelease(root, p.x, p.y + 10)
            compare(page.selectedChannel, backend(4))
            compare(page.selectedTab, 1)
            leave()
            p = centre(cell(4, 1))
            mousePress(root, p.x, p.y)
            mouseMove(root, p.x, p.y - 10, -1, Qt.LeftButton)
            mouseMove(root, p.x, p.y - 20, -1, Qt.LeftButton)
            mouseRelease(root, p.x, p.y - 20)
            compare(page.selectedChannel, null)
            compare(page.scrollOffset, 20)
            pair([])
        }

        // Another client of the unit writes pair flags while input 5's PEQ
        // editor shows with a band selected: a pairing that leaves input 5
        // alone leaves the view, the editor, the band and the listening
        // point as they were; one of input 5's own pair shows the channel's
        // new form and says so. Each row starts from the pairs given, the
        // peer's last write leaves its pair made or undone as end says.
        function test_16_peerPairingKeepsTheView_data() {
            return [
                { tag: "pairs 13/14", paired: [], input: 4, pair: 6, writes: 1, end: 1, shown: 4, notice: "" },
                { tag: "pairs 11/12", paired: [], input: 4, pair: 5, writes: 1, end: 1, shown: 4, notice: "" },
                { tag: "switches 1/2 fifty times, then pairs it", paired: [], input: 4, pair: 0, writes: 51, end: 1,
                  shown: 4, notice: "" },
                { tag: "unpairs 1/2", paired: [0], input: 4, pair: 0, writes: 1, end: 0, shown: 4, notice: "" },
                { tag: "pairs the selected input 5 with 6", paired: [], input: 4, pair: 2, writes: 1, end: 1, shown: 4,
                  notice: "Input 5 is now paired with input 6: showing 5/6" },
                { tag: "pairs the selected input 6 with 5", paired: [], input: 5, pair: 2, writes: 1, end: 1, shown: 4,
                  notice: "Input 6 is now paired with input 5: showing 5/6" },
                { tag: "unpairs the selected 5/6", paired: [4], input: 4, pair: 2, writes: 1, end: 0, shown: 4,
                  notice: "Inputs 5/6 are no longer paired: showing input 5" }
            ]
        }
        function test_16_peerPairingKeepsTheView(data) {
            leave()
            // The smallest window's room, where the words and the editor
            // have least.
            root.width = 900
            root.height = 750
            pair(data.paired)
            page.scrollTo(page.indexOfChannel(backend(data.input)) * page.rowPitch)
            click(cell(data.input, 4))
            compare(page.selectedChannel, backend(data.input))
            tryCompare(systemManager, "isBusy", false, 60000)
            var loader = page.selectedForm.editorLoader
            tryVerify(function() { return loader.item && loader.item.objectName === "peqEditor" }, 60000)
            var peq = loader.item
            waitForRendering(root)
            click(findChild(peq, "bandButton3"))
            compare(peq.graph.selectedBandIndex, 3)
            tryVerify(function() { return channelSupport.builderIdle() }, 60000)

            var flag = 0x1001 + data.pair
            var right = backend(2 * data.pair + 1)
            try {
                for (var i = data.writes - 1; i >= 0; --i)
                    channelSupport.observer.setUBYTE("Mixer Configuration", flag, (data.end + i) % 2)
                tryVerify(function() { return right.isStereoRHS === (data.end === 1) }, 60000)
                tryVerify(function() { return channelSupport.builderIdle() && !systemManager.isBusy }, 60000)
                waitForRendering(root)
                verify(channelSupport.grabToFile(page, "InputsPeerPairing-" + data.tag.replace(/[ ,\/]+/g, "-")))

                compare(page.selectedChannel, backend(data.shown))
                compare(page.selectedTab, 4)
                compare(page.pairingNotice, data.notice)
                var notice = findChild(page, "pairingNotice")
                compare(notice.visible, data.notice !== "")
                if (data.notice !== "")
                    compare(notice.text, data.notice)
                verify(page.selectedForm.visible)
                verify(!findChild(page, "stripList").visible)
                var name = (data.shown + 1) + (backend(data.shown).isStereoLHS ? "/" + (data.shown + 2) : "") + ": "
                verify(findChild(page.selectedForm, "nameText").text.indexOf(name) === 0,
                       findChild(page.selectedForm, "nameText").text)
                // The view stands where the channel's row now is.
                compare(page.scrollOffset, page.indexOfChannel(backend(data.shown)) * page.rowPitch)
                var point = channelSupport.monitorPoint()
                compare(point[0], MonitorPointEnum.MONITOR_PEQ)
                compare(point[2], data.shown)
                if (data.notice === "") {
                    compare(loader.item, peq)
                    compare(peq.graph.selectedBandIndex, 3)
                } else {
                    tryVerify(function() { return loader.item && loader.item.objectName === "peqEditor" }, 60000)
                }
                // The words take room of the editor, never of its content.
                if (notice.visible) {
                    var words = rectOf(notice)
                    verify(notice.lineCount === 1, notice.lineCount + " lines")
                    verify(rectOf(loader).y >= words.y + words.height)
                }
            } finally {
                leave()
                pair([])
                root.width = 1300
                root.height = 900
            }
        }

        // Another client's pairing while the list shows input 20 at its top:
        // the list keeps that row there (the pair's, when 20 became its
        // right half), wherever the pairing moved it.
        function test_17_peerPairingKeepsTheListsRows_data() {
            return [
                { tag: "pairs 1/2, above", pair: 0, row: 18, channel: 19 },
                { tag: "pairs 39/40, below", pair: 19, row: 19, channel: 19 },
                { tag: "pairs 19/20, the top row", pair: 9, row: 18, channel: 18 }
            ]
        }
        function test_17_peerPairingKeepsTheListsRows(data) {
            leave()
            pair([])
            page.scrollTo(19 * page.rowPitch)
            var flag = 0x1001 + data.pair
            var right = backend(2 * data.pair + 1)
            try {
                channelSupport.observer.setUBYTE("Mixer Configuration", flag, 1)
                tryVerify(function() { return right.isStereoRHS && page.rowCount === 63 }, 60000)
                compare(page.scrollOffset, data.row * page.rowPitch)
                compare(findChild(page, "inputStrip0").channel, backend(data.channel))
            } finally {
                leave()
                pair([])
            }
        }

        // Another client's pairing while input 5's copy-to pop-up is open,
        // and its question where confirm says: they stay open unless the
        // pair is input 5's own.
        function test_18_peerPairingKeepsAPopUpAboutAnotherInput_data() {
            return [
                { tag: "pairs 13/14", pair: 6, confirm: false, open: true },
                { tag: "pairs 1/2", pair: 0, confirm: false, open: true },
                { tag: "pairs 13/14 while it asks", pair: 6, confirm: true, open: true },
                { tag: "pairs 5/6, its own", pair: 2, confirm: false, open: false },
                { tag: "pairs 5/6, its own, while it asks", pair: 2, confirm: true, open: false }
            ]
        }
        function test_18_peerPairingKeepsAPopUpAboutAnotherInput(data) {
            pair([])
            select(4, 4)
            var selection = page.selectedForm.gridSelection
            click(findChild(page.selectedForm, "toolsetCopyTo"))
            tryCompare(selection, "opened", true, 60000)
            var question = findChild(selection.contentItem, "confirmation")
            if (data.confirm) {
                selection._confirm("Copy?", function() {})
                tryCompare(question, "opened", true, 60000)
            }
            tryVerify(function() { return channelSupport.builderIdle() && !systemManager.isBusy }, 60000)
            var right = backend(2 * data.pair + 1)
            try {
                channelSupport.observer.setUBYTE("Mixer Configuration", 0x1001 + data.pair, 1)
                tryVerify(function() { return right.isStereoRHS }, 60000)
                tryVerify(function() { return channelSupport.builderIdle() && !systemManager.isBusy }, 60000)
                // A closing pop-up stays visible while it fades.
                if (!data.open)
                    tryCompare(selection, "visible", false, 60000)
                waitForRendering(root)
                compare(selection.opened, data.open)
                compare(selection.visible, data.open)
                if (data.confirm)
                    compare(question.opened, data.open)
            } finally {
                selection.close()
                tryCompare(selection, "visible", false, 60000)
                leave()
                pair([])
            }
        }

        // The tool column by column: bypass switch, reset and copy, library,
        // meters.
        function test_05_toolset_data() {
            return [
                { tag: "Name", tab: 0, bypass: false, copy: false, library: true, meters: false },
                { tag: "Input", tab: 1, bypass: false, copy: false, library: false, meters: true },
                { tag: "Gate", tab: 2, bypass: true, copy: true, library: false, meters: false, mode: 7 },
                { tag: "Insert A", tab: 3, bypass: true, copy: false, library: false, meters: false },
                { tag: "PEQ", tab: 4, bypass: true, copy: true, library: false, meters: true, mode: 0 },
                { tag: "Comp", tab: 5, bypass: true, copy: true, library: false, meters: true, mode: 6 },
                { tag: "Insert B", tab: 6, bypass: true, copy: false, library: false, meters: false },
                { tag: "Delay", tab: 7, bypass: true, copy: true, library: false, meters: true, mode: 2 },
                { tag: "AMM", tab: 8, bypass: false, copy: false, library: false, meters: false },
                { tag: "Level", tab: 9, bypass: false, copy: false, library: false, meters: true },
                { tag: "XPoint Routing", tab: 10, bypass: false, copy: false, library: false, meters: false }
            ]
        }
        function test_05_toolset(data) {
            select(3, data.tab === 10 ? 0 : data.tab)
            var set = page.selectedForm.toolsetFor(data.tab)
            compare(!!set.bypassDriver, data.bypass)
            compare(set.showReset, data.copy)
            compare(set.showCopyTo, data.copy)
            compare(set.showCopyFrom, data.copy)
            compare(set.showLibrary, data.library)
            compare(!!set.lhsMeter, data.meters)
            compare(set.rhsMeter, null)
            if (data.mode !== undefined)
                compare(set.copyMode, data.mode)
            if (data.tab === 10)
                return
            // The tool column shows what the column offers.
            var toolset = page.selectedForm.toolset
            compare(findChild(toolset, "toolsetIn").visible, data.bypass)
            compare(findChild(toolset, "toolsetReset").visible, data.copy)
            compare(findChild(toolset, "toolsetCopyTo").visible, data.copy)
            compare(findChild(toolset, "toolsetLibrary").visible, data.library)
            compare(findChild(toolset, "toolsetLhsMeter").visible, data.meters)
        }

        function test_06_resetGate() {
            select(3, 2)
            tryCompare(systemManager, "isBusy", false, 60000)
            var gate = "Gate Input Channel 04"
            var observer = channelSupport.observer
            observer.setParameter(gate, 12, new ArrayBuffer(0))
            var defaults = statusOf(gate)
            verify(defaults.length > 2)
            // Another client stores the gate with another threshold.
            var changed = new Uint8Array(defaults)
            changed[2] = changed[2] === 12 ? 220 : 12
            observer.setParameter(gate, 10, changed.buffer)
            tryVerify(function() { return JSON.stringify(statusOf(gate)) !== JSON.stringify(defaults) }, 60000)
            click(findChild(page.selectedForm.toolset, "toolsetReset"))
            tryVerify(function() { return JSON.stringify(statusOf(gate)) === JSON.stringify(defaults) }, 60000)
        }

        function test_07_inputSource() {
            select(3, 1)
            var source = editor("inputSource")
            click(findChild(source, "sourceButton"))
            choose(source.gridSelection, "cell4")
            tryVerify(function() { return mapperRecord(3).join(",") === "0,0,4" }, 60000)

            // Fed by an I/O-port input whose socket is digital: SRC bypass,
            // no preamp gain.
            // The type is written at the unit: one set only on this side
            // would be put back by a late first sync of the socket links.
            var socketBefore = channelSupport.ioSocketType(6)
            setSocketType(6, 1)
            backend(3).gridItemChosen(0, 7, 6)
            tryVerify(function() { return backend(3).isAES }, 60000)
            tryCompare(findChild(source, "srcBypass"), "visible", true, 60000)
            verify(!findChild(source, "gainRow").visible)
            tryVerify(function() { return mapperRecord(3).join(",") === "7,0,6" }, 60000)
            backend(3).gridItemChosen(0, 0, 3)
            tryVerify(function() { return mapperRecord(3).join(",") === "0,0,3" }, 60000)
            verify(!findChild(source, "srcBypass").visible)
            setSocketType(6, socketBefore)
        }

        // Two choices in a row: the channel goes to the second and stays,
        // whenever the report of the first comes back.
        function test_07_quickSourceChoices() {
            select(3, 1)
            var bypass = findChild(editor("inputSource"), "srcBypass")
            var socketBefore = channelSupport.ioSocketType(6)
            setSocketType(6, 1)
            var reports = channelSupport.inputSourceReports()
            backend(3).gridItemChosen(0, 0, 4)
            tryVerify(function() { return channelSupport.inputSourceReports() >= reports + 1 }, 60000)
            var shown = []
            var record = function() { shown.push(bypass.visible) }
            reports = channelSupport.inputSourceReports()
            bypass.visibleChanged.connect(record)
            backend(3).gridItemChosen(0, 7, 6)
            backend(3).gridItemChosen(0, 0, 3)
            tryVerify(function() { return mapperRecord(3).join(",") === "0,0,3" }, 60000)
            // Both choices reported back and taken by the channel.
            tryVerify(function() { return channelSupport.inputSourceReports() >= reports + 2 }, 60000)
            bypass.visibleChanged.disconnect(record)
            compare(shown, [true, false])
            setSocketType(6, socketBefore)
        }

        function test_08_stereoWidth_data() {
            return [
                { tag: "Mono", mode: 4, width: false },
                { tag: "L / L", mode: 5, width: false },
                { tag: "R / R", mode: 6, width: false },
                { tag: "M / S", mode: 7, width: true },
                { tag: "L / R", mode: 0, width: true }
            ]
        }
        function test_08_stereoWidth(data) {
            if (!backend(2).isStereoLHS)
                pair([2])
            select(2, 1)
            var source = editor("inputSource")
            verify(findChild(source, "stereoModeRow").visible)
            backend(2).stereoImageModeDriver.integerValue = data.mode
            tryCompare(findChild(source, "widthRow"), "visible", data.width, 60000)
        }

        function test_09_delayUnits() {
            if (backend(2).isStereoLHS)
                pair([])
            select(3, 7)
            var delay = editor("delayEditor")
            // Each click a change (an unchanged value is not sent), and
            // back to milliseconds.
            var first = (systemManager.delaySettingsUnitInputDriver.value + 1) % 4
            var units = [first, (first + 1) % 4, (first + 2) % 4, (first + 3) % 4]
            if (units[3] !== 0)
                units.push(0)
            for (var i = 0; i < units.length; ++i) {
                click(findChild(delay, "delayUnits" + units[i]))
                var expected = units[i]
                tryVerify(function() { return channelSupport.lastPayload(delaySettings, 1)[0] === expected }, 60000)
                compare(findChild(delay, "temperatureRow").visible, units[i] === 1 || units[i] === 2)
            }
        }

        function test_10_insertUnassign() {
            pair([2])
            select(3 - 1, 3)
            var insert = editor("insertEditor")
            var unassign = findChild(insert, "unassignButton")
            backend(2).unassignInsert(0)
            tryVerify(function() { return !backend(2).insertASendAssigned && !backend(2).insertAReturnAssigned
                                          && !backend(3).insertASendAssigned }, 60000)
            tryCompare(unassign, "enabled", false, 60000)
            // The right channel's send alone.
            click(findChild(insert, "sendRightButton"))
            choose(insert.gridSelection, "cell0")
            tryVerify(function() { return backend(3).insertASendAssigned }, 60000)
            verify(!backend(2).insertAReturnAssigned)
            tryCompare(unassign, "enabled", true, 60000)
            click(unassign)
            var dialog = findChild(insert, "unassignDialog")
            tryCompare(dialog, "opened", true, 60000)
            click(findChild(dialog.contentItem, "okButton"))
            tryVerify(function() { return !backend(3).insertASendAssigned }, 60000)
            tryCompare(unassign, "enabled", false, 60000)
            pair([])
        }

        // The strip's marks read lit (the theme's dark or bright text on
        // their fill) and unlit (white on the strip), contrast 4.5 or more;
        // the lit Pad mark takes the editor's pad green.
        function test_11_marksRead_data() {
            var rows = []
            var marks = [{ name: "Pol", driver: "polarityDriver" },
                         { name: "Pad", driver: "micPrePadDriver", fill: TamarindEnums.padGreen },
                         { name: "48V", driver: "micPre48VDriver", fill: TamarindEnums.muteRed }]
            for (var m = 0; m < marks.length; ++m) {
                rows.push({ tag: marks[m].name + " lit", mark: "mark" + marks[m].name, driver: marks[m].driver,
                            on: true, fill: marks[m].fill })
                rows.push({ tag: marks[m].name + " unlit", mark: "mark" + marks[m].name, driver: marks[m].driver,
                            on: false })
            }
            return rows
        }
        function test_11_marksRead(data) {
            leave()
            var driver = backend(0)[data.driver]
            driver.value = data.on
            var mark = null
            tryVerify(function() {
                mark = findChild(stripOf(0), data.mark)
                return mark !== null && mark.on === data.on
            }, 60000)
            var text = findChild(mark, "markText")
            // Unlit, the mark is an outline on the page's black.
            var fill = data.on ? mark.color : TamarindEnums.background
            if (data.fill !== undefined)
                verify(Qt.colorEqual(fill, data.fill), fill + " is not " + data.fill)
            var ratio = TamarindEnums.contrastRatio(text.color, fill)
            verify(ratio >= 4.5, text.color + " on " + fill + ": " + ratio.toFixed(2))
            driver.value = false
            tryVerify(function() { return !mark.on }, 60000)
        }

        // A strip's gate and compressor graphs draw their curves without the
        // editors' drag handles; the selected channel's editor has them.
        function test_12_overviewGraphsWithoutHandles_data() {
            return [{ tag: "gate", column: 2, curve: "gateShape" },
                    { tag: "compressor", column: 5, curve: "compCurve" }]
        }
        function test_12_overviewGraphsWithoutHandles(data) {
            leave()
            var overviewCell = null
            tryVerify(function() {
                overviewCell = cell(1, data.column)
                return overviewCell !== null && findChild(overviewCell, data.curve) !== null
            }, 60000)
            compare(findChild(overviewCell, "thresholdHandle"), null)
            select(1, data.column)
            tryVerify(function() {
                var item = page.selectedForm.editorLoader.item
                return item !== null && findChild(item, "thresholdHandle") !== null
            }, 60000)
            leave()
        }

        // A strip's PEQ graph draws no curve until the unit's values for it
        // have come, then the unit's (flat for an input nothing has set).
        function test_14_peqCellWaitsForTheUnit() {
            leave()
            var input = 60
            // Never shown yet: its PEQ has no links, and none of the unit's
            // values.
            verify(!channelSupport.inputLinksMade(input))
            var graph = peqOverview.createObject(root, { driver: backend(input).bandDriverInterface })
            verify(graph)
            // The graph draws on black, through several frames.
            for (var frame = 0; frame < 5; ++frame) {
                var drawn = channelSupport.pixelsOtherThan(graph, "black")
                verify(drawn === 0, drawn + " pixels of a curve the unit has not sent")
            }
            backend(input).becameVisible(false)
            tryVerify(function() { return channelSupport.pixelsOtherThan(graph, "black") > 0 }, 60000)
            verify(channelSupport.grabToFile(graph, "PEQOverviewFromTheUnit"))
            backend(input).becameHidden()
            graph.destroy()
        }

        // Moving the selection to the next input with the arrow button: the
        // selected strip's PEQ cell and the PEQ editor show the new input's
        // EQ or nothing, never the input shown before, from the first frame
        // on. A band's handle stands where the graph draws that band.
        function test_16_peqGraphsFollowTheSelection() {
            leave()
            pair([0])
            var observer = channelSupport.observer
            var band = 3
            var bell = 0
            var kHz = 36707
            // A +9 dB bell on 1/2's band 4; input 3's band 4 flat.
            var inputs = [{ name: "Parametric EQ, Input Channel 01 - Intermediate", gain: 0x8900 },
                          { name: "Parametric EQ, Input Channel 03 - Intermediate", gain: 0x8000 }]
            for (var i = 0; i < inputs.length; ++i) {
                observer.setUBYTE(inputs[i].name, 4126 + band, bell)
                observer.setUWORD(inputs[i].name, 4110 + band, kHz)
                observer.setUWORD(inputs[i].name, 4102 + band, inputs[i].gain)
            }
            tryVerify(function() { return channelSupport.builderIdle() }, 60000)
            select(0, 4)
            var graphs = []
            tryVerify(function() {
                graphs = [findChild(page.selectedForm, "peqOverview"), editor("peqGraph")]
                return graphs[0] !== null && graphs[1] !== null
            }, 60000)
            // The combined curve as drawn: its top at +9 dB, well above the
            // 0 dB line.
            function raised(graph) {
                var g = graph.backend
                var perDB = graph.height / (g.gainRangeMax - g.gainRangeMin)
                var drawn = channelSupport.pathBounds(g.combinedPathLine)
                return drawn.height > 0 && g.zeroYPos - drawn.y > 8 * perDB
            }
            for (var k = 0; k < graphs.length; ++k) {
                var graph = graphs[k]
                tryVerify(function() { return graph.backend.hasValues && raised(graph) }, 60000)
            }
            verify(channelSupport.grabToFile(page.selectedForm, "InputsPEQBell-1-2"))

            // What each frame is made from, looked at as the frame starts.
            var stale = []
            var frames = 0
            var settledAt = -1
            function look() {
                if (page.selectedChannel !== backend(2))
                    return
                ++frames
                for (var j = 0; j < graphs.length; ++j)
                    if (graphs[j].backend.hasValues && raised(graphs[j]))
                        stale.push("frame " + frames + ": " + graphs[j].objectName)
            }
            var window = page.Window.window
            window.afterAnimating.connect(look)
            click(findChild(page, "nextButton"))
            compare(page.selectedChannel, backend(2))
            // Looked at until a frame has been drawn with input 3's own
            // values: a loaded machine may draw only one or two frames in
            // all, so the count of frames is no bound.
            tryVerify(function() {
                var settled = graphs.every(function(g) { return g.backend.hasValues && !raised(g) })
                if (!settled)
                    return false
                if (settledAt < 0)
                    settledAt = frames
                else if (frames === settledAt)
                    window.update()
                return frames > settledAt
            }, 60000)
            window.afterAnimating.disconnect(look)
            compare(stale, [], "input 3 drawn with 1/2's bell")
            for (var m = 0; m < graphs.length; ++m) {
                var shown = graphs[m]
                tryVerify(function() { return shown.backend.hasValues }, 60000)
                verify(!raised(shown))
            }
            verify(channelSupport.grabToFile(page.selectedForm, "InputsPEQFlat-3"))
            observer.setUWORD(inputs[0].name, 4102 + band, 0x8000)
            leave()
            pair([])
        }

        // A strip's level reads whole, at its own size, at every value (the
        // longest included), inside its cell's frame and clear of the mini
        // fader's whole travel, the mute button and the meters, at the
        // window's first size and at its smallest.
        function test_15_levelTextClear_data() {
            var rows = []
            var values = [{ u: 0, text: "-Inf dB" }, { u: 1, text: "-128.0 dB" }, { u: 0x1C00, text: "-100.0 dB" },
                          { u: 0x8000, text: "0.0 dB" }, { u: 0x8A00, text: "10.0 dB" }]
            var sizes = [{ width: 1024, height: 768 }, { width: 900, height: 750 }]
            for (var v = 0; v < values.length; ++v)
                for (var z = 0; z < sizes.length; ++z)
                    rows.push({ tag: values[v].text + " " + sizes[z].width + "x" + sizes[z].height, u: values[v].u,
                                text: values[v].text, width: sizes[z].width, height: sizes[z].height })
            return rows
        }
        function test_15_levelTextClear(data) {
            leave()
            root.width = data.width
            root.height = data.height
            var input = 4
            var before = backend(input).faderDriver.networkValue
            channelSupport.observer.setUWORD("Mixer", 0x7000 + input, data.u)
            var level = null
            tryVerify(function() {
                level = findChild(stripOf(input), "levelText")
                return level !== null && level.text === data.text
            }, 60000)
            verify(channelSupport.grabToFile(stripOf(input), "InputLevel-" + data.tag.replace(/ /g, "-")))
            var levelCell = cell(input, 9)
            var text = level.children[0]
            var what = "\"" + text.text + "\" "
            // Drawn at the size asked for: no smaller than its own font's
            // width of the text.
            metrics.font = text.font
            metrics.text = text.text
            verify(text.font.pixelSize >= 9 && text.paintedWidth >= metrics.advanceWidth - 0.5,
                   what + text.paintedWidth + " px wide at " + text.font.pixelSize + " px for " + metrics.advanceWidth)
            // The glyphs' box, placed by the text's alignment.
            var drawn = text.mapToItem(root, (text.width - text.paintedWidth) / 2, (text.height - text.paintedHeight) / 2,
                                       text.paintedWidth, text.paintedHeight)
            var frame = levelCell.border.width
            var c = rectOf(levelCell)
            var content = rectOf(findChild(levelCell, "stripBoxContent"))
            verify(drawn.x >= Math.max(c.x + frame, content.x) && drawn.x + drawn.width <= content.x + content.width
                   && drawn.y >= c.y + frame && drawn.y + drawn.height <= c.y + c.height - frame,
                   what + JSON.stringify(drawn) + " outside its cell " + JSON.stringify(c))
            var fader = findChild(levelCell, "miniFader")
            // The fader's item is the knob's whole travel.
            var others = [{ name: "mini fader", item: fader }, { name: "knob", item: findChild(fader, "miniFaderKnob") },
                          { name: "mute button", item: findChild(levelCell, "muteImage") }]
            var meters = findChild(levelCell, "stripBoxMeters")
            verify(meters.count > 0)
            for (var m = 0; m < meters.count; ++m)
                others.push({ name: "meter " + m, item: meters.itemAt(m) })
            for (var i = 0; i < others.length; ++i) {
                var r = rectOf(others[i].item)
                verify(!overlap(drawn, r), what + JSON.stringify(drawn) + " over the " + others[i].name + " " + JSON.stringify(r))
            }
            channelSupport.observer.setUWORD("Mixer", 0x7000 + input, before)
            tryCompare(backend(input).faderDriver, "networkValue", before, 60000)
            root.width = 1300
            root.height = 900
        }

        // A pair's Input and Level editors: each meter of the tool column has
        // its scale beside its own bar, the left one's on the left and the
        // right one's on the right, none over either bar and all inside the
        // column, at the window's first size and at its smallest.
        function test_13_pairMeterScales_data() {
            var rows = []
            var tabs = [{ name: "Input", tab: 1 }, { name: "Level", tab: 9 }]
            var sizes = [{ width: 1024, height: 768 }, { width: 900, height: 750 }]
            for (var t = 0; t < tabs.length; ++t)
                for (var z = 0; z < sizes.length; ++z)
                    rows.push({ tag: tabs[t].name + " " + sizes[z].width + "x" + sizes[z].height, tab: tabs[t].tab,
                                width: sizes[z].width, height: sizes[z].height })
            return rows
        }
        function test_13_pairMeterScales(data) {
            pair([2])
            root.width = data.width
            root.height = data.height
            select(2, data.tab)
            var toolset = page.selectedForm.toolset
            var left = findChild(toolset, "toolsetLhsMeter")
            var right = findChild(toolset, "toolsetRhsMeter")
            tryVerify(function() { return left.visible && right.visible }, 60000)
            // The positioners place the pair side by side in the middle of
            // the column as the next frames are made.
            tryVerify(function() {
                var c = rectOf(toolset)
                var l = rectOf(left)
                var r = rectOf(right)
                return r.x >= l.x + l.width && Math.abs((l.x - c.x) - (c.x + c.width - r.x - r.width)) <= 1
            }, 60000)
            var column = rectOf(toolset)
            var bars = [rectOf(left), rectOf(right)]
            var meters = [left, right]
            for (var m = 0; m < 2; ++m) {
                var labels = named(meters[m], "scaleLabel")
                compare(labels.length, 10)
                for (var i = 0; i < labels.length; ++i) {
                    var label = rectOf(labels[i])
                    var what = (m === 0 ? "left " : "right ") + "\"" + labels[i].text + "\""
                    verify(!overlap(label, bars[0]) && !overlap(label, bars[1]), what + " over a bar")
                    if (m === 0)
                        verify(label.x + label.width <= bars[0].x, what + " not left of its bar")
                    else
                        verify(label.x >= bars[1].x + bars[1].width, what + " not right of its bar")
                    verify(label.x >= column.x && label.x + label.width <= column.x + column.width,
                           what + " outside the tool column")
                }
            }
            verify(channelSupport.grabToFile(page, "InputsPairToolset-" + data.tag.replace(" ", "-")))
            leave()
            pair([])
            root.width = 1300
            root.height = 900
        }
    }
}
