import QtQuick 2.15

// The control layout of the slot editor: one strip per visible strip of the
// slot mirror, each control showing what it does in the layer being
// configured.
Item {
    id: area
    property var unitManager: null
    property int unitType: 0
    property bool setupMode: false
}
