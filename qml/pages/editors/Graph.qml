import QtQuick 2.15
import "qrc:/Gains.js" as Gains

// The square frame of the dynamics graphs (gate, compressor, limiter):
// a dark gradient, and with drawScale the dB labels and grid lines of both
// axes over maxGraphdB..minGraphdB (1/256 dB).
Rectangle {
    id: graph
    property bool overview: false
    property color minorScaleLine: "gray"
    property color majorScaleLine: "white"
    property int maxGraphdB: Gains.PLUS_20_DB
    property int minGraphdB: Gains.MINUS_72_DB
    readonly property int dBGraphRange: maxGraphdB - minGraphdB
    property bool drawScale: false
    property bool enableDragHandle: false
    property bool drawDragHandle: false
    property bool bypassed: true
    property var xLabels: [-60, -40, -20, 0]
    property var yLabels: [-60, -40, -20, 0]
    property var minorLines: [-60, -40, -20]
    property var majorLines: [0]
    property var minorXLines: minorLines
    property var majorXLines: majorLines
    property int labelPixelSize: 10
    readonly property real scaleMargin: 1.5 * labelPixelSize
    readonly property real roundedCornerRadiusAllowance: 0.293 * radius

    function fractionOf(dB) { return (dB * 256 - minGraphdB) / dBGraphRange }
    // Left edge of the x-axis label of dB, its text advance wide.
    function xLabelLeft(dB, advance) { return fractionOf(dB) * (width - advance / 2) }
    // Whether a y-axis label's box would run into one of the x-axis labels
    // along the bottom edge (as the two lowest labels of a graph whose axes
    // start just below a labelled value do in its corner); such a y label
    // is left out, the x label standing for both axes there.
    function yLabelMeetsXLabels(left, top, labelWidth, labelHeight) {
        if (top + labelHeight <= height - labelHeight)
            return false
        for (var i = 0; i < xLabels.length; ++i) {
            var advance = Math.ceil(labelMetrics.advanceWidth(String(xLabels[i])))
            var xLeft = xLabelLeft(xLabels[i], advance)
            if (left < xLeft + advance && xLeft < left + labelWidth)
                return true
        }
        return false
    }

    gradient: Gradient {
        GradientStop { position: 0.0; color: graph.overview ? "black" : "#282828" }
        GradientStop { position: 1.0; color: "black" }
    }
    layer.enabled: true
    layer.samples: 4

    // The grid is made only while drawn: a strip's overview graph has none.
    Loader {
        anchors.fill: parent
        active: graph.drawScale
        sourceComponent: Canvas {
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onVisibleChanged: if (visible) requestPaint()
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                ctx.lineWidth = 1
                function lines(xs, ys, colour) {
                    ctx.strokeStyle = colour
                    ctx.beginPath()
                    for (var i = 0; i < ys.length; ++i) {
                        var y = Math.round((1 - graph.fractionOf(ys[i])) * height) + 0.5
                        ctx.moveTo(graph.scaleMargin, y)
                        ctx.lineTo(width, y)
                    }
                    for (var j = 0; j < xs.length; ++j) {
                        var x = Math.round(graph.fractionOf(xs[j]) * width) + 0.5
                        ctx.moveTo(x, 0)
                        ctx.lineTo(x, height - graph.scaleMargin)
                    }
                    ctx.stroke()
                }
                lines(graph.minorXLines, graph.minorLines, graph.minorScaleLine)
                lines(graph.majorXLines, graph.majorLines, graph.majorScaleLine)
            }
        }
    }

    FontMetrics {
        id: labelMetrics
        font.pixelSize: graph.labelPixelSize
    }
    Repeater {
        model: graph.drawScale ? graph.xLabels : []
        Text {
            objectName: "xLabel" + index
            text: modelData
            color: "white"
            font.pixelSize: graph.labelPixelSize
            x: graph.xLabelLeft(modelData, width)
            y: graph.height - height
        }
    }
    Repeater {
        model: graph.drawScale ? graph.yLabels : []
        Text {
            objectName: "yLabel" + index
            text: modelData
            color: "white"
            font.pixelSize: graph.labelPixelSize
            x: 1
            y: (1 - graph.fractionOf(modelData)) * graph.height - height / 2
            visible: !graph.yLabelMeetsXLabels(x, y, width, height)
        }
    }
}
