import QtQuick 2.15
import QtQuick.Shapes 1.15
import "qrc:/Gains.js" as Gains
import "qrc:/UtilMethods.js" as UtilMethods

// The gate's transfer curve with its threshold and depth handles (outside
// overview mode), on a square graph from -72 dB to +20 dB.
Item {
    id: root
    property var backend: null
    property int selectedDragPoint: -1
    property alias overview: graph.overview
    property alias drawScale: graph.drawScale
    property alias maxGraphdB: graph.maxGraphdB
    property alias minGraphdB: graph.minGraphdB
    readonly property alias graph: graph

    readonly property real thresholdFraction: (backend && backend.thresholdDriver)
        ? (UtilMethods.uwordToGain(backend.thresholdDriver.networkValue) - graph.minGraphdB) / graph.dBGraphRange : 0
    readonly property real depthFraction: (backend && backend.depthDriver)
        ? (backend.depthDriver.value * backend.depthDriver.range) / graph.dBGraphRange : 0
    readonly property bool bypassed: (backend && backend.bypassDriver) ? backend.bypassDriver.value : true

    Graph {
        id: graph
        width: Math.min(root.width, root.height)
        height: width
        anchors.centerIn: parent
        maxGraphdB: Gains.PLUS_20_DB
        minGraphdB: Gains.MINUS_72_DB
        bypassed: root.bypassed
        drawDragHandle: !overview
        enableDragHandle: !overview

        GateDuckerGraphShape {
            id: shape
            objectName: "gateShape"
            anchors.fill: parent
            threshold: root.thresholdFraction
            depth: root.depthFraction
            bypassed: root.bypassed
            isGate: (root.backend && root.backend.typeDriver) ? root.backend.typeDriver.value === 0 : true
        }

        // The handles exist only outside overview mode: a list strip's
        // graph shows the curve alone.
        Loader {
            anchors.fill: parent
            active: !graph.overview
            sourceComponent: Component {
                Item {
                    // Threshold marker on the left edge.
                    FreshShape {
                        x: 0
                        y: shape.thresholdY - 8
                        width: 8
                        height: 16
                        Shape {
                            ShapePath {
                                strokeColor: "transparent"
                                fillColor: "yellow"
                                startX: 0; startY: 0
                                PathLine { x: 8; y: 8 }
                                PathLine { x: 0; y: 16 }
                                PathLine { x: 0; y: 0 }
                            }
                        }
                    }

                    Rectangle {
                        id: thresholdHandle
                        objectName: "thresholdHandle"
                        width: 20
                        height: 20
                        radius: 10
                        property bool selected: root.selectedDragPoint === 0
                        x: thresholdArea.drag.active ? x : shape.thresholdX - width / 2
                        y: shape.thresholdY - height / 2
                        border.color: root.bypassed ? "#99808080" : "yellow"
                        color: root.bypassed ? (selected ? "#80808080" : "transparent") : (selected ? "#a0ffff00" : "#60ffff00")
                        onXChanged: {
                            if (!thresholdArea.drag.active || !root.backend)
                                return
                            var centre = x + width / 2
                            root.backend.thresholdDriver.networkValue =
                                UtilMethods.gainToUWORD(Math.round((centre / graph.width) * graph.dBGraphRange + graph.minGraphdB))
                        }
                        MouseArea {
                            id: thresholdArea
                            objectName: "thresholdArea"
                            anchors.centerIn: parent
                            width: 40
                            height: 40
                            drag.target: thresholdHandle
                            drag.axis: Drag.XAxis
                            drag.threshold: 0
                            drag.minimumX: root.backend ? (UtilMethods.uwordToGain(root.backend.thresholdDriver.min) - graph.minGraphdB) / graph.dBGraphRange * graph.width - thresholdHandle.width / 2 : 0
                            drag.maximumX: root.backend ? (UtilMethods.uwordToGain(root.backend.thresholdDriver.max) - graph.minGraphdB) / graph.dBGraphRange * graph.width - thresholdHandle.width / 2 : graph.width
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
                        width: 20
                        height: 20
                        radius: 10
                        property bool selected: root.selectedDragPoint === 1
                        x: shape.thresholdX - width / 2
                        y: depthArea.drag.active ? y : Math.min(graph.height, shape.depthY) - height / 2
                        border.color: root.bypassed ? "#99808080" : "#ff0000"
                        color: root.bypassed ? (selected ? "#80808080" : "transparent") : (selected ? "#a0ff0000" : "#60ff0000")
                        onYChanged: {
                            if (!depthArea.drag.active || !root.backend || root.backend.depthDriver.range === 0)
                                return
                            var centre = y + height / 2
                            root.backend.depthDriver.value =
                                ((centre - shape.thresholdY) / graph.height * graph.dBGraphRange) / root.backend.depthDriver.range
                        }
                        MouseArea {
                            id: depthArea
                            objectName: "depthArea"
                            anchors.centerIn: parent
                            width: 40
                            height: 40
                            drag.target: depthHandle
                            drag.axis: Drag.YAxis
                            drag.threshold: 0
                            // Never above the threshold point.
                            drag.minimumY: shape.thresholdY - depthHandle.height / 2
                            drag.maximumY: graph.height - depthHandle.height / 2
                            onPressed: root.selectedDragPoint = root.selectedDragPoint === 1 ? -1 : 1
                            onReleased: {
                                root.selectedDragPoint = -1
                                depthHandle.y = Qt.binding(function() { return Math.min(graph.height, shape.depthY) - depthHandle.height / 2 })
                            }
                        }
                    }
                }
            }
        }
    }
}
