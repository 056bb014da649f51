import QtQuick 2.15
import QtQuick.Window 2.15

// The root of the interface: the splash window, then the main window. It
// also keeps the one hovered and the one pressed project component across
// all windows.
Item {
    id: main

    property var tamarindHoveredComponent: null
    property var tamarindPressedComponent: null
    readonly property var mainWindow: rootLoader.item

    function tamarindComponentSetHovered(comp) {
        if (tamarindHoveredComponent && tamarindHoveredComponent !== comp
                && typeof tamarindHoveredComponent.cancelHovered === "function")
            tamarindHoveredComponent.cancelHovered()
        tamarindHoveredComponent = comp
    }
    function tamarindComponentCancelHovered(comp) {
        if (tamarindHoveredComponent === comp)
            tamarindHoveredComponent = null
    }
    function tamarindComponentSetPressed(comp) {
        if (tamarindPressedComponent && tamarindPressedComponent !== comp
                && typeof tamarindPressedComponent.cancelPressed === "function")
            tamarindPressedComponent.cancelPressed()
        tamarindPressedComponent = comp
    }
    function tamarindComponentCancelPressed(comp) {
        if (tamarindPressedComponent === comp)
            tamarindPressedComponent = null
    }

    function showMainWindow() {
        if (rootLoader.item)
            rootLoader.item.show()
        splashLoader.active = false
    }

    function createNonTransientChild(xPos, yPos) {
        var component = Qt.createComponent("qrc:/MainChild.qml")
        if (component.status !== Component.Ready) {
            if (component.status === Component.Error)
                console.log("Error:", component.errorString())
            return null
        }
        var child = component.createObject(main, { x: xPos, y: yPos })
        if (child)
            child.show()
        return child
    }

    // The windows go before the manager they read: the event loop's end
    // comes before the shut-down deletes the manager.
    function unloadWindows() {
        rootLoader.active = false
        splashLoader.active = false
    }
    Connections {
        target: Qt.application
        function onAboutToQuit() { main.unloadWindows() }
    }

    Loader {
        id: splashLoader
        objectName: "splashLoader"
        active: systemManager.showSplashScreen
        sourceComponent: Window {
            id: splash
            objectName: "splash"
            title: "Splash Window"
            flags: Qt.SplashScreen
            modality: Qt.ApplicationModal
            color: "transparent"
            width: splashImage.sourceSize.width > 0 ? splashImage.sourceSize.width : 400
            height: splashImage.sourceSize.height > 0 ? splashImage.sourceSize.height : 300
            x: (Screen.width - width) / 2
            y: (Screen.height - height) / 2
            // The main window loads on this thread and holds it for a while:
            // it starts only once the splash has been drawn, or the splash
            // would never be seen.
            property bool drawn: false
            property bool timerDone: false
            function loadMainWindow() {
                if (drawn && timerDone)
                    rootLoader.active = true
            }
            onFrameSwapped: if (!drawn) { drawn = true; loadMainWindow() }
            // A window made by a loader outside any window is not shown by
            // its visible property: it is shown here.
            Component.onCompleted: show()
            Image {
                id: splashImage
                source: "qrc:/Splash.png"
                MouseArea { anchors.fill: parent; onClicked: Qt.quit() }
            }
            Timer {
                interval: 100
                running: true
                onTriggered: { splash.timerDone = true; splash.loadMainWindow() }
            }
        }
    }

    Loader {
        id: rootLoader
        active: !systemManager.showSplashScreen
        sourceComponent: Root {}
        // Complete: the main window shows itself and the splash goes, once
        // the event in which it was made has ended.
        onLoaded: Qt.callLater(main.showMainWindow)
    }
}
