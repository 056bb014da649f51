import QtQuick 2.15
import TamarindComponents 1.0
import "qrc:/qml"

// A zone's ambient noise compensator: the sampling lamp, the ambient
// metering point (channel and meter point) with the gain differential and
// the ambient meter, the gap threshold and time with the gap meter, and the
// controlled gain's limits and rate. Bypass, reset and copy sit in the
// zone page's tool set.
Item {
    id: page
    property var backend: null
    property var gridSelection: ownSelection
    readonly property var manager: (typeof systemManager !== "undefined" && systemManager) ? systemManager : null
    readonly property int pointType: (backend && backend.ambientPointTypeDriver) ? backend.ambientPointTypeDriver.value : 1
    readonly property int pointIndex: (backend && backend.ambientPointIndexDriver) ? backend.ambientPointIndexDriver.value : 0
    readonly property bool inputPoint: backend ? backend.isInputPoint(pointType) : true
    readonly property bool bypassed: (backend && backend.bypassDriver) ? backend.bypassDriver.value : true
    readonly property bool sampling: (backend && backend.samplingActiveDriver) ? backend.samplingActiveDriver.value : false
    readonly property var pointChannel: !manager ? null
                                        : inputPoint ? manager.inputChannelBackend(pointIndex)
                                                     : manager.zoneChannelBackend(pointIndex)

    width: 800
    height: 400

    function wake() {
        if (backend && visible)
            backend.becameVisible()
    }
    onBackendChanged: wake()
    onVisibleChanged: wake()

    Row {
        id: lampRow
        x: 20
        y: 10
        spacing: 10
        Text {
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            font.pixelSize: 14
            text: "Ambient Level Sampling Active: "
        }
        Rectangle {
            objectName: "samplingLamp"
            width: 30
            height: 30
            radius: 15
            border.color: "white"
            border.width: 1
            color: page.sampling && !page.bypassed ? "#00ff00" : "black"
        }
    }

    Row {
        anchors.top: lampRow.bottom
        anchors.topMargin: 20
        x: 20
        spacing: 25

        Column {
            spacing: 8
            Text { color: "white"; font.pixelSize: 16; text: "Ambient Level Metering Point" }
            Text { color: "white"; font.pixelSize: 13; text: "Channel" }
            TamarindButton {
                objectName: "ambientChannelButton"
                width: 180
                height: 32
                text: page.pointChannel ? page.pointChannel.numberedName : ""
                onClicked: {
                    if (page.backend && page.gridSelection)
                        page.gridSelection.openSelection(page.backend.createAmbientPointGridSelection())
                }
            }
            Text { color: "white"; font.pixelSize: 13; text: "Meter point" }
            TamarindComboBox {
                objectName: "inputPointCombo"
                width: 180
                height: 30
                visible: page.inputPoint
                model: page.backend ? page.backend.inputPointModel() : []
                currentIndexSource: page.backend ? page.backend.meterToInputPointModel(page.pointType) : -1
                onActivated: {
                    if (page.backend && page.backend.ambientPointTypeDriver)
                        page.backend.ambientPointTypeDriver.value = page.backend.inputPointModelToMeter(currentIndex)
                }
            }
            TamarindComboBox {
                objectName: "zonePointCombo"
                width: 180
                height: 30
                visible: !page.inputPoint
                model: page.backend ? page.backend.zonePointModel() : []
                currentIndexSource: page.backend ? page.backend.meterToZonePointModel(page.pointType) : -1
                onActivated: {
                    if (page.backend && page.backend.ambientPointTypeDriver)
                        page.backend.ambientPointTypeDriver.value = page.backend.zonePointModelToMeter(currentIndex)
                }
            }
            Text { color: "white"; font.pixelSize: 13; text: "Gain Differential" }
            TamarindValueEdit {
                objectName: "gainDifferential"
                width: 120
                height: 36
                valueType: TamarindEnums.Gain
                driver: page.backend ? page.backend.ambientGainDriver : null
            }
        }

        Item {
            width: 30
            height: 200
            TamarindMeter {
                objectName: "ambientMeter"
                anchors.fill: parent
                visible: !!driver
                showGradations: true
                labelScale: true
                driver: (page.backend && page.backend.ambientMeterDriver) ? page.backend.ambientMeterDriver : null
            }
        }

        Column {
            spacing: 8
            Text { color: "white"; font.pixelSize: 16; text: "Gap Metering" }
            Text { color: "white"; font.pixelSize: 13; text: "Threshold" }
            TamarindValueEdit {
                objectName: "gapThreshold"
                width: 120
                height: 36
                valueType: TamarindEnums.Gain
                driver: page.backend ? page.backend.gapThresholdDriver : null
            }
            Text { color: "white"; font.pixelSize: 13; text: "Time" }
            TamarindValueEdit {
                objectName: "gapTime"
                width: 120
                height: 36
                valueType: TamarindEnums.SecondsFrames
                driver: page.backend ? page.backend.gapTimeDriver : null
            }
        }

        Item {
            width: 30
            height: 200
            TamarindMeter {
                objectName: "gapMeter"
                anchors.fill: parent
                visible: !!driver
                showGradations: true
                labelScale: true
                driver: (page.backend && page.backend.gapMeterDriver) ? page.backend.gapMeterDriver : null
            }
        }

        Column {
            spacing: 8
            Text { color: "white"; font.pixelSize: 16; text: "Controlled Gain" }
            Text { color: "white"; font.pixelSize: 13; text: "Min Gain" }
            TamarindValueEdit {
                objectName: "minGain"
                width: 120
                height: 36
                valueType: TamarindEnums.Gain
                driver: page.backend ? page.backend.controlledElementMinDriver : null
            }
            Text { color: "white"; font.pixelSize: 13; text: "Max Gain" }
            TamarindValueEdit {
                objectName: "maxGain"
                width: 120
                height: 36
                valueType: TamarindEnums.Gain
                driver: page.backend ? page.backend.controlledElementMaxDriver : null
            }
            Text { color: "white"; font.pixelSize: 13; text: "Rate" }
            TamarindValueEdit {
                objectName: "gainRate"
                width: 120
                height: 36
                valueType: TamarindEnums.Gain
                gainUnitString: " dB/s"
                driver: page.backend ? page.backend.controlledElementRateDriver : null
            }
        }
    }

    GridSelectionTabs { id: ownSelection }
}
