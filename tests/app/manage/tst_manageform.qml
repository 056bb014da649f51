import QtQuick 2.15
import QtTest 1.15
import "qrc:/"
import "qrc:/qml"

// The Manage page offline on the real scene-list backend: store with its
// tick, rename and back, the power-up preset, the external-control and
// custom IP dialog with its 49-byte limit (a recalled preset then sends
// its UDP message), the track dialog, a preset whose file is damaged, the
// external control or track of a locked or damaged preset refused (told and
// logged once), and one stored by another software version, which no
// dialog shows.
Item {
    id: root
    width: 900
    height: 640

    GridSelectionTabs { id: selection }

    ManageForm {
        id: form
        anchors.fill: parent
        gridSelection: selection
    }

    TestCase {
        id: test
        name: "ManageForm"
        when: windowShown

        readonly property var scenes: systemManager.sceneManager
        property var page: null

        function row(scene) { return scenes.sceneBackends.get(scene) }
        function find(name) { return findChild(form, name) }
        function clickOn(item) {
            verify(item, "item")
            mouseClick(item, item.width / 2, item.height / 2)
        }
        function choose(scene) {
            var list = find("presetList")
            list.positionViewAtIndex(scene, ListView.Center)
            wait(0)
            var delegate = list.itemAtIndex(scene)
            verify(delegate)
            clickOn(delegate)
            compare(page.chosenScene, scene)
        }
        function emptyScene(scene) {
            if (row(scene).locked) {
                row(scene).locked = false
                tryCompare(row(scene), "locked", false, 60000)
            }
            if (row(scene).hasData) {
                row(scene).deleteScene()
                tryCompare(row(scene), "hasData", false, 60000)
            }
        }
        // Rows of this run of the application's log holding fragment (the
        // log kept from an earlier run comes back as old rows).
        function logRows(fragment) {
            var rows = systemManager.eventLogLocal
            var n = 0
            for (var i = 0; i < rows.length; ++i)
                if (!rows[i].old && rows[i].text.indexOf(fragment) >= 0)
                    ++n
            return n
        }
        function typeInto(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
        }

        function initTestCase() {
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            tryVerify(function() { return sceneSupport.headersCurrent() === 500 }, 60000)
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
            page = find("sceneManagerPage")
            verify(page.visible)
            emptyScene(7)
            emptyScene(60)
        }
        function cleanupTestCase() {
            compare(sceneSupport.qmlWarnings(), 0)
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
        }

        function test_1_storeShowsTheTick() {
            choose(7)
            var delegate = find("presetList").itemAtIndex(7)
            verify(!findChild(delegate, "tickIcon").visible)
            clickOn(find("storeButton"))
            tryCompare(row(7), "hasData", true, 60000)
            tryCompare(findChild(delegate, "tickIcon"), "visible", true, 60000)
            // Storing again asks first.
            clickOn(find("storeButton"))
            var confirm = findChild(form, "presetConfirmDialog")
            tryCompare(confirm, "opened", true, 60000)
            clickOn(findChild(confirm, "cancelButton"))
            tryCompare(confirm, "visible", false, 60000)
        }

        function test_2_renameReachesTheUnitAndBack() {
            choose(7)
            var name = find("nameField")
            typeInto(name, "Lobby~")
            compare(name.text, "Lobby")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return sceneSupport.unitSceneName(7) === "Lobby" }, 60000)
            compare(findChild(find("presetList").itemAtIndex(7), "label").text, "8: Lobby")
            compare(scenes.sceneNameBackend.sceneLabelForIndex(7), "8: Lobby")
            compare(sceneSupport.sceneGridLabel(7), "8: Lobby")
            typeInto(name, "Hall")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return sceneSupport.unitSceneName(7) === "Hall" }, 60000)
            tryCompare(row(7), "name", "Hall", 60000)
        }

        // Escape puts back the last name confirmed: the typed text is not
        // stored when another preset is chosen.
        function test_2b_escapeKeepsTheConfirmedName() {
            choose(8)
            var name = find("nameField")
            typeInto(name, "Evening")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return sceneSupport.unitSceneName(8) === "Evening" }, 60000)
            name.forceActiveFocus()
            keyClick(Qt.Key_End)
            keyClick("X")
            keyClick("X")
            compare(name.text, "EveningXX")
            keyClick(Qt.Key_Escape)
            compare(name.text, "Evening")
            verify(!name.activeFocus)
            choose(7)
            compare(row(8).name, "Evening")
            compare(findChild(find("presetList").itemAtIndex(8), "label").text, "9: Evening")
            choose(8)
            compare(name.text, "Evening")
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
            compare(sceneSupport.unitSceneName(8), "Evening")
            // The description the same way.
            var description = find("descriptionField")
            typeInto(description, "Dinner")
            keyClick(Qt.Key_Return)
            tryCompare(row(8), "description", "Dinner", 60000)
            description.forceActiveFocus()
            keyClick(Qt.Key_End)
            keyClick("X")
            keyClick("X")
            compare(description.text, "DinnerXX")
            keyClick(Qt.Key_Escape)
            compare(description.text, "Dinner")
            verify(!description.activeFocus)
            choose(7)
            compare(row(8).description, "Dinner")
        }

        function test_3_powerUpPreset() {
            scenes.powerUpSceneNumber = 7
            tryVerify(function() { return sceneSupport.unitPowerUpScene() === 7 }, 60000)
            compare(find("startupPresetButton").text, "8: Hall")
            scenes.gridItemChosen(0, -1, 0)
            tryVerify(function() { return sceneSupport.unitPowerUpScene() === 0xFFFF }, 60000)
            compare(find("startupPresetButton").text, "None")
        }

        function test_4_externalAndIPControl() {
            choose(7)
            var dialog = findChild(form, "sceneExtrasDialog")
            clickOn(find("extrasButton"))
            tryCompare(dialog, "opened", true, 60000)
            var midi = findChild(dialog, "midiField")
            var ok = findChild(dialog, "okButton")
            var fifty = []
            for (var i = 0; i < 50; ++i)
                fifty.push("F8")
            midi.text = fifty.join(",")
            compare(findChild(dialog, "midiError").text, "External Control String exceeded maximum byte length of 49")
            verify(!ok.enabled)
            midi.text = fifty.slice(0, 49).join(",")
            compare(findChild(dialog, "midiError").text, "")
            typeInto(midi, "F0 7E 05")

            clickOn(findChild(dialog, "ipControlTab"))
            var message = findChild(dialog, "ipMessageField")
            message.text = fifty.join(" ")
            compare(findChild(dialog, "ipError").text, "Custom IP String exceeded maximum byte length of 49")
            verify(!ok.enabled)
            message.text = "41 42 43"
            verify(!ok.enabled) // the message needs an address and a port
            findChild(dialog, "ipMode").currentIndex = 1
            typeInto(findChild(dialog, "ipAddressField"), "127.0.0.1")
            var port = sceneSupport.listen()
            typeInto(findChild(dialog, "ipPortField"), String(port))
            verify(ok.enabled)
            clickOn(ok)
            tryCompare(dialog, "visible", false, 60000)
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)

            // Fetched back from the stored preset.
            midi.text = ""
            clickOn(find("extrasButton"))
            tryCompare(dialog, "opened", true, 60000)
            compare(midi.text, "F0,7E,05")
            compare(findChild(dialog, "ipMessageField").text, "41,42,43")
            compare(findChild(dialog, "ipAddressField").text, "127.0.0.1")
            compare(findChild(dialog, "ipPortField").text, String(port))
            compare(findChild(dialog, "ipMode").currentIndex, 1)
            clickOn(findChild(dialog, "cancelButton"))
            tryCompare(dialog, "visible", false, 60000)

            // Recalling the preset sends the message.
            clickOn(find("recallButton"))
            tryVerify(function() { return sceneSupport.received("ABC") }, 60000)
            tryCompare(scenes, "lastSceneNumberRecalled", 7, 60000)
            tryCompare(findChild(find("presetList").itemAtIndex(7), "recalledIcon"), "visible", true, 60000)
        }

        function test_5_trackDialog() {
            choose(7)
            var dialog = findChild(form, "trackPlaybackDialog")
            clickOn(find("trackButton"))
            tryCompare(dialog, "opened", true, 60000)
            compare(findChild(dialog, "trackChoiceButton").text, "None")
            verify(!findChild(dialog, "trackMode").visible)
            // With no tracks on the unit the chooser still offers "Select
            // None", which clears a track chosen before.
            compare(systemManager.audioPlaybackBackend.trackList.count, 0)
            scenes.gridItemChosen(1, 5, 0)
            compare(dialog.track, 5)
            clickOn(findChild(dialog, "trackChoiceButton"))
            tryCompare(selection, "opened", true, 60000)
            var none = findChild(selection, "topLevelButton")
            verify(none.visible)
            compare(none.text, "Select None")
            clickOn(none)
            tryCompare(selection, "visible", false, 60000)
            compare(dialog.track, 0)
            compare(findChild(dialog, "trackChoiceButton").text, "None")
            clickOn(findChild(dialog, "okButton"))
            tryCompare(dialog, "visible", false, 60000)
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
            compare(scenes.playbackTrackForScene, 0)
        }

        function test_6_lockAndDelete() {
            choose(7)
            clickOn(find("lockBox"))
            tryCompare(row(7), "locked", true, 60000)
            verify(!find("storeButton").enabled)
            verify(!find("deleteButton").enabled)
            verify(!find("nameField").enabled)
            clickOn(find("lockBox"))
            tryCompare(row(7), "locked", false, 60000)
            clickOn(find("deleteButton"))
            var confirm = findChild(form, "presetConfirmDialog")
            tryCompare(confirm, "opened", true, 60000)
            compare(findChild(confirm, "message").text, "Delete Preset 8 - are you sure?")
            clickOn(findChild(confirm, "okButton"))
            tryCompare(row(7), "hasData", false, 60000)
            tryCompare(confirm, "visible", false, 60000)
        }

        // A preset whose file the unit finds damaged (emptied or cut behind
        // its back) shows as damaged: a rename or recall of it is refused
        // and told once, and no name, tick or recall mark shows. It can
        // still be deleted.
        function test_7_damagedPreset_data() {
            return [
                { tag: "rename, empty file", action: "rename", cut: false, told: "Preset 62 was not renamed" },
                { tag: "recall, cut file", action: "recall", cut: true, told: "Preset 62 was not recalled" }
            ]
        }
        function test_7_damagedPreset(data) {
            var scene = 61
            emptyScene(scene)
            choose(scene)
            var delegate = find("presetList").itemAtIndex(scene)
            clickOn(find("storeButton"))
            tryCompare(row(scene), "hasData", true, 60000)
            var name = find("nameField")
            typeInto(name, "Sixty")
            keyClick(Qt.Key_Return)
            tryVerify(function() { return sceneSupport.unitSceneName(scene) === "Sixty" }, 60000)
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
            compare(findChild(delegate, "label").text, "62: Sixty")
            var recalled = scenes.lastSceneNumberRecalled
            var told = sceneSupport.dialogs().length

            verify(sceneSupport.damageSceneFile(scene, data.cut))
            if (data.action === "rename") {
                typeInto(name, "Six")
                keyClick(Qt.Key_Return)
            } else {
                clickOn(find("recallButton"))
            }
            tryCompare(row(scene), "damaged", true, 60000)
            tryCompare(findChild(delegate, "label"), "text", "62: (damaged)", 60000)
            tryVerify(function() { return sceneSupport.dialogs().length === told + 1 }, 60000)
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
            compare(sceneSupport.dialogs().slice(told), [data.told])
            verify(!findChild(delegate, "tickIcon").visible)
            verify(!findChild(delegate, "recalledIcon").visible)
            // The row may have shown the damage before the refused name was
            // sent (a header fetched after the file was cut): the name goes
            // when the header fetched after the refusal comes back.
            tryCompare(name, "text", "", 60000)
            compare(name.placeholderText, "(damaged)")
            compare(scenes.lastSceneNumberRecalled, recalled)

            clickOn(find("deleteButton"))
            var confirm = findChild(form, "presetConfirmDialog")
            tryCompare(confirm, "opened", true, 60000)
            compare(findChild(confirm, "message").text, "Delete Preset 62 - are you sure?")
            clickOn(findChild(confirm, "okButton"))
            tryCompare(confirm, "visible", false, 60000)
            tryCompare(row(scene), "damaged", false, 60000)
            tryCompare(findChild(delegate, "label"), "text", "62: ", 60000)
            verify(!sceneSupport.sceneFileExists(scene))
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
            compare(sceneSupport.dialogs().slice(told), [data.told])
        }

        // The unit refuses the external control or track of a locked or
        // damaged preset: the dialog's OK is told once, and the row shows
        // the preset as the unit holds it.
        function test_8_refusedExtras_data() {
            return [
                { tag: "external control, locked", dialog: "sceneExtrasDialog", button: "extrasButton",
                  damaged: false, told: "The external control of preset 63 was not stored",
                  logged: "add of the external control of preset 63 refused" },
                { tag: "track, damaged", dialog: "trackPlaybackDialog", button: "trackButton",
                  damaged: true, told: "The playback track of preset 63 was not stored",
                  logged: "add of the track of preset 63 refused" }
            ]
        }
        function test_8_refusedExtras(data) {
            var scene = 62
            emptyScene(scene)
            choose(scene)
            var delegate = find("presetList").itemAtIndex(scene)
            clickOn(find("storeButton"))
            tryCompare(row(scene), "hasData", true, 60000)
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
            if (data.damaged) {
                // Another preset stored next, so that the unit reads this
                // one from its file, which is then damaged.
                emptyScene(scene + 1)
                choose(scene + 1)
                clickOn(find("storeButton"))
                tryCompare(row(scene + 1), "hasData", true, 60000)
                tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
                verify(sceneSupport.damageSceneFile(scene, false))
                choose(scene)
            } else {
                clickOn(find("lockBox"))
                tryCompare(row(scene), "locked", true, 60000)
            }
            var told = sceneSupport.dialogs().length

            var dialog = findChild(form, data.dialog)
            clickOn(find(data.button))
            tryCompare(dialog, "opened", true, 60000)
            if (data.button === "extrasButton")
                typeInto(findChild(dialog, "midiField"), "F0 01")
            clickOn(findChild(dialog, "okButton"))
            tryCompare(dialog, "visible", false, 60000)
            tryVerify(function() { return sceneSupport.dialogs().length > told }, 60000)
            tryVerify(function() { return sceneSupport.activeRequest() === 0
                                          && sceneSupport.headersCurrent() === 500 }, 60000)
            compare(sceneSupport.dialogs().slice(told), [data.told])
            // One error row in the Logs for the one OK.
            var marker = "refused extras " + data.tag
            sceneSupport.logMarker(marker)
            tryVerify(function() { return logRows(marker) === 1 }, 60000)
            compare(logRows(data.logged), 1)
            if (data.damaged) {
                tryCompare(findChild(delegate, "label"), "text", "63: (damaged)", 60000)
                row(scene).deleteScene()
                tryCompare(row(scene), "damaged", false, 60000)
                emptyScene(scene + 1)
            } else {
                verify(row(scene).locked)
                clickOn(find("lockBox"))
                tryCompare(row(scene), "locked", false, 60000)
                emptyScene(scene)
            }
        }

        // Preset 66's external control or track was stored in a form this
        // manager cannot read (another version): the user is told, and no
        // dialog opens, with preset 65's values or any others.
        function test_9_unreadableExtras_data() {
            return [
                { tag: "external control", dialog: "sceneExtrasDialog", button: "extrasButton",
                  object: "Scene Custom MIDI",
                  told: "The external control of preset 66 cannot be read by this manager" },
                { tag: "track", dialog: "trackPlaybackDialog", button: "trackButton", object: "Playback Manager",
                  told: "The playback track of preset 66 cannot be read by this manager" }
            ]
        }
        function test_9_unreadableExtras(data) {
            var dialog = findChild(form, data.dialog)
            // B (65) first, so that the unit reads it back from its file.
            var values = [[65, "F0 01", 9], [64, "AA", 5]]
            for (var i = 0; i < values.length; ++i) {
                var scene = values[i][0]
                emptyScene(scene)
                choose(scene)
                clickOn(find("storeButton"))
                tryCompare(row(scene), "hasData", true, 60000)
                tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
                clickOn(find(data.button))
                tryCompare(dialog, "opened", true, 60000)
                if (data.button === "extrasButton")
                    typeInto(findChild(dialog, "midiField"), values[i][1])
                else
                    scenes.gridItemChosen(1, values[i][2], 0)
                clickOn(findChild(dialog, "okButton"))
                tryCompare(dialog, "visible", false, 60000)
                tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
            }
            verify(sceneSupport.setStoredStatusVersion(65, data.object, 2))
            // A's dialog shows A's values.
            clickOn(find(data.button))
            tryCompare(dialog, "opened", true, 60000)
            if (data.button === "extrasButton")
                compare(findChild(dialog, "midiField").text, "AA")
            else
                compare(dialog.track, 5)
            clickOn(findChild(dialog, "cancelButton"))
            tryCompare(dialog, "visible", false, 60000)

            var told = sceneSupport.dialogs().length
            choose(65)
            clickOn(find(data.button))
            tryVerify(function() { return sceneSupport.dialogs().length > told }, 60000)
            tryVerify(function() { return sceneSupport.activeRequest() === 0 }, 60000)
            wait(0)
            compare(sceneSupport.dialogs().slice(told), [data.told])
            verify(!dialog.visible)
            emptyScene(64)
            emptyScene(65)
        }
    }
}
