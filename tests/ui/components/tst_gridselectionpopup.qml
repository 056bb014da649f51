import QtQuick 2.15
import TamarindComponents 1.0
import "qrc:/qml" as Shared

// The selection pop-up over a model built in C++, reporting to a JS result
// object.
ComponentTestRoot {
    id: root
    name: "GridSelectionPopup"

    Shared.GridSelectionTabs { id: popup }

    QtObject {
        id: result
        property var calls: []
        property string confirmText: ""
        property string refusalText: ""
        function gridItemChosen(type, p1, p2) { calls.push(["chosen", type, p1, p2]) }
        function gridItemsChosen(type, params) { calls.push(["chosenList", type, params]) }
        function gridItemsChanged(type, params, states) { calls.push(["changed", type, params, states]) }
        function shouldConfirmGridItemChosen(type, p1, p2) { return confirmText }
        function shouldConfirmGridItemsChosen(type, params) { return confirmText }
        function shouldConfirmGridItemsChanged(type, params, states) { return confirmText }
        function validateGridItemsChosen(type, params) { return refusalText }
        function validateGridItemsChanged(type, params, states) { return refusalText }
    }

    // Ten items in four columns; item 3 is not selectable, item 9 hidden.
    function open(mode, extra) {
        var items = []
        for (var i = 0; i < 10; ++i)
            items.push({ text: "Item " + (i + 1), param1: i, param2: 100 + i,
                         selectable: i !== 3, visible: i !== 9 })
        var d = { gridType: 9, mode: mode, title: "Pick", grids: [{ columns: 4, items: items }] }
        for (var key in extra)
            d[key] = extra[key]
        popup.openSelection(testSupport.makeSelection(d, result))
        tryCompare(popup, "opened", true, 60000)
    }
    function find(name) {
        var found = findChild(popup.contentItem, name)
        verify(found, name)
        return found
    }

    function init() {
        result.calls = []
        result.confirmText = ""
        result.refusalText = ""
    }
    function cleanup() {
        popup.close()
        tryCompare(popup, "visible", false, 60000)
    }

    function test_singleModeReportsAtOnce() {
        open(0, {})
        verify(!find("selectionOk").visible)
        verify(!findChild(popup.contentItem, "rowBox0"))
        mouseClick(find("cell3"))
        compare(result.calls.length, 0)
        verify(popup.visible)
        mouseClick(find("cell2"))
        compare(result.calls, [["chosen", 9, 2, 102]])
        tryCompare(popup, "visible", false, 60000)
    }

    function test_changedOnlyReportsOnlyChanges() {
        open(3, {})
        var toggle = find("toggle1")
        mouseClick(toggle)
        mouseClick(toggle)
        mouseClick(find("selectionOk"))
        compare(result.calls, [["changed", 9, [], []]])
    }

    function test_changedOnlyReportsNewStates() {
        open(4, {})
        mouseClick(find("toggle5"))
        mouseClick(find("selectionOk"))
        compare(result.calls, [["changed", 9, [5, 105], [true]]])
    }

    function test_topLevelChoiceComesFirst() {
        open(1, { topLevelChoice: "None", topLevelChoiceActive: true,
                  topLevelChoiceParam1: 77, topLevelChoiceParam2: 78 })
        mouseClick(find("toggle2"))
        mouseClick(find("selectionOk"))
        compare(result.calls, [["chosenList", 9, [77, 2]]])
    }

    function test_refusalKeepsTheState() {
        result.refusalText = "Too many"
        open(2, { hasValidation: true })
        mouseClick(find("toggle0"))
        mouseClick(find("selectionOk"))
        compare(result.calls.length, 0)
        verify(popup.visible)
        tryCompare(find("refusal"), "visible", true, 60000)
        mouseClick(find("refusalClose"))
        tryCompare(find("refusal"), "visible", false, 60000)
        verify(find("toggle0").value)
        result.refusalText = ""
        mouseClick(find("selectionOk"))
        compare(result.calls, [["chosenList", 9, [0, 100]]])
    }

    function test_cancelledConfirmationKeepsThePopup() {
        result.confirmText = "Sure?"
        open(0, { mayNeedConfirm: true })
        mouseClick(find("cell4"))
        var confirmation = find("confirmation")
        tryCompare(confirmation, "visible", true, 60000)
        mouseClick(findChild(confirmation.contentItem, "cancelButton"))
        tryCompare(confirmation, "visible", false, 60000)
        verify(popup.visible)
        compare(result.calls.length, 0)
        mouseClick(find("cell4"))
        tryCompare(confirmation, "visible", true, 60000)
        mouseClick(findChild(confirmation.contentItem, "okButton"))
        compare(result.calls, [["chosen", 9, 4, 104]])
        tryCompare(popup, "visible", false, 60000)
    }

    function test_rowBoxesCountVisibleSelectableItems() {
        open(2, {})
        var grid = find("grid0")
        // Row 2 holds items 8 and 9; 9 is hidden, so item 8 decides.
        mouseClick(find("rowBox2").item)
        compare(grid.boxState(2), 2)
        verify(find("toggle8").value)
        verify(!grid.gridObject.items.get(9).selected)
        // Row 0 holds the unselectable item 3: three items make it full.
        mouseClick(find("rowBox0").item)
        compare(grid.boxState(0), 2)
        verify(!grid.gridObject.items.get(3).selected)
        compare(grid.boxState(-1), 1)
        mouseClick(find("rowBox0").item)
        compare(grid.boxState(0), 0)
    }

    function test_tabsStartAtInitialTabAndAllCount() {
        var items = [{ text: "a", param1: 1 }, { text: "b", param1: 2 }]
        popup.openSelection(testSupport.makeSelection({
            gridType: 4, mode: 1, initialTab: 1,
            grids: [{ title: "First", columns: 2, items: items },
                    { title: "Second", columns: 2, items: [{ text: "c", param1: 3 }] }] }, result))
        tryCompare(popup, "opened", true, 60000)
        verify(find("tabBar").visible)
        verify(!find("grid0").visible)
        verify(find("grid1").visible)
        popup.model.grids.get(0).items.get(1).selected = true
        mouseClick(find("toggle0"))
        mouseClick(find("selectionOk"))
        compare(result.calls, [["chosenList", 4, [2, 3]]])
    }

    function test_gridsInsideTheFrame_data() {
        var many = []
        for (var i = 0; i < 64; ++i)
            many.push({ text: "Zone " + (i + 1), param1: i })
        return [
            { tag: "one grid", grids: [{ title: "Zones", columns: 8, items: many }] },
            { tag: "tabs", grids: [{ title: "Inputs", columns: 8, items: many },
                                   { title: "Zones", columns: 4, items: many.slice(0, 12) }] },
        ]
    }

    // Every grid lies inside the frame and below the tab header.
    function test_gridsInsideTheFrame(data) {
        popup.openSelection(testSupport.makeSelection({ gridType: 4, mode: 1, grids: data.grids }, result))
        tryCompare(popup, "opened", true, 60000)
        var bar = find("tabBar")
        for (var g = 0; g < data.grids.length; ++g) {
            var grid = find("grid" + g)
            // The grids lie in a scrolling area of the frame.
            var at = popup.contentItem.mapFromItem(grid, 0, 0)
            verify(at.x >= 0 && at.x + grid.width <= popup.width, "grid " + g + " width")
            verify(at.y + grid.height <= popup.height, "grid " + g + " bottom " + (at.y + grid.height) + " > " + popup.height)
            if (bar.visible)
                verify(at.y >= bar.y + bar.height, "grid " + g + " under the tabs")
        }
        popup.close()
        tryCompare(popup, "visible", false, 60000)
    }

    // A grid larger than the window: the pop-up keeps inside the window
    // with a margin, its buttons show, and each scroll bar takes the grid
    // to its last cell.
    function test_largeGridScrollsInsideTheWindow() {
        var many = []
        for (var i = 0; i < 400; ++i)
            many.push({ text: "Slot " + (i + 1), param1: i })
        popup.openSelection(testSupport.makeSelection({ gridType: 4, mode: 1, title: "Slots",
                                                        grids: [{ columns: 16, items: many }] }, result))
        tryCompare(popup, "opened", true, 60000)
        verify(popup.x >= 10 && popup.x + popup.width <= root.width - 10, "x " + popup.x + " width " + popup.width)
        verify(popup.y >= 10 && popup.y + popup.height <= root.height - 10, "y " + popup.y + " height " + popup.height)
        for (var b = 0; b < 2; ++b) {
            var button = find(["selectionOk", "selectionCancel"][b])
            verify(button.visible)
            var at = popup.contentItem.mapFromItem(button, 0, 0)
            verify(at.x >= 0 && at.x + button.width <= popup.width && at.y >= 0, button.objectName)
        }
        var area = find("gridArea")
        var bars = [find("gridScrollBar"), find("gridHorizontalScrollBar")]
        for (b = 0; b < 2; ++b) {
            verify(bars[b].visible, bars[b].objectName)
            var pill = popup.contentItem.mapFromItem(bars[b], bars[b].width, bars[b].height)
            verify(pill.x <= popup.width && pill.y <= popup.height, bars[b].objectName + " inside")
            bars[b].value = 1
            bars[b].moved()
        }
        var last = find("toggle399")
        var corner = area.mapFromItem(last, 0, 0)
        verify(corner.x >= 0 && corner.x + last.width <= area.width + 0.5
               && corner.y >= 0 && corner.y + last.height <= area.height + 0.5,
               "last cell at " + corner.x + "," + corner.y + " in " + area.width + "x" + area.height)
        mouseClick(last)
        tryCompare(last, "ownValue", true, 60000)
        mouseClick(find("selectionOk"))
        compare(result.calls, [["chosenList", 4, [399]]])
    }

    // The area scrolls over the grid on show: a tab narrower and shorter
    // than the largest one has no scroll bar, the largest has both.
    function test_barsFollowTheShownTab() {
        var many = []
        for (var i = 0; i < 400; ++i)
            many.push({ text: "Slot " + (i + 1), param1: i })
        popup.openSelection(testSupport.makeSelection({
            gridType: 4, mode: 1, initialTab: 1,
            grids: [{ title: "Slots", columns: 16, items: many },
                    { title: "Zones", columns: 4, items: many.slice(0, 12) }] }, result))
        tryCompare(popup, "opened", true, 60000)
        var bars = [find("gridScrollBar"), find("gridHorizontalScrollBar")]
        verify(find("grid1").visible)
        for (var b = 0; b < 2; ++b)
            tryVerify(function() { return !bars[b].visible }, 60000, bars[b].objectName + " on the small tab")
        find("tabBar").currentIndex = 0
        for (b = 0; b < 2; ++b)
            tryVerify(function() { return bars[b].visible }, 60000, bars[b].objectName + " on the large tab")
        find("tabBar").currentIndex = 1
        for (b = 0; b < 2; ++b)
            tryVerify(function() { return !bars[b].visible }, 60000, bars[b].objectName + " back on the small tab")
    }

    function test_nullModelOpensNothing() {
        popup.openSelection(null)
        wait(0)
        verify(!popup.visible)
    }
}
