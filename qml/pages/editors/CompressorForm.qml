import QtQuick 2.15
import TamarindComponents 1.0
import "qrc:/Gains.js" as Gains

// The compressor editor of an input or zone: side-chain panel, settings
// with the transfer curve and meters, and the gain-reduction history.
Item {
    id: page
    property var backend: null
    property var gridPopup: null

    readonly property real columnSpace: width - TamarindEnums.panelSpacing
    readonly property real rowSpace: height - TamarindEnums.panelSpacing
    readonly property bool bypassed: (backend && backend.bypassDriver) ? backend.bypassDriver.value : false

    width: 1000
    height: 560

    Rectangle {
        id: sideChainPanel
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
        y: sideChainPanel.height + TamarindEnums.panelSpacing
        width: sideChainPanel.width
        height: page.rowSpace * 0.25
        color: TamarindEnums.formBackground
        radius: TamarindEnums.formBackgroundRadius
    }
    Rectangle {
        id: compPanel
        x: sideChainPanel.width + TamarindEnums.panelSpacing
        width: page.columnSpace * 0.625
        height: page.rowSpace * 0.75
        color: TamarindEnums.formBackground
        radius: TamarindEnums.formBackgroundRadius

        Column {
            anchors.centerIn: parent
            spacing: 40
            Row {
                height: 60
                // Closer together where the panel is narrow, so that the
                // row stays inside it.
                spacing: Math.max(8, Math.min(20, (compPanel.width - 20 - 410) / 3))
                TamarindRadioBar {
                    objectName: "compType"
                    width: 160
                    height: 35
                    anchors.bottom: parent.bottom
                    model: ["Peak", "RMS"]
                    currentIndexSource: (page.backend && page.backend.typeDriver) ? page.backend.typeDriver.value : -1
                    onActivated: if (page.backend) page.backend.typeDriver.value = currentIndex
                }
                Repeater {
                    model: [["Attack", "attackDriver"], ["Release", "releaseDriver"]]
                    Column {
                        anchors.bottom: parent.bottom
                        Text { text: modelData[0]; color: "white"; font.pixelSize: 14 }
                        TamarindValueEdit {
                            objectName: "comp" + modelData[0]
                            width: 80
                            height: 40
                            valueType: TamarindEnums.TBTime
                            driver: page.backend ? page.backend[modelData[1]] : null
                        }
                    }
                }
                TamarindToggleButton {
                    objectName: "softKnee"
                    anchors.bottom: parent.bottom
                    width: 90
                    height: 35
                    text: "Soft Knee"
                    driver: page.backend ? page.backend.softKneeDriver : null
                }
            }
            Row {
                id: graphRow
                spacing: 20
                TamarindMeter {
                    width: 15
                    height: 250
                    driver: page.backend ? page.backend.meterSCDriver : null
                    useDriverRange: false
                    overrideMeterMax: Gains.PLUS_20_DB
                    overrideMeterMin: Gains.MINUS_46_DB
                }
                CompressorGraph {
                    id: compGraph
                    objectName: "compGraph"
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
                    driver: page.backend ? page.backend.meterGRDriver : null
                    bypassed: page.bypassed
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 30
                    Repeater {
                        model: [["Ratio", "ratioDriver", TamarindEnums.CompressorRatio],
                                ["Threshold", "thresholdDriver", TamarindEnums.Gain],
                                ["Gain", "gainDriver", TamarindEnums.Gain]]
                        Column {
                            Text { text: modelData[0]; color: "white"; font.pixelSize: 14 }
                            TamarindValueEdit {
                                objectName: "comp" + modelData[0]
                                width: 80
                                height: 40
                                valueType: modelData[2]
                                driver: page.backend ? page.backend[modelData[1]] : null
                            }
                        }
                    }
                }
            }
        }
    }
    Rectangle {
        x: compPanel.x
        y: compPanel.height + TamarindEnums.panelSpacing
        width: compPanel.width
        height: page.rowSpace * 0.25
        color: TamarindEnums.formBackground
        radius: TamarindEnums.formBackgroundRadius
        Histogram {
            objectName: "compHistory"
            anchors.centerIn: parent
            // Kept inside its panel with its scale at the left: on a
            // narrow window the panel is narrower than the graphs' row and
            // its margin.
            width: Math.min(graphRow.width + 110, parent.width - 70)
            height: 75
            backend: page.backend ? page.backend.meterGRDriver : null
            bypassed: page.bypassed
        }
    }
}
