import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// The "Assign" page: the I/O patchbay, the crosspoint and control-group
// assigns and the monitoring analyser, each shown only while a unit is
// connected.
Item {
    id: form
    readonly property var manager: (typeof systemManager !== "undefined") ? systemManager : null
    readonly property bool connected: manager ? manager.connectedToUnit : false
    property alias currentTab: tabs.currentIndex

    Connections {
        target: form.manager
        function onConnectionStatusChanged() { tabs.currentIndex = 0 }
    }

    TamarindTabBar {
        id: tabs
        objectName: "overviewTabBar"
        width: parent.width
        font.pixelSize: 16
        TabButton { objectName: "patchbayTab"; text: "I/O Patchbay" }
        TabButton { objectName: "crosspointsTab"; text: "Crosspoints" }
        TabButton { objectName: "controlGroupsTab"; text: "Control Groups" }
        TabButton { objectName: "monitoringTab"; text: "Monitoring" }
    }

    Rectangle {
        objectName: "overviewArea"
        anchors.top: tabs.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        radius: 8
        gradient: Gradient {
            GradientStop { position: 0.0; color: TamarindEnums.gradientBottom }
            GradientStop { position: 1.0; color: TamarindEnums.gradientTop }
        }

        IOForm {
            objectName: "ioForm"
            anchors.fill: parent
            visible: form.connected && tabs.currentIndex === 0
        }
        AssignsForm {
            objectName: "assignsForm"
            anchors.fill: parent
            visible: form.connected && (tabs.currentIndex === 1 || tabs.currentIndex === 2)
            groupMode: tabs.currentIndex === 2
        }
        RTAForm {
            objectName: "rtaForm"
            anchors.fill: parent
            visible: form.connected && tabs.currentIndex === 3
        }
    }
}
