import QtQuick 2.15
import TBQml 1.0

// A bar meter dimmed from the top down to the level by a clipping item.
// Needs MeterClipItem of module TBQml 1.0.
Rectangle {
    id: meter
    property var driver: defaultDriver
    property real meterValue: 0.5
    property alias clipRectangle: clip
    QtObject { id: defaultDriver; property real value: 0.5 }
    Binding { target: meter; property: "meterValue"; value: meter.driver ? meter.driver.value : 0; when: meter.visible }
    MeterClipItem {
        id: clip
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.7)
        radius: meter.radius
        value: meter.meterValue
    }
}
