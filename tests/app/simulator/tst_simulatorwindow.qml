import QtQuick 2.15
import QtTest 1.15
import Tamarind 1.0
import "qrc:/"

// Simulator windows offline against the in-process unit: a simulated WC6's
// key acts through the slot's settings and its LED and screen follow the
// unit, a control moves the input level and the screen shows the value,
// the unit's own GPIO acts the same way (its row labels each inside their
// row), and closing a window or ending the connection takes the window and
// the simulator's objects away.
Item {
    id: root
    width: 400
    height: 300

    property var windows: []

    // Stands in for the main window's list of popout windows.
    property var ipcPopoutWindows: []
    function removePopoutWindowFromList(win) {
        var list = ipcPopoutWindows.slice()
        var i = list.indexOf(win)
        if (i >= 0) {
            list.splice(i, 1)
            ipcPopoutWindows = list
        }
    }

    IPCControlWrapper {
        id: wrapper
        x: 10; y: 10; width: 60; height: 30
        controlType: "fader"
        functionText: "Input Level"
    }
    SignalSpy {
        id: chosen
        target: wrapper
        signalName: "setupItemSelectedSignal"
    }

    // A switch driver reports every 50th reading its switch object takes.
    SignalSpy {
        id: polls
        signalName: "SwitchRead"
    }

    TestCase {
        id: test
        name: "SimulatorWindow"
        when: windowShown

        readonly property color red: Qt.rgba(255 / 255, 69 / 255, 74 / 255, 1)

        function find(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }
        function open(slot, type) {
            var component = Qt.createComponent("qrc:/IPCPopoutWindow.qml")
            compare(component.status, Component.Ready, component.errorString())
            var win = component.createObject(root)
            verify(win)
            win.simBackend = systemManager.ipcPopoutManager.addIPSimulator(slot, type)
            win.mainWindow = root
            root.ipcPopoutWindows = root.ipcPopoutWindows.concat([win])
            win.show()
            tryVerify(function() { return win.simPage !== null && win.simPage.backend !== null }, 60000)
            // The unit's values arrive once every link is made.
            tryVerify(function() { return simSupport.builderIdle() }, 60000)
            return win
        }
        // A key is read every tick, as a device's keys are: it is pressed
        // once its switch object reads it, held until the unit has acted
        // (check), then let go until the release is sent.
        function press(item, check, what) {
            // The switch object takes its first reading as where it starts:
            // a press before that would never be sent.
            polls.target = item.activeSwitch
            polls.clear()
            polls.wait(60000)
            mousePress(item, item.width / 2, item.height / 2)
            tryVerify(check, 60000, what)
            mouseRelease(item, item.width / 2, item.height / 2)
            verify(!item.pressed, "released")
            var name = item.activeSwitch.netObjectName
            tryVerify(function() { return simSupport.switchSent(name) === 0 }, 60000, "the release is sent")
        }
        function strip(win, n) {
            return find(win.simPage, "simStrip_" + n)
        }
        function closeAndCheck(win, before, names) {
            var windows = simSupport.popoutWindows()
            win.close()
            compare(root.ipcPopoutWindows.indexOf(win), -1)
            tryVerify(function() { return simSupport.popoutWindows() === windows - 1 }, 60000, "the window is gone")
            for (var i = 0; i < names.length; ++i)
                verify(!simSupport.registered(names[i]), names[i])
            tryVerify(function() { return simSupport.builderIdle() }, 60000)
            compare(simSupport.objectsNamed("Sim "), before)
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            verify(systemManager.ipcPopoutManager)
            tryVerify(function() { return simSupport.builderIdle() }, 60000)
        }
        function cleanupTestCase() {
            compare(simSupport.qmlWarnings(), 0)
        }

        function test_1_wc6KeyActsThroughTheSlot() {
            verify(simSupport.setInputMuteSwitch("WC6 Manager 01", 0, 0))
            verify(simSupport.setInputLevelControl("WC6 Manager 01", 0, 0))
            tryVerify(function() { return simSupport.builderIdle() }, 60000)
            var before = simSupport.objectsNamed("Sim ")
            var win = open(0, SystemManagerControllers.WC_6_TYPE)
            compare(win.simBackend.strips.count, 6)
            // 6 strips of 8 objects and the 14 keys and LEDs of the view and layers.
            compare(simSupport.objectsNamed("Sim ").length, before.length + 6 * 8 + 14)
            var first = strip(win, 0)
            var key = find(first, "upperButton")
            var screen = first.stripBackend.screenDriver
            verify(screen)
            var prefix = String(win.simBackend.strips.get(0).upperSwitchDriver.netObjectName).replace("IP Controller Soft Switch 01", "")
            verify(prefix.indexOf("Sim ") === 0, prefix)
            tryCompare(screen, "northText", "Mute", 60000)

            if (simSupport.inputMute(0))
                press(key, function() { return !simSupport.inputMute(0) }, "unmuted first")
            tryVerify(function() { return !key.lit }, 60000)
            press(key, function() { return simSupport.inputMute(0) }, "the key mutes input 1")
            tryVerify(function() { return key.lit && Qt.colorEqual(key.color, red) }, 60000, "the key lights red")
            press(key, function() { return !simSupport.inputMute(0) }, "the key unmutes input 1")
            tryVerify(function() { return !key.lit }, 60000)

            // The main rotary at three quarters moves the input level, and
            // the screen shows the level in dB.
            var level = simSupport.inputLevel(0)
            var control = first.stripBackend.mainContinuousControllerDriver
            control.setValue(control.value > 0.5 ? 0.2 : 0.8)
            tryVerify(function() { return simSupport.inputLevel(0) !== level }, 60000, "the control moves the level")
            tryVerify(function() { return /^-?[0-9]+\.[0-9]$/.test(screen.midAreaText2.trim()) }, 60000,
                      "the screen shows the value: " + screen.midAreaText2)
            // The screen's texts read at a user's size, whole, and the
            // window holds the whole device at the smallest screen the
            // manager runs on.
            var drawn = find(first, "screen")
            var north = find(drawn, "northTextWidget").visible ? find(find(drawn, "northTextWidget"), "lcdText")
                                                               : find(find(drawn, "northButtonWidget"), "lcdButtonText")
            var texts = [north, find(drawn, "midAreaText1"), find(drawn, "midAreaText2")].filter(function(text) {
                return text.text.trim() !== ""
            })
            for (var i = 0; i < texts.length; ++i) {
                tryVerify(function() { return texts[i].fontInfo.pixelSize >= 10 }, 60000,
                          "\"" + texts[i].text + "\" drawn at " + texts[i].fontInfo.pixelSize + " px")
                verify(texts[i].contentWidth <= texts[i].width, texts[i].text)
            }
            verify(win.width <= 900 && win.height <= 750, win.width + "x" + win.height)

            closeAndCheck(win, before, [prefix + "IP Controller Soft Switch 01", prefix + "IP Controller LCD Screen 01",
                                        prefix + "IP Controller Continuous Ctlr 12", prefix + "IP Controller Soft LED 19"])
        }

        function test_2_unitGPIOInput() {
            verify(simSupport.setInputMuteSwitch("GPIO Manager", 0, 0))
            tryVerify(function() { return simSupport.builderIdle() }, 60000)
            var before = simSupport.objectsNamed("Sim ")
            var win = open(0, SystemManagerControllers.INTERNAL_GPIO_TYPE)
            compare(win.simBackend.strips.count, 2)
            var first = strip(win, 0)
            var gpi = find(first, "gpiButton")
            var gpo = find(first, "gpoIndicator")
            var muted = simSupport.inputMute(0)
            press(gpi, function() { return simSupport.inputMute(0) === !muted }, "the input toggles input 1's mute")
            tryVerify(function() { return gpo.lit === !muted }, 60000, "the output shows the mute")
            if (!muted)
                verify(Qt.colorEqual(gpo.color, red))
            press(gpi, function() { return simSupport.inputMute(0) === muted }, "and back")
            tryVerify(function() { return gpo.lit === muted }, 60000)
            // Each row's label is drawn within its row, apart from the other.
            var rows = [[find(win.simPage, "gpiLabel"), gpi], [find(win.simPage, "gpoLabel"), gpo]]
            var textBottoms = []
            for (var i = 0; i < rows.length; ++i) {
                var label = rows[i][0]
                var top = label.mapToItem(win.simPage, 0, (label.height - label.contentHeight) / 2).y
                var row = rows[i][1].mapToItem(win.simPage, 0, 0, rows[i][1].width, rows[i][1].height)
                verify(label.lineCount === 3 && label.contentHeight > 0, label.objectName)
                verify(top >= row.y && top + label.contentHeight <= row.y + row.height,
                       label.objectName + ": " + top + "+" + label.contentHeight + " in " + row.y + "+" + row.height)
                textBottoms.push(top + label.contentHeight)
                if (i > 0)
                    verify(top > textBottoms[i - 1], "the labels meet")
            }
            closeAndCheck(win, before, [])
        }

        function test_3_windowClosesWithItsBackend() {
            var windows = simSupport.popoutWindows()
            var win = open(1, SystemManagerControllers.WC_8_TYPE)
            compare(win.simBackend.strips.count, 8)
            verify(win.width > 250)
            systemManager.ipcPopoutManager.removeIpSimulator(win.simBackend)
            tryVerify(function() { return simSupport.popoutWindows() === windows }, 60000, "the window is gone")
            compare(root.ipcPopoutWindows.indexOf(win), -1)
        }

        // Opening and closing a simulator again and again leaves nothing
        // behind: no window, no backend, no driver object.
        function test_5_closedWindowsAreDestroyed() {
            var windows = simSupport.popoutWindows()
            var before = simSupport.objectsNamed("Sim ")
            for (var i = 0; i < 3; ++i) {
                var win = open(0, SystemManagerControllers.WC_1_TYPE)
                compare(simSupport.popoutWindows(), windows + 1)
                closeAndCheck(win, before, [])
            }
            compare(simSupport.popoutWindows(), windows)
            tryVerify(function() { return simSupport.simulators() === 0 }, 60000, "no backend is left")
        }

        function test_4_setupOverlay() {
            mouseClick(wrapper)
            compare(chosen.count, 1)
            compare(find(wrapper, "wrapperKnob").visible, true)
            wrapper.selected = true
            verify(Qt.colorEqual(find(wrapper, "wrapperShape").border.color, "green"))
        }

        // Last: the connection ends under open windows.
        function test_9_connectionEndClosesWindows() {
            var a = open(0, SystemManagerControllers.WC_1_TYPE)
            var b = open(0, SystemManagerControllers.WC_GPIO_TYPE)
            var windows = simSupport.popoutWindows()
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            tryVerify(function() { return simSupport.popoutWindows() === windows - 2 }, 60000, "both windows are gone")
            compare(root.ipcPopoutWindows.length, 0)
        }
    }
}
