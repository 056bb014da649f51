import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0
import "qrc:/UtilMethods.js" as UtilMethods

// The unit's zone layout: number of zones, zone stereo pairs and crossover
// ways per zone, checked against the 64 mix outputs before it may be
// applied.
//
// Another client's change of the layout leaves the pop-up open: what the
// user has not touched follows the unit, what the user chose stays (drawn
// apart from the unit's layout while it differs from it), a line says what
// happened, and OK applies the user's choices over the unit's present
// layout. A ways choice on a zone that is now a pair's right half cannot
// apply (a pair takes its left zone's ways): a line says so.
TamarindPopup {
    id: popup
    objectName: "zonesConfig"
    parent: Overlay.overlay
    // No wider than the window's smallest width leaves, the ways' eight
    // columns still whole; no taller than its contents, so that at the
    // window's smallest it stays below the page's tab titles.
    x: UtilMethods.popupOffset(parent ? parent.width : 0, width)
    y: UtilMethods.popupOffset(parent ? parent.height : 0, height)
    width: UtilMethods.popupSize(960, parent ? parent.width : 0)
    height: UtilMethods.popupSize(570, parent ? parent.height : 0)
    modal: true
    keepOpenOnStructureChange: true
    background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintMid; radius: 3 }

    property var gridSelection: null
    property int numberOfZones: 0
    property var pairs: []
    property var ways: []
    property var isLeft: []
    property var isRight: []
    property int unusedOutputs: 64
    property bool mayApply: true
    // The user's choices: the number of zones (-1 untouched), pair k's flag
    // and zone z's ways entry (undefined untouched).
    property int chosenZones: -1
    property var chosenPairs: []
    property var chosenWays: []
    // The unit's layout the pop-up last showed, and whether it changed since
    // the opening.
    property var seen: null
    property bool changedElsewhere: false
    // Zones whose ways the user chose and that are now right halves.
    property var droppedWays: []
    readonly property string droppedWaysText: {
        var n = droppedWays.length
        if (n === 0)
            return ""
        if (n === 1) {
            var z = droppedWays[0]
            return "Your crossover choice for zone " + (z + 1) + " no longer applies: zones " + z + "/" + (z + 1)
                   + " are now a pair."
        }
        var names = droppedWays.map(function(zone) { return String(zone + 1) })
        return "Your crossover choices for zones " + names.slice(0, n - 1).join(", ") + " and " + names[n - 1]
               + " no longer apply: each is now the right half of a pair."
    }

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
        var dropped = []
        for (z = 0; z < 64; ++z)
            if (isRight[z] && chosenWays[z] !== undefined)
                dropped.push(z)
        droppedWays = dropped
        markPending()
        var unused = 64 - numberOfZones
        for (z = 0; z < 64; ++z) {
            var counted = isRight[z] ? z - 1 < numberOfZones : z < numberOfZones
            if (counted)
                unused -= ways[z]
        }
        unusedOutputs = unused
        mayApply = unused >= 0
    }
    // The user's choices that differ from the unit's layout are drawn apart:
    // on the ways grid, a zone's ways so chosen, and the zones of a pair so
    // made or undone (one cell, or two, until OK applies it).
    function markPending() {
        var unitPairs = seen ? seen.pairs : []
        var unitWays = seen ? seen.ways : []
        var pairPending = []
        for (var k = 0; k < 32; ++k)
            pairPending.push(chosenPairs[k] !== undefined && chosenPairs[k] !== !!unitPairs[k])
        for (k = 0; k < pairRepeater.count; ++k)
            pairRepeater.itemAt(k).pending = pairPending[k]
        for (var z = 0; z < wayRepeater.count; ++z) {
            var n = unitWays[z] || 0
            wayRepeater.itemAt(z).pending = pairPending[Math.floor(z / 2)]
                || (chosenWays[z] !== undefined && chosenWays[z] !== (n === 0 ? 0 : n - 1))
        }
    }
    // The unit's layout with the user's choices over it.
    function showLayout() {
        var unitPairs = systemManager.zonesStereoConfig()
        var unitZones = systemManager.numberOfZones
        var x = systemManager.zonesXOverConfig()
        if (seen && (seen.zones !== unitZones || String(seen.pairs) !== String(unitPairs)
                     || String(seen.ways) !== String(x)))
            changedElsewhere = true
        seen = {zones: unitZones, pairs: unitPairs, ways: x}
        numberOfZones = chosenZones >= 0 ? chosenZones : unitZones
        var p = []
        for (var k = 0; k < 32; ++k)
            p.push(chosenPairs[k] !== undefined ? chosenPairs[k] : !!unitPairs[k])
        pairs = p
        ways = x
        deriveHalves()
        for (var i = 0; i < pairRepeater.count; ++i)
            pairRepeater.itemAt(i).ownValue = !!pairs[i]
        for (var z = 0; z < wayRepeater.count; ++z) {
            var source = isRight[z] ? z - 1 : z
            var n = x[source] || 0
            wayRepeater.itemAt(z).comboIndex = chosenWays[source] !== undefined ? chosenWays[source]
                                                                                 : (n === 0 ? 0 : n - 1)
        }
        validate()
    }
    function showZoneConfigPopup() {
        chosenZones = -1
        chosenPairs = []
        chosenWays = []
        seen = null
        changedElsewhere = false
        showLayout()
        open()
    }

    // Told after every new layout the unit informs.
    Connections {
        target: systemManager
        function onNumberOfSpareChannelsChanged() {
            if (popup.visible)
                popup.showLayout()
        }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        // The lines that fill on another user's change sit beside fixed
        // rows, in room kept for them: nothing moves under the pointer.
        Row {
            spacing: 24
            Text { id: zonesTitle; text: "Zones Configuration"; color: "white"; font.pixelSize: 20 }
            Text {
                objectName: "changedElsewhereText"
                anchors.baseline: zonesTitle.baseline
                text: !popup.changedElsewhere ? ""
                      : popup.droppedWays.length > 0
                        ? "Another user changed the zone configuration; your other changes are kept."
                        : "Another user changed the zone configuration; your changes are kept."
                color: "yellow"; font.pixelSize: 15
            }
        }
        Row {
            id: zonesRow
            spacing: 10
            height: 36
            Text { id: zonesLabel; text: "Number of Zones: "; color: "white"; font.pixelSize: 16; anchors.verticalCenter: parent.verticalCenter }
            TamarindButton {
                id: zonesButton
                objectName: "numberOfZonesButton"
                width: 80; height: 36
                showPopupIndicator: true
                text: popup.numberOfZones
                function gridItemChosen(grid, param1, param2) {
                    popup.chosenZones = param1
                    popup.numberOfZones = param1
                    popup.validate()
                }
                onClicked: if (popup.gridSelection && typeof systemManager.createGenericNumberedGridSelection === "function")
                               popup.gridSelection.openSelection(systemManager.createGenericNumberedGridSelection(
                                   zonesButton, "Select number of zones", 0, 12, 64, 8, popup.numberOfZones, true))
            }
            // Two lines at most, beside the button's height; its width is
            // fixed, as a positioner skips an item of no width.
            Text {
                objectName: "droppedChoicesText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, popup.availableWidth - 32 - zonesLabel.width - zonesButton.width - 3 * zonesRow.spacing - 14)
                leftPadding: 14
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: popup.droppedWaysText
                color: "yellow"; font.pixelSize: 14
            }
        }
        Item {
            width: parent.width
            height: unusedText.height
            Text {
                id: unusedText
                objectName: "unusedText"
                text: "Unused processing outputs available:  " + popup.unusedOutputs
                color: popup.unusedOutputs < 0 ? "red" : "white"
                font.pixelSize: 16
            }
            PairLegend {
                waysLook: zoneTabs.currentIndex === 1
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        TamarindTabBar {
            id: zoneTabs
            objectName: "zoneTabs"
            width: 400
            TabButton { text: "Zone Stereo Pairs" }
            TabButton { text: "Speaker Processing" }
        }
        Item {
            width: parent.width
            // The ways of 64 single zones: eight rows under their title.
            height: 320
            Grid {
                visible: zoneTabs.currentIndex === 0
                columns: 8
                spacing: 6
                Repeater {
                    id: pairRepeater
                    model: 32
                    PairChoiceButton {
                        objectName: "zonePair" + index
                        visible: 2 * index < popup.numberOfZones
                        text: (2 * index + 1) + "/" + (2 * index + 2)
                        onToggled: {
                            popup.chosenPairs[index] = value
                            popup.validate()
                        }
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
                            property bool pending: false
                            visible: index < popup.numberOfZones && !popup.isRight[index]
                            spacing: 2
                            Text {
                                width: 44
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
                                // The user's choice, unlike the unit's, in
                                // the pending pairs' amber.
                                Rectangle {
                                    objectName: "pendingMark"
                                    visible: wayCombo.parent.pending
                                    anchors.fill: parent
                                    anchors.margins: -2
                                    color: "transparent"
                                    radius: 2
                                    border.color: TamarindEnums.pendingAmber
                                    border.width: 2
                                }
                                onActivated: {
                                    popup.chosenWays[index] = currentIndex
                                    popup.validate()
                                }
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
                // Over the unit's layout as it is now: one that another
                // client's change made too large stays here, in red.
                popup.showLayout()
                if (!popup.mayApply)
                    return
                systemManager.setZonesConfig(popup.numberOfZones, popup.pairs, popup.ways)
                popup.close()
            }
            onCancel: popup.close()
        }
    }
}
