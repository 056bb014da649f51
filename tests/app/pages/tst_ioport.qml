import QtQuick 2.15
import QtTest 1.2
import "qrc:/"

// The I/O Port tab on its real backend, linked by bare names to the unit's
// option slot over the fake device: a Dante card whose module reports
// version 2.7, then a MADI card, then an empty slot.
Item {
    id: root
    width: 900
    height: 600

    QtObject {
        id: systemManager
        property var portBBackend: null
    }

    // The application's dark ground, so the grabs show the white texts.
    Rectangle { anchors.fill: parent; color: "black" }

    Loader { id: loader; anchors.fill: parent; active: false; sourceComponent: IOPortManagement {} }

    TestCase {
        name: "IOPort"
        when: windowShown

        function initTestCase() {
            pageSupport.beginCountingWarnings()
        }

        function cleanupTestCase() {
            loader.active = false
            systemManager.portBBackend = null
            pageSupport.releaseIoPort()
            compare(pageSupport.warningCount(), 0)
            pageSupport.endCountingWarnings()
        }

        function useCard(cardByte) {
            systemManager.portBBackend = null
            loader.active = false
            systemManager.portBBackend = pageSupport.ioPortBackend(cardByte)
            for (var i = 0; i < 4; ++i)
                pageSupport.kickSlot()
            loader.active = true
        }

        function settleUntil(check) {
            for (var i = 0; i < 50 && !check(); ++i) {
                pageSupport.kickSlot()
                wait(10)
            }
            verify(check())
        }

        function test_1_danteCard() {
            useCard(0xE5)
            var card = findChild(loader.item, "danteCardText")
            verify(card)
            settleUntil(function() { return card.text === "I/O Port Card Fitted: Dante 128x128 V2" })
            var version = findChild(loader.item, "danteVersionText")
            settleUntil(function() { return version.text === "UF V2.7" })
            verify(!findChild(loader.item, "noCardText").visible)
        }

        function test_2_bridgeSwitch() {
            var bar = findChild(loader.item, "bridgeRadioBar")
            verify(bar)
            compare(bar.currentIndex, 1)
            mouseClick(bar, bar.width / 4, bar.height / 2)
            pageSupport.settle()
            compare(pageSupport.danteBridge(), 1)
            compare(pageSupport.switchPort(), 1)
            compare(bar.currentIndex, 0)
            verify(pageSupport.grabToFile(root, "IOPortDante"))
            mouseClick(bar, bar.width * 3 / 4, bar.height / 2)
            pageSupport.settle()
            compare(pageSupport.danteBridge(), 0)
            compare(pageSupport.switchPort(), 0)
            compare(bar.currentIndex, 1)
        }

        function test_3_versionShownLiterally() {
            pageSupport.sendVersionText("<b>UF</b> V9.9")
            var version = findChild(loader.item, "danteVersionText")
            tryCompare(version, "text", "<b>UF</b> V9.9", 60000)
            compare(version.textFormat, Text.PlainText)
        }

        function test_4_madiCard() {
            useCard(0xEA)
            var line = findChild(loader.item, "madiCardText")
            verify(line)
            tryCompare(line, "visible", true, 60000)
            compare(line.text, "I/O Port Card Fitted: MADI")
            verify(pageSupport.grabToFile(root, "IOPortMADI"))
            verify(!findChild(loader.item, "danteCardText"))
        }

        function test_5_emptySlot() {
            useCard(0xFF)
            var none = findChild(loader.item, "noCardText")
            tryCompare(none, "visible", true, 60000)
            compare(none.text, "No I/O Port Card Fitted")
            verify(!findChild(loader.item, "cardFittedText").visible)
        }
    }
}
