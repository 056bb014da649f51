import QtQuick 2.15
import TamarindComponents 1.0

// An on/off button over a boolean driver (or its own value without one).
TamarindButton {
    id: toggle
    signal toggled()

    property var driver: null
    property bool invertDriver: false
    property bool ownValue: false
    readonly property bool value: driver ? (invertDriver ? !driver.value : !!driver.value) : ownValue
    property string mainColour: TamarindEnums.tintBright
    property bool activeTextWhite: false

    normalRectColour: value ? mainColour : TamarindEnums.background
    hoveredRectColour: value ? mainColour : TamarindEnums.tintDark
    pressedRectColour: TamarindEnums.tintMid
    disabledRectColour: TamarindEnums.background
    // The text on the lit fill: dark on the light fills (the default cyan,
    // yellow, green), white where activeTextWhite asks for it. A hovered lit
    // button keeps its fill and so its text.
    readonly property string litTextColour: activeTextWhite ? TamarindEnums.plainBright : TamarindEnums.background
    normalTextColour: value ? litTextColour : "#8c8c8c"
    hoveredTextColour: value ? litTextColour : "#8c8c8c"
    borderRectColour: mainColour
    pressedBorderRectColour: mainColour
    disabledBorderRectColour: TamarindEnums.plainDark
    borderRectWidth: 3
    rectRadius: 12

    onClicked: {
        if (driver)
            driver.value = invertDriver ? value : !value
        else
            ownValue = !ownValue
        toggled()
    }
}
