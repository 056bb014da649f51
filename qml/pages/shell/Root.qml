import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Window 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import "qrc:/UtilMethods.js" as UtilMethods
import "qrc:/qml"

// The main window: five top-level pages on a tab bar, the status bar, the
// message dialog, the busy overlay and the time-sync question. Only the
// connection page is made at start; each other page is made when it is
// first shown (or asked for) and then kept while the connection lasts, so a
// window that never connects holds none of them, and a disconnect gives
// back what the connection's pages took.
ApplicationWindow {
    id: window
    signal rootCompleted()

    title: "ZRM System Manager"
    width: 1024
    height: 768
    minimumWidth: 900
    minimumHeight: 750
    Material.theme: Material.Dark
    Material.accent: TamarindEnums.tintBright
    Material.background: "black"
    color: "black"

    readonly property int sideMargin: 16
    readonly property int midColumnMargin: 16
    readonly property real columnWidth: (width - 2 * sideMargin - 2 * midColumnMargin) / 3
    property alias mainTabBarIndex: tabBar.currentIndex
    property alias statusOrLogTabBarIndex: unitForm.tabBarIndex
    property bool pendingOpenSystemManagerDialog: false
    property bool pendingOpenConfirmSyncTime: false
    property bool timeMismatchDetected: false
    readonly property bool isPrimaryWindow: true
    property var childWindow: null
    property var ipcPopoutWindows: []
    property bool isClosing: false

    readonly property bool hasConfigPermission: systemManager.connectedToUnit && systemManager.currentUserPermissions
                                               ? systemManager.currentUserPermissions.hasPermission(0) : false

    function mainWindowWidth() { return window.width }
    function mainWindowHeight() { return window.height }
    function mapToMainWindow(item, x, y) { return item.mapToItem(window.contentItem, x, y) }
    // Where a control's own pop-up (a drop-down list) may lie, in window
    // coordinates: the pop-up margin clear of the window's edges and of the
    // status bar.
    function popupArea() {
        return Qt.rect(UtilMethods.POPUP_MARGIN, UtilMethods.POPUP_MARGIN, UtilMethods.popupRoom(window.width),
                       Math.max(0, logoBar.y - 2 * UtilMethods.POPUP_MARGIN))
    }
    // The page of main tab index (1 to 4), made now if it was not yet.
    function page(index) {
        var loader = [null, configureLoader, manageLoader, channelLoader, overviewLoader][index]
        if (!loader)
            return null
        if (pendingPage === index)
            pendingPage = 0
        // A page's first show takes longer than a frame: the wait cursor
        // shows while it is made.
        if (!loader.active) {
            BusyCue.holdUntilNextFrame(pages)
            loader.active = true
        }
        return loader.item
    }

    // A tab chosen on the tab bar whose page is not made yet: the tab's
    // highlight and the busy indicator reach the screen first, and the page
    // is made once a frame synchronised after the choice has been swapped
    // (or, with no frame coming, as a window not exposed, after a while).
    property int pendingPage: 0
    property bool pendingPageSynchronised: false
    function showPage(index) {
        var loader = [null, configureLoader, manageLoader, channelLoader, overviewLoader][index]
        if (!loader || loader.active) {
            pendingPage = 0
            return
        }
        pendingPage = index
        pendingPageSynchronised = false
        pendingPageFallback.restart()
    }
    function makePendingPage() {
        pendingPageFallback.stop()
        if (pendingPage > 0 && pendingPage === tabBar.currentIndex)
            page(pendingPage)
        pendingPage = 0
    }
    Connections {
        target: window
        enabled: window.pendingPage > 0
        function onAfterSynchronizing() { window.pendingPageSynchronised = true }
        // Made outside the frame's own handling.
        function onFrameSwapped() {
            if (window.pendingPageSynchronised)
                Qt.callLater(window.makePendingPage)
        }
    }
    Timer {
        id: pendingPageFallback
        interval: 1000
        onTriggered: window.makePendingPage()
    }
    function jumpToInputStrip(whichInput, whichTab) {
        tabBar.currentIndex = 3
        var channelForm = page(3)
        if (channelForm)
            channelForm.goToInputStrip(whichInput, whichTab)
    }
    function jumpToZoneStrip(whichZone, whichTab) {
        tabBar.currentIndex = 3
        var channelForm = page(3)
        if (channelForm)
            channelForm.goToZoneStrip(whichZone, whichTab)
    }
    function openZonesConfig() { page(1).openZonesConfig() }
    // The simulator window's component, made in the main window's own
    // context: a window made from the Controllers page's context would stop
    // handling its signals once that page goes with the connection, and
    // then stay open, empty, when its backend goes too.
    function popoutWindowComponent() { return Qt.createComponent("qrc:/IPCPopoutWindow.qml") }
    function removePopoutWindowFromList(win) {
        if (isClosing)
            return
        var list = ipcPopoutWindows.slice()
        var i = list.indexOf(win)
        if (i >= 0) {
            list.splice(i, 1)
            ipcPopoutWindows = list
        }
    }
    function openSystemManagerDialog() {
        if (systemManager.isBusy)
            pendingOpenSystemManagerDialog = true
        else
            messageDialog.open()
    }
    function openConfirmSyncTime() {
        if (systemManager.isBusy)
            pendingOpenConfirmSyncTime = true
        else
            syncTimeDialog.open()
    }
    function busyOverlayClosed() {
        if (pendingOpenSystemManagerDialog)
            messageDialog.open()
        else if (pendingOpenConfirmSyncTime)
            syncTimeDialog.open()
        pendingOpenSystemManagerDialog = false
        pendingOpenConfirmSyncTime = false
    }
    // For tests: the window's own dialogs.
    function findMessageDialog() { return messageDialog }
    function findSyncDialog() { return syncTimeDialog }

    // The connection's pages go with it; the one shown is made again on the
    // next connection.
    function unloadPages() {
        var loaders = [configureLoader, manageLoader, channelLoader, overviewLoader]
        for (var i = 0; i < loaders.length; ++i)
            loaders[i].active = false
        gc()
    }

    function showLogs() {
        tabBar.currentIndex = 0
        unitForm.tabBarIndex = 1
    }

    Component.onCompleted: rootCompleted()

    onClosing: {
        isClosing = true
        if (childWindow)
            childWindow.close()
        for (var i = 0; i < ipcPopoutWindows.length; ++i)
            ipcPopoutWindows[i].close()
    }

    background: Rectangle {
        gradient: Gradient {
            GradientStop { position: 0.0; color: TamarindEnums.gradientTop }
            GradientStop { position: Math.min(1, (tabBar.height + 44) / Math.max(1, window.height)); color: TamarindEnums.gradientTop }
            GradientStop { position: 1.0; color: TamarindEnums.gradientBottom }
        }
    }

    Connections {
        target: systemManager
        function onShowMainDialogSignal(dialogMessage, jumpToUnitTab) {
            messageText.text = dialogMessage
            window.openSystemManagerDialog()
            if (jumpToUnitTab) {
                tabBar.currentIndex = 0
                unitForm.tabBarIndex = 0
            }
        }
        function onIsBusyChanged() {
            if (systemManager.isBusy)
                busyOverlay.open()
            else
                busyOverlay.close()
        }
        function onUnitTimeSyncNeededSignal() {
            window.timeMismatchDetected = true
            window.openConfirmSyncTime()
        }
        function onForceViewToLatestError() { window.showLogs() }
        function onForceViewToLatestNotification() { window.showLogs() }
        function onJumpToZonesConfigSignal() { window.openZonesConfig() }
        function onConnectionStatusChanged() {
            if (!systemManager.connectedToUnit)
                window.unloadPages()
            else if (tabBar.currentIndex > 0)
                window.page(tabBar.currentIndex)
        }
    }

    TamarindTabBar {
        id: tabBar
        objectName: "mainTabBar"
        width: parent.width
        font.pixelSize: 17
        onCurrentIndexChanged: window.showPage(currentIndex)
        TabButton { objectName: "connectionTab"; text: "Connection" }
        TabButton { objectName: "configureTab"; text: "Configure"; enabled: window.hasConfigPermission }
        TabButton { objectName: "manageTab"; text: "Manage"; enabled: systemManager.connectedToUnit }
        TabButton { objectName: "channelsTab"; text: "Channels"; enabled: systemManager.connectedToUnit }
        TabButton { objectName: "assignTab"; text: "Assign"; enabled: systemManager.connectedToUnit }
    }

    Item {
        id: pages
        anchors.top: tabBar.bottom
        anchors.bottom: logoBar.top
        anchors.left: parent.left
        anchors.right: parent.right

        UnitForm {
            id: unitForm
            objectName: "unitForm"
            anchors.fill: parent
            visible: tabBar.currentIndex === 0
            focus: visible
            // Without a unit the keys stay here: no other tab may be reached.
            Keys.onPressed: if (!systemManager.connectedToUnit) event.accepted = true
        }
        Loader {
            id: configureLoader
            anchors.fill: parent
            active: false
            visible: tabBar.currentIndex === 1
            sourceComponent: ConfigureForm {
                objectName: "configureForm"
                gridSelection: sharedSelection
            }
        }
        Loader {
            id: manageLoader
            anchors.fill: parent
            active: false
            visible: tabBar.currentIndex === 2
            sourceComponent: ManageForm { gridSelection: sharedSelection }
        }
        Loader {
            id: channelLoader
            anchors.fill: parent
            active: false
            visible: tabBar.currentIndex === 3
            sourceComponent: ChannelForm { objectName: "channelForm" }
        }
        Loader {
            id: overviewLoader
            anchors.fill: parent
            active: false
            visible: tabBar.currentIndex === 4
            sourceComponent: OverviewForm { objectName: "overviewForm" }
        }
        GridSelectionTabs { id: sharedSelection }
        // The busy overlay's animation, whole in the first frame (a style's
        // indicator fades in over frames the page's making would hold up).
        AnimatedImage {
            objectName: "pageBusyIndicator"
            anchors.centerIn: parent
            width: 100; height: 100
            source: "qrc:/BusyAnim.gif"
            visible: window.pendingPage > 0 && window.pendingPage === tabBar.currentIndex
            playing: visible
        }
    }

    LogoBar {
        id: logoBar
        objectName: "logoBar"
        anchors.bottom: parent.bottom
        width: parent.width
        window: window
    }

    TamarindPopup {
        id: messageDialog
        objectName: "messageDialog"
        modal: true
        dim: true
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        // The text wraps at 700: the box follows its width, not the
        // unwrapped one, so that a long message stays inside the window.
        width: Math.max(300, messageText.width + 60)
        height: messageText.implicitHeight + 110
        // Enter or Return answer OK: the message has no other answer.
        focus: true
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }
        Text {
            id: messageText
            objectName: "messageText"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 10
            width: Math.min(implicitWidth, 700)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: 18
            horizontalAlignment: Text.AlignHCenter
        }
        TamarindButton {
            objectName: "messageOK"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: 100; height: 40
            text: "OK"
            focus: true
            Keys.onReturnPressed: messageDialog.close()
            Keys.onEnterPressed: messageDialog.close()
            onClicked: messageDialog.close()
        }
    }

    Popup {
        id: busyOverlay
        objectName: "busyOverlay"
        parent: Overlay.overlay
        width: parent.width
        height: parent.height
        modal: true
        dim: false
        closePolicy: Popup.NoAutoClose
        enter: null
        exit: null
        background: Rectangle { color: TamarindEnums.busyWash }
        onClosed: window.busyOverlayClosed()
        AnimatedImage {
            id: busyAnimation
            anchors.centerIn: parent
            width: 100; height: 100
            source: "qrc:/BusyAnim.gif"
            playing: false
        }
        Timer {
            interval: 500
            repeat: true
            running: systemManager.isBusy
            onTriggered: busyAnimation.currentFrame = (busyAnimation.currentFrame + 1) % Math.max(1, busyAnimation.frameCount)
        }
        Connections {
            target: systemManager
            function onIsBusyChanged() { busyAnimation.currentFrame = 0 }
        }
    }

    TamarindPopup {
        id: syncTimeDialog
        objectName: "syncTimeDialog"
        modal: true
        dim: true
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        height: 250
        width: syncText.implicitWidth + 50
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }
        readonly property var clock: systemManager.dateTimeManager
        onOpened: if (clock && window.timeMismatchDetected) clock.liveUpdatesActive = true
        onClosed: {
            if (clock)
                clock.liveUpdatesActive = false
            window.timeMismatchDetected = false
        }
        Text {
            id: syncText
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 16
            text: (window.timeMismatchDetected ? "Unit time mismatch detected! Do you want to sync unit time?\n\n"
                                               : "Confirm sync to local time...\n\n")
                  + "Local time: " + (syncTimeDialog.clock ? syncTimeDialog.clock.localTimeString : "")
                  + "\nUnit  time: " + (syncTimeDialog.clock ? syncTimeDialog.clock.unitTimeString : "")
        }
        TamarindOKCancel {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            onOk: {
                systemManager.syncUnitToLocalTime()
                syncTimeDialog.close()
            }
            onCancel: syncTimeDialog.close()
        }
    }
}
