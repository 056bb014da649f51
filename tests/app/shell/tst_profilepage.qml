import QtQuick 2.15
import QtTest 1.15
import TamarindComponents 1.0
import "qrc:/"

// The user-profile page on the in-process unit's profiles, logged in as the
// administrator with the blank password: every change goes through its
// dialog, and what the unit stores is read back from its profile file.
Item {
    id: root
    width: 1000
    height: 700

    UserProfileManagement { id: page; width: 900; height: 520 }

    TestCase {
        id: test
        name: "ProfilePage"
        when: windowShown

        property var dialogs: []

        Connections {
            target: systemManager
            function onShowMainDialogSignal(message, jump) { test.dialogs.push(message) }
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryVerify(function() { return page.visible }, 60000)
        }

        function cleanupTestCase() {
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
        }

        function init() {
            dialogs = []
            page.selected = 0
        }

        function button(name) { return findChild(page, name) }
        function openDialog(buttonName, dialogName) {
            mouseClick(button(buttonName))
            var dialog = findChild(page, dialogName)
            tryCompare(dialog, "opened", true, 60000)
            return dialog
        }
        function closeDialog(dialog) {
            dialog.close()
            tryCompare(dialog, "visible", false, 60000)
        }
        function title(dialog) { return findChild(dialog.contentItem, "dialogTitle").text }

        function test_1_administratorRowAndButtons() {
            compare(findChild(page, "selectedUserText").text, "Selected User: Admin")
            verify(button("editCommentButton").visible)
            verify(button("changePasswordButton").visible)
            // The administrator's name, rights and state are not the page's to change.
            verify(!button("changeUserNameButton").visible)
            verify(!button("setPermissionsButton").visible)
            verify(!button("activeButton").visible)
            verify(page.profile.permissions[0])

            // The unit's profiles outlive a run: profile 1 may be either.
            var row = findChild(page, "profileRow1")
            var active = page.profiles.get(1).isActive
            compare(row.text, page.profiles.get(1).userName + (active ? "" : " (inactive)"))
            verify(Qt.colorEqual(row.color, active ? "white" : TamarindEnums.dimText), row.color)
            mouseClick(row)
            compare(page.selected, 1)
            verify(button("changeUserNameButton").visible)
            compare(button("activeButton").text, active ? "Deactivate user" : "Activate user")

            var password = openDialog("changePasswordButton", "passwordDialog")
            // As wide as the other profile dialogs, as high as its fields.
            compare(password.width, 400)
            verify(password.height < 400, password.height)
            compare(title(password), "Change Password for User '" + page.profileName + "'")
            closeDialog(password)
        }

        function test_2_rename() {
            page.selected = 1
            var oldName = page.profileName
            var dialog = openDialog("changeUserNameButton", "nameDialog")
            compare(title(dialog), "Change User Name for '" + oldName + "'")
            var field = findChild(dialog.contentItem, "userNameField")
            var problem = findChild(dialog.contentItem, "nameProblemText")
            var ok = findChild(dialog.contentItem, "nameOKCancel")
            compare(field.text, oldName)
            field.text = ""
            compare(problem.text, "User name cannot be blank")
            verify(!ok.okEnabled)
            field.text = "Admin"
            compare(problem.text, "User name already in use")
            verify(!ok.okEnabled)
            field.text = "Stage"
            verify(ok.okEnabled)

            findChild(dialog.contentItem, "namePasswordField").text = "wrong"
            ok.ok()
            compare(dialogs, ["Failed to change user name (admin password incorrect)"])
            compare(page.profileName, oldName)
            tryCompare(dialog, "visible", false, 60000)

            dialog = openDialog("changeUserNameButton", "nameDialog")
            findChild(dialog.contentItem, "userNameField").text = "Stage"
            findChild(dialog.contentItem, "nameOKCancel").ok()
            tryCompare(dialog, "visible", false, 60000)
            compare(page.profileName, "Stage")
            compare(findChild(page, "selectedUserText").text, "Selected User: Stage")
            tryVerify(function() { return shellProbe.unitProfile(1).name === "Stage" }, 60000)
        }

        function test_3_comment() {
            page.selected = 1
            var dialog = openDialog("editCommentButton", "commentDialog")
            compare(title(dialog), "Edit Comment for User '" + page.profileName + "'")
            var field = findChild(dialog.contentItem, "commentField")
            field.text = "Front of house desk"
            // Past the record's 154 characters the edit is undone.
            field.text = field.text + new Array(200).join("x")
            compare(field.text, "Front of house desk")
            findChild(dialog.contentItem, "commentOKCancel").ok()
            tryCompare(dialog, "visible", false, 60000)
            compare(findChild(page, "commentText").text, "Front of house desk")
            tryVerify(function() { return shellProbe.unitProfile(1).comment === "Front of house desk" }, 60000)
        }

        function test_4_permissions() {
            page.selected = 1
            var before = page.profile.permissions[0]
            var dialog = openDialog("setPermissionsButton", "permissionsDialog")
            compare(title(dialog), "Permissions for User '" + page.profileName + "'")
            var box = findChild(dialog.contentItem, "permissionBox0")
            compare(box.text, "Unit configuration")
            compare(box.checked, before)
            mouseClick(box)
            compare(box.checked, !before)
            findChild(dialog.contentItem, "permissionsOKCancel").ok()
            tryCompare(dialog, "visible", false, 60000)
            compare(page.profile.permissions[0], !before)
            tryVerify(function() { return shellProbe.unitProfile(1).config === !before }, 60000)
        }

        function toggleActive(password) {
            var dialog = openDialog("activeButton", "activeDialog")
            compare(title(dialog), (page.profileIsActive ? "Confirm Deactivate User '" : "Confirm Activate User '")
                                   + page.profileName + "'")
            findChild(dialog.contentItem, "activePasswordField").text = password
            findChild(dialog.contentItem, "activeOKCancel").ok()
            tryCompare(dialog, "visible", false, 60000)
        }

        function checkActive(active) {
            var row = findChild(page, "profileRow1")
            compare(page.profileIsActive, active)
            compare(row.text, page.profileName + (active ? "" : " (inactive)"))
            // On the selection bar the row is white either way; away from
            // it an inactive row is dimmed (red tells a failure).
            verify(Qt.colorEqual(row.color, "white"))
            page.selected = 0
            verify(Qt.colorEqual(row.color, active ? "white" : TamarindEnums.dimText), row.color)
            page.selected = 1
            compare(button("activeButton").text, active ? "Deactivate user" : "Activate user")
            tryVerify(function() { return shellProbe.unitProfile(1).active === active }, 60000)
        }

        function test_5_activateAndDeactivate() {
            page.selected = 1
            var active = page.profileIsActive
            toggleActive("")
            checkActive(!active)

            toggleActive("wrong")
            compare(dialogs, ["Failed to " + (active ? "activate" : "deactivate") + " user (Admin password incorrect)"])
            checkActive(!active)

            toggleActive("")
            checkActive(active)
        }
    }
}
