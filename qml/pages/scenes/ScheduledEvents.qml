import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0
import "qrc:/TamarindComponents/transitions"

// The Manage page's "Events" tab: the unit's 50 scheduled events and the
// dialog that edits the selected one.
Item {
    id: page
    objectName: "scheduledEventsPage"
    property var backend: systemManager.scheduledEventsManager
    property var gridSelection: null
    property int selectedEvent: 0
    readonly property var rows: backend ? backend.events : null
    readonly property var selected: rows && selectedEvent >= 0 && selectedEvent < rows.count ? rows.get(selectedEvent) : null
    readonly property var playback: systemManager.audioPlaybackBackend
    readonly property var names: systemManager.sceneManager ? systemManager.sceneManager.sceneNameBackend : null

    function twoDigits(n) { return n < 10 ? "0" + n : String(n) }
    function openGrid(selection) {
        if (page.gridSelection && selection)
            page.gridSelection.openSelection(selection)
    }
    function openEditor() {
        if (!page.selected)
            return
        var row = page.selected
        editDialog.eventNumber = row.eventNumber
        activity.currentIndex = !row.isActive ? 0 : (row.isOnce ? 1 : 2)
        editDialog.scene = row.sceneNumber
        editDialog.track = row.trackNumber
        channelBox.currentIndex = row.trackChannel === 1 ? 1 : 0
        hourBox.currentIndex = row.hour
        minuteBox.currentIndex = row.minute
        secondBox.currentIndex = row.second
        var days = [row.monday, row.tuesday, row.wednesday, row.thursday, row.friday, row.saturday, row.sunday]
        var all = true
        for (var i = 0; i < 7; ++i) {
            dayRepeater.itemAt(i).checked = days[i]
            all = all && days[i]
        }
        dayMode.currentIndex = all ? 0 : 1
        editDialog.open()
    }

    Connections {
        target: page.backend
        ignoreUnknownSignals: true
        function onSceneSelected(sceneNumber) {
            editDialog.scene = sceneNumber
            editDialog.track = -1
        }
        function onTrackSelected(trackNumber) {
            editDialog.track = trackNumber
            editDialog.scene = -1
        }
    }

    Rectangle {
        id: listFrame
        x: 10
        anchors.top: parent.top
        anchors.topMargin: 10
        width: 560
        anchors.bottom: editButton.top
        anchors.bottomMargin: 8
        color: "transparent"
        border.color: TamarindEnums.tintMid
        ListView {
            id: list
            objectName: "eventList"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: page.rows
            currentIndex: page.selectedEvent
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                readonly property var row: model.qtObject
                readonly property bool isSelected: index === page.selectedEvent
                objectName: "eventRow" + index
                width: list.width
                height: 34
                color: isSelected ? TamarindEnums.selectedTextBackground : "transparent"
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    spacing: 8
                    Repeater {
                        model: [
                            { w: 40, t: (row.eventNumber + 1) + ": " },
                            { w: 70, t: row.isActiveString },
                            { w: 220, t: row.isActive ? row.trackOrSceneString : "" },
                            { w: 70, t: row.isActive ? row.timeString : "" },
                            { w: 110, t: row.isActive ? row.daysString : "" }
                        ]
                        Text {
                            width: modelData.w
                            height: 34
                            text: modelData.t
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                            color: isSelected ? TamarindEnums.selectedTextColour : "white"
                            font.pixelSize: 13
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.selectedEvent = index
                    onDoubleClicked: {
                        page.selectedEvent = index
                        page.openEditor()
                    }
                }
            }
        }
    }
    TamarindButton {
        id: editButton
        objectName: "editEventButton"
        x: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        width: 200; height: 30
        text: "Edit selected event"
        enabled: page.selected !== null
        onClicked: page.openEditor()
    }

    TamarindPopup {
        id: editDialog
        objectName: "eventEditDialog"
        property int eventNumber: 0
        property int scene: -1
        property int track: -1
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: 520; height: 400
        background: Rectangle {
            color: TamarindEnums.background
            border.color: TamarindEnums.tintMid
            radius: TamarindEnums.formBackgroundRadius
        }
        Column {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 12
            Text {
                text: "Edit selected event"
                color: "white"; font.pixelSize: 15
            }
            Row {
                spacing: 8
                Text { width: 70; height: 30; text: "Activity: "; color: "white"; font.pixelSize: 13; verticalAlignment: Text.AlignVCenter }
                TamarindRadioBar {
                    id: activity
                    objectName: "activityBar"
                    width: 270; height: 30
                    model: ["Disabled", "Once", "Repeat"]
                }
            }
            Text {
                objectName: "targetText"
                width: parent.width
                height: 20
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"; font.pixelSize: 13
                text: editDialog.scene >= 0 ? "Selected Preset: " + (page.names ? page.names.sceneLabelForIndex(editDialog.scene) : "")
                      : editDialog.track >= 0 ? "Selected Track: " + (page.playback ? page.playback.labelForUniqueIndex(editDialog.track) : "")
                      : "No Preset or Track Selected"
            }
            Row {
                spacing: 8
                TamarindButton {
                    objectName: "setPresetButton"
                    width: 110; height: 30
                    text: "Set Preset"
                    onClicked: if (page.backend) page.openGrid(page.backend.createSceneGridSelection(editDialog.scene))
                }
                TamarindButton {
                    objectName: "setTrackButton"
                    width: 110; height: 30
                    text: "Set Track"
                    onClicked: if (page.backend) page.openGrid(page.backend.createTrackGridSelection(editDialog.track))
                }
                ComboBox {
                    id: channelBox
                    objectName: "channelBox"
                    popup.enter: PopupFadeIn {}
                    popup.exit: PopupFadeOut {}
                    width: 100; height: 30
                    model: ["Mono1", "Mono2"]
                    visible: page.playback !== null && page.playback.splitMono
                }
            }
            Row {
                spacing: 6
                Text { width: 70; height: 30; text: "Time: "; color: "white"; font.pixelSize: 13; verticalAlignment: Text.AlignVCenter }
                ComboBox {
                    id: hourBox
                    objectName: "hourBox"
                    popup.enter: PopupFadeIn {}
                    popup.exit: PopupFadeOut {}
                    width: 80; height: 30
                    model: 24
                    displayText: page.twoDigits(currentIndex)
                    delegate: ItemDelegate { width: hourBox.width; text: page.twoDigits(index) }
                }
                ComboBox {
                    id: minuteBox
                    objectName: "minuteBox"
                    popup.enter: PopupFadeIn {}
                    popup.exit: PopupFadeOut {}
                    width: 80; height: 30
                    model: 60
                    displayText: page.twoDigits(currentIndex)
                    delegate: ItemDelegate { width: minuteBox.width; text: page.twoDigits(index) }
                }
                ComboBox {
                    id: secondBox
                    objectName: "secondBox"
                    popup.enter: PopupFadeIn {}
                    popup.exit: PopupFadeOut {}
                    width: 80; height: 30
                    model: 60
                    displayText: page.twoDigits(currentIndex)
                    delegate: ItemDelegate { width: secondBox.width; text: page.twoDigits(index) }
                }
            }
            TamarindRadioBar {
                id: dayMode
                objectName: "dayModeBar"
                width: 240; height: 30
                model: ["Every day", "Specific days"]
            }
            Flow {
                width: parent.width
                spacing: 4
                visible: dayMode.currentIndex === 1
                Repeater {
                    id: dayRepeater
                    model: ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]
                    CheckBox {
                        objectName: "day" + index
                        text: modelData
                    }
                }
            }
            TamarindOKCancel {
                onOk: {
                    var every = dayMode.currentIndex === 0
                    var d = []
                    for (var i = 0; i < 7; ++i)
                        d.push(every || dayRepeater.itemAt(i).checked)
                    if (page.backend)
                        page.backend.updateEvent(editDialog.eventNumber, activity.currentIndex !== 0,
                                                 activity.currentIndex === 1, d[0], d[1], d[2], d[3], d[4], d[5],
                                                 d[6], editDialog.scene, editDialog.track, channelBox.currentIndex,
                                                 hourBox.currentIndex, minuteBox.currentIndex, secondBox.currentIndex)
                    editDialog.close()
                }
                onCancel: editDialog.close()
            }
        }
    }
}
