import QtQuick 2.15
import QtQml 2.15
import TamarindComponents 1.0

// One recall-scope grid: row headers on the left, column headers above,
// the visible cells as check boxes. A click (pointer kept within 15 pixels)
// toggles the cell or expands the node under it; a larger move drags the
// cells and both header bands together. Shift held at the press makes it
// inert; Control held snaps the drag to whole cells. Where the cells do not
// fit, the wheel (Shift or a sideways wheel for columns) and scroll bars
// along the cells reach the last row and column too.
Item {
    id: page
    objectName: "safesFilter"
    property var interfaceObject: null

    readonly property int cellWidth: 37
    readonly property int bandSize: 145
    readonly property int hoverHeight: 30
    readonly property real cellsLeft: bandSize
    readonly property real cellsTop: hoverHeight + bandSize
    readonly property int clickSlop: 15
    readonly property int barSize: 24

    // The cells' extent against the room below and right of the bands; a
    // bar along one axis takes room from the other.
    readonly property real contentWidth: xVisible * cellWidth
    readonly property real contentHeight: yVisible * cellWidth
    readonly property real fullWidth: Math.max(0, width - cellsLeft)
    readonly property real fullHeight: Math.max(0, height - cellsTop)
    readonly property bool scrollsY: contentHeight > fullHeight
                                     || (contentWidth > fullWidth && contentHeight > fullHeight - barSize)
    readonly property bool scrollsX: contentWidth > fullWidth
                                     || (contentHeight > fullHeight && contentWidth > fullWidth - barSize)
    readonly property real viewWidth: Math.max(0, fullWidth - (scrollsY ? barSize : 0))
    readonly property real viewHeight: Math.max(0, fullHeight - (scrollsX ? barSize : 0))
    readonly property real scrollMaxX: Math.max(0, contentWidth - viewWidth)
    readonly property real scrollMaxY: Math.max(0, contentHeight - viewHeight)

    property real originX: 0
    property real originY: 0
    property var hoveredCell: null
    property var hoveredNode: null
    // The visible nodes of each axis in list order, refreshed on expansion.
    // The visible cells, row by row; read once per change of the list.
    readonly property var cellList: interfaceObject ? interfaceObject.cells : []
    property var visibleColumns: []
    property var visibleRows: []
    readonly property int xNodeCount: interfaceObject ? interfaceObject.xAxisNodes.count : 0
    readonly property int yNodeCount: interfaceObject ? interfaceObject.yAxisNodes.count : 0
    readonly property int xVisible: interfaceObject ? interfaceObject.xAxisNodesTotalVisible : 0
    readonly property int yVisible: interfaceObject ? interfaceObject.yAxisNodesTotalVisible : 0
    readonly property bool _shiftDown: typeof systemManager !== "undefined" && !!systemManager.shiftKeyDown
    readonly property bool _controlDown: typeof systemManager !== "undefined" && !!systemManager.controlKeyDown

    function imageFor(status) {
        return status === 0 ? "qrc:/FilterChecked.png"
                            : status === 1 ? "qrc:/FilterUnchecked.png" : "qrc:/FilterPartial.png"
    }
    function visibleNodes(list) {
        var nodes = []
        if (!list)
            return nodes
        for (var i = 0; i < list.count; ++i) {
            var node = list.get(i)
            if (node.visible)
                nodes.push(node)
        }
        return nodes
    }
    function refreshAxes() {
        visibleColumns = interfaceObject ? visibleNodes(interfaceObject.xAxisNodes) : []
        visibleRows = interfaceObject ? visibleNodes(interfaceObject.yAxisNodes) : []
    }
    function resetOrigin() {
        originX = 0
        originY = 0
    }
    function maxOrigin(count) { return cellWidth * Math.max(0, count - 1) }
    // Never past the last cell; an origin that a drag took further only
    // comes back.
    function scrollBy(dx, dy) {
        originX = Math.max(0, Math.min(originX + dx, Math.max(scrollMaxX, originX)))
        originY = Math.max(0, Math.min(originY + dy, Math.max(scrollMaxY, originY)))
    }
    function dragged(start, moved, count) {
        var offset = start - moved
        if (_controlDown)
            offset = Math.round(offset / cellWidth) * cellWidth
        return Math.max(0, Math.min(maxOrigin(count), offset))
    }
    // What lies under the pointer: a cell, a row or column node, or none.
    function updateHover(mx, my) {
        var cell = null
        var node = null
        var column = Math.floor((mx - cellsLeft + originX) / cellWidth)
        var row = Math.floor((my - cellsTop + originY) / cellWidth)
        if (mx >= cellsLeft && my >= cellsTop) {
            if (column < xVisible && row < yVisible && interfaceObject)
                cell = cellList[row * xVisible + column]
        } else if (mx < cellsLeft && my >= cellsTop) {
            if (row >= 0 && row < visibleRows.length)
                node = visibleRows[row]
        } else if (mx >= cellsLeft && my >= hoverHeight && my < cellsTop) {
            if (column >= 0 && column < visibleColumns.length)
                node = visibleColumns[column]
        }
        hoveredCell = cell || null
        hoveredNode = node
    }
    function hoverText() {
        if (hoveredCell && interfaceObject) {
            var rowNode = interfaceObject.yAxisNodes.get(hoveredCell.y)
            var columnNode = interfaceObject.xAxisNodes.get(hoveredCell.x)
            return (rowNode ? rowNode.label : "") + "      " + (columnNode ? columnNode.label : "")
        }
        return hoveredNode ? hoveredNode.label : ""
    }

    onInterfaceObjectChanged: {
        hoveredCell = null
        hoveredNode = null
        resetOrigin()
        refreshAxes()
    }
    Connections {
        target: page.interfaceObject
        function onCellsChanged() { page.refreshAxes() }
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: "white"
        border.width: 1
        z: 3
    }

    Text {
        objectName: "hoverText"
        x: 0; y: 0
        width: parent.width; height: page.hoverHeight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: "white"
        font.pixelSize: 16
        textFormat: Text.PlainText
        text: page.hoverText()
    }

    // The pointer: hover, click and drag over the whole page.
    MouseArea {
        id: pointer
        objectName: "safesFilterPointer"
        anchors.fill: parent
        hoverEnabled: true
        property real pressX: 0
        property real pressY: 0
        property real startX: 0
        property real startY: 0
        property bool dragging: false
        property bool inert: false
        function inCorner(mx, my) { return mx < page.cellsLeft && my < page.cellsTop && my >= page.hoverHeight }
        onPositionChanged: {
            if (pressed && !inert) {
                var dx = mouse.x - pressX
                var dy = mouse.y - pressY
                if (!dragging && (Math.abs(dx) > page.clickSlop || Math.abs(dy) > page.clickSlop))
                    dragging = true
                if (dragging) {
                    page.originX = page.dragged(startX, dx, page.xNodeCount)
                    page.originY = page.dragged(startY, dy, page.yNodeCount)
                }
            }
            page.updateHover(mouse.x, mouse.y)
        }
        onExited: {
            page.hoveredCell = null
            page.hoveredNode = null
        }
        // A notch of the wheel moves a cell; Shift turns it sideways.
        onWheel: {
            var dx = wheel.angleDelta.x
            var dy = wheel.angleDelta.y
            if (wheel.modifiers & Qt.ShiftModifier) {
                dx = dy
                dy = 0
            }
            page.scrollBy(-dx / 120 * page.cellWidth, -dy / 120 * page.cellWidth)
            page.updateHover(wheel.x, wheel.y)
        }
        onPressed: {
            inert = page._shiftDown
            dragging = false
            pressX = mouse.x
            pressY = mouse.y
            startX = page.originX
            startY = page.originY
            page.updateHover(mouse.x, mouse.y)
        }
        onReleased: {
            if (!inert && !dragging) {
                if (inCorner(pressX, pressY) && inCorner(mouse.x, mouse.y)) {
                    page.resetOrigin()
                } else {
                    page.updateHover(mouse.x, mouse.y)
                    var cell = page.hoveredCell
                    var node = page.hoveredNode
                    if (cell)
                        cell.clicked()
                    if (node)
                        node.clicked()
                }
            }
            if (page.originX < page.cellWidth / 2)
                page.originX = 0
            if (page.originY < page.cellWidth / 2)
                page.originY = 0
            dragging = false
            inert = false
        }
    }

    // Cells.
    Item {
        x: page.cellsLeft; y: page.cellsTop
        width: page.viewWidth
        height: page.viewHeight
        clip: true
        Grid {
            objectName: "safesFilterCells"
            x: -page.originX; y: -page.originY
            columns: Math.max(1, page.xVisible)
            Repeater {
                model: page.cellList
                delegate: Image {
                    width: page.cellWidth; height: page.cellWidth
                    source: page.imageFor(modelData.cellStatus)
                }
            }
        }
    }

    // Row headers.
    Item {
        x: 0; y: page.cellsTop
        width: page.bandSize
        height: page.viewHeight
        clip: true
        Column {
            y: -page.originY
            Repeater {
                model: page.interfaceObject ? page.interfaceObject.yAxisNodes : null
                delegate: Item {
                    readonly property var node: model.qtObject
                    visible: node.visible
                    width: page.bandSize; height: visible ? page.cellWidth : 0
                    Image {
                        x: 10 * node.depth + 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: page.cellWidth / 2; height: width
                        visible: !node.isLeaf
                        source: node.childrenVisible ? "qrc:/Icons/Minus.svg" : "qrc:/Icons/Plus.svg"
                    }
                    Text {
                        x: 10 * node.depth + page.cellWidth / 2 + 6
                        width: parent.width - x - 2
                        height: parent.height
                        verticalAlignment: Text.AlignVCenter
                        color: "white"
                        font.pixelSize: 12
                        fontSizeMode: Text.Fit
                        minimumPixelSize: 8
                        textFormat: Text.PlainText
                        text: node.label
                    }
                }
            }
        }
    }

    // Column headers, turned by -90 degrees.
    Item {
        x: page.cellsLeft; y: page.hoverHeight
        width: page.viewWidth
        height: page.bandSize
        clip: true
        Row {
            x: -page.originX
            Repeater {
                model: page.interfaceObject ? page.interfaceObject.xAxisNodes : null
                delegate: Item {
                    readonly property var node: model.qtObject
                    visible: node.visible
                    width: visible ? page.cellWidth : 0; height: page.bandSize
                    Image {
                        objectName: "columnExpander"
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: parent.height - 10 * node.depth - height - 2
                        width: page.cellWidth / 2; height: width
                        visible: !node.isLeaf
                        source: node.childrenVisible ? "qrc:/Icons/Minus.svg" : "qrc:/Icons/Plus.svg"
                        MouseArea {
                            anchors.fill: parent
                            onClicked: node.clicked()
                        }
                    }
                    Text {
                        width: page.bandSize - 10 * node.depth - page.cellWidth / 2 - 6
                        height: page.cellWidth
                        // Turned about its centre into the column's upper part.
                        x: (page.cellWidth - width) / 2
                        y: (width - height) / 2
                        rotation: -90
                        transformOrigin: Item.Center
                        verticalAlignment: Text.AlignVCenter
                        color: "white"
                        font.pixelSize: 12
                        // A column is wide enough for two lines: a label
                        // longer than the band ("Control Group Assigns")
                        // breaks between words instead of losing its end.
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: node.label
                    }
                }
            }
        }
    }

    // Band edges, and the marks of a scrolled view.
    Rectangle {
        x: page.cellsLeft - 1; y: page.cellsTop
        width: 1; height: Math.min(page.height - page.cellsTop, page.yVisible * page.cellWidth)
        color: "white"
    }
    Rectangle {
        x: page.cellsLeft; y: page.cellsTop - 1
        height: 1; width: Math.min(page.width - page.cellsLeft, page.xVisible * page.cellWidth)
        color: "white"
    }
    Rectangle {
        visible: page.originY > 0
        x: page.cellsLeft - 1; y: page.cellsTop - height
        width: 1; height: Math.min(page.bandSize + page.cellWidth / 2, page.originY)
        color: "white"
    }
    Rectangle {
        visible: page.originX > 0
        x: page.cellsLeft - width; y: page.cellsTop - 1
        height: 1; width: Math.min(page.bandSize + page.cellWidth / 2, page.originX)
        color: "white"
    }

    TamarindScrollBar {
        objectName: "safesFilterScrollBar"
        visible: page.scrollsY
        x: page.cellsLeft + page.viewWidth
        y: page.cellsTop
        width: page.barSize
        height: page.viewHeight
        valueSource: page.scrollMaxY > 0 ? Math.min(1, page.originY / page.scrollMaxY) : 0
        onClickedAbove: page.scrollBy(0, -0.66 * page.viewHeight)
        onClickedBelow: page.scrollBy(0, 0.66 * page.viewHeight)
        onMoved: page.originY = value * page.scrollMaxY
    }
    TamarindHorizontalScrollBar {
        id: horizontalBar
        objectName: "safesFilterHorizontalScrollBar"
        visible: page.scrollsX
        x: page.cellsLeft
        y: page.cellsTop + page.viewHeight
        width: page.viewWidth
        height: page.barSize
        onClickedLeft: page.scrollBy(-0.66 * page.viewWidth, 0)
        onClickedRight: page.scrollBy(0.66 * page.viewWidth, 0)
        onMoved: page.originX = value * page.scrollMaxX
    }
    // The pill follows the cells except while it is dragged.
    Binding {
        target: horizontalBar
        property: "value"
        value: page.scrollMaxX > 0 ? Math.min(1, page.originX / page.scrollMaxX) : 0
        when: !horizontalBar.pressed
        restoreMode: Binding.RestoreNone
    }

    Image {
        objectName: "gridZero"
        x: 4; y: page.hoverHeight + 4
        width: 25; height: 25
        visible: page.originX !== 0 || page.originY !== 0
        source: "qrc:/GridZero.png"
        Rectangle {
            anchors.fill: parent
            color: "#20ffffff"
            visible: zeroArea.containsMouse
        }
        MouseArea {
            id: zeroArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: page.resetOrigin()
        }
    }
}
