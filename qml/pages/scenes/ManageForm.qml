import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// The Manage page: presets, their crossfades, track playback and the
// scheduled events.
Item {
    id: form
    objectName: "manageForm"
    property var gridSelection: null

    Connections {
        target: systemManager
        function onConnectionStatusChanged() { bar.currentIndex = 0 }
    }

    TamarindTabBar {
        id: bar
        objectName: "manageTabBar"
        x: 10
        width: 560
        TabButton { objectName: "presetsTab"; text: "Presets" }
        TabButton { objectName: "crossfadesTab"; text: "Preset Crossfades" }
        TabButton { objectName: "playbackTab"; text: "Playback"; enabled: !systemManager.isRunningOffline }
        TabButton { objectName: "eventsTab"; text: "Events" }
    }

    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        SceneManager {
            objectName: "sceneManagerPage"
            anchors.fill: parent
            visible: bar.currentIndex === 0
            backend: systemManager.sceneManager
            gridSelection: form.gridSelection
        }
        SceneCrossfade {
            anchors.fill: parent
            visible: bar.currentIndex === 1
        }
        AudioPlayback {
            anchors.fill: parent
            visible: bar.currentIndex === 2
        }
        ScheduledEvents {
            anchors.fill: parent
            visible: bar.currentIndex === 3
            gridSelection: form.gridSelection
        }
    }
}
