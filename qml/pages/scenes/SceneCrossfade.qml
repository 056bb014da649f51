import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0
import "qrc:/qml"

// "Preset Crossfades": choose items on the tab's grid, type a time and
// apply it to every chosen item. The backend keeps the choices; the grids
// shown here are made afresh on every tab change.
Item {
    id: page
    objectName: "sceneCrossfadePage"
    readonly property var backend: systemManager.sceneCrossfadeBackend
    property var selectionGrid: null
    property var crosspointGrid: null
    readonly property int tab: bar.currentIndex
    readonly property var applyTexts: ["Apply to selected Inputs", "Apply to selected Zones",
                                       "Apply to selected Control Groups", "Apply to selected Input/Zone CP",
                                       "Apply to selected Zone/Zone CP"]

    function dropViews() {
        selectionGrid = null
        crosspointGrid = null
    }
    function showTab(index) {
        dropViews()
        if (!backend)
            return
        backend.clearGrids()
        if (index === 0)
            selectionGrid = backend.createInputGrid()
        else if (index === 1)
            selectionGrid = backend.createZoneGrid()
        else if (index === 2)
            selectionGrid = backend.createGroupGrid()
        else if (index === 3)
            crosspointGrid = backend.createInputZoneGrid()
        else
            crosspointGrid = backend.createZoneZoneGrid()
        if (crosspointGrid)
            crosspointGrid.showing = true
    }
    function apply() {
        var time = localTime.networkValue
        if (crosspointGrid) {
            crosspointGrid.setCrossfades(time)
        } else if (selectionGrid && backend) {
            for (var i = 0; i < selectionGrid.items.count; ++i) {
                var item = selectionGrid.items.get(i)
                if (item.selected && item.visible)
                    backend.setCrossFadeTimeForItem(time, item.param1)
            }
        }
    }

    onVisibleChanged: {
        if (visible) {
            if (bar.currentIndex !== 0)
                bar.currentIndex = 0
            else
                showTab(0)
        } else {
            dropViews()
            if (systemManager.connectedToUnit && backend)
                backend.clearGrids()
        }
    }
    onBackendChanged: {
        dropViews()
        if (visible && backend)
            showTab(bar.currentIndex)
    }

    // The time to apply: a local value, 0 to 1000 frames.
    QtObject {
        id: localTime
        property int networkValue: 0
        readonly property int min: 0
        readonly property int max: 1000
        readonly property bool zeroAtMin: false
    }

    TamarindTabBar {
        id: bar
        objectName: "crossfadeTabBar"
        x: 10; y: 5
        // The page's width and the 14-px labels of the page's other texts:
        // at 760 px in the default font the crosspoint tabs lost their ends.
        width: parent.width - 20
        font.pixelSize: 14
        onCurrentIndexChanged: if (page.visible) page.showTab(currentIndex)
        TabButton { objectName: "inputTab"; text: "Input" }
        TabButton { objectName: "zoneTab"; text: "Zone" }
        TabButton { objectName: "groupTab"; text: "Control Groups" }
        TabButton { objectName: "inputZoneTab"; text: "Input/Zone Crosspoint" }
        TabButton { objectName: "zoneZoneTab"; text: "Zone/Zone Crosspoint" }
    }

    Row {
        id: controls
        x: 10
        anchors.top: bar.bottom
        anchors.topMargin: 8
        spacing: 10
        height: 32
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Crossfade time:"
            color: "white"; font.pixelSize: 14
        }
        TamarindValueEdit {
            objectName: "crossfadeTimeEdit"
            width: 110; height: 30
            valueType: TamarindEnums.SecondsFrames
            driver: localTime
        }
        TamarindButton {
            objectName: "applyButton"
            width: 240; height: 30
            text: page.applyTexts[page.tab]
            onClicked: page.apply()
        }
        TamarindButton {
            objectName: "selectAllButton"
            width: 110; height: 30
            visible: page.tab >= 3
            text: "Select all"
            onClicked: if (page.crosspointGrid) page.crosspointGrid.selectAll()
        }
        TamarindButton {
            objectName: "deselectAllButton"
            width: 110; height: 30
            visible: page.tab >= 3
            text: "Deselect all"
            onClicked: if (page.crosspointGrid) page.crosspointGrid.deselectAll()
        }
    }

    Item {
        id: views
        anchors.top: controls.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.bottom: note.top
        clip: true
        Flickable {
            anchors.fill: parent
            visible: page.selectionGrid !== null
            contentWidth: selectionView.width
            contentHeight: selectionView.height
            GridSelection {
                id: selectionView
                objectName: "crossfadeSelection"
                gridObject: page.selectionGrid
                isSingleSelection: false
                showCheckboxes: true
                outlineChosenOnly: true
            }
        }
        GridControl {
            objectName: "crossfadeGrid"
            anchors.fill: parent
            visible: page.crosspointGrid !== null
            interfaceObject: page.crosspointGrid
            leftAxisLabel: page.tab === 4 ? "From Zones" : "Inputs"
            topAxisLabel: page.tab === 4 ? "To Zones" : "Zones"
            topAxisHeight: 95
        }
    }

    Text {
        id: note
        objectName: "crossfadeNote"
        x: 10
        anchors.bottom: parent.bottom
        height: page.tab < 3 ? 30 : 0
        visible: page.tab < 3
        verticalAlignment: Text.AlignVCenter
        color: "white"; font.pixelSize: 13
        text: "These settings are stored together with the level that they control in presets"
    }
}
