import QtQuick 2.15
import TamarindComponents 1.0

// A choice of colour from a column of swatches.
Item {
    id: picker
    signal activated(int index)

    property int popupDirection: TamarindEnums.Down
    property var model: []
    property int currentIndex: -1
    property int hoveredIndex: -1
    property real itemHeight: height
    property bool internallyManageIndex: false
    property real _popupItemHeight: itemHeight
    property var _popup: null

    implicitWidth: 60
    implicitHeight: 30

    function _count() { return model ? model.length : 0 }

    // Where the pop-up may lie, in window coordinates: the window's own
    // pop-up area where it has one (clear of its edges and its status bar),
    // else the whole window.
    function _popupArea() {
        if (typeof popupArea === "function")
            return popupArea()
        var winH = (typeof mainWindowHeight === "function") ? mainWindowHeight() : Number.MAX_VALUE
        var winW = (typeof mainWindowWidth === "function") ? mainWindowWidth() : Number.MAX_VALUE
        return Qt.rect(0, 0, winW, winH)
    }

    function open() {
        if (!_popup)
            _popup = popupComponent.createObject(picker)
        var area = _popupArea()
        var h = itemHeight
        if (_count() * h > area.height)
            h *= Math.max(0.5, area.height / (_count() * h))
        _popupItemHeight = h
        var ph = _count() * h
        var pw = width
        var py = popupDirection === TamarindEnums.Up ? height - ph
               : popupDirection === TamarindEnums.Centre ? (height - ph) / 2 : 0
        var px = 0
        if (typeof mapToMainWindow === "function") {
            var p = mapToMainWindow(picker, px, py)
            if (p.y < area.y) py += area.y - p.y
            if (p.x < area.x) px += area.x - p.x
            p = mapToMainWindow(picker, px, py)
            if (p.y + ph > area.y + area.height) py -= p.y + ph - (area.y + area.height)
            if (p.x + pw > area.x + area.width) px -= p.x + pw - (area.x + area.width)
        }
        _popup.x = px
        _popup.y = py
        _popup.width = pw
        _popup.height = ph
        _popup.open()
    }

    TamarindButton {
        anchors.fill: parent
        showPopupIndicator: picker.enabled
        normalRectColour: (picker.currentIndex >= 0 && picker.currentIndex < picker._count())
                          ? picker.model[picker.currentIndex] : "white"
        hoveredRectColour: normalRectColour
        onClicked: picker.open()
    }

    Component {
        id: popupComponent
        TamarindPopup {
            id: popup
            padding: 0
            Column {
                Repeater {
                    model: picker.model
                    Rectangle {
                        objectName: "colourSwatch" + index
                        width: picker.width
                        height: picker._popupItemHeight
                        color: modelData
                        border.width: 3
                        border.color: index === picker.currentIndex ? "#FF9E80"
                                      : index === picker.hoveredIndex ? "#555555" : "#222222"
                        MouseArea {
                            anchors.fill: parent
                            hoverEnabled: true
                            onEntered: picker.hoveredIndex = index
                            // Out of the cell, to another or out of the window (whose
                            // leave every hovered item is told of).
                            onExited: if (picker.hoveredIndex === index) picker.hoveredIndex = -1
                            onClicked: {
                                if (picker.internallyManageIndex)
                                    picker.currentIndex = index
                                picker.activated(index)
                                popup.close()
                            }
                        }
                    }
                }
            }
        }
    }
}
