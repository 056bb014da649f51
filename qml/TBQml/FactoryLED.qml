import QtQuick 2.15

Item {
    id: led
    property bool on: false
    property string style: "RED"
    implicitWidth: 12
    implicitHeight: 12
    Image {
        anchors.fill: parent
        sourceSize.width: width
        sourceSize.height: height
        source: (width > 0 && height > 0) ? "image://graphicsfactory/LED " + led.style + (led.on ? "*ON*" : "*OFF*") : ""
    }
}
