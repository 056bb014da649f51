import QtQuick 2.15
import QtTest 1.15
import Tamarind 1.0
import TamarindComponents 1.0
import TamarindEnums 1.0
import "qrc:/"
import "qrc:/qml"

// The tool set and the library pop-up offline, hosted by a small page of
// the test's own on input 1's PEQ: reset, copy to a stereo pair, and
// storing, naming and recalling library entries reach the unit's blocks.
Item {
    id: root
    width: 1000
    height: 700

    property int input: 0
    property bool exited: false
    readonly property var copyReset: systemManager.copyResetBackend

    function exitToChannelList() { exited = true }
    function applyReset(mode) { copyReset.resetInputElement(input, mode) }
    function applyCopyTo(mode) { gridSelection.openSelection(copyReset.createInputCopyToGridSelection(input, mode)) }
    function applyCopyFrom(mode) { gridSelection.openSelection(copyReset.createInputCopyFromGridSelection(input, mode)) }
    function openLibrary(type) { library.openLibraryPopup(input, -1, -1, type, type) }

    QtObject {
        id: peqTools
        property int copyMode: ChannelCopyResetMode.CHANNEL_COPY_PEQ
        property bool showReset: true
        property bool showCopyTo: true
        property bool showCopyFrom: true
        property bool showLibrary: true
        property int libraryEntryType: LibraryEntryType.LIBRARY_ENTRY_INPUT
        property var bypassDriver: null
        property var lhsMeter: null
        property var rhsMeter: null
    }

    ChannelToolset {
        id: toolset
        x: 900
        height: 700
        host: root
        activeToolset: peqTools
    }
    LibraryPopup { id: library }
    GridSelectionTabs { id: gridSelection }

    TestCase {
        id: test
        name: "CopyLibraryForm"
        when: windowShown

        readonly property string peq1: "Parametric EQ, Input Channel 01"

        function click(item) {
            verify(item && item.visible, "clickable")
            mouseClick(item, item.width / 2, item.height / 2)
        }
        function status(block) {
            var observer = copyLibrarySupport.observer
            var before = observer.statusReplies()
            observer.requestStatus(block)
            tryVerify(function() { return observer.statusReplies() > before }, 60000)
            return observer.lastStatus()
        }
        function same(a, b) {
            if (a.byteLength !== b.byteLength)
                return false
            var x = new Uint8Array(a)
            var y = new Uint8Array(b)
            for (var i = 0; i < x.length; ++i)
                if (x[i] !== y[i])
                    return false
            return true
        }
        function diff(a, b) {
            var x = new Uint8Array(a)
            var y = new Uint8Array(b)
            var out = "len " + x.length + "/" + y.length + ":"
            for (var i = 0; i < Math.min(x.length, y.length); ++i)
                if (x[i] !== y[i])
                    out += " " + i + "=" + x[i] + "/" + y[i]
            return out
        }
        function byName(name) {
            var entries = library.entries
            for (var i = 0; i < entries.length; ++i)
                if (entries[i].name === name)
                    return i
            return -1
        }
        function typeName(text) {
            var field = findChild(library.contentItem, "libraryNameField")
            field.selectAll()
            field.remove(0, field.text.length)
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
        }
        // Sets input 1's PEQ off its defaults: its bypass flag flipped.
        function changeSource() {
            var before = status(peq1)
            var observer = copyLibrarySupport.observer
            observer.setUBYTE(peq1, 0x1002, 1)
            if (same(status(peq1), before))
                observer.setUBYTE(peq1, 0x1002, 0)
            var after = status(peq1)
            verify(!same(after, before))
            return after
        }

        function initTestCase() {
            copyLibrarySupport.clearUserLibrary()
            systemManager.runOffline()
            tryCompare(systemManager, "connectedToUnit", true, 60000)
            tryCompare(systemManager, "isBusy", false, 60000)
            var pairs = []
            for (var k = 0; k < 32; ++k)
                pairs.push(k === 1)
            systemManager.setInputsStereoConfig(pairs)
            tryVerify(function() { return systemManager.inputChannelBackend(3).isStereoRHS }, 60000)
        }
        function cleanupTestCase() {
            systemManager.disconnectFromUnit()
            tryCompare(systemManager, "connectedToUnit", false, 60000)
            compare(copyLibrarySupport.qmlWarnings(), 0)
        }

        function test_1_toolset() {
            verify(!findChild(toolset, "toolsetIn").visible)
            verify(!findChild(toolset, "toolsetLhsMeter").visible)
            click(findChild(toolset, "toolsetExit"))
            verify(root.exited)
        }

        function test_2_reset() {
            var observer = copyLibrarySupport.observer
            observer.setParameter(peq1, 12, new ArrayBuffer(0))
            var defaults = status(peq1)
            changeSource()
            click(findChild(toolset, "toolsetReset"))
            tryVerify(function() { return same(status(peq1), defaults) }, 60000)
        }

        function test_3_copyToPair() {
            var blob = changeSource()
            click(findChild(toolset, "toolsetCopyTo"))
            tryCompare(gridSelection, "opened", true, 60000)
            var inputs = gridSelection.model.grids.get(0).items
            verify(!inputs.get(3).visible)
            compare(inputs.get(0).selectable, false)
            inputs.get(2).selected = true
            click(findChild(gridSelection.contentItem, "selectionOk"))
            tryCompare(gridSelection, "visible", false, 60000)
            tryVerify(function() { return same(status("Parametric EQ, Input Channel 03"), blob) }, 60000)
            tryVerify(function() { return same(status("Parametric EQ, Input Channel 04"), blob) }, 60000)
        }

        function test_4_storeAndName() {
            // Input 1's PEQ back in, band 1 cut by 6 dB (gain at 20 of its
            // 28-byte record), so that the entry differs from input 5's.
            var observer = copyLibrarySupport.observer
            observer.setUBYTE(peq1, 0x1002, 0)
            var before = status(peq1)
            var bytes = new Uint8Array(before.slice(0))
            bytes[1 + 28 + 20] = 0xFA
            bytes[1 + 28 + 21] = 0x00
            observer.setParameter(peq1, 10, bytes.buffer)
            verify(!same(status(peq1), before))
            click(findChild(toolset, "toolsetLibrary"))
            tryCompare(library, "opened", true, 60000)
            compare(findChild(library.contentItem, "libraryTitle").text, "Input Channel Library")
            click(findChild(library.contentItem, "libraryStore"))
            var field = findChild(library.contentItem, "libraryNameField")
            tryVerify(function() { return field.activeFocus }, 60000)
            var warning = findChild(library.contentItem, "libraryNameWarning")
            var buttons = findChild(library.contentItem, "libraryNameButtons")
            var ok = findChild(buttons, "okButton")
            typeName("a/b")
            compare(warning.text, "Invalid file name")
            verify(!ok.enabled)
            waitForItemPolished(buttons.parent)
            var okWithWarning = ok.mapToItem(null, 0, 0)
            typeName("Vocal")
            compare(warning.text, "")
            verify(ok.enabled)
            // The button stays where it was while the warning showed.
            waitForItemPolished(buttons.parent)
            compare(ok.mapToItem(null, 0, 0), okWithWarning)
            keyClick(Qt.Key_Return)
            var dialog = findChild(library.contentItem, "libraryNameDialog")
            verify(dialog)
            tryCompare(dialog, "visible", false, 60000)
            var path = copyLibrarySupport.inputEntryPath("Vocal")
            tryVerify(function() { return copyLibrarySupport.exists(path) }, 60000)
            tryVerify(function() { return byName("Vocal") >= 0 }, 60000)
            // The entry holds input 1's blocks.
            compare(copyLibrarySupport.blobs(path).length, 5)
            verify(same(copyLibrarySupport.blobs(path)[4], status(peq1)))
        }

        function test_5_recallOntoInput5() {
            var path = copyLibrarySupport.inputEntryPath("Vocal")
            var blobs = copyLibrarySupport.blobs(path)
            compare(blobs.length, 5)
            // Opened again for input 5: the pop-up keeps the channel it
            // was opened for.
            library.close()
            tryCompare(library, "visible", false, 60000)
            root.input = 4
            click(findChild(toolset, "toolsetLibrary"))
            tryCompare(library, "opened", true, 60000)
            compare(library.input, 4)
            var recall = findChild(library.contentItem, "libraryRecall")
            verify(!recall.enabled)
            library.selectedIndex = byName("Vocal")
            verify(recall.enabled)
            click(recall)
            tryCompare(library, "visible", false, 60000)
            var names = ["Delay, Input Channel 05", "Gate Input Channel 05", "SCF Gate, Input Channel 05",
                         "Compressor Input Channel 05", "Parametric EQ, Input Channel 05"]
            for (var i = 0; i < names.length; ++i) {
                var name = names[i]
                var blob = blobs[i]
                tryVerify(function() { return same(status(name), blob) }, 60000, name + ": " + diff(status(name), blob))
            }
            root.input = 0
        }

        function test_6_plainTextNames() {
            if (library.opened) {
                library.close()
                tryCompare(library, "visible", false, 60000)
            }
            copyLibrarySupport.writeEntry(copyLibrarySupport.inputEntryPath("<b>x"))
            systemManager.libraryManager.UpdateEntries(LibraryEntryType.LIBRARY_ENTRY_INPUT)
            click(findChild(toolset, "toolsetLibrary"))
            tryCompare(library, "opened", true, 60000)
            var index = byName("<b>x")
            verify(index >= 0)
            var list = findChild(library.contentItem, "libraryList")
            list.positionViewAtIndex(index, ListView.Contain)
            wait(0)
            var row = findChild(list, "libraryEntry" + index)
            verify(row)
            var text = findChild(row, "libraryEntryName")
            compare(text.textFormat, Text.PlainText)
            compare(text.text, "<b>x")
            // Delete asks first, naming the entry.
            library.selectedIndex = index
            click(findChild(library.contentItem, "libraryDelete"))
            var confirm = findChild(library, "libraryConfirmDelete")
            compare(confirm.messageText, "About to delete library entry '<b>x'\n\nAre you sure?")
            confirm.ok()
            tryVerify(function() { return byName("<b>x") < 0 }, 60000)
            library.close()
        }
    }
}
