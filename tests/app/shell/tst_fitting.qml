import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "qrc:/"
import "qrc:/qml"

// Offline on the in-process unit: a long text typed into each text field
// of the presets page, its external/IP dialog, the controller's configure
// dialog and the unit's network pop-up is drawn whole inside its field
// (an input whose line is taller than the room inside its paddings scrolls
// the line up and shows only the lower half of each glyph), the fields of
// a dialog lie inside it, the input and zone lists show their last column
// at the main window's minimum width, and titles and labels that lost their
// ends read whole there.
Item {
    id: root
    width: 1024
    height: 768

    // The main window's minimum width (Root.qml, MainChild.qml).
    readonly property int minimumWindowWidth: 900

    GridSelectionTabs { id: selection }
    ManageForm { id: manage; anchors.fill: parent; gridSelection: selection }
    NetworkConfig { id: network }

    TestCase {
        id: test
        name: "Fitting"
        when: windowShown

        property var controllers: null
        property var channels: null

        function find(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }
        function typeText(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i] === " " ? Qt.Key_Space : text[i])
        }
        function clickOn(item) {
            mouseClick(item, item.width / 2, item.height / 2)
        }
        // The dialog a row's field is on, opened; null for the page.
        function openDialog(name, tab) {
            var dialog = null
            if (name === "sceneExtrasDialog") {
                dialog = find(manage, name)
                clickOn(find(manage, "extrasButton"))
            } else if (name === "configureControllerDialog") {
                dialog = find(controllers, name)
                dialog.open()
            } else if (name === "networkConfig") {
                dialog = network
                dialog.open()
            }
            if (!dialog)
                return null
            tryCompare(dialog, "opened", true, 60000)
            if (tab)
                clickOn(find(dialog, tab))
            return dialog
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            // The presets page's fields take text once a preset is chosen.
            tryVerify(function() { return find(manage, "nameField").enabled }, 60000)
            var component = Qt.createComponent("qrc:/IPControllers.qml")
            compare(component.status, Component.Ready, component.errorString())
            controllers = component.createObject(root, {visible: false, width: 1024, height: 700,
                                                        hub: systemManager.ipcHub})
            verify(controllers)
        }
        function cleanupTestCase() {
            if (controllers)
                controllers.destroy()
            if (channels)
                channels.destroy()
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
        }

        function test_longTextInsideField_data() {
            return [
                { tag: "preset name", field: "nameField" },
                { tag: "preset description", field: "descriptionField" },
                { tag: "external control string", dialog: "sceneExtrasDialog", field: "midiField" },
                { tag: "IP address", dialog: "sceneExtrasDialog", tab: "ipControlTab", field: "ipAddressField" },
                { tag: "IP port", dialog: "sceneExtrasDialog", tab: "ipControlTab", field: "ipPortField" },
                { tag: "IP message", dialog: "sceneExtrasDialog", tab: "ipControlTab", field: "ipMessageField" },
                { tag: "controller name", dialog: "configureControllerDialog", field: "controllerNameEdit" },
                { tag: "controller address", dialog: "configureControllerDialog", field: "controllerAddressEdit" },
                { tag: "controller subnet", dialog: "configureControllerDialog", field: "controllerSubnetEdit" },
                { tag: "controller gateway", dialog: "configureControllerDialog", field: "controllerGatewayEdit" },
                { tag: "unit name", dialog: "networkConfig", field: "unitNameField" },
                { tag: "unit address", dialog: "networkConfig", field: "addressEdit" },
            ]
        }
        function test_longTextInsideField(data) {
            if (channels)
                channels.visible = false
            manage.visible = true
            var dialog = openDialog(data.dialog, data.tab)
            var field = find(dialog ? dialog.contentItem : manage, data.field)
            // A labelled edit draws its input inside a framed box; a text
            // field is its own input and frame.
            var input = field.inputObjectName !== undefined ? find(field, field.inputObjectName) : field
            var frame = input === field ? field : input.parent
            var original = input.text
            input.forceActiveFocus()
            input.selectAll()
            keyClick(Qt.Key_Delete)
            keyClick(Qt.Key_End)
            typeText("MWgjy Qpq Long Typed Name 1234567890")
            verify(input.text.length > 0)

            var room = input.height - input.topPadding - input.bottomPadding
            verify(input.contentHeight <= room, input.contentHeight + " px of text in " + room + " px")
            var line = input.cursorRectangle
            var top = input.mapToItem(frame, 0, line.y).y
            verify(top >= 0 && top + line.height <= frame.height,
                   "line at " + top + ".." + (top + line.height) + " in a " + frame.height + "-px field")
            if (dialog) {
                var right = frame.mapToItem(dialog.background, frame.width, 0).x
                verify(right <= dialog.background.width,
                       "right edge at " + right + " in a " + dialog.background.width + "-px dialog")
            }

            // Back as it was, so that leaving the field stores nothing new.
            input.text = original
            input.focus = false
            if (dialog) {
                dialog.close()
                tryCompare(dialog, "visible", false, 60000)
            }
        }

        // A text too long for the field shows from its start once the
        // field is left, not scrolled to where the typing ended.
        function test_longTextFromItsStartWhenLeft_data() {
            return [
                { tag: "preset description", field: "descriptionField" },
            ]
        }
        function test_longTextFromItsStartWhenLeft(data) {
            if (channels)
                channels.visible = false
            manage.visible = true
            var input = find(manage, data.field)
            var original = input.text
            input.forceActiveFocus()
            input.selectAll()
            keyClick(Qt.Key_Delete)
            typeText("Quiet Evening Background For The Dining Room")
            verify(input.positionToRectangle(0).x < 0, "typing scrolled the start out of view")
            input.focus = false
            tryVerify(function() { return input.positionToRectangle(0).x >= 0 }, 60000,
                      "the start at " + input.positionToRectangle(0).x)
            // The preset's own text back, stored as leaving the field stores.
            input.forceActiveFocus()
            input.text = original
            input.focus = false
        }

        // At the window's first width and at its smallest, each band name
        // of the analyser that shows stands apart from the next.
        function test_analyserBandNamesApart_data() {
            return [ { tag: "1024", width: 1024 }, { tag: "900", width: root.minimumWindowWidth } ]
        }
        function test_analyserBandNamesApart(data) {
            var component = Qt.createComponent("qrc:/RTAForm.qml")
            compare(component.status, Component.Ready, component.errorString())
            var form = component.createObject(root, {width: data.width, height: 600})
            verify(form)
            waitForRendering(form)
            var previous = null
            var shown = 0
            for (var i = 0; i < 31; ++i) {
                var label = findChild(form, "bandLabel" + i)
                verify(label, "band " + i)
                if (label.text === "")
                    continue
                ++shown
                var centre = label.mapToItem(form, label.width / 2, 0).x
                var left = centre - label.paintedWidth / 2
                if (previous)
                    verify(left >= previous.right + 2, label.text + " at " + left + " after " + previous.text
                           + " ending at " + previous.right)
                previous = { text: label.text, right: centre + label.paintedWidth / 2 }
            }
            verify(shown >= 16, shown + " names shown")
            form.destroy()
        }

        // The limiter's level panel holds its fader's whole travel, and its
        // gain edit lies below the fader's scale.
        function test_limiterLevelPanelHoldsItsFader() {
            var component = Qt.createComponent("qrc:/LimiterForm.qml")
            compare(component.status, Component.Ready, component.errorString())
            var form = component.createObject(root, {levelTitle: "Main Level"})
            verify(form)
            var panel = find(form, "levelPanel")
            var fader = find(form, "levelFader")
            var edit = find(form, "levelValue")
            var f = fader.mapToItem(panel, 0, 0)
            verify(f.x >= 0 && f.y >= 0 && f.x + fader.width <= panel.width && f.y + fader.height <= panel.height,
                   "fader at " + f.x + "," + f.y + " " + fader.width + "x" + fader.height + " in "
                   + panel.width + "x" + panel.height)
            verify(edit.mapToItem(panel, 0, 0).y >= f.y + fader.height)
            form.destroy()
        }

        function test_listsShowTheirLastColumn_data() {
            return [
                { tag: "inputs", tab: 0, page: "inputsForm", list: "stripList", title: "columnTitle10",
                  scrollBar: "stripScrollBar" },
                { tag: "zones", tab: 1, page: "zonesForm", list: "zoneListArea", title: "zoneTitle12",
                  scrollBar: "zoneScrollBar" },
            ]
        }
        // The "Channels" page at the window's minimum width, on tab.
        function showChannels(tab) {
            if (!channels) {
                var component = Qt.createComponent("qrc:/ChannelForm.qml")
                compare(component.status, Component.Ready, component.errorString())
                channels = component.createObject(root, {width: root.minimumWindowWidth, height: 650})
                verify(channels)
            }
            manage.visible = false
            channels.visible = true
            channels.currentTab = tab
        }

        function test_listsShowTheirLastColumn(data) {
            showChannels(data.tab)
            var page = find(channels, data.page)
            var list = find(page, data.list)
            tryCompare(list, "visible", true, 60000)
            waitForRendering(channels)
            var title = find(page, data.title)
            var right = title.mapToItem(list, title.width, 0).x
            // Fractional gaps may leave a column's edge a hair past the list's.
            verify(right <= list.width + 0.5, "last column ends at " + right + " in a " + list.width + "-px list")
            var bar = find(page, data.scrollBar)
            var listRight = list.mapToItem(channels, list.width, 0).x
            verify(listRight <= bar.mapToItem(channels, 0, 0).x, "list ends at " + listRight + " under the scroll bar")
        }

        // Labels of the "Channels" lists at the window's minimum width: the
        // Inputs strip's source of a pair whose halves are of two kinds, and
        // the Zones strip's outputs of a pair and of a zone patched to long
        // names. Each reads whole on one line in its cell, or, where it must
        // be cut, in the tool tip shown while the cell is hovered; a pair's
        // two come at one size.
        function test_labelsReadWhole_data() {
            return [
                { tag: "input pair of two kinds", tab: 0, left: [0, 4], right: [4, 0],
                  labels: ["Local Input 5/Playback 1"] },
                { tag: "input pair of two long kinds", tab: 0, left: [7, 126], right: [8, 127],
                  labels: ["I/O Port Input 127/Tandem Input 128"] },
                { tag: "zone pair 9/10", tab: 1, pair: true, labels: ["Local Output 9", "Local Output 10"] },
                // Tandem Output 128 and I/O Port Output 128 in place of Local Output 11.
                { tag: "zone output of long kinds", tab: 1, patches: [4, 10, 6, 127, 7, 127],
                  labels: ["Tandem Output 128..."] },
            ]
        }
        function namedUnder(item, name, found) {
            if (item.objectName === name)
                found.push(item)
            for (var i = 0; i < item.children.length; ++i)
                namedUnder(item.children[i], name, found)
            return found
        }
        function zonesPaired(pair) {
            var pairs = systemManager.zonesStereoConfig()
            pairs[4] = pair
            shellProbe.markSettingsCarry()
            systemManager.setZonesConfig(systemManager.numberOfZones, pairs, systemManager.zonesXOverConfig())
            tryVerify(function() { return systemManager.zonesStereoConfig()[4] === pair && !systemManager.isBusy }, 60000)
            tryVerify(function() { return shellProbe.settingsCarried() }, 60000)
        }
        function inputsPaired(pair) {
            var pairs = systemManager.inputsStereoConfig()
            pairs[2] = pair
            systemManager.setInputsStereoConfig(pairs)
            tryVerify(function() { return systemManager.inputChannelBackendsNoRHS[4].isStereoLHS === pair }, 60000)
        }
        // What a test changed on the unit, undone after it whether it passed
        // or not, and the page's width again.
        property var restore: null
        function cleanup() {
            root.width = 1024
            var undo = restore
            restore = null
            if (undo)
                undo()
        }
        function test_labelsReadWhole(data) {
            root.width = root.minimumWindowWidth
            var backend = null
            if (data.left) {
                restore = function() {
                    inputsPaired(false)
                    systemManager.inputChannelBackendsNoRHS[4].gridItemChosen(0, 0, 4)
                    systemManager.inputChannelBackendsNoRHS[5].gridItemChosen(0, 0, 5)
                }
                inputsPaired(true)
                backend = systemManager.inputChannelBackendsNoRHS[4]
                backend.gridItemChosen(0, data.left[0], data.left[1])
                backend.stereoRHSBackend.gridItemChosen(0, data.right[0], data.right[1])
                tryCompare(backend, "sourceString", data.labels[0], 60000)
            } else if (data.pair) {
                restore = function() { zonesPaired(false) }
                zonesPaired(true)
            } else {
                backend = systemManager.zoneChannelBackendsNoRHS[10]
                restore = function() {
                    backend.gridItemsChanged(3, data.patches, [true, false, false])
                    tryVerify(function() { return backend.stripOutputs[0] === "Local Output 11" }, 60000)
                }
                backend.gridItemsChanged(3, data.patches, [false, true, true])
                tryVerify(function() { return backend.stripOutputs[0] === data.labels[0] }, 60000)
            }
            showChannels(data.tab)
            // The strip of the pair or zone, once it shows the labels (the
            // lists make their strips again as the channels change).
            var name = data.tab === 0 ? "inputStrip4" : data.pair ? "zoneStrip8" : "zoneStrip10"
            var labels = []
            tryVerify(function() {
                var strip = findChild(channels, name)
                labels = strip ? namedUnder(strip, data.tab === 0 ? "sourceText" : "outputLabel", []) : []
                return labels.map(function(l) { return l.text }).join("|") === data.labels.join("|")
            }, 60000)
            waitForRendering(channels)
            var cell = labels[0].parent
            for (var i = 0; i < labels.length; ++i) {
                var label = labels[i]
                verify(label.lineCount === 1, label.text + " on " + label.lineCount + " lines")
                // A pair's labels are drawn alike.
                compare(label.fontInfo.pixelSize, labels[0].fontInfo.pixelSize,
                        label.text + " beside " + labels[0].text)
                var bottom = label.mapToItem(cell, 0, label.height).y
                verify(bottom <= cell.height, label.text + " ends at " + bottom + " in a " + cell.height + "-px cell")
                if (!label.truncated)
                    continue
                // Cut: hovered, the cell's tool tip shows it whole inside the window.
                var owner = data.tab === 0 ? label : cell
                var p = label.mapToItem(channels, label.width / 2, label.height / 2)
                // The first move only enters the list; the list follows the next.
                mouseMove(channels, p.x - 1, p.y)
                mouseMove(channels, p.x, p.y)
                tryCompare(owner.ToolTip, "visible", true, 60000)
                var tip = owner.ToolTip.toolTip
                tryCompare(tip, "opened", true, 60000)
                verify(tip.text.split("\n").indexOf(label.text) >= 0, tip.text)
                var text = tip.contentItem
                var at = text.mapToItem(null, 0, 0)
                verify(!text.truncated && text.lineCount === tip.text.split("\n").length, "tool tip cut: " + tip.text)
                verify(at.x >= 0 && at.y >= 0 && at.x + text.width <= root.width && at.y + text.height <= root.height,
                       "tool tip at " + at.x + "," + at.y + " " + text.width + "x" + text.height)
                mouseMove(channels, 1, 1)
                tryCompare(owner.ToolTip, "visible", false, 60000)
            }
        }

        // The single zones 9 to 12, patched to Local Outputs 9 to 12: their
        // outputs' labels come at one size, whole on one line.
        function test_zoneOutputLabelsOneSize() {
            root.width = root.minimumWindowWidth
            showChannels(1)
            var labels = []
            tryVerify(function() {
                labels = []
                for (var z = 8; z < 12; ++z) {
                    var strip = findChild(channels, "zoneStrip" + z)
                    var found = strip ? namedUnder(strip, "outputLabel", []) : []
                    if (found.length !== 1 || found[0].text !== "Local Output " + (z + 1))
                        return false
                    labels.push(found[0])
                }
                return true
            }, 60000)
            waitForRendering(channels)
            verify(shellProbe.grabToFile(findChild(channels, "zonesForm"), "ZoneOutputLabels"))
            for (var i = 0; i < labels.length; ++i) {
                var label = labels[i]
                verify(label.lineCount === 1 && !label.truncated, label.text + " cut or broken")
                compare(label.fontInfo.pixelSize, labels[0].fontInfo.pixelSize, label.text + " beside " + labels[0].text)
            }
        }

        // The labels of a tab bar: a tab button's content within its room,
        // or a label of the project's own not elided.
        function verifyTabsWhole(bar) {
            var tabs = bar.contentChildren
            verify(tabs.length > 0)
            for (var i = 0; i < tabs.length; ++i) {
                var label = tabs[i].contentItem
                if (label.truncated !== undefined)
                    verify(!label.truncated, "tab " + i + " cut: " + label.text)
                else
                    verify(tabs[i].implicitContentWidth <= tabs[i].availableWidth,
                           "tab " + i + " needs " + tabs[i].implicitContentWidth + " px of " + tabs[i].availableWidth)
            }
        }

        function test_titlesWhole_data() {
            return [
                { tag: "source pop-up", grid: function() {
                    return systemManager.inputChannelBackendsNoRHS[0].createSourceSelectGrid() } },
                { tag: "zone outputs pop-up", grid: function() {
                    return systemManager.zoneChannelBackendsNoRHS[0].createZoneOutputRoutingGridSelection(0) } },
                { tag: "device selection", grid: function() {
                    return systemManager.ipcHub.createIpcAvailableDevicesGrid() } },
                { tag: "crossfade tabs" },
                { tag: "zone outputs" },
            ]
        }
        function test_titlesWhole(data) {
            root.width = root.minimumWindowWidth
            if (data.grid) {
                selection.openSelection(data.grid())
                tryCompare(selection, "opened", true, 60000)
                var title = find(selection, "title")
                verify(!title.truncated, "title cut: " + title.text)
                var bar = find(selection, "tabBar")
                if (bar.visible)
                    verifyTabsWhole(bar)
                selection.close()
                tryCompare(selection, "visible", false, 60000)
            } else if (data.tag === "crossfade tabs") {
                if (channels)
                    channels.visible = false
                manage.visible = true
                verifyTabsWhole(find(manage, "crossfadeTabBar"))
            } else {
                // From zone 10 on, the number no longer fits beside the name.
                showChannels(1)
                var strip = null
                tryVerify(function() { return (strip = findChild(channels, "zoneStrip9")) !== null }, 60000)
                var label = find(strip, "outputLabel")
                compare(label.text, "Local Output 10")
                verify(!label.truncated, "output label cut")
            }
            root.width = 1024
        }
    }
}
