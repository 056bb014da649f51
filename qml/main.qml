import QtQuick 2.15
import QtQuick.Controls 2.15

// The main window until the pages arrive: it shows the application's name
// and the manager's connection state.
ApplicationWindow {
    id: mainWindow
    visible: true
    width: 1280
    height: 800
    title: "ZRM " + systemManager.version

    Label {
        anchors.centerIn: parent
        text: systemManager.connectedToUnit ? systemManager.connectedUnitName : "ZRM " + systemManager.version
    }
}
