import QtQuick 2.15
import QtTest 1.15
import "qrc:/"
import "qrc:/qml"

// The preset's recall scope offline on the real scene-list backend and the
// in-process unit: a leaf unchecked on the grid and OK reach the unit's
// stored filter set; "Copy To..." writes one set to several presets and
// keeps the editors; "Copy From..." rebuilds them from another preset and
// OK writes to the preset being edited; OK before the set has come sends
// nothing. The grid's gestures: Shift makes a click inert, Control snaps a
// drag to whole cells, and a drag stops at the last node; the wheel and a
// scroll bar reach the last row of a grid taller than its room.
Item {
    id: root
    width: 1100
    height: 760

    GridSelectionTabs { id: selection }

    ManageForm {
        id: form
        anchors.fill: parent
        gridSelection: selection
    }

    TestCase {
        id: test
        name: "RecallScope"
        when: windowShown

        readonly property var scenes: systemManager.sceneManager
        property var page: null
        property var dialog: null

        function find(name) { return findChild(form, name) }
        function clickOn(item) {
            verify(item, "item")
            mouseClick(item, item.width / 2, item.height / 2)
        }
        function choose(scene) {
            var list = find("presetList")
            list.positionViewAtIndex(scene, ListView.Center)
            wait(0)
            var delegate = list.itemAtIndex(scene)
            verify(delegate)
            clickOn(delegate)
            compare(page.chosenScene, scene)
        }
        function filterPage() { return findChild(dialog.contentItem, "safesFilter") }
        function open(scene) {
            choose(scene)
            clickOn(find("recallScopeButton"))
            tryCompare(dialog, "opened", true, 60000)
            tryVerify(function() { return scenes.combinedSafesFiltersBackend !== null }, 60000)
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
        }
        function close(button) {
            clickOn(findChild(dialog.contentItem, button))
            tryCompare(dialog, "visible", false, 60000)
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
        }
        // The preset's stored scope as the flags written clear.
        function scopeOf(scene) {
            open(scene)
            var flags = sceneSupport.scopeClearFlags()
            close("cancelButton")
            return JSON.stringify(flags)
        }
        // Every item checked, stored.
        function clearScope(scene) {
            open(scene)
            if (scenes.combinedSafesFiltersBackend.statusAll !== 0)
                clickOn(findChild(dialog.contentItem, "allItemsBox"))
            compare(scenes.combinedSafesFiltersBackend.statusAll, 0)
            close("okButton")
            compare(scopeOf(scene), "[]")
        }
        // A cell's centre on the shown grid: visible column and row.
        function cellPoint(column, row) {
            var f = filterPage()
            return { x: f.cellsLeft + column * f.cellWidth + f.cellWidth / 2,
                     y: f.cellsTop + row * f.cellWidth + f.cellWidth / 2 }
        }
        function clickCell(column, row, modifiers) {
            var p = cellPoint(column, row)
            mouseClick(filterPage(), p.x, p.y, Qt.LeftButton, modifiers === undefined ? Qt.NoModifier : modifiers)
        }
        function showGrid(index) {
            var entry = findChild(dialog.contentItem, "safesFilterEntry" + index)
            verify(entry)
            clickOn(findChild(entry, "entryLabel"))
            compare(findChild(dialog.contentItem, "combinedSafesFilters").currentIndex, index)
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            tryVerify(function() { return sceneSupport.headersCurrent() === 500 }, 60000)
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
            page = find("sceneManagerPage")
            dialog = findChild(form, "recallScopeDialog")
            verify(page.visible && dialog)
        }
        function cleanupTestCase() {
            compare(sceneSupport.qmlWarnings(), 0)
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
        }

        function test_1_uncheckedLevelReachesTheUnit() {
            clearScope(20)
            open(20)
            showGrid(1) // "Input Mixing"
            var grid = scenes.combinedSafesFiltersBackend.safesFiltersBackends.get(1)
            compare(grid.label, "Input Mixing")
            // Open "Inputs 1-8" (visible row 1), then the cell of "Level"
            // (visible column 1) and input 1 (visible row 2).
            mouseClick(filterPage(), 60, filterPage().cellsTop + 1.5 * filterPage().cellWidth)
            tryVerify(function() { return grid.yAxisNodesTotalVisible > 9 }, 60000)
            clickCell(1, 2)
            compare(grid.rootCell.cellStatus, 2)
            compare(scenes.combinedSafesFiltersBackend.statusAll, 2)
            compare(JSON.stringify(sceneSupport.scopeClearFlags()), "[6]")
            close("okButton")
            compare(scopeOf(20), "[6]")
        }

        function test_2_copyToThreePresets() {
            for (var s = 21; s <= 23; ++s)
                clearScope(s)
            open(20)
            var editor = scenes.combinedSafesFiltersBackend
            // As the pop-up reports a multiple choice.
            scenes.gridItemsChosen(2, [21, 22, 23])
            verify(dialog.opened)
            compare(scenes.combinedSafesFiltersBackend, editor)
            close("cancelButton")
            for (s = 21; s <= 23; ++s)
                compare(scopeOf(s), "[6]")
        }

        function test_3_copyFromThenOK() {
            clearScope(24)
            open(24)
            scenes.gridItemChosen(2, 20, 0) // "Copy From..." preset 21
            tryVerify(function() { return scenes.combinedSafesFiltersBackend !== null }, 60000)
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
            compare(JSON.stringify(sceneSupport.scopeClearFlags()), "[6]")
            close("okButton")
            compare(scopeOf(24), "[6]")
            compare(scopeOf(20), "[6]")
        }

        function test_4_okBeforeTheSetSendsNothing() {
            clearScope(25)
            open(25)
            // The fetch is asked for and OK pressed before its answer can
            // come (both on this turn of the event loop).
            scenes.setSafesFiltersFromScene(20)
            compare(scenes.combinedSafesFiltersBackend, null)
            findChild(dialog.contentItem, "okButton").clicked()
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
            tryCompare(dialog, "visible", false, 60000)
            compare(scopeOf(25), "[]")
        }

        function test_5_gestures() {
            open(25)
            showGrid(1)
            var f = filterPage()
            var grid = scenes.combinedSafesFiltersBackend.safesFiltersBackends.get(1)
            // Shift held: the click is inert.
            var before = grid.rootCell.cellStatus
            keyPress(Qt.Key_Shift, Qt.ShiftModifier)
            tryCompare(systemManager, "shiftKeyDown", true, 60000)
            clickCell(0, 0, Qt.ShiftModifier)
            compare(grid.rootCell.cellStatus, before)
            keyRelease(Qt.Key_Shift, Qt.NoModifier)
            tryCompare(systemManager, "shiftKeyDown", false, 60000)
            // A drag of 50 pixels with Control held snaps to one cell.
            var start = cellPoint(3, 3)
            keyPress(Qt.Key_Control, Qt.ControlModifier)
            tryCompare(systemManager, "controlKeyDown", true, 60000)
            mousePress(f, start.x, start.y, Qt.LeftButton, Qt.ControlModifier)
            sceneSupport.moveMouse(f, start.x - 30, start.y, Qt.ControlModifier)
            sceneSupport.moveMouse(f, start.x - 50, start.y, Qt.ControlModifier)
            compare(f.originX, f.cellWidth)
            mouseRelease(f, start.x - 50, start.y, Qt.LeftButton, Qt.ControlModifier)
            keyRelease(Qt.Key_Control, Qt.NoModifier)
            tryCompare(systemManager, "controlKeyDown", false, 60000)
            compare(f.originX, f.cellWidth)
            compare(grid.rootCell.cellStatus, before) // a drag clicks nothing
            // A long drag stops at the last node.
            mousePress(f, start.x, start.y)
            mouseMove(f, start.x - 50000, start.y - 50000, -1, Qt.LeftButton)
            compare(f.originX, f.cellWidth * (grid.xAxisNodes.count - 1))
            compare(f.originY, f.cellWidth * (grid.yAxisNodes.count - 1))
            mouseRelease(f, start.x - 50000, start.y - 50000)
            // The corner image brings the origin back.
            clickOn(findChild(f, "gridZero"))
            compare(f.originX, 0)
            compare(f.originY, 0)
            close("cancelButton")
        }

        // Rows beyond the room: the wheel and the scroll bar each bring the
        // last row whole into view, and no further.
        function test_6_wheelAndBarReachTheLastRow() {
            open(25)
            showGrid(1)
            var f = filterPage()
            var grid = scenes.combinedSafesFiltersBackend.safesFiltersBackends.get(1)
            mouseClick(f, 60, f.cellsTop + 1.5 * f.cellWidth) // opens "Inputs 1-8"
            tryVerify(function() { return grid.yAxisNodesTotalVisible > 9 }, 60000)
            verify(f.contentHeight > f.viewHeight, f.contentHeight + " in " + f.viewHeight)
            var bar = findChild(f, "safesFilterScrollBar")
            verify(bar && bar.visible)
            var lastRowBottom = function() { return f.contentHeight - f.originY }
            for (var notch = 0; notch < grid.yAxisNodesTotalVisible + 2; ++notch)
                mouseWheel(f, f.cellsLeft + f.cellWidth / 2, f.cellsTop + f.cellWidth / 2, 0, -120)
            compare(f.originY, f.scrollMaxY)
            compare(lastRowBottom(), f.viewHeight)
            mouseWheel(f, f.cellsLeft + f.cellWidth / 2, f.cellsTop + f.cellWidth / 2, 0, 120)
            compare(f.originY, f.scrollMaxY - f.cellWidth)
            // The pill dragged to the bottom.
            clickOn(findChild(f, "gridZero"))
            compare(f.originY, 0)
            bar.value = 1
            bar.moved()
            compare(lastRowBottom(), f.viewHeight)
            clickOn(findChild(f, "gridZero"))
            mouseClick(f, 60, f.cellsTop + 1.5 * f.cellWidth) // closes it again
            tryVerify(function() { return grid.yAxisNodesTotalVisible <= 9 }, 60000)
            close("cancelButton")
        }
    }
}
