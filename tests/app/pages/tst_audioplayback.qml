import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.2
import "qrc:/"

// The audio playback page on its real backend and the unit's Playback
// Manager with two tracks in its folder; an upload the unit refuses is told
// with the unit's cause and leaves the page idle; while an upload runs, the
// track list's buttons that would disturb it are off.
Item {
    id: root
    width: 1024
    height: 768

    QtObject {
        id: systemManager
        property bool connectedToUnit: true
        property var audioPlaybackBackend: null
        signal forceCloseAllPopups()
    }

    Loader { id: loader; anchors.fill: parent; active: false; sourceComponent: AudioPlayback {} }

    TestCase {
        name: "AudioPlayback"
        when: windowShown

        function initTestCase() {
            systemManager.audioPlaybackBackend = pageSupport.playbackBackend()
            loader.active = true
            pageSupport.settle()
        }

        function test_1_tracksAndStart() {
            var list = findChild(loader.item, "trackList")
            compare(list.model.count, 2)
            // The first row is chosen as soon as the list has rows.
            compare(list.currentIndex, 0)
            var start = findChild(loader.item, "startButton")
            verify(start.enabled)
            start.clicked()
            pageSupport.settle()
            // Channel 0, track 3.
            compare(pageSupport.takeStartRequests(), [[0, 0, 3]])
            verify(findChild(loader.item, "usedText").text.indexOf("Used") > 0)
        }

        function test_2_splitMono() {
            var box = findChild(loader.item, "splitMonoBox")
            mouseClick(box)
            pageSupport.settle()
            verify(systemManager.audioPlaybackBackend.splitMono)
            verify(pageSupport.unitSplitMono())
        }

        function test_3_deleteTrack() {
            var list = findChild(loader.item, "trackList")
            list.currentIndex = 1
            findChild(loader.item, "deleteButton").clicked()
            var confirm = findChild(loader.item, "deleteOneDialog")
            tryCompare(confirm, "opened", true, 60000)
            compare(confirm.messageText, "Delete track?")
            // What its OK button does.
            confirm.close()
            confirm.ok()
            tryCompare(confirm, "visible", false, 60000)
            pageSupport.settle()
            compare(list.model.count, 1)
            compare(systemManager.audioPlaybackBackend.trackListStrings, ["Chime.wav"])
        }

        function buttonsEnabled() {
            return ["uploadButton", "deleteButton", "deleteAllButton"].map(function(name) {
                return findChild(loader.item, name).enabled
            })
        }

        // Another peer's upload holds the unit: the page's upload is
        // refused, the page tells so with the unit's cause and shows no
        // upload under way.
        function test_4_refusedUpload() {
            pageSupport.beginCountingWarnings()
            verify(pageSupport.holdUploadSlot())
            var backend = systemManager.audioPlaybackBackend
            var status = findChild(loader.item, "uploadStatus")
            var dialog = findChild(loader.item, "uploadFailedDialog")
            compare(buttonsEnabled(), [true, true, true])
            // What the file dialog's accept does.
            backend.uploadFiles([pageSupport.uploadFileUrl()])
            verify(status.visible)
            compare(buttonsEnabled(), [false, false, false])
            tryVerify(function() { pageSupport.tick(); return dialog.opened }, 60000)
            compare(dialog.messageText,
                    "Upload failed: the unit refused Gong.wav. Cause: another upload is in progress.")
            tryCompare(status, "visible", false, 60000)
            compare(buttonsEnabled(), [true, true, true])
            compare(backend.filesRemaining, 0)
            compare(backend.fileProgress, 0)
            // The dialog lies in the window's overlay, above the page.
            verify(pageSupport.grabToFile(root.Window.contentItem, "audioplayback_uploadfailed"))
            mouseClick(findChild(dialog, "okButton"))
            tryCompare(dialog, "visible", false, 60000)
            pageSupport.releaseUploadSlot()
            compare(list().model.count, 1)
            compare(pageSupport.warningCount(), 0)
            pageSupport.endCountingWarnings()
        }

        // While an upload runs, clicks on the buttons that would disturb it
        // do nothing; once it is whole they work again.
        function test_5_buttonsWhileUploading() {
            pageSupport.beginCountingWarnings()
            var backend = systemManager.audioPlaybackBackend
            var deleteAll = findChild(loader.item, "deleteAllButton")
            var deleteAllDialog = findChild(loader.item, "deleteAllDialog")
            var deleteOne = findChild(loader.item, "deleteButton")
            var deleteOneDialog = findChild(loader.item, "deleteOneDialog")
            backend.uploadFiles([pageSupport.uploadFileUrl()])
            verify(backend.uploading)
            compare(buttonsEnabled(), [false, false, false])
            mouseClick(deleteAll)
            mouseClick(deleteOne)
            wait(0)
            verify(!deleteAllDialog.visible)
            verify(!deleteOneDialog.visible)
            tryVerify(function() { pageSupport.tick(); return list().model.count === 2 }, 60000)
            tryCompare(backend, "uploading", false, 60000)
            compare(buttonsEnabled(), [true, true, true])
            mouseClick(deleteAll)
            tryCompare(deleteAllDialog, "opened", true, 60000)
            deleteAllDialog.close()
            tryCompare(deleteAllDialog, "visible", false, 60000)
            compare(list().model.count, 2)
            compare(pageSupport.warningCount(), 0)
            pageSupport.endCountingWarnings()
        }
        function list() { return findChild(loader.item, "trackList") }
    }
}
