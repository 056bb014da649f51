import QtQuick 2.15
import QtQuick.Window 2.15

// An invisible touch area on an EQ band's drag point. Only the first press
// counts; the owner decides the selection.
Item {
    id: handle
    signal draggedSignal(int outgoingDragXParam, int outgoingDragYParam)
    signal selectedSignal()
    property point dragPoint: Qt.point(0, 0)
    property real dragPointTouchWidth: 10
    property real dragPointTouchHeight: 10
    property bool selected: false
    readonly property bool pressed: area.pressed
    property point _pressScene
    property point _pressPoint
    property bool _newlySelected: false
    property real _pixelsPerMm: Screen.pixelDensity > 0 ? Screen.pixelDensity : 4

    x: dragPoint.x - width / 2
    y: dragPoint.y - height / 2
    width: dragPointTouchWidth
    height: dragPointTouchHeight

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: handle.enabled
        onPressed: {
            handle._pressScene = mapToItem(null, mouse.x, mouse.y)
            handle._pressPoint = handle.dragPoint
            handle._newlySelected = !handle.selected
            if (!handle.selected)
                handle.selectedSignal()
        }
        onPositionChanged: {
            var s = mapToItem(null, mouse.x, mouse.y)
            handle.draggedSignal(handle._pressPoint.x + s.x - handle._pressScene.x,
                                 handle._pressPoint.y + s.y - handle._pressScene.y)
        }
        onReleased: {
            var s = mapToItem(null, mouse.x, mouse.y)
            handle.draggedSignal(handle._pressPoint.x + s.x - handle._pressScene.x,
                                 handle._pressPoint.y + s.y - handle._pressScene.y)
            if (!handle._newlySelected && handle.selected
                    && Math.abs(s.x - handle._pressScene.x) < 2 * handle._pixelsPerMm)
                handle.selectedSignal()
        }
    }
}
