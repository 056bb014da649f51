import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// The unit's 32 user profiles, for the administrator only: name, active
// flag, comment, permissions and passwords.
Item {
    id: page
    readonly property var manager: systemManager.userProfileManager
    readonly property var current: manager ? manager.currentUserProfile : null
    readonly property bool isAdmin: current ? current.isAdmin : false
    readonly property var profiles: manager ? manager.userProfiles : null
    property int selected: 0
    readonly property var profile: profiles && selected >= 0 && selected < profiles.count ? profiles.get(selected) : null

    visible: isAdmin
    implicitWidth: 900
    implicitHeight: 520

    TamarindListBox {
        id: list
        objectName: "profileList"
        width: 260
        height: parent.height
        model: page.profiles
        currentIndex: page.selected
        delegate: Item {
            width: list.itemWidth
            height: 26
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: (index + 1) + ": " + model.userName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                width: parent.width
                color: model.isActive ? "white" : "grey"
                font.pixelSize: 15
            }
            MouseArea { anchors.fill: parent; onClicked: page.selected = index }
        }
    }

    Column {
        anchors.left: list.right
        anchors.leftMargin: 20
        spacing: 12
        visible: page.profile !== null
        Text {
            objectName: "profileName"
            text: page.profile ? page.profile.userName : ""
            textFormat: Text.PlainText
            color: "white"; font.pixelSize: 20
        }
        Row {
            spacing: 10
            Text { text: "Comment:"; color: "white"; font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
            TextField {
                objectName: "commentField"
                width: 300
                text: page.profile ? page.profile.comment : ""
                onEditingFinished: if (page.manager) page.manager.changeComment(page.selected, text)
            }
        }
        CheckBox {
            objectName: "activeBox"
            text: "Active"
            enabled: page.profile ? !page.profile.isAdmin : false
            checked: page.profile ? page.profile.isActive : false
            onToggled: {
                adminPassword.action = checked ? "activate" : "deactivate"
                adminPassword.open()
            }
        }
        CheckBox {
            objectName: "configPermissionBox"
            text: page.manager ? page.manager.textForPermission(0) : ""
            enabled: page.profile ? !page.profile.isAdmin : false
            checked: (page.profile && typeof page.profile.hasPermission === "function") ? page.profile.hasPermission(0) : false
            onToggled: if (page.manager) page.manager.setPermissions(page.selected, [checked])
        }
        TamarindButton {
            objectName: "changePasswordButton"
            width: 180; height: 40
            text: "Change Password"
            onClicked: passwordDialog.open()
        }
    }

    // ------------------------------------------------------ change password
    TamarindPopup {
        id: passwordDialog
        objectName: "passwordDialog"
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        width: 460; height: 400
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }
        readonly property bool match: newPassword.text === repeatPassword.text
        onOpened: {
            currentPassword.text = ""
            newPassword.text = ""
            repeatPassword.text = ""
            failure.visible = false
        }
        function clearFields() {
            currentPassword.text = ""
            newPassword.text = ""
            repeatPassword.text = ""
        }
        Column {
            anchors.centerIn: parent
            spacing: 10
            Text { text: "Admin password:"; color: "white"; font.pixelSize: 15 }
            TextField { id: currentPassword; objectName: "adminPasswordField"; width: 300; echoMode: TextInput.Password; maximumLength: 16 }
            Text { text: "New password:"; color: "white"; font.pixelSize: 15 }
            TextField { id: newPassword; objectName: "newPasswordField"; width: 300; echoMode: TextInput.Password; maximumLength: 16 }
            Text { text: "Repeat new password:"; color: "white"; font.pixelSize: 15 }
            TextField { id: repeatPassword; objectName: "repeatPasswordField"; width: 300; echoMode: TextInput.Password; maximumLength: 16 }
            Text {
                objectName: "mismatchText"
                visible: !passwordDialog.match
                text: "Passwords must match"
                color: "red"; font.pixelSize: 14
            }
            Text {
                id: failure
                objectName: "failureText"
                visible: false
                text: "Failed to change password (admin password incorrect)"
                color: "red"; font.pixelSize: 14
            }
            TamarindOKCancel {
                objectName: "passwordOKCancel"
                okEnabled: passwordDialog.match
                onOk: {
                    var done = page.manager ? page.manager.changeUserPassword(page.selected, currentPassword.text, newPassword.text) : false
                    passwordDialog.clearFields()
                    if (done)
                        passwordDialog.close()
                    else
                        failure.visible = true
                }
                onCancel: {
                    passwordDialog.clearFields()
                    passwordDialog.close()
                }
            }
        }
    }

    // ------------------------------------------- admin password for a change
    TamarindPopup {
        id: adminPassword
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        width: 400; height: 220
        property string action: ""
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }
        onClosed: adminField.text = ""
        Column {
            anchors.centerIn: parent
            spacing: 10
            Text { text: "Admin password:"; color: "white"; font.pixelSize: 15 }
            TextField { id: adminField; width: 300; echoMode: TextInput.Password; maximumLength: 16 }
            TamarindOKCancel {
                onOk: {
                    if (page.manager)
                        page.manager.setUserActive(page.selected, adminField.text, adminPassword.action === "activate")
                    adminPassword.close()
                }
                onCancel: adminPassword.close()
            }
        }
    }
}
