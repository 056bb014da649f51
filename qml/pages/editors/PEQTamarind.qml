import QtQuick 2.15
import QtQuick.Shapes 1.15
import TBQml 2.0
import Tamarind 1.0
import ThemeColours 1.0
import "qrc:/qml/TBQml"

// One parametric-EQ graph: scale grid and labels, band fills and curves,
// the combined curve and one drag handle per band, drawn from the graph
// backend's curves.
Rectangle {
    id: peq
    property bool retainBandColoursWhenBypassed: true
    property int selectedBandIndex: -1
    property real dragPointRadius: 5
    property bool overviewMode: false
    property bool drawScale: !overviewMode
    property bool fillFromMin: false
    property bool showDragHandles: !overviewMode
    property bool drawCombinedCurve: true
    property bool singleSelection: true
    property bool pinchWidthEnabled: true
    property bool allowSizeChanges: true
    property bool dragging: false
    // Room left and right of the plot, in which a handle at 20 Hz or
    // 20 kHz is drawn whole: the frequency axis spans the width less this
    // on each side.
    property real plotInset: 0
    property alias gainRangeMin: backend.gainRangeMin
    property alias gainRangeMax: backend.gainRangeMax
    property alias bandList: backend.bandList
    property alias driver: backend.driver
    property alias scaleText: fontHolder
    readonly property alias backend: backend
    readonly property color overviewColour: backend.fullyBypassed ? Theme.peqGraphBypassed.overviewColour
                                                                  : Theme.peqGraphActive.overviewColour

    width: 800
    height: 400
    color: "black"
    clip: true
    layer.enabled: true
    layer.samples: 4

    function bandBypassed(band) { return band.bypassed || backend.fullyBypassed }

    function selectBand(index) {
        for (var i = 0; i < backend.bandList.length; ++i) {
            if (i === index)
                continue
            backend.bandList[i].bandSelected = false
            var other = handles.itemAt(i)
            if (other)
                other.selected = false
        }
        if (index >= 0 && index < backend.bandList.length) {
            backend.bandList[index].bandSelected = true
            var handle = handles.itemAt(index)
            if (handle)
                handle.selected = true
        }
        selectedBandIndex = index
    }
    function isBandPressed(index) {
        var handle = handles.itemAt(index)
        return handle ? handle.pressed : false
    }
    function enableBandDrag(index, enabled) {
        var handle = handles.itemAt(index)
        if (handle)
            handle.enabled = enabled
    }

    Text {
        id: fontHolder
        font.pointSize: 10
        text: "12"
        color: "transparent"
    }

    PEQQmlBackEnd {
        id: backend
        objectName: "peqBackEnd"
        width: plot.width
        height: plot.height
        fillFromMin: peq.fillFromMin
        overviewMode: peq.overviewMode
        allowSizeChanges: peq.allowSizeChanges
        xScaleMargin: fontHolder.height * 1.2
        yScaleMargin: fontHolder.width * 1.2
    }

    // The curves, scale and handles, over the width less the insets; the
    // graph's own clip still bounds them.
    Item {
        id: plot
        x: peq.plotInset
        width: Math.max(1, peq.width - 2 * peq.plotInset)
        height: peq.height

        FreshShape {
            shapeWanted: peq.drawScale
            anchors.fill: parent
            Shape {
                ShapePath {
                    strokeWidth: 1
                    strokeColor: Theme.graphLine.scaleMajor
                    fillColor: "transparent"
                    PathPainterPath { path: backend.svgPathDataScaleMajor }
                }
                ShapePath {
                    strokeWidth: 1
                    strokeColor: Theme.graphLine.scaleMinor
                    fillColor: "transparent"
                    PathPainterPath { path: backend.svgPathDataScaleMinor }
                }
            }
        }

        // The curves and handles show the EQ's values only: none while the
        // driver's have not come (backend.hasValues), for what they would show
        // is no EQ's.
        Repeater {
            model: peq.overviewMode ? [] : backend.bandList
            FreshShape {
                anchors.fill: parent
                Shape {
                    visible: backend.hasValues
                    ShapePath {
                        strokeColor: "transparent"
                        startX: 0
                        startY: peq.height / 2
                        fillGradient: LinearGradient {
                            x1: 0; y1: 0; x2: 0; y2: peq.height
                            GradientStop { position: 0.0; color: peq.bandBypassed(modelData) ? "#99808080" : Qt.rgba(modelData.bandColour.r, modelData.bandColour.g, modelData.bandColour.b, 0.6) }
                            GradientStop { position: 0.5; color: peq.bandBypassed(modelData) ? "#4f808080" : Qt.rgba(modelData.bandColour.r, modelData.bandColour.g, modelData.bandColour.b, 0.3) }
                            GradientStop { position: 1.0; color: peq.bandBypassed(modelData) ? "#99808080" : Qt.rgba(modelData.bandColour.r, modelData.bandColour.g, modelData.bandColour.b, 0.6) }
                        }
                        PathPainterPath { path: modelData.path }
                    }
                }
            }
        }

        FreshShape {
            anchors.fill: parent
            Shape {
                visible: peq.drawCombinedCurve && peq.overviewMode && backend.hasValues
                ShapePath {
                    strokeColor: "transparent"
                    fillColor: Qt.tint(peq.overviewColour, "#a0000000")
                    PathPainterPath { path: backend.combinedPath }
                }
            }
        }

        Repeater {
            model: peq.overviewMode ? [] : backend.bandList
            FreshShape {
                anchors.fill: parent
                Shape {
                    visible: backend.hasValues
                    ShapePath {
                        strokeWidth: Theme.grGraphActive.mainLineWidth
                        strokeColor: peq.bandBypassed(modelData) ? Theme.peqGraphBypassed.overviewColour : modelData.bandColour
                        fillColor: "transparent"
                        PathPainterPath { path: modelData.path }
                    }
                }
            }
        }

        FreshShape {
            anchors.fill: parent
            Shape {
                visible: peq.drawCombinedCurve && backend.hasValues
                antialiasing: true
                ShapePath {
                    strokeWidth: Theme.grGraphActive.mainLineWidth
                    strokeColor: peq.overviewColour
                    fillColor: "transparent"
                    PathPainterPath { path: backend.combinedPathLine }
                }
            }
        }

        // An overview graph has no handles to drag: none are made.
        Repeater {
            id: handles
            model: peq.overviewMode ? [] : backend.bandList
            PEQBandDragHandle {
                id: handle
                objectName: "peqDragHandle" + index
                readonly property bool greyed: !peq.retainBandColoursWhenBypassed && peq.bandBypassed(modelData)
                visible: peq.showDragHandles && backend.hasValues
                enabled: peq.showDragHandles && backend.hasValues
                dragPoint: modelData.graphDragPoint
                dragPointTouchWidth: 3 * peq.dragPointRadius
                dragPointTouchHeight: 3 * peq.dragPointRadius
                onPressedChanged: peq.dragging = pressed
                onDraggedSignal: modelData.setDragPos(outgoingDragXParam, outgoingDragYParam)
                onSelectedSignal: peq.selectBand(index)
                Rectangle {
                    width: 20
                    height: 20
                    radius: 10
                    anchors.centerIn: parent
                    border.width: 2
                    border.color: handle.greyed ? "#99808080" : modelData.bandColour
                    color: handle.greyed ? "#99808080"
                                         : handle.selected ? Qt.rgba(modelData.bandColour.r, modelData.bandColour.g, modelData.bandColour.b, 0.6)
                                                           : "transparent"
                }
            }
        }

        Loader {
            active: peq.drawScale
            sourceComponent: Item {
                Repeater {
                    model: backend.scaleTextList
                    Text {
                        x: modelData.position.x - width / 2
                        y: modelData.position.y - height / 2
                        text: modelData.scaleText
                        color: "white"
                        font: fontHolder.font
                    }
                }
            }
        }
    }

    // Two-finger moves on a trackpad move the selected band's point.
    Loader {
        active: Qt.platform.os === "osx"
        anchors.fill: parent
        sourceComponent: MultiPointTouchArea {
            property point startPoint
            property point startDragPoint
            minimumTouchPoints: 2
            mouseEnabled: false
            onPressed: {
                startPoint = Qt.point(touchPoints[0].x, touchPoints[0].y)
                var band = peq.selectedBandIndex >= 0 ? backend.bandList[peq.selectedBandIndex] : null
                if (band)
                    startDragPoint = band.graphDragPoint
            }
            function moveBand(points) {
                var band = peq.selectedBandIndex >= 0 ? backend.bandList[peq.selectedBandIndex] : null
                if (band && points.length > 0)
                    band.setDragPos(startDragPoint.x + points[0].x - startPoint.x,
                                    startDragPoint.y + points[0].y - startPoint.y)
            }
            onUpdated: moveBand(touchPoints)
            onReleased: moveBand(touchPoints)
        }
    }

    Component.onCompleted: backend.setQMLPEQObjectAndStart(peq)
}
