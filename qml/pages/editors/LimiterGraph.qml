import QtQuick 2.15
import QtQuick.Shapes 1.15
import Tamarind 1.0
import "qrc:/Gains.js" as Gains
import "qrc:/UtilMethods.js" as UtilMethods

// The limiter's transfer curve with its threshold handle, from -22 dB to
// +20 dB.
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

    Graph {
        id: graph
        width: Math.min(root.width, root.height)
        height: width
        anchors.centerIn: parent
        maxGraphdB: Gains.PLUS_20_DB
        minGraphdB: Gains.MINUS_22_DB
        xLabels: [-20, -10, 0, 10]
        yLabels: [-20, -10, 0, 10]
        minorLines: [-10, 0, 10]
        majorLines: [0]
        minorXLines: [-20, -10, 10]
        majorXLines: [0]
        bypassed: root.bypassed
        drawDragHandle: !overview
        enableDragHandle: !overview

        LimiterQmlBackEnd {
            id: curve
            objectName: "limiterCurve"
            anchors.fill: parent
            numberOfPoints: width
            threshold: root.backend ? UtilMethods.uwordToGain(root.backend.thresholdDriver.networkValue) / 256 : 0
        }
        LimiterGraphShape {
            objectName: "limiterCurveShape"
            anchors.fill: parent
            yPixelCoords: curve.yPixelCoords
            bypassed: root.bypassed
        }

        FreshShape {
            x: 0
            y: graph.height - root.thresholdPixelPos - 8
            width: 8
            height: 16
            Shape {
                visible: graph.drawDragHandle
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
            visible: graph.drawDragHandle
            width: 20; height: 20; radius: 10
            x: thresholdArea.drag.active ? x : root.thresholdPixelPos - width / 2
            y: graph.height - root.thresholdPixelPos - height / 2
            property bool selected: root.selectedDragPoint === 0
            border.color: root.bypassed ? "#99808080" : "#00ff00"
            color: root.bypassed ? (selected ? "#80808080" : "transparent") : (selected ? "#a000ff00" : "#6000ff00")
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
                enabled: graph.enableDragHandle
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
    }
}
