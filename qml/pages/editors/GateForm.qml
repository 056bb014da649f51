import QtQuick 2.15
import TamarindComponents 1.0
import "qrc:/Gains.js" as Gains

// The gate editor of one input: side-chain panel, gate settings with the
// transfer curve and meters, and the gain-reduction history.
Item {
    id: page
    property var backend: null
    property var gridPopup: null

    readonly property real columnSpace: width - TamarindEnums.panelSpacing
    readonly property real rowSpace: height - TamarindEnums.panelSpacing

    width: 1000
    height: 560

    Rectangle {
        id: sideChainPanel
        x: 0
        y: 0
        width: page.columnSpace * 0.375
        height: page.rowSpace * 0.75
        color: TamarindEnums.formBackground
        radius: TamarindEnums.formBackgroundRadius
        SideChain {
            objectName: "sideChain"
            anchors.centerIn: parent
            maxWidth: parent.width - 12
            backend: page.backend
            gridPopup: page.gridPopup
        }
    }
    Rectangle {
        x: 0
        y: sideChainPanel.height + TamarindEnums.panelSpacing
        width: sideChainPanel.width
        height: page.rowSpace * 0.25
        color: TamarindEnums.formBackground
        radius: TamarindEnums.formBackgroundRadius
    }
    Rectangle {
        id: gatePanel
        x: sideChainPanel.width + TamarindEnums.panelSpacing
        y: 0
        width: page.columnSpace * 0.625
        height: page.rowSpace * 0.75
        color: TamarindEnums.formBackground
        radius: TamarindEnums.formBackgroundRadius

        Column {
            anchors.centerIn: parent
            spacing: 40
            Row {
                height: 60
                spacing: 10
                TamarindRadioBar {
                    objectName: "gateType"
                    width: 160
                    height: 35
                    anchors.bottom: parent.bottom
                    model: ["Gate", "Ducker"]
                    currentIndexSource: (page.backend && page.backend.typeDriver) ? page.backend.typeDriver.value : -1
                    onActivated: if (page.backend) page.backend.typeDriver.value = currentIndex
                }
                Repeater {
                    model: [["Attack", "attackDriver"], ["Hold", "holdDriver"], ["Release", "releaseDriver"]]
                    Column {
                        anchors.bottom: parent.bottom
                        Text {
                            text: modelData[0]
                            color: "white"
                            font.pixelSize: 14
                        }
                        TamarindValueEdit {
                            objectName: "gate" + modelData[0]
                            width: 80
                            height: 40
                            valueType: TamarindEnums.TBTime
                            driver: page.backend ? page.backend[modelData[1]] : null
                        }
                    }
                }
            }
            Row {
                id: graphRow
                spacing: 20
                TamarindMeter {
                    width: 15
                    height: 250
                    driver: page.backend ? page.backend.meterGateSCDriver : null
                    useDriverRange: false
                    overrideMeterMax: gateGraph.maxGraphdB
                    overrideMeterMin: gateGraph.minGraphdB
                }
                GateDuckerGraph {
                    id: gateGraph
                    objectName: "gateGraph"
                    width: 250
                    height: 250
                    backend: page.backend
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
                    driver: page.backend ? page.backend.meterGateGRDriver : null
                    bypassed: (page.backend && page.backend.bypassDriver) ? page.backend.bypassDriver.value : false
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 30
                    Repeater {
                        model: [["Threshold", "thresholdDriver"], ["Depth", "depthDriver"]]
                        Column {
                            Text {
                                text: modelData[0]
                                color: "white"
                                font.pixelSize: 14
                            }
                            TamarindValueEdit {
                                objectName: "gate" + modelData[0]
                                width: 80
                                height: 40
                                valueType: TamarindEnums.Gain
                                driver: page.backend ? page.backend[modelData[1]] : null
                            }
                        }
                    }
                }
            }
        }
    }
    Rectangle {
        x: gatePanel.x
        y: gatePanel.height + TamarindEnums.panelSpacing
        width: gatePanel.width
        height: page.rowSpace * 0.25
        color: TamarindEnums.formBackground
        radius: TamarindEnums.formBackgroundRadius
        Histogram {
            objectName: "gateHistory"
            anchors.centerIn: parent
            // Kept inside its panel with its scale at the left: on a
            // narrow window the panel is narrower than the graphs' row and
            // its margin.
            width: Math.min(graphRow.width + 110, parent.width - 70)
            height: 75
            backend: page.backend ? page.backend.meterGateGRDriver : null
            bypassed: (page.backend && page.backend.bypassDriver) ? page.backend.bypassDriver.value : false
        }
    }
}
