import QtQuick 2.15
import QtQuick.Controls 2.15
import Tamarind 1.0
import TamarindComponents 1.0

// The unit's track library and its three playback slots: upload, delete,
// start a track, pause, resume and stop, split mono.
Item {
    id: page
    property var interfaceObject: (typeof systemManager !== "undefined" && systemManager
                                   && systemManager.connectedToUnit) ? systemManager.audioPlaybackBackend : null
    readonly property var tracks: interfaceObject ? interfaceObject.trackList : null
    readonly property int trackCount: tracks ? tracks.count : 0
    readonly property bool splitMono: interfaceObject ? interfaceObject.splitMono : false
    // An upload under way: what would disturb it waits until it has ended.
    readonly property bool uploading: interfaceObject ? interfaceObject.uploading : false
    property bool mono1Chosen: true

    implicitWidth: 900
    implicitHeight: 600

    function kBytesText(kb) {
        if (kb < 700)
            return kb + " kB"
        if (kb < 700 * 1024)
            return (kb / 1024).toFixed(1) + " MB"
        return (kb / (1024 * 1024)).toFixed(1) + " GB"
    }
    function selectedId() {
        var item = (tracks && trackList.currentIndex >= 0) ? tracks.get(trackList.currentIndex) : null
        return item ? item.uniqueIndex : -1
    }

    Connections {
        target: (typeof systemManager !== "undefined") ? systemManager : null
        ignoreUnknownSignals: true
        function onForceCloseAllPopups() { fileDialog.close() }
    }
    Connections {
        target: page.interfaceObject
        ignoreUnknownSignals: true
        function onNotEnoughSpace() { noSpaceDialog.open() }
        function onUploadFailed(text) {
            uploadFailedDialog.messageText = text
            uploadFailedDialog.open()
        }
    }

    // ----------------------------------------------------------- left half
    // Both halves keep a margin from the page's edges.
    readonly property int margin: 12

    Column {
        id: left
        x: page.margin
        y: page.margin
        width: parent.width / 2 - 20 - page.margin
        spacing: 10

        Text {
            text: "Available tracks"
            color: "white"; font.pixelSize: 20
        }

        TamarindListBox {
            id: trackList
            objectName: "trackList"
            width: parent.width
            height: 300
            model: page.tracks
            onCountChanged: if (count > 0 && currentIndex < 0) currentIndex = 0
            readonly property int count: page.trackCount
            delegate: Item {
                width: trackList.itemWidth
                height: 30
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: 60
                        text: model.uniqueIndex + ":"
                        color: "white"; font.pixelSize: 16
                    }
                    Text {
                        width: trackList.itemWidth - 60
                        text: model.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: "white"; font.pixelSize: 16
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: trackList.currentIndex = index
                }
            }
        }

        Column {
            visible: page.interfaceObject ? page.interfaceObject.connectedToRemote : false
            width: parent.width
            spacing: 4
            Rectangle {
                width: parent.width; height: 6
                color: TamarindEnums.plainDark
                Rectangle {
                    readonly property int used: page.interfaceObject ? page.interfaceObject.kBytesUsed : 0
                    readonly property int free: page.interfaceObject ? page.interfaceObject.kBytesFree : 0
                    height: parent.height
                    width: (used + free) > 0 ? parent.width * used / (used + free) : 0
                    color: TamarindEnums.tintBright
                }
            }
            Row {
                spacing: 20
                Text {
                    objectName: "usedText"
                    text: page.kBytesText(page.interfaceObject ? page.interfaceObject.kBytesUsed : 0) + " Used"
                    color: TamarindEnums.plainMid; font.pixelSize: 14
                }
                Text {
                    objectName: "freeText"
                    text: page.kBytesText(page.interfaceObject ? page.interfaceObject.kBytesFree : 0) + " Free"
                    color: TamarindEnums.plainMid; font.pixelSize: 14
                }
            }
        }

        Row {
            spacing: 10
            TamarindButton {
                objectName: "uploadButton"
                width: Math.min(140, (left.width - 20) / 3); height: 40
                text: "Upload Tracks"
                enabled: (page.interfaceObject ? page.interfaceObject.connectedToRemote : false) && !page.uploading
                onClicked: fileDialog.open()
            }
            TamarindButton {
                objectName: "deleteButton"
                width: Math.min(140, (left.width - 20) / 3); height: 40
                text: "Delete Track"
                enabled: trackList.currentIndex >= 0 && page.trackCount > 0 && !page.uploading
                onClicked: deleteOneDialog.open()
            }
            TamarindButton {
                objectName: "deleteAllButton"
                width: Math.min(140, (left.width - 20) / 3); height: 40
                text: "Delete All Tracks"
                enabled: page.trackCount > 0 && !page.uploading
                onClicked: deleteAllDialog.open()
            }
        }

        Column {
            objectName: "uploadStatus"
            width: parent.width
            spacing: 4
            readonly property real progress: page.interfaceObject ? page.interfaceObject.fileProgress : 0
            readonly property int remaining: page.interfaceObject ? page.interfaceObject.filesRemaining : 0
            visible: remaining > 0 || progress !== 0
            ProgressBar {
                width: parent.width
                value: parent.progress
                visible: parent.progress !== 0
            }
            Text {
                text: "Uploading track. " + (parent.remaining > 0
                      ? parent.remaining + (parent.remaining === 1 ? " more track to upload." : " more tracks to upload.")
                      : "")
                color: "white"; font.pixelSize: 14
            }
        }
    }

    // ---------------------------------------------------------- right half
    Column {
        anchors.left: left.right
        anchors.leftMargin: 40
        anchors.top: left.top
        width: parent.width / 2 - 20 - page.margin
        spacing: 12

        TamarindButton {
            objectName: "startButton"
            width: 200; height: 40
            text: "Start Selected Track"
            enabled: trackList.currentIndex >= 0 && page.trackCount > 0
                     && !(page.interfaceObject && page.interfaceObject.currentlyPlayingMaximum)
            onClicked: if (page.interfaceObject) page.interfaceObject.startPlayingTrack(page.mono1Chosen ? 0 : 1, page.selectedId())
        }

        CheckBox {
            id: splitMonoBox
            objectName: "splitMonoBox"
            text: "Split Mono"
            checked: page.splitMono
            onToggled: {
                if (!page.interfaceObject)
                    return
                if (page.interfaceObject.currentlyPlayingCount > 0) {
                    splitMonoConfirm.requested = checked
                    splitMonoConfirm.open()
                } else {
                    page.interfaceObject.splitMono = checked
                }
            }
        }

        Row {
            visible: page.splitMono
            spacing: 10
            Text { text: "Mono mode: "; color: "white"; font.pixelSize: 16; anchors.verticalCenter: parent.verticalCenter }
            RadioButton { text: "Mono 1"; checked: page.mono1Chosen; onToggled: page.mono1Chosen = checked }
            RadioButton { text: "Mono 2"; checked: !page.mono1Chosen; onToggled: page.mono1Chosen = !checked }
        }

        Text { text: "Currently playing"; color: "white"; font.pixelSize: 18 }

        Repeater {
            model: page.interfaceObject ? page.interfaceObject.currentlyPlaying : null
            delegate: Row {
                readonly property var slot: model.qtObject
                visible: slot.playState !== 2
                height: visible ? 50 : 0
                spacing: 10
                Text {
                    width: 260
                    anchors.verticalCenter: parent.verticalCenter
                    text: (page.splitMono ? (slot.channel === 0 ? "Mono 1" : "Mono 2") : "Stereo") + " - " + slot.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "white"; font.pixelSize: 16
                }
                Image {
                    width: 40; height: 40
                    source: slot.playState === 0 ? "qrc:/PlaybackPlay.png" : "qrc:/PlaybackPause.png"
                    MouseArea { anchors.fill: parent; onClicked: slot.playPause() }
                }
                Image {
                    width: 40; height: 40
                    source: "qrc:/PlaybackStop.png"
                    MouseArea { anchors.fill: parent; onClicked: slot.stop() }
                }
            }
        }
    }

    // -------------------------------------------------------------- dialogs
    TamarindFileDialog {
        id: fileDialog
        title: "Select audio files to upload"
        selectMultiple: true
        selectExisting: true
        nameFilters: ["Audio files (*.wav *.mp3 *.flac)", "All files (*.*)"]
        // Large enough for the filter line.
        width: 820; height: 560
        folder: shortcuts.home
        onAccepted: if (page.interfaceObject) page.interfaceObject.uploadFiles(fileUrls)
    }
    TamarindWarningDialog {
        id: noSpaceDialog
        objectName: "noSpaceDialog"
        width: 400
        messageText: "Not enough space available to upload selected files"
    }
    TamarindWarningDialog {
        id: uploadFailedDialog
        objectName: "uploadFailedDialog"
        width: 400
    }
    TamarindConfirmDialog {
        id: deleteOneDialog
        objectName: "deleteOneDialog"
        messageText: "Delete track?"
        onOk: if (page.interfaceObject) page.interfaceObject.deleteTrack(page.selectedId())
    }
    TamarindConfirmDialog {
        id: deleteAllDialog
        objectName: "deleteAllDialog"
        messageText: "Delete all tracks?"
        onOk: if (page.interfaceObject) page.interfaceObject.deleteAllTracks()
    }
    TamarindConfirmDialog {
        id: splitMonoConfirm
        property bool requested: false
        messageText: "Confirm Split Mono change: This will stop all tracks currently playing"
        onOk: if (page.interfaceObject) page.interfaceObject.splitMono = requested
        onCancel: splitMonoBox.checked = page.splitMono
    }
}
