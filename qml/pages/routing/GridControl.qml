import QtQuick 2.15
import QtQuick.Controls 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import "qrc:/TamarindComponents/transitions"

// The zoomable, pannable matrix view of a patch-like grid backend: row
// headers (leftAxis), column headers (topAxis) and cells (cells), with
// click, pan, shift-line, shift-ctrl-box, header, right-click and wheel
// gestures that call the backend.
//
// Positions are in unscaled pixels (cellWidth per cell) scrolled by the
// unscaled offsets and shown at gridScale. The header strips keep their
// depth and scroll and zoom along the grid.
Item {
    id: gridControl

    property var interfaceObject: null
    property int cellWidth: 37
    property int leftAxisWidth: 105
    property int topAxisHeight: 30
    property real unscaledOffsetX: 0
    property real unscaledOffsetY: 0
    property real gridScale: 1
    property int numberOfRows: interfaceObject && interfaceObject.leftAxis ? interfaceObject.leftAxis.count : 1
    property int numberOfColumns: interfaceObject && interfaceObject.topAxis ? interfaceObject.topAxis.count : 1
    property string leftAxisLabel: ""
    property string topAxisLabel: ""
    readonly property real minZoom: Math.min(1, Math.max(0.05, Math.min(
        gridArea.height / (numberOfRows * cellWidth + 2 * cellWidth),
        gridArea.width / (numberOfColumns * cellWidth + 2 * cellWidth))))
    property bool showFaderMute: false
    property var gridSelectionPopup: null

    signal clickedTopAxis(int column)
    signal clickedLeftAxis(int row)

    function resetOrigin() {
        unscaledOffsetX = 0
        unscaledOffsetY = 0
    }

    // Title bands of the two axis labels.
    readonly property int _titleWidth: 22
    readonly property int _titleHeight: 22
    readonly property real gridLeft: _titleWidth + leftAxisWidth
    readonly property real gridTop: _titleHeight + topAxisHeight
    readonly property real scaledCell: cellWidth * gridScale
    readonly property bool _shiftDown: _manager ? !!_manager.shiftKeyDown : false
    readonly property bool _controlDown: _manager ? !!_manager.controlKeyDown : false
    readonly property var _manager: (typeof systemManager !== "undefined") ? systemManager : null
    readonly property bool _allowControls: interfaceObject ? !!interfaceObject.allowControls : false
    readonly property bool _showText: interfaceObject ? !!interfaceObject.showText : false
    readonly property var _cells: interfaceObject && interfaceObject.cells ? interfaceObject.cells : []

    // Gesture state, from press to release.
    property int _gesture: 0 // 0 none, 1 plain press, 2 shift gesture
    property bool _dragging: false
    property real _pressX: 0
    property real _pressY: 0
    property int _pressRow: -1
    property int _pressColumn: -1
    property real _pressOffsetX: 0
    property real _pressOffsetY: 0
    property bool _pressInTopStrip: false
    property bool _pressInLeftStrip: false
    property bool _pressInCorner: false
    property bool _boxPermitted: false
    // Preview: line points [{row, column}], or a box.
    property var previewPoints: []
    property bool previewIsBox: false
    property int previewBoxRow: 0
    property int previewBoxColumn: 0
    property int previewBoxRows: 0
    property int previewBoxColumns: 0
    property int previewColour: 0
    property int _currentRow: -1
    property int _currentColumn: -1
    property int _menuRow: -1
    property int _menuColumn: -1

    function columnAt(x) {
        if (x < gridLeft)
            return -1
        return Math.floor(((x - gridLeft) / gridScale + unscaledOffsetX) / cellWidth)
    }
    function rowAt(y) {
        if (y < gridTop)
            return -1
        return Math.floor(((y - gridTop) / gridScale + unscaledOffsetY) / cellWidth)
    }
    // Where a column's left edge and a row's top edge lie in the grid area.
    function columnLeft(column) { return (column * cellWidth - unscaledOffsetX) * gridScale }
    function rowTop(row) { return (row * cellWidth - unscaledOffsetY) * gridScale }
    function insideGrid(row, column) {
        return row >= 0 && column >= 0 && row < numberOfRows && column < numberOfColumns
    }
    function maxOffsetX() { return Math.max(0, cellWidth * (numberOfColumns - 1)) }
    function maxOffsetY() { return Math.max(0, cellWidth * (numberOfRows - 1)) }
    function clampOffset(value, maximum) { return Math.max(0, Math.min(maximum, value)) }

    // The points of a line from (r0, c0) towards (r1, c1): the direction
    // snaps to horizontal, vertical or an exact diagonal; the axis that
    // changes more steps, and the other may be forbidden to repeat.
    function linePoints(r0, c0, r1, c1) {
        var dr = r1 - r0
        var dc = c1 - c0
        if (dr !== 0 && dc !== 0) {
            var t = dc / dr
            if (Math.abs(t) >= 2.414) {
                dr = 0
            } else if (Math.abs(t) < 0.414) {
                dc = 0
            } else {
                var length = Math.max(Math.abs(dr), Math.abs(dc))
                dr = dr > 0 ? length : -length
                dc = dc > 0 ? length : -length
            }
        }
        var rowsStep = Math.abs(dr) >= Math.abs(dc)
        var forbidRepeats = false
        if (interfaceObject) {
            forbidRepeats = rowsStep ? !!interfaceObject.shiftLineForbidColumnDupes()
                                     : !!interfaceObject.shiftLineForbidRowDupes()
        }
        var stepLength = rowsStep ? Math.abs(dr) : Math.abs(dc)
        var otherLength = rowsStep ? Math.abs(dc) : Math.abs(dr)
        var stepSign = (rowsStep ? dr : dc) < 0 ? -1 : 1
        var otherSign = (rowsStep ? dc : dr) < 0 ? -1 : 1
        var points = []
        var seen = {}
        var step = rowsStep ? r0 : c0
        var other = rowsStep ? c0 : r0
        var d = 2 * otherLength - stepLength
        for (var i = 0; i <= stepLength; ++i) {
            var row = rowsStep ? step : other
            var column = rowsStep ? other : step
            if (insideGrid(row, column) && !(forbidRepeats && seen[other] === true)) {
                seen[other] = true
                points.push({ "row": row, "column": column })
            }
            if (d > 0) {
                other += otherSign
                d -= 2 * stepLength
            }
            d += 2 * otherLength
            step += stepSign
        }
        return points
    }

    function _rowsOf(points) { var r = []; for (var i = 0; i < points.length; ++i) r.push(points[i].row); return r }
    function _columnsOf(points) { var c = []; for (var i = 0; i < points.length; ++i) c.push(points[i].column); return c }

    function _updatePreview() {
        if (_gesture !== 2 || !interfaceObject)
            return
        if (_boxPermitted && _controlDown) {
            var minRow = Math.min(_pressRow, _currentRow)
            var minColumn = Math.min(_pressColumn, _currentColumn)
            var rows = Math.abs(_currentRow - _pressRow) + 1
            var columns = Math.abs(_currentColumn - _pressColumn) + 1
            previewBoxRow = minRow
            previewBoxColumn = minColumn
            previewBoxRows = rows
            previewBoxColumns = columns
            previewColour = interfaceObject.getBoxColour(minRow, minColumn, rows, columns)
            previewPoints = []
            previewIsBox = true
        } else {
            var points = linePoints(_pressRow, _pressColumn, _currentRow, _currentColumn)
            previewColour = interfaceObject.getLineColour(_rowsOf(points), _columnsOf(points))
            previewIsBox = false
            previewPoints = points
        }
    }

    function _clearGesture() {
        _gesture = 0
        _dragging = false
        _pressRow = -1
        _pressColumn = -1
        _pressInTopStrip = false
        _pressInLeftStrip = false
        _pressInCorner = false
        previewPoints = []
        previewIsBox = false
    }

    function _openSelection(model) {
        if (model && gridSelectionPopup)
            gridSelectionPopup.openSelection(model)
    }

    onInterfaceObjectChanged: _clearGesture()
    on_ShiftDownChanged: {
        // Shift let go before the button: the gesture ends without effect.
        if (!_shiftDown && _gesture === 2)
            _clearGesture()
    }
    on_ControlDownChanged: _updatePreview()

    // Axis titles.
    Text {
        x: gridControl.gridLeft
        y: 0
        width: gridArea.width
        height: gridControl._titleHeight
        text: gridControl.topAxisLabel
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    Item {
        x: 0
        y: gridControl.gridTop
        width: gridControl._titleWidth
        height: gridArea.height
        Text {
            anchors.centerIn: parent
            width: parent.height
            height: parent.width
            rotation: -90
            text: gridControl.leftAxisLabel
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 14
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // Column-header strip.
    Item {
        id: topStrip
        x: gridControl.gridLeft
        y: gridControl._titleHeight
        width: gridArea.width
        height: gridControl.topAxisHeight
        clip: true
        Repeater {
            model: gridControl.interfaceObject ? gridControl.interfaceObject.topAxis : null
            delegate: Rectangle {
                readonly property var item: model.qtObject
                x: gridControl.columnLeft(index)
                width: gridControl.scaledCell
                height: topStrip.height
                color: item && !item.available ? "#666666" : "transparent"
                border.width: item && item.hasColour ? 2 : 0
                border.color: item && item.hasColour ? item.colour : "transparent"
                Text {
                    anchors.top: parent.top
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width
                    text: parent.item ? parent.item.label : ""
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: Math.max(8, 12 * gridControl.gridScale)
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                }
                Text {
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: 6
                    width: Math.max(0, parent.height - 16)
                    rotation: -90
                    visible: text !== ""
                    text: parent.item ? parent.item.name : ""
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: Math.max(8, 11 * gridControl.gridScale)
                    elide: Text.ElideRight
                }
            }
        }
    }

    // Row-header strip.
    Item {
        id: leftStrip
        x: gridControl._titleWidth
        y: gridControl.gridTop
        width: gridControl.leftAxisWidth
        height: gridArea.height
        clip: true
        Repeater {
            model: gridControl.interfaceObject ? gridControl.interfaceObject.leftAxis : null
            delegate: Rectangle {
                readonly property var item: model.qtObject
                y: gridControl.rowTop(index)
                width: leftStrip.width
                height: gridControl.scaledCell
                color: item && !item.available ? "#666666" : "transparent"
                border.width: item && item.hasColour ? 2 : 0
                border.color: item && item.hasColour ? item.colour : "transparent"
                Text {
                    id: extra
                    anchors.right: parent.right
                    anchors.rightMargin: 3
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.item ? parent.item.extraText : ""
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: Math.max(8, 12 * gridControl.gridScale)
                }
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 4
                    anchors.right: extra.left
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    text: parent.item ? parent.item.label : ""
                    textFormat: Text.PlainText
                    color: "white"
                    fontSizeMode: Text.Fit
                    minimumPixelSize: Math.max(1, 8 * gridControl.gridScale)
                    font.pixelSize: 14
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
        }
    }

    // The grid.
    Item {
        id: gridArea
        x: gridControl.gridLeft
        y: gridControl.gridTop
        width: Math.max(0, gridControl.width - x)
        height: Math.max(0, gridControl.height - y)
        clip: true

        // Cells and lines are drawn by one item each, only where they show.
        // A cell's text, or its crosspoint control while the fader and mute
        // controls are asked for, stands over each displayed cell in view.
        GridCellsItem {
            id: cellsLayer
            anchors.fill: parent
            cells: gridControl._cells
            cellWidth: gridControl.cellWidth
            offsetX: gridControl.unscaledOffsetX
            offsetY: gridControl.unscaledOffsetY
            gridScale: gridControl.gridScale
            showText: gridControl._showText
            listInView: gridControl._allowControls && gridControl.showFaderMute
        }
        Repeater {
            model: cellsLayer.textCellsInView
            delegate: Item {
                readonly property var cell: modelData
                visible: cell ? cell.displayed : false
                x: cell ? gridControl.columnLeft(cell.column) : 0
                y: cell ? gridControl.rowTop(cell.row) : 0
                width: gridControl.scaledCell
                height: gridControl.scaledCell
                Text {
                    anchors.centerIn: parent
                    text: parent.cell ? parent.cell.text : ""
                    textFormat: Text.PlainText
                    color: parent.cell ? parent.cell.textColour : "white"
                    font.pixelSize: Math.max(6, 14 * gridControl.gridScale)
                }
            }
        }
        Repeater {
            model: cellsLayer.cellsInView
            delegate: TamarindCrosspoint {
                objectName: "crosspointControl"
                readonly property var cell: modelData
                visible: cell ? cell.displayed : false
                x: cell ? gridControl.columnLeft(cell.column) : 0
                y: cell ? gridControl.rowTop(cell.row) : 0
                width: gridControl.scaledCell
                height: gridControl.scaledCell
                faderDriver: cell ? cell.faderDriver : null
                muteDriver: cell ? cell.muteSwitchDriver : null
            }
        }
        GridCellsItem {
            anchors.fill: parent
            drawLines: true
            cellWidth: gridControl.cellWidth
            offsetX: gridControl.unscaledOffsetX
            offsetY: gridControl.unscaledOffsetY
            gridScale: gridControl.gridScale
            rows: gridControl.numberOfRows
            columns: gridControl.numberOfColumns
        }

        // Gesture preview.
        Repeater {
            model: gridControl.previewPoints
            delegate: Rectangle {
                x: (modelData.column * gridControl.cellWidth + 5 - gridControl.unscaledOffsetX) * gridControl.gridScale
                y: (modelData.row * gridControl.cellWidth + 5 - gridControl.unscaledOffsetY) * gridControl.gridScale
                width: (gridControl.cellWidth - 8) * gridControl.gridScale
                height: width
                color: gridControl.previewColour === 0 ? "black" : gridControl.previewColour === 1 ? "white" : "grey"
                border.color: gridControl.previewColour === 0 ? "white" : "black"
                border.width: 1
            }
        }
        Rectangle {
            visible: gridControl.previewIsBox
            x: (gridControl.previewBoxColumn * gridControl.cellWidth + 5 - gridControl.unscaledOffsetX) * gridControl.gridScale
            y: (gridControl.previewBoxRow * gridControl.cellWidth + 5 - gridControl.unscaledOffsetY) * gridControl.gridScale
            width: (gridControl.previewBoxColumns * gridControl.cellWidth - 8) * gridControl.gridScale
            height: (gridControl.previewBoxRows * gridControl.cellWidth - 8) * gridControl.gridScale
            color: gridControl.previewColour === 0 ? "black" : gridControl.previewColour === 1 ? "white" : "grey"
            border.color: gridControl.previewColour === 0 ? "white" : "black"
            border.width: 1
        }
    }

    // Outline of the whole matrix.
    Rectangle {
        x: gridControl._titleWidth
        y: gridControl._titleHeight
        width: gridControl.width - x
        height: gridControl.height - y
        color: "transparent"
        border.color: "white"
        border.width: 1
    }

    // Columns past the right edge, or rows past the bottom, are told by a
    // fade with an arrow along that edge: the grid goes on when panned.
    readonly property bool moreToRight: columnLeft(numberOfColumns) > gridArea.width + 0.5
    readonly property bool moreBelow: rowTop(numberOfRows) > gridArea.height + 0.5
    component EdgeMark: Rectangle {
        property bool across: false
        gradient: Gradient {
            orientation: across ? Gradient.Vertical : Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.6; color: "#c0000000" }
            GradientStop { position: 1; color: "#f0000000" }
        }
        Text {
            anchors.centerIn: parent
            text: parent.across ? "\u25BC" : "\u25B6"
            color: TamarindEnums.plainBright
            font.pixelSize: 16
        }
    }
    EdgeMark {
        objectName: "moreToRightMark"
        visible: gridControl.moreToRight
        x: gridControl.width - width - 1
        y: gridControl._titleHeight + 1
        width: 26
        height: gridControl.height - y - 1
    }
    EdgeMark {
        objectName: "moreBelowMark"
        across: true
        visible: gridControl.moreBelow
        x: gridControl._titleWidth + 1
        y: gridControl.height - height - 1
        width: gridControl.width - x - 1
        height: 26
    }

    // Corner between the strips: resets the origin.
    Rectangle {
        id: corner
        x: gridControl._titleWidth
        y: gridControl._titleHeight
        width: gridControl.leftAxisWidth
        height: gridControl.topAxisHeight
        color: mouseArea.containsMouse && mouseArea.mouseX >= x && mouseArea.mouseX < x + width
               && mouseArea.mouseY >= y && mouseArea.mouseY < y + height ? "#33FFFFFF" : "transparent"
        Image {
            anchors.centerIn: parent
            width: Math.min(parent.width, parent.height) - 4
            height: width
            fillMode: Image.PreserveAspectFit
            source: "qrc:/GridZero.png"
            visible: gridControl.unscaledOffsetX !== 0 || gridControl.unscaledOffsetY !== 0
        }
    }

    Menu {
        id: controlsMenu
        enter: PopupFadeIn {}
        exit: PopupFadeOut {}
        MenuItem {
            text: "Set to 0dB"
            onTriggered: if (gridControl.interfaceObject) gridControl.interfaceObject.set0dB(gridControl._menuRow, gridControl._menuColumn)
        }
        MenuItem {
            text: "Set to -Inf"
            onTriggered: if (gridControl.interfaceObject) gridControl.interfaceObject.setMInfdB(gridControl._menuRow, gridControl._menuColumn)
        }
        MenuItem {
            text: "Toggle Mute"
            onTriggered: if (gridControl.interfaceObject) gridControl.interfaceObject.toggleMute(gridControl._menuRow, gridControl._menuColumn)
        }
        MenuItem { text: "Close Menu" }
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true

        onPressed: {
            gridControl._clearGesture()
            var row = gridControl.rowAt(mouse.y)
            var column = gridControl.columnAt(mouse.x)
            if (mouse.button === Qt.RightButton) {
                if (gridControl.insideGrid(row, column) && gridControl._allowControls && gridControl.showFaderMute) {
                    gridControl._menuRow = row
                    gridControl._menuColumn = column
                    controlsMenu.popup()
                }
                return
            }
            gridControl._pressX = mouse.x
            gridControl._pressY = mouse.y
            gridControl._pressRow = row
            gridControl._pressColumn = column
            gridControl._pressOffsetX = gridControl.unscaledOffsetX
            gridControl._pressOffsetY = gridControl.unscaledOffsetY
            gridControl._pressInTopStrip = row === -1 && column >= 0 && column < gridControl.numberOfColumns
                && mouse.y >= gridControl._titleHeight
            gridControl._pressInLeftStrip = column === -1 && row >= 0 && row < gridControl.numberOfRows
                && mouse.x >= gridControl._titleWidth
            gridControl._pressInCorner = row === -1 && column === -1
                && mouse.x >= gridControl._titleWidth && mouse.y >= gridControl._titleHeight
            if (gridControl._shiftDown) {
                if (!gridControl.insideGrid(row, column) || !gridControl.interfaceObject) {
                    gridControl._clearGesture()
                    return
                }
                gridControl._gesture = 2
                gridControl._boxPermitted = !!gridControl.interfaceObject.shiftBoxPermitted()
                gridControl._currentRow = row
                gridControl._currentColumn = column
                gridControl._updatePreview()
            } else {
                gridControl._gesture = 1
            }
        }

        onPositionChanged: {
            if (gridControl._gesture === 1) {
                var movedX = mouse.x - gridControl._pressX
                var movedY = mouse.y - gridControl._pressY
                if (!gridControl._dragging && (Math.abs(movedX) > 15 || Math.abs(movedY) > 15))
                    gridControl._dragging = true
                if (gridControl._dragging) {
                    var offsetX = gridControl.clampOffset(gridControl._pressOffsetX - movedX / gridControl.gridScale, gridControl.maxOffsetX())
                    var offsetY = gridControl.clampOffset(gridControl._pressOffsetY - movedY / gridControl.gridScale, gridControl.maxOffsetY())
                    if (gridControl._controlDown) {
                        offsetX = Math.round(offsetX / gridControl.cellWidth) * gridControl.cellWidth
                        offsetY = Math.round(offsetY / gridControl.cellWidth) * gridControl.cellWidth
                    }
                    gridControl.unscaledOffsetX = offsetX
                    gridControl.unscaledOffsetY = offsetY
                }
            } else if (gridControl._gesture === 2 && gridControl._shiftDown) {
                var row = gridControl.rowAt(mouse.y)
                var column = gridControl.columnAt(mouse.x)
                if (gridControl.insideGrid(row, column) && (row !== gridControl._currentRow || column !== gridControl._currentColumn)) {
                    gridControl._currentRow = row
                    gridControl._currentColumn = column
                    gridControl._updatePreview()
                }
            }
        }

        onReleased: {
            if (mouse.button !== Qt.LeftButton)
                return
            var row = gridControl.rowAt(mouse.y)
            var column = gridControl.columnAt(mouse.x)
            var backend = gridControl.interfaceObject
            if (gridControl._gesture === 1 && !gridControl._dragging) {
                if (gridControl.insideGrid(row, column) && row === gridControl._pressRow && column === gridControl._pressColumn) {
                    if (backend && backend.clicked(row, column))
                        gridControl._openSelection(backend.clickedGridSelection(row, column))
                } else if (gridControl._pressInTopStrip && row === -1 && column === gridControl._pressColumn) {
                    gridControl.clickedTopAxis(column)
                } else if (gridControl._pressInLeftStrip && column === -1 && row === gridControl._pressRow) {
                    gridControl.clickedLeftAxis(row)
                } else if (gridControl._pressInCorner && row === -1 && column === -1) {
                    gridControl.resetOrigin()
                }
            } else if (gridControl._gesture === 2 && backend && gridControl._shiftDown
                       && gridControl.insideGrid(row, column)) {
                gridControl._currentRow = row
                gridControl._currentColumn = column
                if (gridControl._boxPermitted && gridControl._controlDown) {
                    var minRow = Math.min(gridControl._pressRow, row)
                    var minColumn = Math.min(gridControl._pressColumn, column)
                    gridControl._openSelection(backend.shiftBoxClick(minRow, minColumn,
                        Math.abs(row - gridControl._pressRow) + 1, Math.abs(column - gridControl._pressColumn) + 1))
                } else {
                    var points = gridControl.linePoints(gridControl._pressRow, gridControl._pressColumn, row, column)
                    gridControl._openSelection(backend.shiftLineClick(gridControl._rowsOf(points), gridControl._columnsOf(points)))
                }
            }
            if (gridControl.unscaledOffsetX < gridControl.cellWidth / 2)
                gridControl.unscaledOffsetX = 0
            if (gridControl.unscaledOffsetY < gridControl.cellWidth / 2)
                gridControl.unscaledOffsetY = 0
            gridControl._clearGesture()
        }

        onCanceled: gridControl._clearGesture()

        onWheel: {
            if (gridControl._gesture === 2)
                gridControl._clearGesture()
            var oldZoom = gridControl.gridScale
            var newZoom = Math.max(gridControl.minZoom, Math.min(1, oldZoom + wheel.angleDelta.y / 1500))
            if (gridControl._controlDown) {
                var px = Math.max(0, Math.min(wheel.x - gridControl.gridLeft, gridArea.width))
                var py = Math.max(0, Math.min(wheel.y - gridControl.gridTop, gridArea.height))
                gridControl.unscaledOffsetX = gridControl.clampOffset(px / oldZoom - px / newZoom + gridControl.unscaledOffsetX, gridControl.maxOffsetX())
                gridControl.unscaledOffsetY = gridControl.clampOffset(py / oldZoom - py / newZoom + gridControl.unscaledOffsetY, gridControl.maxOffsetY())
            }
            gridControl.gridScale = newZoom
        }
    }
}
