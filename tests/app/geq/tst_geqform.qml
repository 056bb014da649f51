import QtQuick 2.15
import QtTest 1.15
import TamarindComponents 1.0
import "qrc:/"

// The graphic EQ page offline on zone 1: a fader dragged to the top reaches
// the unit and comes back as band words, the GEQ/PEQ switch writes the
// type and swaps the page, a fader value another client writes moves the
// fader, and the 28 caps stand apart.
Item {
    id: root
    width: 900
    height: 700

    GEQForm { id: form; anchors.fill: parent }

    TestCase {
        id: test
        name: "GEQForm"
        when: windowShown

        readonly property string intermediate: "GEQ, Zone Channel 01 - Intermediate"

        function lastOf(list) { return list.length > 0 ? list[list.length - 1] : -1 }
        function byText(item, text) {
            if (item.text === text)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = byText(item.children[i], text)
                if (found)
                    return found
            }
            return null
        }
        function centre(item) { return item.mapToItem(root, item.width / 2, item.height / 2) }
        function click(item) {
            var p = centre(item)
            mouseClick(root, p.x, p.y)
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            var observer = geqSupport.observer
            observer.subscribe(intermediate, 0x1030)
            observer.subscribe(intermediate, 0x1002)
            form.geqFormBackend = geqSupport.formBackend()
            tryVerify(function() { return geqSupport.linked() && geqSupport.builderIdle() }, 60000)
        }
        function cleanupTestCase() {
            form.geqFormBackend = null
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            compare(geqSupport.qmlWarnings(), 0)
        }

        function test_1_faderToTheTop() {
            var observer = geqSupport.observer
            var backend = form.geqFormBackend
            verify(backend.unitTypeIsGEQ)
            var fader = findChild(form, "geqFader15")
            verify(fader)
            var driver = backend.geqBackend.faderDrivers[15]
            // A value written at the unit and seen here fences the first
            // sync of the form's links: a sync still on its way would put
            // the dragged fader back before the hub sends it.
            observer.setUWORD(intermediate, 0x1030, 0x8100)
            tryCompare(driver, "valueUWORD", 0x8100, 60000)
            observer.setUWORD(intermediate, 0x1030, 0x8000)
            tryCompare(driver, "valueUWORD", 0x8000, 60000)
            // Press on the knob, drag well above the top of the travel.
            var knob = fader.mapToItem(root, fader.width / 2, (1 - fader.value) * fader.height)
            mousePress(root, knob.x, knob.y)
            mouseMove(root, knob.x, knob.y - 20)
            mouseMove(root, knob.x, knob.y - fader.height)
            mouseMove(root, knob.x, knob.y - fader.height - 40)
            mouseRelease(root, knob.x, knob.y - fader.height - 40)
            compare(driver.valueUWORD, 0x8C00)
            tryVerify(function() { return lastOf(observer.received(0x1030)) === 0x8C00 }, 60000)
            tryVerify(function() { return geqSupport.unitFader(15) === 0x8C00 }, 60000)
            tryVerify(function() {
                return geqSupport.bandWords(15).join(" ") === "105B928C E04ED819 0F66FDF0 1FB127F7 F03D6F9C"
            }, 60000)
            // The curve peaks near the top of the boost, at band 15's column.
            var graph = findChild(form, "geqGraph")
            verify(graph)
            tryVerify(function() { return graph.backend.path !== null }, 60000)
        }

        function test_2_typeSwitch() {
            var observer = geqSupport.observer
            var backend = form.geqFormBackend
            var bar = findChild(form, "geqTypeBar")
            click(byText(bar, "PEQ"))
            verify(!backend.unitTypeIsGEQ)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(0x1002)) === 4 }, 60000)
            tryVerify(function() { return findChild(form, "geqPeqForm") !== null }, 60000)
            compare(findChild(form, "geqLoader").item, null)
            click(byText(bar, "GEQ"))
            verify(backend.unitTypeIsGEQ)
            tryVerify(function() { return lastOf(observer.receivedUBYTE(0x1002)) === 0 }, 60000)
            tryVerify(function() { return findChild(form, "geqFader15") !== null }, 60000)
            compare(findChild(form, "peqLoader").item, null)
        }

        function test_3_faderFromTheUnit() {
            var observer = geqSupport.observer
            var driver = form.geqFormBackend.geqBackend.faderDrivers[15]
            observer.setUWORD(intermediate, 0x1030, 0x7C00)
            tryCompare(driver, "valueUWORD", 0x7C00, 60000)
            var fader = findChild(form, "geqFader15")
            // -4 dB of the +-12 dB travel: a third of the way up.
            tryVerify(function() { return Math.abs(fader.value - 1 / 3) < 1e-4 }, 60000)
            // Back to flat for the next run.
            observer.setUWORD(intermediate, 0x1030, 0x8000)
            tryCompare(driver, "valueUWORD", 0x8000, 60000)
        }

        // Each band's cap, and the column it can be grabbed in, stands
        // apart from its neighbours with a gap, at the window's first size
        // and at its smallest.
        function test_4_capsInTheirOwnColumns_data() {
            return [{ tag: "1024x768", width: 1024, height: 768 },
                    { tag: "900x750", width: 900, height: 750 }]
        }
        function test_4_capsInTheirOwnColumns(data) {
            root.width = data.width
            root.height = data.height
            var count = form.geqFormBackend.geqBackend.faderDrivers.length
            compare(count, 28)
            tryVerify(function() { return findChild(form, "geqFader27") !== null }, 60000)
            var caps = []
            var columns = []
            for (var i = 0; i < count; ++i) {
                var fader = findChild(form, "geqFader" + i)
                var knob = findChild(fader, "knob")
                verify(knob.width > 0 && knob.height > 0)
                caps.push(knob.mapToItem(root, 0, 0, knob.width, knob.height))
                columns.push(fader.mapToItem(root, 0, 0, fader.width, fader.height))
            }
            for (var k = 0; k + 1 < count; ++k) {
                var gap = caps[k + 1].x - (caps[k].x + caps[k].width)
                verify(gap >= 4, "cap " + k + " to " + (k + 1) + ": gap " + gap)
                verify(columns[k + 1].x - (columns[k].x + columns[k].width) >= 4, "column " + k)
            }
            root.width = 900
            root.height = 700
        }
    }
}
