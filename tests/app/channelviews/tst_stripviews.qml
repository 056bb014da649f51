import QtQuick 2.15
import QtTest 1.15
import Tamarind 1.0
import TamarindComponents 1.0
import "qrc:/"

// The channel strip views and the name editor offline, on the real
// backends: what they show for each kind of channel, and what their
// controls send to the unit and take back from it.
Item {
    id: root
    width: 1200
    height: 900

    Component { id: stripComponent; ChannelStrip {} }
    Component { id: levelComponent; LevelForm { x: 300 } }
    Component { id: linesComponent; ChannelLines { width: 60; height: 44 } }
    Component { id: nameComponent; NameColourEdit { x: 20; y: 20 } }
    Component {
        id: plainDriver
        QtObject {
            property string name: ""
            property int colourIndex: 0
        }
    }

    TestCase {
        id: test
        name: "StripViews"
        when: windowShown

        readonly property string names: "Input Channel Name Colour Manager"
        readonly property int summaryGroup: 6

        function lastOf(list) { return list.length > 0 ? list[list.length - 1] : undefined }
        function click(item) {
            var p = item.mapToItem(root, item.width / 2, item.height / 2)
            mouseClick(root, p.x, p.y)
        }
        function typeText(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            // 12 zones: 2/3 and 4/5 paired, the pair 4/5 with 3 ways.
            channelSupport.useZones(12, [2, 4], [4, 3, 5, 3])
            channelSupport.pairInputs([])
            tryVerify(function() {
                var z2 = systemManager.zoneChannelBackend(2)
                var z4 = systemManager.zoneChannelBackend(4)
                var in1 = systemManager.inputChannelBackend(1)
                return systemManager.numberOfZones === 12 && !systemManager.isBusy && z2.isStereoLHS
                       && z4.isStereoLHS && z4.numberOfXOvers === 3 && !in1.isStereoRHS
            }, 60000)
            tryVerify(function() { return channelSupport.settingsCarried() }, 60000)
            var observer = channelSupport.observer
            observer.subscribe("Mixer", 0x7285)
            observer.subscribe(names, 4096 + 3)
            observer.subscribe(names, 4160 + 3)
            tryVerify(function() { return channelSupport.builderIdle() }, 60000)
            // Input 1 alone in a control group, so that it has a summary.
            systemManager.groupBackend(summaryGroup).gridItemsChosen(0, [1])
            tryVerify(function() { return systemManager.inputChannelBackend(1).groupGainSummary !== ""
                                          && systemManager.inputChannelBackend(0).groupGainSummary === "" }, 60000)
        }
        function cleanupTestCase() {
            systemManager.groupBackend(summaryGroup).gridItemsChosen(0, [])
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            compare(channelSupport.qmlWarnings(), 0)
        }

        // view: "strip" (ChannelStrip), "level" (LevelForm) or "lines"
        // (ChannelLines); the row's channel is made by a function, as the
        // backends exist only once the unit is running.
        function test_views_data() {
            var m = systemManager
            return [
                { tag: "zone 13 of 12", view: "strip", channel: function() { return m.zoneChannelBackend(12) },
                  shown: false },
                { tag: "crosspoint into zone 13 of 12", view: "strip",
                  channel: function() { return m.zoneInputCrossBackend(12, 0) }, shown: false },
                { tag: "zone-by-zone crosspoint from zone 13 of 12", view: "strip",
                  channel: function() { return m.zoneZoneCrossBackend(0, 12) }, shown: false },
                { tag: "pair's left zone", view: "strip", channel: function() { return m.zoneChannelBackend(2) },
                  shown: true, header: function(c) { return "3/4\n" + c.name } },
                { tag: "pair's right zone", view: "strip", channel: function() { return m.zoneChannelBackend(3) },
                  shown: false },
                { tag: "crosspoint showing its paired zone", view: "strip", showInput: false,
                  channel: function() { return m.zoneInputCrossBackend(2, 0) }, shown: true,
                  header: function(c) { return "3/4\n" + c.zoneName } },
                { tag: "crosspoint showing the right zone", view: "strip", showInput: false,
                  channel: function() { return m.zoneInputCrossBackend(3, 0) }, shown: false },
                { tag: "restricted, not routed", view: "strip", restricted: true, routed: false,
                  channel: function() { return m.zoneInputCrossBackend(1, 5) }, shown: false },
                { tag: "restricted, routed", view: "strip", restricted: true, routed: true,
                  channel: function() { return m.zoneInputCrossBackend(1, 5) }, shown: true,
                  header: function(c) { return "6\n" + c.name } },
                { tag: "input without summary", view: "strip", channel: function() { return m.inputChannelBackend(0) },
                  shown: true, marker: false, header: function(c) { return "1\n" + c.name } },
                { tag: "input with summary", view: "strip", channel: function() { return m.inputChannelBackend(1) },
                  shown: true, marker: true },
                { tag: "zone-by-zone crosspoint", view: "strip",
                  channel: function() { return m.zoneZoneCrossBackend(1, 0) }, shown: true, marker: false },
                { tag: "group", view: "strip", channel: function() { return m.groupBackend(0) }, shown: true,
                  marker: false, header: function(c) { return "1\n" + c.name } },
                { tag: "level, input without summary", view: "level",
                  channel: function() { return m.inputChannelBackend(0) }, marker: false, summary: false },
                { tag: "level, input with summary", view: "level",
                  channel: function() { return m.inputChannelBackend(1) }, marker: true, summary: true },
                { tag: "level, group", view: "level", channel: function() { return m.groupBackend(0) },
                  marker: false, summary: false },
                { tag: "lines, left zone with 3 ways", view: "lines", xovers: true,
                  channel: function() { return m.zoneChannelBackend(4) }, lines: 8, lineHeight: 1 },
                { tag: "lines, mono zone without ways", view: "lines", xovers: true,
                  channel: function() { return m.zoneChannelBackend(0) }, lines: 1, lineHeight: 2 },
                { tag: "lines, pair's left zone", view: "lines", xovers: false,
                  channel: function() { return m.zoneChannelBackend(2) }, lines: 2, lineHeight: 2 },
                { tag: "lines, no channel", view: "lines", xovers: false,
                  channel: function() { return null }, lines: 1, lineHeight: 2 }
            ]
        }
        function test_views(data) {
            var channel = data.channel()
            if (data.routed !== undefined) {
                channel.assignSwitchDriver.value = data.routed
                tryVerify(function() { return channel.assignSwitchDriver.value === data.routed }, 60000)
            }
            if (data.view === "strip") {
                var strip = createTemporaryObject(stripComponent, root, {
                    channel: channel, restrictionActive: !!data.restricted,
                    showInputIfCross: data.showInput === undefined ? true : data.showInput })
                compare(strip.visible, data.shown)
                if (data.header)
                    compare(findChild(strip, "stripHeaderText").text, data.header(channel))
                if (data.marker !== undefined)
                    compare(findChild(strip, "stripFader").totalGainDriver !== null, data.marker)
            } else if (data.view === "level") {
                var level = createTemporaryObject(levelComponent, root, { channel: channel })
                compare(findChild(level, "levelFader").totalGainDriver !== null, data.marker)
                compare(findChild(level, "groupSummary").visible, data.summary)
            } else {
                var lines = createTemporaryObject(linesComponent, root, { channel: channel, useXOvers: data.xovers })
                compare(lines.numberOfLines, data.lines)
                var drawn = findChild(lines, "lineItems")
                compare(drawn.count, data.lines)
                compare(drawn.lineHeight, data.lineHeight)
            }
        }

        function test_groupStripMute() {
            var group = systemManager.groupBackend(5)
            var strip = createTemporaryObject(stripComponent, root, { channel: group })
            var mute = findChild(strip, "stripMute")
            // Start from off, seen at the unit (a user would click again).
            if (group.muteSwitchDriver.value)
                click(mute)
            tryVerify(function() { return !mute.value && lastOf(channelSupport.observer.receivedUBYTE(0x7285)) !== 1 },
                      60000)
            click(mute)
            tryVerify(function() { return lastOf(channelSupport.observer.receivedUBYTE(0x7285)) === 1 }, 60000)
            verify(mute.value)
            channelSupport.observer.setUBYTE("Mixer", 0x7285, 0)
            tryCompare(mute, "value", false, 60000)
        }

        function test_nameEditor() {
            var input = systemManager.inputChannelBackend(3)
            input.name = "In4"
            input.colourIndex = 0
            tryVerify(function() { return input.name === "In4" && input.colourIndex === 0 }, 60000)
            var edit = createTemporaryObject(nameComponent, root, { driver: input })
            var field = findChild(edit, "nameInput")
            compare(field.text, "In4")
            click(field)
            verify(field.activeFocus)
            field.selectAll()
            // Each step reaches the unit (at a typist's pace: the hub sends
            // on its tick).
            var typed = "Lect"
            for (var i = 0; i < typed.length; ++i) {
                keyClick(typed[i])
                var step = typed.substring(0, i + 1)
                tryVerify(function() { return lastOf(channelSupport.namesReceived(4099)) === step }, 60000)
            }
            compare(input.name, "Lect")
            // Outside the set, and past 8 characters, nothing changes.
            channelSupport.typeCharacter(field, "\u00e9")
            compare(field.text, "Lect")
            typeText("ure1Z")
            compare(field.text, "Lecture1")
            tryVerify(function() { return lastOf(channelSupport.namesReceived(4099)) === "Lecture1" }, 60000)
            // Escape puts back the name the field had when the edit began,
            // and sends it.
            keyClick(Qt.Key_Escape)
            verify(!field.activeFocus)
            compare(field.text, "In4")
            tryVerify(function() { return lastOf(channelSupport.namesReceived(4099)) === "In4" }, 60000)
            // A name confirmed with Enter is what a later Escape goes back to.
            click(field)
            field.selectAll()
            typeText("Desk")
            keyClick(Qt.Key_Return)
            verify(!field.activeFocus)
            tryVerify(function() { return lastOf(channelSupport.namesReceived(4099)) === "Desk" }, 60000)
            click(field)
            field.selectAll()
            typeText("Zz")
            keyClick(Qt.Key_Escape)
            compare(field.text, "Desk")
            tryVerify(function() { return lastOf(channelSupport.namesReceived(4099)) === "Desk" }, 60000)

            click(findChild(edit, "colourSquare4"))
            tryVerify(function() { return lastOf(channelSupport.observer.receivedUBYTE(4163)) === 4 }, 60000)
            compare(input.colourIndex, 4)
            compare(findChild(edit, "colourSquare4").border.width, 4)
            compare(findChild(edit, "colourSquare0").border.width, 1)

            // Another client's name shows as it is, markup and all.
            channelSupport.sendName(names, 4099, "<b>X</b>")
            tryCompare(field, "text", "<b>X</b>", 60000)
            var strip = createTemporaryObject(stripComponent, root, { x: 600, channel: input })
            tryCompare(findChild(strip, "stripHeaderText"), "text", "4\n<b>X</b>", 60000)
            input.name = "In4"
        }

        // A source name may take 16 bytes of UTF-8: "£" takes two, so it is
        // refused after 15 characters where a letter is not.
        function test_sourceNameBytes_data() {
            return [
                { tag: "letter after 15", typed: "abcdefghijklmnoa", shown: "abcdefghijklmnoa" },
                { tag: "pound after 15", typed: "abcdefghijklmno\u00a3", shown: "abcdefghijklmno" },
                { tag: "pound first", typed: "\u00a3bcdefghijklmnop", shown: "\u00a3bcdefghijklmno" },
                { tag: "channel name, pound at 8", typed: "abcdefg\u00a3x", shown: "abcdefg\u00a3", channel: true }
            ]
        }
        function test_sourceNameBytes(data) {
            var driver = createTemporaryObject(plainDriver, root)
            var edit = createTemporaryObject(nameComponent, root, { driver: driver, isSourceName: !data.channel })
            var field = findChild(edit, "nameInput")
            click(field)
            typeText(data.typed)
            compare(field.text, data.shown)
            compare(driver.name, data.shown)
        }
    }
}
