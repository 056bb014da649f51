import QtQuick 2.15
import TBDrivers 1.0
import TBItems 1.0

// A value box showing the driver's network value uninterpreted.
Item {
    id: widget
    property var driver: null
    property real scaleFactor: 1.0
    property string style: ""
    property color textColour: "white"
    property bool tftConnectable: false
    property bool enableMouseControl: false
    property string activeImageSource: "image://graphicsfactory/VALUE_ACTIVE" + style
    property string inactiveImageSource: "image://graphicsfactory/VALUE_INACTIVE" + style
    property string disabledImageSource: "image://graphicsfactory/VALUE_DISABLED" + style
    readonly property bool displayAsConnected: enableMouseControl ? mouseArea.pressed
                                             : tftConnectable ? (!!driver && driver.displayAsConnected === true) : false
    width: 80 * scaleFactor
    height: 40 * scaleFactor

    TBCCFormat { id: format; tbCCType: TBCCFormat.DONT_INTERPRET }

    ValueWidgetBase {
        anchors.fill: parent
        source: !widget.enabled ? widget.disabledImageSource
              : widget.displayAsConnected ? widget.activeImageSource : widget.inactiveImageSource
    }
    Text {
        anchors.centerIn: parent
        text: widget.driver ? format.interpretValue(widget.driver.network_value, 1.0) : ""
        textFormat: Text.PlainText
        color: widget.textColour
        font.pointSize: 14
    }
    property real _pressX: 0
    property real _pressY: 0
    property real _pressValue: 0
    MouseArea {
        id: mouseArea
        anchors.fill: parent
        enabled: widget.enableMouseControl
        onPressed: {
            widget._pressX = mouse.x
            widget._pressY = mouse.y
            widget._pressValue = widget.driver ? widget.driver.value : 0
        }
        onPositionChanged: {
            var dx = mouse.x - widget._pressX
            var dy = mouse.y - widget._pressY
            if ((Math.abs(dx) > 1 || Math.abs(dy) > 1) && widget.driver && widget.driver.range > 0)
                widget.driver.SetValue((widget._pressValue + dx - dy) / widget.driver.range)
        }
    }
}
