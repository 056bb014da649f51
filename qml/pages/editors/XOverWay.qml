import QtQuick 2.15
import Tamarind 1.0
import TamarindComponents 1.0

// One crossover way: its title, the slopes of the points below and above
// it and its strip of GEQ / PEQ, delay and limiter boxes. Hovering selects
// the way's listening point (hoveredPoint, -1 while the mouse is away).
Rectangle {
    id: way
    property var zone: null
    property int wayIndex: 0
    property bool geqEditorAvailable: false
    readonly property int ways: zone ? zone.numberOfXOvers : 0
    readonly property var backend: (typeof systemManager !== "undefined" && systemManager) ? systemManager.xoverGraphBackend : null
    readonly property color wayColour: backend ? backend.lineColour(wayIndex) : "white"
    readonly property string title: {
        var outputs = zone ? zone.zoneOutputs() : []
        return wayIndex + 1 < outputs.length ? outputs[wayIndex + 1] : ""
    }
    readonly property var slopeNames: ["Butt 12", "Butt 18", "Butt 24", "L-R 12", "L-R 24", "1st Order"]
    property bool hovered: false
    readonly property int hoveredPoint: strip.hoveredBox === "geq" ? MonitorPointEnum.MONITOR_GEQ_PEQ
                                        : strip.hoveredBox === "delay" ? MonitorPointEnum.MONITOR_DELAY
                                        : strip.hoveredBox === "limiter" ? MonitorPointEnum.MONITOR_LIMITER
                                        : hovered ? MonitorPointEnum.MONITOR_PEQ : -1
    signal geqClicked()
    signal delayClicked()
    signal limiterClicked()

    width: 180
    height: column.height + 16
    color: "transparent"
    border.color: wayColour
    border.width: 2
    radius: 6

    MouseArea {
        objectName: "xoverWayHover"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        onEntered: way.hovered = true
        onExited: way.hovered = false
    }

    Column {
        id: column
        x: 10
        y: 8
        spacing: 6
        Text {
            objectName: "xoverWayTitle"
            textFormat: Text.PlainText
            color: way.wayColour
            font.pixelSize: 14
            text: way.title
        }
        Row {
            spacing: 6
            visible: way.wayIndex > 0
            Text { width: 70; anchors.verticalCenter: parent.verticalCenter; color: "white"; font.pixelSize: 12; text: "Low Slope:" }
            TamarindComboBox {
                objectName: "lowSlope"
                width: 85
                height: 26
                model: way.slopeNames
                currentIndexSource: (way.zone && way.wayIndex > 0) ? way.zone["xover" + (way.wayIndex - 1) + "HigherSlope"] : -1
                onActivated: {
                    if (way.zone && way.wayIndex > 0)
                        way.zone["xover" + (way.wayIndex - 1) + "HigherSlope"] = currentIndex
                }
            }
        }
        Row {
            spacing: 6
            visible: way.wayIndex < way.ways - 1
            Text { width: 70; anchors.verticalCenter: parent.verticalCenter; color: "white"; font.pixelSize: 12; text: "High Slope:" }
            TamarindComboBox {
                objectName: "highSlope"
                width: 85
                height: 26
                model: way.slopeNames
                currentIndexSource: (way.zone && way.wayIndex < 3) ? way.zone["xover" + way.wayIndex + "LowerSlope"] : -1
                onActivated: {
                    if (way.zone && way.wayIndex < 3)
                        way.zone["xover" + way.wayIndex + "LowerSlope"] = currentIndex
                }
            }
        }
        XOverStrip {
            id: strip
            objectName: "xoverStrip"
            stripChannel: way.zone
            limiterBackend: way.zone ? way.zone["xover" + way.wayIndex + "LimiterBackend"] : null
            wayIndex: way.wayIndex
            wayTitle: way.title
            wayColour: way.wayColour
            geqEditorAvailable: way.geqEditorAvailable
            onGeqClicked: way.geqClicked()
            onDelayClicked: way.delayClicked()
            onLimiterClicked: way.limiterClicked()
        }
    }
}
