import QtQuick 2.15

// A simulated controller's key: pressing writes true to its switch driver
// and releasing writes false (the devices' keys do not latch); it is lit in
// the colour of its LED driver's value. Without either driver an inert
// stand-in keeps the value.
Rectangle {
    id: button
    property var switchDriver: null
    property var ledDriver: null
    readonly property var activeSwitch: switchDriver ? switchDriver : inertSwitch
    readonly property var activeLED: ledDriver ? ledDriver : inertLED
    readonly property int ledValue: activeLED.value
    readonly property bool lit: ledValue > 0
    readonly property alias pressed: mouse.pressed

    // The controller LED colours by value: 1 red to 7 white.
    function ledColour(v) {
        switch (v) {
        case 1: return Qt.rgba(255 / 255, 69 / 255, 74 / 255, 1)
        case 2: return Qt.rgba(46 / 255, 204 / 255, 113 / 255, 1)
        case 3: return Qt.rgba(245 / 255, 215 / 255, 110 / 255, 1)
        case 4: return Qt.rgba(68 / 255, 108 / 255, 179 / 255, 1)
        case 5: return Qt.rgba(200 / 255, 80 / 255, 200 / 255, 1)
        case 6: return Qt.rgba(78 / 255, 205 / 255, 196 / 255, 1)
        case 7: return "white"
        default: return Qt.rgba(30 / 255, 30 / 255, 30 / 255, 1)
        }
    }

    width: 60
    height: 30
    radius: height * 0.15
    border.width: 1
    border.color: "black"
    color: lit ? ledColour(ledValue) : "darkgrey"

    QtObject {
        id: inertSwitch
        property bool value: false
    }
    QtObject {
        id: inertLED
        property int value: 0
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        onPressed: button.activeSwitch.value = true
        onReleased: button.activeSwitch.value = false
        onCanceled: button.activeSwitch.value = false
    }
}
