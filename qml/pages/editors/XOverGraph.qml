import QtQuick 2.15
import QtQuick.Shapes 1.15
import Tamarind 1.0
import ThemeColours 1.0

// The crossover graph of a zone: grid and labels, one straight-line
// response per way and a drag handle per crossover point. Dragging a
// handle writes its point's frequency word; the page keeps the points in
// order.
Rectangle {
    id: graph
    property var zoneChannel: null
    property bool bypassed: false
    readonly property var backend: (typeof systemManager !== "undefined" && systemManager) ? systemManager.xoverGraphBackend : null
    readonly property int ways: backend ? backend.numberOfXOvers : 0
    readonly property string bypassColour: "#99808080"
    // y of -3 dB.
    readonly property real handleY: backend ? backend.ydBMin + (-3 - backend.floatdBMin) / (backend.floatdBMax - backend.floatdBMin)
                                              * (backend.ydBMax - backend.ydBMin) : 0
    // The index of the handle being dragged, -1 for none.
    property int dragging: -1
    property real dragOffset: 0
    // Asked to move point p to a frequency word; the page pushes the
    // others.
    signal pointMoved(int point, int word)

    width: backend ? backend.width : 800
    height: backend ? backend.height : 400
    color: "black"
    clip: true

    function showZone() {
        if (backend && zoneChannel)
            backend.setZone(zoneChannel.channelNumber)
    }
    onZoneChannelChanged: showZone()
    Component.onCompleted: showZone()

    function lineColour(way) {
        if (bypassed)
            return bypassColour
        return backend ? backend.lineColour(way) : "white"
    }
    function handleX(point) {
        if (!backend)
            return 0
        return point === 0 ? backend.xFreq0 : point === 1 ? backend.xFreq1 : backend.xFreq2
    }
    function handleShown(point) { return ways >= point + 2 }
    function wordOfX(x) {
        return Math.floor((x - backend.xFMin) * (backend.uwordFMax - backend.uwordFMin) / (backend.xFMax - backend.xFMin)
                          + backend.uwordFMin)
    }

    FreshShape {
        anchors.fill: parent
        Shape {
            visible: !!graph.backend
            ShapePath {
                strokeWidth: 1
                strokeColor: Theme.graphLine.scaleMinor
                fillColor: "transparent"
                PathPainterPath { path: graph.backend ? graph.backend.svgPathDataScaleMinor : null }
            }
            ShapePath {
                strokeWidth: 1
                strokeColor: Theme.graphLine.scaleMajor
                fillColor: "transparent"
                PathPainterPath { path: graph.backend ? graph.backend.svgPathDataScaleMajor : null }
            }
        }
    }

    Repeater {
        model: graph.backend ? graph.backend.scaleTextList : []
        Text {
            x: modelData.position.x - width / 2
            y: modelData.position.y - height / 2
            color: "white"
            font.pointSize: 10
            text: modelData.scaleText
        }
    }

    // Way lines, kept out of the level labels' margin.
    Item {
        x: 12
        width: parent.width - 12
        height: parent.height
        clip: true
        FreshShape {
            x: -12
            width: graph.width
            height: graph.height
            Shape {
                antialiasing: true
                ShapePath {
                    strokeWidth: graph.ways > 1 ? 2 : 0
                    strokeColor: graph.ways > 1 ? graph.lineColour(0) : "transparent"
                    fillColor: "transparent"
                    PathPainterPath { path: graph.backend ? graph.backend.xoverLine0 : null }
                }
                ShapePath {
                    strokeWidth: graph.ways > 1 ? 2 : 0
                    strokeColor: graph.ways > 1 ? graph.lineColour(1) : "transparent"
                    fillColor: "transparent"
                    PathPainterPath { path: graph.backend ? graph.backend.xoverLine1 : null }
                }
                ShapePath {
                    strokeWidth: graph.ways > 2 ? 2 : 0
                    strokeColor: graph.ways > 2 ? graph.lineColour(2) : "transparent"
                    fillColor: "transparent"
                    PathPainterPath { path: graph.backend ? graph.backend.xoverLine2 : null }
                }
                ShapePath {
                    strokeWidth: graph.ways > 3 ? 2 : 0
                    strokeColor: graph.ways > 3 ? graph.lineColour(3) : "transparent"
                    fillColor: "transparent"
                    PathPainterPath { path: graph.backend ? graph.backend.xoverLine3 : null }
                }
            }
        }
    }

    Repeater {
        id: handles
        model: 3
        Rectangle {
            objectName: "xoverHandle" + index
            visible: graph.handleShown(index)
            x: graph.handleX(index) - width / 2
            y: graph.handleY - height / 2
            width: 20
            height: 20
            radius: 10
            // The way below at half alpha.
            color: {
                if (graph.bypassed || !graph.backend)
                    return Qt.rgba(0.5, 0.5, 0.5, 0.5)
                var c = graph.backend.lineColour(index)
                return Qt.rgba(c.r, c.g, c.b, 0.5)
            }
            border.width: 2
            border.color: graph.lineColour(index + 1)
        }
    }

    MouseArea {
        objectName: "xoverDragArea"
        anchors.fill: parent
        function handleAt(mx, my) {
            for (var p = 0; p < 3; ++p) {
                var h = handles.itemAt(p)
                if (h && h.visible && mx >= h.x && mx <= h.x + h.width && my >= h.y && my <= h.y + h.height)
                    return p
            }
            for (p = 0; p < 3; ++p) {
                h = handles.itemAt(p)
                if (h && h.visible && mx >= h.x - 5 && mx <= h.x + h.width + 5 && my >= h.y - 5 && my <= h.y + h.height + 5)
                    return p
            }
            return -1
        }
        onPressed: {
            graph.dragging = graph.backend ? handleAt(mouse.x, mouse.y) : -1
            if (graph.dragging >= 0)
                graph.dragOffset = mouse.x - graph.handleX(graph.dragging)
            mouse.accepted = graph.dragging >= 0
        }
        onPositionChanged: {
            if (graph.dragging < 0)
                return
            var x = Math.max(graph.backend.xFMin, Math.min(graph.backend.xFMax, mouse.x - graph.dragOffset))
            graph.pointMoved(graph.dragging, graph.wordOfX(x))
        }
        onReleased: graph.dragging = -1
        onCanceled: graph.dragging = -1
    }
}
