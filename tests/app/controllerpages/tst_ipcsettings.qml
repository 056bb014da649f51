import QtQuick 2.15
import QtTest 1.15
import Tamarind 1.0
import "qrc:/"
import "qrc:/qml"

// The slot editor's layout and setting editors offline: a switch edited on
// the page reaches the unit's controller object and is set back, a change
// another client makes shows on the page, the editors follow the function
// chosen, and the unit's own GPIO and level-sensing banks edit the same way.
Item {
    id: root
    width: 1100
    height: 640

    property var unitManager: null
    property int unitType: SystemManagerControllers.WC_6_TYPE

    IPCSetupUnitArea {
        id: area
        x: 0; y: 0; width: 600; height: 640
        unitManager: root.unitManager
        unitType: root.unitType
        setupMode: true
    }
    IPCSettings {
        id: settings
        x: 620; y: 0; width: 460; height: 640
        unitManager: root.unitManager
        unitType: root.unitType
    }

    TestCase {
        id: test
        name: "IPCSettings"
        when: windowShown

        function find(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }
        function clickOn(item) {
            verify(item.visible, item.objectName + " visible")
            mouseClick(item, item.width / 2, item.height / 2)
        }
        function visibleChild(item, name) {
            // Several columns share names: the shown one.
            for (var i = 0; i < item.children.length; ++i) {
                var c = item.children[i]
                if (c.objectName === name && c.visible)
                    return c
                var d = visibleChild(c, name)
                if (d)
                    return d
            }
            return null
        }
        function choose(name, label) {
            var combo = visibleChild(settings, name)
            verify(combo, name)
            var at = combo.model.indexOf(label)
            verify(at >= 0, label + " in " + JSON.stringify(combo.model))
            combo.currentIndex = at
            combo.activated()
        }
        function pressOf(object, index) { return controllerSupport.unitPress(object, 0, index) }
        function switchText(index, position) {
            return find(area, "switch_" + index + "_" + position).display.text
        }

        function mirrorHas(index, hex) {
            tryVerify(function() { return controllerSupport.mirrorPress(root.unitManager, 0, index) === hex }, 60000,
                      "mirror " + index + " holds " + hex)
        }
        // A record another client sets on the unit shows on the page once
        // the switch's links are made; then the page's edits stick.
        function linked(index) {
            var display = find(area, "switch_" + index + "_0").display
            verify(controllerSupport.sendToUnit("WC6 Manager 01", 4188 + index, "01 01 00 04 00 00"))
            tryCompare(display, "text", "Ip 5 Mute Tog", 60000)
            verify(controllerSupport.sendToUnit("WC6 Manager 01", 4188 + index, "00"))
            tryCompare(display, "text", "", 60000)
        }
        function unitHas(object, index, hex) {
            tryVerify(function() { return pressOf(object, index) === hex }, 60000,
                      object + " " + index + " holds " + pressOf(object, index) + ", not " + hex)
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            verify(systemManager.ipcHub)
            systemManager.ipcHub.ipcManagerSelectionChanged(SystemManagerControllers.WC_6_TYPE, 0)
            tryVerify(function() { return systemManager.ipcHub.selectedUnitManager !== null }, 60000)
            root.unitManager = systemManager.ipcHub.selectedUnitManager
            tryCompare(root.unitManager, "managerType", SystemManagerControllers.WC_6_TYPE, 60000)
            tryVerify(function() { return controllerSupport.linksMade() }, 60000)
            // Earlier runs may have left records on the unit.
            for (var i = 0; i < 4; ++i) {
                verify(controllerSupport.sendToUnit("WC6 Manager 01", 4188 + i, "00"))
                unitHas("WC6 Manager 01", i, "00")
            }
        }
        function cleanupTestCase() {
            root.unitManager = null
            compare(controllerSupport.qmlWarnings(), 0)
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
        }

        function test_1_wc6SwitchReachesTheUnit() {
            linked(0)
            clickOn(find(area, "switch_0_0"))
            var press = root.unitManager.softControlSettingBeingConfiguredPress
            verify(press && press.active)
            verify(find(settings, "ipcSoftTabBar").visible)
            choose("ipcFunctionCombo", "Zone Mute")
            choose("ipcMuteTypeCombo", "Set Mute On")
            // The zone pop-up's choice: zone 3.
            press.gridItemChosen(1, 2, 0)
            mirrorHas(0, "02 01 01 02 00 00")
            unitHas("WC6 Manager 01", 0, "02 01 01 02 00 00")
            // A mute LED text has no mute-type word, so it always differs.
            tryCompare(find(area, "switch_0_0").display, "text", "Zn 3 Mute On \nLED: Zn 3 Mute ", 60000)
            // The press sets the LED too.
            tryVerify(function() { return root.unitManager.softControlSettingBeingConfiguredLED
                                          && root.unitManager.softControlSettingBeingConfiguredLED.functionIndex === 2 },
                      60000)
            choose("ipcFunctionCombo", "Unused")
            mirrorHas(0, "00")
            tryCompare(find(area, "switch_0_0").display, "text", "", 60000)
        }

        function test_2_anotherClientsChangeShows() {
            clickOn(find(area, "switch_1_0"))
            // Input 5 mute, toggle, from another client (press base 4188).
            verify(controllerSupport.sendToUnit("WC6 Manager 01", 4188 + 1, "01 01 00 04 00 00"))
            tryCompare(find(area, "switch_1_0").display, "text", "Ip 5 Mute Tog", 60000)
            var press = root.unitManager.softControlSettingBeingConfiguredPress
            tryCompare(press, "functionIndex", 1, 60000)
            compare(press.inputChannel, 4)
            verify(controllerSupport.sendToUnit("WC6 Manager 01", 4188 + 1, "00"))
            tryCompare(find(area, "switch_1_0").display, "text", "", 60000)
        }

        function test_3_pagingHidesReleaseAndLED() {
            linked(2)
            clickOn(find(area, "switch_2_0"))
            verify(find(settings, "ipcTabRelease").visible)
            verify(find(settings, "ipcTabLED").visible)
            choose("ipcFunctionCombo", "Paging")
            tryCompare(settings, "onlyPress", true, 60000)
            // A chosen LED tab falls back to Press.
            settings.chosenTab = 2
            compare(settings.shownTab, 0)
            verify(!find(settings, "ipcTabRelease").visible)
            verify(!find(settings, "ipcTabLED").visible)
            verify(visibleChild(settings, "ipcPagingZonesButton"))
            choose("ipcFunctionCombo", "Unused")
            mirrorHas(2, "00")
            settings.chosenTab = 0
        }

        function test_4_externalControlStringLimit() {
            linked(3)
            clickOn(find(area, "switch_3_0"))
            choose("ipcFunctionCombo", "External Control")
            clickOn(visibleChild(settings, "ipcMidiButton"))
            var dialog = find(settings, "ipcMidiDialog")
            tryCompare(dialog, "opened", true, 60000)
            var codes = []
            for (var i = 0; i < 50; ++i)
                codes.push("90")
            find(settings, "ipcMidiField").text = codes.join(" ")
            compare(find(settings, "ipcMidiError").text, "Exceeded maximum MIDI byte length of 49")
            verify(!find(settings, "ipcMidiOK").enabled)
            codes.pop()
            find(settings, "ipcMidiField").text = codes.join(" ")
            compare(find(settings, "ipcMidiError").text, "")
            clickOn(find(settings, "ipcMidiOK"))
            tryCompare(dialog, "visible", false, 60000)
            tryVerify(function() { return controllerSupport.mirrorPress(root.unitManager, 0, 3).indexOf("04 01 31 90") === 0 }, 60000)
            choose("ipcFunctionCombo", "Unused")
            mirrorHas(3, "00")
        }

        function test_5_rotaryEditor() {
            clickOn(find(area, "control_2_0"))
            var cc = root.unitManager.continuousControlSettingBeingConfigured
            verify(cc && cc.active)
            compare(cc.ccIndex, 8)
            verify(find(settings, "ipcCcColumn").visible)
            verify(!find(settings, "ipcSoftTabBar").visible)
            compare(visibleChild(settings, "ipcCcFunctionCombo").model,
                    ["Unused", "Zone Source Select", "Preset Select"])
            choose("ipcCcFunctionCombo", "Preset Select")
            cc.gridItemChosen(3, 0, 0)
            cc.gridItemChosen(4, 9, 0)
            tryCompare(find(area, "control_2_0").display, "text", "Preset Sel", 60000)
            tryCompare(cc, "sceneIndexHigh", 9, 60000)
            choose("ipcCcFunctionCombo", "Unused")
            tryCompare(find(area, "control_2_0").display, "text", "", 60000)
            root.unitManager.disableControlBeingConfigured()
            verify(!find(settings, "ipcCcColumn").visible)
        }

        function test_6_unitBanks() {
            var gpio = systemManager.internalGPIOManager
            verify(gpio)
            root.unitManager = gpio
            root.unitType = SystemManagerControllers.INTERNAL_GPIO_TYPE
            tryCompare(gpio, "managerType", SystemManagerControllers.INTERNAL_GPIO_TYPE, 60000)
            tryVerify(function() { return controllerSupport.linksMade() }, 60000)
            verify(!find(settings, "ipcCopyToButton").visible)
            clickOn(find(area, "switch_1_0"))
            verify(gpio.softControlSettingBeingConfiguredPress.active)
            choose("ipcFunctionCombo", "Input Mute")
            unitHas("GPIO Manager", 1, "01 01 00 00 00 00")
            choose("ipcFunctionCombo", "Unused")
            unitHas("GPIO Manager", 1, "00")

            gpio.selectedSlotChanged(SystemManagerControllers.LEVEL_SENSING_TYPE, 0)
            root.unitType = SystemManagerControllers.LEVEL_SENSING_TYPE
            tryCompare(gpio, "managerType", SystemManagerControllers.LEVEL_SENSING_TYPE, 60000)
            tryVerify(function() { return controllerSupport.linksMade() }, 60000)
            // The bank's records reach the page once its links are made.
            verify(controllerSupport.sendToUnit("level Sensing Soft Switch Manager", 4096 + 4, "01 01 00 00 00 00"))
            tryCompare(find(area, "switch_4_0").display, "text", "Ip 1 Mute Tog", 60000)
            verify(controllerSupport.sendToUnit("level Sensing Soft Switch Manager", 4096 + 4, "00"))
            tryCompare(find(area, "switch_4_0").display, "text", "", 60000)
            clickOn(find(area, "switch_4_0"))
            verify(gpio.softControlSettingBeingConfiguredPress.active)
            verify(!find(settings, "ipcTabLED").visible)
            compare(gpio.softControlSettingBeingConfiguredLED.availableFunctions.length, 0)
            choose("ipcFunctionCombo", "Zone Mute")
            tryCompare(find(area, "switch_4_0").display, "text", "Zn 1 Mute Tog", 60000)
            mirrorHas(4, "02 01 00 00 00 00")
            unitHas("level Sensing Soft Switch Manager", 4, "02 01 00 00 00 00")
            choose("ipcFunctionCombo", "Unused")
            tryCompare(find(area, "switch_4_0").display, "text", "", 60000)
            mirrorHas(4, "00")
            unitHas("level Sensing Soft Switch Manager", 4, "00")
            gpio.selectedSlotChanged(SystemManagerControllers.INTERNAL_GPIO_TYPE, 0)
            root.unitType = SystemManagerControllers.INTERNAL_GPIO_TYPE
            tryCompare(gpio, "managerType", SystemManagerControllers.INTERNAL_GPIO_TYPE, 60000)
        }
    }
}
