import QtQuick 2.15
import QtTest 1.2
import "qrc:/"

// The second window from the status bar's "New Window": one at most, and
// it goes with the main window.
Item {
    id: root
    width: 200
    height: 100

    StandInManager { id: systemManager }

    Loader { id: loader; source: "qrc:/main.qml" }

    TestCase {
        name: "ChildWindow"
        when: windowShown

        function test_oneChildWindowClosedWithTheMain() {
            tryVerify(function() { return loader.item && loader.item.mainWindow })
            var window = loader.item.mainWindow
            tryCompare(window, "visible", true)
            var button = findChild(window.contentItem, "newWindowButton")
            verify(button.visible)
            button.clicked()
            var child = window.childWindow
            verify(child)
            verify(child.visible)
            // Only one: the button has gone.
            verify(!button.visible)
            window.close()
            tryVerify(function() { return window.childWindow === null })
            verify(!window.visible)
        }
    }
}
