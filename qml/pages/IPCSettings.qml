import QtQuick 2.15

// The setting editors of the control chosen in the slot editor.
Item {
    id: settings
    property var unitManager: null
    property int unitType: 0
}
