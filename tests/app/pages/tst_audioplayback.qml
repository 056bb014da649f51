import QtQuick 2.15
import QtTest 1.2
import "qrc:/"

// The audio playback page on its real backend and the unit's Playback
// Manager with two tracks in its folder.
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
    }
}
