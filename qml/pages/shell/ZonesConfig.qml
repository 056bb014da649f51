import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// The unit's zone layout: number of zones, zone stereo pairs and crossover
// ways per zone, checked against the 64 mix outputs before it may be
// applied.
TamarindPopup {
    id: popup
    objectName: "zonesConfig"
    parent: Overlay.overlay
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    width: 960; height: 650
    modal: true
    background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }

    property var gridSelection: null
    property int numberOfZones: 0
    property var pairs: []
    property var ways: []
    property var isLeft: []
    property var isRight: []
    property int unusedOutputs: 64
    property bool mayApply: true

    function deriveHalves() {
        var left = [], right = []
        for (var z = 0; z < 64; ++z) {
            var pair = !!pairs[Math.floor(z / 2)]
            left.push(pair && z % 2 === 0)
            right.push(pair && z % 2 === 1)
        }
        isLeft = left
        isRight = right
    }
    function validate() {
        var p = []
        for (var i = 0; i < 32; ++i)
            p.push(pairRepeater.count > i ? pairRepeater.itemAt(i).value : !!pairs[i])
        pairs = p
        deriveHalves()
        var w = []
        for (var z = 0; z < 64; ++z) {
            var source = isRight[z] ? z - 1 : z
            var combo = wayRepeater.count > source ? wayRepeater.itemAt(source).comboIndex : 0
            w.push(combo === 0 ? 0 : combo + 1)
        }
        ways = w
        var unused = 64 - numberOfZones
        for (z = 0; z < 64; ++z) {
            var counted = isRight[z] ? z - 1 < numberOfZones : z < numberOfZones
            if (counted)
                unused -= ways[z]
        }
        unusedOutputs = unused
        mayApply = unused >= 0
    }
    function showZoneConfigPopup() {
        pairs = systemManager.zonesStereoConfig()
        numberOfZones = systemManager.numberOfZones
        var x = systemManager.zonesXOverConfig()
        ways = x
        deriveHalves()
        for (var i = 0; i < pairRepeater.count; ++i)
            pairRepeater.itemAt(i).ownValue = !!pairs[i]
        for (var z = 0; z < wayRepeater.count; ++z) {
            var source = isRight[z] ? z - 1 : z
            var n = x[source] || 0
            wayRepeater.itemAt(z).comboIndex = n === 0 ? 0 : n - 1
        }
        validate()
        open()
    }

    Connections {
        target: systemManager
        function onNumberOfSpareChannelsChanged() { popup.close() }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        Text { text: "Zones Configuration"; color: "white"; font.pixelSize: 20 }
        Row {
            spacing: 10
            Text { text: "Number of Zones: "; color: "white"; font.pixelSize: 16; anchors.verticalCenter: parent.verticalCenter }
            TamarindButton {
                id: zonesButton
                objectName: "numberOfZonesButton"
                width: 80; height: 36
                showPopupIndicator: true
                text: popup.numberOfZones
                function gridItemChosen(grid, param1, param2) {
                    popup.numberOfZones = param1
                    popup.validate()
                }
                onClicked: if (popup.gridSelection && typeof systemManager.createGenericNumberedGridSelection === "function")
                               popup.gridSelection.openSelection(systemManager.createGenericNumberedGridSelection(
                                   zonesButton, "Select number of zones", 0, 12, 64, 8, popup.numberOfZones, true))
            }
        }
        Text {
            objectName: "unusedText"
            text: "Unused processing outputs available:  " + popup.unusedOutputs
            color: popup.unusedOutputs < 0 ? "red" : "white"
            font.pixelSize: 16
        }
        TamarindTabBar {
            id: zoneTabs
            width: 400
            TabButton { text: "Zone Stereo Pairs" }
            TabButton { text: "Speaker Processing" }
        }
        Item {
            width: parent.width
            height: 400
            Grid {
                visible: zoneTabs.currentIndex === 0
                columns: 8
                spacing: 6
                Repeater {
                    id: pairRepeater
                    model: 32
                    TamarindToggleButton {
                        width: 60; height: 35
                        visible: 2 * index < popup.numberOfZones
                        text: (2 * index + 1) + "/" + (2 * index + 2)
                        onToggled: popup.validate()
                    }
                }
            }
            Column {
                visible: zoneTabs.currentIndex === 1
                spacing: 6
                Text { text: "Number of Ways per Zone"; color: "white"; font.pixelSize: 16 }
                Grid {
                    columns: 8
                    spacing: 6
                    Repeater {
                        id: wayRepeater
                        model: 64
                        Row {
                            property alias comboIndex: wayCombo.currentIndex
                            visible: index < popup.numberOfZones && !popup.isRight[index]
                            spacing: 2
                            Text {
                                width: 50
                                anchors.verticalCenter: parent.verticalCenter
                                text: (popup.isLeft[index] ? (index + 1) + "/" + (index + 2) : (index + 1)) + ":"
                                color: wayCombo.currentIndex !== 0 ? "yellow" : "white"
                                font.pixelSize: 13
                            }
                            TamarindComboBox {
                                id: wayCombo
                                objectName: "wayCombo" + index
                                width: 50; height: 30
                                model: ["0", "2", "3", "4"]
                                currentIndex: 0
                                onActivated: popup.validate()
                            }
                        }
                    }
                }
            }
        }
        TamarindOKCancel {
            objectName: "zonesOKCancel"
            okEnabled: popup.mayApply
            onOk: {
                popup.validate()
                systemManager.setZonesConfig(popup.numberOfZones, popup.pairs, popup.ways)
                popup.close()
            }
            onCancel: popup.close()
        }
    }
}
