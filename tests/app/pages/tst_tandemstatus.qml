import QtQuick 2.15
import QtTest 1.2
import "qrc:/"

// The Tandem page on an expander status backend that a test object feeds
// with device records, as a link's status object does.
Item {
    id: root
    width: 800
    height: 400

    Loader { id: loader; anchors.fill: parent; active: false; sourceComponent: TandemStatus {} }

    TestCase {
        name: "TandemStatus"
        when: windowShown

        property var backend: null

        function initTestCase() {
            pageSupport.beginCountingWarnings()
            backend = pageSupport.lariatBackend()
            loader.active = true
            loader.item.lariatStatusBackend = backend
        }

        function cleanupTestCase() {
            compare(pageSupport.warningCount(), 0)
            pageSupport.endCountingWarnings()
        }

        function init() {
            for (var d = 0; d < 10; ++d)
                pageSupport.informDevice(d, false, 12, [0, 0, 0, 0], 0, false)
            tryCompare(backend, "hasConnections", false, 60000)
        }

        function visibleText(name) {
            var item = findChild(loader.item, name)
            return item && item.visible ? item.text : null
        }

        function test_rb32() {
            pageSupport.informDevice(0, true, 0, [1, 2, 0, 3], 0, false)
            tryCompare(backend, "hasConnections", true, 60000)
            tryVerify(function() { return findChild(loader.item, "deviceTab0") !== null }, 60000)
            compare(findChild(loader.item, "deviceTab0").text, "RB32\nRB 1 Primary")
            compare(visibleText("productLine"), "Product: RB32")
            compare(visibleText("cardLine0"), "Card 1: C-AIN")
            compare(visibleText("cardLine1"), "Card 2: C-AOUT")
            compare(visibleText("cardLine2"), "Card 3: Not Fitted")
            compare(visibleText("cardLine3"), "Card 4: C-DIN")
            verify(findChild(loader.item, "audioSyncRow").visible)
            compare(String(findChild(loader.item, "audioSyncIcon").source), "qrc:/Tick_Icon.svg")
            compare(visibleText("psu1Line"), "PSU1 Status: Good")
            compare(visibleText("psu2Line"), "PSU2 Status: Good")
            compare(visibleText("thruModeLine"), null)
            compare(visibleText("updateStateLine"), null)
            verify(findChild(loader.item, "tandemConnectedIcon").visible)
            verify(!findChild(loader.item, "noDevicesText").visible)
        }

        function test_productsWithoutLines_data() {
            return [
                { tag: "rb1608", product: 1, thru: "Mode: Redundant", sync: true, second: "RB168\nRB 2 Primary" },
                { tag: "lb2412", product: 4, thru: null, sync: false, second: "LB2412" },
                { tag: "unknown", product: 11 + 1, thru: null, sync: true, second: "" }
            ]
        }

        function test_productsWithoutLines(data) {
            if (data.product === 12) {
                // Present without a known product: shown as "Unknown".
                pageSupport.informDevice(2, true, 12, [], 0, false)
                tryCompare(backend, "hasConnections", true, 60000)
                tryVerify(function() { return findChild(loader.item, "deviceTab0") !== null }, 60000)
                compare(findChild(loader.item, "deviceTab0").text, "Unknown")
                verify(findChild(loader.item, "audioSyncRow").visible)
                compare(visibleText("psu1Line"), null)
                return
            }
            pageSupport.informDevice(2, true, data.product, [9, 9], 0, false)
            tryCompare(backend, "hasConnections", true, 60000)
            tryVerify(function() { return findChild(loader.item, "deviceTab0") !== null }, 60000)
            compare(findChild(loader.item, "deviceTab0").text, data.second)
            compare(visibleText("thruModeLine"), data.thru)
            compare(findChild(loader.item, "audioSyncRow").visible, data.sync)
            compare(visibleText("psu1Line"), null)
            compare(visibleText("psu2Line"), null)
            compare(visibleText("cardLine0"), null)
        }

        function test_dualMasterAlone() {
            pageSupport.informDevice(0, true, 10, [0xFD, 0xFD, 0xFD, 0xFD], 0, false)
            tryCompare(backend, "hasConnections", true, 60000)
            compare(backend.deviceBackends.length, 0)
            compare(findChild(loader.item, "deviceTab0"), null)
            verify(findChild(loader.item, "tandemConnectedIcon").visible)
        }

        function test_updateStates_data() {
            return [
                { tag: "waiting", state: 1, text: "Update Waiting to Start" },
                { tag: "started", state: 2, text: "Update Started" },
                { tag: "complete", state: 3, text: "Update Complete" },
                { tag: "failed", state: 4, text: "Update Failed" },
                { tag: "other", state: 9, text: null }
            ]
        }

        function test_updateStates(data) {
            pageSupport.informDevice(0, true, 0, [1, 1, 1, 1], data.state, false)
            tryCompare(backend, "hasConnections", true, 60000)
            tryVerify(function() { return findChild(loader.item, "productLine") !== null
                                          && findChild(loader.item, "productLine").visible }, 60000)
            compare(visibleText("updateStateLine"), data.text)
        }

        function test_leaveAndReturn() {
            pageSupport.informDevice(0, true, 0, [1, 1, 1, 1], 0, false)
            pageSupport.informDevice(3, true, 2, [10, 10], 0, false)
            tryVerify(function() { return backend.deviceBackends.length === 2 }, 60000)
            var bar = findChild(loader.item, "deviceTabBar")
            tryVerify(function() { return findChild(loader.item, "deviceTab1") !== null }, 60000)
            findChild(loader.item, "deviceTab1").clicked()
            compare(loader.item.selectedIndex, 1)
            compare(visibleText("productLine"), "Product: RB164")
            // A change that keeps the count keeps the selection.
            pageSupport.informDevice(0, true, 0, [1, 1, 1, 2], 0, false)
            tryVerify(function() { return backend.deviceBackends.length === 2
                                          && backend.deviceBackends[0].ioCardDescriptions[3] === "C-AOUT" }, 60000)
            compare(loader.item.selectedIndex, 1)
            tryCompare(bar, "currentIndex", 1, 60000)
            // The selected device leaves: the selection returns to the first tab.
            pageSupport.informDevice(3, false, 2, [10, 10], 0, false)
            tryVerify(function() { return backend.deviceBackends.length === 1 }, 60000)
            compare(loader.item.selectedIndex, 0)
            tryCompare(bar, "currentIndex", 0, 60000)
            compare(visibleText("productLine"), "Product: RB32")
            pageSupport.informDevice(0, false, 0, [1, 1, 1, 1], 0, false)
            tryCompare(backend, "hasConnections", false, 60000)
            compare(visibleText("noDevicesText"), "No devices present")
            verify(!findChild(loader.item, "tandemConnectedIcon").visible)
            pageSupport.informDevice(0, true, 0, [1, 1, 1, 1], 0, false)
            tryVerify(function() { return findChild(loader.item, "deviceTab0") !== null }, 60000)
            compare(findChild(loader.item, "deviceTab0").text, "RB32\nRB 1 Primary")
            verify(!findChild(loader.item, "noDevicesText").visible)
        }
    }
}
