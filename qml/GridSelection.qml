import QtQuick 2.15
import TamarindComponents 1.0

// One grid of a selection pop-up. In single selection each cell is a button
// that reports to the pop-up at once; otherwise each cell toggles its item's
// `selected`, and tri-state boxes select whole rows or the whole grid. Only
// visible, selectable items count for the boxes.
Item {
    id: gridView
    property var gridObject: null
    property bool isSingleSelection: true
    property bool showCheckboxes: !isSingleSelection
    property var popupParent: null
    property var resultObject: null
    // In multiple selection, outline only the chosen items (a page grid
    // whose unchosen items stand on the page's own ground) rather than
    // every toggle.
    property bool outlineChosenOnly: false

    readonly property int columns: gridObject ? gridObject.columns : 1
    readonly property real itemWidth: gridObject ? gridObject.itemWidth : 60
    readonly property real itemHeight: gridObject ? gridObject.itemHeight : 35
    readonly property int itemCount: gridObject ? gridObject.items.count : 0
    readonly property int rows: Math.ceil(itemCount / Math.max(1, columns))
    readonly property real _offset: showCheckboxes ? itemHeight : 0
    // Bumped whenever selections change, so that the boxes recompute.
    property int _revision: 0

    width: itemWidth * Math.max(columns, 2) + _offset
    height: itemHeight * Math.max(rows, 2) + _offset

    // Counted items of a row, or of the grid for row -1.
    function countedItems(row) {
        var list = []
        if (!gridObject)
            return list
        var first = row < 0 ? 0 : row * columns
        var last = row < 0 ? itemCount : Math.min(itemCount, first + columns)
        for (var i = first; i < last; ++i) {
            var item = gridObject.items.get(i)
            if (item && item.visible && item.selectable)
                list.push(item)
        }
        return list
    }
    // 0 unchecked, 1 partially checked, 2 checked.
    function boxState(row) {
        var items = countedItems(row)
        var on = 0
        for (var i = 0; i < items.length; ++i)
            if (items[i].selected)
                ++on
        return (items.length > 0 && on === items.length) ? 2 : on === 0 ? 0 : 1
    }
    function boxClicked(row) {
        selectRow(row, boxState(row) === 0)
    }
    // Chooses (select) or clears the counted items of a row, or of the
    // grid for row -1.
    function selectRow(row, select) {
        var items = countedItems(row)
        for (var i = 0; i < items.length; ++i)
            items[i].selected = select
        refreshBoxes()
    }
    function refreshBoxes() { ++_revision }

    onVisibleChanged: if (visible) refreshBoxes()
    onGridObjectChanged: refreshBoxes()

    // A tri-state box drawn as a box in the middle of its cell: a light
    // frame, a tick when checked and a bar when partly checked, so it reads
    // as a check box on the dark ground and not as an empty cell.
    Component {
        id: checkBoxComponent
        Item {
            id: box
            property int row: -1
            readonly property int state3: gridView._revision >= 0 ? gridView.boxState(row) : 0
            width: gridView.itemHeight
            height: gridView.itemHeight
            Rectangle {
                objectName: "frame"
                anchors.centerIn: parent
                width: Math.round(Math.min(parent.width, parent.height) * 0.6)
                height: width
                radius: 2
                color: boxArea.containsMouse ? TamarindEnums.tintDark : TamarindEnums.background
                border.color: TamarindEnums.plainMid
                border.width: 1
                Image {
                    objectName: "tick"
                    anchors.fill: parent
                    anchors.margins: 2
                    visible: box.state3 === 2
                    source: "qrc:/Tick_Icon.svg"
                    sourceSize: Qt.size(width, height)
                    fillMode: Image.PreserveAspectFit
                }
                Rectangle {
                    objectName: "partial"
                    anchors.centerIn: parent
                    width: parent.width * 0.6
                    height: 2
                    visible: box.state3 === 1
                    color: TamarindEnums.tintBright
                }
            }
            MouseArea {
                id: boxArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: gridView.boxClicked(box.row)
            }
        }
    }

    Loader {
        objectName: "allBox"
        active: gridView.showCheckboxes
        sourceComponent: checkBoxComponent
        onLoaded: item.row = -1
    }
    Repeater {
        model: gridView.showCheckboxes ? gridView.rows : 0
        Loader {
            objectName: "rowBox" + index
            y: gridView.itemHeight * (index + 1)
            sourceComponent: checkBoxComponent
            onLoaded: item.row = index
        }
    }

    Text {
        anchors.centerIn: parent
        text: gridView.gridObject ? gridView.gridObject.emptyInfoString : ""
        textFormat: Text.PlainText
        color: TamarindEnums.plainMid
    }

    // A cell's control: a button in single selection, a toggle otherwise;
    // the cell makes only the one its grid uses.
    Component {
        id: buttonComponent
        TamarindButton {
            readonly property var entry: parent ? parent.entry : null
            objectName: "cell" + (parent ? parent.cellIndex : -1)
            visible: !!entry && entry.visible
            enabled: !!entry && entry.selectable
            highlighted: !!entry && entry.highlighted
            elideText: true
            text: entry ? entry.text : ""
            onClicked: gridView.popupParent.singleSelectionMade(entry.param1, entry.param2)
        }
    }
    Component {
        id: toggleComponent
        TamarindToggleButton {
            id: toggle
            readonly property var entry: parent ? parent.entry : null
            objectName: "toggle" + (parent ? parent.cellIndex : -1)
            visible: !!entry && entry.visible
            enabled: !!entry && entry.selectable
            highlighted: !!entry && entry.highlighted
            elideText: true
            minimumPixelSize: entry ? entry.minimumPixelSize : 9
            borderRectColour: (gridView.outlineChosenOnly && !toggle.value) ? "transparent" : toggle.mainColour
            text: entry ? entry.text : ""
            onToggled: {
                entry.selected = ownValue
                gridView.refreshBoxes()
            }
            // The toggle's own value follows the item, also after a click
            // or a box changed it.
            Binding {
                target: toggle
                property: "ownValue"
                value: !!toggle.entry && toggle.entry.selected
            }
        }
    }

    Grid {
        x: gridView._offset
        y: gridView._offset
        columns: Math.max(1, gridView.columns)
        Repeater {
            model: gridView.gridObject ? gridView.gridObject.items : null
            Loader {
                id: cell
                readonly property var entry: qtObject
                readonly property int cellIndex: index
                width: gridView.itemWidth
                height: gridView.itemHeight
                sourceComponent: gridView.isSingleSelection ? buttonComponent : toggleComponent
            }
        }
    }
}
