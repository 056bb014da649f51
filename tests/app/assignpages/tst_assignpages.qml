import QtQuick 2.15
import QtTest 1.15
import Tamarind 1.0
import TamarindComponents 1.0
import "qrc:/"

// The assign matrix and the control-group strips offline: their buttons,
// pop-ups and cells reach "Mixer", and they follow the manager.
Item {
    id: root
    width: 1200
    height: 900

    AssignsForm { id: assigns; anchors.fill: parent; visible: false }
    GroupsForm { id: groupsForm; anchors.fill: parent; visible: false }

    TestCase {
        id: test
        name: "AssignPages"
        when: windowShown

        readonly property int zones: 8

        function lastOf(list) { return list.length > 0 ? list[list.length - 1] : -1 }
        function centre(item) { return item.mapToItem(root, item.width / 2, item.height / 2) }
        function click(item) {
            var p = centre(item)
            mouseClick(root, p.x, p.y)
        }
        function show(item) {
            assigns.visible = item === assigns
            groupsForm.visible = item === groupsForm
            wait(0)
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            assignSupport.useZones(zones)
            tryVerify(function() { return systemManager.numberOfZones === zones && !systemManager.isBusy }, 60000)
            tryVerify(function() { return assignSupport.settingsCarried() }, 60000)
            var observer = assignSupport.observer
            observer.subscribe("Mixer", 0x5000)
            observer.subscribe("Mixer", 0x7AA0 + 2 * 32)
            tryVerify(function() { return assignSupport.builderIdle() }, 60000)
        }
        function cleanupTestCase() {
            show(null)
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            compare(assigns.interfaceObject, null)
            compare(assignSupport.qmlWarnings(), 0)
        }

        function test_1_groupModeAndCrosspointGroup() {
            var grid = findChild(assigns, "assignGridControl")
            var backend = systemManager.assignGrid
            var toggle = findChild(assigns, "showFaderMuteButton")
            assigns.groupMode = true
            show(assigns)
            verify(backend.showing)
            compare(grid.topAxisLabel, "Control Groups")
            compare(grid.leftAxisLabel, "Input Channels")
            compare(backend.topAxis.count, 32)
            verify(!toggle.visible)

            click(findChild(assigns, "zonesChoice"))
            compare(grid.leftAxisLabel, "Zones")
            compare(backend.leftAxis.count, zones)
            verify(!toggle.visible)

            var button = findChild(assigns, "crosspointGroupButton")
            verify(!button.enabled)
            click(findChild(assigns, "crosspointsChoice"))
            verify(button.enabled)
            compare(grid.topAxisLabel, "Zones")
            compare(backend.topAxis.count, zones)
            verify(backend.showText)
            verify(!toggle.visible)
            if (backend.crosspointGroup >= 0)
                backend.gridItemChosen(0, -1, 0)
            compare(button.text, "Combined")
            click(button)
            var selection = findChild(assigns, "assignSelection")
            tryCompare(selection, "opened", true, 60000)
            click(findChild(selection.contentItem, "cell4"))
            tryCompare(selection, "visible", false, 60000)
            compare(backend.crosspointGroup, 4)
            compare(button.text, "Control Group 5")

            // Hidden, the backend stops; the page keeps each use's mode.
            show(null)
            verify(!backend.showing)
            assigns.groupMode = false
            show(assigns)
            assigns.groupMode = true
            compare(grid.topAxisLabel, "Zones")
            verify(findChild(assigns, "crosspointsChoice").checked)
        }

        function test_2_routingModesAndCellClick() {
            var grid = findChild(assigns, "assignGridControl")
            var backend = systemManager.assignGrid
            var toggle = findChild(assigns, "showFaderMuteButton")
            assigns.groupMode = false
            show(assigns)
            compare(grid.topAxisLabel, "Zones")
            compare(grid.leftAxisLabel, "Input Channels")
            verify(toggle.visible)
            click(findChild(assigns, "zoneZoneChoice"))
            compare(grid.topAxisLabel, "To Zones")
            compare(grid.leftAxisLabel, "From Zones")
            verify(toggle.visible)
            click(findChild(assigns, "inputZoneChoice"))
            compare(grid.topAxisLabel, "Zones")

            // The first cell: input 0 (or pair 1/2) into zone 0.
            var before = backend.valueAt(0, 0)
            var x = grid.gridLeft + grid.scaledCell / 2
            var y = grid.gridTop + grid.scaledCell / 2
            var p = grid.mapToItem(root, x, y)
            mouseClick(root, p.x, p.y)
            tryVerify(function() { return lastOf(assignSupport.observer.receivedUBYTE(0x5000)) === (before ? 0 : 1) },
                      60000)
            tryCompare(backend, "showing", true)
            tryVerify(function() { return backend.valueAt(0, 0) === !before }, 60000)
            mouseClick(root, p.x, p.y)
            tryVerify(function() { return lastOf(assignSupport.observer.receivedUBYTE(0x5000)) === (before ? 1 : 0) },
                      60000)
            tryVerify(function() { return backend.valueAt(0, 0) === before }, 60000)
        }

        // Crosspoint controls stand over the displayed cells in view only,
        // and only while asked for; they follow a scroll and a cell set.
        function test_2b_crosspointControlsInView() {
            var grid = findChild(assigns, "assignGridControl")
            var backend = systemManager.assignGrid
            var toggle = findChild(assigns, "showFaderMuteButton")
            assigns.groupMode = false
            show(assigns)
            click(findChild(assigns, "inputZoneChoice"))
            grid.resetOrigin()
            grid.gridScale = 1
            var lastRow = backend.leftAxis.count - 1
            if (!backend.valueAt(0, 1))
                backend.clicked(0, 1)
            if (!backend.valueAt(lastRow, 2))
                backend.clicked(lastRow, 2)
            tryVerify(function() { return backend.valueAt(0, 1) && backend.valueAt(lastRow, 2) }, 60000)

            function controls() {
                var found = []
                function walk(item) {
                    for (var i = 0; i < item.children.length; ++i) {
                        var child = item.children[i]
                        if (child.objectName === "crosspointControl" && child.visible)
                            found.push(child.cell)
                        walk(child)
                    }
                }
                walk(grid)
                return found
            }
            function shows(cells, row, column) {
                for (var i = 0; i < cells.length; ++i)
                    if (cells[i].row === row && cells[i].column === column)
                        return true
                return false
            }
            // The last row lies below the view at full size.
            verify((lastRow * grid.cellWidth) > grid.height - grid.gridTop)
            compare(controls().length, 0)
            click(toggle)
            tryVerify(function() { return shows(controls(), 0, 1) }, 60000)
            verify(!shows(controls(), lastRow, 2))
            grid.unscaledOffsetY = lastRow * grid.cellWidth
            tryVerify(function() { return shows(controls(), lastRow, 2) && !shows(controls(), 0, 1) }, 60000)
            backend.clicked(lastRow, 2)
            tryVerify(function() { return !shows(controls(), lastRow, 2) }, 60000)
            click(toggle)
            tryVerify(function() { return controls().length === 0 }, 60000)
            grid.resetOrigin()
            backend.clicked(0, 1)
            tryVerify(function() { return !backend.valueAt(0, 1) }, 60000)
        }

        // A grid cut at its right or bottom edge shows that it goes on
        // there; panned to its end, or zoomed out to the whole, it does not.
        function test_2c_cutGridShowsItGoesOn_data() {
            return [
                {tag: "32 control groups", groupMode: true, choice: "inputsChoice", right: true},
                {tag: "8 zones", groupMode: false, choice: "inputZoneChoice", right: false},
            ]
        }
        function test_2c_cutGridShowsItGoesOn(data) {
            var grid = findChild(assigns, "assignGridControl")
            var right = findChild(grid, "moreToRightMark")
            var below = findChild(grid, "moreBelowMark")
            assigns.groupMode = data.groupMode
            show(assigns)
            click(findChild(assigns, data.choice))
            grid.resetOrigin()
            grid.gridScale = 1
            waitForRendering(root)
            compare(right.visible, data.right)
            verify(below.visible)
            // The marks lie along the grid's edges, inside it.
            var corner = grid.mapToItem(root, grid.width, grid.height)
            var mark = right.mapToItem(root, right.width, 0)
            compare(mark.x, corner.x - 1)
            mark = below.mapToItem(root, 0, below.height)
            compare(mark.y, corner.y - 1)

            grid.unscaledOffsetX = grid.maxOffsetX()
            grid.unscaledOffsetY = grid.maxOffsetY()
            tryVerify(function() { return !right.visible && !below.visible }, 60000)
            grid.resetOrigin()
            tryVerify(function() { return right.visible === data.right && below.visible }, 60000)
            grid.gridScale = grid.minZoom
            tryVerify(function() { return !right.visible && !below.visible }, 60000)
            grid.gridScale = 1
        }

        function test_3_groupStrips() {
            show(groupsForm)
            var strips = findChild(groupsForm, "groupStrips")
            var title = findChild(strips, "selectedGroupTitle")
            systemManager.groupSelected(0)
            compare(title.text, "Selected Control Group: 1")

            // Zone 2 into group 1, through the pop-up and its OK.
            click(findChild(strips, "editZonesButton"))
            var selection = strips.gridSelection
            tryCompare(selection, "opened", true, 60000)
            var zone = findChild(selection.contentItem, "toggle2")
            verify(zone)
            var wasOn = zone.value
            click(zone)
            click(findChild(selection.contentItem, "selectionOk"))
            tryVerify(function() { return lastOf(assignSupport.observer.receivedUBYTE(0x7AA0 + 2 * 32)) === (wasOn ? 0 : 1) },
                      60000)
            tryCompare(selection, "visible", false, 60000)

            // A strip's header selects its group; a group that does not
            // exist is refused.
            var strip = findChild(strips, "groupStrip3")
            verify(strip)
            var p = strip.mapToItem(root, strip.width / 2, 10)
            mouseClick(root, p.x, p.y)
            tryCompare(systemManager, "selectedGroup", 3, 60000)
            compare(title.text, "Selected Control Group: 4")
            systemManager.groupSelected(32)
            compare(systemManager.selectedGroup, 3)
            compare(title.text, "Selected Control Group: 4")

            // The wheel moves the strips by 100 pixels.
            compare(strips.scrollPosition, 0)
            var view = findChild(strips, "stripView")
            var c = view.mapToItem(root, view.width / 2, view.height / 2)
            mouseWheel(root, c.x, c.y, 0, -120)
            compare(strips.scrollPosition, 100)
            mouseWheel(root, c.x, c.y, 0, 120)
            compare(strips.scrollPosition, 0)
            // The bar's right end steps to the next strip, its left end back.
            var bar = findChild(strips, "stripScrollBar")
            var right = bar.mapToItem(root, bar.width - 5, bar.height / 2)
            var left = bar.mapToItem(root, 3, bar.height / 2)
            mouseClick(root, right.x, right.y)
            compare(strips.scrollPosition, findChild(strips, "groupStrip1").x)
            mouseClick(root, right.x, right.y)
            compare(strips.scrollPosition, findChild(strips, "groupStrip2").x)
            mouseClick(root, left.x, left.y)
            compare(strips.scrollPosition, findChild(strips, "groupStrip1").x)
        }
    }
}
