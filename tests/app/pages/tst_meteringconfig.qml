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

        function initTestCase() { pageSupport.beginCountingWarnings() }
        function cleanupTestCase() {
            pageSupport.endCountingWarnings()
            compare(pageSupport.warningCount(), 0)
        }

        // The items under item named so, the item itself included.
        function named(item, name, found) {
            found = found || []
            if (item.objectName === name)
                found.push(item)
            for (var i = 0; i < item.children.length; ++i)
                named(item.children[i], name, found)
            return found
        }
        function rectOf(item) { return item.mapToItem(root, 0, 0, item.width, item.height) }
        function overlap(a, b) {
            return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
        }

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

        // The example meter's scale reads beside the controls, none of its
        // labels under a button or a field, and the rows' labels read
        // whole, at the window's first size and at its smallest.
        function test_5_meterScaleClearOfTheControls_data() {
            return [{ tag: "1024x768", width: 1024, height: 768 },
                    { tag: "900x750", width: 900, height: 750 }]
        }
        function test_5_meterScaleClearOfTheControls(data) {
            root.width = data.width
            root.height = data.height
            var page = loader.item
            var meter = findChild(page, "exampleMeter")
            tryVerify(function() { return meter.visible }, 60000)
            var labels = named(meter, "scaleLabel")
            compare(labels.length, 10)
            var controls = ["attackEdit", "releaseEdit", "peakHoldEdit", "clearPeakHoldButton",
                            "meterSourceButton", "resetButton"]
            var bar = rectOf(meter)
            for (var i = 0; i < labels.length; ++i) {
                var label = rectOf(labels[i])
                verify(label.width > 0 && label.x + label.width <= bar.x, labels[i].text)
                for (var c = 0; c < controls.length; ++c)
                    verify(!overlap(label, rectOf(findChild(page, controls[c]))),
                           "\"" + labels[i].text + "\" under " + controls[c])
            }
            // The rows' labels read whole, before their fields.
            var rowLabels = named(page, "rowLabel")
            compare(rowLabels.length, 4)
            for (var r = 0; r < rowLabels.length; ++r)
                verify(rowLabels[r].contentWidth <= rowLabels[r].width, rowLabels[r].text)
            verify(pageSupport.grabToFile(page, "MeteringConfig-" + data.tag))
            root.width = 800
            root.height = 600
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
