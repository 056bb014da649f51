import QtQuick 2.15
import QtQuick.Shapes 1.15
import Tamarind 1.0

// The last ten seconds of gain reduction from a history meter driver:
// 50 values a second, newest at the right; 25 dB at the bottom.
Rectangle {
    id: histogram
    property var backend: null
    property bool bypassed: false
    readonly property real labelPixelSize: Math.max(1, height / 5)
    // The room the time labels take below the frame.
    readonly property real timeLabelRoom: 2 + Math.ceil(labelMetrics.height)

    FontMetrics {
        id: labelMetrics
        font.pixelSize: histogram.labelPixelSize
    }

    color: "transparent"
    border.color: "white"

    // The driver draws at this item's size.
    function syncSize() {
        if (backend) {
            backend.width = width
            backend.height = height
        }
    }
    onBackendChanged: syncSize()
    onWidthChanged: syncSize()
    onHeightChanged: syncSize()
    Component.onCompleted: syncSize()

    FreshShape {
        anchors.fill: parent
        Shape {
            layer.enabled: true
            layer.samples: 4
            visible: histogram.backend !== null
            ShapePath {
                strokeColor: "transparent"
                fillColor: histogram.bypassed ? "grey" : "red"
                PathPainterPath { path: histogram.backend ? histogram.backend.path : null }
            }
        }
    }

    Repeater {
        model: [10 / 25, 20 / 25]
        Rectangle {
            x: 0
            y: modelData * histogram.height
            width: histogram.width
            height: 1
            color: "#80ffffff"
        }
    }
    Repeater {
        model: [1 / 2, 9 / 10]
        Rectangle {
            x: modelData * histogram.width
            y: 0
            width: 1
            height: histogram.height
            color: "#80ffffff"
        }
    }
    Repeater {
        model: [["10", 10 / 25], ["20", 20 / 25]]
        Text {
            text: modelData[0]
            color: "white"
            font.pixelSize: histogram.labelPixelSize
            x: -width - 3
            y: modelData[1] * histogram.height - height / 2
        }
    }
    Repeater {
        model: [["10s", 0], ["5s", 1 / 2], ["1s", 9 / 10]]
        Text {
            objectName: "timeLabel"
            text: modelData[0]
            color: "white"
            font.pixelSize: histogram.labelPixelSize
            x: modelData[1] * histogram.width - width / 2
            y: histogram.height + 2
        }
    }
}
