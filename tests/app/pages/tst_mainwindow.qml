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

        // A failed case leaves no dialog open over the next one.
        function cleanup() {
            var connect = findChild(window.contentItem, "unitConnect")
            var about = connect ? findChild(connect, "aboutDialog") : null
            var dialogs = [window.findMessageDialog(), about]
            for (var i = 0; i < dialogs.length; ++i) {
                if (dialogs[i] && dialogs[i].visible) {
                    dialogs[i].close()
                    tryCompare(dialogs[i], "visible", false, 60000)
                }
            }
            window.width = 1024
            window.height = 768
        }

        function activate() {
            window.requestActivate()
            tryCompare(window, "active", true, 60000)
        }
        function sceneRect(item) {
            var p = item.mapToItem(null, 0, 0)
            return Qt.rect(p.x, p.y, item.width, item.height)
        }

        // The help's message (here the one shown when no viewer is
        // installed) closes on Enter or Return as on its OK.
        function test_helpMessageTakesEnter_data() {
            return [
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
            ]
        }
        function test_helpMessageTakesEnter(data) {
            window.mainTabBarIndex = 0
            systemManager.calls = []
            activate()
            mouseClick(findChild(window.contentItem, "helpButton"))
            compare(systemManager.calls, ["showHelp Contents"])
            systemManager.showMainDialog("The help viewer could not be started.\n"
                                         + "Install the Qt 5 help viewer (qt5-assistant) to read the help.", false)
            var message = window.findMessageDialog()
            tryCompare(message, "opened", true, 60000)
            keyClick(data.key)
            tryCompare(message, "visible", false, 60000)
        }

        // About at the window's first size and its smallest: the title
        // clear of the image (whose frame line runs round its edge), OK
        // clear of the dialog's edges, and Enter closes it.
        function test_aboutLayout_data() {
            return [
                { tag: "1024x768", width: 1024, height: 768 },
                { tag: "900x750", width: 900, height: 750 },
            ]
        }
        function test_aboutLayout(data) {
            window.mainTabBarIndex = 0
            window.width = data.width
            window.height = data.height
            var connect = findChild(window.contentItem, "unitConnect")
            // The user's click comes to an active window.
            activate()
            mouseClick(findChild(connect, "aboutButton"))
            var about = findChild(connect, "aboutDialog")
            tryCompare(about, "opened", true, 60000)
            var frame = sceneRect(about.background)
            verify(frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= data.width
                   && frame.y + frame.height <= data.height, "dialog " + frame)

            var image = findChild(about.contentItem, "aboutImage")
            tryCompare(image, "status", Image.Ready, 60000)
            // What the image paints inside its box.
            var box = sceneRect(image)
            var painted = Qt.rect(box.x + (box.width - image.paintedWidth) / 2,
                                  box.y + (box.height - image.paintedHeight) / 2,
                                  image.paintedWidth, image.paintedHeight)
            var title = sceneRect(findChild(about.contentItem, "aboutTitle"))
            verify(title.y + title.height <= painted.y, "title " + title + " over the image " + painted)
            verify(painted.x >= frame.x + 8 && painted.x + painted.width <= frame.x + frame.width - 8,
                   "image " + painted + " in " + frame)

            // OK clear of the frame and of the texts above it.
            var ok = sceneRect(findChild(about.contentItem, "aboutOK"))
            var right = frame.x + frame.width - (ok.x + ok.width)
            var bottom = frame.y + frame.height - (ok.y + ok.height)
            verify(right >= 12 && bottom >= 12, "OK " + right + " px from the right, " + bottom + " from the bottom")
            var info = sceneRect(findChild(about.contentItem, "aboutInfo"))
            verify(info.y + info.height <= ok.y || info.x + info.width <= ok.x, "OK " + ok + " on the texts " + info)

            keyClick(Qt.Key_Return)
            tryCompare(about, "visible", false, 60000)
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
