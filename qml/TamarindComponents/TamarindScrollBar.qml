import QtQuick 2.15
import TamarindComponents 1.0

// Vertical scroll bar: a rail and a 20 x 35 pill. A press off the pill
// arms clickedAbove or clickedBelow, emitted on release.
Item {
    id: bar
    signal clickedAbove()
    signal clickedBelow()
    signal moved()

    property real value: 0
    property real valueSource: 0
    property real from: 0
    property real to: 1
    property bool mustPressHandle: true
    property bool pressed: false
    property real pressedOffset: 0
    property bool pressedAbove: false
    property bool pressedBelow: false
    readonly property real pillLength: 35
    readonly property real pillCentreY: _fraction() * (height - pillLength) + pillLength / 2

    implicitWidth: 24
    implicitHeight: 200
    opacity: enabled ? 1 : 0.3

    onValueSourceChanged: if (!pressed) value = valueSource

    function _fraction() {
        return to === from ? 0 : Math.max(0, Math.min(1, (value - from) / (to - from)))
    }
    function _setFromCentre(centre) {
        var f = (height - pillLength) > 0 ? (centre - pillLength / 2) / (height - pillLength) : 0
        f = Math.max(0, Math.min(1, f))
        var v = from + f * (to - from)
        if (v !== value) {
            value = v
            moved()
        }
    }
    function wheelAdjust(delta) {
        _setFromCentre(pillCentreY - delta / 10)
    }

    Rectangle {
        width: 5
        x: (parent.width - width) / 2
        y: bar.pillLength / 8
        height: parent.height - bar.pillLength / 4
        color: TamarindEnums.tintDark
    }
    Rectangle {
        objectName: "pill"
        width: 20
        height: bar.pillLength
        radius: 10
        x: (parent.width - width) / 2
        y: bar._fraction() * (parent.height - bar.pillLength)
        color: "black"
        border.width: 3
        border.color: TamarindEnums.tintMid
    }
    MouseArea {
        anchors.fill: parent
        onPressed: {
            var onPill = Math.abs(mouse.y - bar.pillCentreY) <= bar.pillLength / 2
            if (onPill || !bar.mustPressHandle) {
                bar.pressed = true
                bar.pressedOffset = onPill ? mouse.y - bar.pillCentreY : 0
            } else if (mouse.y < bar.pillCentreY) {
                bar.pressedAbove = true
            } else {
                bar.pressedBelow = true
            }
        }
        onPositionChanged: if (bar.pressed) bar._setFromCentre(mouse.y - bar.pressedOffset)
        onReleased: {
            if (bar.pressedAbove)
                bar.clickedAbove()
            else if (bar.pressedBelow)
                bar.clickedBelow()
            bar.pressed = false
            bar.pressedAbove = false
            bar.pressedBelow = false
        }
        onCanceled: {
            bar.pressed = false
            bar.pressedAbove = false
            bar.pressedBelow = false
        }
        onWheel: bar.wheelAdjust(wheel.angleDelta.y)
    }
}
