import QtQuick 2.15
import TBQml 2.0
import TamarindComponents 1.0

// The graphic EQ of a zone or crossover way: a GEQ/PEQ switch, then either
// the response graph over the analyser with the fader bank, or the GEQ-PEQ
// editor.
Item {
    id: page
    property var geqFormBackend: null
    readonly property bool isGEQ: geqFormBackend ? geqFormBackend.unitTypeIsGEQ : true
    readonly property var rtaBackend: (typeof systemManager !== "undefined" && systemManager)
                                      ? systemManager.rtaBackend : null

    implicitWidth: 800
    implicitHeight: 520

    TamarindRadioBar {
        id: typeBar
        objectName: "geqTypeBar"
        width: 140
        height: 35
        anchors.horizontalCenter: parent.horizontalCenter
        model: ["GEQ", "PEQ"]
        currentIndexSource: page.isGEQ ? 0 : 1
        currentIndex: currentIndexSource
        onActivated: {
            if (page.geqFormBackend)
                page.geqFormBackend.unitTypeIsGEQ = currentIndex === 0
        }
    }

    Loader {
        id: geqLoader
        objectName: "geqLoader"
        active: page.isGEQ
        anchors.top: typeBar.bottom
        anchors.topMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        sourceComponent: Column {
            // Room for the band labels under the graph.
            spacing: 18
            GEQGraph {
                objectName: "geqGraph"
                width: 700
                height: 150
                driver: page.geqFormBackend ? page.geqFormBackend.geqGraphDriver : null
                rtaDrivers: page.rtaBackend ? page.rtaBackend.rtaMetersCombined : null
                rtaPeak: (page.rtaBackend && page.rtaBackend.peakBandDriver)
                         ? page.rtaBackend.peakBandDriver.integerValue : 0
                graphMinFreq: 24.4
                graphMaxFreq: 28000
                Text {
                    text: "Monitor RTA"
                    color: TamarindEnums.plainBright
                    font.pixelSize: 16
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.topMargin: 20
                    anchors.rightMargin: 20
                }
            }
            GEQ {
                objectName: "geqFaders"
                width: 700
                height: 268
                rightMargin: 10
                geqBackend: page.geqFormBackend ? page.geqFormBackend.geqBackend : null
            }
        }
    }

    // Down to the form's bottom edge: the PEQ editor fits its graph to
    // the height there is.
    Loader {
        id: peqLoader
        objectName: "peqLoader"
        active: !page.isGEQ
        anchors.top: typeBar.bottom
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        sourceComponent: PEQForm {
            objectName: "geqPeqForm"
            driver: page.geqFormBackend ? page.geqFormBackend.peqBackend : null
            bandList: [
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[0] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[1] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[2] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[3] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[4] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[5] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[6] },
                PEQQmlBand { bandColour: TamarindEnums.peqBandColours[7] }
            ]
        }
    }
}
