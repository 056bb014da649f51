import QtQuick 2.15
import TBQml 2.0
import TamarindComponents 1.0

// The side-chain panel of a gate or compressor: the key source button,
// the filter's switch and frequencies, its response graph and the three
// filter type buttons. The surrounding page provides gridPopup.
Item {
    id: panel
    property var backend: null
    // The host page's grid-selection pop-up.
    property var gridPopup: null
    // Band types (PEQTypes) the buttons switch between.
    readonly property int hpassButt12: 10
    readonly property int lowContour: 17
    readonly property int lpassButt12: 4
    readonly property int highContour: 18
    readonly property var filter: backend ? backend.sideChainPEQBackend : null
    readonly property bool bandPassOn: (filter && filter.bandPassEnableDriver) ? filter.bandPassEnableDriver.value : false
    readonly property int highPassType: (filter && filter.highPassBandTypeDriver) ? filter.highPassBandTypeDriver.value : 10
    readonly property int lowPassType: (filter && filter.lowPassBandTypeDriver) ? filter.lowPassBandTypeDriver.value : 4
    // The width the host's panel has for it: the frequency edits and the
    // graph narrow to it (down to what keeps their values whole).
    property real maxWidth: 280
    readonly property real graphWidth: Math.max(230, Math.min(276, maxWidth))
    readonly property real frequencyWidth: Math.max(85, Math.min(100, (maxWidth - 80) / 2))

    width: column.width
    height: column.height

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Side Chain Source"
            color: "white"
            font.pixelSize: 14
            height: 20
        }
        TamarindButton {
            id: sourceButton
            objectName: "sideChainSourceButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 180
            height: 35
            showPopupIndicator: true
            text: panel.backend ? panel.backend.sideChainSourceString : ""
            onClicked: {
                if (panel.backend && panel.gridPopup)
                    panel.gridPopup.openSelection(panel.backend.createSideChainSelectGrid())
            }
        }
        Item { width: 1; height: 20 }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            TamarindValueEdit {
                objectName: "highPassFrequency"
                width: panel.frequencyWidth
                height: 40
                visible: !panel.bandPassOn
                valueType: TamarindEnums.Frequency
                driver: panel.filter ? panel.filter.hpfFreqDriver : null
            }
            TamarindValueEdit {
                objectName: "bandPassFrequency"
                width: panel.frequencyWidth
                height: 40
                visible: panel.bandPassOn
                valueType: TamarindEnums.Frequency
                driver: panel.filter ? panel.filter.bandPassFreqDriver : null
            }
            Column {
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Filter"
                    color: "white"
                    font.pixelSize: 14
                }
                TamarindToggleButton {
                    objectName: "filterIn"
                    width: 60
                    height: 30
                    text: "IN"
                    invertDriver: true
                    driver: panel.filter ? panel.filter.bypassDriver : null
                }
            }
            Item {
                width: panel.frequencyWidth
                height: 40
                TamarindValueEdit {
                    objectName: "lowPassFrequency"
                    anchors.fill: parent
                    visible: !panel.bandPassOn
                    valueType: TamarindEnums.Frequency
                    driver: panel.filter ? panel.filter.lpfFreqDriver : null
                }
            }
        }
        Item { width: 1; height: 15 }
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: panel.graphWidth
            height: 190
            PEQTamarind {
                id: twoBandGraph
                objectName: "twoBandGraph"
                anchors.fill: parent
                // A filter at 20 Hz or 20 kHz has its handle's whole ring
                // inside the graph.
                plotInset: 11
                visible: !panel.bandPassOn
                gainRangeMin: -20
                gainRangeMax: 2
                drawCombinedCurve: true
                driver: visible ? panel.filter : null
                bandList: [
                    PEQQmlBand { bandColour: "green" },
                    PEQQmlBand { bandColour: "red" }
                ]
            }
            PEQTamarind {
                id: bandPassGraph
                objectName: "bandPassGraph"
                anchors.fill: parent
                plotInset: 11
                visible: panel.bandPassOn
                gainRangeMin: -20
                gainRangeMax: 2
                drawCombinedCurve: false
                driver: visible ? panel.filter : null
                bandList: [
                    BandPassQmlBand { bandColour: "yellow"; frequencyRangeMin: 50; frequencyRangeMax: 12000; addToCombined: false }
                ]
            }
        }
        Item { width: 1; height: 10 }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 30
            Image {
                objectName: "highPassButton"
                width: 70
                height: 36
                source: panel.bandPassOn ? "qrc:/Btn_HPF_1.png"
                        : panel.highPassType === panel.hpassButt12 ? "qrc:/Btn_HPF_3.png" : "qrc:/Btn_HPF_2.png"
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        if (!panel.filter)
                            return
                        if (panel.bandPassOn)
                            panel.filter.bandPassEnableDriver.value = false
                        else
                            panel.filter.highPassBandTypeDriver.value =
                                panel.highPassType === panel.hpassButt12 ? panel.lowContour : 10
                    }
                }
            }
            Image {
                objectName: "bandPassButton"
                width: 70
                height: 36
                source: panel.bandPassOn ? "qrc:/Btn_MF_2.png" : "qrc:/Btn_MF_1.png"
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (panel.filter) panel.filter.bandPassEnableDriver.value = !panel.bandPassOn
                }
            }
            Image {
                objectName: "lowPassButton"
                width: 70
                height: 36
                source: panel.bandPassOn ? "qrc:/Btn_LPF_1.png"
                        : panel.lowPassType === panel.lpassButt12 ? "qrc:/Btn_LPF_3.png" : "qrc:/Btn_LPF_2.png"
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        if (!panel.filter)
                            return
                        if (panel.bandPassOn)
                            panel.filter.bandPassEnableDriver.value = false
                        else
                            panel.filter.lowPassBandTypeDriver.value =
                                panel.lowPassType === panel.lpassButt12 ? panel.highContour : 4
                    }
                }
            }
        }
    }
}
