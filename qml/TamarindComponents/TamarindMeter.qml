import QtQuick 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import "qrc:/Gains.js" as Gains

// A level meter bar. The scale reads 18 dB above the driver's GAIN: a mark
// at s dB sits at the GAIN s x 256 - PLUS_18_DB.
Item {
    id: meter
    property var driver: null
    // The driver's levels are read only while the meter shows: a hidden
    // meter leaves its driver unwatched, and so unlinked.
    readonly property var _live: visible ? driver : null
    property bool useDriverRange: true
    property int overrideMeterMax: 100
    property int overrideMeterMin: 0
    property int peakThickness: 2
    property bool useImage: false
    property string foregroundImage: "qrc:/DefaultMeterForeground.png"
    property string backgroundImage: "qrc:/DefaultMeterBackground.png"
    property string foregroundGradImage: "qrc:/DefaultMeterForegroundGrad.png"
    property string backgroundGradImage: "qrc:/DefaultMeterBackgroundGrad.png"
    // The dB marks and their labels (left of the bar, or right of it with
    // scaleOnRight: the right meter of a pair, whose labels on the left
    // would lie over its partner's bar).
    property bool showGradations: false
    property bool labelScale: false
    property bool scaleMarker: labelScale
    property bool scaleMarker60: false
    property bool scaleOnRight: false
    readonly property bool _labelsShown: labelScale || showGradations
    // The room the labels take beside the bar (0 without them), for the
    // layout around the meter.
    readonly property real scaleLabelSpace: _labelsShown && marks.item ? marks.item.labelSpace : 0

    implicitWidth: 8
    implicitHeight: 100

    readonly property real _lo: useDriverRange ? (driver ? driver.bottomOfMeter : 0)
                                               : overrideMeterMin - Gains.PLUS_18_DB
    readonly property real _hi: useDriverRange ? (driver ? driver.topOfMeter : 0)
                                               : overrideMeterMax - Gains.PLUS_18_DB

    // Fraction from the top of GAIN g in [lo, hi].
    function fractionFromTop(g) {
        if (g >= _hi) return 0
        if (g <= _lo) return 1
        return (g - _hi) / (_lo - _hi)
    }
    function markFraction(dB) { return fractionFromTop(dB * 256 - Gains.PLUS_18_DB) }

    // Fractions from the top of the level and of the peak.
    readonly property real value1_0: !_live ? 0 : useDriverRange ? 1 - _live.value
                                                                  : fractionFromTop(_live.gainValue)
    readonly property real peak1_0: !_live ? 0 : useDriverRange ? 1 - _live.peak
                                                                 : fractionFromTop(_live.gainPeak)
    readonly property real zerodBY: markFraction(0) * height
    readonly property real threedBY: markFraction(3) * height
    readonly property real fifteendBY: markFraction(15) * height

    // Drawn form: three bands, unlit above the level, lit from it down, and
    // the peak bar; one drawn item, as a strip list makes dozens of meters.
    MeterBands {
        objectName: "bands"
        anchors.fill: parent
        visible: !meter.useImage
        levelY: meter.value1_0 * meter.height
        peakY: meter.peak1_0 * meter.height
        peakThickness: meter.peakThickness
        peakShown: meter.driver !== null
        upperMarkY: meter.fifteendBY
        lowerMarkY: meter.threedBY
    }
    // Picture form: the foreground covered in black above the peak and
    // between the peak bar and the level.
    // Made only when asked for: every strip cell has meters in drawn form.
    Loader {
        anchors.fill: parent
        active: meter.useImage
        sourceComponent: Item {
            Image { anchors.fill: parent; source: meter.foregroundImage }
            Rectangle { width: meter.width; height: meter.peak1_0 * meter.height; color: "black" }
            Rectangle {
                y: meter.peak1_0 * meter.height + meter.peakThickness
                width: meter.width
                height: Math.max(0, (meter.value1_0 - meter.peak1_0) * meter.height - meter.peakThickness)
                color: "black"
            }
            Rectangle { anchors.fill: parent; color: "transparent"; border.color: "white" }
        }
    }
    // The marks and labels, made only for a meter that shows them.
    Loader {
        id: marks
        anchors.fill: parent
        active: meter.scaleMarker || meter.scaleMarker60 || meter.showGradations || meter.labelScale
        sourceComponent: Item {
            // A fifth of the widest label's width lies between the labels and
            // the bar.
            readonly property real labelGap: 0.2 * widest.advanceWidth
            readonly property real labelSpace: Math.ceil(widest.advanceWidth + labelGap)
            TextMetrics {
                id: widest
                font.pixelSize: 11
                text: "-30"
            }
            Repeater {
                model: (meter.scaleMarker || meter.scaleMarker60 || meter.showGradations)
                       ? (meter.scaleMarker60 ? Gains.METER_SCALE_60 : Gains.METER_SCALE) : []
                Rectangle {
                    y: meter.markFraction(modelData[0]) * meter.height
                    width: meter.width
                    height: 1
                    color: "#8c8c8c"
                }
            }
            Repeater {
                model: meter._labelsShown ? (meter.scaleMarker60 ? Gains.METER_SCALE_60 : Gains.METER_SCALE) : []
                Text {
                    objectName: "scaleLabel"
                    textFormat: Text.PlainText
                    // The scale's leading blanks line the labels up on the
                    // left; on the right they start at the bar.
                    text: meter.scaleOnRight ? modelData[1].trim() : modelData[1]
                    color: "white"
                    font.pixelSize: 11
                    horizontalAlignment: Text.AlignRight
                    x: meter.scaleOnRight ? meter.width + parent.labelGap : -width - 0.2 * width
                    y: meter.markFraction(modelData[0]) * meter.height - height / 2
                }
            }
        }
    }
}
