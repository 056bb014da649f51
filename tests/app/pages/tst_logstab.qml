import QtQuick 2.15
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
