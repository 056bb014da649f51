import QtQuick 2.15
import QtTest 1.2
import "qrc:/"

// The event-log page with logs of plain objects carrying the fields of an
// event-log item.
Item {
    id: root
    width: 900
    height: 600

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

    EventLog { id: log; width: 600; height: 360 }

    TestCase {
        name: "Logs"
        when: windowShown

        function init() {
            log.highlightIndex = -1
            log.model = entries(100)
        }

        function test_newEntryFollowsTheNewest() {
            compare(log.oldestEntryY, 18 * 99)
            log.model = entries(101)
            compare(log.oldestEntryY, 18 * 100)
            compare(log.scrollValue, 0)
        }

        function test_newEntryKeepsAHighlightedViewInPlace() {
            log.highlightIndex = 50
            var before = log.oldestEntryY
            log.model = entries(101)
            compare(log.oldestEntryY, before)
            compare(log.highlightIndex, 50)
        }

        function test_newEntryKeepsAScrolledViewInPlace() {
            var bar = findChild(log, "scrollBar")
            mousePress(bar, bar.width / 2, 17)
            mouseMove(bar, bar.width / 2, 200)
            mouseRelease(bar, bar.width / 2, 200)
            verify(log.scrollValue > 0)
            var before = log.oldestEntryY
            // While the bar is not held and nothing is highlighted the view
            // follows; a highlight keeps it.
            log.highlightIndex = 10
            log.model = entries(101)
            compare(log.oldestEntryY, before)
        }

        function test_jumpSkipsOldErrors() {
            var l = entries(10)
            l[3] = entry("current error", 2)
            l[7] = entry("old error", 2, true)
            l[8] = entry("notice", 1)
            log.model = l
            log.forceViewToLatestErrorOrNotification(true)
            compare(log.highlightIndex, 3)
            compare(log.scrollValue, 1 - 3 / 9)
            log.forceViewToLatestErrorOrNotification(false)
            compare(log.highlightIndex, 8)
        }

        function test_jumpWithoutMatchAndOneEntry() {
            log.model = entries(5)
            log.forceViewToLatestErrorOrNotification(true)
            compare(log.highlightIndex, 0)
            // Taller than the page: the oldest entry, highlighted, is
            // still shown whole.
            log.model = entries(100)
            log.forceViewToLatestErrorOrNotification(true)
            compare(log.highlightIndex, 0)
            verify(log.oldestEntryY >= 0 && log.oldestEntryY + 18 <= log.height,
                   "the highlighted row lies at " + log.oldestEntryY + " in a page " + log.height + " high")
            log.model = [entry("only", 2)]
            log.forceViewToLatestErrorOrNotification(true)
            compare(log.highlightIndex, 0)
            compare(log.scrollValue, 0)
        }

        function test_clickTogglesTheHighlight() {
            log.model = entries(3)
            mouseClick(log, 100, log.oldestEntryY + 9)
            compare(log.highlightIndex, 0)
            mouseClick(log, 100, log.oldestEntryY + 9)
            compare(log.highlightIndex, -1)
        }

        // A clicked entry stays highlighted while entries come and go
        // around it: the oldest dropped at the bound, older ones merged in
        // from the other log, every entry made again after a clear.
        function test_highlightStaysOnTheEntryClicked_data() {
            return [
                { tag: "oldest dropped", drop: 5, merged: 0, madeAgain: false },
                { tag: "older entries merged in", drop: 0, merged: 3, madeAgain: false },
                { tag: "made again", drop: 2, merged: 1, madeAgain: true },
            ]
        }
        function test_highlightStaysOnTheEntryClicked(data) {
            var l = entries(100)
            log.model = l
            // The newest entry is the top row; the third row is event 97.
            mouseClick(log, 100, 9 + 2 * 18)
            compare(log.highlightIndex, 97)
            var next = l.slice(data.drop)
            for (var i = 0; i < data.merged; ++i)
                next.splice(0, 0, entry("merged " + i, 3))
            if (data.madeAgain)
                next = next.map(function(e) { return entry(e.text, e.level) })
            next.push(entry("newer", 2))
            log.model = next
            compare(log.highlightIndex, 97 - data.drop + data.merged)
            compare(log.model[log.highlightIndex].text, "event 97")
            // The row drawn expanded is that entry's.
            var bar = findChild(log, "highlightBar")
            compare(bar.y, log.oldestEntryY - 18 * log.highlightIndex)
            // Dropped, it takes the highlight with it.
            log.model = next.slice(log.highlightIndex + 1)
            compare(log.highlightIndex, -1)
        }

        // Entries that arrive while a row is highlighted go above the
        // view's top: their number shows, and a click on it brings the
        // newest to the top with the highlight kept.
        function test_newerEntriesAboveAHighlightShow() {
            pageSupport.beginCountingWarnings()
            var l = entries(100)
            log.model = l
            var newer = findChild(log, "newerEntries")
            verify(!newer.visible)
            mouseClick(log, 100, 9 + 2 * 18)
            compare(log.highlightIndex, 97)
            var at = log.oldestEntryY - 18 * log.highlightIndex
            log.model = l.concat([entry("newer 1", 2)])
            compare(findChild(log, "newerEntriesText").text, "1 newer entry")
            l = l.concat([entry("newer 1", 2), entry("newer 2", 3), entry("newer 3", 3)])
            log.model = l
            verify(newer.visible)
            compare(findChild(log, "newerEntriesText").text, "3 newer entries")
            // The highlighted row has not moved.
            compare(log.oldestEntryY - 18 * log.highlightIndex, at)
            pageSupport.grabToFile(log, "logs_newer_entries")
            mouseClick(newer)
            compare(log.oldestEntryY, 18 * 102)
            compare(log.scrollValue, 0)
            verify(!newer.visible)
            compare(log.highlightIndex, 97)
            compare(log.model[log.highlightIndex].text, "event 97")
            compare(pageSupport.warningCount(), 0)
            pageSupport.endCountingWarnings()
        }

        function test_plainText() {
            log.model = [entry("<b>x</b>", 3)]
            var text = findChild(log, "eventText")
            verify(text.text.indexOf("<b>x</b>") >= 0)
            compare(text.textFormat, Text.PlainText)
        }

    }
}
