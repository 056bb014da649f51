import QtQuick 2.15
import QtGraphicalEffects 1.0
import ThemeColours 1.0
import UISettingsSingleton 1.0

// The modal list of a ListSelectionWidget: a blocking layer over its parent
// with a panel holding the driver's descriptions.
Item {
    id: popup
    property var driver: null
    property real scaleFactor: 1.0
    readonly property real boxWidth: list.width
    readonly property bool displayAsConnected: !!driver && driver.displayAsConnected === true
                                               && UISettings.enableDisplayAsConnected
    z: (parent ? parent.z : 0) + 4
    visible: false

    onVisibleChanged: {
        if (!driver)
            return
        if (visible) {
            if (driver.requestToggleExternalControl)
                driver.requestToggleExternalControl()
        } else if (driver.requestDisconnectExternalControl) {
            driver.requestDisconnectExternalControl()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.blockingLayerColour
        MouseArea { anchors.fill: parent; onClicked: popup.visible = false }
    }
    Panel {
        id: panel
        style: "LIST_POPUP_PANEL"
        anchors.centerIn: parent
        width: list.width + 12 * popup.scaleFactor
        height: list.height + 12 * popup.scaleFactor
        blocking: true
        Image {
            anchors.fill: parent
            anchors.margins: 3 * popup.scaleFactor
            sourceSize.width: width
            sourceSize.height: height
            source: (width > 0 && height > 0)
                    ? "image://graphicsfactory/" + (popup.displayAsConnected ? "LIST_BOX_BACKGROUND_TFTACTIVE" : "LIST_BOX_BACKGROUND_DEFAULT")
                    : ""
        }
        ListBox {
            id: list
            anchors.centerIn: parent
            scaleFactor: popup.scaleFactor
            model: popup.driver ? popup.driver.descriptions : []
            currentIndex: popup.driver ? popup.driver.currentIndex : -1
            onSelected: {
                if (popup.driver)
                    popup.driver.setCurrentIndex(index)
                popup.visible = false
            }
        }
    }
    Loader {
        anchors.fill: panel
        active: popup.displayAsConnected
        z: -1
        sourceComponent: Glow {
            source: panel
            radius: 8 * popup.scaleFactor
            samples: 16
            spread: 0.1
            color: Theme.tftActiveColour
        }
    }
}
