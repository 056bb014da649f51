import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import TamarindComponents 1.0
import "qrc:/UtilMethods.js" as UtilMethods

// A second window that shows only the channel strips.
ApplicationWindow {
    id: child
    title: "ZRM System Manager"
    width: 1024
    height: 768
    minimumWidth: 900
    minimumHeight: 750
    Material.theme: Material.Dark
    Material.accent: TamarindEnums.tintBright
    Material.background: "black"
    color: "black"
    readonly property bool isPrimaryWindow: false
    readonly property var childWindow: null

    function mainWindowWidth() { return child.width }
    function mainWindowHeight() { return child.height }
    function mapToMainWindow(item, x, y) { return item.mapToItem(child.contentItem, x, y) }
    // Where a control's own pop-up (a drop-down list) may lie, in window
    // coordinates: the pop-up margin clear of the window's edges and of the
    // status bar.
    function popupArea() {
        return Qt.rect(UtilMethods.POPUP_MARGIN, UtilMethods.POPUP_MARGIN, UtilMethods.popupRoom(child.width),
                       Math.max(0, logoBar.y - 2 * UtilMethods.POPUP_MARGIN))
    }

    onClosing: child.destroy()

    Item {
        anchors.top: parent.top
        anchors.bottom: logoBar.top
        width: parent.width
        ChannelForm {
            anchors.fill: parent
            visible: systemManager.connectedToUnit
        }
        Text {
            anchors.centerIn: parent
            visible: !systemManager.connectedToUnit
            text: "Not connected to unit"
            color: "grey"
            font.pixelSize: 50
        }
    }

    Popup {
        id: busyOverlay
        parent: Overlay.overlay
        width: parent.width
        height: parent.height
        modal: true
        dim: false
        closePolicy: Popup.NoAutoClose
        enter: null
        exit: null
        visible: systemManager.isBusy
        background: Rectangle { color: TamarindEnums.busyWash }
    }

    LogoBar {
        id: logoBar
        anchors.bottom: parent.bottom
        width: parent.width
        window: child
    }
}
