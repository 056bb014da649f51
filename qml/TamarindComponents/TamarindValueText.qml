import QtQuick 2.15
import TamarindComponents 1.0

// The read-only text of a parameter word, in the value field's words.
Item {
    id: valueText
    property int valueType: TamarindEnums.Raw
    property var driver: null
    property int valueUWORD: driver ? driver.networkValue : 0
    property int minUWORD: 0
    property int maxUWORD: driver ? driver.max : 0
    property bool zeroAtMin: (driver && driver.zeroAtMin !== undefined) ? !!driver.zeroAtMin : false
    property real pixelSize: 14
    property real conversionOffset: 0
    property string gainUnitString: " dB"
    property int horizontalAlignment: Text.AlignHCenter
    property int verticalAlignment: Text.AlignVCenter
    property real delayTemperature: 0
    readonly property string text: TamarindEnums.textForUWORD(valueType, valueUWORD, {
        conversionOffset: conversionOffset, gainUnitString: gainUnitString,
        delayTemperature: delayTemperature, rawSubtracted: 0, rawDivided: 1 })

    implicitWidth: 80
    implicitHeight: 20

    Text {
        anchors.fill: parent
        text: valueText.text
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: valueText.pixelSize
        fontSizeMode: Text.Fit
        minimumPixelSize: 6
        horizontalAlignment: valueText.horizontalAlignment
        verticalAlignment: valueText.verticalAlignment
    }
}
