import QtQuick 2.15
import QtQuick.Shapes 1.15

// The gate's or ducker's transfer curve on a square: threshold and depth
// as fractions of the graph.
Item {
    id: shape
    property bool isGate: true
    property real threshold: 0.5
    property real depth: 0.5
    property bool bypassed: false
    property real roundedCornerRadiusAllowance: 0

    readonly property real thresholdX: threshold * width
    readonly property real thresholdY: height - thresholdX
    readonly property real depthY: thresholdY + depth * height
    readonly property color lineColour: bypassed ? "#e1e1e1" : "#0296CC"
    readonly property color fillColour: bypassed ? "#80e1e1e1" : "#800296CC"
    // Gate: the 45-degree line below the depth reaches the bottom here.
    readonly property real gateEndX: thresholdX - Math.max(0, height - depthY)
    // Ducker: the line above the depth reaches the right edge here.
    readonly property real duckerEndY: depthY - (height - thresholdX)

    FreshShape {
        anchors.fill: parent
        Shape {
            ShapePath {
                strokeColor: "transparent"
                fillColor: shape.fillColour
                startX: shape.isGate ? shape.width : 0
                startY: shape.isGate ? shape.height : shape.height
                PathLine { x: shape.isGate ? shape.width : shape.thresholdX; y: shape.isGate ? 0 : shape.thresholdY }
                PathLine { x: shape.isGate ? shape.thresholdX : shape.thresholdX; y: shape.isGate ? shape.thresholdY : shape.depthY }
                PathLine { x: shape.isGate ? shape.thresholdX : shape.width; y: shape.isGate ? shape.depthY : shape.duckerEndY }
                PathLine { x: shape.isGate ? shape.gateEndX : shape.width; y: shape.isGate ? shape.height : shape.height }
                PathLine { x: shape.isGate ? shape.width : 0; y: shape.height }
            }
            ShapePath {
                strokeColor: shape.lineColour
                strokeWidth: 2
                fillColor: "transparent"
                startX: shape.isGate ? shape.width : 0
                startY: shape.isGate ? 0 : shape.height
                PathLine { x: shape.thresholdX; y: shape.thresholdY }
                PathLine { x: shape.thresholdX; y: shape.depthY }
                PathLine { x: shape.isGate ? shape.gateEndX : shape.width; y: shape.isGate ? shape.height : shape.duckerEndY }
            }
        }
    }
}
