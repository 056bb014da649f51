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

    function open() {
        if (!_popup)
            _popup = popupComponent.createObject(picker)
        var h = itemHeight
        var winH = (typeof mainWindowHeight === "function") ? mainWindowHeight() : Number.MAX_VALUE
        if (_count() * h > winH)
            h *= Math.max(0.5, winH / (_count() * h))
        _popupItemHeight = h
        var ph = _count() * h
        var py = popupDirection === TamarindEnums.Up ? height - ph
               : popupDirection === TamarindEnums.Centre ? (height - ph) / 2 : 0
        if (typeof mapToMainWindow === "function") {
            var p = mapToMainWindow(picker, 0, py)
            if (p.y < 0) py -= p.y
            p = mapToMainWindow(picker, 0, py)
            if (p.y + ph > winH) py -= p.y + ph - winH
        }
        _popup.y = py
        _popup.width = width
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
