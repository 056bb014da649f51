import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// The connection page: recent and detected units, connecting by address,
// running offline, about, help and the firmware updater.
Item {
    id: page
    property var unitForm: null
    readonly property var recent: systemManager.availableRecentUnits
    readonly property var others: systemManager.availableUnitsExcludingRecent
    readonly property var unavailable: systemManager.unavailableRecentUnits
    readonly property int recentCount: (recent ? recent.count : 0) + (unavailable ? unavailable.length : 0)
    readonly property bool recentOnLan: recent ? recent.count > 0 : false
    readonly property int otherCount: others ? others.count : 0

    function unitClicked(name, requiresUpdate, online) {
        if (!unitForm || !online)
            return
        if (requiresUpdate)
            unitForm.openUpdateRequiredDialog(name)
        else
            unitForm.openLoginDialog(name)
    }

    Column {
        id: leftColumn
        x: 16
        y: 16
        width: parent.width * 0.55
        spacing: 12

        Text { text: "Recent Units"; color: "white"; font.pixelSize: 24 }
        Text {
            objectName: "noRecentUnits"
            visible: page.recentCount === 0
            text: "No recent units"
            color: "grey"; font.pixelSize: 16
        }
        Grid {
            columns: 5
            spacing: 8
            Repeater {
                model: page.recent
                UnitButton {
                    name: model.unitName
                    requiresUpdate: model.requiresUpdate
                    online: true
                }
            }
            Repeater {
                model: page.unavailable
                UnitButton {
                    name: modelData
                    requiresUpdate: false
                    online: false
                }
            }
        }

        Text {
            text: page.recentOnLan ? "Other Detected Units" : "Detected Units"
            color: "white"; font.pixelSize: 24
        }
        Text {
            objectName: "noDetectedUnits"
            visible: page.otherCount === 0
            text: page.recentOnLan ? "No other units detected" : "No units detected"
            color: "grey"; font.pixelSize: 16
        }
        Grid {
            readonly property bool small: page.otherCount > 12
            columns: small ? 8 : 6
            spacing: 8
            Repeater {
                model: page.others
                UnitButton {
                    scale: parent.small ? 0.75 : 1
                    name: model.unitName
                    requiresUpdate: model.requiresUpdate
                    online: true
                }
            }
        }

        Text { text: "Connect by IP Address"; color: "white"; font.pixelSize: 24 }
        Row {
            spacing: 10
            TextField {
                id: addressField
                objectName: "addressField"
                width: 200
                placeholderText: "Enter IP address"
                maximumLength: 17
            }
            TamarindButton {
                objectName: "connectByAddressButton"
                width: 100; height: 40
                text: "Connect"
                enabled: systemManager.isIPAddressValid(addressField.text)
                onClicked: if (page.unitForm) page.unitForm.openLoginDialog(addressField.text)
            }
        }
    }

    Column {
        anchors.left: leftColumn.right
        anchors.leftMargin: 20
        y: 16
        spacing: 12
        TamarindButton {
            objectName: "runOfflineButton"
            width: 160; height: 40
            text: "Run Offline"
            onClicked: systemManager.runOffline()
        }
        TamarindButton {
            objectName: "aboutButton"
            width: 160; height: 40
            text: "About"
            onClicked: about.open()
        }
        TamarindButton {
            objectName: "helpButton"
            width: 160; height: 40
            text: "Help"
            onClicked: systemManager.showHelp("Contents")
        }
        Text {
            text: "System Manager: " + systemManager.version
            color: "white"; font.pixelSize: 14
        }
    }

    Column {
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 16
        spacing: 12
        TamarindButton {
            objectName: "firmwareUpdaterButton"
            width: 180; height: 40
            text: "Unit Firmware Updater"
            onClicked: if (page.unitForm) page.unitForm.openUpdateRequiredDialog("")
        }
        TamarindButton {
            width: 180; height: 40
            text: "Clear Recent Unit List"
            onClicked: systemManager.clearRecentUnits()
        }
    }

    TamarindAbout { id: about }

    component UnitButton: Column {
        id: unitButton
        property string name
        property bool requiresUpdate: false
        property bool online: true
        TamarindButton {
            width: 150; height: 40
            text: unitButton.name
            borderRectColour: unitButton.online ? "green" : TamarindEnums.tintMid
            onClicked: page.unitClicked(unitButton.name, unitButton.requiresUpdate, unitButton.online)
        }
        Text {
            width: 150
            visible: unitButton.requiresUpdate || !unitButton.online
            text: unitButton.requiresUpdate ? "Firmware update required" : "Not online"
            color: TamarindEnums.plainMid; font.pixelSize: 11
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
