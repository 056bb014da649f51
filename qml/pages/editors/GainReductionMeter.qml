import QtQuick 2.15

// A gain-reduction bar growing down from the top: (1 - driver.value) of the
// height (the full height without a driver), red, or grey while bypassed.
Rectangle {
    id: meter
    property bool bypassed: false
    property var driver: null
    // Read only while shown: a hidden bar leaves its driver unlinked.
    readonly property var _live: visible ? driver : null

    color: "transparent"
    border.color: "white"
    clip: true

    Rectangle {
        objectName: "bar"
        x: 0
        y: 0
        width: meter.width
        height: (meter._live ? 1 - meter._live.value : 1) * meter.height
        color: meter.bypassed ? "grey" : "red"
    }
    Image {
        anchors.fill: parent
        source: "qrc:/GainReductionMeter.png"
        fillMode: Image.Stretch
        opacity: 0.5
    }
}
