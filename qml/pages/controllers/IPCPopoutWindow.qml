import QtQuick 2.15
import QtQuick.Window 2.15
import TamarindComponents 1.0

// A simulator in a window of its own. It shows the simulator page while it
// has a backend, closes itself when the backend goes (the connection
// ended), and on closing gives the backend back to the popout manager,
// leaves the main window's list and destroys itself: a closed window is
// only hidden, and every simulator opened would otherwise stay in memory.
Window {
    id: popout
    // Guarded: becomes null when the backend is deleted.
    property QtObject simBackend: null
    property var mainWindow: null
    property bool closed: false
    readonly property var simPage: loader.item

    width: 685
    height: 350
    color: "black"

    function resizeToPage() {
        if (!loader.item)
            return
        var w = loader.item.width
        popout.width = w < 250 ? 250 : w + 20
        popout.height = loader.item.height + 20
    }

    onSimBackendChanged: {
        if (!simBackend && !closed)
            close()
    }
    onClosing: {
        if (closed)
            return
        closed = true
        var backend = simBackend
        if (backend) {
            var popouts = systemManager ? systemManager.ipcPopoutManager : null
            if (popouts)
                popouts.removeIpSimulator(backend)
        }
        if (mainWindow && typeof mainWindow.removePopoutWindowFromList === "function")
            mainWindow.removePopoutWindowFromList(popout)
        // Deferred: the window is still inside its own closing handler.
        popout.destroy()
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: TamarindEnums.gradientTop }
            GradientStop { position: 1.0; color: TamarindEnums.gradientBottom }
        }
    }

    Loader {
        id: loader
        objectName: "simLoader"
        x: 10
        y: 10
        active: popout.simBackend !== null
        sourceComponent: Component {
            IPCSim {
                objectName: "ipcSim"
                setupActive: false
                backend: popout.simBackend
                unitType: popout.simBackend ? popout.simBackend.unitType : -1
                Component.onCompleted: Qt.callLater(popout.resizeToPage)
            }
        }
        onLoaded: popout.resizeToPage()
    }
}
