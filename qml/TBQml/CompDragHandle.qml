import QtQuick 2.15
import QtQuick.Window 2.15

// A drag circle over a dynamics graph; it keeps its own selection.
Item {
    id: handle
    signal draggedSignal(int outgoingDragXParam, int outgoingDragYParam)
    signal selectedSignal(bool selectedParam)
    property point dragPoint: Qt.point(0, 0)
    property bool selected: false
    property alias dragHandleCircle: circle
    property point _pressScene
    property point _pressPoint
    property bool _newlySelected: false
    property real _pixelsPerMm: Screen.pixelDensity > 0 ? Screen.pixelDensity : 4

    x: dragPoint.x - width / 2
    y: dragPoint.y - height / 2
    width: 10
    height: 10

    Rectangle {
        id: circle
        anchors.fill: parent
        radius: width / 2
        border.width: 2
        border.color: "blue"
        color: handle.selected ? "#700000FF" : "transparent"
    }
    MouseArea {
        anchors.fill: parent
        onPressed: {
            handle._pressScene = mapToItem(null, mouse.x, mouse.y)
            handle._pressPoint = handle.dragPoint
            handle._newlySelected = !handle.selected
            if (!handle.selected) {
                handle.selected = true
                handle.selectedSignal(true)
            }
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
                    && Math.abs(s.x - handle._pressScene.x) < 2 * handle._pixelsPerMm) {
                handle.selected = false
                handle.selectedSignal(false)
            }
        }
    }
}
