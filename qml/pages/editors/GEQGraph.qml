import QtQuick 2.15
import QtQuick.Shapes 1.15
import Tamarind 1.0
import TamarindComponents 1.0

// The graphic EQ's response curve over 28 band lines and the analyser's
// bars: +24 dB at the top edge, -30 dB at the bottom, logarithmic in
// frequency from graphMinFreq to graphMaxFreq.
Item {
    id: root
    property alias driver: backend.driver
    property alias graphMinFreq: backend.graphMinFreq
    property alias graphMaxFreq: backend.graphMaxFreq
    property var rtaDrivers: null
    property int rtaPeak: 0
    property int geqRTABandOffset: 2
    property bool overviewMode: false
    readonly property bool showScale: !overviewMode
    readonly property bool showRTA: !overviewMode
    readonly property alias backend: backend

    function yOfGain(gain) {
        return (24 - gain) * area.height / 54 + 0.5
    }
    // Column of a frequency; re-evaluated with the size and the range.
    function xOfFreq(frequency) {
        return (backend.width, backend.graphMinFreq, backend.graphMaxFreq, backend.getGraphPosFromFreq(frequency))
    }

    implicitWidth: 700
    implicitHeight: 150

    Rectangle {
        id: area
        objectName: "geqGraphArea"
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        gradient: Gradient {
            GradientStop { position: 0.0; color: root.overviewMode ? "black" : "#282828" }
            GradientStop { position: 1.0; color: "black" }
        }

        GEQGraphBackend {
            id: backend
            objectName: "geqGraphBackend"
            width: area.width
            height: area.height
        }

        Repeater {
            model: root.showScale ? [-12, 0, 12] : []
            Rectangle {
                x: 0
                y: root.yOfGain(modelData)
                width: area.width
                height: 1
                color: modelData === 0 ? "#606060" : "#404040"
            }
        }
        Repeater {
            model: root.showScale ? backend.bandFrequencies.count : 0
            Rectangle {
                x: root.xOfFreq(backend.bandFrequencies.get(index))
                y: 0
                width: 1
                height: area.height
                color: "#404040"
            }
        }

        Repeater {
            objectName: "rtaBars"
            model: root.showRTA ? root.rtaDrivers : null
            Rectangle {
                readonly property int geqBand: index - root.geqRTABandOffset
                readonly property var meter: model.qtObject
                visible: geqBand >= 0 && geqBand < backend.bandFrequencies.count
                x: visible ? root.xOfFreq(backend.bandFrequencies.get(geqBand)) - width / 2 : 0
                width: 6
                height: area.height * (meter ? Math.max(0, Math.min(1, meter.value)) : 0)
                y: area.height - height
                color: index === root.rtaPeak ? "red" : "green"
            }
        }
        Repeater {
            model: root.showRTA ? backend.bandFrequencies.count : 0
            Image {
                objectName: "rtaLed" + index
                x: root.xOfFreq(backend.bandFrequencies.get(index)) - width / 2
                y: 2
                width: 8
                height: 8
                source: root.rtaPeak === index + root.geqRTABandOffset ? "qrc:/Flange_Red_LED_ON.png"
                                                                      : "qrc:/Flange_Red_LED_OFF.png"
            }
        }

        FreshShape {
            anchors.fill: parent
            Shape {
                objectName: "geqCurve"
                antialiasing: true
                ShapePath {
                    strokeWidth: 2
                    strokeColor: backend.bypassed ? "grey" : "yellow"
                    fillColor: "transparent"
                    PathPainterPath { path: backend.path }
                }
            }
        }
    }

    Repeater {
        model: root.showScale ? [12, 0, -12] : []
        Text {
            text: String(Math.abs(modelData))
            color: TamarindEnums.plainBright
            font.pixelSize: 10
            x: area.x - width - 4
            y: area.y + root.yOfGain(modelData) - height / 2
        }
    }
    Repeater {
        model: root.showScale ? backend.bandLabels.count : 0
        Text {
            text: backend.bandLabels.get(index)
            color: TamarindEnums.plainBright
            font.pixelSize: 10
            x: area.x + root.xOfFreq(backend.bandFrequencies.get(index)) - width / 2
            y: area.y + area.height + 2
        }
    }
}
