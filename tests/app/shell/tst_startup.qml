import QtQuick 2.15
import QtTest 1.15
import Tamarind 1.0

// The QML side of start-up: the registered modules and their versions, the
// DoubleClickThief item and the manager's constants.
TestCase {
    id: test
    name: "Startup"
    when: windowShown
    width: 400
    height: 400
    visible: true

    function test_modules_data() {
        return [
            {tag: "Tamarind 1.0", source: "import Tamarind 1.0; DoubleClickThief {}", ok: true},
            {tag: "Tamarind 2.0", source: "import Tamarind 2.0; DoubleClickThief {}", ok: false},
            {tag: "ThemeColours 1.0", source: "import ThemeColours 1.0; QtObject { property var t: Theme }", ok: true},
            {tag: "ThemeColours 2.0", source: "import ThemeColours 2.0; QtObject {}", ok: false},
            {tag: "TamarindEnums 1.0", source: "import TamarindEnums 1.0; QtObject {}", ok: true},
            {tag: "TamarindEnums 2.0", source: "import TamarindEnums 2.0; QtObject {}", ok: false},
            {tag: "TBDrivers 1.0", source: "import TBDrivers 1.0; QtBooleanSwitchDriver {}", ok: true},
            {tag: "TBDrivers 2.0", source: "import TBDrivers 2.0; QtObject {}", ok: false},
            {tag: "UISettingsSingleton 1.0", source: "import UISettingsSingleton 1.0; QtObject { property var s: UISettings }", ok: true},
            {tag: "UISettingsSingleton 2.0", source: "import UISettingsSingleton 2.0; QtObject {}", ok: false},
        ]
    }
    function test_modules(data) {
        var made = null
        try {
            made = Qt.createQmlObject("import QtQuick 2.15; " + data.source, test, data.tag)
        } catch (e) {
            made = null
        }
        compare(made !== null, data.ok)
        if (made)
            made.destroy()
    }

    function test_managerConstants() {
        compare(systemManager.version, "V1.03 - Rev. 62957")
        compare(systemManager.isDebugApp, false)
        compare(systemManager.showSplashScreen, true)
        compare(Qt.application.name, "ZRM V1.03 - Rev. 62957")
        compare(Qt.application.organization, "Tollan & Brisk")
        verify(systemManager.updaterBackend !== null)
        compare(systemManager.fliConfigs.count, 0)
    }

    Component {
        id: thiefComponent
        DoubleClickThief {
            id: thief
            width: 100
            height: 100
            property int stolen: 0
            property alias childClicks: area.clicks
            property alias childDoubleClicks: area.doubleClicks
            onDoubleClicked: ++stolen
            MouseArea {
                id: area
                anchors.fill: parent
                property int clicks: 0
                property int doubleClicks: 0
                onClicked: ++clicks
                onDoubleClicked: ++doubleClicks
            }
        }
    }

    function test_doubleClickThief() {
        var thief = createTemporaryObject(thiefComponent, test)
        verify(thief)
        mouseClick(thief, 50, 50)
        compare(thief.childClicks, 1)
        compare(thief.stolen, 0)
        mouseDoubleClickSequence(thief, 50, 50)
        compare(thief.stolen, 1)
        compare(thief.childDoubleClicks, 0)
    }

    // Any event the application delivers updates the two flags; here the
    // key events themselves.
    function test_shiftAndControlTracking() {
        compare(systemManager.shiftKeyDown, false)
        keyPress(Qt.Key_Shift, Qt.ShiftModifier)
        compare(systemManager.shiftKeyDown, true)
        keyRelease(Qt.Key_Shift, Qt.NoModifier)
        compare(systemManager.shiftKeyDown, false)
        keyPress(Qt.Key_Control, Qt.ControlModifier)
        compare(systemManager.controlKeyDown, true)
        compare(systemManager.shiftKeyDown, false)
        keyRelease(Qt.Key_Control, Qt.NoModifier)
        compare(systemManager.controlKeyDown, false)
    }
}
