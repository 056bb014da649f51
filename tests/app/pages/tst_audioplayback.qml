import QtQuick 2.15
import QtTest 1.2
import "qrc:/"

// The audio playback page on its real backend and the unit's Playback
// Manager with two tracks in its folder; an upload the unit refuses is told
// and leaves the page idle.
Item {
    id: root
    width: 1000
    height: 650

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
            confirm.ok()
            pageSupport.settle()
            compare(list.model.count, 1)
            compare(systemManager.audioPlaybackBackend.trackListStrings, ["Chime.wav"])
        }

        // Another peer's upload holds the unit: the page's upload is
        // refused, the page tells so and shows no upload under way.
        function test_4_refusedUpload() {
            pageSupport.beginCountingWarnings()
            verify(pageSupport.holdUploadSlot())
            var backend = systemManager.audioPlaybackBackend
            var status = findChild(loader.item, "uploadStatus")
            var dialog = findChild(loader.item, "uploadFailedDialog")
            // What the file dialog's accept does.
            backend.uploadFiles([pageSupport.uploadFileUrl()])
            verify(status.visible)
            tryVerify(function() { pageSupport.tick(); return dialog.opened }, 60000)
            verify(dialog.messageText.indexOf("Upload failed") === 0)
            tryCompare(status, "visible", false, 60000)
            compare(backend.filesRemaining, 0)
            compare(backend.fileProgress, 0)
            pageSupport.grabToFile(root, "audioplayback_uploadfailed")
            mouseClick(findChild(dialog, "okButton"))
            tryCompare(dialog, "visible", false, 60000)
            pageSupport.releaseUploadSlot()
            compare(list().model.count, 1)
            compare(pageSupport.warningCount(), 0)
            pageSupport.endCountingWarnings()
        }
        function list() { return findChild(loader.item, "trackList") }
    }
}
