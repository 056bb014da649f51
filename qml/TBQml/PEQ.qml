import QtQuick 2.15
import TBQml 1.0

// The kit's parametric-EQ editor over a PEQ back end of module TBQml 1.0:
// band curves, the combined curve and one drag handle per band.
Item {
    id: peq
    property var driver: null
    property var bandList: []
    property real gainRangeMin: -18
    property real gainRangeMax: 18
    property bool overviewMode: false
    property bool fillCurves: true
    property bool drawScale: true
    property bool showDragHandles: true
    property bool drawCombinedCurve: true
    property bool singleSelection: true
    property bool pinchWidthEnabled: true
    property bool allowSizeChanges: true
    property bool dragging: false
    property bool scaleText: true
    property var _pressedBands: ({})
    property var _dragEnabled: ({})
    width: 800
    height: 400

    function isBandPressed(bandIndex) { return !!_pressedBands[bandIndex] }
    function enableBandDrag(bandIndex, dragEnabled) { _dragEnabled[bandIndex] = dragEnabled }

    PEQGraphBackend {
        id: backend
        driver: peq.driver
        bands: peq.bandList
        gainRangeMin: peq.gainRangeMin
        gainRangeMax: peq.gainRangeMax
    }
    Repeater {
        model: peq.showDragHandles ? peq.bandList.length : 0
        PEQBandDragHandle {
            dragPoint: backend.dragPointForBand(index, peq.width, peq.height)
            enabled: peq._dragEnabled[index] !== false
            onPressedChanged: { peq._pressedBands[index] = pressed; peq.dragging = pressed }
            onDraggedSignal: backend.dragBand(index, outgoingDragXParam, outgoingDragYParam, peq.width, peq.height)
            // The handle's signal carries no state: a press selects the band.
            onSelectedSignal: backend.selectBand(index, peq.singleSelection)
        }
    }
}
