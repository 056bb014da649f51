import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// The configuration tab: the unit's own settings and the pages of the
// controllers, expanders, I/O port, profiles and external control.
Item {
    id: form
    property alias tabBarIndex: tabs.currentIndex
    property var gridSelection: null
    readonly property bool offline: systemManager.isRunningOffline
    readonly property bool hasConfigPermission: systemManager.connectedToUnit && systemManager.currentUserPermissions
                                               ? systemManager.currentUserPermissions.hasPermission(0) : false

    function openZonesConfig() {
        tabs.currentIndex = 0
        unitConfig.openZonesConfig()
    }

    Connections {
        target: systemManager
        function onConnectionStatusChanged() { tabs.currentIndex = 0 }
    }

    // Every shown tab gets the same width: a tab with a width of its own
    // keeps it, and the bar shares out only what is left.
    TamarindTabBar {
        id: tabs
        objectName: "configureTabBar"
        width: parent.width
        readonly property int shownTabs: form.offline ? 4 : 6
        readonly property real tabWidth: (width - spacing * (shownTabs - 1)) / shownTabs
        TabButton { objectName: "unitConfigTab"; text: "Unit"; width: tabs.tabWidth }
        TabButton { text: "Controllers"; width: tabs.tabWidth }
        TabButton { text: "Tandem"; width: tabs.tabWidth }
        TabButton { text: "I/O Port"; width: tabs.tabWidth }
        TabButton { objectName: "profilesTab"; text: "Profiles"; enabled: !form.offline; visible: !form.offline; width: visible ? tabs.tabWidth : 0 }
        TabButton { objectName: "externalControlTab"; text: "External Control"; enabled: !form.offline; visible: !form.offline; width: visible ? tabs.tabWidth : 0 }
    }

    Item {
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: form.hasConfigPermission
        UnitConfigManagement {
            id: unitConfig
            objectName: "unitConfigManagement"
            anchors.fill: parent
            visible: tabs.currentIndex === 0
            gridSelection: form.gridSelection
            hasConfigPermission: form.hasConfigPermission
        }
        IPControllers { anchors.fill: parent; visible: tabs.currentIndex === 1; hub: systemManager.ipcHub }
        TandemStatus {
            objectName: "tandemStatus"
            anchors.fill: parent
            visible: tabs.currentIndex === 2
            lariatStatusBackend: systemManager.lariatStatusBackendUnit
        }
        IOPortManagement { anchors.fill: parent; visible: tabs.currentIndex === 3 }
        UserProfileManagement { anchors.fill: parent; visible: tabs.currentIndex === 4 && !form.offline && isAdmin }
        MIDIManagement { anchors.fill: parent; visible: tabs.currentIndex === 5 && !form.offline }
    }
}
