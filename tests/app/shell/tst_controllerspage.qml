import QtQuick 2.15
import QtTest 1.15

// The Controllers tab offline on the in-process unit: the connection
// inhibit of the unit's controller holder, and assigning a typed address
// to a WC1 slot and taking it away again.
Item {
    id: root
    width: 1000
    height: 700

    TestCase {
    id: test
    name: "ControllersPage"
    when: windowShown

    property var page: null

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var children = item.children || []
        for (var i = 0; i < children.length; ++i) {
            var found = findByName(children[i], name)
            if (found)
                return found
        }
        if (item.contentItem && item.contentItem !== item) {
            found = findByName(item.contentItem, name)
            if (found)
                return found
        }
        return null
    }
    function control(name) {
        var found = findByName(page, name)
        verify(found, name)
        return found
    }
    function hub() { return systemManager.ipcHub }
    function showType(tab, type) {
        control("ipcTypeTabs").currentIndex = tab
        tryCompare(page, "shownType", type, 60000)
        tryCompare(hub(), "ipcSelectedType", type, 60000)
    }

    function initTestCase() {
        systemManager.runOffline()
        tryCompare(systemManager, "connectedToUnit", true, 60000)
        tryCompare(systemManager, "isBusy", false, 60000)
        var component = Qt.createComponent("qrc:/IPControllers.qml")
        compare(component.status, Component.Ready, component.errorString())
        page = component.createObject(root, {width: 1000, height: 700, hub: systemManager.ipcHub})
        verify(page)
    }

    function cleanupTestCase() {
        if (page)
            page.destroy()
        page = null
        if (systemManager.connectedToUnit) {
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
        }
    }

    function test_1_connectionsInhibited() {
        showType(3, 0)
        tryCompare(control("currentSelectionText"), "text", "Current selection: WC6 Slot 1", 60000)
        var box = control("connectionsInhibitedBox")
        verify(box.visible)
        tryCompare(box, "checked", true, 60000)
        verify(shellProbe.controllersInhibited())
        // The hub's links to the unit's holder are made in the background
        // with every channel's: a change made before they exist would stay
        // on the page only.
        tryVerify(function() { return shellProbe.builderIdle() }, 120000)
        // The box has just become visible: its column places it when it
        // next polishes, and a click before that lands on the stale
        // position (the box's top left in the column).
        waitForItemPolished(box.parent, 60000)
        mouseClick(box)
        tryVerify(function() { return !shellProbe.controllersInhibited() }, 60000)
        mouseClick(box)
        tryVerify(function() { return shellProbe.controllersInhibited() }, 60000)
        verify(box.checked)
    }

    function test_2_assignByAddress() {
        showType(2, 2)
        var list = control("ipcSlotList")
        tryCompare(list, "count", 64, 60000)
        mouseClick(control("deviceAssignmentButton"))
        var popup = page.deviceSelectionPopup
        tryCompare(popup, "opened", true, 60000)
        var input = findByName(popup.contentItem, "addressInput")
        var connect = findByName(popup.contentItem, "connectButton")
        verify(input && connect)
        input.text = "127.0.0"
        verify(!connect.enabled)
        input.text = "127.0.0.2"
        verify(connect.enabled)
        mouseClick(connect)
        tryCompare(popup, "visible", false, 60000)
        tryVerify(function() { return shellProbe.controllerTarget(2, 0) === "127.0.0.2" }, 60000)
        tryCompare(list.currentItem.children[0], "text", " 1: 127.0.0.2 (Not Connected)", 60000)
        compare(control("deviceAssignmentButton").text, "127.0.0.2")

        // Another client takes it away; the page follows.
        hub().setDevice("<unassigned>")
        tryVerify(function() { return shellProbe.controllerTarget(2, 0) === "" }, 60000)
        tryCompare(list.currentItem.children[0], "text", " 1: Not assigned", 60000)
        compare(control("deviceAssignmentButton").text, "Not assigned")
    }

    function test_3_unitTabs() {
        control("ipcTypeTabs").currentIndex = 0
        tryCompare(control("currentSelectionText"), "text", "Current selection: Unit GPIO", 60000)
        verify(!control("connectionsInhibitedBox").visible)
        tryCompare(systemManager.internalGPIOManager, "managerType", 4, 60000)
        control("ipcTypeTabs").currentIndex = 1
        tryCompare(systemManager.internalGPIOManager, "managerType", 5, 60000)
        tryCompare(control("currentSelectionText"), "text", "Current selection: Unit Level Sensing", 60000)
    }
    }
}
