import QtQuick 2.15

// A latching or momentary button drawn by its style component. Only the
// first touch counts; a latching button changes only when released inside.
Item {
    id: button
    property var driver: defaultDriver
    property bool latching: true
    property bool nonLatchingActivateOnRelease: false
    property string buttonName
    readonly property bool on: driver ? !!driver.value : false
    property color buttonColor: "#0ec800"
    property Component textComponent: defaultText
    property Component style: defaultStyle
    readonly property bool pressed: touchArea.pressed
    property alias touchArea: touchArea
    property string fontFamily: "Arial"
    property int fontPixelSize: 12
    property bool _pressRemembered: false

    implicitWidth: 60
    implicitHeight: 30
    scale: pressed ? 0.95 : 1

    function setValue(value) {
        if (driver)
            driver.setValue(value)
    }

    QtObject {
        id: defaultDriver
        property bool value: false
        function setValue(v) { value = v }
    }
    Component {
        id: defaultStyle
        Rectangle {
            radius: Math.min(button.width, button.height) * 0.1
            gradient: Gradient {
                GradientStop { position: 0; color: button.on ? Qt.lighter(button.buttonColor, 2.0) : "lightgrey" }
                GradientStop { position: 1; color: button.on ? button.buttonColor : "grey" }
            }
        }
    }
    Component {
        id: defaultText
        Text {
            text: button.buttonName
            textFormat: Text.PlainText
            font.family: button.fontFamily
            font.pixelSize: button.fontPixelSize
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    Loader { anchors.fill: parent; sourceComponent: button.style }
    Loader {
        anchors.fill: parent
        sourceComponent: button.textComponent
        scale: 1 / button.scale
    }

    MouseArea {
        id: touchArea
        anchors.fill: parent
        enabled: button.enabled
        onPressed: {
            if (button.nonLatchingActivateOnRelease)
                button._pressRemembered = true
            else if (!button.latching)
                button.setValue(true)
        }
        onReleased: {
            var inside = mouse.x >= 0 && mouse.y >= 0 && mouse.x < width && mouse.y < height
            if (button.nonLatchingActivateOnRelease && button._pressRemembered && inside)
                button.setValue(true)
            button._pressRemembered = false
            if (!button.latching)
                button.setValue(false)
            else if (inside)
                button.setValue(!button.on)
        }
        onCanceled: button._pressRemembered = false
    }
}
