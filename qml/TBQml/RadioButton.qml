import QtQuick 2.15

// One button of a group that shares a driver: on when the driver's value is
// its index; a press released inside sets the driver to the index.
Item {
    id: radio
    property var driver: defaultDriver
    property int index: 0
    property string buttonName
    readonly property bool on: driver ? driver.value === index : false
    property color buttonColor: "#0ec800"
    property Component textComponent: defaultText
    property Component style: defaultStyle
    readonly property bool pressed: touchArea.pressed
    property alias touchArea: touchArea

    implicitWidth: 60
    implicitHeight: 30
    scale: pressed ? 0.95 : 1

    QtObject {
        id: defaultDriver
        property int value: 0
        function setValue(v) { value = v }
    }
    Component {
        id: defaultStyle
        Rectangle {
            radius: Math.min(radio.width, radio.height) * 0.1
            gradient: Gradient {
                GradientStop { position: 0; color: radio.on ? Qt.lighter(radio.buttonColor, 2.0) : "lightgrey" }
                GradientStop { position: 1; color: radio.on ? radio.buttonColor : "grey" }
            }
        }
    }
    Component {
        id: defaultText
        Text {
            text: radio.buttonName
            textFormat: Text.PlainText
            font.family: "Arial"
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    Loader { anchors.fill: parent; sourceComponent: radio.style }
    Loader { anchors.fill: parent; sourceComponent: radio.textComponent; scale: 1 / radio.scale }

    MouseArea {
        id: touchArea
        anchors.fill: parent
        enabled: radio.enabled
        onReleased: {
            if (mouse.x >= 0 && mouse.y >= 0 && mouse.x < width && mouse.y < height && radio.driver)
                radio.driver.setValue(radio.index)
        }
    }
}
