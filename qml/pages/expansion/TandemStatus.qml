import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// The remote devices of one Tandem link: one tab per present device with
// its product, position, cards, mode, update state, audio sync and power
// supplies.
Item {
    id: page
    property var lariatStatusBackend: null

    readonly property var devices: lariatStatusBackend ? lariatStatusBackend.deviceBackends : []
    readonly property int deviceCount: devices ? devices.length : 0
    readonly property bool hasConnections: lariatStatusBackend ? lariatStatusBackend.hasConnections : false
    // The selected device's tab; checked against the list before use.
    property int selectedIndex: 0
    readonly property var selectedDevice: (selectedIndex >= 0 && selectedIndex < deviceCount)
                                          ? devices[selectedIndex] : null

    height: 350

    onDeviceCountChanged: {
        if (deviceCount === 0 || selectedIndex >= deviceCount)
            selectedIndex = 0
    }
    // Every rebuild replaces the tabs; the bar shows the selection again
    // once they are made.
    onDevicesChanged: Qt.callLater(showSelection)

    function showSelection() {
        if (deviceCount > 0)
            deviceTabs.currentIndex = selectedIndex
    }

    component DetailText: Text {
        height: 35
        verticalAlignment: Text.AlignVCenter
        color: "white"
        font.pixelSize: 18
    }

    Column {
        x: 10
        width: parent.width - 20

        Row {
            height: 50
            spacing: 8
            Text {
                objectName: "tandemTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: "Tandem"
                color: "white"
                font.pixelSize: 20
            }
            Image {
                objectName: "tandemConnectedIcon"
                anchors.verticalCenter: parent.verticalCenter
                visible: page.hasConnections
                source: "qrc:/Tick_Icon.svg"
                sourceSize.width: 18
                sourceSize.height: 18
                width: 18
                height: 18
            }
        }

        Text {
            objectName: "noDevicesText"
            visible: page.deviceCount === 0
            text: "No devices present"
            color: "white"
            font.pixelSize: 30
        }

        TamarindTabBar {
            id: deviceTabs
            objectName: "deviceTabBar"
            height: 40
            width: 100 * page.deviceCount
            visible: page.deviceCount > 0
            Repeater {
                model: page.devices
                TabButton {
                    width: 100
                    height: 40
                    objectName: "deviceTab" + index
                    font.pixelSize: 12
                    text: modelData.productType + (modelData.deviceType !== "" ? "\n" + modelData.deviceType : "")
                    onClicked: page.selectedIndex = index
                }
            }
        }

        Column {
            objectName: "deviceDetails"
            visible: page.selectedDevice !== null
            width: parent.width

            DetailText {
                objectName: "productLine"
                text: page.selectedDevice ? "Product: " + page.selectedDevice.productType : ""
            }
            Repeater {
                objectName: "cardLines"
                model: page.selectedDevice ? page.selectedDevice.ioCardDescriptions : []
                DetailText {
                    objectName: "cardLine" + index
                    text: "Card " + (index + 1) + ": " + modelData
                }
            }
            DetailText {
                objectName: "thruModeLine"
                visible: page.selectedDevice !== null && page.selectedDevice.thruMode !== ""
                text: page.selectedDevice ? page.selectedDevice.thruMode : ""
            }
            DetailText {
                objectName: "updateStateLine"
                visible: page.selectedDevice !== null && page.selectedDevice.updateState !== ""
                text: page.selectedDevice ? page.selectedDevice.updateState : ""
            }
            Row {
                objectName: "audioSyncRow"
                visible: page.selectedDevice !== null && page.selectedDevice.showAudioSyncLocked
                height: 35
                spacing: 8
                DetailText { text: "Audio Sync" }
                Image {
                    objectName: "audioSyncIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    source: page.selectedDevice && page.selectedDevice.audioSyncLocked
                            ? "qrc:/Tick_Icon.svg" : "qrc:/Icons/Red_cross.svg"
                    sourceSize.width: 16
                    sourceSize.height: 16
                    width: 16
                    height: 16
                }
            }
            DetailText {
                objectName: "psu1Line"
                visible: page.selectedDevice !== null && page.selectedDevice.showPSUStatus
                text: page.selectedDevice && page.selectedDevice.psu1Good ? "PSU1 Status: Good"
                                                                          : "PSU1 Status: Fail/Not Present"
            }
            DetailText {
                objectName: "psu2Line"
                visible: page.selectedDevice !== null && page.selectedDevice.showPSUStatus
                         && page.selectedDevice.psu2Present
                text: page.selectedDevice && page.selectedDevice.psu2Good ? "PSU2 Status: Good"
                                                                          : "PSU2 Status: Fail/Not Present"
            }
        }
    }
}
