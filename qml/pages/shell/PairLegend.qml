import QtQuick 2.15
import TamarindComponents 1.0

// What the pair buttons' looks mean, by their grid: each look a button can
// take beside the plain one has its swatch, drawn as the button draws it
// (PairChoiceButton). Over the ways choices (outlined while pending) only
// the pending look is told.
Row {
    id: legend
    property bool waysLook: false
    spacing: 8
    component Swatch: Rectangle {
        // The look of a pending choice (amber, with the button's ringed
        // dot), and whether it is lit (a pair) or outlined (no pair).
        property bool pending: false
        property bool lit: true
        readonly property bool marked: pending && !legend.waysLook
        width: 26
        height: 16
        radius: legend.waysLook ? 2 : 6
        color: legend.waysLook || !lit ? TamarindEnums.background
                                       : pending ? TamarindEnums.pendingAmber : TamarindEnums.tintBright
        border.color: TamarindEnums.pendingAmber
        border.width: legend.waysLook || !lit ? 2 : 0
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        Rectangle {
            visible: parent.marked
            x: parent.width - width - 3
            y: 2
            width: 7
            height: 7
            radius: 3.5
            color: TamarindEnums.pendingAmber
            border.color: TamarindEnums.background
            border.width: 2
        }
    }
    Swatch { objectName: "pairedSwatch"; visible: !legend.waysLook }
    Text { visible: !legend.waysLook; text: "Paired on the unit"; color: TamarindEnums.plainBright; font.pixelSize: 14 }
    Item { visible: !legend.waysLook; width: 16; height: 1 }
    Swatch { objectName: "pendingWaysSwatch"; pending: true; visible: legend.waysLook }
    Text {
        objectName: "pendingLegendText"
        text: legend.waysLook ? "Your change, applied by OK" : "Yours, applied by OK:"
        color: TamarindEnums.plainBright
        font.pixelSize: 14
    }
    Swatch { objectName: "pendingPairSwatch"; pending: true; visible: !legend.waysLook }
    Text { visible: !legend.waysLook; text: "pair"; color: TamarindEnums.plainBright; font.pixelSize: 14 }
    Swatch { objectName: "pendingUnpairSwatch"; pending: true; lit: false; visible: !legend.waysLook }
    Text { visible: !legend.waysLook; text: "unpair"; color: TamarindEnums.plainBright; font.pixelSize: 14 }
}
