import QtQuick 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// The delay editor of an input, a zone or a crossover way: the delay in
// the chosen units and, for distances, the temperature that converts them.
// The units driver is shared by all channels of the kind.
Column {
    id: editor
    // A channel backend, whose delay drivers are taken when the two below
    // are not given directly (the crossover page gives them).
    property var channel: null
    property var delayValueDriver: channel ? channel.delayValueDriver : null
    property var delayBypassDriver: channel ? channel.delayBypassDriver : null
    property var unitsDriver: null
    property var temperatureDriver: null
    readonly property int units: unitsDriver ? unitsDriver.value : 0
    // The temperature in °C: (network value - 0x8000) / 256.
    readonly property real temperature: temperatureDriver ? (temperatureDriver.networkValue - 0x8000) / 256 : 20
    readonly property var unitNames: ["Milliseconds", "Metres", "Feet", "Samples"]
    readonly property var valueTypes: [TamarindEnums.Milliseconds96k, TamarindEnums.DelayMetres,
                                       TamarindEnums.DelayFeet, TamarindEnums.DelaySamples]

    spacing: 16

    Row {
        spacing: 10
        Text {
            width: 120
            height: 40
            verticalAlignment: Text.AlignVCenter
            color: "white"
            font.pixelSize: 16
            text: "Delay:"
        }
        TamarindValueEdit {
            objectName: "delayValue"
            width: 160
            height: 40
            valueType: editor.valueTypes[editor.units >= 0 && editor.units < 4 ? editor.units : 3]
            delayTemperature: editor.temperature
            driver: editor.delayValueDriver
        }
    }

    Column {
        spacing: 6
        Repeater {
            model: editor.unitNames
            TamarindButton {
                objectName: "delayUnits" + index
                readonly property bool current: editor.units === index
                width: 160
                height: 30
                text: modelData
                normalRectColour: current ? TamarindEnums.tintBright : TamarindEnums.background
                hoveredRectColour: current ? TamarindEnums.tintBright : TamarindEnums.tintDark
                borderRectColour: current ? TamarindEnums.tintBright : TamarindEnums.tintMid
                normalTextColour: current ? TamarindEnums.background : "#8c8c8c"
                onClicked: if (editor.unitsDriver) editor.unitsDriver.value = index
            }
        }
    }

    Row {
        objectName: "temperatureRow"
        visible: editor.units === 1 || editor.units === 2
        spacing: 10
        Text {
            width: 120
            height: 40
            verticalAlignment: Text.AlignVCenter
            color: "white"
            font.pixelSize: 16
            text: "Temperature"
        }
        TamarindValueEdit {
            objectName: "temperatureValue"
            width: 160
            height: 40
            valueType: editor.units === 2 ? TamarindEnums.TemperatureF : TamarindEnums.TemperatureC
            driver: editor.temperatureDriver
        }
    }
}
