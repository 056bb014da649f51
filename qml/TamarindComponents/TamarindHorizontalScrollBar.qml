import QtQuick 2.15
import TamarindComponents 1.0

// Horizontal scroll bar: as the vertical one turned on its side.
Item {
    id: bar
    signal clickedLeft()
    signal clickedRight()
    signal moved()

    property real value: 0
    property real from: 0
    property real to: 1
    property bool mustPressHandle: true
    property bool pressed: false
    property real pressedOffset: 0
    property bool pressedLeft: false
    property bool pressedRight: false
    readonly property real pillLength: 35
    readonly property real pillCentreX: _fraction() * (width - pillLength) + pillLength / 2

    implicitWidth: 200
    implicitHeight: 24
    opacity: enabled ? 1 : 0.3

    function _fraction() {
        return to === from ? 0 : Math.max(0, Math.min(1, (value - from) / (to - from)))
    }
    function _setFromCentre(centre) {
        var f = (width - pillLength) > 0 ? (centre - pillLength / 2) / (width - pillLength) : 0
        f = Math.max(0, Math.min(1, f))
        var v = from + f * (to - from)
        if (v !== value) {
            value = v
            moved()
        }
    }
    function wheelAdjust(delta) {
        _setFromCentre(pillCentreX - delta / 10)
    }

    Rectangle {
        height: 5
        y: (parent.height - height) / 2
        x: bar.pillLength / 8
        width: parent.width - bar.pillLength / 4
        color: TamarindEnums.tintDark
    }
    Rectangle {
        width: bar.pillLength
        height: 20
        radius: 10
        y: (parent.height - height) / 2
        x: bar._fraction() * (parent.width - bar.pillLength)
        color: "black"
        border.width: 3
        border.color: TamarindEnums.tintMid
    }
    MouseArea {
        anchors.fill: parent
        onPressed: {
            var onPill = Math.abs(mouse.x - bar.pillCentreX) <= bar.pillLength / 2
            if (onPill || !bar.mustPressHandle) {
                bar.pressed = true
                bar.pressedOffset = onPill ? mouse.x - bar.pillCentreX : 0
            } else if (mouse.x < bar.pillCentreX) {
                bar.pressedLeft = true
            } else {
                bar.pressedRight = true
            }
        }
        onPositionChanged: if (bar.pressed) bar._setFromCentre(mouse.x - bar.pressedOffset)
        onReleased: {
            if (bar.pressedLeft)
                bar.clickedLeft()
            else if (bar.pressedRight)
                bar.clickedRight()
            bar.pressed = false
            bar.pressedLeft = false
            bar.pressedRight = false
        }
        onCanceled: {
            bar.pressed = false
            bar.pressedLeft = false
            bar.pressedRight = false
        }
        onWheel: bar.wheelAdjust(wheel.angleDelta.y !== 0 ? wheel.angleDelta.y : wheel.angleDelta.x)
    }
}
