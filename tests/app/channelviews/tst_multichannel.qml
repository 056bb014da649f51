import QtQuick 2.15
import QtTest 1.15
import "qrc:/"

// The multi-channel view classes on the running manager: the chosen
// channels' backends in channel order, rebuilt after a disconnection, and
// setters that always notify.
Item {
    id: root
    width: 400
    height: 300

    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        name: "MultiChannelConfig"
        when: windowShown

        function channelsOf(model) {
            var channels = []
            for (var i = 0; i < model.count; ++i)
                channels.push(model.get(i).channelNumber)
            return channels
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            compare(systemManager.fliConfigs.count, 0)
            channelSupport.pairInputs([])
            tryVerify(function() {
                for (var i = 1; i < 64; i += 2)
                    if (systemManager.inputChannelBackend(i).isStereoRHS)
                        return false
                return true
            }, 60000)
        }
        function cleanupTestCase() {
            channelSupport.releaseFLiConfigs()
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            compare(channelSupport.qmlWarnings(), 0)
        }

        // action: "choose" (chosen, then the backends read), "disconnect"
        // (chosen, read, disconnected, read again) or a setter with the
        // value it is given twice.
        function test_config_data() {
            return [
                { tag: "chosen out of order", action: "choose", chosen: [5, 0, 12], channels: [0, 5, 12] },
                { tag: "64 and -1 ignored", action: "choose", chosen: [64, 3, -1], channels: [3] },
                { tag: "nothing chosen", action: "choose", chosen: [], channels: [] },
                { tag: "read after disconnection", action: "disconnect", chosen: [7, 2], channels: [2, 7] },
                { tag: "same title", action: "set", property: "title", value: "New", signal: "titleChanged" },
                { tag: "same active", action: "set", property: "active", value: false, signal: "activeChanged" },
                { tag: "columns", action: "set", property: "columns", value: 3, signal: "columnsChanged" }
            ]
        }
        function test_config(data) {
            var config = channelSupport.makeFLiConfig()
            var inputs = config.inputChannelConfig
            verify(inputs.enabled)
            verify(inputs.delayConfig.enabled)
            verify(!inputs.delayConfig.showTitle)
            if (data.action === "set") {
                var spy = createTemporaryObject(spyComponent, root, { target: config, signalName: data.signal })
                config[data.property] = data.value
                config[data.property] = data.value
                compare(config[data.property], data.value)
                compare(spy.count, 2)
                return
            }
            compare(config.title, "New")
            compare(config.columns, 0)
            var backendsSpy = createTemporaryObject(spyComponent, root, { target: inputs, signalName: "backendsChanged" })
            inputs.gridItemsChosen(0, data.chosen)
            compare(backendsSpy.count, 1)
            compare(channelsOf(inputs.backends), data.channels)
            if (data.action === "disconnect") {
                config.active = true
                var model = inputs.backends
                channelSupport.fliUnitDisconnected(config)
                verify(!config.active)
                compare(model.count, 0)
                compare(channelsOf(inputs.backends), data.channels)
            }
            // The choice pop-up shows the chosen channels selected.
            var selection = inputs.createInputsSelection()
            compare(selection.title, "Input channel select")
            var items = selection.grids.get(0).items
            compare(items.count, 64)
            compare(items.get(0).text, "1: " + systemManager.inputChannelBackend(0).name)
            for (var i = 0; i < 64; ++i)
                compare(items.get(i).selected, data.channels.indexOf(i) >= 0)
            selection.destroy()
        }
    }
}
