import QtQuick 2.15
import QtTest 1.2
import TamarindComponents 1.0
import "qrc:/"

// The meter ballistics page on its real backend and the application's
// metering repeater.
Item {
    id: root
    width: 800
    height: 600

    QtObject {
        id: systemManager
        property var meteringBallisticsBackend: null
        signal forceCloseAllPopups()
    }

    Loader { id: loader; anchors.fill: parent; active: false; sourceComponent: MeteringConfig {} }

    TestCase {
        name: "MeteringConfig"
        when: windowShown

        function valueText(name) {
            var edit = findChild(loader.item, name)
            return edit.stringFromUWORD(edit.valueUWORD)
        }

        function test_2_defaultsAndReset() {
            systemManager.meteringBallisticsBackend = pageSupport.meteringBackend()
            loader.active = true
            pageSupport.settle()
            var backend = systemManager.meteringBallisticsBackend
            // The hub drivers follow the repeater once linked.
            tryVerify(function() { pageSupport.settle(); return backend.attackDriver.networkValue === 0x8000 + 10240 }, 60000)
            compare(valueText("attackEdit"), "5.00 ms")
            compare(valueText("releaseEdit"), "133 ms")
            compare(valueText("peakHoldEdit"), "500 ms")

            backend.attackDriver.networkValue = 0x8000 + 1024
            backend.peakHoldDriver.networkValue = 100
            pageSupport.tick()
            compare(pageSupport.repeaterAttack(), 1024)
            compare(valueText("attackEdit"), "50.0 ms")
            mouseClick(findChild(loader.item, "resetButton"))
            pageSupport.settle()
            compare(pageSupport.repeaterAttack(), 10240)
            compare(valueText("attackEdit"), "5.00 ms")
            compare(valueText("peakHoldEdit"), "500 ms")
        }

        function test_3_stereoRightHalvesAreHidden() {
            var backend = systemManager.meteringBallisticsBackend
            var tabs = backend.createMeterSourceSelection()
            var inputs = tabs.grids.get(0)
            verify(inputs.items.get(2).visible)
            verify(!inputs.items.get(3).visible)
            compare(inputs.items.get(3).text, "")
            tabs.destroy()
        }

        function test_4_zoneExampleFallsBack() {
            var backend = systemManager.meteringBallisticsBackend
            backend.gridItemChosen(0, 6, 1)
            compare(findChild(loader.item, "meterSourceButton").text, "Zone 7")
            pageSupport.setNumberOfZones(6)
            compare(findChild(loader.item, "meterSourceButton").text, "In 1")
        }
    }
}
