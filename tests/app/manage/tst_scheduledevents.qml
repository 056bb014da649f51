import QtQuick 2.15
import QtTest 1.15
import "qrc:/"
import "qrc:/qml"

// The Manage page's Events tab offline on the real events backend: a row
// edited in the dialog reaches the unit's events manager and is disabled
// again, a preset chosen from the grid becomes the event's target, and a
// change made on the unit shows in the list.
Item {
    id: root
    width: 900
    height: 640

    GridSelectionTabs { id: selection }

    ManageForm {
        id: form
        anchors.fill: parent
        gridSelection: selection
    }

    TestCase {
        id: test
        name: "ScheduledEvents"
        when: windowShown

        property var page: null
        property var dialog: null

        function find(name) { return findChild(form, name) }
        function clickOn(item) {
            verify(item, "item")
            mouseClick(item, item.width / 2, item.height / 2)
        }
        // Clicks the n-th of count equal buttons of a radio bar.
        function choose(bar, n, count) {
            mouseClick(bar, bar.width * (n + 0.5) / count, bar.height / 2)
            compare(bar.currentIndex, n)
        }
        function inDialog(name) { return findChild(dialog.contentItem, name) }
        function rowItem(i) {
            var list = find("eventList")
            list.positionViewAtIndex(i, ListView.Center)
            wait(0)
            return list.itemAtIndex(i)
        }
        function openEditor(i) {
            mouseDoubleClickSequence(rowItem(i), 20, 17)
            compare(page.selectedEvent, i)
            tryCompare(dialog, "opened", true, 60000)
        }
        function ok() {
            clickOn(inDialog("okButton"))
            tryCompare(dialog, "visible", false, 60000)
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            clickOn(find("eventsTab"))
            page = find("scheduledEventsPage")
            verify(page.visible)
            dialog = find("eventEditDialog")
            verify(dialog)
            tryCompare(page.rows, "count", 50)
        }
        function cleanupTestCase() {
            // The offline unit's events outlive the test: leave them empty.
            for (var i = 0; i < 50; ++i)
                page.backend.updateEvent(i, false, false, false, false, false, false, false, false, false,
                                         -1, -1, 0, 0, 0, 0)
            tryVerify(function() { return !sceneSupport.unitEvent(5).active && sceneSupport.unitEvent(5).type === 0 }, 60000)
            compare(sceneSupport.qmlWarnings(), 0)
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
        }

        function test_1_editAndDisable() {
            openEditor(2)
            choose(inDialog("activityBar"), 2, 3)
            inDialog("hourBox").currentIndex = 9
            inDialog("minuteBox").currentIndex = 15
            choose(inDialog("dayModeBar"), 1, 2)
            // Monday and Friday only, by clicks, whatever the unit held.
            for (var d = 0; d < 7; ++d) {
                var box = inDialog("day" + d)
                if (box.checked !== (d === 0 || d === 4))
                    clickOn(box)
                compare(box.checked, d === 0 || d === 4)
            }
            compare(inDialog("targetText").text, "No Preset or Track Selected")
            ok()
            tryVerify(function() {
                var e = sceneSupport.unitEvent(2)
                return e.active && !e.once && e.hour === 9 && e.minute === 15 && e.type === 0
            }, 60000)
            compare(sceneSupport.unitEvent(2).days, [true, false, false, false, true, false, false])
            var row = page.rows.get(2)
            compare(row.isActiveString, "Repeat")
            compare(row.daysString, "Mo------Fr----")
            compare(row.timeString, " 09:15:00")

            // And back: "Disabled" clears active and once on the unit.
            openEditor(2)
            compare(inDialog("activityBar").currentIndex, 2)
            compare(inDialog("hourBox").currentIndex, 9)
            choose(inDialog("activityBar"), 0, 3)
            ok()
            tryVerify(function() { var e = sceneSupport.unitEvent(2); return !e.active && !e.once }, 60000)
            compare(page.rows.get(2).isActiveString, "Inactive")
        }

        function test_2_presetFromTheGrid() {
            openEditor(5)
            choose(inDialog("activityBar"), 1, 3)
            clickOn(inDialog("setPresetButton"))
            tryCompare(selection, "visible", true, 60000)
            // The grid reports the choice to the backend as its pop-up does.
            page.backend.gridItemChosen(1, 6, 0)
            selection.close()
            tryCompare(selection, "visible", false, 60000)
            verify(inDialog("targetText").text.indexOf("Selected Preset: 7:") === 0)
            ok()
            tryVerify(function() {
                var e = sceneSupport.unitEvent(5)
                return e.active && e.once && e.type === 1 && e.number === 6
            }, 60000)
            verify(page.rows.get(5).trackOrSceneString.indexOf("Preset 7") === 0)
        }

        function test_3_changeOnTheUnitShows() {
            sceneSupport.setUnitEventHour(5, 17)
            tryCompare(page.rows.get(5), "hour", 17, 60000)
            compare(page.rows.get(5).timeString, " 17:00:00")
            sceneSupport.setUnitEventHour(5, 0)
            tryCompare(page.rows.get(5), "hour", 0, 60000)
        }
    }
}
