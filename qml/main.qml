import QtQuick 2.15
import QtQuick.Controls 2.15

// The main window until the pages arrive: it shows the application's name
// and the manager's connection state.
ApplicationWindow {
    id: mainWindow
    visible: true
    width: 1280
    height: 800
    // The manager goes before the window at shut-down.
    title: systemManager ? "ZRM " + systemManager.version : "ZRM"

    Label {
        anchors.centerIn: parent
        text: !systemManager ? "" : systemManager.connectedToUnit ? systemManager.connectedUnitName
                                                                  : "ZRM " + systemManager.version
    }
}
