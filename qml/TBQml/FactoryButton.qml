import QtQuick 2.15
import "PermissionBlocker.js" as PermissionBlocker

// An image button with five looks. Without `hold` it clicks on a release
// inside; with `hold` it clicks once the hold time has passed while held.
Item {
    id: button
    signal clicked()

    property real scaleFactor: 1.0
    property string style: "LATCHING_GREY_GREEN"
    property string text: "Button"
    property int fontSize: 12
    property color textColour: "white"
    property bool hold: false
    property int holdTimeOut: 1000
    property bool latching: false
    property bool pressed: false
    property bool on: !latching
    property real extendedMargins: 0
    property bool havePermission: true
    property var popupParent: null

    width: 55 * scaleFactor
    height: 30 * scaleFactor

    readonly property string buttonState: !enabled ? "Disabled" : (on ? "On" : "Off") + (pressed ? "+Down" : "+Up")
    readonly property string _suffix: buttonState === "Disabled" ? "*DISABLED*"
                                    : (on ? "*ON*" : "*OFF*") + (pressed ? "*DOWN*" : "*UP*")

    Image {
        anchors.fill: parent
        sourceSize.width: width
        sourceSize.height: height
        source: (width > 0 && height > 0) ? "image://graphicsfactory/BUTTON_" + button.style + button._suffix : ""
    }
    Text {
        objectName: "label"
        anchors.fill: parent
        anchors.topMargin: (button.pressed && !button.latching) ? 1 * button.scaleFactor : 0
        text: button.text
        textFormat: Text.PlainText
        font.family: "Arial"
        font.pointSize: Math.max(1, button.fontSize * ((typeof _fontScalingFactor !== "undefined") ? _fontScalingFactor : 1.0))
        color: button.enabled ? button.textColour : Qt.rgba(0.5, 0.5, 0.5, 1)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    Timer {
        id: holdTimer
        interval: button.holdTimeOut
        onTriggered: {
            if (button.latching)
                button.on = !button.on
            button.clicked()
        }
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        anchors.margins: -button.extendedMargins
        enabled: button.enabled
        function inside(mouse) {
            return mouse.x >= 0 && mouse.y >= 0 && mouse.x < width && mouse.y < height
        }
        onPressed: {
            button.pressed = true
            if (button.hold)
                holdTimer.restart()
        }
        onPositionChanged: {
            if (inside(mouse)) {
                if (!button.pressed) {
                    button.pressed = true
                    if (button.hold && !holdTimer.running)
                        holdTimer.restart()
                }
            } else if (button.pressed) {
                holdTimer.stop()
                button.pressed = false
            }
        }
        onReleased: {
            var wasInside = button.pressed && inside(mouse)
            button.pressed = false
            if (button.hold) {
                holdTimer.stop()
                return
            }
            if (wasInside) {
                if (button.latching)
                    button.on = !button.on
                button.clicked()
            }
        }
        onCanceled: {
            holdTimer.stop()
            button.pressed = false
        }
    }
    MouseArea {
        anchors.fill: parent
        visible: !button.havePermission
        onClicked: PermissionBlocker.show(button.popupParent)
    }
}
