import QtQuick 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// The control-group strips on the page background.
Rectangle {
    id: form
    property alias strips: groupStrips
    color: TamarindEnums.background
    implicitWidth: groupStrips.implicitWidth + 40
    implicitHeight: groupStrips.implicitHeight + 40

    GroupStrips {
        id: groupStrips
        objectName: "groupStrips"
        anchors.centerIn: parent
        width: implicitWidth
        height: implicitHeight
    }
}
