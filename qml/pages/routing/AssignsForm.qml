import QtQuick 2.15
import QtQuick.Controls 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import TamarindEnums 1.0
import "qrc:/qml"

// The assignment matrix over the manager's assign grid. In group mode it
// edits the control-group membership of inputs, zones and crosspoints,
// otherwise the routing of inputs and zones into zones. Each use keeps the
// mode last chosen in it. The backend works only while the page shows.
Item {
    id: form
    property bool groupMode: false
    readonly property var interfaceObject: (typeof systemManager !== "undefined" && systemManager
                                            && systemManager.connectedToUnit) ? systemManager.assignGrid : null
    property int assignMode: 2
    property int groupAssignMode: 0
    property int nonGroupAssignMode: 2
    property alias gridControl: grid
    property alias gridSelection: selection

    implicitWidth: 1000
    implicitHeight: 700

    readonly property var _titles: [
        ["Control Groups", "Input Channels"],
        ["Control Groups", "Zones"],
        ["Zones", "Input Channels"],
        ["To Zones", "From Zones"],
        ["Zones", "Input Channels"]
    ]

    function setGrid() {
        assignMode = groupMode ? groupAssignMode : nonGroupAssignMode
        if (!interfaceObject)
            return
        grid.resetOrigin()
        grid.topAxisLabel = _titles[assignMode][0]
        grid.leftAxisLabel = _titles[assignMode][1]
        switch (assignMode) {
        case 0: interfaceObject.setForInputToGroup(); break
        case 1: interfaceObject.setForZoneToGroup(); break
        case 2: interfaceObject.setForInputToZone(); break
        case 3: interfaceObject.setForZoneToZone(); break
        default: interfaceObject.setForCrosspointGroup(); break
        }
    }
    function chooseMode(mode) {
        if (groupMode)
            groupAssignMode = mode
        else
            nonGroupAssignMode = mode
        setGrid()
    }
    function followVisibility() {
        // The grid's cells are filled for the mode now: a show takes some
        // frames, under the wait cursor.
        if (visible && interfaceObject)
            BusyCue.holdUntilNextFrame(form)
        if (interfaceObject)
            interfaceObject.showing = visible
        if (visible)
            setGrid()
    }

    onGroupModeChanged: setGrid()
    onVisibleChanged: followVisibility()
    onInterfaceObjectChanged: followVisibility()
    Component.onCompleted: followVisibility()
    Component.onDestruction: {
        if (interfaceObject)
            interfaceObject.showing = false
    }

    Row {
        id: controls
        x: 10
        y: 5
        height: 40
        spacing: 10

        Row {
            visible: form.groupMode
            spacing: 6
            RadioButton {
                objectName: "inputsChoice"
                text: "Inputs"
                checked: form.groupAssignMode === 0
                onToggled: if (checked) form.chooseMode(0)
            }
            RadioButton {
                objectName: "zonesChoice"
                text: "Zones"
                checked: form.groupAssignMode === 1
                onToggled: if (checked) form.chooseMode(1)
            }
            RadioButton {
                objectName: "crosspointsChoice"
                text: "Crosspoints:"
                checked: form.groupAssignMode === 4
                onToggled: if (checked) form.chooseMode(4)
            }
            TamarindButton {
                objectName: "crosspointGroupButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 170
                height: 30
                showPopupIndicator: true
                enabled: form.groupAssignMode === 4 && form.interfaceObject !== null
                text: form.interfaceObject && form.interfaceObject.crosspointGroup >= 0
                      ? "Control Group " + (form.interfaceObject.crosspointGroup + 1) : "Combined"
                onClicked: {
                    if (form.interfaceObject)
                        selection.openSelection(form.interfaceObject.createCrosspointGroupSelectionGrid())
                }
            }
        }

        Row {
            visible: !form.groupMode
            spacing: 6
            RadioButton {
                objectName: "inputZoneChoice"
                text: "Input/Zone"
                checked: form.nonGroupAssignMode === 2
                onToggled: if (checked) form.chooseMode(2)
            }
            RadioButton {
                objectName: "zoneZoneChoice"
                text: "Zone/Zone"
                checked: form.nonGroupAssignMode === 3
                onToggled: if (checked) form.chooseMode(3)
            }
        }

        TamarindToggleButton {
            id: faderMuteToggle
            objectName: "showFaderMuteButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 150
            height: 30
            text: "Show fader/mute"
            visible: form.interfaceObject ? !!form.interfaceObject.allowControls : false
            ownValue: false
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text { text: "Shift-drag for line assign"; color: "white"; font.pixelSize: 12 }
            Text { text: "Shift-Ctrl-drag for box assign"; color: "white"; font.pixelSize: 12 }
        }
    }

    GridControl {
        id: grid
        objectName: "assignGridControl"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.top: controls.bottom
        anchors.topMargin: 5
        interfaceObject: form.interfaceObject
        // Zone and group names stand turned in the column headers.
        topAxisHeight: 95
        showFaderMute: faderMuteToggle.visible && faderMuteToggle.value
        gridSelectionPopup: selection
    }

    GridSelectionTabs {
        id: selection
        objectName: "assignSelection"
        parent: Overlay.overlay
    }
}
