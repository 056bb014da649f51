import QtQuick 2.15
import QtTest 1.2
import "qrc:/"

// The zones and network pop-ups and the firmware-update dialog against a
// stand-in manager.
Item {
    id: root
    width: 1024
    height: 768

    StandInManager { id: systemManager }

    ZonesConfig { id: zones }
    NetworkConfig { id: network }
    UnitForm { id: unitForm; width: 1000; height: 700 }
    UnitConfigManagement { id: unitConfig; width: 1000; height: 700; visible: false }

    TestCase {
        name: "ConfigPages"
        when: windowShown

        function init() {
            systemManager.calls = []
        }

        function zeros(n, value) {
            var l = []
            for (var i = 0; i < n; ++i)
                l.push(value)
            return l
        }

        function test_zonesUnusedOutputs() {
            systemManager.numberOfZones = 64
            systemManager.zonesStereo = zeros(32, false)
            systemManager.zonesXOver = zeros(64, 0)
            zones.showZoneConfigPopup()
            tryCompare(zones, "opened", true, 60000)
            var unused = findChild(zones.contentItem, "unusedText")
            var ok = findChild(zones.contentItem, "zonesOKCancel")
            compare(zones.unusedOutputs, 0)
            verify(ok.okEnabled)
            verify(unused.text.indexOf("  0") >= 0)
            verify(Qt.colorEqual(unused.color, "white"))

            // One zone with two ways: two outputs short.
            systemManager.zonesXOver = [2].concat(zeros(63, 0))
            zones.close()
            tryCompare(zones, "visible", false, 60000)
            zones.showZoneConfigPopup()
            tryCompare(zones, "opened", true, 60000)
            compare(zones.unusedOutputs, -2)
            verify(Qt.colorEqual(unused.color, "red"))
            verify(!ok.okEnabled)
            zones.close()
            tryCompare(zones, "visible", false, 60000)
        }

        function test_zonesApply() {
            systemManager.numberOfZones = 12
            systemManager.zonesStereo = zeros(32, false)
            systemManager.zonesXOver = [3].concat(zeros(63, 0))
            zones.showZoneConfigPopup()
            tryCompare(zones, "opened", true, 60000)
            // 64 - 12 zones - 3 ways.
            compare(zones.unusedOutputs, 49)
            var ok = findChild(zones.contentItem, "zonesOKCancel")
            ok.ok()
            compare(systemManager.calls, ["setZonesConfig 12 3,0,0,0"])
            tryCompare(zones, "visible", false, 60000)
        }

        function test_networkCancelKeepsRemembered() {
            systemManager.connectedToUnit = true
            systemManager.connectedUnitName = "Foyer"
            systemManager.connectedUnitIPAddress = "198.18.0.2"
            systemManager.connectedUnitSubnet = "255.255.255.0"
            systemManager.connectedUnitGateway = "198.18.0.1"
            systemManager.connectionStatusChanged()
            network.open()
            tryCompare(network, "opened", true, 60000)
            var name = findChild(network.contentItem, "unitNameField")
            compare(name.text, "Foyer")
            verify(!network.okEnabled)
            name.text = "Lobby"
            verify(network.okEnabled)
            findChild(network.contentItem, "networkOKCancel").cancel()
            tryCompare(network, "visible", false, 60000)
            network.open()
            tryCompare(network, "opened", true, 60000)
            compare(name.text, "Foyer")
            compare(findChild(network.contentItem, "addressEdit").address, "198.18.0.2")
            // Applied values are the ones remembered next time.
            name.text = "Lobby"
            findChild(network.contentItem, "networkOKCancel").ok()
            compare(systemManager.calls, ["changeUnitName Lobby", "changeNetworkConfig false 198.18.0.2"])
            tryCompare(network, "visible", false, 60000)
            network.open()
            tryCompare(network, "opened", true, 60000)
            compare(name.text, "Lobby")
            network.close()
            tryCompare(network, "visible", false, 60000)
            systemManager.connectedToUnit = false
        }

        function test_networkFieldsShowWholeAddresses_data() {
            return [
                { tag: "typical", address: "192.168.1.90", subnet: "255.255.255.0", gateway: "192.168.1.1" },
                { tag: "widest", address: "255.255.255.255", subnet: "255.255.255.255", gateway: "255.255.255.255" },
            ]
        }

        // A set address that does not fit scrolls its field to the end and
        // loses its first digits from view.
        function test_networkFieldsShowWholeAddresses(data) {
            systemManager.connectedToUnit = true
            systemManager.connectedUnitIPAddress = data.address
            systemManager.connectedUnitSubnet = data.subnet
            systemManager.connectedUnitGateway = data.gateway
            systemManager.connectionStatusChanged()
            network.open()
            tryCompare(network, "opened", true, 60000)
            var fields = { addressEdit: data.address, subnetEdit: data.subnet, gatewayEdit: data.gateway }
            for (var name in fields) {
                var input = findChild(findChild(network.contentItem, name), "addressInput")
                compare(input.text, fields[name])
                verify(input.contentWidth <= input.width,
                       name + ": " + input.contentWidth + " wide in " + input.width)
                compare(input.positionToRectangle(0).x, 0)
            }
            network.close()
            tryCompare(network, "visible", false, 60000)
            systemManager.connectedToUnit = false
        }

        function test_templateList() {
            var popup = findChild(unitConfig, "templatePopup")
            systemManager.templateConfigList = []
            popup.open()
            tryCompare(popup, "opened", true, 60000)
            var none = findChild(popup.contentItem, "noTemplatesText")
            var restore = findChild(popup.contentItem, "restoreTemplateButton")
            verify(none.visible)
            compare(none.text, "No templates available")
            verify(!restore.enabled)
            systemManager.templateConfigList = ["Factory Default.cfg"]
            verify(!none.visible)
            var list = findChild(popup.contentItem, "templateList")
            list.currentIndex = 0
            verify(restore.enabled)
            popup.close()
            tryCompare(popup, "visible", false, 60000)
            systemManager.templateConfigList = []
        }

        function test_updateDialogWithoutUnits() {
            var updater = { hasPackagedFirmware: true, readyToUpdate: false, updateSuccessful: false, updateFailed: false,
                            unitBeingUpdatedIsDevMode: false, updateStatus: "", currentUnitFirmwareVersion: "",
                            currentM4FirmwareVersion: "", uploadedUnitFirmwareVersion: "", uploadedM4FirmwareVersion: "",
                            updateProgressElapsed: 0 }
            systemManager.updaterBackend = updater
            unitForm.openUpdateRequiredDialog("")
            var dialog = findChild(unitForm, "updateDialog")
            tryCompare(dialog, "opened", true, 60000)
            var combo = findChild(dialog.contentItem, "unitCombo")
            compare(combo.noSelectionText, "No Units Detected")
            verify(!combo.enabled)
            var ok = findChild(dialog.contentItem, "updateOKCancel")
            verify(!ok.okEnabled)
            mouseClick(findChild(dialog.contentItem, "addressChoice"))
            var address = findChild(dialog.contentItem, "updateAddressField")
            address.text = "198.18.0"
            verify(!ok.okEnabled)
            address.text = "198.18.0.2"
            verify(ok.okEnabled)
            dialog.close()
            tryCompare(dialog, "visible", false, 60000)
            systemManager.updaterBackend = null
        }

        // The three update dialogs on a stand-in backend: choose, confirm,
        // progress with its close question, and the outcome.
        QtObject {
            id: fakeUpdater
            property bool hasPackagedFirmware: true
            property bool readyToUpdate: false
            property bool updateSuccessful: false
            property bool updateFailed: false
            property bool unitBeingUpdatedIsDevMode: false
            property string updateStatus: "Connecting to Unit..."
            property string currentUnitFirmwareVersion: ""
            property string currentM4FirmwareVersion: ""
            property string uploadedUnitFirmwareVersion: ""
            property string uploadedM4FirmwareVersion: ""
            property int updateProgressElapsed: 0
            property var calls: []
            function uploadPackagedFirmware(unit, password) { calls = calls.concat(["packaged " + unit + " " + password]) }
            function uploadFirmware(unit, url, password) { calls = calls.concat(["file " + unit]) }
            function confirmUpdate() { calls = calls.concat(["confirm"]) }
            function cancelUpdate() { calls = calls.concat(["cancel"]) }
        }

        function test_updateDialogsChooseConfirmProgress() {
            systemManager.updaterBackend = fakeUpdater
            unitForm.openUpdateRequiredDialog("")
            var choose = findChild(unitForm, "updateDialog")
            tryCompare(choose, "opened", true)
            mouseClick(findChild(choose.contentItem, "addressChoice"))
            findChild(choose.contentItem, "updateAddressField").text = "198.18.0.2"
            findChild(choose.contentItem, "updatePasswordField").text = "letmein"
            var update = findChild(findChild(choose.contentItem, "updateOKCancel"), "okButton")
            verify(update.enabled)
            mouseClick(update)
            compare(fakeUpdater.calls, ["packaged 198.18.0.2 letmein"])
            tryCompare(choose, "visible", false)

            var confirm = findChild(unitForm, "confirmUpdateDialog")
            tryCompare(confirm, "opened", true)
            var ok = findChild(findChild(confirm.contentItem, "confirmOKCancel"), "okButton")
            verify(!ok.enabled)
            verify(!findChild(confirm.contentItem, "restartNote").visible)
            // A long error from the unit wraps inside the dialog.
            fakeUpdater.updateStatus = "Unable to update (Error: Could not extract firmware 2 tar: This does not look "
                    + "like a tar archive xz: (stdin): File format not recognized\nCould not extract firmware )"
            var status = findChild(confirm.contentItem, "confirmStatus")
            verify(status.lineCount > 2)
            verify(status.contentWidth <= status.width)
            var left = status.mapToItem(confirm.contentItem, 0, 0).x
            verify(left >= 0 && left + status.width <= confirm.contentItem.width)
            fakeUpdater.currentUnitFirmwareVersion = "V1.03 - Rev. 62957"
            fakeUpdater.currentM4FirmwareVersion = "Unknown"
            fakeUpdater.uploadedUnitFirmwareVersion = "V1.04 - Rev. 1"
            fakeUpdater.uploadedM4FirmwareVersion = "M4 2.0"
            fakeUpdater.updateStatus = "Press OK to proceed with update"
            fakeUpdater.readyToUpdate = true
            verify(ok.enabled)
            verify(findChild(confirm.contentItem, "restartNote").visible)
            compare(findChild(confirm.contentItem, "confirmVersions").text,
                    "Current Unit Firmware: V1.03 - Rev. 62957  LPC: Unknown\nNew Unit Firmware: V1.04 - Rev. 1  LPC: M4 2.0")
            mouseClick(ok)
            compare(fakeUpdater.calls, ["packaged 198.18.0.2 letmein", "confirm"])
            tryCompare(confirm, "visible", false)

            var progress = findChild(unitForm, "progressDialog")
            tryCompare(progress, "opened", true)
            compare(findChild(progress.contentItem, "progressTitle").text,
                    "Update being applied - please wait (may take up to 3 minutes)")
            fakeUpdater.updateProgressElapsed = 7
            compare(findChild(progress.contentItem, "progressDots").text, "....")
            // Closing early asks first; declining keeps the dialog.
            mouseClick(findChild(progress.contentItem, "progressClose"))
            var question = findChild(unitForm, "closeAnywayDialog")
            tryCompare(question, "opened", true)
            question.cancel()
            question.close()
            tryCompare(question, "visible", false)
            verify(progress.visible)
            fakeUpdater.updateProgressElapsed = 181
            verify(!findChild(progress.contentItem, "progressDots").visible)
            verify(findChild(progress.contentItem, "timedOutText").visible)

            fakeUpdater.updateStatus = "Unit did not reboot - manual reboot required (0)"
            fakeUpdater.updateFailed = true
            compare(findChild(progress.contentItem, "progressTitle").text, "Update Failed")
            compare(findChild(progress.contentItem, "outcomeVersions").text,
                    "Current Unit Firmware: V1.03 - Rev. 62957  LPC: Unknown")
            compare(findChild(progress.contentItem, "failureDetails").text,
                    "Uploaded Unit Firmware was: V1.04 - Rev. 1  LPC: M4 2.0\nUnit did not reboot - manual reboot required (0)")
            // After the outcome Close closes at once.
            mouseClick(findChild(progress.contentItem, "progressClose"))
            tryCompare(progress, "visible", false)
            compare(fakeUpdater.calls, ["packaged 198.18.0.2 letmein", "confirm"])
            systemManager.updaterBackend = null
        }
    }
}
