import QtQuick 2.15
import QtQuick.Controls 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import "qrc:/TamarindConstants.js" as TamarindConstants
import "qrc:/UtilMethods.js" as UtilMethods

// The unit tab: the connection page or the connected unit's status, the
// event logs, and the login and firmware-update dialogs.
Item {
    id: form
    property alias tabBarIndex: tabs.currentIndex
    readonly property bool connected: systemManager.connectedToUnit
    readonly property bool offline: systemManager.isRunningOffline
    readonly property var updater: systemManager.updaterBackend
    property string loginUnitName: ""
    property int fileDialogUse: 0

    width: TamarindConstants.UI_RECT_WIDTH + 2 * TamarindConstants.UI_RECT_BORDER

    function openLoginDialog(unitName) {
        loginUnitName = unitName
        loginDialog.open()
    }
    function openUpdateRequiredDialog(unitName) {
        updateDialog.unitName = unitName
        updateDialog.open()
    }
    function forceViewToLatestErrorOrNotification(isError) {
        tabs.currentIndex = 1
        logs.jump(isError)
    }
    function openFileDialog(use) {
        fileDialogUse = use
        var titles = ["Select file for event log export", "Select file for config export",
                      "Select file for config import", "Select firmware file to upload"]
        var filters = [["Text files (*.txt)"], ["Configuration files (*.cfg)"], ["Configuration files (*.cfg)"],
                       ["Firmware files (Firmware.tar.xz)"]]
        fileDialog.title = titles[use]
        fileDialog.nameFilters = filters[use]
        fileDialog.selectExisting = use >= 2
        fileDialog.open()
    }

    onConnectedChanged: if (!connected) tabs.currentIndex = 0

    Connections {
        target: systemManager
        function onForceCloseAllPopups() { fileDialog.close() }
    }

    TamarindTabBar {
        id: tabs
        objectName: "unitTabBar"
        width: 300
        TabButton { objectName: "statusTab"; text: form.connected ? "Status" : "Connect" }
        TabButton { objectName: "logsTab"; text: "Logs" }
    }

    Item {
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        width: parent.width

        UnitConnect {
            objectName: "unitConnect"
            anchors.fill: parent
            visible: !form.connected && tabs.currentIndex === 0
            unitForm: form
        }

        Column {
            objectName: "statusColumn"
            visible: form.connected && tabs.currentIndex === 0
            x: 16; y: 16
            spacing: 14
            Text {
                objectName: "connectedToText"
                text: "Connected To '" + systemManager.connectedUnitName + "'"
                textFormat: Text.PlainText
                color: "white"; font.pixelSize: 20
            }
            TamarindButton {
                objectName: "disconnectButton"
                width: 160; height: 40
                text: "Disconnect"
                onClicked: {
                    var question = systemManager.disconnectFromUnitConfirm()
                    if (question === "") {
                        systemManager.disconnectFromUnit()
                    } else {
                        disconnectConfirm.messageText = question
                        disconnectConfirm.open()
                    }
                }
            }
            Row {
                objectName: "userLine"
                visible: !form.offline
                spacing: 12
                readonly property var profiles: systemManager.userProfileManager
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Connected As User '" + ((parent.profiles && parent.profiles.currentUserProfile)
                                                   ? parent.profiles.currentUserProfile.userName : "") + "'"
                    textFormat: Text.PlainText
                    color: "white"; font.pixelSize: 16
                }
                TamarindButton {
                    width: 140; height: 36
                    text: "Change User"
                    onClicked: form.openLoginDialog(systemManager.connectedUnitName)
                }
            }
            Text {
                objectName: "powerLine"
                visible: !form.offline
                text: "Power status:   PSU: " + (systemManager.psu1Good ? "OK" : "Off/Fail")
                      + "    DC: " + (systemManager.psu2Good ? "OK" : "Off/Fail")
                color: "white"; font.pixelSize: 16
            }
            Text {
                objectName: "firmwareLine"
                visible: !form.offline
                text: "Unit Firmware Version: " + systemManager.connectedUnitFirmwareVersion
                      + " LPC: " + systemManager.connectedUnitM4Version
                textFormat: Text.PlainText
                color: "white"; font.pixelSize: 16
            }
            Text {
                text: "System Manager: " + systemManager.version
                color: "white"; font.pixelSize: 16
            }
            Row {
                spacing: 10
                TamarindButton { width: 120; height: 40; text: "About"; onClicked: about.open() }
                TamarindButton { width: 120; height: 40; text: "Help"; onClicked: systemManager.showHelp("Contents") }
            }
        }

        LogsTab {
            id: logs
            objectName: "logsPage"
            anchors.fill: parent
            visible: tabs.currentIndex === 1
            unitForm: form
        }
    }

    TamarindAbout { id: about }

    TamarindConfirmDialog {
        id: disconnectConfirm
        onOk: systemManager.disconnectFromUnit()
    }

    TamarindFileDialog {
        id: fileDialog
        // Large enough for the filter line; in the documents folder, made
        // when missing (a fresh account would list the working folder).
        width: 820; height: 560
        folder: shortcuts.documents
        onVisibleChanged: if (visible && typeof systemManager.documentsFolder === "function")
                              folder = systemManager.documentsFolder()
        onAccepted: {
            switch (form.fileDialogUse) {
            case 0: systemManager.writeEventLogs(fileUrl); break
            case 1: if (typeof systemManager.writeConfig === "function") systemManager.writeConfig(fileUrl); break
            case 2: if (typeof systemManager.restoreConfig === "function") systemManager.restoreConfig(fileUrl); break
            case 3: updateDialog.firmwareFile = fileUrl; break
            }
        }
    }

    // ------------------------------------------------------------- login
    TamarindPopup {
        id: loginDialog
        objectName: "loginDialog"
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        width: 450; height: 350
        modal: true
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }
        onOpened: {
            passwordField.text = ""
            passwordField.forceActiveFocus()
        }
        function accept() {
            // The password goes straight to the manager and nowhere else.
            if (form.connected)
                systemManager.changeUser(userField.text, passwordField.text)
            else
                systemManager.connectToUnit(form.loginUnitName, userField.text, passwordField.text)
            passwordField.text = ""
            loginDialog.close()
        }
        Column {
            anchors.centerIn: parent
            spacing: 14
            Text {
                objectName: "loginTitle"
                text: form.connected ? "Change user" : "Connect to " + form.loginUnitName
                textFormat: Text.PlainText
                color: "white"; font.pixelSize: 20
            }
            Text { text: "User name:"; color: "white"; font.pixelSize: 16 }
            TextField {
                id: userField
                objectName: "userField"
                width: 300
                text: "Admin"
                maximumLength: 16
                onAccepted: loginDialog.accept()
            }
            Text { text: "Password:"; color: "white"; font.pixelSize: 16 }
            TextField {
                id: passwordField
                objectName: "passwordField"
                width: 300
                echoMode: TextInput.Password
                maximumLength: 16
                onAccepted: loginDialog.accept()
            }
            TamarindOKCancel {
                onOk: loginDialog.accept()
                onCancel: {
                    passwordField.text = ""
                    loginDialog.close()
                }
            }
        }
    }

    // ---------------------------------------------------- firmware update
    TamarindPopup {
        id: updateDialog
        objectName: "updateDialog"
        property string unitName: ""
        property var firmwareFile: ""
        property bool byAddress: false
        readonly property var units: systemManager.availableUnitsForConnection
        readonly property int unitCount: units ? units.count : 0
        readonly property bool hasFirmware: (form.updater && form.updater.hasPackagedFirmware) || firmwareFile != ""
        readonly property bool targetChosen: byAddress ? systemManager.isIPAddressValid(addressField.text)
                                                       : unitCombo.currentIndex >= 0
        // Centred on the window and clear of its edges, as tall as its
        // column needs.
        parent: Overlay.overlay
        x: UtilMethods.popupOffset(parent ? parent.width : 0, width)
        y: UtilMethods.popupOffset(parent ? parent.height : 0, height)
        width: UtilMethods.popupSize(650, parent ? parent.width : 0)
        height: UtilMethods.popupSize(updateColumn.implicitHeight + topPadding + bottomPadding + 40,
                                      parent ? parent.height : 0)
        modal: true
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }
        onOpened: {
            updatePassword.text = ""
            var names = []
            for (var i = 0; i < unitCount; ++i)
                names.push(units.get(i).unitNameAndVersion)
            unitCombo.model = names
            unitCombo.currentIndex = -1
            for (i = 0; i < unitCount; ++i)
                if (units.get(i).unitName === unitName)
                    unitCombo.currentIndex = i
        }
        function target() {
            return byAddress ? addressField.text : (unitCombo.currentIndex >= 0 ? units.get(unitCombo.currentIndex).unitName : "")
        }
        Column {
            id: updateColumn
            anchors.centerIn: parent
            spacing: 12
            Text { text: "Unit Firmware Update"; color: "white"; font.pixelSize: 20 }
            Text { text: "System Manager Firmware Version: " + systemManager.version; color: "white"; font.pixelSize: 16 }
            Text { text: "Select Unit to Update"; color: "white"; font.pixelSize: 16 }
            Row {
                spacing: 10
                RadioButton {
                    objectName: "detectedUnitChoice"
                    text: "Detected Unit"
                    checked: !updateDialog.byAddress
                    onToggled: updateDialog.byAddress = !checked
                }
                TamarindComboBox {
                    id: unitCombo
                    objectName: "unitCombo"
                    width: 260; height: 36
                    enabled: updateDialog.unitCount > 0 && !updateDialog.byAddress
                    noSelectionText: updateDialog.unitCount > 0 ? "Please Select Unit..." : "No Units Detected"
                }
            }
            Row {
                spacing: 10
                RadioButton {
                    objectName: "addressChoice"
                    text: "Connect by IP Address"
                    checked: updateDialog.byAddress
                    onToggled: updateDialog.byAddress = checked
                }
                TextField {
                    id: addressField
                    objectName: "updateAddressField"
                    width: 200
                    placeholderText: "Enter IP address"
                    enabled: updateDialog.byAddress
                }
            }
            Text { text: "Enter Unit's Admin Password:"; color: "white"; font.pixelSize: 16 }
            TextField {
                id: updatePassword
                objectName: "updatePasswordField"
                width: 300
                echoMode: TextInput.Password
                maximumLength: 16
            }
            Column {
                visible: systemManager.isDebugApp
                spacing: 6
                Text { text: "Firmware Selection"; color: "white"; font.pixelSize: 16 }
                Text {
                    text: updateDialog.firmwareFile != "" ? "Using firmware file: " + systemManager.fileNameForQUrl(updateDialog.firmwareFile)
                          : (form.updater && form.updater.hasPackagedFirmware) ? "Using System Manager's built-in firmware file"
                          : "No firmware file selected"
                    textFormat: Text.PlainText
                    color: "white"; font.pixelSize: 14
                }
                TamarindButton { width: 160; height: 36; text: "Select alternative"; onClicked: form.openFileDialog(3) }
            }
            Text {
                visible: !systemManager.isDebugApp && !(form.updater && form.updater.hasPackagedFirmware)
                text: "Cannot update: no firmware file found"
                color: "red"; font.pixelSize: 14
            }
            TamarindOKCancel {
                objectName: "updateOKCancel"
                okText: "Update"
                okEnabled: updateDialog.hasFirmware && updateDialog.targetChosen
                onOk: {
                    if (!form.updater)
                        return
                    if (updateDialog.firmwareFile != "")
                        form.updater.uploadFirmware(updateDialog.target(), updateDialog.firmwareFile, updatePassword.text)
                    else
                        form.updater.uploadPackagedFirmware(updateDialog.target(), updatePassword.text)
                    updatePassword.text = ""
                    updateDialog.close()
                    confirmUpdateDialog.open()
                }
                onCancel: {
                    updatePassword.text = ""
                    updateDialog.close()
                }
            }
        }
    }

    TamarindPopup {
        id: confirmUpdateDialog
        objectName: "confirmUpdateDialog"
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        width: 550; height: 350
        modal: true
        closePolicy: Popup.NoAutoClose
        property bool confirmed: false
        onOpened: confirmed = false
        onClosed: if (!confirmed && form.updater) form.updater.cancelUpdate()
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }
        Column {
            anchors.centerIn: parent
            spacing: 12
            Text { text: "Update Unit Firmware"; color: "white"; font.pixelSize: 20 }
            Text {
                objectName: "confirmVersions"
                visible: form.updater ? form.updater.readyToUpdate : false
                text: form.updater ? "Current Unit Firmware: " + form.updater.currentUnitFirmwareVersion + "  LPC: "
                                     + form.updater.currentM4FirmwareVersion + "\nNew Unit Firmware: "
                                     + form.updater.uploadedUnitFirmwareVersion + "  LPC: "
                                     + form.updater.uploadedM4FirmwareVersion : ""
                textFormat: Text.PlainText
                color: "white"; font.pixelSize: 14
            }
            Text {
                objectName: "confirmStatus"
                // The unit's error texts can be long: they wrap inside the dialog.
                width: confirmUpdateDialog.width - 40
                wrapMode: Text.Wrap
                text: form.updater ? form.updater.updateStatus : ""
                textFormat: Text.PlainText
                color: "white"; font.pixelSize: 14
            }
            Text {
                objectName: "restartNote"
                visible: form.updater ? form.updater.readyToUpdate : false
                text: "NOTE: unit will restart during process."
                color: "white"; font.pixelSize: 14
            }
            TamarindOKCancel {
                objectName: "confirmOKCancel"
                okEnabled: form.updater ? form.updater.readyToUpdate : false
                onOk: {
                    confirmUpdateDialog.confirmed = true
                    form.updater.confirmUpdate()
                    confirmUpdateDialog.close()
                    progressDialog.open()
                }
                onCancel: confirmUpdateDialog.close()
            }
        }
    }

    TamarindPopup {
        id: progressDialog
        objectName: "progressDialog"
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        width: 550; height: 350
        modal: true
        closePolicy: Popup.NoAutoClose
        readonly property bool done: form.updater ? (form.updater.updateSuccessful || form.updater.updateFailed) : false
        readonly property int elapsed: form.updater ? form.updater.updateProgressElapsed : 0
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }
        Column {
            anchors.centerIn: parent
            spacing: 12
            Text {
                objectName: "progressTitle"
                text: !progressDialog.done ? "Update being applied - please wait (may take up to 3 minutes)"
                      : form.updater.updateSuccessful ? "Update Completed" : "Update Failed"
                color: "white"; font.pixelSize: 16
            }
            Text {
                objectName: "progressDots"
                visible: !progressDialog.done && progressDialog.elapsed < 180
                text: ".".repeat(progressDialog.elapsed % 5 + 2)
                color: "white"; font.pixelSize: 20
            }
            Text {
                objectName: "timedOutText"
                visible: !progressDialog.done && progressDialog.elapsed >= 180
                text: "Timed out while waiting for response from unit"
                color: "red"; font.pixelSize: 14
            }
            Text {
                visible: !progressDialog.done && form.updater && form.updater.unitBeingUpdatedIsDevMode
                text: "A unit running development firmware must be relaunched after it has rebooted."
                color: "white"; font.pixelSize: 14
            }
            Text {
                objectName: "outcomeVersions"
                visible: progressDialog.done
                text: form.updater ? "Current Unit Firmware: " + form.updater.currentUnitFirmwareVersion + "  LPC: "
                                     + form.updater.currentM4FirmwareVersion : ""
                textFormat: Text.PlainText
                color: "white"; font.pixelSize: 14
            }
            Text {
                objectName: "failureDetails"
                visible: progressDialog.done && form.updater && form.updater.updateFailed
                text: form.updater ? "Uploaded Unit Firmware was: " + form.updater.uploadedUnitFirmwareVersion
                                     + "  LPC: " + form.updater.uploadedM4FirmwareVersion
                                     + "\n" + form.updater.updateStatus : ""
                width: progressDialog.width - 40
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: "white"; font.pixelSize: 14
            }
            TamarindButton {
                objectName: "progressClose"
                width: 120; height: 40
                text: "Close"
                onClicked: {
                    if (!progressDialog.done && progressDialog.elapsed < 180)
                        closeAnywayDialog.open()
                    else
                        progressDialog.close()
                }
            }
        }
    }

    TamarindConfirmDialog {
        id: closeAnywayDialog
        objectName: "closeAnywayDialog"
        messageText: "Note: units being updated report success/failure after reboot - closing this window means you will not see that report.\nClose anyway?"
        onOk: progressDialog.close()
    }
}
