import QtQuick 2.15
import QtTest 1.15
import "qrc:/"
import "qrc:/qml"
import "qrc:/UtilMethods.js" as UtilMethods

// A zone's priority inputs offline, on zone 8 of 16: the slots reach the
// unit's "Multi Priority Ducker", the pop-ups offer what may be chosen,
// and the page chooses an input and drags its threshold and depth.
Item {
    id: root
    width: 1000
    height: 800

    PriorityInputsForm {
        id: form
        anchors.fill: parent
        gridSelection: selection
    }
    GridSelectionTabs { id: selection }

    TestCase {
        id: test
        name: "PriorityInputs"
        when: windowShown

        readonly property string ducker: "Multi Priority Ducker"
        readonly property int zoneIndex: 7
        readonly property int slot1Param: 4288 + zoneIndex
        property var zone: null

        function lastOf(list) { return list.length > 0 ? list[list.length - 1] : -1 }
        function centre(item) { return item.mapToItem(root, item.width / 2, item.height / 2) }
        function click(item) {
            var p = centre(item)
            mouseClick(root, p.x, p.y)
        }
        // Presses the item's centre, moves by (dx, dy) in steps and
        // releases there.
        function drag(item, dx, dy) {
            var p = centre(item)
            mousePress(root, p.x, p.y)
            for (var step = 1; step <= 4; ++step)
                mouseMove(root, p.x + dx * step / 4, p.y + dy * step / 4)
            mouseRelease(root, p.x + dx, p.y + dy)
        }
        function choose(gridType, input) {
            zone.gridItemChosen(gridType, input, input === 255 ? -1 : 0)
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            prioritySupport.useZones(16)
            tryCompare(systemManager, "numberOfZones", 16, 60000)
            zone = systemManager.zoneChannelBackend(zoneIndex)
            verify(zone)
            var observer = prioritySupport.observer
            observer.subscribe(ducker, slot1Param)
            observer.subscribe(ducker, 4096 + 3)
            observer.subscribe(ducker, 4160 + 3)
            tryVerify(function() { return prioritySupport.builderIdle() }, 240000)
            // What the tests write must not be put back by the unit's recall
            // of the settings it carried across the change of zones.
            tryCompare(systemManager, "isBusy", false, 60000)
            tryVerify(function() { return prioritySupport.settingsCarried() }, 60000)
            // The unit keeps its slots between runs.
            choose(2, 255)
            choose(3, 255)
            tryCompare(zone, "priorityInput1", null, 60000)
            tryCompare(zone, "priorityInput2", null, 60000)
        }
        function cleanupTestCase() {
            form.channelBackend = null
            choose(2, 255)
            choose(3, 255)
            tryVerify(function() { return prioritySupport.builderIdle() }, 60000)
            zone = null
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            compare(prioritySupport.qmlWarnings(), 0)
        }

        function test_1_slotsAndPopups() {
            var observer = prioritySupport.observer
            choose(2, 5)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(slot1Param)) === 5 }, 60000)
            compare(zone.priorityInput1, systemManager.inputChannelBackend(5))

            // Input 6 is slot 1's: not offered for slot 2, lit in slot 1's.
            var other = zone.createPriorityInputGridSelection(1)
            compare(other.title, "Select Priority Input 2 for " + zone.numberedName)
            compare(other.gridType, 3)
            verify(other.topLevelChoiceActive)
            compare(other.topLevelChoiceParam1, 255)
            var items = other.grids.get(0).items
            compare(items.count, 64)
            verify(!items.get(5).selectable)
            verify(!items.get(5).highlighted)
            verify(items.get(6).selectable)
            compare(items.get(5).text, "6: " + systemManager.inputChannelBackend(5).name)
            var own = zone.createPriorityInputGridSelection(0)
            compare(own.gridType, 2)
            verify(!own.topLevelChoiceActive)
            verify(own.grids.get(0).items.get(5).highlighted)
            verify(own.grids.get(0).items.get(5).selectable)
            compare(zone.createPriorityInputGridSelection(2), null)
            compare(zone.createPriorityInputGridSelection(-1), null)

            // A stereo pair is offered once, at its left input.
            prioritySupport.pairInputs(2, true)
            var paired = zone.createPriorityInputGridSelection(1).grids.get(0).items
            compare(paired.get(4).text, "5/6: " + systemManager.inputChannelBackend(4).name)
            verify(paired.get(4).visible)
            verify(!paired.get(5).visible)
            compare(paired.get(5).text, "")
            prioritySupport.pairInputs(2, false)

            // "Unassigned" writes 255; a value above 63 at the hub reads as
            // none.
            choose(2, 255)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(slot1Param)) === 255 }, 60000)
            compare(zone.priorityInput1, null)
            choose(2, 9)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(slot1Param)) === 9 }, 60000)
            compare(zone.priorityInput1, systemManager.inputChannelBackend(9))
            prioritySupport.takeSlotValueAtHub(zoneIndex, 0, 64)
            compare(zone.priorityInput1, null)
            // Another client's choice moves the slot.
            observer.setUBYTE(ducker, slot1Param, 11)
            tryCompare(zone, "priorityInput1", systemManager.inputChannelBackend(11), 60000)

            // A choice that would wrap in the byte is refused.
            choose(2, 9)
            tryCompare(zone, "priorityInput1", systemManager.inputChannelBackend(9), 60000)
            zone.gridItemChosen(2, 300, 0)
            zone.gridItemChosen(2, -1, 0)
            zone.gridItemChosen(3, 64, 0)
            compare(zone.priorityInput1, systemManager.inputChannelBackend(9))
            compare(zone.priorityInput2, null)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(slot1Param)) === 9 }, 60000)
            verify(observer.receivedUBYTE(slot1Param).indexOf(300 & 0xFF) < 0)
            choose(2, 255)
            tryCompare(zone, "priorityInput1", null, 60000)
        }

        function test_2_pageChoosesAndConfigures() {
            var observer = prioritySupport.observer
            var input = systemManager.inputChannelBackend(3)
            input.name = "Lectern <b>"
            tryCompare(input, "name", "Lectern <b>", 60000)
            form.channelBackend = zone
            var button = findChild(form, "priorityInput1Button")
            var configure = findChild(form, "configure1Button")
            compare(button.text, "Unassigned")
            verify(!configure.enabled)

            click(button)
            tryCompare(selection, "opened", true, 60000)
            var cell = findChild(selection.contentItem, "cell3")
            verify(cell)
            click(cell)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(slot1Param)) === 3 }, 60000)
            tryCompare(selection, "visible", false, 60000)
            tryCompare(button, "text", "Lectern <b>", 60000)
            verify(configure.enabled)

            click(configure)
            var dialog = findChild(form, "configureDialog")
            tryCompare(dialog, "opened", true, 60000)
            compare(findChild(dialog.contentItem, "configureTitle").text,
                    "Configure Priority Input Settings for " + input.numberedName)
            var graphItem = findChild(dialog.contentItem, "priorityGraph")
            var graph = graphItem.graph
            var handle = findChild(graphItem, "thresholdHandle")
            var depthHandle = findChild(graphItem, "depthHandle")
            var shape = findChild(graphItem, "priorityShape")
            // The unit keeps its values between runs: a middle threshold,
            // and a depth that keeps the handles apart.
            input.priorityThresholdDriver.networkValue = 0x7000
            tryVerify(function() { return lastOf(observer.received(4099)) === 0x7000 }, 60000)
            input.priorityDepthDriver.networkValue = 0x8000 + 40 * 256
            tryVerify(function() { return lastOf(observer.received(4163)) === 0x8000 + 40 * 256 }, 60000)

            drag(handle, -graph.width, 0)
            tryVerify(function() { return lastOf(observer.received(4099)) === 0x5600 }, 60000)
            drag(handle, 2 * graph.width, 0)
            tryVerify(function() { return lastOf(observer.received(4099)) === 0x9200 }, 60000)
            tryVerify(function() {
                return Math.abs(handle.x + handle.width / 2 - graphItem.thresholdX(0x9200)) < 0.5
            }, 60000)

            // The depth handle stops at the threshold point: depth 0 dB.
            drag(depthHandle, 0, -graph.height)
            tryVerify(function() { return lastOf(observer.received(4163)) === 0x8000 }, 60000)
            verify(depthHandle.y + depthHandle.height / 2 >= shape.thresholdY - 0.5)

            // Another client's threshold moves the handle.
            observer.setUWORD(ducker, 4099, 0x7800)
            tryCompare(input.priorityThresholdDriver, "networkValue", 0x7800, 60000)
            tryVerify(function() {
                return Math.abs(handle.x + handle.width / 2 - graphItem.thresholdX(0x7800)) < 0.5
            }, 60000)

            click(findChild(dialog.contentItem, "configureClose"))
            tryCompare(dialog, "visible", false, 60000)
            compare(findChild(dialog.contentItem, "configureForm").channel, null)

            // "Unassigned" from the pop-up disables Configure again.
            click(button)
            tryCompare(selection, "opened", true, 60000)
            click(findChild(selection.contentItem, "topLevelButton"))
            tryVerify(function() { return lastOf(observer.receivedUBYTE(slot1Param)) === 255 }, 60000)
            tryCompare(button, "text", "Unassigned", 60000)
            verify(!configure.enabled)
        }
    }
}
