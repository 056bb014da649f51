import QtQuick 2.15
import TamarindComponents 1.0

// The parametric-EQ editor: the graph, a band selector and the selected
// band's type, frequency, width, Q and gain.
Item {
    id: page
    property alias driver: graph.driver
    property alias bandList: graph.bandList
    readonly property alias graph: graph
    readonly property var selectedBandDrivers: (graph.driver && graph.selectedBandIndex >= 0
                                                && graph.selectedBandIndex < graph.driver.bands.length)
                                               ? graph.driver.bands[graph.selectedBandIndex] : null
    readonly property int typeIndex: selectedBandDrivers ? selectedBandDrivers.peqTypeValue : -1
    readonly property var typeLabels: ["Bell", "Bell Const Q", "LF Shelf", "HF Shelf", "LPass", "HPass"]
    readonly property var gainRowVisible: [true, true, true, true, false, false]
    readonly property var qRowVisible: [true, true, false, false, false, false]

    // All rows show with no band selected; a type outside the six hides
    // width, Q and gain.
    function rowVisible(table) {
        if (!selectedBandDrivers)
            return true
        return typeIndex >= 0 ? table[typeIndex] : false
    }

    width: 800
    height: 490

    PEQTamarind {
        id: graph
        objectName: "peqGraph"
        width: 500
        // 300 px high where the form has its full height; in a shorter
        // one the graph gives up height, so that the band's rows under
        // it (four at most, 40 px each) stay inside the form.
        height: Math.max(160, Math.min(300, page.height - 10 - 4 * 40))
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        color: "#101010"
        retainBandColoursWhenBypassed: true
    }

    Grid {
        id: bandSelector
        anchors.top: graph.bottom
        anchors.topMargin: 10
        anchors.left: graph.left
        columns: 4
        spacing: 12
        Repeater {
            model: 8
            Item {
                objectName: "bandButton" + index
                readonly property color ringColour: index < graph.bandList.length
                                                    ? graph.bandList[index].bandColour
                                                    : TamarindEnums.peqBandColours[index]
                width: 30
                height: 30
                Rectangle {
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    radius: 13
                    color: "transparent"
                    border.width: 2
                    border.color: parent.ringColour
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    radius: 7
                    visible: graph.selectedBandIndex === index
                    color: parent.ringColour
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: graph.selectBand(index)
                }
            }
        }
    }

    Column {
        anchors.top: graph.bottom
        anchors.topMargin: 10
        anchors.right: graph.right
        width: 230

        Row {
            height: 40
            spacing: 10
            Text { text: "Type"; color: "white"; font.pixelSize: 14; width: 50; anchors.verticalCenter: parent.verticalCenter }
            TamarindComboBox {
                objectName: "typeCombo"
                width: 100
                height: 30
                anchors.verticalCenter: parent.verticalCenter
                model: page.typeLabels
                currentIndexSource: page.typeIndex
                onActivated: if (page.selectedBandDrivers) page.selectedBandDrivers.peqTypeValue = currentIndex
            }
        }
        Row {
            height: 40
            spacing: 10
            Text { text: "Freq"; color: "white"; font.pixelSize: 14; width: 50; anchors.verticalCenter: parent.verticalCenter }
            TamarindValueEdit {
                objectName: "freqEdit"
                width: 120; height: 30
                anchors.verticalCenter: parent.verticalCenter
                valueType: TamarindEnums.Frequency
                driver: page.selectedBandDrivers ? page.selectedBandDrivers.frequencyDriver : null
            }
        }
        Row {
            height: 40
            spacing: 10
            visible: page.rowVisible([false, false, false, false, false, false])
            Text { text: "Width"; color: "white"; font.pixelSize: 14; width: 50; anchors.verticalCenter: parent.verticalCenter }
            TamarindValueEdit {
                objectName: "widthEdit"
                width: 120; height: 30
                anchors.verticalCenter: parent.verticalCenter
                valueType: TamarindEnums.PEQWidth
                driver: page.selectedBandDrivers ? page.selectedBandDrivers.widthDriver : null
            }
        }
        Row {
            height: 40
            spacing: 10
            visible: page.rowVisible(page.qRowVisible)
            Text { text: "Q"; color: "white"; font.pixelSize: 14; width: 50; anchors.verticalCenter: parent.verticalCenter }
            TamarindValueEdit {
                objectName: "qEdit"
                width: 120; height: 30
                anchors.verticalCenter: parent.verticalCenter
                valueType: TamarindEnums.PEQQ
                driver: page.selectedBandDrivers ? page.selectedBandDrivers.widthDriver : null
            }
        }
        Row {
            height: 40
            spacing: 10
            visible: page.rowVisible(page.gainRowVisible)
            Text { text: "Gain"; color: "white"; font.pixelSize: 14; width: 50; anchors.verticalCenter: parent.verticalCenter }
            TamarindValueEdit {
                objectName: "gainEdit"
                width: 120; height: 30
                anchors.verticalCenter: parent.verticalCenter
                valueType: TamarindEnums.Gain
                driver: page.selectedBandDrivers ? page.selectedBandDrivers.gainDriver : null
            }
        }
    }

    Component.onCompleted: graph.selectBand(0)
}
