import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.2
import "qrc:/"

// The unit page's Logs tab: clearing and the indicator's jump, against a
// stand-in manager.
Item {
    id: root
    width: 900
    height: 400

    StandInManager { id: systemManager }

    function entry(text, level, old) {
        return { text: text, line: " 1/2/26 3:04 AM: " + text, originLine: " 1/2/26 3:04 AM: [MNGR] " + text,
                 date: new Date(2026, 0, 2, 3, 4, 5), level: level, error: level === 2 || level === 4,
                 notification: level === 1, old: !!old, isUnitEvent: false }
    }
    function entries(n) {
        var l = []
        for (var i = 0; i < n; ++i)
            l.push(entry("event " + i, 3))
        return l
    }

    LogsTab { id: tab; width: 900; height: 400 }
    LogoBar { id: statusBar; width: 900; y: 400 }

    TestCase {
        name: "LogsTab"
        when: windowShown

        function test_clearLogsDropsEveryHighlight() {
            systemManager.eventLogCombined = entries(20)
            systemManager.eventLogLocal = entries(20)
            systemManager.eventLogUnit = entries(20)
            var logs = [findChild(tab, "combinedLog"), findChild(tab, "localLog"), findChild(tab, "unitLog")]
            for (var i = 0; i < 3; ++i)
                logs[i].highlightIndex = 4
            findChild(tab, "clearLogsButton").clicked()
            var confirm = findChild(tab, "clearConfirm")
            tryCompare(confirm, "opened", true, 60000)
            compare(confirm.messageText, "Clear logs?")
            confirm.ok()
            compare(systemManager.calls, ["suppressOldEvents"])
            for (i = 0; i < 3; ++i) {
                compare(logs[i].highlightIndex, -1)
                compare(logs[i].scrollValue, 0)
            }
        }

        function test_onlyTheShownLogTakesItsEntries() {
            systemManager.eventLogCombined = entries(20)
            systemManager.eventLogLocal = entries(30)
            systemManager.eventLogUnit = entries(40)
            var logs = [findChild(tab, "combinedLog"), findChild(tab, "localLog"), findChild(tab, "unitLog")]
            var counts = [20, 30, 40]
            for (var chosen = 0; chosen < 3; ++chosen) {
                tab.chosen = chosen
                for (var i = 0; i < 3; ++i)
                    compare(logs[i].count, i === chosen ? counts[i] : 0, "log " + i + " with " + chosen + " chosen")
            }
            tab.visible = false
            for (i = 0; i < 3; ++i)
                compare(logs[i].count, 0)
            tab.visible = true
            compare(logs[2].count, 40)
            tab.chosen = 0
        }

        // The indicator's signal also shows the tab; whichever of the two
        // comes first, the latest error is highlighted.
        function test_jumpWhileHiddenWaitsForTheEntries() {
            var list = entries(30)
            list[22] = entry("the latest error", 2)
            list[8] = entry("an earlier error", 2)
            list[26] = entry("an old error", 2, true)
            systemManager.eventLogLocal = list
            var log = findChild(tab, "localLog")
            systemManager.connectedToUnit = false
            tab.visible = false
            systemManager.forceViewToLatestError()
            compare(tab.chosen, 1)
            compare(log.count, 0)
            compare(log.highlightIndex, -1)
            tab.visible = true
            compare(log.count, 30)
            compare(log.highlightIndex, 22)
            compare(log.pendingJump, 0)
            verify(log.scrollValue > 0)
            log.highlightIndex = -1
            tab.chosen = 0
        }

        function cleanup() {
            tab.width = 900
            tab.height = 400
        }

        // A row too long for the view reads whole once chosen: its text
        // wraps and the row grows over the rows below it, or above them at
        // the view's bottom edge, and stays inside the view. The tab at its
        // size in the main window at 1024x768 and at the window's smallest.
        function test_chosenRowReadsWhole_data() {
            return [{tag: "1024x768, newest", width: 1024, height: 637, lastShown: false},
                    {tag: "1024x768, at the bottom", width: 1024, height: 637, lastShown: true},
                    {tag: "900x750, newest", width: 900, height: 619, lastShown: false},
                    {tag: "900x750, at the bottom", width: 900, height: 619, lastShown: true}]
        }
        function test_chosenRowReadsWhole(data) {
            tab.width = data.width
            tab.height = data.height
            tab.chosen = 0
            var log = findChild(tab, "combinedLog")
            var list = entries(60)
            // The newest entry is at the top; the last whole row shown at
            // the bottom holds the entry as many rows older.
            var at = list.length - 1 - (data.lastShown ? Math.floor((log.height - 18) / 18) : 0)
            list[at] = entry("ERROR: Scene file /home/operator.on.duty/.local/share/TollanAndBrisk/TollanBrisk/"
                             + "ZRM-64 V1.03/Data/Unit/Scenes/Scene 117.dat is damaged; it reads as no scene", 2)
            systemManager.eventLogCombined = list
            var row = null
            for (var i = 0; i < log.children.length; ++i)
                if (log.children[i].entry === at)
                    row = log.children[i]
            verify(row, "the row of entry " + at)
            var text = findChild(row, "eventText")
            compare(text.text, list[at].originLine)
            verify(text.truncated, "one line does not hold it")

            mouseClick(log, 100, row.y + 9)
            compare(log.highlightIndex, at)
            verify(!text.truncated, "cut: " + text.text)
            verify(text.lineCount > 1)
            var top = text.mapToItem(log, 0, 0)
            verify(top.y >= 0 && top.y + text.contentHeight <= log.height,
                   "lines " + top.y + " to " + (top.y + text.contentHeight) + " of " + log.height)
            verify(top.x >= 0 && top.x + text.contentWidth <= log.width - findChild(log, "scrollBar").width,
                   "right edge " + (top.x + text.contentWidth) + " of " + log.width)
            verify(row.y <= top.y && row.y + row.height >= top.y + text.contentHeight, "the row holds its lines")

            mouseClick(log, 100, row.y + 9)
            compare(log.highlightIndex, -1)
            compare(row.height, 18)
            compare(row.y, log.oldestEntryY - 18 * at)
        }

        // A row cut at the view's edge reads whole in a tool tip while the
        // pointer is over it, inside the window; a row that fits has none.
        function test_cutRowReadsWholeInATip_data() {
            return [{tag: "1024x768", width: 1024, height: 637}, {tag: "900x750", width: 900, height: 619}]
        }
        function test_cutRowReadsWholeInATip(data) {
            // The earlier tests answer the clear dialog without closing it.
            var confirm = findChild(tab, "clearConfirm")
            confirm.close()
            tryCompare(confirm, "visible", false, 60000)
            root.width = data.width
            root.height = data.height
            tab.width = data.width
            tab.height = data.height
            tab.chosen = 0
            var log = findChild(tab, "combinedLog")
            var list = entries(20)
            list[19] = entry("Restore: preset 3 left as it is on the unit: the configuration file holds no copy of it "
                             + "(its list of the presets its save left out cannot be read)", 1)
            systemManager.eventLogCombined = list
            var rows = {}
            for (var i = 0; i < log.children.length; ++i)
                if (log.children[i].entry === 19 || log.children[i].entry === 18)
                    rows[log.children[i].entry] = log.children[i]
            var cut = findChild(rows[19], "eventText")
            verify(cut.truncated, "one line holds it")
            var mouse = findChild(rows[19], "rowMouse")
            mouseMove(log, 100, rows[19].y + 9)
            mouseMove(log, 101, rows[19].y + 9)
            tryCompare(mouse.ToolTip, "visible", true, 60000)
            var tip = mouse.ToolTip.toolTip
            tryCompare(tip, "opened", true, 60000)
            compare(tip.text, cut.text)
            var words = tip.contentItem
            var at = words.mapToItem(null, 0, 0)
            verify(!words.truncated, "tool tip cut: " + tip.text)
            verify(at.x >= 0 && at.y >= 0 && at.x + words.width <= root.width && at.y + words.height <= root.height,
                   "tool tip at " + at.x + "," + at.y + " " + words.width + "x" + words.height)

            mouseMove(log, 100, rows[18].y + 9)
            tryCompare(mouse.ToolTip, "visible", false, 60000)
            verify(!findChild(rows[18], "eventText").truncated)
            verify(!findChild(rows[18], "rowMouse").ToolTip.visible)
            mouseMove(log, 1, log.height + 50)
            root.width = 900
            root.height = 400
        }

        // The status bar's mark goes with the entries Clear Logs hides,
        // the red one as the plain one.
        function test_clearLogsClearsTheMark_data() {
            return [{tag: "error", error: true}, {tag: "notification", error: false}]
        }
        function test_clearLogsClearsTheMark(data) {
            var mark = findChild(statusBar, "eventIndicator")
            verify(!mark.visible)
            if (data.error)
                systemManager.errorOccurred(3, "Manager error")
            else
                systemManager.notificationOccurred()
            verify(mark.visible)
            compare(statusBar.indicatorIsError, data.error)
            findChild(tab, "clearLogsButton").clicked()
            var confirm = findChild(tab, "clearConfirm")
            tryCompare(confirm, "opened", true, 60000)
            confirm.ok()
            verify(!mark.visible)
            confirm.close()
            tryCompare(confirm, "opened", false, 60000)
            systemManager.calls = []
        }

        function test_offlineJumpShowsTheManagersLog() {
            systemManager.connectedToUnit = true
            systemManager.isRunningOffline = true
            tab.chosen = 2
            systemManager.forceViewToLatestError()
            compare(tab.chosen, 1)
            systemManager.isRunningOffline = false
            systemManager.forceViewToLatestNotification()
            compare(tab.chosen, 0)
            systemManager.connectedToUnit = false
        }
    }
}
