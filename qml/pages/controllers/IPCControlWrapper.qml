import QtQuick 2.15
import TamarindComponents 1.0

// The set-up overlay over one control of a simulated controller: its shape
// ("button", "rotary" or "fader"), what the control does, and a click that
// chooses it.
Item {
    id: wrapper
    property string controlType: "button"
    property string functionText: ""
    property bool selected: false

    signal setupItemSelectedSignal()

    readonly property color fillColour: TamarindEnums.plainBright
    readonly property color borderColour: selected ? "green" : "white"

    Rectangle {
        id: shape
        objectName: "wrapperShape"
        anchors.fill: parent
        radius: wrapper.controlType === "rotary" ? Math.min(width, height) / 2 : 3
        color: wrapper.fillColour
        border.width: 3
        border.color: wrapper.borderColour
    }
    Rectangle {
        objectName: "wrapperKnob"
        visible: wrapper.controlType === "fader"
        anchors.centerIn: parent
        width: 60
        height: 20
        color: "lightslategrey"
    }
    Text {
        objectName: "wrapperText"
        anchors.fill: parent
        anchors.margins: 2
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "black"
        text: wrapper.functionText
        font.pixelSize: 8
        fontSizeMode: Text.Fit
        minimumPixelSize: 4
    }
    MouseArea {
        anchors.fill: parent
        onClicked: wrapper.setupItemSelectedSignal()
    }
}
