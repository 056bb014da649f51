import QtQuick 2.15
import QtTest 1.2
import "qrc:/"

// The second window from the status bar's "New Window": one at most, and
// it goes with the main window. "main" makes it as the root item does.
Item {
    id: main
    width: 200
    height: 100

    function createNonTransientChild(xPos, yPos) {
        var component = Qt.createComponent("qrc:/MainChild.qml")
        var child = component.createObject(main, { x: xPos, y: yPos })
        if (child)
            child.show()
        return child
    }

    StandInManager { id: systemManager }

    Root { id: window; visible: true }

    TestCase {
        name: "ChildWindow"
        when: windowShown

        function test_oneChildWindowClosedWithTheMain() {
            var button = findChild(window.contentItem, "newWindowButton")
            verify(button.visible)
            button.clicked()
            var child = window.childWindow
            verify(child)
            tryCompare(child, "visible", true, 60000)
            // Only one: the button has gone.
            verify(!button.visible)
            window.close()
            tryVerify(function() { return window.childWindow === null }, 60000)
            verify(!window.visible)
        }
    }
}
