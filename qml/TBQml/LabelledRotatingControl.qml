import QtQuick 2.15
import TBDrivers 1.0

// A RotatingControl with a label of its network value and units.
Item {
    id: labelled
    property string netObjectName
    property real rotatingControlWidth: 30
    property real rotatingControlHeight: 30
    property real textLabelWidth: 30
    property real textLabelHeight: 20
    property var tbCCFormat: TBCCFormat {}
    property alias rotatingControl: control
    width: Math.max(rotatingControlWidth, textLabelWidth)
    height: rotatingControlHeight + textLabelHeight

    RotatingControl {
        id: control
        netObjectName: labelled.netObjectName
        width: labelled.rotatingControlWidth
        height: labelled.rotatingControlHeight
        anchors.horizontalCenter: parent.horizontalCenter
    }
    Text {
        width: labelled.textLabelWidth
        height: labelled.textLabelHeight
        anchors.top: control.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        text: labelled.tbCCFormat ? labelled.tbCCFormat.interpretValue(control.currentNetworkValue)
                                    + labelled.tbCCFormat.interpretUnits(control.currentNetworkValue) : ""
        textFormat: Text.PlainText
        color: "#d1d3d4"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
