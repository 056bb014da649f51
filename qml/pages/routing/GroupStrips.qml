import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0
import "qrc:/qml"

// The 32 control groups as channel strips side by side, and the selected
// group's name, colour and members. The strips scroll sideways by the scroll
// bar (its end buttons step a whole strip), by dragging and by the wheel.
Item {
    id: strips
    readonly property var manager: (typeof systemManager !== "undefined") ? systemManager : null
    readonly property var groups: manager ? manager.groupBackends : null
    readonly property int selectedGroup: manager ? manager.selectedGroup : 0
    readonly property var selectedBackend: groups && selectedGroup >= 0 && selectedGroup < groups.count
                                           ? groups.get(selectedGroup) : null
    readonly property int maxVisibleWidth: 700
    readonly property real stripsWidth: stripRow.width
    readonly property real scrollRange: Math.max(0, stripsWidth - view.width)
    property alias scrollPosition: scrollBar.value
    property alias gridSelection: ownSelection

    signal requestClosePopup()

    implicitWidth: maxVisibleWidth + 20
    implicitHeight: 560

    function scrollTo(position) {
        scrollBar.value = Math.max(0, Math.min(scrollRange, position))
        requestClosePopup()
    }
    // The first strip whose left edge is at or right of the visible left
    // edge, with 5 pixels of tolerance.
    function firstVisibleStrip() {
        for (var i = 0; i < stripRepeater.count; ++i) {
            var strip = stripRepeater.itemAt(i)
            if (strip && strip.visible && strip.x >= scrollBar.value - 5)
                return i
        }
        return -1
    }
    function stepStrip(direction) {
        var first = firstVisibleStrip()
        if (first < 0)
            return
        var i = first + direction
        while (i >= 0 && i < stripRepeater.count && !(stripRepeater.itemAt(i) && stripRepeater.itemAt(i).visible))
            i += direction
        if (i < 0 || i >= stripRepeater.count)
            return
        scrollTo(stripRepeater.itemAt(i).x)
    }

    Connections {
        target: strips.manager
        ignoreUnknownSignals: true
        function onConnectionStatusChanged() { scrollBar.value = 0 }
    }

    Item {
        id: view
        objectName: "stripView"
        x: 10
        y: 10
        width: Math.min(strips.maxVisibleWidth, strips.stripsWidth)
        height: stripRow.height
        clip: true

        Row {
            id: stripRow
            x: -scrollBar.value
            spacing: 4
            Repeater {
                id: stripRepeater
                model: strips.groups
                ChannelStrip {
                    id: groupStrip
                    objectName: "groupStrip" + index
                    channel: model.qtObject
                    Connections {
                        target: strips
                        function onRequestClosePopup() { groupStrip.requestClosePopup() }
                    }
                    onClickedOnHeader: {
                        if (strips.manager && channel)
                            strips.manager.groupSelected(channel.channelNumber)
                    }
                }
            }
        }

        // Sideways drag: taken over from the strip below only after 15
        // pixels of horizontal movement, so a shorter press stays the
        // strip's own.
        DragHandler {
            id: dragHandler
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            dragThreshold: 15
            property real startValue: 0
            onActiveChanged: if (active) startValue = scrollBar.value
            onTranslationChanged: if (active) strips.scrollTo(startValue - translation.x)
        }
        MouseArea {
            objectName: "stripWheelArea"
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            onWheel: {
                var delta = wheel.angleDelta.x !== 0 ? wheel.angleDelta.x : wheel.angleDelta.y
                if (delta !== 0)
                    strips.scrollTo(scrollBar.value + (delta > 0 ? -100 : 100))
            }
        }
    }

    TamarindHorizontalScrollBar {
        id: scrollBar
        objectName: "stripScrollBar"
        x: view.x
        anchors.top: view.bottom
        anchors.topMargin: 4
        width: view.width
        visible: strips.scrollRange > 0
        from: 0
        to: strips.scrollRange
        mustPressHandle: true
        onMoved: strips.requestClosePopup()
        onClickedLeft: strips.stepStrip(-1)
        onClickedRight: strips.stepStrip(1)
    }

    Item {
        id: selectedArea
        x: 10
        anchors.top: scrollBar.bottom
        anchors.topMargin: 15
        width: Math.max(view.width, 600)
        height: 200

        Text {
            id: selectedTitle
            objectName: "selectedGroupTitle"
            text: "Selected Control Group: " + (strips.selectedGroup + 1)
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 18
        }
        NameColourEdit {
            objectName: "groupNameColourEdit"
            anchors.top: selectedTitle.bottom
            anchors.topMargin: 10
            visible: strips.selectedBackend !== null
            driver: strips.selectedBackend
        }
        Column {
            anchors.right: parent.right
            anchors.top: selectedTitle.bottom
            anchors.topMargin: 10
            spacing: 10
            TamarindButton {
                objectName: "editInputsButton"
                width: 200
                height: 30
                text: "Edit Assigned Inputs"
                showPopupIndicator: true
                enabled: strips.selectedBackend !== null
                onClicked: ownSelection.openSelection(strips.selectedBackend.createInputAssignGrid())
            }
            TamarindButton {
                objectName: "editZonesButton"
                width: 200
                height: 30
                text: "Edit Assigned Zones"
                showPopupIndicator: true
                enabled: strips.selectedBackend !== null
                onClicked: ownSelection.openSelection(strips.selectedBackend.createZoneAssignGrid())
            }
            Text {
                text: "(For Crosspoint assignment use Assign Tab)"
                color: "white"
                font.pixelSize: 12
            }
        }
    }

    GridSelectionTabs {
        id: ownSelection
        objectName: "groupSelection"
        parent: Overlay.overlay
    }
}
