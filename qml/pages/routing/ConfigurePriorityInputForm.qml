import QtQuick 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// Threshold, depth and release of one input as a priority input: its
// meters and ducking curve on the left, the three values on the right.
// channel: an input channel backend, or null.
Item {
    id: form
    property var channel: null
    implicitWidth: 600
    implicitHeight: 300

    Row {
        x: 20
        y: 20
        spacing: 40
        Row {
            spacing: 10
            TamarindMeter {
                objectName: "priorityMeter"
                width: 15
                height: 250
                driver: form.channel ? form.channel.meterDriver : null
                useDriverRange: false
                overrideMeterMax: graph.maxGraphdB
                overrideMeterMin: graph.minGraphdB
            }
            TamarindMeter {
                objectName: "priorityRightMeter"
                width: 15
                height: 250
                visible: driver !== null
                driver: form.channel ? form.channel.rhsMeterDriver : null
                useDriverRange: false
                overrideMeterMax: graph.maxGraphdB
                overrideMeterMin: graph.minGraphdB
            }
            PriorityThresholdGraph {
                id: graph
                objectName: "priorityGraph"
                width: 250
                height: 250
                channel: form.channel
                drawScale: true
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.color: "white"
                }
            }
        }
        Column {
            spacing: 12
            Repeater {
                model: [["Release", "priorityReleaseDriver", " dB/s"],
                        ["Depth", "priorityDepthDriver", " dB"],
                        ["Threshold", "priorityThresholdDriver", " dB"]]
                Column {
                    spacing: 4
                    Text {
                        text: modelData[0]
                        color: "white"
                        font.pixelSize: 13
                    }
                    TamarindValueEdit {
                        objectName: "priority" + modelData[0]
                        width: 100
                        height: 40
                        valueType: TamarindEnums.Gain
                        gainUnitString: modelData[2]
                        driver: form.channel ? form.channel[modelData[1]] : null
                    }
                }
            }
        }
    }
}
