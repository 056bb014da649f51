import QtQuick 2.15

// A Rotary with a text label under it.
Item {
    id: labelled
    property var driver: null
    property real rotaryWidth: 30
    property real rotaryHeight: 30
    property real rotaryScaleFactor: 1.0
    property real textLabelWidth: 30
    property real textLabelHeight: 20
    property alias rotaryAlias: rotary
    property alias textLabelAlias: label
    width: Math.max(rotaryWidth, textLabelWidth)
    height: rotaryHeight + textLabelHeight

    Rotary {
        id: rotary
        driver: labelled.driver
        scaleFactor: labelled.rotaryScaleFactor
        width: labelled.rotaryWidth
        height: labelled.rotaryHeight
        anchors.horizontalCenter: parent.horizontalCenter
    }
    Text {
        id: label
        width: labelled.textLabelWidth
        height: labelled.textLabelHeight
        anchors.top: rotary.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        textFormat: Text.PlainText
        color: "#d1d3d4"
        font.family: "Arial"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
