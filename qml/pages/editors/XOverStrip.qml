import QtQuick 2.15
import TamarindComponents 1.0

// The three boxes under a crossover way: GEQ / PEQ, Delay and Limiter,
// joined by lines in the way's colour. A click on a box asks for its
// pop-up; hovering it reports its listening point.
Item {
    id: strip
    property var stripChannel: null
    property var limiterBackend: null
    property int wayIndex: 0
    property string wayTitle: ""
    property color wayColour: "white"
    // Whether the GEQ editor's page and assets are in this build.
    property bool geqEditorAvailable: false
    // The box the mouse is over: "geq", "delay", "limiter" or "".
    property string hoveredBox: ""
    readonly property var geqForm: stripChannel ? stripChannel["xover" + wayIndex + "GEQFormBackend"] : null
    readonly property bool geqMode: geqForm ? geqForm.unitTypeIsGEQ !== false : true
    readonly property var delayValueDriver: stripChannel ? stripChannel["xover" + wayIndex + "DelayValueDriver"] : null
    readonly property var delayBypassDriver: stripChannel ? stripChannel["xover" + wayIndex + "DelayBypassDriver"] : null
    readonly property var unitDriver: (typeof systemManager !== "undefined" && systemManager) ? systemManager.delaySettingsUnitXOverDriver : null
    readonly property var temperatureDriver: (typeof systemManager !== "undefined" && systemManager) ? systemManager.delaySettingsTemperatureDriver : null
    signal geqClicked()
    signal delayClicked()
    signal limiterClicked()

    width: 160
    height: 90

    function delayText() {
        if (!delayValueDriver)
            return ""
        var d = delayValueDriver.networkValue !== undefined ? delayValueDriver.networkValue : 0
        var unit = unitDriver ? unitDriver.value : 0
        var t = temperatureDriver ? (temperatureDriver.networkValue - 0x8000) / 256 : 20
        var metres = d / 96000 * (331.3 + 0.606 * t)
        if (unit === 1)
            return metres.toFixed(2) + "\nm"
        if (unit === 2)
            return (metres * 3.28).toFixed(2) + "\nft"
        if (unit === 3)
            return d + "\nsmp"
        return Math.round(d / 96) + "\nms"
    }

    Rectangle {
        x: 50
        y: 45
        width: 60
        height: 2
        color: strip.wayColour
    }

    Repeater {
        model: [
            { key: "geq", title: "GEQ / PEQ", x: 0 },
            { key: "delay", title: "Delay", x: 55 },
            { key: "limiter", title: "Limiter", x: 110 }
        ]
        Rectangle {
            objectName: "xoverBox_" + modelData.key
            x: modelData.x
            width: 50
            height: strip.height
            color: strip.hoveredBox === modelData.key ? Qt.rgba(strip.wayColour.r, strip.wayColour.g, strip.wayColour.b, 0.3) : "black"
            border.color: strip.wayColour
            radius: 4
            readonly property bool isBypassed: modelData.key === "geq"
                                               ? !!(strip.geqForm && strip.geqForm.bypassDriver && strip.geqForm.bypassDriver.value)
                                               : modelData.key === "delay"
                                                 ? !!(strip.delayBypassDriver && strip.delayBypassDriver.value)
                                                 : !!(strip.limiterBackend && strip.limiterBackend.bypassDriver && strip.limiterBackend.bypassDriver.value)
            Text {
                y: 2
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                color: "white"
                font.pixelSize: 9
                text: modelData.title
            }
            Item {
                y: 16
                width: parent.width
                height: parent.height - 18
                Image {
                    anchors.centerIn: parent
                    visible: modelData.key === "geq" && strip.geqMode && strip.geqEditorAvailable
                    source: visible ? "qrc:/GEQ_Icon.png" : ""
                    width: 40
                    height: 40
                    fillMode: Image.PreserveAspectFit
                }
                Text {
                    anchors.centerIn: parent
                    visible: modelData.key === "geq" && strip.geqMode && !strip.geqEditorAvailable
                    color: "white"
                    font.pixelSize: 11
                    text: "GEQ"
                }
                // The PEQ's overview, made only in the GEQ / PEQ box of a way
                // whose unit is in PEQ mode.
                Loader {
                    anchors.fill: parent
                    anchors.margins: 2
                    active: modelData.key === "geq" && !strip.geqMode
                    sourceComponent: PEQOverview {
                        objectName: "xoverPeqOverview"
                        driver: strip.geqForm ? strip.geqForm.peqBackend : null
                    }
                }
                Text {
                    anchors.centerIn: parent
                    visible: modelData.key === "delay"
                    horizontalAlignment: Text.AlignHCenter
                    color: "white"
                    font.pixelSize: 10
                    text: strip.delayText()
                }
                Column {
                    anchors.centerIn: parent
                    visible: modelData.key === "limiter"
                    spacing: 2
                    TamarindValueText {
                        width: 44
                        height: 30
                        valueType: TamarindEnums.Gain
                        gainUnitString: "\ndB"
                        driver: strip.limiterBackend ? strip.limiterBackend.thresholdDriver : null
                    }
                }
            }
            // Bypass lines.
            Rectangle {
                visible: parent.isBypassed
                anchors.centerIn: parent
                width: parent.width * 1.3
                height: 2
                rotation: 60
                color: "#99808080"
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onEntered: strip.hoveredBox = modelData.key
                onExited: if (strip.hoveredBox === modelData.key) strip.hoveredBox = ""
                onClicked: {
                    if (modelData.key === "geq")
                        strip.geqClicked()
                    else if (modelData.key === "delay")
                        strip.delayClicked()
                    else
                        strip.limiterClicked()
                }
            }
        }
    }
}
