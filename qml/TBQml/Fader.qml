import QtQuick 2.15

// A touch fader: slot picture and knob. Dragging far to the side of the
// travel damps the movement by e^-(across / slot width) for fine control;
// two taps without movement within 500 ms give doubleClicked().
Item {
    id: fader
    signal doubleClicked()

    property var driver: defaultDriver
    property bool horizontal: false
    property real scaleFactor: 1.0
    property real faderYThreshold: 0
    property real faderXYThresholdRatio: 1.0
    property bool glowOnTouch: false
    property bool tftConnectable: false
    property bool externalCancel: false
    property bool moved: false
    property alias faderKnob: knob
    property alias faderBackground: background
    property alias touchArea: touch
    property alias glow: glowRect

    readonly property real value: driver ? driver.value : 0
    readonly property bool displayAsConnected: tftConnectable && !!driver && driver.displayAsConnected === true
    readonly property real maxPosition: 0
    readonly property real minPosition: horizontal ? background.width - knob.width : background.height - knob.height
    readonly property real totalRange: minPosition - maxPosition
    readonly property real sliderPixelPosition: horizontal ? minPosition - (1 - value) * totalRange
                                                           : minPosition - value * totalRange

    width: 29 * scaleFactor
    height: 218 * scaleFactor

    QtObject {
        id: defaultDriver
        property real value: 0
        function setValue(v) { value = v }
    }

    // Press state.
    property real _refX: 0
    property real _refY: 0
    property real _pressX: 0
    property real _pressY: 0
    property real _knobPosition: 0
    property int _pressesWithoutMovement: 0
    property real _firstPressTime: 0
    property real _damping: 1

    function cancelPressAndHold() { holdTimer.stop() }

    function _startPress(x, y) {
        _refX = x
        _refY = y
        _pressX = x
        _pressY = y
        _knobPosition = sliderPixelPosition
        moved = false
        _damping = 1
        holdTimer.restart()
    }

    onTftConnectableChanged: {
        if (!tftConnectable && driver && driver.displayAsConnected === true)
            driver.requestToggleExternalControl()
    }

    Image {
        id: background
        anchors.fill: parent
        source: fader.displayAsConnected ? "images/FaderBackgroundOn.png" : "images/FaderBackground.png"
    }
    Image {
        id: knob
        // The knob keeps the pictures' proportions: 20 x 40 on a 29 x 218 slot.
        width: fader.horizontal ? background.width * 40 / 218 : background.width * 20 / 29
        height: fader.horizontal ? background.height * 20 / 29 : background.height * 40 / 218
        x: fader.horizontal ? fader.sliderPixelPosition : (background.width - width) / 2
        y: fader.horizontal ? (background.height - height) / 2 : fader.sliderPixelPosition
        source: "images/Fader_Knob.png"
        Rectangle {
            id: glowRect
            anchors.fill: parent
            color: "#ffffd000"
            opacity: fader._damping
            visible: fader.glowOnTouch && touch.pressed
        }
    }

    Timer {
        id: holdTimer
        interval: 250
        onTriggered: fader.moved = true
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        onPressed: {
            if (fader.tftConnectable) {
                if (fader.driver)
                    fader.driver.requestToggleExternalControl()
                return
            }
            fader._startPress(mouse.x, mouse.y)
            if (fader._pressesWithoutMovement === 0)
                fader._firstPressTime = Date.now()
            ++fader._pressesWithoutMovement
        }
        onPositionChanged: {
            if (!pressed || fader.tftConnectable)
                return
            if (fader.externalCancel) {
                fader._startPress(mouse.x, mouse.y)
                fader.externalCancel = false
            }
            var along = fader.horizontal ? mouse.x - fader._refX : mouse.y - fader._refY
            var alongFromPress = fader.horizontal ? mouse.x - fader._pressX : mouse.y - fader._pressY
            var across = fader.horizontal ? mouse.y - fader._pressY : mouse.x - fader._pressX
            if (!fader.moved) {
                if (!(Math.abs(alongFromPress) > fader.faderYThreshold
                      && Math.abs(alongFromPress) > fader.faderXYThresholdRatio * Math.abs(across)))
                    return
                fader.moved = true
            }
            fader._pressesWithoutMovement = 0
            var size = fader.horizontal ? background.height : background.width
            fader._damping = Math.exp(-Math.abs(across) / size)
            var d = along * fader._damping
            if (Math.abs(d) <= 1)
                return
            fader._refX = mouse.x
            fader._refY = mouse.y
            var position = Math.max(fader.maxPosition, Math.min(fader.minPosition, fader._knobPosition + d))
            var v = fader.totalRange > 0 ? (fader.minPosition - position) / fader.totalRange : 0
            if (fader.driver)
                fader.driver.setValue(fader.horizontal ? 1 - v : v)
            fader._knobPosition = fader.sliderPixelPosition
        }
        onReleased: {
            holdTimer.stop()
            fader.moved = false
            if (fader._pressesWithoutMovement >= 2) {
                if (Date.now() - fader._firstPressTime < 500) {
                    fader.doubleClicked()
                    fader._pressesWithoutMovement = 0
                } else {
                    fader._pressesWithoutMovement = 1
                    fader._firstPressTime = Date.now()
                }
            }
        }
    }
}
