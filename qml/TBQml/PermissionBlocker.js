.pragma library
// The permission message of the kit's controls: a blocking pop-up loaded
// into popupParent, or a log line without one.
function show(popupParent) {
    if (!popupParent) {
        console.log("popupParent is undefined!")
        return
    }
    var component = Qt.createComponent("qrc:/qml/PopupMessage.qml")
    if (component.status !== 1) // Component.Ready
        return
    var message = component.createObject(popupParent, {
        title: "User Permissions",
        messageText: "Current user does not have permission to modify these settings",
        icon: "WARNING",
        blocking: true,
        buttons: ["OK"],
        showCloseButton: false
    })
    if (message)
        message.show()
}
