import QtQuick 2.15
import QtQuick.Controls 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import "qrc:/qml"

// The slot editor: the control layout of the slot mirror with, at the
// right, the setting editors of the chosen control, and copying the slot's
// settings to or from other slots of its kind.
Rectangle {
    id: layouts
    property var unitManager: null
    property int unitType: 0
    property bool simulationAvailable: true

    signal openSimulation()

    function hideSettingsPopup() {
        if (unitManager)
            unitManager.disableControlBeingConfigured()
    }

    color: "transparent"
    border.color: TamarindEnums.tintMid
    radius: TamarindEnums.formBackgroundRadius

    onUnitTypeChanged: hideSettingsPopup()

    TamarindTabBar {
        id: setupTabs
        x: 4
        y: 4
        width: 120
        TabButton { text: "Setup"; width: setupTabs.width }
    }

    Row {
        id: tools
        anchors.left: setupTabs.right
        anchors.leftMargin: 12
        y: 4
        spacing: 8
        TamarindButton {
            objectName: "openSimulationButton"
            width: 130
            height: 30
            text: "Open simulation"
            visible: layouts.simulationAvailable && layouts.unitType !== SystemManagerControllers.LEVEL_SENSING_TYPE
            onClicked: layouts.openSimulation()
        }
    }

    IPCSetupUnitArea {
        id: area
        objectName: "ipcSetupUnitArea"
        anchors.top: tools.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        x: 4
        width: parent.width * 0.6
        unitManager: layouts.unitManager
        unitType: layouts.unitType
        setupMode: true
    }

    IPCSettings {
        objectName: "ipcSettings"
        anchors.top: tools.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        anchors.left: area.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 4
        unitManager: layouts.unitManager
        unitType: layouts.unitType
    }

    GridSelectionTabs {
        id: copySelection
        objectName: "copySelection"
    }
}
