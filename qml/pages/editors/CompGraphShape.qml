import QtQuick 2.15
import QtQuick.Shapes 1.15
import Tamarind 1.0

// The compressor curve three times over: filled to the bottom-right corner,
// as a grey line, and moved by the make-up gain as the coloured line.
Item {
    id: shape
    property var path: null
    property bool bypassed: false
    // Make-up gain as a fraction of the height (negative moves up).
    property real makeUpGain: 0

    FreshShape {
        anchors.fill: parent
        Shape {
            ShapePath {
                strokeColor: "transparent"
                fillColor: shape.bypassed ? "#80e1e1e1" : "#800296CC"
                PathPainterPath { path: shape.path }
                PathLine { x: shape.width; y: shape.height }
            }
            ShapePath {
                strokeColor: "#e1e1e1"
                strokeWidth: 2
                fillColor: "transparent"
                PathPainterPath { path: shape.path }
            }
        }
    }
    FreshShape {
        width: shape.width
        height: shape.height
        y: shape.makeUpGain * shape.height
        Shape {
            ShapePath {
                strokeColor: shape.bypassed ? "#e1e1e1" : "#0296CC"
                strokeWidth: 2
                fillColor: "transparent"
                PathPainterPath { path: shape.path }
            }
        }
    }
}
