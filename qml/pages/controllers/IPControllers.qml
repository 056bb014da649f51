import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import "qrc:/qml"

// The Controllers tab: the unit's own GPIO and level-sensing switches and
// the slots of the four kinds of wall controller and GPIO interface, each
// slot with its assigned device and connection state, and below the slot
// editor of the selected slot.
Item {
    id: page
    objectName: "ipControllers"
    property var hub: null
    readonly property var internalManager: systemManager ? systemManager.internalGPIOManager : null
    readonly property bool offline: systemManager ? systemManager.isRunningOffline : false
    // The pop-ups, for tests and the window's grabs.
    readonly property alias deviceSelectionPopup: deviceSelection
    readonly property alias reassignPopup: reassignDialog

    // Tabs in order and the controller type each selects.
    readonly property var tabTypes: [SystemManagerControllers.INTERNAL_GPIO_TYPE,
        SystemManagerControllers.LEVEL_SENSING_TYPE, SystemManagerControllers.WC_1_TYPE,
        SystemManagerControllers.WC_6_TYPE, SystemManagerControllers.WC_8_TYPE,
        SystemManagerControllers.WC_GPIO_TYPE]
    // The type whose slots are shown (applied 250 ms after a tab change).
    property int shownType: SystemManagerControllers.INTERNAL_GPIO_TYPE
    readonly property bool unitTab: shownType === SystemManagerControllers.INTERNAL_GPIO_TYPE
                                    || shownType === SystemManagerControllers.LEVEL_SENSING_TYPE
    readonly property var statusList: hub && !unitTab ? hub.ipcStatusManagerLists.get(shownType) : null
    readonly property var selectedStatus: statusList && hub ? statusList.managers.get(hub.ipcSelectedIndex) : null
    readonly property var editedManager: unitTab ? internalManager : (hub ? hub.selectedUnitManager : null)
    readonly property var stateTexts: ["Not Connected", "Connecting", "Updating", "Connected"]
    readonly property var pageNames: ["WC6", "WC8", "WC1", "GPIO", "Unit"]

    function stateText(state) {
        return state >= 0 && state < stateTexts.length ? stateTexts[state] : ""
    }
    function rowText(slot, status) {
        if (!status || !status.unitAssigned)
            return " " + (slot + 1) + ": Not assigned"
        return " " + (slot + 1) + ": " + status.unitName + " (" + stateText(status.unitState) + ")"
    }
    function selectionText() {
        if (shownType === SystemManagerControllers.INTERNAL_GPIO_TYPE)
            return "Unit GPIO"
        if (shownType === SystemManagerControllers.LEVEL_SENSING_TYPE)
            return "Unit Level Sensing"
        if (!hub)
            return "None"
        return pageNames[Math.min(shownType, 4)] + " Slot " + (hub.ipcSelectedIndex + 1)
    }
    function applyTab() {
        shownType = tabTypes[typeTabs.currentIndex]
        if (unitTab) {
            if (internalManager)
                internalManager.selectedSlotChanged(shownType, 0)
        } else if (hub) {
            hub.ipcManagerSelectionChanged(shownType, 0)
        }
        slotList.currentIndex = 0
    }

    // Opens a simulator of the selected slot in a window of its own, 20
    // pixels right of and below (xPos, yPos).
    function createIPSimPopoutWindow(xPos, yPos) {
        var popouts = systemManager ? systemManager.ipcPopoutManager : null
        if (!popouts)
            return null
        var mainWindow = page.Window.window
        // The window outlives this page, which goes with the connection:
        // it is made in the main window's context where there is one.
        var component = mainWindow && typeof mainWindow.popoutWindowComponent === "function"
                ? mainWindow.popoutWindowComponent() : Qt.createComponent("qrc:/IPCPopoutWindow.qml")
        if (component.status === Component.Error) {
            console.log("Error:", component.errorString())
            return null
        }
        var slot = unitTab ? 0 : (hub ? hub.ipcSelectedIndex : -1)
        var win = component.createObject(mainWindow)
        if (!win) {
            console.log("Error:", component.errorString())
            return null
        }
        win.simBackend = popouts.addIPSimulator(Math.max(slot, 0), shownType)
        win.mainWindow = mainWindow
        if (mainWindow && mainWindow.ipcPopoutWindows !== undefined) {
            var list = mainWindow.ipcPopoutWindows.slice()
            list.push(win)
            mainWindow.ipcPopoutWindows = list
        }
        if (unitTab)
            win.title = "Unit GPIO"
        else if (hub && slot >= 0)
            win.title = pageNames[Math.min(shownType, 4)] + " Slot " + (slot + 1)
        else
            win.title = "None"
        win.x = xPos + 20
        win.y = yPos + 20
        win.show()
        return win
    }

    onSelectedStatusChanged: {
        if (editedManager)
            editedManager.disableControlBeingConfigured()
        configureDialog.close()
    }

    Timer {
        id: tabTimer
        interval: 250
        repeat: false
        onTriggered: page.applyTab()
    }

    TamarindTabBar {
        id: typeTabs
        objectName: "ipcTypeTabs"
        width: parent.width
        onCurrentIndexChanged: tabTimer.restart()
        Repeater {
            model: ["Unit\nGPIO", "Unit Level\nSensing", "WC1", "WC6", "WC8", "GPIO"]
            TabButton { text: modelData; width: typeTabs.width / 6 }
        }
    }

    Row {
        id: upper
        anchors.top: typeTabs.bottom
        anchors.topMargin: 8
        x: 8
        height: 190
        spacing: 16

        Rectangle {
            width: 260
            height: parent.height
            color: "transparent"
            border.color: TamarindEnums.tintMid
            ListView {
                id: slotList
                objectName: "ipcSlotList"
                anchors.fill: parent
                anchors.margins: 2
                clip: true
                model: page.unitTab ? 1 : (page.statusList ? page.statusList.managers : null)
                delegate: Rectangle {
                    width: slotList.width
                    height: 22
                    color: ListView.isCurrentItem ? TamarindEnums.tintDark : "transparent"
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 13
                        text: page.unitTab ? (page.shownType === SystemManagerControllers.INTERNAL_GPIO_TYPE
                                              ? " Unit GPIO" : " Unit Level Sensing")
                                           : page.rowText(index, page.statusList ? page.statusList.managers.get(index) : null)
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            slotList.currentIndex = index
                            if (!page.unitTab && page.hub)
                                page.hub.ipcManagerSelectionChanged(page.shownType, index)
                        }
                    }
                }
            }
        }

        Column {
            spacing: 10
            width: 420
            Text {
                objectName: "currentSelectionText"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 15
                text: "Current selection: " + page.selectionText()
            }
            CheckBox {
                id: inhibitBox
                objectName: "connectionsInhibitedBox"
                visible: page.offline && !page.unitTab
                text: "Connections Inhibited (Offline mode)"
                checked: page.hub ? page.hub.connectionsInhibited : false
                onToggled: {
                    if (page.hub)
                        page.hub.connectionsInhibited = checked
                    // A click breaks the binding: the unit's value rules.
                    checked = Qt.binding(function() { return page.hub ? page.hub.connectionsInhibited : false })
                }
                contentItem: Text {
                    leftPadding: inhibitBox.indicator.width + inhibitBox.spacing
                    text: inhibitBox.text
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 14
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Row {
                visible: !page.unitTab
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 14
                    text: "Device assignment: "
                }
                TamarindButton {
                    objectName: "deviceAssignmentButton"
                    width: 180
                    height: 30
                    text: page.selectedStatus && page.selectedStatus.unitAssigned ? page.selectedStatus.unitName
                                                                                  : "Not assigned"
                    onClicked: if (page.hub) deviceSelection.openSelection(page.hub.createIpcAvailableDevicesGrid())
                }
            }
            Text {
                objectName: "deviceStatusText"
                visible: !page.unitTab && page.selectedStatus !== null && page.selectedStatus.unitAssigned
                textFormat: Text.PlainText
                color: page.selectedStatus && page.selectedStatus.unitError ? "red" : "white"
                font.pixelSize: 14
                text: "Device status: " + (page.selectedStatus
                                           ? (page.selectedStatus.unitError ? "Error"
                                                                            : page.stateText(page.selectedStatus.unitState))
                                           : "")
            }
            TamarindButton {
                objectName: "configureControllerButton"
                visible: !page.unitTab && page.selectedStatus !== null && page.selectedStatus.unitAssigned
                         && page.selectedStatus.unitConnected
                width: 260
                height: 30
                text: "Configure Controller Name/Network"
                onClicked: configureDialog.openFor(page.hub ? page.hub.selectedUnitManager : null)
            }
        }
    }

    IPCLayouts {
        objectName: "ipcLayouts"
        anchors.top: upper.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        x: 8
        width: parent.width - 16
        unitManager: page.editedManager
        unitType: page.shownType
        onOpenSimulation: {
            var w = page.Window.window
            page.createIPSimPopoutWindow(w ? w.x : 0, w ? w.y : 0)
        }
    }

    // The device grid with, below its pages, a typed address.
    GridSelectionTabs {
        id: deviceSelection
        objectName: "deviceSelection"
        footerHeight: 50
        Row {
            y: deviceSelection.height - 44
            x: 10
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
                text: "Connect by IP Address"
            }
            Rectangle {
                width: 130
                height: 28
                color: TamarindEnums.background
                border.color: "white"
                TextInput {
                    id: addressInput
                    objectName: "addressInput"
                    anchors.fill: parent
                    anchors.margins: 4
                    color: "white"
                    font.pixelSize: 13
                    maximumLength: 17
                    clip: true
                    Text {
                        visible: addressInput.text === ""
                        text: "Enter IP address"
                        textFormat: Text.PlainText
                        color: "grey"
                        font.pixelSize: 13
                    }
                }
            }
            TamarindButton {
                objectName: "connectButton"
                width: 80
                height: 28
                text: "Connect"
                enabled: systemManager ? systemManager.isIPAddressValid(addressInput.text) : false
                onClicked: {
                    if (page.hub)
                        page.hub.setDevice(addressInput.text)
                    deviceSelection.close()
                }
            }
        }
    }

    TamarindConfirmDialog {
        id: reassignDialog
        objectName: "reassignDialog"
        messageText: "This IP Controller has already been assigned.\nClick ok to reassign it."
        onOk: { if (page.hub) page.hub.reassignIPControllerAccepted(true); close() }
        onCancel: { if (page.hub) page.hub.reassignIPControllerAccepted(false); close() }
    }

    Connections {
        target: page.hub
        function onIpcAlreadyConnected() { reassignDialog.open() }
    }

    TamarindPopup {
        id: configureDialog
        objectName: "configureControllerDialog"
        property var mirror: null
        readonly property bool nameInUse: page.hub ? page.hub.isIPControllerNameCurrentlyInUse(nameEdit.text) : true
        readonly property bool nameValid: systemManager ? systemManager.isIPControllerNameValid(nameEdit.text) : false
        readonly property bool nameChanged: mirror !== null && nameEdit.text !== mirror.assignedUnitName
        readonly property bool nameOk: nameValid && (!nameChanged || !nameInUse)
        readonly property bool addressesValid: systemManager !== null && systemManager.isIPAddressValid(addressEdit.text)
                                               && systemManager.isIPAddressValid(subnetEdit.text)
                                               && systemManager.isIPAddressValid(gatewayEdit.text)
        readonly property bool differs: mirror !== null && (nameChanged || dhcpBox.checked !== mirror.assignedUnitDHCPEnabled
                                                            || addressEdit.text !== mirror.assignedUnitIPAddress
                                                            || subnetEdit.text !== mirror.assignedUnitSubnet
                                                            || gatewayEdit.text !== mirror.assignedUnitGateway)
        function openFor(m) {
            mirror = m
            if (!mirror)
                return
            nameEdit.text = mirror.assignedUnitName
            dhcpBox.checked = mirror.assignedUnitDHCPEnabled
            addressEdit.text = mirror.assignedUnitIPAddress
            subnetEdit.text = mirror.assignedUnitSubnet
            gatewayEdit.text = mirror.assignedUnitGateway
            open()
        }
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: 360
        height: 330
        background: Rectangle {
            color: TamarindEnums.background
            border.color: TamarindEnums.tintMid
            radius: TamarindEnums.formBackgroundRadius
        }
        Column {
            anchors.centerIn: parent
            spacing: 10
            Text {
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
                text: "Configure controller"
            }
            TamarindTextEdit {
                id: nameEdit
                objectName: "controllerNameEdit"
                label: "Controller Name"
                labelWidth: 120
                maximumLength: 16
                invalid: !configureDialog.nameOk
                invalidWarning: !configureDialog.nameValid ? "Invalid name" : "Name already\nin use."
            }
            CheckBox {
                id: dhcpBox
                text: "DHCP Enabled"
                contentItem: Text {
                    leftPadding: dhcpBox.indicator.width + dhcpBox.spacing
                    text: dhcpBox.text
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 14
                    verticalAlignment: Text.AlignVCenter
                }
            }
            TamarindTextEdit {
                id: addressEdit; objectName: "controllerAddressEdit"
                label: "IP Address"; labelWidth: 120
            }
            TamarindTextEdit {
                id: subnetEdit; objectName: "controllerSubnetEdit"
                label: "Subnet"; labelWidth: 120
            }
            TamarindTextEdit {
                id: gatewayEdit; objectName: "controllerGatewayEdit"
                label: "Gateway"; labelWidth: 120
            }
            Row {
                spacing: 10
                TamarindButton {
                    width: 100
                    height: 30
                    text: "OK"
                    enabled: configureDialog.differs && configureDialog.nameOk && configureDialog.addressesValid
                    onClicked: {
                        configureDialog.mirror.updateUnitConfig(nameEdit.text, dhcpBox.checked, addressEdit.text,
                                                                subnetEdit.text, gatewayEdit.text)
                        configureDialog.close()
                    }
                }
                TamarindButton {
                    width: 100
                    height: 30
                    text: "Cancel"
                    onClicked: configureDialog.close()
                }
            }
        }
    }
}
