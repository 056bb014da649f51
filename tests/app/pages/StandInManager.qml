import QtQuick 2.15

// The manager object as the pages see it, for tests that steer its state:
// properties the pages read, signals they follow, and a journal of the
// calls they make.
QtObject {
    id: manager
    property var calls: []
    function record(text) { var c = calls.slice(); c.push(text); calls = c }

    property bool isDebugApp: false
    property bool showSplashScreen: false
    property string version: "V1.03 - Rev. 62957"
    property bool isBusy: false
    property bool connectingToUnit: false
    property bool connectedToUnit: false
    property bool isRunningOffline: false
    property string connectedUnitName: ""
    property string connectedUnitNameOrAddress: ""
    property bool connectedUnitDHCPEnabled: false
    property string connectedUnitIPAddress: ""
    property string connectedUnitSubnet: ""
    property string connectedUnitGateway: ""
    property string connectedUnitFirmwareVersion: ""
    property string connectedUnitM4Version: ""
    property bool psu1Good: true
    property bool psu2Good: true
    property int numberOfZones: 12
    property int numberOfSpareChannels: 0
    property string monitorPointInfo: "Off"
    property var availableUnitsForConnection: emptyUnits
    property var availableRecentUnits: emptyUnits
    property var availableUnitsExcludingRecent: emptyUnits
    property var unavailableRecentUnits: []
    property var eventLogUnit: []
    property var eventLogLocal: []
    property var eventLogCombined: []
    property var templateConfigList: []
    property var currentUserPermissions: null
    property var userProfileManager: null
    property var dateTimeManager: null
    property var updaterBackend: null
    property var sceneManager: null
    property var clockSourceSelectorDriver: null
    property var audioSyncLockDriver: null
    property var meteringBallisticsBackend: null
    property var signalGeneratorBackend: null
    property var chromaticMeterBackend: null
    property var audioPlaybackBackend: null
    property var rtaBackend: null
    property var zonesStereo: []
    property var zonesXOver: []

    property ListModel emptyUnits: ListModel {}

    signal connectionStatusChanged()
    signal showMainDialogSignal(string dialogMessage, bool jumpToUnitTab)
    signal unitTimeSyncNeededSignal()
    signal forceViewToLatestError()
    signal forceViewToLatestNotification()
    signal jumpToZonesConfigSignal()
    signal forceCloseAllPopups()
    signal inputStereosChanged()
    signal localEventOccurred()
    signal unitEventOccurred()
    signal oldEventsSuppressed()
    signal notificationOccurred()
    signal errorOccurred(int whichComboEntry, string errorText)

    function isIPAddressValid(text) { return /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.test(text) }
    function isUnitNameValid(text) { return text.length > 0 && text.length <= 16 }
    function runOffline() { record("runOffline") }
    function showHelp(page) { record("showHelp " + page) }
    function clearRecentUnits() { record("clearRecentUnits") }
    function connectToUnit(name, user, password) { record("connectToUnit " + name + " " + user) }
    function changeUser(user, password) { record("changeUser " + user) }
    function disconnectFromUnit() { record("disconnectFromUnit") }
    function disconnectFromUnitConfirm() { return "" }
    function suppressOldEvents() { record("suppressOldEvents"); oldEventsSuppressed() }
    function writeEventLogs(url) { record("writeEventLogs") }
    function syncUnitToLocalTime() { record("syncUnitToLocalTime") }
    function showMainDialog(message, jump) { record("showMainDialog " + message); showMainDialogSignal(message, jump) }
    function inputsStereoConfig() { var l = []; for (var i = 0; i < 32; ++i) l.push(false); return l }
    function setInputsStereoConfig(pairs) { record("setInputsStereoConfig") }
    function zonesStereoConfig() { return zonesStereo }
    function zonesXOverConfig() { return zonesXOver }
    function setZonesConfig(n, pairs, ways) { record("setZonesConfig " + n + " " + ways.slice(0, 4).join(",")) }
    function changeUnitName(name) { record("changeUnitName " + name) }
    function changeNetworkConfig(dhcp, address, subnet, gateway) { record("changeNetworkConfig " + dhcp + " " + address) }
    function requestUnitRestart() { record("requestUnitRestart") }
    function fileNameForQUrl(url) { var text = String(url); return text.substring(text.lastIndexOf("/") + 1) }
}
