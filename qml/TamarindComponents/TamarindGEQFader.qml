import QtQuick 2.15

// A graphic-EQ band fader: the whole height is the travel, without steps.
Item {
    id: fader
    property var driver: null
    readonly property real value: driver ? driver.value : 0
    property bool hovered: mouseArea.containsMouse
    property bool pressed: false
    readonly property bool pressedOrHovered: pressed || hovered
    readonly property bool zerodB: driver ? driver.valueUWORD === 0x8000 : true
    readonly property bool plusdB: driver ? driver.valueUWORD > 0x8000 : false
    readonly property bool minusInfdB: value === 0
    property real faderKnobWidth: 22
    property real faderKnobHeight: 22
    property real slotWidth: 6
    property string slotImageSource: "qrc:/FaderScale.png"
    property string knobImageSource: "qrc:/FaderKnob.png"
    property real _pressOffset: 0

    implicitWidth: 30
    implicitHeight: 150

    function setDriverValue(v) {
        if (driver)
            driver.value = v
    }
    function setFromMouseY(y) {
        setDriverValue(Math.max(0, Math.min(1, 1 - y / height)))
    }

    Image {
        width: fader.slotWidth
        x: (fader.width - width) / 2
        y: -fader.faderKnobHeight / 2
        height: fader.height + fader.faderKnobHeight
        source: fader.slotImageSource
    }
    Image {
        objectName: "knob"
        width: fader.faderKnobWidth
        height: fader.faderKnobHeight
        x: (fader.width - width) / 2
        y: (1 - fader.value) * fader.height - height / 2
        source: fader.knobImageSource
    }
    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        onPressed: {
            var centre = (1 - fader.value) * fader.height
            if (Math.abs(mouse.y - centre) > fader.faderKnobHeight / 2 + 5) {
                mouse.accepted = false
                return
            }
            fader.pressed = true
            fader._pressOffset = centre - mouse.y
        }
        onPositionChanged: if (fader.pressed) fader.setFromMouseY(mouse.y + fader._pressOffset)
        onReleased: fader.pressed = false
        onCanceled: fader.pressed = false
    }
}
