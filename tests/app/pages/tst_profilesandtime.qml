import QtQuick 2.15
import QtTest 1.2
import TamarindComponents 1.0
import "qrc:/"

// The profiles page and the unit time page against stand-ins of the
// profile mirror and the date and time manager; the profile rows' contrast.
Item {
    id: root
    width: 1000
    height: 700

    StandInManager {
        id: systemManager
        userProfileManager: profileManager
        dateTimeManager: clock
    }

    QtObject {
        id: adminProfile
        property string userName: "Admin"
        property bool isAdmin: true
        property bool isActive: true
        property string comment: ""
        function hasPermission(which) { return true }
    }
    QtObject {
        id: userProfile
        property string userName: "Op"
        property bool isAdmin: false
        property bool isActive: true
        property string comment: ""
        function hasPermission(which) { return false }
    }
    QtObject {
        id: profileManager
        property var currentUserProfile: adminProfile
        property var userProfiles: profiles
        property bool passwordAnswer: false
        property int passwordCalls: 0
        function changeUserPassword(id, current, next) { ++passwordCalls; return passwordAnswer }
        function textForPermission(which) { return "Configuration" }
        function changeComment(id, comment) {}
        function setPermissions(id, list) {}
        function setUserActive(id, password, active) { return true }
        function changeUserName(id, password, name) { return true }
        function verifyNewUserName(id, name) { return true }
    }
    ListModel {
        id: profiles
        ListElement { userName: "Admin"; isActive: true; isAdmin: true; comment: "" }
        ListElement { userName: "<i>Op</i>"; isActive: true; isAdmin: false; comment: "" }
        ListElement { userName: "Spare"; isActive: false; isAdmin: false; comment: "" }
    }
    QtObject {
        id: clock
        property bool liveUpdatesActive: false
        property int changes: 0
        property var adjustments: []
        property string localTimeString: "Sat Jan 2 03:04:05 2026"
        property string unitTimeString: "Sat Jan 2 03:04:05 2026"
        property int year: 2026
        property int month: 1
        property int day: 2
        property int hour: 3
        property int minute: 4
        property int second: 5
        onLiveUpdatesActiveChanged: ++changes
        // A unit whose clock follows (or ignores) the requests.
        property bool follows: false
        function adjustUnitTimeByHours(h) {
            var a = adjustments.slice(); a.push(h); adjustments = a
            if (follows)
                hour = (hour + h + 24) % 24
        }
        function setUnitDateTime(y, mo, d, h, mi, s) {}
    }

    UserProfileManagement { id: profilePage; width: 900; height: 500 }
    UnitTimeManagement { id: timePage; y: 520; width: 680; height: 180; visible: false }

    TestCase {
        name: "ProfilesAndTime"
        when: windowShown

        function test_profilesForTheAdminOnly() {
            verify(profilePage.visible)
            profileManager.currentUserProfile = userProfile
            verify(!profilePage.visible)
            profileManager.currentUserProfile = adminProfile
            verify(profilePage.visible)
        }

        function test_passwordsMustMatch() {
            mouseClick(findChild(profilePage, "changePasswordButton"))
            var dialog = findChild(profilePage, "passwordDialog")
            tryCompare(dialog, "opened", true, 60000)
            var ok = findChild(dialog.contentItem, "passwordOKCancel")
            var mismatch = findChild(dialog.contentItem, "mismatchText")
            var okButton = findChild(ok, "okButton")
            var okPlace = okButton.mapToItem(dialog.contentItem, 0, 0)
            findChild(dialog.contentItem, "newPasswordField").text = "abc"
            findChild(dialog.contentItem, "repeatPasswordField").text = "abd"
            verify(mismatch.visible)
            compare(mismatch.text, "Passwords must match")
            verify(!ok.okEnabled)
            // The warning comes while the confirmation is typed: OK stays
            // where the pointer is headed once the column has laid out.
            var column = ok.parent
            tryVerify(function() { return !isPolishScheduled(column) }, 60000)
            var shown = okButton.mapToItem(dialog.contentItem, 0, 0)
            compare(shown.x, okPlace.x)
            compare(shown.y, okPlace.y)
            findChild(dialog.contentItem, "repeatPasswordField").text = "abc"
            compare(mismatch.text, "")
            verify(ok.okEnabled)
            tryVerify(function() { return !isPolishScheduled(column) }, 60000)
            shown = okButton.mapToItem(dialog.contentItem, 0, 0)
            compare(shown.y, okPlace.y)
            // The dialog ends a margin below its buttons, and its fields
            // span it with the same margin on either side.
            var frame = dialog.background
            var below = frame.height - okButton.mapToItem(frame, 0, okButton.height).y
            verify(below > 0 && below <= 40, below + " px under OK")
            var field = findChild(dialog.contentItem, "newPasswordField")
            var left = field.mapToItem(frame, 0, 0).x
            var right = frame.width - left - field.width
            verify(right > 0 && Math.abs(left - right) <= 12, "field margins " + left + " and " + right)

            profileManager.passwordAnswer = false
            systemManager.calls = []
            ok.ok()
            compare(profileManager.passwordCalls, 1)
            compare(systemManager.calls, ["showMainDialog Failed to change password (admin password incorrect)"])
            verify(dialog.visible)
            // The fields never keep a password.
            compare(findChild(dialog.contentItem, "newPasswordField").text, "")
            dialog.close()
            tryCompare(dialog, "visible", false, 60000)
        }

        // The list and the details keep the margin the Monitoring and
        // Audio Playback pages keep from the page's edges (12 px).
        function test_marginsFromThePageEdges() {
            var list = findChild(profilePage, "profileList")
            var place = list.mapToItem(profilePage, 0, 0)
            verify(place.x >= 12 && place.y >= 12, "list at " + place.x + "," + place.y)
            var title = findChild(profilePage, "selectedUserText")
            var right = title.mapToItem(profilePage, title.width, 0).x
            verify(right <= profilePage.width - 12, "details end at " + right + " of " + profilePage.width)
        }

        function test_profileNamesArePlainText() {
            var list = findChild(profilePage, "profileList")
            verify(list)
            var found = false
            function search(item) {
                for (var i = 0; i < item.children.length; ++i) {
                    var c = item.children[i]
                    if (c.text !== undefined && String(c.text).indexOf("<i>Op</i>") >= 0) {
                        compare(c.textFormat, Text.PlainText)
                        found = true
                    }
                    search(c)
                }
            }
            search(list.listView.contentItem)
            verify(found)
        }

        // Each row's name reads on what is under it (contrast 4.5 or more):
        // the list's black, or the selection bar. An inactive row is set
        // apart from the active ones off the bar, dimmed, never in the red
        // that tells a failure.
        function test_profileRowsRead_data() {
            return [
                { tag: "active", row: 0, selected: 1 },
                { tag: "inactive", row: 2, selected: 1 },
                { tag: "active, selected", row: 0, selected: 0 },
                { tag: "inactive, selected", row: 2, selected: 2 }
            ]
        }
        function test_profileRowsRead(d) {
            profilePage.selected = d.selected
            var list = findChild(profilePage, "profileList")
            var text = findChild(profilePage, "profileRow" + d.row)
            verify(text)
            var fill = d.row === d.selected ? list.listView.highlightItem.color : TamarindEnums.background
            var ratio = TamarindEnums.contrastRatio(text.color, fill)
            verify(ratio >= 4.5, text.color + " on " + fill + ": " + ratio.toFixed(2))
            if (d.row === 2)
                verify(String(text.text).indexOf("(inactive)") > 0)
            var c = text.color
            verify(!(c.r > 0.5 && c.g < 0.5 * c.r && c.b < 0.5 * c.r), "row " + d.row + " in red: " + c)
            if (d.row === 2 && d.row !== d.selected) {
                var active = findChild(profilePage, "profileRow0")
                verify(!Qt.colorEqual(c, active.color), "inactive row drawn as an active one: " + c)
                verify(TamarindEnums.relativeLuminance(c) < TamarindEnums.relativeLuminance(active.color),
                       c + " not dimmer than " + active.color)
            }
            profilePage.selected = 0
        }

        function test_liveUpdatesFollowVisibility() {
            clock.changes = 0
            timePage.visible = true
            timePage.visible = true
            compare(clock.changes, 1)
            verify(clock.liveUpdatesActive)
            timePage.visible = false
            compare(clock.changes, 2)
            timePage.visible = true
        }

        function test_plusOneHour() {
            timePage.visible = true
            clock.adjustments = []
            mouseClick(findChild(timePage, "plusHourButton"))
            mouseClick(findChild(timePage, "minusHourButton"))
            compare(clock.adjustments, [1, -1])
        }

        function test_hourResult_data() {
            return [
                { tag: "clock follows", follows: true, result: "Unit time changed" },
                { tag: "clock cannot be set", follows: false,
                  result: "The unit kept its time: its clock cannot be set from this computer" },
            ]
        }

        // The user learns whether the unit's clock took the new time.
        function test_hourResult(data) {
            timePage.visible = true
            clock.follows = data.follows
            clock.hour = 3
            var result = findChild(timePage, "timeChangeResult")
            mouseClick(findChild(timePage, "plusHourButton"))
            compare(result.text, "")
            tryCompare(result, "text", data.result, 60000)
            verify(result.visible)
            clock.follows = false
            clock.hour = 3
            timePage.visible = false
        }

        // Opened again, the page shows no result of an earlier opening's
        // change, nor one of a check that was still waiting when it closed.
        function test_resultClearedWhenOpenedAgain_data() {
            return [
                { tag: "result shown", waitForResult: true },
                { tag: "check waiting", waitForResult: false },
            ]
        }
        function test_resultClearedWhenOpenedAgain(data) {
            timePage.visible = true
            clock.follows = false
            clock.hour = 3
            var result = findChild(timePage, "timeChangeResult")
            mouseClick(findChild(timePage, "plusHourButton"))
            if (data.waitForResult)
                tryVerify(function() { return result.text.length > 0 }, 60000)
            timePage.visible = false
            timePage.visible = true
            compare(result.text, "")
            verify(!result.visible)
            // No check is left to bring one back.
            verify(!findChild(timePage, "resultTimer").running)
            timePage.visible = false
        }
    }
}
