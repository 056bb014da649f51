import QtQuick 2.15
import QtTest 1.2
import "qrc:/"

// The I/O page's kinds of sources and outputs against a stand-in manager,
// in the normal application and with the developer's build flag.
Item {
    id: root
    width: 1100
    height: 700

    StandInManager { id: systemManager }

    Loader { id: loader; anchors.fill: parent; active: false; sourceComponent: IOForm {} }

    TestCase {
        name: "IOForm"
        when: windowShown

        function initTestCase() { pageSupport.beginCountingWarnings() }
        function cleanupTestCase() {
            loader.active = false
            systemManager.isDebugApp = false
            compare(pageSupport.warningCount(), 0)
            pageSupport.endCountingWarnings()
        }
        function countChildren(parent, prefix) {
            var n = 0
            while (findChild(parent, prefix + n))
                ++n
            return n
        }

        function test_kinds_data() {
            return [
                { tag: "normal", debug: false, zoneTargets: 3, inputSources: 5, monitorTargets: 3,
                  lastZoneTitle: "I/O Port Outputs", lastInputTitle: "SigGen" },
                { tag: "debug", debug: true, zoneTargets: 5, inputSources: 6, monitorTargets: 4,
                  lastZoneTitle: "AEC-I", lastInputTitle: "AEC-O" },
            ]
        }
        function test_kinds(data) {
            loader.active = false
            systemManager.isDebugApp = data.debug
            loader.active = true
            var page = loader.item
            compare(page.interfaceObject, null)
            compare(countChildren(page, "zoneTarget_"), data.zoneTargets)
            compare(countChildren(page, "inputSource_"), data.inputSources)
            compare(countChildren(page, "listenTarget_"), data.monitorTargets)
            compare(countChildren(page, "tieLineSource_"), data.inputSources)
            compare(countChildren(page, "tieLineTarget_"), data.zoneTargets)
            compare(findChild(page, "zoneTarget_" + (data.zoneTargets - 1)).text, data.lastZoneTitle)
            compare(findChild(page, "inputSource_" + (data.inputSources - 1)).text, data.lastInputTitle)
            // Without a backend only the titles follow the choices.
            var grid = findChild(page, "ioGridControl")
            mouseClick(findChild(page, "ioType_4"))
            mouseClick(findChild(page, "tieLineTarget_" + (data.zoneTargets - 1)))
            compare(grid.leftAxisLabel, data.lastZoneTitle)
            compare(grid.topAxisLabel, "Local Inputs")
            mouseClick(findChild(page, "ioType_2"))
            compare(grid.leftAxisLabel, "Monitor Outs")
            compare(findChild(page, "listenTargetRow").visible, true)
            compare(findChild(page, "tieLineSourceRow").visible, false)
        }
    }
}
