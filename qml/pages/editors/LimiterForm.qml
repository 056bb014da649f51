import QtQuick 2.15
import TamarindComponents 1.0

// The limiter editor of a zone or crossover way: times, the transfer curve
// with input and gain-reduction meters (the right-hand ones of a stereo
// pair only when they exist), the history, the level fader and the
// threshold.
Item {
    id: form
    property var backend: null
    property string levelTitle: ""
    readonly property bool bypassed: (backend && backend.bypassDriver) ? backend.bypassDriver.value : false
    readonly property bool stereo: backend ? !!backend.meterGRRHSDriver : false

    width: content.width + 180
    height: content.height

    Column {
        id: content
        anchors.horizontalCenter: parent.horizontalCenter
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            height: 60
            spacing: 10
            Repeater {
                model: [["Attack", "attackDriver"], ["Release", "releaseDriver"]]
                Column {
                    anchors.bottom: parent.bottom
                    Text { text: modelData[0]; color: "white"; font.pixelSize: 14 }
                    TamarindValueEdit {
                        objectName: "limiter" + modelData[0]
                        width: 80
                        height: 40
                        valueType: TamarindEnums.TBTime
                        driver: form.backend ? form.backend[modelData[1]] : null
                    }
                }
            }
        }
        Row {
            id: graphRow
            spacing: 4
            TamarindMeter {
                objectName: "inputMeter"
                width: 15
                height: 250
                driver: form.backend ? form.backend.meterInputDriver : null
                useDriverRange: false
                overrideMeterMax: limiterGraph.maxGraphdB
                overrideMeterMin: limiterGraph.minGraphdB
            }
            TamarindMeter {
                objectName: "inputMeterRHS"
                visible: form.backend ? !!form.backend.meterInputRHSDriver : false
                width: 15
                height: 250
                driver: form.backend ? form.backend.meterInputRHSDriver : null
                useDriverRange: false
                overrideMeterMax: limiterGraph.maxGraphdB
                overrideMeterMin: limiterGraph.minGraphdB
            }
            LimiterGraph {
                id: limiterGraph
                objectName: "limiterGraph"
                width: 250
                height: 250
                backend: form.backend
                drawScale: true
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.color: "white"
                }
            }
            GainReductionMeter {
                width: 15
                height: 250
                driver: form.backend ? form.backend.meterGRDriver : null
                bypassed: form.bypassed
            }
            GainReductionMeter {
                objectName: "gainReductionMeterRHS"
                visible: form.stereo
                width: 15
                height: 250
                driver: form.backend ? form.backend.meterGRRHSDriver : null
                bypassed: form.bypassed
            }
        }
        // The histories with the time labels under each, centred in a row
        // at least 120 high and clear of the graph row: a pair's two lie
        // apart by the room of the upper one's labels and a gap.
        Row {
            height: Math.max(120, histories.height + leftHistory.timeLabelRoom + 8)
            spacing: 25
            Column {
                objectName: "historyLabels"
                visible: form.stereo
                y: histories.y
                width: 40
                spacing: histories.spacing
                Text {
                    width: 40; height: leftHistory.height
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    text: "Left:"; color: "white"; font.pixelSize: 14
                }
                Text {
                    width: 40; height: rightHistory.height
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    text: "Right:"; color: "white"; font.pixelSize: 14
                }
            }
            Column {
                id: histories
                y: Math.round((parent.height - height - leftHistory.timeLabelRoom) / 2)
                spacing: leftHistory.timeLabelRoom + 4
                Histogram {
                    id: leftHistory
                    objectName: "limiterHistory"
                    width: graphRow.width
                    height: 54
                    backend: form.backend ? form.backend.meterGRDriver : null
                    bypassed: form.bypassed
                }
                Histogram {
                    id: rightHistory
                    objectName: "limiterHistoryRHS"
                    visible: form.stereo
                    width: graphRow.width
                    height: 54
                    backend: form.backend ? form.backend.meterGRRHSDriver : null
                    bypassed: form.bypassed
                }
            }
        }
    }

    Column {
        anchors.right: content.left
        anchors.rightMargin: 30
        y: graphRow.y + graphRow.height / 2 - height / 2
        spacing: 4
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: form.levelTitle
            color: "white"
            font.pixelSize: 14
        }
        // The panel holds the fader at its own size (its knob travels the
        // whole track) with the gain edit below the scale's last tick.
        Rectangle {
            objectName: "levelPanel"
            width: levelFader.width + 16
            height: levelFader.height + levelValue.height + 14
            radius: 4
            color: TamarindEnums.tintDark
            TamarindFader {
                id: levelFader
                objectName: "levelFader"
                anchors.top: parent.top
                anchors.topMargin: 4
                anchors.horizontalCenter: parent.horizontalCenter
                smallVersion: true
                showMeters: false
                driver: form.backend ? form.backend.faderDriver : null
            }
            TamarindValueEdit {
                id: levelValue
                objectName: "levelValue"
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                anchors.horizontalCenter: parent.horizontalCenter
                width: 55
                height: 30
                showBar: false
                valueType: TamarindEnums.Gain
                driver: form.backend ? form.backend.faderDriver : null
            }
        }
    }

    Column {
        anchors.left: content.right
        anchors.leftMargin: 10
        y: graphRow.y + graphRow.height / 2 - height / 2
        Text { text: "Threshold"; color: "white"; font.pixelSize: 14 }
        TamarindValueEdit {
            objectName: "limiterThreshold"
            width: 80
            height: 40
            valueType: TamarindEnums.Gain
            driver: form.backend ? form.backend.thresholdDriver : null
        }
    }
}
