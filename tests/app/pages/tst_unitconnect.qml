import QtQuick 2.15
import QtTest 1.2
import "qrc:/"

// The connection page with and without units, against a stand-in manager.
Item {
    id: root
    width: 1024
    height: 768

    StandInManager { id: systemManager }

    ListModel {
        id: recentUnits
        ListElement { unitName: "Old Unit"; requiresUpdate: true; unitNameAndVersion: "Old Unit V1.02" }
    }

    UnitForm { id: unitForm; width: 1000; height: 700 }

    TestCase {
        name: "UnitConnect"
        when: windowShown

        function test_noUnits() {
            var connect = findChild(unitForm, "unitConnect")
            compare(findChild(connect, "noRecentUnits").visible, true)
            compare(findChild(connect, "noRecentUnits").text, "No recent units")
            compare(findChild(connect, "noDetectedUnits").text, "No units detected")
        }

        function test_recentUnitNeedingUpdateOpensUpdate() {
            systemManager.availableRecentUnits = recentUnits
            var connect = findChild(unitForm, "unitConnect")
            verify(!findChild(connect, "noRecentUnits").visible)
            var button = null
            var buttons = []
            function collect(item) {
                for (var i = 0; i < item.children.length; ++i) {
                    var c = item.children[i]
                    if (c.text === "Old Unit" && c.clicked !== undefined)
                        button = c
                    collect(c)
                }
            }
            collect(connect)
            verify(button)
            mouseClick(button)
            var update = findChild(unitForm, "updateDialog")
            var login = findChild(unitForm, "loginDialog")
            tryCompare(update, "opened", true, 60000)
            verify(!login.visible)
            update.close()
            tryCompare(update, "visible", false, 60000)
            systemManager.availableRecentUnits = systemManager.emptyUnits
        }

        function test_loginSendsToTheManager() {
            unitForm.openLoginDialog("Foyer")
            var login = findChild(unitForm, "loginDialog")
            tryCompare(login, "opened", true, 60000)
            compare(findChild(login.contentItem, "loginTitle").text, "Connect to Foyer")
            var password = findChild(login.contentItem, "passwordField")
            compare(password.echoMode, TextInput.Password)
            password.text = "secret"
            password.accepted()
            compare(systemManager.calls, ["connectToUnit Foyer Admin"])
            compare(password.text, "")
            tryCompare(login, "visible", false, 60000)
        }
    }
}
