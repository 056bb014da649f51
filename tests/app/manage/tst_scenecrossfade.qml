import QtQuick 2.15
import QtTest 1.15
import "qrc:/"
import "qrc:/qml"
import TamarindComponents 1.0

// The "Preset Crossfades" tab offline against the in-process unit: an input
// chosen on the grid gets the typed time at the unit's "Mixer" and back to
// none; the choice survives tab changes; the crosspoint tabs show their
// grid; every tab chooses all or none with "Select all" and "Deselect
// all", and the input grid shows no unlabelled column and outlines only
// its chosen items.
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
        name: "SceneCrossfade"
        when: windowShown

        property var page: null

        function find(name) { return findChild(form, name) }
        function clickOn(item) {
            verify(item, "item")
            mouseClick(item, item.width / 2, item.height / 2)
        }
        // The toggle of item k of the shown selection grid (delegates of
        // an earlier grid may linger until their deferred deletion).
        function toggleOf(k, item) {
            if (!item)
                return null
            if (item.objectName === "toggle" + k && item.parent.entry === page.selectionGrid.items.get(k))
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = toggleOf(k, item.children[i])
                if (found)
                    return found
            }
            return null
        }
        function clickItem(k) {
            var toggle = toggleOf(k, find("crossfadeSelection"))
            verify(toggle && toggle.visible)
            // The grid lays out its cells on the next frame.
            tryVerify(function() { return toggle.parent.x === (k % 6) * page.selectionGrid.itemWidth }, 60000)
            clickOn(toggle)
        }
        function applyTime(frames) {
            findChild(page, "crossfadeTimeEdit").driver.networkValue = frames
            clickOn(findChild(page, "applyButton"))
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            clickOn(find("crossfadesTab"))
            page = find("sceneCrossfadePage")
            tryCompare(page, "visible", true, 60000)
            verify(page.selectionGrid)
        }
        function cleanupTestCase() {
            compare(sceneSupport.qmlWarnings(), 0)
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
        }

        function test_1_inputTimeReachesTheUnit() {
            compare(findChild(page, "applyButton").text, "Apply to selected Inputs")
            verify(findChild(page, "crossfadeNote").visible)
            var item = page.selectionGrid.items.get(2)
            if (!item.selected)
                clickItem(2)
            verify(item.selected)
            applyTime(75)
            tryVerify(function() { return sceneSupport.unitInputCrossfade(2) === 75 }, 60000)
            tryVerify(function() { return page.selectionGrid.items.get(2).text.indexOf("1.5s") > 0 }, 60000)
            applyTime(0)
            tryVerify(function() { return sceneSupport.unitInputCrossfade(2) === 0 }, 60000)
            tryVerify(function() { return page.selectionGrid.items.get(2).text.indexOf("s") < 0 }, 60000)
        }

        function test_2_choiceSurvivesTabs() {
            clickOn(findChild(page, "zoneTab"))
            compare(findChild(page, "applyButton").text, "Apply to selected Zones")
            clickOn(findChild(page, "inputTab"))
            verify(page.selectionGrid.items.get(2).selected)
            clickItem(2)
            verify(!page.selectionGrid.items.get(2).selected)
        }

        function test_3_crosspointTabs() {
            clickOn(findChild(page, "inputZoneTab"))
            verify(page.crosspointGrid)
            tryCompare(findChild(page, "crossfadeGrid"), "visible", true, 60000)
            verify(!findChild(page, "crossfadeNote").visible)
            compare(findChild(page, "applyButton").text, "Apply to selected Input/Zone CP")
            // The buttons' row lays them out on the next frame.
            var apply = findChild(page, "applyButton")
            tryVerify(function() { return findChild(page, "deselectAllButton").x > findChild(page, "selectAllButton").x
                                          && findChild(page, "selectAllButton").x > apply.x }, 60000)
            clickOn(findChild(page, "selectAllButton"))
            verify(page.crosspointGrid.valueAt(0, 0))
            clickOn(findChild(page, "deselectAllButton"))
            verify(!page.crosspointGrid.valueAt(0, 0))
            clickOn(findChild(page, "zoneZoneTab"))
            compare(findChild(page, "applyButton").text, "Apply to selected Zone/Zone CP")
            clickOn(findChild(page, "inputTab"))
            verify(page.selectionGrid)
        }

        function test_4_inputGridBoxesAndOutlines() {
            clickOn(findChild(page, "inputTab"))
            var grid = find("crossfadeSelection")
            tryCompare(grid, "visible", true, 60000)
            var allBox = findChild(grid, "allBox").item
            var rowBox = findChild(grid, "rowBox0").item
            verify(allBox && rowBox)

            function outlined(k) {
                return !Qt.colorEqual(findChild(toggleOf(k, grid), "fill").border.color, "transparent")
            }
            // The boxes are drawn as boxes: a light frame inside the cell,
            // a tick when checked, a bar when partly checked.
            function shows(box, part) { return findChild(box, part).visible }
            var frame = findChild(allBox, "frame")
            verify(frame.width < allBox.width && frame.width >= 12)
            verify(TamarindEnums.contrastRatio(frame.border.color, frame.color) >= 4.5)

            mouseClick(allBox)
            if (page.selectionGrid.items.get(0).selected)
                mouseClick(allBox)
            for (var k = 0; k < page.selectionGrid.items.count; ++k)
                verify(!page.selectionGrid.items.get(k).selected, "item " + k)
            verify(!shows(allBox, "tick") && !shows(allBox, "partial"))
            verify(!outlined(0) && !outlined(1))
            clickItem(1)
            verify(page.selectionGrid.items.get(1).selected)
            verify(!outlined(0) && outlined(1))
            tryVerify(function() { return shows(rowBox, "partial") && shows(allBox, "partial") })
            // A partly checked box clears; an unchecked one checks all.
            mouseClick(allBox)
            verify(!page.selectionGrid.items.get(1).selected)
            tryVerify(function() { return !shows(allBox, "partial") && !shows(rowBox, "partial") })
            mouseClick(allBox)
            // Every item shown (the right half of a pair is not).
            for (var i = 0; i < page.selectionGrid.items.count; ++i) {
                var item = page.selectionGrid.items.get(i)
                verify(item.selected || !item.visible, "item " + i)
            }
            tryVerify(function() { return shows(allBox, "tick") && shows(rowBox, "tick") })
            verify(outlined(0))
            mouseClick(allBox)
            verify(!page.selectionGrid.items.get(1).selected)
        }
    }
}
