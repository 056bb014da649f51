import QtQuick 2.15
import QtTest 1.15
import "qrc:/"

// A simulator window opened as the user opens it, from the Controllers
// page of the main window (Configure, Controllers, WC6, slot 1, "Open
// simulation"), connected over TCP to a unit host child; then the
// connection ends, by the manager's own Disconnect or by the unit going
// away. The window goes with its connection, and after connecting again
// the slot's simulator opens and works as before.
Item {
    id: root

    Root { id: window; visible: true }

    TestCase {
        name: "SimulatorConnectionEnd"
        when: windowShown

        readonly property string title: "WC6 Slot 1"

        function find(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }
        function connectToHost() {
            verify(simSupport.startUnitHost() > 0, "the unit host runs")
            systemManager.connectToUnit("127.0.0.1", "Admin", "")
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            tryVerify(function() { return simSupport.builderIdle() }, 60000)
        }
        function closeMessage() {
            var message = window.findMessageDialog()
            if (message.visible) {
                message.close()
                tryCompare(message, "visible", false, 60000)
            }
        }
        // The popout window shown under the title, once there is one.
        function shownPopout() {
            var list = window.ipcPopoutWindows
            for (var i = 0; i < list.length; ++i)
                if (list[i].visible && list[i].title === title)
                    return list[i]
            return null
        }
        function openSimulation() {
            window.mainTabBarIndex = 1
            var configure = window.page(1)
            verify(configure)
            find(configure, "configureTabBar").currentIndex = 1
            var page = find(configure, "ipControllers")
            tryCompare(page, "visible", true, 60000)
            find(page, "ipcTypeTabs").currentIndex = 3
            tryCompare(systemManager.ipcHub, "ipcSelectedType", 0, 60000)
            tryCompare(find(page, "currentSelectionText"), "text", "Current selection: " + title, 60000)
            var button = find(page, "openSimulationButton")
            tryCompare(button, "visible", true, 60000)
            mouseClick(button)
            tryVerify(function() { return shownPopout() !== null }, 60000, "the simulator window shows")
            var popout = shownPopout()
            compare(simSupport.shownWindowsTitled(title), 1)
            tryVerify(function() { return popout.simPage !== null && popout.simPage.backend !== null }, 60000)
            compare(popout.simBackend.strips.count, 6)
            return popout
        }

        function cleanup() {
            closeMessage()
            window.mainTabBarIndex = 0
            if (systemManager.connectedToUnit) {
                systemManager.disconnectFromUnit()
                tryCompare(systemManager, "connectedToUnit", false, 60000)
            }
            closeMessage()
            simSupport.stopUnitHost()
        }
        function cleanupTestCase() {
            compare(simSupport.qmlWarnings(), 0)
        }

        function test_windowGoesWithTheConnection_data() {
            return [{tag: "own Disconnect", unitGoes: false}, {tag: "unit goes away", unitGoes: true}]
        }
        function test_windowGoesWithTheConnection(data) {
            var windows = simSupport.popoutWindows()
            connectToHost()
            openSimulation()
            compare(simSupport.popoutWindows(), windows + 1)

            if (data.unitGoes)
                simSupport.killUnitHost()
            else
                systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            tryVerify(function() { return simSupport.shownWindowsTitled(title) === 0 }, 60000,
                      "no window is shown as " + title)
            tryVerify(function() { return simSupport.popoutWindows() === windows }, 60000, "the window is destroyed")
            compare(window.ipcPopoutWindows.length, 0)
            tryVerify(function() { return simSupport.simulators() === 0 }, 60000, "no backend is left")
            closeMessage()

            // Connected again, the slot's simulator opens and closes as ever.
            connectToHost()
            var popout = openSimulation()
            compare(simSupport.popoutWindows(), windows + 1)
            popout.close()
            tryVerify(function() { return simSupport.popoutWindows() === windows }, 60000, "the window is destroyed")
            compare(simSupport.shownWindowsTitled(title), 0)
            compare(window.ipcPopoutWindows.length, 0)
        }
    }
}
