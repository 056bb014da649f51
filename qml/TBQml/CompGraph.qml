import QtQuick 2.15
import TBQml 1.0

// A compressor transfer curve drawn by a compressor graph back end of
// module TBQml 1.0, with an optional threshold drag handle.
Item {
    id: graph
    signal thresholdUpdated(real thresholdParam)
    property real threshold: 0
    property int ratio: 0
    property bool bypass: false
    property bool knee: false
    property real gain: 0
    property var ratios: []
    property color activeFillColour: Qt.rgba(0.42, 0.776, 1, 0.4)
    property color activeLineColour: Qt.rgba(0.42, 0.776, 1, 1)
    property color bypassedFillColour: Qt.rgba(0.5, 0.5, 0.5, 0.4)
    property color bypassedLineColour: Qt.rgba(0.5, 0.5, 0.5, 1)
    property bool drawScale: true
    property bool enableDragHandle: true
    property bool drawDragHandle: true
    property alias backend: backend
    width: 200
    height: 200

    CompressorGraphBackend {
        id: backend
        threshold: graph.threshold
        ratio: graph.ratio
        knee: graph.knee
        makeupGain: graph.gain
        ratios: graph.ratios
    }
    Repeater {
        model: graph.drawScale ? ["-60", "-40", "-20", "0"] : []
        Text {
            textFormat: Text.PlainText
            text: modelData
            color: "#d1d3d4"
            x: (Number(modelData) + 72) / 92 * graph.width
            y: graph.height - height
        }
    }
    CompDragHandle {
        visible: graph.drawDragHandle
        enabled: graph.enableDragHandle
        dragPoint: Qt.point((graph.threshold - backend.minimumDb) / (backend.maximumDb - backend.minimumDb) * graph.width,
                            graph.height / 2)
        onSelectedChanged: if (selected) selected = false
        onDraggedSignal: graph.thresholdUpdated(outgoingDragXParam / graph.width
                                                * (backend.maximumDb - backend.minimumDb) + backend.minimumDb)
    }
}
