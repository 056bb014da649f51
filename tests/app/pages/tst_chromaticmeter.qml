import QtQuick 2.15
import QtTest 1.2
import "qrc:/"

// The chromatic meter page on its real backend and the unit's "Chromatic
// Meter" with its defaults.
Item {
    id: root
    width: 800
    height: 650

    QtObject {
        id: systemManager
        property var chromaticMeterBackend: null
        signal forceCloseAllPopups()
    }

    Loader { id: loader; anchors.fill: parent; active: false; sourceComponent: ChromaticMeterConfig {} }

    TestCase {
        name: "ChromaticMeterConfig"
        when: windowShown

        function initTestCase() {
            systemManager.chromaticMeterBackend = pageSupport.chromaticBackend()
            loader.active = true
            pageSupport.settle()
        }

        function test_1_previewWhileShown() {
            var backend = systemManager.chromaticMeterBackend
            verify(backend.currentStatusUpdatesActive)
            compare(pageSupport.ledColourSubscribers(), 1)
            loader.item.visible = false
            pageSupport.settle()
            verify(!backend.currentStatusUpdatesActive)
            compare(pageSupport.ledColourSubscribers(), 0)
            loader.item.visible = true
            pageSupport.settle()
            compare(pageSupport.ledColourSubscribers(), 1)
        }

        function test_2_defaultsShownWithAlignment() {
            var level = findChild(loader.item, "levelEdit0")
            // -6 dB on the unit, shown 18 dB higher.
            compare(level.stringFromUWORD(level.valueUWORD), "12.0 dB")
            compare(findChild(loader.item, "colourPicker2").currentIndex, 5)
            compare(findChild(loader.item, "intensityCombo0").currentIndex, 2)
        }

        function test_3_colourAndModeReachTheUnit() {
            var step = systemManager.chromaticMeterBackend.steps[2]
            step.mappedColour = 7
            findChild(loader.item, "intensityCombo2").currentIndex = 0
            findChild(loader.item, "intensityCombo2").activated()
            pageSupport.tick()
            compare(pageSupport.unitStep(2), [0, 0, 255, 0])
            compare(findChild(loader.item, "colourPicker2").currentIndex, 7)
            findChild(loader.item, "resetButton").clicked()
            pageSupport.settle()
            compare(pageSupport.unitStep(2), [0, 210, 0, 2])
            compare(step.mappedColour, 5)
        }
    }
}
