import QtQuick 2.15
import QtQuick.Shapes 1.15
import Tamarind 1.0

// The limiter curve filled to the bottom-right corner and as a grey line.
Item {
    id: shape
    property var yPixelCoords: null
    property bool bypassed: false

    FreshShape {
        anchors.fill: parent
        Shape {
            ShapePath {
                strokeColor: "transparent"
                fillColor: shape.bypassed ? "#80e1e1e1" : "#800296CC"
                PathPainterPath { path: shape.yPixelCoords }
                PathLine { x: shape.width; y: shape.height }
            }
            ShapePath {
                strokeColor: "#e1e1e1"
                strokeWidth: 2
                fillColor: "transparent"
                PathPainterPath { path: shape.yPixelCoords }
            }
        }
    }
}
