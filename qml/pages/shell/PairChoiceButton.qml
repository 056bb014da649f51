import QtQuick 2.15
import TamarindComponents 1.0

// A pair's button in the pairing dialogs. Lit cyan while the pair stands on
// the unit (whoever set it). While the user's choice differs from the unit,
// which only OK applies, it is amber, lit or not as chosen, with a ringed
// dot in its corner: the user's pending pairs read apart from the unit's,
// by shape as well as by colour.
TamarindToggleButton {
    id: button
    property bool pending: false
    width: 60
    height: 35
    mainColour: pending ? TamarindEnums.pendingAmber : TamarindEnums.tintBright
    normalTextColour: value ? litTextColour : (pending ? TamarindEnums.pendingAmber : "#8c8c8c")
    hoveredTextColour: normalTextColour

    Rectangle {
        objectName: "pendingMark"
        visible: button.pending
        x: parent.width - width - 5
        y: 4
        width: 9
        height: 9
        radius: 4.5
        color: TamarindEnums.pendingAmber
        border.color: TamarindEnums.background
        border.width: 2
    }
}
