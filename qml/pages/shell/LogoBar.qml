import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// The status bar at the bottom of both windows: connection, last scene,
// monitor point, the new-window button and the event indicator.
Rectangle {
    id: bar
    property var window: null
    readonly property bool primary: window ? window.isPrimaryWindow : false
    property bool indicatorIsError: false

    height: 35
    color: TamarindEnums.background

    Connections {
        target: systemManager
        function onNotificationOccurred() {
            if (!indicator.visible) {
                bar.indicatorIsError = false
                indicator.visible = true
            }
        }
        function onErrorOccurred(whichComboEntry, errorText) {
            if (!(indicator.visible && bar.indicatorIsError)) {
                bar.indicatorIsError = true
                indicator.visible = true
            }
        }
        function onForceViewToLatestError() { indicator.visible = false }
        function onForceViewToLatestNotification() { indicator.visible = false }
        // Clear Logs hides every entry the mark points at.
        function onOldEventsSuppressed() { indicator.visible = false }
    }

    Row {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Image {
            width: 92; height: bar.height
            source: "qrc:/Logo_Btm_Bar.png"
        }
        Text {
            objectName: "connectionText"
            width: 160
            anchors.verticalCenter: parent.verticalCenter
            text: systemManager.connectedToUnit ? "Connected to " + systemManager.connectedUnitName : "Not Connected"
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            color: TamarindEnums.plainBright
        }
        Text {
            objectName: "lastPresetText"
            width: 200
            anchors.verticalCenter: parent.verticalCenter
            visible: systemManager.connectedToUnit
            readonly property var scenes: systemManager.sceneManager
            readonly property int lastScene: (scenes && scenes.lastSceneNumberRecalled !== undefined) ? scenes.lastSceneNumberRecalled : 0xFFFF
            readonly property var names: (scenes && scenes.sceneNameBackend !== undefined) ? scenes.sceneNameBackend : null
            text: "Last Preset: " + ((lastScene !== 0xFFFF && names && typeof names.sceneLabelForIndex === "function")
                                     ? names.sceneLabelForIndex(lastScene) : "")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            color: TamarindEnums.plainBright
        }
        Text {
            objectName: "monitorPointText"
            width: 200
            anchors.verticalCenter: parent.verticalCenter
            visible: systemManager.connectedToUnit
            text: "Monitor Point:\n" + systemManager.monitorPointInfo
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 10
            color: TamarindEnums.plainBright
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        TamarindButton {
            objectName: "newWindowButton"
            width: 70; height: bar.height - 12
            text: "New Window"
            visible: bar.primary && bar.window && !bar.window.childWindow
            onClicked: {
                var w = bar.window
                w.childWindow = main.createNonTransientChild(w.x + 20, w.y + 20)
                if (w.childWindow)
                    w.childWindow.closing.connect(function() { w.childWindow = null })
            }
        }
        Image {
            id: indicator
            objectName: "eventIndicator"
            width: 22; height: 22
            visible: false
            source: bar.indicatorIsError ? "qrc:/Error_Icon.png" : "qrc:/Notification_Icon.png"
            MouseArea {
                id: indicatorArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: {
                    indicator.visible = false
                    if (bar.indicatorIsError)
                        systemManager.forceViewToLatestError()
                    else
                        systemManager.forceViewToLatestNotification()
                }
            }
            ToolTip.visible: indicatorArea.containsMouse
            ToolTip.delay: 1500
            ToolTip.timeout: 2000
            ToolTip.text: bar.indicatorIsError ? "Error detected... Click to view logs"
                                               : "Notification detected... Click to view logs"
        }
    }
}
