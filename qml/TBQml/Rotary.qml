import QtQuick 2.15
import UISettingsSingleton 1.0

// A rotary knob: a body picture (with room for its glow) and a dial turned
// from minRotation to maxRotation. With mouse control, one degree per pixel,
// right and up clockwise.
Item {
    id: rotary
    property var driver: null
    property real scaleFactor: 1.0
    readonly property real currentValue: driver ? driver.value : 0
    property bool tftConnectable: false
    property bool enableMouseControl: false
    property bool drawArc: false
    property bool drawTicks: false
    property string style: "GREY"
    property string baseOffImageSource: ""
    property string baseOnImageSource: ""
    property string disabledImageSource: ""
    property string dialImageSource: ""
    property real minRotation: -135
    property real maxRotation: 135
    property real glowRadius: 10 * scaleFactor
    property alias mouseAreaAlias: mouseArea
    readonly property real dialRotation: minRotation + currentValue * (maxRotation - minRotation)
    readonly property bool displayAsConnected: !UISettings.enableDisplayAsConnected ? false
                                             : enableMouseControl ? mouseArea.pressed
                                             : tftConnectable ? (!!driver && driver.displayAsConnected === true)
                                             : false

    width: 50 * scaleFactor
    height: 50 * scaleFactor

    onTftConnectableChanged: {
        if (!tftConnectable && driver && driver.displayAsConnected === true)
            driver.requestToggleExternalControl()
    }

    Image {
        id: body
        objectName: "body"
        x: -rotary.glowRadius
        y: -rotary.glowRadius
        width: rotary.width + 2 * rotary.glowRadius
        height: rotary.height + 2 * rotary.glowRadius
        sourceSize.width: Math.max(1, width - 2 * rotary.scaleFactor)
        sourceSize.height: Math.max(1, height - 2 * rotary.scaleFactor)
        fillMode: Image.Pad
        source: !rotary.enabled ? (rotary.disabledImageSource !== "" ? rotary.disabledImageSource
                                                                      : "image://graphicsfactory/ROTARY*GLOW*" + rotary.style + "*DISABLED*")
              : rotary.displayAsConnected ? (rotary.baseOnImageSource !== "" ? rotary.baseOnImageSource
                                                                              : "image://graphicsfactory/ROTARY*GLOW*" + rotary.style + "*ON*")
              : (rotary.baseOffImageSource !== "" ? rotary.baseOffImageSource
                                                  : "image://graphicsfactory/ROTARY*GLOW*" + rotary.style + "*OFF*")
    }
    Image {
        id: dial
        objectName: "dial"
        width: Math.max(1, rotary.width - 2 * rotary.scaleFactor)
        height: Math.max(1, rotary.height - 2 * rotary.scaleFactor)
        anchors.centerIn: parent
        sourceSize.width: width
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        smooth: true
        rotation: rotary.dialRotation
        source: rotary.dialImageSource !== "" ? rotary.dialImageSource : "image://graphicsfactory/ROTARY_DIAL*DEFAULT"
    }
    Canvas {
        id: marks
        anchors.fill: parent
        anchors.margins: -10 * rotary.scaleFactor
        visible: rotary.drawTicks || rotary.drawArc
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var cx = width / 2
            var cy = height / 2
            var r = rotary.width / 2
            function rad(deg) { return (deg - 90) * Math.PI / 180 }
            if (rotary.drawTicks) {
                ctx.strokeStyle = "#303030"
                ctx.lineWidth = 2 * rotary.scaleFactor
                var zero = rotary.driver && rotary.driver.zeroValue !== undefined ? rotary.driver.zeroValue : 0
                var angles = [rotary.minRotation, rotary.minRotation + zero * (rotary.maxRotation - rotary.minRotation), rotary.maxRotation]
                for (var i = 0; i < 3; ++i) {
                    var a = rad(angles[i])
                    ctx.beginPath()
                    ctx.moveTo(cx + (r + 2 * rotary.scaleFactor) * Math.cos(a), cy + (r + 2 * rotary.scaleFactor) * Math.sin(a))
                    ctx.lineTo(cx + (r + 8 * rotary.scaleFactor) * Math.cos(a), cy + (r + 8 * rotary.scaleFactor) * Math.sin(a))
                    ctx.stroke()
                }
            }
            if (rotary.drawArc) {
                ctx.strokeStyle = rotary.enabled ? "red" : "#C0C0C0"
                ctx.lineWidth = 3 * rotary.scaleFactor
                ctx.beginPath()
                ctx.arc(cx, cy, r - 2 * rotary.scaleFactor, rad(rotary.minRotation), rad(rotary.dialRotation), false)
                ctx.stroke()
            }
        }
        Connections {
            target: rotary
            function onDialRotationChanged() { if (marks.visible) marks.requestPaint() }
        }
    }

    property real _pressX: 0
    property real _pressY: 0
    property real _pressRotation: 0

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        enabled: rotary.enabled && (rotary.enableMouseControl || rotary.tftConnectable)
        onPressed: {
            if (!rotary.enableMouseControl)
                return
            rotary._pressX = mouse.x
            rotary._pressY = mouse.y
            rotary._pressRotation = rotary.dialRotation
            if (rotary.driver && rotary.driver.requstDisplayAsConnectedToExternalControl)
                rotary.driver.requstDisplayAsConnectedToExternalControl()
        }
        onPositionChanged: {
            if (!rotary.enableMouseControl || !pressed)
                return
            var dx = mouse.x - rotary._pressX
            var dy = mouse.y - rotary._pressY
            if (Math.abs(dx) <= 1 && Math.abs(dy) <= 1)
                return
            var angle = Math.max(rotary.minRotation, Math.min(rotary.maxRotation, rotary._pressRotation + dx - dy))
            if (rotary.driver)
                rotary.driver.SetValue((angle - rotary.minRotation) / (rotary.maxRotation - rotary.minRotation))
        }
        onReleased: {
            if (rotary.enableMouseControl && rotary.driver && rotary.driver.requstDisplayAsDisconnectedFromExternalControl)
                rotary.driver.requstDisplayAsDisconnectedFromExternalControl()
        }
        onClicked: {
            if (rotary.tftConnectable && rotary.driver)
                rotary.driver.requestToggleExternalControl()
        }
    }
}
