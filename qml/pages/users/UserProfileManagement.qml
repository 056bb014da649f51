import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// The unit's 32 user profiles, for the administrator only: the list, the
// selected profile's name and comment, and one dialog per change. Every
// change but the comment and the permissions asks for the administrator's
// password; a refused one is reported in the main dialog.
Item {
    id: page
    readonly property var manager: systemManager.userProfileManager
    readonly property var current: manager ? manager.currentUserProfile : null
    readonly property bool isAdmin: current ? current.isAdmin : false
    readonly property var profiles: manager ? manager.userProfiles : null
    property int selected: 0
    readonly property var profile: profiles && selected >= 0 && selected < profiles.count ? profiles.get(selected) : null
    readonly property string profileName: profile ? profile.userName : ""
    readonly property bool profileIsAdmin: profile ? profile.isAdmin : false
    readonly property bool profileIsActive: profile ? profile.isActive : false

    // Comments are cut to this many characters by the unit's record.
    readonly property int maxCommentLength: 154
    // Kept from the page's edges, as on the other pages.
    readonly property int margin: 12

    visible: isAdmin
    implicitWidth: 900
    implicitHeight: 520

    function report(text) {
        if (typeof systemManager.showMainDialog === "function")
            systemManager.showMainDialog(text, false)
    }

    TamarindListBox {
        id: list
        objectName: "profileList"
        x: page.margin
        y: page.margin
        width: 390
        height: 304
        model: page.profiles
        currentIndex: page.selected
        delegate: Item {
            width: list.itemWidth
            height: 26
            Text {
                objectName: "profileRow" + index
                anchors.verticalCenter: parent.verticalCenter
                x: 4
                width: parent.width - 8
                text: model.userName + (model.isActive ? "" : " (inactive)")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                // An inactive profile is dimmed on the list's black (red is
                // a failure's); the dimmed grey does not read on the
                // selection bar: there it is white, its "(inactive)" still
                // telling it apart.
                color: model.isActive || index === list.currentIndex ? TamarindEnums.plainBright : TamarindEnums.dimText
                font.pixelSize: 15
            }
            MouseArea { anchors.fill: parent; onClicked: page.selected = index }
        }
    }

    Column {
        id: details
        anchors.left: list.right
        anchors.leftMargin: 24
        anchors.right: parent.right
        anchors.rightMargin: page.margin
        y: page.margin
        spacing: 10
        visible: page.profile !== null
        Text {
            objectName: "selectedUserText"
            width: parent.width
            text: "Selected User: " + page.profileName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"; font.pixelSize: 18
        }
        Text { text: "Comment"; color: "white"; font.pixelSize: 15 }
        Rectangle {
            objectName: "commentBox"
            width: Math.min(parent.width, 420)
            height: 110
            color: TamarindEnums.background
            border.color: TamarindEnums.tintMid
            radius: 3
            clip: true
            Text {
                objectName: "commentText"
                anchors.fill: parent
                anchors.margins: 6
                text: page.profile ? page.profile.comment : ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                color: "white"; font.pixelSize: 14
            }
        }
        Grid {
            columns: 2
            spacing: 12
            TamarindButton {
                objectName: "editCommentButton"
                width: 180; height: 40
                text: "Edit Comment"
                enabled: page.isAdmin
                onClicked: commentDialog.open()
            }
            TamarindButton {
                objectName: "changePasswordButton"
                width: 180; height: 40
                text: "Change password"
                enabled: page.isAdmin
                onClicked: passwordDialog.open()
            }
            TamarindButton {
                objectName: "changeUserNameButton"
                width: 180; height: 40
                text: "Change User Name"
                visible: !page.profileIsAdmin
                enabled: page.isAdmin
                onClicked: nameDialog.open()
            }
            TamarindButton {
                objectName: "setPermissionsButton"
                width: 180; height: 40
                text: "Set Permissions"
                visible: !page.profileIsAdmin
                enabled: page.isAdmin
                onClicked: permissionsDialog.open()
            }
            TamarindButton {
                objectName: "activeButton"
                width: 180; height: 40
                text: page.profileIsActive ? "Deactivate user" : "Activate user"
                visible: !page.profileIsAdmin
                enabled: page.isAdmin
                onClicked: activeDialog.open()
            }
        }
    }

    // The dialogs share a frame: centred on the window.
    component ProfileDialog: TamarindPopup {
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }
    }
    component DialogTitle: Text {
        objectName: "dialogTitle"
        width: 360
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: "white"; font.pixelSize: 16
        bottomPadding: 8
    }

    // ------------------------------------------------------ change password
    ProfileDialog {
        id: passwordDialog
        objectName: "passwordDialog"
        // As wide as the other profile dialogs, as high as its column: the
        // fields span the dialog and nothing is left empty under OK.
        width: 400
        contentHeight: passwordColumn.y + passwordColumn.implicitHeight + 14
        readonly property bool match: newPassword.text === repeatPassword.text
        function clearFields() {
            currentPassword.text = ""
            newPassword.text = ""
            repeatPassword.text = ""
        }
        onOpened: clearFields()
        onClosed: clearFields()
        Column {
            id: passwordColumn
            anchors.horizontalCenter: parent.horizontalCenter
            y: 14
            spacing: 8
            DialogTitle { text: "Change Password for User '" + page.profileName + "'" }
            Text { text: "Enter Admin Password:"; color: "white"; font.pixelSize: 15 }
            TextField { id: currentPassword; objectName: "adminPasswordField"; width: 360; echoMode: TextInput.Password; maximumLength: 16 }
            Text { text: "Enter New Password:"; color: "white"; font.pixelSize: 15 }
            TextField { id: newPassword; objectName: "newPasswordField"; width: 360; echoMode: TextInput.Password; maximumLength: 16 }
            Text { text: "Confirm New Password:"; color: "white"; font.pixelSize: 15 }
            TextField { id: repeatPassword; objectName: "repeatPasswordField"; width: 360; echoMode: TextInput.Password; maximumLength: 16 }
            // Of one size whether or not it says anything, so that OK
            // does not move under the pointer while the confirmation is
            // typed.
            Text {
                objectName: "mismatchText"
                width: 360
                height: 20
                verticalAlignment: Text.AlignVCenter
                text: passwordDialog.match ? "" : "Passwords must match"
                textFormat: Text.PlainText
                color: "red"; font.pixelSize: 14
            }
            TamarindOKCancel {
                objectName: "passwordOKCancel"
                okEnabled: passwordDialog.match
                onOk: {
                    var done = page.manager ? page.manager.changeUserPassword(page.selected, currentPassword.text, newPassword.text) : false
                    if (done) {
                        passwordDialog.close()
                    } else {
                        // The fields never keep a password.
                        passwordDialog.clearFields()
                        page.report("Failed to change password (admin password incorrect)")
                    }
                }
                onCancel: passwordDialog.close()
            }
        }
    }

    // ----------------------------------------------------- change user name
    ProfileDialog {
        id: nameDialog
        objectName: "nameDialog"
        width: 400; height: 350
        readonly property bool nameFree: page.manager ? page.manager.verifyNewUserName(page.selected, nameField.text) : false
        readonly property bool nameValid: nameField.text.length > 0 && nameFree
        onOpened: {
            nameField.text = page.profileName
            namePassword.text = ""
        }
        onClosed: namePassword.text = ""
        Column {
            x: 20; y: 14
            spacing: 8
            DialogTitle { text: "Change User Name for '" + page.profileName + "'" }
            TextField { id: nameField; objectName: "userNameField"; width: 320; maximumLength: 16; placeholderText: "Enter new user name" }
            Text {
                objectName: "nameProblemText"
                height: 20
                text: nameField.text.length === 0 ? "User name cannot be blank" : (nameDialog.nameFree ? "" : "User name already in use")
                color: "red"; font.pixelSize: 14
            }
            TextField { id: namePassword; objectName: "namePasswordField"; width: 320; echoMode: TextInput.Password; maximumLength: 16; placeholderText: "Confirm Admin Password" }
            TamarindOKCancel {
                objectName: "nameOKCancel"
                okEnabled: nameDialog.nameValid
                onOk: {
                    var done = page.manager ? page.manager.changeUserName(page.selected, namePassword.text, nameField.text) : false
                    nameDialog.close()
                    if (!done)
                        page.report("Failed to change user name (admin password incorrect)")
                }
                onCancel: nameDialog.close()
            }
        }
    }

    // ------------------------------------------------ activate / deactivate
    ProfileDialog {
        id: activeDialog
        objectName: "activeDialog"
        width: 400; height: 250
        onOpened: activePassword.text = ""
        onClosed: activePassword.text = ""
        Column {
            x: 20; y: 14
            spacing: 8
            DialogTitle { text: (page.profileIsActive ? "Confirm Deactivate User '" : "Confirm Activate User '") + page.profileName + "'" }
            TextField { id: activePassword; objectName: "activePasswordField"; width: 320; echoMode: TextInput.Password; maximumLength: 16; placeholderText: "Enter Admin Password" }
            TamarindOKCancel {
                objectName: "activeOKCancel"
                onOk: {
                    var activate = !page.profileIsActive
                    var done = page.manager ? page.manager.setUserActive(page.selected, activePassword.text, activate) : false
                    activeDialog.close()
                    if (!done)
                        page.report("Failed to " + (activate ? "activate" : "deactivate") + " user (Admin password incorrect)")
                }
                onCancel: activeDialog.close()
            }
        }
    }

    // --------------------------------------------------------- edit comment
    ProfileDialog {
        id: commentDialog
        objectName: "commentDialog"
        width: 400; height: 250
        property string lastGood: ""
        onOpened: {
            commentField.text = page.profile ? page.profile.comment : ""
            lastGood = commentField.text
        }
        Column {
            x: 20; y: 14
            spacing: 8
            DialogTitle { text: "Edit Comment for User '" + page.profileName + "'" }
            Rectangle {
                width: 360; height: 120
                color: TamarindEnums.background
                border.color: TamarindEnums.tintMid
                radius: 3
                TextEdit {
                    id: commentField
                    objectName: "commentField"
                    anchors.fill: parent
                    anchors.margins: 6
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    selectByMouse: true
                    color: "white"; font.pixelSize: 14
                    // An edit past the record's length is undone.
                    onTextChanged: {
                        if (length > page.maxCommentLength) {
                            var cursor = Math.min(cursorPosition, commentDialog.lastGood.length)
                            text = commentDialog.lastGood
                            cursorPosition = cursor
                        } else {
                            commentDialog.lastGood = text
                        }
                    }
                }
            }
            TamarindOKCancel {
                objectName: "commentOKCancel"
                onOk: {
                    commentDialog.close()
                    if (page.manager)
                        page.manager.changeComment(page.selected, commentField.text)
                }
                onCancel: commentDialog.close()
            }
        }
    }

    // ---------------------------------------------------------- permissions
    ProfileDialog {
        id: permissionsDialog
        objectName: "permissionsDialog"
        width: 400; height: 250
        property var states: []
        onOpened: states = page.profile && page.profile.permissions ? page.profile.permissions.slice() : []
        Column {
            x: 20; y: 14
            spacing: 8
            DialogTitle { text: "Permissions for User '" + page.profileName + "'" }
            Repeater {
                model: permissionsDialog.states.length
                CheckBox {
                    objectName: "permissionBox" + index
                    text: page.manager ? page.manager.textForPermission(index) : ""
                    checked: permissionsDialog.states[index]
                    onToggled: {
                        var s = permissionsDialog.states.slice()
                        s[index] = checked
                        permissionsDialog.states = s
                    }
                }
            }
            TamarindOKCancel {
                objectName: "permissionsOKCancel"
                onOk: {
                    permissionsDialog.close()
                    if (page.manager)
                        page.manager.setPermissions(page.selected, permissionsDialog.states)
                }
                onCancel: permissionsDialog.close()
            }
        }
    }
}
