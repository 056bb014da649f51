import QtQuick 2.15
import QtQuick.Shapes 1.15
import "qrc:/Gains.js" as Gains
import "qrc:/UtilMethods.js" as UtilMethods

// A priority input's ducking curve with its threshold and depth handles
// (outside overview mode), on a square graph from -100 dB to +20 dB.
// channel: an input channel backend, or null.
Item {
    id: root
    property var channel: null
    property int selectedDragPoint: -1
    property alias overview: graph.overview
    property alias drawScale: graph.drawScale
    property alias maxGraphdB: graph.maxGraphdB
    property alias minGraphdB: graph.minGraphdB
    readonly property alias graph: graph

    readonly property var thresholdDriver: channel ? channel.priorityThresholdDriver : null
    readonly property var depthDriver: channel ? channel.priorityDepthDriver : null
    readonly property real thresholdFraction: thresholdDriver
        ? (UtilMethods.uwordToGain(thresholdDriver.networkValue) - graph.minGraphdB) / graph.dBGraphRange : 0
    readonly property real depthFraction: depthDriver
        ? (depthDriver.value * depthDriver.range) / graph.dBGraphRange : 0

    // x of a threshold word on the graph.
    function thresholdX(word) {
        return (UtilMethods.uwordToGain(word) - graph.minGraphdB) / graph.dBGraphRange * graph.width
    }

    Graph {
        id: graph
        width: Math.min(root.width, root.height)
        height: width
        anchors.centerIn: parent
        maxGraphdB: Gains.PLUS_20_DB
        minGraphdB: Gains.MINUS_100_DB
        bypassed: false
        drawDragHandle: !overview
        enableDragHandle: !overview

        GateDuckerGraphShape {
            id: shape
            objectName: "priorityShape"
            anchors.fill: parent
            threshold: root.thresholdFraction
            depth: root.depthFraction
            bypassed: false
            isGate: false
        }

        // Threshold marker on the left edge.
        FreshShape {
            x: 0
            y: graph.height - root.thresholdFraction * graph.height - 8
            width: 8
            height: 16
            Shape {
                visible: !graph.overview
                ShapePath {
                    strokeColor: "transparent"
                    fillColor: "yellow"
                    startX: 0; startY: 8
                    PathLine { x: 8; y: 0 }
                    PathLine { x: 8; y: 16 }
                    PathLine { x: 0; y: 8 }
                }
            }
        }

        Rectangle {
            id: thresholdHandle
            objectName: "thresholdHandle"
            visible: !graph.overview
            width: 20
            height: 20
            radius: 10
            border.width: 2
            property bool selected: root.selectedDragPoint === 0
            x: thresholdArea.drag.active ? x : shape.thresholdX - width / 2
            y: shape.thresholdY - height / 2
            border.color: "#ffff00"
            color: selected ? "#a0ffff00" : "#60ffff00"
            onXChanged: {
                if (!thresholdArea.drag.active || !root.thresholdDriver)
                    return
                var centre = x + width / 2
                root.thresholdDriver.networkValue = UtilMethods.gainToUWORDSaturated(
                    (centre / graph.width) * graph.dBGraphRange + graph.minGraphdB)
            }
            MouseArea {
                id: thresholdArea
                objectName: "thresholdArea"
                anchors.centerIn: parent
                width: 40
                height: 40
                enabled: !graph.overview && root.thresholdDriver !== null
                drag.target: thresholdHandle
                drag.axis: Drag.XAxis
                drag.threshold: 0
                drag.minimumX: root.thresholdDriver ? root.thresholdX(root.thresholdDriver.min) - thresholdHandle.width / 2 : 0
                drag.maximumX: root.thresholdDriver ? root.thresholdX(root.thresholdDriver.max) - thresholdHandle.width / 2 : 0
                onPressed: root.selectedDragPoint = root.selectedDragPoint === 0 ? -1 : 0
                onReleased: {
                    root.selectedDragPoint = -1
                    thresholdHandle.x = Qt.binding(function() { return shape.thresholdX - thresholdHandle.width / 2 })
                }
            }
        }

        Rectangle {
            id: depthHandle
            objectName: "depthHandle"
            visible: !graph.overview
            width: 20
            height: 20
            radius: 10
            border.width: 2
            property bool selected: root.selectedDragPoint === 1
            x: shape.thresholdX - width / 2
            y: depthArea.drag.active ? y : Math.min(graph.height, shape.depthY) - height / 2
            border.color: "#ff0000"
            color: selected ? "#a0ff0000" : "#60ff0000"
            onYChanged: {
                if (!depthArea.drag.active || !root.depthDriver || root.depthDriver.range === 0)
                    return
                var centre = y + height / 2
                root.depthDriver.value =
                    ((centre - shape.thresholdY) / graph.height * graph.dBGraphRange) / root.depthDriver.range
            }
            MouseArea {
                id: depthArea
                objectName: "depthArea"
                anchors.centerIn: parent
                width: 40
                height: 40
                enabled: !graph.overview && root.depthDriver !== null
                drag.target: depthHandle
                drag.axis: Drag.YAxis
                drag.threshold: 0
                // Never above the threshold point, never below the graph.
                drag.minimumY: shape.thresholdY - depthHandle.height / 2
                drag.maximumY: Math.max(drag.minimumY, graph.height - depthHandle.height / 2)
                onPressed: root.selectedDragPoint = root.selectedDragPoint === 1 ? -1 : 1
                onReleased: {
                    root.selectedDragPoint = -1
                    depthHandle.y = Qt.binding(function() { return Math.min(graph.height, shape.depthY) - depthHandle.height / 2 })
                }
            }
        }
    }
}
