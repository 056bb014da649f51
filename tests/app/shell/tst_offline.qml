import QtQuick 2.15
import QtTest 1.15

// Offline mode end to end: the in-process unit core, the connection road
// over the application's own registry, the backends, and tearing it all
// down again; then the rules the manager applies to the backends while
// connected.
TestCase {
    id: test
    name: "Offline"

    readonly property var perConnection: ["ioGrid", "assignGrid", "ipcHub", "internalGPIOManager",
        "ipcPopoutManager", "audioPlaybackBackend", "sceneManager", "scheduledEventsManager",
        "clockSourceSelectorDriver", "audioSyncLockDriver", "signalGeneratorBackend",
        "sceneCrossfadeBackend", "delaySettingsUnitInputDriver", "delaySettingsUnitZoneDriver",
        "delaySettingsUnitXOverDriver", "delaySettingsTemperatureDriver", "copyResetBackend",
        "chromaticMeterBackend", "meteringBallisticsBackend", "dateTimeManager", "sslMIDIBackend",
        "portBBackend", "lariatStatusBackendUnit", "rtaBackend", "ammManagerBackend",
        "directOutFormBackend", "libraryManager"]

    property var spies: []
    property var dialogs: []
    property var jumps: []

    Connections {
        target: systemManager
        function onShowMainDialogSignal(message, jump) { test.dialogs.push(message); test.jumps.push(jump) }
    }

    // Counts emissions of the manager's signals; release() disconnects.
    function countSignals(names) {
        var counter = {counts: {}, handlers: {}}
        names.forEach(function(name) {
            counter.counts[name] = 0
            counter.handlers[name] = function() { counter.counts[name] += 1 }
            systemManager[name].connect(counter.handlers[name])
        })
        counter.release = function() {
            names.forEach(function(name) { systemManager[name].disconnect(counter.handlers[name]) })
        }
        return counter
    }

    function connectOffline() {
        systemManager.runOffline()
        tryCompare(systemManager, "connectedToUnit", true, 60000)
        compare(systemManager.isBusy, false)
    }

    function disconnect() {
        systemManager.disconnectFromUnit()
        tryCompare(systemManager, "connectedToUnit", false, 60000)
        compare(systemManager.connectingToUnit, false)
    }

    function init() {
        dialogs = []
        jumps = []
    }

    // A failed test leaves no connection behind for the next.
    function cleanup() {
        if (systemManager.connectedToUnit)
            disconnect()
        tryCompare(systemManager, "connectingToUnit", false, 60000)
        if (systemManager.connectedToUnit)
            disconnect()
    }

    function test_1_connectAndDisconnect() {
        var namesBefore = shellProbe.registryNames()
        var recentBefore = systemManager.lastConnectedUnits
        connectOffline()

        verify(systemManager.isRunningOffline)
        verify(shellProbe.hasUnitCore())
        verify(shellProbe.hasOfflineServer())
        compare(shellProbe.path("Mixer"), "Mixer")
        compare(shellProbe.path("Metering Repeater"), "Metering Repeater")
        compare(shellProbe.path("Unit PSU Status Monitor"), "Unit PSU Status Monitor")
        verify(!shellProbe.hasUnitEventLogClient())
        compare(systemManager.lastConnectedUnits, recentBefore)
        compare(systemManager.connectedUnitNameOrAddress, "127.0.0.1")
        compare(shellProbe.networkConnections(), 0)
        for (var i = 0; i < perConnection.length; ++i)
            verify(systemManager[perConnection[i]] !== null, perConnection[i])
        compare(systemManager.inputChannelBackends.count, 64)
        compare(systemManager.zoneChannelBackends.count, 64)
        compare(systemManager.groupBackends.count, 32)
        compare(systemManager.inputChannelBackendsNoRHS.length, 64)

        var notifications = perConnection.map(function(name) { return name + "Changed" })
        var counter = countSignals(notifications.concat(["isRunningOfflineChanged"]))

        disconnect()

        compare(dialogs.length, 1)
        verify(dialogs[0].indexOf("Disconnected from ") === 0)
        compare(systemManager.isRunningOffline, false)
        counter.release()
        verify(counter.counts["isRunningOfflineChanged"] >= 1)
        for (i = 0; i < perConnection.length; ++i) {
            compare(systemManager[perConnection[i]], null, perConnection[i])
            verify(counter.counts[notifications[i]] >= 1, notifications[i])
        }
        compare(systemManager.connectedUnitName, "")
        compare(systemManager.inputChannelBackends.count, 0)
        compare(systemManager.inputChannelBackendsNoRHS.length, 0)
        verify(!shellProbe.hasUnitCore())
        verify(!shellProbe.hasOfflineServer())
        verify(!shellProbe.hasMirrors())
        // The input backends release their net objects from their deferred
        // deletes.
        tryVerify(function() { return String(shellProbe.registryNames()) === String(namesBefore) }, 60000)
        compare(shellProbe.registryNames(), namesBefore)
        compare(systemManager.lastConnectedUnits, recentBefore)
    }

    function test_2_secondRunBuildsFreshObjects() {
        connectOffline()
        shellProbe.track(systemManager.ioGrid)
        shellProbe.track(systemManager.inputChannelBackend(0))
        shellProbe.track(systemManager.sceneManager)
        compare(shellProbe.trackedAlive(), 3)
        disconnect()
        // The first connection's objects are released on the event loop.
        tryVerify(function() { return shellProbe.trackedAlive() === 0 }, 60000)
        connectOffline()
        verify(systemManager.ioGrid !== null)
        verify(systemManager.inputChannelBackend(0) !== null)
        disconnect()
    }

    function test_3_secondConnectIsIgnored() {
        systemManager.runOffline()
        verify(systemManager.connectingToUnit)
        systemManager.connectToUnit("Other", "Admin", "")
        systemManager.runOffline()
        compare(systemManager.connectedUnitNameOrAddress, "127.0.0.1")
        tryCompare(systemManager, "connectedToUnit", true, 60000)
        // A closed connection reported for another connection is not this one.
        shellProbe.reportOtherConnectionClosed()
        verify(systemManager.connectedToUnit)
        disconnect()
        // Twice: one disconnection only.
        systemManager.disconnectFromUnit()
        compare(dialogs.length, 1)
    }

    function test_4_bootFailureOffline() {
        shellProbe.runOfflineWithBootStatus(2)
        tryCompare(systemManager, "connectingToUnit", false, 60000)
        compare(systemManager.connectedToUnit, false)
        compare(dialogs.length, 1)
        compare(dialogs[0], "Error connecting to 127.0.0.1...\nHardware failure: Failed to program Mixer FPGA")
        compare(systemManager.isBusy, false)
        verify(!shellProbe.hasUnitCore())
        verify(!shellProbe.hasMirrors())
    }

    function test_5_inputStereo_data() {
        return [
            {tag: "pair 3 stereo", pair: 3, stereo: true, gone: 7},
            {tag: "pair 0 stereo", pair: 0, stereo: true, gone: 1},
            {tag: "pair 31 stereo", pair: 31, stereo: true, gone: 63},
            {tag: "pair 3 mono", pair: 3, stereo: false, gone: -1},
        ]
    }
    function test_5_inputStereo(data) {
        connectOffline()
        var left = 2 * data.pair
        var counter = countSignals(["inputStereosChanged", "inputChannelBackendsNoRHSChanged"])
        shellProbe.inputStereoChanged(data.pair, data.stereo)
        counter.release()
        compare(counter.counts["inputStereosChanged"], 1)
        compare(counter.counts["inputChannelBackendsNoRHSChanged"], 1)
        compare(systemManager.inputChannelBackend(left).isStereoLHS, data.stereo)
        compare(systemManager.inputChannelBackend(left + 1).isStereoRHS, data.stereo)
        verify(shellProbe.crosspointsOfInputAre(left, data.stereo, false))
        verify(shellProbe.crosspointsOfInputAre(left + 1, false, data.stereo))
        var noRHS = systemManager.inputChannelBackendsNoRHS
        compare(noRHS.length, data.stereo ? 63 : 64)
        for (var i = 0; i < noRHS.length; ++i)
            verify(noRHS[i].inputNumber !== data.gone)
        disconnect()
    }

    function test_6_monitorPoints_data() {
        // expected: [point, type, first, second]
        return [
            {tag: "mono input", kind: "input", index: 4, point: 6, stereo: false, expected: [6, 0, 4, 4]},
            {tag: "stereo-left input", kind: "input", index: 4, point: 6, stereo: true, expected: [6, 0, 4, 5]},
            {tag: "mono zone", kind: "zone", index: 2, point: 13, stereo: false, expected: [13, 1, 2, 2]},
            {tag: "stereo-left zone", kind: "zone", index: 2, point: 13, stereo: true, expected: [13, 1, 2, 3]},
            {tag: "way of a mono zone", kind: "xover", index: 2, way: 1, point: 14, stereo: false,
             expected: [14, 1, 11, 11]},
            {tag: "way of a stereo zone", kind: "xover", index: 2, way: 1, point: 14, stereo: true,
             expected: [14, 1, 11, 14]},
            {tag: "point 0 clears", kind: "input", index: 4, point: 0, stereo: false, expected: [0, 2, -1, -1]},
        ]
    }
    function test_6_monitorPoints(data) {
        connectOffline()
        if (data.kind === "input") {
            shellProbe.inputStereoChanged(data.index / 2, data.stereo)
            systemManager.monitorInputPoint(1, 3)
            systemManager.monitorInputPoint(data.index, data.point)
        } else {
            // Ten zones, zone 2 with three ways: its ways take the first
            // spare mixes, 10 to 12, so way 1 is mix 11; the right side's
            // way lies three mixes on. The unit rebuilds and informs the
            // mirror before the zones show it.
            shellProbe.setZoneWays(10, data.index, 3)
            tryCompare(systemManager, "numberOfZones", 10, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            shellProbe.setZoneStereo(data.index, data.stereo, false, 3)
            systemManager.monitorInputPoint(1, 3)
            if (data.kind === "zone")
                systemManager.monitorZonePoint(data.index, data.point)
            else
                systemManager.monitorXOverPoint(data.index, data.way, data.point)
        }
        var point = shellProbe.monitorPoint()
        compare(point.slice(0, 4), data.expected)
        compare(point[4], 2)
        // The same point again sends nothing.
        if (data.kind === "input")
            systemManager.monitorInputPoint(data.index, data.point)
        compare(shellProbe.monitorPoint()[4], 2)
        verify(systemManager.monitorPointInfo !== "")
        disconnect()
        compare(systemManager.monitorPointInfo, "")
    }

    function test_6b_monitorPointBeyondTheList() {
        connectOffline()
        systemManager.monitorInputPoint(1, 3)
        // 262 would wrap onto point 6 in the byte the point travels in.
        systemManager.monitorInputPoint(4, 262)
        compare(shellProbe.monitorPoint(), [3, 0, 1, 1, 1])
        disconnect()
    }

    function test_7_offlineIsIgnoredWhileConnected() {
        connectOffline()
        systemManager.runOffline()
        verify(systemManager.connectedToUnit)
        disconnect()
    }

    function test_8_linksWhileShown() {
        connectOffline()
        // Nothing links a channel that no view shows.
        wait(200)
        compare(shellProbe.linkingInputs(), [])
        compare(shellProbe.linkingZones(), [])
        // Two views of input 5: its links complete with the compressor's
        // first value and stand until the last view goes.
        var input = systemManager.inputChannelBackend(5)
        input.becameVisible(false)
        input.becameVisible(false)
        tryVerify(function() { return shellProbe.linkedInputs().indexOf(5) >= 0 }, 60000)
        compare(shellProbe.linkingInputs(), [5])
        // Already complete: nothing to wait for.
        shellProbe.forceInputLinking(5)
        verify(!systemManager.isBusy)
        input.becameHidden()
        compare(shellProbe.linkingInputs(), [5])
        input.becameHidden()
        compare(shellProbe.linkingInputs(), [])
        compare(shellProbe.linkedInputs(), [])
        var zone = systemManager.zoneChannelBackend(2)
        zone.becameVisible(false)
        compare(shellProbe.linkingZones(), [2])
        zone.becameHidden()
        compare(shellProbe.linkingZones(), [])
        disconnect()
    }

    function test_9_accessors_data() {
        return [
            {tag: "zone 3 input 5", zone: 3, input: 5, index: 197},
            {tag: "zone 0 input 0", zone: 0, input: 0, index: 0},
            {tag: "zone 63 input 63", zone: 63, input: 63, index: 4095},
            {tag: "zone 64", zone: 64, input: 0, index: -1},
            {tag: "zone -1", zone: -1, input: 0, index: -1},
            {tag: "input 64", zone: 0, input: 64, index: -1},
        ]
    }
    function test_9_accessors(data) {
        connectOffline()
        compare(shellProbe.zoneInputCrossIndex(data.zone, data.input), data.index)
        verify(systemManager.inputChannelBackend(63) !== null)
        compare(systemManager.inputChannelBackend(64), null)
        compare(systemManager.groupBackend(31).groupNumber, 31)
        compare(systemManager.groupBackend(32), null)
        compare(systemManager.zoneZoneCrossBackend(0, 64), null)
        verify(systemManager.zoneZoneCrossBackend(63, 63) !== null)
        disconnect()
    }

    function test_10_unitSettings_data() {
        return [
            {tag: "new subnet mask only", subnet: "255.255.0.0", sent: true},
            {tag: "present values", subnet: "", sent: false},
        ]
    }
    function test_10_unitSettings(data) {
        connectOffline()
        var subnet = systemManager.connectedUnitSubnet
        verify(subnet !== "")
        compare(shellProbe.unitNetmask(), subnet)
        systemManager.changeNetworkConfig(systemManager.connectedUnitDHCPEnabled, systemManager.connectedUnitIPAddress,
                                          data.subnet === "" ? subnet : data.subnet, systemManager.connectedUnitGateway)
        if (data.sent)
            tryVerify(function() { return shellProbe.unitNetmask() === data.subnet }, 60000)
        else
            compare(systemManager.connectedUnitSubnet, subnet)
        // The unit's own name sends nothing; a new one reaches the unit.
        var name = systemManager.connectedUnitName
        systemManager.changeUnitName(name)
        systemManager.changeUnitName("Test Unit")
        tryVerify(function() { return shellProbe.unitName() === "Test Unit" }, 60000)
        disconnect()
    }

    function test_11_changeUserAndConfirm() {
        connectOffline()
        systemManager.changeUser("Admin", "wrong")
        compare(dialogs, ["Invalid user/password"])
        compare(jumps, [false])
        verify(systemManager.connectedToUnit)
        systemManager.changeUser("Admin", "")
        compare(dialogs.length, 1)
        compare(systemManager.disconnectFromUnitConfirm(), "")
        try {
            verify(shellProbe.setFilesRemaining(true))
            compare(systemManager.disconnectFromUnitConfirm(),
                    "There are audio files being uploaded!\nDisconnecting will cancel unfinished uploads.\nDisconnect anyway?")
        } finally {
            // The ticks run again whatever happened above.
            shellProbe.setFilesRemaining(false)
        }
        tryVerify(function() { return systemManager.disconnectFromUnitConfirm() === "" }, 60000)
        disconnect()
        compare(jumps[jumps.length - 1], true)
    }
}
