import QtQuick 2.15

// A factory meter picture, masked above the peak and between the peak line
// and the level (from the bottom when inverted).
Item {
    id: meter
    property string style: "METER_STYLE_DEFAULT"
    property var driver: null
    property bool inverted: false
    property int min: driver ? driver.bottomOfMeter : -32767
    property int max: driver ? driver.topOfMeter : 2560
    property color backgroundColour: Qt.rgba(0, 0.1, 0, 1)
    property color backgroundPeakColour: Qt.rgba(0, 0.1, 0, 1)
    property int peakThickness: 1
    readonly property bool _live: driver !== null && visible
    readonly property real peakHeight: _live ? height * (1 - driver.peak) : 0
    readonly property real maskHeight: (_live && driver.peak !== driver.value)
                                       ? Math.max(0, height * (driver.peak - driver.value) - peakThickness) : 0

    width: 8
    height: 100

    Image {
        anchors.fill: parent
        sourceSize.width: width
        sourceSize.height: height
        source: (width > 0 && height > 0)
                ? "image://graphicsfactory/" + meter.style + " Min:**" + (meter.min + 4608) + "** Max:**" + (meter.max + 4608) + "**_ACTIVE"
                : ""
    }
    Rectangle {
        objectName: "peakCover"
        width: meter.width
        height: meter.peakHeight
        y: meter.inverted ? meter.height - height : 0
        color: meter.backgroundPeakColour
    }
    Rectangle {
        objectName: "mask"
        width: meter.width
        height: meter.maskHeight
        y: meter.inverted ? meter.height - meter.peakHeight - meter.peakThickness - height
                          : meter.peakHeight + meter.peakThickness
        color: meter.backgroundColour
    }
}
