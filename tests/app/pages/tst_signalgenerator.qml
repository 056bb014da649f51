import QtQuick 2.15
import QtTest 1.2
import "qrc:/"

// The signal generator page, by mouse and keys, on its real backend and the
// unit's own generators; a listener linked by bare name to generators 1 and
// 2 sees what they report.
Item {
    id: root
    width: 900
    height: 600

    QtObject {
        id: systemManager
        property var signalGeneratorBackend: null
        signal forceCloseAllPopups()
    }

    // Centred, as its pop-up holds the page.
    Loader { id: loader; anchors.centerIn: parent; active: false; sourceComponent: SignalGenerator {} }

    SignalSpy { id: indexChanges; signalName: "indexChanged" }

    TestCase {
        name: "SignalGenerator"
        when: windowShown

        function initTestCase() {
            systemManager.signalGeneratorBackend = pageSupport.signalGeneratorBackend()
            indexChanges.target = systemManager.signalGeneratorBackend
            loader.active = true
            pageSupport.settle()
            pageSupport.takeListened(0)
            pageSupport.takeListened(1)
        }

        function choose(comboName, entry) {
            var combo = findChild(loader.item, comboName)
            mouseClick(combo)
            tryVerify(function() { return combo.comboPopup && combo.comboPopup.opened }, 60000)
            var grid = findChild(combo.comboPopup.contentItem, "comboGrid")
            mouseClick(grid.children[entry])
            tryVerify(function() { return !combo.comboPopup.visible }, 60000)
        }

        function settleTicks(n) {
            for (var i = 0; i < n; ++i)
                pageSupport.tick()
        }

        function test_1_whiteNoise() {
            choose("typeCombo", 1)
            settleTicks(2)
            compare(pageSupport.takeListened(0), [[1]])
        }

        function test_2_gainTypedIn() {
            var edit = findChild(loader.item, "gainEdit")
            mouseClick(edit, edit.width / 2, 10)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_Minus)
            keyClick(Qt.Key_2)
            keyClick(Qt.Key_0)
            keyClick(Qt.Key_Return)
            settleTicks(2)
            // -20 dB as a GAIN word.
            compare(pageSupport.takeListened(1), [[0x6C, 0x00]])
        }

        function test_3_secondGenerator() {
            compare(pageSupport.repeaterSubscribers(5448), 1)
            compare(pageSupport.repeaterSubscribers(5449), 0)
            choose("generatorCombo", 1)
            settleTicks(2)
            compare(indexChanges.count, 1)
            compare(systemManager.signalGeneratorBackend.index, 1)
            compare(pageSupport.repeaterSubscribers(5448), 0)
            compare(pageSupport.repeaterSubscribers(5449), 1)
            // The hub now drives generator 2.
            choose("typeCombo", 2)
            settleTicks(2)
            compare(pageSupport.takeListened(2), [[2]])
            compare(pageSupport.takeListened(0), [])
            // Choosing 2 again changes nothing.
            choose("generatorCombo", 1)
            settleTicks(2)
            compare(indexChanges.count, 1)
        }

        // A type without a frequency hides its row but keeps its room: the
        // combo and the meter stay where they were, whatever the type.
        function test_4_layoutStaysStill() {
            var combo = findChild(loader.item, "typeCombo")
            var meter = findChild(loader.item, "generatorMeter")
            var row = findChild(loader.item, "frequencyRow")
            // The page's rows; the page takes its size from them.
            var rows = combo.parent.parent
            function laidOut() { return !isPolishScheduled(rows) }
            choose("typeCombo", 0)
            settleTicks(2)
            tryCompare(row, "visible", true, 60000)
            tryVerify(laidOut, 60000)
            var comboAt = combo.mapToItem(root, 0, 0)
            var meterAt = meter.mapToItem(root, 0, 0)
            var meterHeight = meter.height
            var types = [1, 2, 3, 0]
            for (var i = 0; i < types.length; ++i) {
                choose("typeCombo", types[i])
                settleTicks(2)
                tryCompare(row, "visible", types[i] === 0 || types[i] === 3, 60000)
                tryVerify(laidOut, 60000)
                var c = combo.mapToItem(root, 0, 0)
                var m = meter.mapToItem(root, 0, 0)
                compare(c.y, comboAt.y, "combo, type " + types[i])
                compare(m.x, meterAt.x, "meter, type " + types[i])
                compare(m.y, meterAt.y, "meter, type " + types[i])
                compare(meter.height, meterHeight, "meter, type " + types[i])
            }
        }
    }
}
