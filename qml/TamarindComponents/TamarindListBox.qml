import QtQuick 2.15
import TamarindComponents 1.0

// A framed list with its own scroll bar, shown only when the content is
// taller than the list.
Item {
    id: box
    property alias model: list.model
    property alias delegate: list.delegate
    property alias currentIndex: list.currentIndex
    readonly property real itemWidth: list.width - (scrollBar.visible ? scrollBar.width + 2 : 0)
    property alias listView: list
    property alias scrollBar: scrollBar

    implicitWidth: 200
    implicitHeight: 200

    readonly property real _travel: list.contentHeight - list.height

    function _scrollBy(delta) {
        var y = list.contentY + delta
        y = Math.max(list.originY, Math.min(list.originY + Math.max(0, _travel), y))
        list.contentY = y
    }

    Rectangle {
        anchors.fill: parent
        color: TamarindEnums.background
        border.color: TamarindEnums.tintMid
        radius: 3
    }
    ListView {
        id: list
        anchors.fill: parent
        anchors.margins: 4
        anchors.rightMargin: scrollBar.visible ? scrollBar.width + 6 : 4
        clip: true
        currentIndex: -1
        boundsBehavior: Flickable.StopAtBounds
        flickDeceleration: 3000
        maximumFlickVelocity: 2500
        highlightFollowsCurrentItem: true
        highlightMoveDuration: 0
        highlightResizeDuration: 0
        highlight: Rectangle { color: TamarindEnums.tintMid; radius: 1 }
    }
    TamarindScrollBar {
        id: scrollBar
        objectName: "scrollBar"
        width: 24
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        visible: list.contentHeight > list.height
        valueSource: box._travel > 0
                     ? Math.max(0, Math.min(1, (list.contentY - list.originY) / box._travel)) : 0
        onClickedAbove: box._scrollBy(-0.66 * list.height)
        onClickedBelow: box._scrollBy(0.66 * list.height)
        onMoved: list.contentY = list.originY + value * box._travel
    }
}
