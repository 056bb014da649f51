import QtQuick 2.15
import TamarindComponents 1.0

// What the pair buttons' looks mean, by their grid. Over the ways choices
// (outlined while pending) only the pending look is told.
Row {
    id: legend
    property bool waysLook: false
    spacing: 8
    component Swatch: Rectangle {
        property bool pending: false
        width: 26
        height: 16
        radius: legend.waysLook ? 2 : 6
        color: legend.waysLook ? "transparent" : pending ? TamarindEnums.pendingAmber : TamarindEnums.tintBright
        border.color: TamarindEnums.pendingAmber
        border.width: legend.waysLook ? 2 : 0
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        Rectangle {
            visible: parent.pending && !legend.waysLook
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
    Swatch { visible: !legend.waysLook }
    Text { visible: !legend.waysLook; text: "Paired on the unit"; color: TamarindEnums.plainBright; font.pixelSize: 14 }
    Item { visible: !legend.waysLook; width: 16; height: 1 }
    Swatch { pending: true }
    Text {
        objectName: "pendingLegendText"
        text: "Your change, applied by OK"
        color: TamarindEnums.plainBright
        font.pixelSize: 14
    }
}
