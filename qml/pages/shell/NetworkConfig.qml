import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// The unit's name and network settings. The values shown on opening are
// the remembered ones: those of the connection, or those last applied.
TamarindPopup {
    id: popup
    objectName: "networkConfig"
    parent: Overlay.overlay
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    width: 400; height: 500
    modal: true
    background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }

    property string rememberedName: ""
    property bool rememberedDHCP: false
    property string rememberedAddress: ""
    property string rememberedSubnet: ""
    property string rememberedGateway: ""

    readonly property bool nameValid: systemManager.isUnitNameValid(nameField.text)
    readonly property bool addressesValid: addressEdit.addressValid && subnetEdit.addressValid && gatewayEdit.addressValid
    readonly property bool changed: nameField.text !== rememberedName || dhcpBox.checked !== rememberedDHCP
                                    || addressEdit.address !== rememberedAddress || subnetEdit.address !== rememberedSubnet
                                    || gatewayEdit.address !== rememberedGateway
    readonly property bool okEnabled: (changed || restartBox.checked) && nameValid && addressesValid

    function remember() {
        if (!systemManager.connectedToUnit)
            return
        rememberedName = systemManager.connectedUnitName
        rememberedDHCP = systemManager.connectedUnitDHCPEnabled
        rememberedAddress = systemManager.connectedUnitIPAddress
        rememberedSubnet = systemManager.connectedUnitSubnet
        rememberedGateway = systemManager.connectedUnitGateway
    }
    Component.onCompleted: remember()
    Connections {
        target: systemManager
        function onConnectionStatusChanged() { popup.remember() }
    }

    onOpened: {
        nameField.text = rememberedName
        dhcpBox.checked = rememberedDHCP
        addressEdit.address = rememberedAddress
        subnetEdit.address = rememberedSubnet
        gatewayEdit.address = rememberedGateway
        restartBox.checked = false
    }

    Column {
        anchors.centerIn: parent
        spacing: 10
        Text { text: "Set network configuration"; color: "white"; font.pixelSize: 18 }
        Text { text: "Unit Name"; color: "white"; font.pixelSize: 15 }
        TextField { id: nameField; objectName: "unitNameField"; width: 300; maximumLength: 16 }
        Text { visible: !popup.nameValid; text: "Invalid unit name"; color: "red"; font.pixelSize: 13 }
        CheckBox { id: dhcpBox; objectName: "dhcpBox"; text: "DHCP Enabled" }
        TamarindIPEdit { id: addressEdit; objectName: "addressEdit"; width: 300; label: "IP Address"; visible: !dhcpBox.checked }
        TamarindIPEdit { id: subnetEdit; objectName: "subnetEdit"; width: 300; label: "Subnet"; visible: !dhcpBox.checked }
        TamarindIPEdit { id: gatewayEdit; objectName: "gatewayEdit"; width: 300; label: "Gateway"; visible: !dhcpBox.checked }
        CheckBox { id: restartBox; objectName: "restartBox"; text: "Restart Unit" }
        Text {
            visible: popup.okEnabled && !restartBox.checked
            text: "Note: changes will only take effect after unit is restarted"
            color: "white"; font.pixelSize: 13
        }
        TamarindOKCancel {
            objectName: "networkOKCancel"
            okEnabled: popup.okEnabled
            onOk: {
                popup.rememberedName = nameField.text
                popup.rememberedDHCP = dhcpBox.checked
                popup.rememberedAddress = addressEdit.address
                popup.rememberedSubnet = subnetEdit.address
                popup.rememberedGateway = gatewayEdit.address
                if (nameField.text !== systemManager.connectedUnitName)
                    systemManager.changeUnitName(nameField.text)
                systemManager.changeNetworkConfig(dhcpBox.checked, addressEdit.address, subnetEdit.address, gatewayEdit.address)
                if (restartBox.checked)
                    systemManager.requestUnitRestart()
                popup.close()
            }
            onCancel: popup.close()
        }
    }
}
