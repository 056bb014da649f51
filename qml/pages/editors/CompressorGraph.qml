import QtQuick 2.15
import QtQuick.Shapes 1.15
import Tamarind 1.0
import "qrc:/Gains.js" as Gains
import "qrc:/UtilMethods.js" as UtilMethods

// The compressor's transfer curve with threshold, make-up gain and ratio
// handles (outside overview mode), from -46 dB to +20 dB.
Item {
    id: root
    property var backend: null
    property int selectedDragPoint: -1
    property alias overview: graph.overview
    property alias drawScale: graph.drawScale
    property alias maxGraphdB: graph.maxGraphdB
    property alias minGraphdB: graph.minGraphdB
    readonly property alias graph: graph
    readonly property alias curve: curve
    readonly property bool bypassed: (backend && backend.bypassDriver) ? backend.bypassDriver.value : true
    readonly property real thresholdPixelPos: backend
        ? (UtilMethods.uwordToGain(backend.thresholdDriver.valueUWORD) - graph.minGraphdB) / graph.dBGraphRange * graph.width : 0
    readonly property int makeUpGain: backend ? UtilMethods.uwordToGain(backend.gainDriver.networkValue) : 0

    function handleColour(base, selected) {
        if (root.bypassed)
            return selected ? "#80808080" : "transparent"
        return (selected ? "#a0" : "#60") + base
    }

    Graph {
        id: graph
        width: Math.min(root.width, root.height)
        height: width
        anchors.centerIn: parent
        maxGraphdB: Gains.PLUS_20_DB
        minGraphdB: Gains.MINUS_46_DB
        bypassed: root.bypassed
        drawDragHandle: !overview
        enableDragHandle: !overview

        CompQmlBackEnd {
            id: curve
            objectName: "compCurve"
            anchors.fill: parent
            numberOfPoints: width
            makeUpGain: root.makeUpGain / 256
            ratio: root.backend ? root.backend.ratioDriver.networkValue : 0
            threshold: root.backend ? UtilMethods.uwordToGain(root.backend.thresholdDriver.networkValue) / 256 : 0
            softKnee: root.backend ? root.backend.softKneeDriver.value : false
            type: root.backend ? root.backend.typeDriver.value : 0
        }
        CompGraphShape {
            objectName: "compCurveShape"
            anchors.fill: parent
            path: curve.yPixelCoords
            bypassed: root.bypassed
            makeUpGain: root.makeUpGain * -1 / graph.dBGraphRange
        }

        // The handles exist only outside overview mode: a list strip's
        // graph shows the curve alone.
        Loader {
            anchors.fill: parent
            active: !graph.overview
            sourceComponent: Component {
                Item {
                    FreshShape {
                        x: 0
                        y: graph.height - root.thresholdPixelPos - 8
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
                        width: 20; height: 20; radius: 10
                        x: thresholdArea.drag.active ? x : root.thresholdPixelPos - width / 2
                        y: graph.height - root.thresholdPixelPos - height / 2
                        border.color: root.bypassed ? "#99808080" : "#00ff00"
                        color: root.handleColour("00ff00", root.selectedDragPoint === 0)
                        onXChanged: {
                            if (!thresholdArea.drag.active || !root.backend)
                                return
                            root.backend.thresholdDriver.valueUWORD =
                                UtilMethods.gainToUWORD((x + width / 2) / graph.width * graph.dBGraphRange + graph.minGraphdB)
                        }
                        MouseArea {
                            id: thresholdArea
                            anchors.centerIn: parent
                            width: 40; height: 40
                            drag.target: thresholdHandle
                            drag.axis: Drag.XAxis
                            drag.threshold: 0
                            drag.minimumX: root.backend ? (UtilMethods.uwordToGain(root.backend.thresholdDriver.min) - graph.minGraphdB) / graph.dBGraphRange * graph.width - 10 : 0
                            drag.maximumX: root.backend ? (UtilMethods.uwordToGain(root.backend.thresholdDriver.max) - graph.minGraphdB) / graph.dBGraphRange * graph.width - 10 : graph.width
                            onPressed: root.selectedDragPoint = root.selectedDragPoint === 0 ? -1 : 0
                            onReleased: {
                                root.selectedDragPoint = -1
                                thresholdHandle.x = Qt.binding(function() { return root.thresholdPixelPos - thresholdHandle.width / 2 })
                            }
                        }
                    }

                    Rectangle {
                        id: gainHandle
                        objectName: "gainHandle"
                        width: 20; height: 20; radius: 10
                        x: 0
                        // The lower edge at height x (1 - gain / range), never below the bottom.
                        y: gainArea.drag.active ? y : Math.min(graph.height, graph.height * (1 - root.makeUpGain / graph.dBGraphRange)) - height
                        border.color: root.bypassed ? "#99808080" : "#ff0000"
                        color: root.handleColour("ff0000", root.selectedDragPoint === 1)
                        onYChanged: {
                            if (!gainArea.drag.active || !root.backend)
                                return
                            root.backend.gainDriver.networkValue =
                                UtilMethods.gainToUWORD((graph.height - (y + height)) * graph.dBGraphRange / graph.height)
                        }
                        MouseArea {
                            id: gainArea
                            anchors.centerIn: parent
                            width: 40; height: 40
                            drag.target: gainHandle
                            drag.axis: Drag.YAxis
                            drag.threshold: 0
                            drag.minimumY: 0
                            drag.maximumY: graph.height - gainHandle.height
                            onPressed: root.selectedDragPoint = root.selectedDragPoint === 1 ? -1 : 1
                            onReleased: {
                                root.selectedDragPoint = -1
                                gainHandle.y = Qt.binding(function() {
                                    return Math.min(graph.height, graph.height * (1 - root.makeUpGain / graph.dBGraphRange)) - gainHandle.height })
                            }
                        }
                    }

                    Rectangle {
                        id: ratioHandle
                        objectName: "ratioHandle"
                        width: 20; height: 20; radius: 10
                        x: curve.ratioDragPoint.x - width / 2
                        y: ratioArea.drag.active ? y : curve.ratioDragPoint.y - height / 2
                        border.color: root.bypassed ? "#99808080" : "#00ffff"
                        color: root.handleColour("00ffff", root.selectedDragPoint === 2)
                        readonly property real dragTop: 10
                        readonly property real dragBottom: Math.max(dragTop + 1, (graph.height - root.thresholdPixelPos) * (root.backend && root.backend.softKneeDriver.value ? 0.75 : 1))
                        onYChanged: {
                            if (!ratioArea.drag.active || !root.backend)
                                return
                            var centre = y + height / 2
                            root.backend.ratioDriver.value = Math.max(0, Math.min(1, (centre - dragTop) / (dragBottom - dragTop)))
                        }
                        MouseArea {
                            id: ratioArea
                            anchors.centerIn: parent
                            width: 40; height: 40
                            drag.target: ratioHandle
                            drag.axis: Drag.YAxis
                            drag.threshold: 0
                            drag.minimumY: ratioHandle.dragTop - ratioHandle.height / 2
                            drag.maximumY: ratioHandle.dragBottom - ratioHandle.height / 2
                            onPressed: root.selectedDragPoint = root.selectedDragPoint === 2 ? -1 : 2
                            onReleased: {
                                root.selectedDragPoint = -1
                                ratioHandle.y = Qt.binding(function() { return curve.ratioDragPoint.y - ratioHandle.height / 2 })
                            }
                        }
                    }
                }
            }
        }
    }
}
