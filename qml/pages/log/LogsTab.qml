import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// The unit page's Logs tab: the combined, the manager's and the unit's log,
// one shown at a time, with export and clear. Only the log shown takes its
// entries: a log's list becomes a script array, each entry wrapped, on
// every change, and the tab is there, hidden, all the time.
Item {
    id: tab
    property var unitForm: null
    property int chosen: 0
    readonly property var views: [combinedLog, localLog, unitLog]

    function jump(isError) {
        for (var i = 0; i < views.length; ++i)
            views[i].pendingJump = 0
        chosen = (systemManager.connectedToUnit && !systemManager.isRunningOffline) ? 0 : 1
        // The tab may be shown only after this (by the same signal).
        views[chosen].jumpToLatestErrorOrNotification(isError)
    }

    Connections {
        target: systemManager
        function onLocalEventOccurred() {
            combinedLog.eventOccurred()
            localLog.eventOccurred()
        }
        function onUnitEventOccurred() {
            combinedLog.eventOccurred()
            unitLog.eventOccurred()
        }
        function onOldEventsSuppressed() {
            for (var i = 0; i < tab.views.length; ++i) {
                tab.views[i].highlightIndex = -1
                tab.views[i].forceViewToLatest()
            }
        }
        function onForceViewToLatestError() { tab.jump(true) }
        function onForceViewToLatestNotification() { tab.jump(false) }
    }

    // The buttons go below the choices where the window is too narrow for
    // one line.
    Flow {
        id: header
        x: 16; y: 8
        width: tab.width - 32
        spacing: 12
        Row {
            spacing: 12
            Text { text: " System Event Logs"; color: "white"; font.pixelSize: 20; anchors.verticalCenter: parent.verticalCenter }
            RadioButton {
                objectName: "combinedChoice"
                text: "Combined Log"
                checked: tab.chosen === 0
                onToggled: if (checked) tab.chosen = 0
            }
            RadioButton {
                objectName: "localChoice"
                text: "System Manager Log"
                checked: tab.chosen === 1
                onToggled: if (checked) tab.chosen = 1
            }
            RadioButton {
                objectName: "unitChoice"
                text: "Connected Unit Log"
                checked: tab.chosen === 2
                onToggled: if (checked) tab.chosen = 2
            }
        }
        Row {
            spacing: 12
            TamarindButton {
                width: 120; height: 36
                text: "Export Logs"
                onClicked: if (tab.unitForm) tab.unitForm.openFileDialog(0)
            }
            TamarindButton {
                objectName: "clearLogsButton"
                width: 120; height: 36
                text: "Clear Logs"
                onClicked: clearConfirm.open()
            }
        }
    }

    Item {
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
        EventLog {
            id: combinedLog
            objectName: "combinedLog"
            anchors.fill: parent
            visible: tab.chosen === 0
            live: tab.visible && tab.chosen === 0
            showEventOrigin: true
            model: live ? systemManager.eventLogCombined : []
        }
        EventLog {
            id: localLog
            objectName: "localLog"
            anchors.fill: parent
            visible: tab.chosen === 1
            live: tab.visible && tab.chosen === 1
            model: live ? systemManager.eventLogLocal : []
        }
        EventLog {
            id: unitLog
            objectName: "unitLog"
            anchors.fill: parent
            visible: tab.chosen === 2
            live: tab.visible && tab.chosen === 2
            model: live ? systemManager.eventLogUnit : []
        }
    }

    TamarindConfirmDialog {
        id: clearConfirm
        objectName: "clearConfirm"
        messageText: "Clear logs?"
        onOk: systemManager.suppressOldEvents()
    }
}
