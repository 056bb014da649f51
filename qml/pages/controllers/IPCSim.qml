import QtQuick 2.15
import Tamarind 1.0
import "qrc:/qml/TBQml"

// A simulated controller on a black panel sized to its content: one column
// per strip (keys, screen, rotaries or fader as the type has them) and, for
// a WC6 below and for a WC8 beside the strips, the view key over the layer
// keys.
Rectangle {
    id: sim
    property int unitType: -1
    property var backend: null
    property bool setupActive: false
    property var ipcSettingsPopup: null
    property var selectedUnitManager: null
    // The control highlighted while setting up; cleared when set-up ends.
    property int highlightedPosition: -1
    property int highlightedIndex: -1

    readonly property bool isWC6: unitType === SystemManagerControllers.WC_6_TYPE
    readonly property bool isWC8: unitType === SystemManagerControllers.WC_8_TYPE
    readonly property bool isWC1: unitType === SystemManagerControllers.WC_1_TYPE
    readonly property bool isGPIO: unitType > SystemManagerControllers.WC_1_TYPE
    readonly property var utility: backend ? backend.utilityStrip : null
    readonly property color gpoLit: Qt.rgba(255 / 255, 69 / 255, 74 / 255, 1)
    readonly property alias contentWidth: content.width
    readonly property alias contentHeight: content.height
    // The side of a strip's screen, in pixels: the screen's texts take a
    // fixed share of it, and at this size its lines of eleven characters
    // show whole at 10 pixels and more. The keys above and below it are as
    // wide as it is, as on the device.
    readonly property int screenSize: 100
    readonly property int stripWidth: (isGPIO ? 60 : screenSize) + 10

    onSetupActiveChanged: {
        if (!setupActive) {
            highlightedPosition = -1
            highlightedIndex = -1
        }
    }

    color: "black"
    radius: 10
    width: content.width + (isWC8 ? 10 : 20)
    height: content.height + 20

    Grid {
        id: content
        x: 10
        y: 10
        columns: sim.isWC8 ? 2 : 1
        spacing: 10

        Row {
            id: stripRow
            spacing: 0

            // The GPIO types' row labels, one letter a line beside the input
            // and the output row. Three lines of the font's own height
            // overrun the 30-pixel row into the next label: 10-pixel lines
            // keep each label inside its row.
            Column {
                visible: sim.isGPIO
                width: visible ? 20 : 0
                spacing: 6
                Item { width: 1; height: 20 }
                Repeater {
                    model: ["G\nP\nI", "G\nP\nO"]
                    Text {
                        objectName: index === 0 ? "gpiLabel" : "gpoLabel"
                        height: 30
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 9
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 10
                        text: modelData
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }

            Repeater {
                id: strips
                objectName: "simStrips"
                model: sim.backend ? sim.backend.strips : null
                delegate: Column {
                    id: strip
                    objectName: "simStrip_" + index
                    readonly property var stripBackend: model.qtObject
                    width: sim.stripWidth
                    spacing: 6

                    Text {
                        visible: sim.isGPIO
                        width: 60
                        height: 20
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: "white"
                        font.pixelSize: 12
                        text: index + 1
                    }
                    IPCtlrButton {
                        objectName: "gpiButton"
                        visible: sim.isGPIO
                        switchDriver: strip.stripBackend ? strip.stripBackend.upperSwitchDriver : null
                    }
                    Rectangle {
                        objectName: "gpoIndicator"
                        visible: sim.isGPIO
                        readonly property var led: strip.stripBackend ? strip.stripBackend.upperLEDDriver : null
                        readonly property bool lit: led !== null && led.value > 0
                        width: 60
                        height: 30
                        radius: height * 0.15
                        border.width: 1
                        border.color: "black"
                        color: lit ? sim.gpoLit : "darkgrey"
                    }
                    IPCtlrButton {
                        objectName: "upperButton"
                        visible: sim.isWC6 || sim.isWC8
                        width: sim.screenSize
                        switchDriver: strip.stripBackend ? strip.stripBackend.upperSwitchDriver : null
                        ledDriver: strip.stripBackend ? strip.stripBackend.upperLEDDriver : null
                    }
                    Item {
                        visible: (sim.isWC6 || sim.isWC8 || sim.isWC1) && strip.stripBackend !== null
                                 && strip.stripBackend.screenDriver !== null
                        width: sim.screenSize
                        height: sim.screenSize
                        LCDScreen {
                            objectName: "screen"
                            anchors.fill: parent
                            driver: strip.stripBackend ? strip.stripBackend.screenDriver : null
                        }
                        Rectangle {
                            anchors.fill: parent
                            visible: sim.setupActive
                            color: "#1e1e1e"
                        }
                    }
                    IPCtlrButton {
                        objectName: "lowerButton"
                        visible: sim.isWC6 || sim.isWC8
                        width: sim.screenSize
                        switchDriver: strip.stripBackend ? strip.stripBackend.lowerSwitchDriver : null
                        ledDriver: strip.stripBackend ? strip.stripBackend.lowerLEDDriver : null
                    }
                    Row {
                        visible: sim.isWC6 || sim.isWC1
                        // Under the middle of the screen.
                        x: (sim.screenSize - width) / 2
                        spacing: 4
                        Column {
                            spacing: 10
                            Item {
                                width: 50
                                height: 30
                                Rotary {
                                    id: shiftRotary
                                    objectName: "shiftRotary"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 30
                                    height: 30
                                    glowRadius: 3
                                    enableMouseControl: true
                                    driver: strip.stripBackend ? strip.stripBackend.shiftContinuousControllerDriver : null
                                }
                                Connections {
                                    target: shiftRotary.mouseAreaAlias
                                    function onPressedChanged() {
                                        var push = strip.stripBackend ? strip.stripBackend.shiftControlDriver : null
                                        if (push)
                                            push.value = shiftRotary.mouseAreaAlias.pressed
                                    }
                                }
                            }
                            Rotary {
                                objectName: "mainRotary"
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 44
                                height: 44
                                glowRadius: 3
                                enableMouseControl: true
                                driver: strip.stripBackend ? strip.stripBackend.mainContinuousControllerDriver : null
                            }
                        }
                        Column {
                            spacing: 10
                            Image {
                                width: 12
                                height: 30
                                fillMode: Image.PreserveAspectFit
                                source: "qrc:/Icons/SimRotaryShiftLabel.svg"
                            }
                            Image {
                                width: 12
                                height: 44
                                fillMode: Image.PreserveAspectFit
                                source: "qrc:/Icons/SimRotaryMainLabel.svg"
                            }
                        }
                    }
                    Fader {
                        objectName: "fader"
                        visible: sim.isWC8
                        x: (sim.screenSize - width) / 2
                        width: 50
                        height: 180
                        driver: strip.stripBackend ? strip.stripBackend.mainContinuousControllerDriver : null
                    }
                }
            }
        }

        // The view key over the layer keys: a row below the strips for a
        // WC6, a column beside them for a WC8.
        Grid {
            id: layers
            objectName: "simLayers"
            visible: sim.utility !== null && (sim.isWC6 || sim.isWC8)
            columns: sim.isWC8 ? 1 : 1 + (sim.utility ? sim.utility.numberOfLayers : 0)
            spacing: 6

            IPCtlrButton {
                objectName: "viewButton"
                width: 60
                height: 60
                radius: 30
                switchDriver: sim.utility ? sim.utility.viewSwitchDriver : null
                ledDriver: sim.utility ? sim.utility.viewLEDDriver : null
            }
            Repeater {
                model: sim.utility ? sim.utility.layerSwitchDrivers : null
                delegate: IPCtlrButton {
                    objectName: "layerButton_" + index
                    switchDriver: model.qtObject
                    ledDriver: sim.utility ? sim.utility.layerLEDDrivers.get(index) : null
                }
            }
        }
    }
}
