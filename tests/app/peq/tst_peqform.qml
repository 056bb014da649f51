import QtQuick 2.15
import QtTest 1.15
import TBQml 2.0
import TamarindComponents 1.0
import "qrc:/"

// The PEQ editor page on input 2's PEQ, offline: a drag, a typed gain and
// a type choice reach the unit's intermediate and PEQ block; a change made
// by another client moves the graph and the form.
Item {
    id: root
    width: 900
    height: 600

    PEQForm {
        id: form
        bandList: [
            PEQQmlBand { bandColour: TamarindEnums.peqBandColours[0] },
            PEQQmlBand { bandColour: TamarindEnums.peqBandColours[1] },
            PEQQmlBand { bandColour: TamarindEnums.peqBandColours[2] },
            PEQQmlBand { bandColour: TamarindEnums.peqBandColours[3] },
            PEQQmlBand { bandColour: TamarindEnums.peqBandColours[4] },
            PEQQmlBand { bandColour: TamarindEnums.peqBandColours[5] },
            PEQQmlBand { bandColour: TamarindEnums.peqBandColours[6] },
            PEQQmlBand { bandColour: TamarindEnums.peqBandColours[7] }
        ]
    }

    TestCase {
        id: test
        name: "PEQForm"
        when: windowShown

        readonly property string intermediate: "Parametric EQ, Input Channel 02 - Intermediate"
        readonly property string block: "Parametric EQ, Input Channel 02"
        // The graph's mappings at the page's 500 x 300 pixels, +-20 dB.
        readonly property int fMin: 10699
        readonly property int fMax: 56621
        readonly property int pixelWidth: 500
        readonly property int pixelHeight: 300
        readonly property real pixelsPerDB: 300 / 40

        function lastOf(list) { return list.length > 0 ? list[list.length - 1] : -1 }
        function freqFromPos(x) { return fMin + Math.floor((fMax - fMin) * Math.min(x, pixelWidth) / pixelWidth) }
        function gainFromPos(y) { return Math.trunc((20 - Math.min(y, pixelHeight) / pixelsPerDB) * 256) }
        function rowOf(name) { return findChild(form, name).parent }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            var observer = peqSupport.observer
            for (var b = 1; b <= 3; ++b) {
                observer.subscribe(intermediate, 4102 + b)
                observer.subscribe(intermediate, 4110 + b)
                observer.subscribe(intermediate, 4126 + b)
            }
            form.driver = peqSupport.inputInterface(1)
            var bands = form.driver.bands
            tryVerify(function() { return peqSupport.interfaceLinked() }, 60000)
            // The observer's subscriptions are made in the background behind
            // the connection's own links, and the hub may hear its last
            // parameter before they are done; a value set before they exist
            // reaches the unit unseen.
            tryVerify(function() { return peqSupport.builderIdle() }, 120000)
            // Band 1 a flat bell at a known place (the unit keeps its
            // settings between runs), so that a drag moves its gain too.
            bands[1].peqTypeValue = 0
            bands[1].gainDriver.valueUWORD = 0x8000
            bands[1].frequencyDriver.valueUWORD = 30000
            // Every other band well to the left of band 1's handle and the
            // drag's path: a fresh unit's defaults may put another band's
            // handle on top of band 1's.
            for (var other = 0; other < bands.length; ++other) {
                if (other === 1)
                    continue
                bands[other].frequencyDriver.valueUWORD = 12000 + 200 * other
            }
            tryCompare(form.bandList[1], "type", 0, 60000)
            tryCompare(form.bandList[1].graphDragPoint, "y", 150.5, 60000)
            tryCompare(form.bandList[1].graphDragPoint, "x", Math.round((30000 - fMin) * pixelWidth / (fMax - fMin)), 60000)
        }

        function cleanupTestCase() {
            form.driver = null
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            compare(peqSupport.qmlWarnings(), 0)
        }

        function test_1_dragReachesTheUnit() {
            var observer = peqSupport.observer
            var band = form.bandList[1]
            var handle = findChild(form, "peqDragHandle1")
            verify(handle && handle.visible)
            // The handle sits on the band's point once the graph has drawn it.
            tryVerify(function() { return handle.dragPoint.x === band.graphDragPoint.x }, 5000)
            // Numbers, not the live point.
            var startX = band.graphDragPoint.x
            var startY = band.graphDragPoint.y
            var p = handle.mapToItem(root, handle.width / 2, handle.height / 2)
            mousePress(root, p.x, p.y)
            mouseMove(root, p.x + 20, p.y - 10)
            mouseMove(root, p.x + 47, p.y - 31)
            mouseRelease(root, p.x + 47, p.y - 31)
            // Where the drag ends in values depends on how the loaded
            // machine delivered the moves; what counts is that the band
            // moved up and to the right and that the unit got exactly what
            // the form shows.
            var drivers = form.selectedBandDrivers
            tryVerify(function() {
                var gainWord = drivers.gainDriver.valueUWORD
                var freqWord = drivers.frequencyDriver.valueUWORD
                return gainWord > 0x8000 && freqWord > freqFromPos(startX)
                       && lastOf(observer.received(4103)) === gainWord
                       && lastOf(observer.received(4111)) === freqWord
            }, 60000)
            var gain = drivers.gainDriver.valueUWORD - 0x8000
            var freq = drivers.frequencyDriver.valueUWORD
            tryVerify(function() {
                observer.requestStatus(block)
                var record = observer.bandRecord(1)
                return record.length === 5 && record[0] === gain && record[1] === freq
            }, 60000)
        }

        function test_2_typedGainIsClamped() {
            var observer = peqSupport.observer
            form.graph.selectBand(1)
            var edit = findChild(form, "gainEdit")
            verify(rowOf("gainEdit").visible)
            // A click that comes before the form has settled (a loaded
            // machine draws late) may miss the field: click until it edits.
            tryVerify(function() {
                mouseClick(edit, 60, 15)
                return edit.textInput.activeFocus
            }, 60000)
            edit.textInput.selectAll()
            keyClick(Qt.Key_Plus)
            keyClick(Qt.Key_2)
            keyClick(Qt.Key_0)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return lastOf(observer.received(4103)) === 0x8F00 }, 60000)
        }

        function test_3_highPassFromTheTypeList() {
            var observer = peqSupport.observer
            form.graph.selectBand(1)
            var combo = findChild(form, "typeCombo")
            compare(combo.model[5], "HPass")
            combo.currentIndex = 5
            combo.activated()
            tryVerify(function() { return lastOf(observer.receivedUBYTE(4127)) === 10 }, 60000)
            tryCompare(form.bandList[1], "type", 10, 5000)
            verify(!rowOf("gainEdit").visible)
            verify(!rowOf("qEdit").visible)
        }

        function test_4_changesFromElsewhereMoveGraphAndForm() {
            var observer = peqSupport.observer
            observer.setUWORD(intermediate, 4110 + 3, 36707)
            observer.setUBYTE(intermediate, 4126 + 3, 16)
            var handle = findChild(form, "peqDragHandle3")
            tryCompare(handle, "dragPoint", Qt.point(Math.round((36707 - fMin) * pixelWidth / (fMax - fMin)),
                                                      form.bandList[3].graphDragPoint.y), 60000)
            tryCompare(form.bandList[3], "type", 16, 5000)
            form.graph.selectBand(3)
            verify(form.selectedBandDrivers, "band 3's drivers")
            compare(form.selectedBandDrivers.peqTypeValue, -1)
            verify(rowOf("freqEdit").visible)
            verify(!rowOf("widthEdit").visible)
            verify(!rowOf("qEdit").visible)
            verify(!rowOf("gainEdit").visible)
            // No band selected: every row shows.
            form.graph.selectBand(-1)
            verify(rowOf("widthEdit").visible && rowOf("qEdit").visible && rowOf("gainEdit").visible)
        }
    }
}
