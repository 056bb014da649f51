import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// A choice from a list of texts, picked in a pop-up grid. currentIndexSource
// ties it to an outside value: changes from there emit activatedBySource(),
// the user's choices emit activated().
Item {
    id: combo
    signal activated()
    signal activatedBySource()

    property var model: []
    property int currentIndex: -1
    property int currentIndexSource: -1
    property int hoveredIndex: -1
    property real itemHeight: height
    property real itemWidth: width
    property int columns: 1
    property int popupDirection: TamarindEnums.Down
    property string noSelectionText: ""
    readonly property bool isHovered: box.isHovered
    property var comboPopup: null

    // Sizes the pop-up last opened with (after shrinking to the window).
    property real _popupItemHeight: itemHeight
    property real _popupItemWidth: itemWidth

    implicitWidth: 120
    implicitHeight: 30

    function integerModel(n) {
        var list = []
        for (var i = 1; i <= n; ++i)
            list.push(i)
        return list
    }

    function revertToCurrentIndexSource() {
        if (currentIndex !== currentIndexSource) {
            currentIndex = currentIndexSource
            activatedBySource()
        }
    }
    onCurrentIndexSourceChanged: revertToCurrentIndexSource()

    function _count() { return model ? model.length : 0 }
    function _rows() { return Math.ceil(_count() / Math.max(1, columns)) }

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

    function prepAndOpen() {
        if (!comboPopup)
            comboPopup = popupComponent.createObject(combo)
        var h = itemHeight
        var w = itemWidth
        var rows = _rows()
        var area = _popupArea()
        // The grid and its 1-px frame shrink together to fit the area.
        if (rows * h + 2 > area.height || columns * w + 2 > area.width) {
            var scale = Math.max(0.5, Math.min((area.height - 2) / (rows * h), (area.width - 2) / (columns * w)))
            h *= scale
            w *= scale
        }
        _popupItemHeight = h
        _popupItemWidth = w
        var ph = rows * h + 2
        var pw = Math.max(width, columns * w + 2)
        var py = popupDirection === TamarindEnums.Up ? height - ph
               : popupDirection === TamarindEnums.Centre ? (height - ph) / 2 : 0
        var px = popupDirection === TamarindEnums.Up ? width - pw
               : popupDirection === TamarindEnums.Centre ? (width - pw) / 2 : 0
        if (typeof mapToMainWindow === "function") {
            var p = mapToMainWindow(combo, px, py)
            if (p.y < area.y) py += area.y - p.y
            if (p.x < area.x) px += area.x - p.x
            p = mapToMainWindow(combo, px, py)
            if (p.y + ph > area.y + area.height) py -= p.y + ph - (area.y + area.height)
            if (p.x + pw > area.x + area.width) px -= p.x + pw - (area.x + area.width)
        }
        comboPopup.x = px
        comboPopup.y = py
        comboPopup.width = pw
        comboPopup.height = ph
        comboPopup.open()
    }

    TamarindButton {
        id: box
        anchors.fill: parent
        useRoundedRectangle: false
        elideText: true
        showPopupIndicator: combo.enabled
        text: (combo.currentIndex >= 0 && combo.currentIndex < combo._count())
              ? String(combo.model[combo.currentIndex]) : combo.noSelectionText
        onClicked: combo.prepAndOpen()
    }

    Component {
        id: popupComponent
        TamarindPopup {
            id: popup
            padding: 0
            background: Rectangle {
                color: TamarindEnums.background
                border.color: TamarindEnums.tintBright
                border.width: 1
            }
            Grid {
                objectName: "comboGrid"
                x: 1
                y: 1
                columns: Math.max(1, combo.columns)
                Repeater {
                    model: combo.model
                    Rectangle {
                        objectName: "comboCell" + index
                        width: combo._popupItemWidth
                        height: combo._popupItemHeight
                        color: combo.hoveredIndex === index ? TamarindEnums.tintDark : TamarindEnums.background
                        Text {
                            anchors.fill: parent
                            text: String(modelData)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: Math.max(11, parent.height * 0.4)
                            color: index === combo.currentIndex ? TamarindEnums.tintBright : TamarindEnums.plainBright
                        }
                        MouseArea {
                            anchors.fill: parent
                            hoverEnabled: true
                            onEntered: combo.hoveredIndex = index
                            // Out of the cell, to another or out of the window (whose
                            // leave every hovered item is told of).
                            onExited: if (combo.hoveredIndex === index) combo.hoveredIndex = -1
                            onClicked: {
                                combo.currentIndex = index
                                combo.activated()
                                popup.close()
                            }
                        }
                    }
                }
            }
        }
    }
}
