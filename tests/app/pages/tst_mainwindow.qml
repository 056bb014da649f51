import QtQuick 2.15
import QtTest 1.2
import "qrc:/"

// The main window's message dialog, busy overlay and time-sync question,
// and plain unit names, against a stand-in manager.
Item {
    id: root

    StandInManager { id: systemManager }

    Root { id: window; visible: true }

    TestCase {
        name: "MainWindow"
        when: windowShown

        function dialog(name) { return findChild(window.contentItem.parent, name) || findChild(window, name) }

        function test_messageWhileBusyWaitsForTheOverlay() {
            var message = window.findMessageDialog()
            systemManager.isBusy = true
            systemManager.isBusyChanged()
            systemManager.showMainDialogSignal("Restored", false)
            verify(!message.visible)
            systemManager.isBusy = false
            tryCompare(message, "visible", true, 60000)
            message.close()
            tryCompare(message, "visible", false, 60000)
        }

        function test_messageWinsOverAPendingTimeSync() {
            var message = window.findMessageDialog()
            var sync = window.findSyncDialog()
            systemManager.isBusy = true
            systemManager.unitTimeSyncNeededSignal()
            systemManager.showMainDialogSignal("Done", false)
            verify(!message.visible && !sync.visible)
            systemManager.isBusy = false
            tryCompare(message, "visible", true, 60000)
            wait(50)
            verify(!sync.visible)
            message.close()
            tryCompare(message, "visible", false, 60000)
        }

        // "Sync Unit Time" on the unit time pop-up asks the main window's
        // question, with no mismatch to report.
        // Only the connection page is made at start; another page is made
        // when first shown, or when a jump asks for it, and then kept. A tab
        // chosen answers at once: it is current and a busy indicator shows
        // until its page, made after that frame, is there.
        function test_pagesAreMadeWhenFirstShown() {
            verify(!findChild(window, "overviewForm"))
            verify(!findChild(window, "manageForm"))
            var busy = findChild(window.contentItem, "pageBusyIndicator")
            verify(busy && !busy.visible)
            window.mainTabBarIndex = 4
            verify(busy.visible)
            verify(!findChild(window, "overviewForm"))
            tryVerify(function() { return findChild(window, "overviewForm") !== null }, 60000)
            var overview = findChild(window, "overviewForm")
            tryVerify(function() { return overview.visible }, 60000)
            verify(!busy.visible)
            window.mainTabBarIndex = 0
            verify(findChild(window, "overviewForm") === overview && !overview.visible)
            verify(!findChild(window, "manageForm"))

            systemManager.jumpToZonesConfigSignal()
            var zones = dialog("zonesConfig")
            verify(findChild(window, "configureForm") && zones)
            tryCompare(zones, "opened", true, 60000)
            zones.close()
            tryCompare(zones, "visible", false, 60000)
        }

        function test_syncUnitTimeAsks() {
            // The pop-up belongs to the Configure page, made when first shown.
            window.page(1)
            var popup = dialog("unitTimePopup")
            verify(popup)
            window.timeMismatchDetected = true
            popup.open()
            tryCompare(popup, "opened", true, 60000)
            var sync = window.findSyncDialog()
            verify(!sync.visible)
            mouseClick(findChild(popup.contentItem, "syncButton"))
            tryCompare(sync, "visible", true, 60000)
            verify(!window.timeMismatchDetected)
            sync.close()
            tryCompare(sync, "visible", false, 60000)
            popup.close()
            tryCompare(popup, "visible", false, 60000)
        }

        function test_unitNameIsPlainText() {
            systemManager.connectedUnitName = "<b>Unit</b>"
            systemManager.connectedToUnit = true
            var status = findChild(window.contentItem, "connectedToText")
            compare(status.text, "Connected To '<b>Unit</b>'")
            compare(status.textFormat, Text.PlainText)
            var bar = findChild(window.contentItem, "connectionText")
            compare(bar.text, "Connected to <b>Unit</b>")
            compare(bar.textFormat, Text.PlainText)
            systemManager.connectedToUnit = false
        }
    }
}
