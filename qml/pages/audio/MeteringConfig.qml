import QtQuick 2.15
import TamarindComponents 1.0
import "qrc:/qml"

// Meter ballistics: attack, release and peak hold of the application's
// meter repeater (linked both ways with the unit's), with one channel's
// meter beside them as an example.
Item {
    id: page
    property var backend: (typeof systemManager !== "undefined" && systemManager)
                          ? systemManager.meteringBallisticsBackend : null
    readonly property var example: backend ? backend.exampleChannelBackend : null

    // The rows' labels, "meter source:" the widest at 18 pixels.
    readonly property int labelWidth: 130
    // The example meter's scale labels lie between the column and its bar.
    readonly property real meterGap: 10 + meter.scaleLabelSpace

    implicitWidth: column.width + 20 + meterGap + meter.width
    implicitHeight: Math.max(column.height, meter.height)

    Column {
        id: column
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: -(meter.width + page.meterGap) / 2
        spacing: 20

        Text {
            width: parent.width
            height: 60
            text: "Configure Metering Ballistics"
            color: "white"
            font.pixelSize: 20
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        Row {
            Text {
                objectName: "rowLabel"
                width: page.labelWidth; height: 45
                text: "Attack"
                color: "white"; font.pixelSize: 18
                verticalAlignment: Text.AlignVCenter
            }
            TamarindValueEdit {
                objectName: "attackEdit"
                width: 120; height: 45
                valueType: TamarindEnums.MillisecondsBallistics
                driver: page.backend ? page.backend.attackDriver : null
            }
        }

        Row {
            Text {
                objectName: "rowLabel"
                width: page.labelWidth; height: 45
                text: "Release"
                color: "white"; font.pixelSize: 18
                verticalAlignment: Text.AlignVCenter
            }
            TamarindValueEdit {
                objectName: "releaseEdit"
                width: 120; height: 45
                valueType: TamarindEnums.MillisecondsBallistics
                driver: page.backend ? page.backend.decayDriver : null
            }
        }

        Row {
            Text {
                objectName: "rowLabel"
                width: page.labelWidth; height: 45
                text: "Peak Hold"
                color: "white"; font.pixelSize: 18
                verticalAlignment: Text.AlignVCenter
            }
            TamarindValueEdit {
                objectName: "peakHoldEdit"
                width: 120; height: 45
                valueType: TamarindEnums.SecondsFrames
                driver: page.backend ? page.backend.peakHoldDriver : null
            }
            Item { width: 15; height: 45 }
            TamarindButton {
                objectName: "clearPeakHoldButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 100; height: 30
                text: "Clear Peak Hold"
                onClicked: if (page.backend) page.backend.peakHoldReset()
            }
        }

        Row {
            Text {
                objectName: "rowLabel"
                width: page.labelWidth; height: 45
                text: "Displayed\nmeter source:"
                color: "white"; font.pixelSize: 18
                verticalAlignment: Text.AlignVCenter
            }
            TamarindButton {
                objectName: "meterSourceButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 160; height: 40
                showPopupIndicator: true
                // Until channels exist there is no source to choose.
                text: (page.example && page.example.numberedName !== undefined) ? page.example.numberedName : "Nothing to choose"
                onClicked: if (page.backend) selection.openSelection(page.backend.createMeterSourceSelection())
            }
        }

        TamarindButton {
            objectName: "resetButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160; height: 40
            text: "Reset to defaults"
            onClicked: if (page.backend) page.backend.reset()
        }
    }

    TamarindMeter {
        id: meter
        objectName: "exampleMeter"
        anchors.left: column.right
        anchors.leftMargin: page.meterGap
        anchors.verticalCenter: column.verticalCenter
        width: 20; height: 350
        showGradations: true
        driver: page.example ? page.example.meterDriver : null
        visible: driver !== null && driver !== undefined
    }

    GridSelectionTabs { id: selection }
}
