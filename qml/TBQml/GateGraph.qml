import QtQuick 2.15
import TBDrivers 1.0
import "qrc:/UtilMethods.js" as UtilMethods

// A gate or ducker transfer curve on a -72 to +20 dB square, over four
// drivers of its own.
Item {
    id: graph
    property color activeFillColour: Qt.rgba(5 / 255, 151 / 255, 192 / 255, 0.4)
    property color activeLineColour: Qt.rgba(5 / 255, 151 / 255, 192 / 255, 1)
    property color bypassedFillColour: Qt.rgba(128 / 255, 130 / 255, 133 / 255, 0.4)
    property color bypassedLineColour: Qt.rgba(128 / 255, 130 / 255, 133 / 255, 1)
    property alias thresholdDriver: thresholdDriver
    property alias depthDriver: depthDriver
    property alias bypassDriver: bypassDriver
    property alias typeDriver: typeDriver
    readonly property real graphRange: 92
    width: 200
    height: 200

    QtSignalSlotContinuousControllerDriver { id: thresholdDriver; objectName: "thresholdDriver" }
    QtSignalSlotContinuousControllerDriver { id: depthDriver; objectName: "depthDriver" }
    QtSignalSlotSwitchDriver { id: bypassDriver; objectName: "bypassDriver" }
    QtSignalSlotSwitchDriver { id: typeDriver; objectName: "typeDriver" }

    Component.onCompleted: {
        thresholdDriver.setRange(UtilMethods.gainToUWORD(-72 * 256), UtilMethods.gainToUWORD(12 * 256), false)
        depthDriver.setRange(UtilMethods.gainToUWORD(0), UtilMethods.gainToUWORD(60 * 256), false)
    }

    Canvas {
        id: canvas
        anchors.fill: parent
        // Repainted whenever a driver changes.
        readonly property var inputs: [thresholdDriver.value, depthDriver.value, bypassDriver.value, typeDriver.value]
        onInputsChanged: requestPaint()
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var w = width
            var h = height
            var tx = thresholdDriver.value * 84 / graph.graphRange * w
            var depthY = (h - tx) + depthDriver.value * 60 / graph.graphRange * h
            ctx.beginPath()
            if (!typeDriver.value) {
                ctx.moveTo(w, 0)
                ctx.lineTo(tx, h - tx)
                ctx.lineTo(tx, depthY)
                ctx.lineTo(Math.max(0, tx - (h - depthY)), h)
            } else {
                ctx.moveTo(0, h)
                ctx.lineTo(tx, h - tx)
                ctx.lineTo(tx, depthY)
                ctx.lineTo(w, depthY - (h - tx))
            }
            var bypassed = bypassDriver.value
            ctx.strokeStyle = bypassed ? graph.bypassedLineColour : graph.activeLineColour
            ctx.lineWidth = 2
            ctx.stroke()
            ctx.lineTo(w, h)
            ctx.closePath()
            ctx.fillStyle = bypassed ? graph.bypassedFillColour : graph.activeFillColour
            ctx.fill()
        }
    }
}
