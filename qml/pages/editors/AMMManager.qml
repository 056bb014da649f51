import QtQuick 2.15
import QtQuick.Controls 2.15
import TBQml 2.0
import TamarindComponents 1.0
import "qrc:/qml"

// The automatic mic mixers: one tab per AMM with its input strips and a
// Settings tab (number of AMMs, mode, follow fader, side-chain filter and,
// in NOM mode, the NOM settings).
Item {
    id: page
    // 0 the first AMM, -1 the settings.
    property int selectedAMM: 0
    property var gridSelection: ownSelection
    readonly property var backend: (typeof systemManager !== "undefined" && systemManager) ? systemManager.ammManagerBackend : null
    readonly property int driverAMMs: (backend && backend.numberOfAMMsDriver) ? backend.numberOfAMMsDriver.value : 0
    // Only 1, 2, 4 or 8 make tabs; 0 until the unit answers.
    readonly property int numberOfAMMs: [1, 2, 4, 8].indexOf(driverAMMs) >= 0 ? driverAMMs : 0
    readonly property bool nomMode: (backend && backend.modeDriver) ? backend.modeDriver.value : false
    readonly property var ammChoices: [1, 2, 4, 8]
    readonly property bool settingsShown: selectedAMM < 0 || selectedAMM >= numberOfAMMs

    width: 700
    height: 450

    onNumberOfAMMsChanged: {
        if (numberOfAMMs <= selectedAMM)
            selectedAMM = 0
    }

    Row {
        id: tabs
        objectName: "ammTabs"
        spacing: 4
        Repeater {
            model: page.numberOfAMMs
            TamarindButton {
                objectName: "ammTab" + index
                width: 70
                height: 30
                text: "AMM " + (index + 1)
                highlighted: page.selectedAMM === index
                onClicked: page.selectedAMM = index
            }
        }
        TamarindButton {
            objectName: "ammSettingsTab"
            width: 80
            height: 30
            text: "Settings"
            highlighted: page.settingsShown
            onClicked: page.selectedAMM = -1
        }
    }

    AMMInputStrips {
        id: strips
        objectName: "ammInputStrips"
        anchors.top: tabs.bottom
        anchors.topMargin: 10
        visible: !page.settingsShown
        ammBackend: (page.backend && !page.settingsShown) ? page.backend.ammList[page.selectedAMM] : null
        gridSelection: page.gridSelection
    }

    Item {
        id: settings
        objectName: "ammSettings"
        anchors.top: tabs.bottom
        anchors.topMargin: 10
        width: parent.width
        height: parent.height - tabs.height - 10
        visible: page.settingsShown

        Grid {
            id: left
            x: 10
            columns: 2
            rowSpacing: 12
            columnSpacing: 10
            verticalItemAlignment: Grid.AlignVCenter

            Text { color: "white"; font.pixelSize: 14; text: "Number of AMMs:" }
            TamarindComboBox {
                id: numberCombo
                objectName: "numberOfAMMs"
                width: 100
                height: 30
                model: ["1", "2", "4", "8"]
                currentIndexSource: page.ammChoices.indexOf(page.driverAMMs)
                onActivated: {
                    if (!page.backend || currentIndex < 0)
                        return
                    var m = page.ammChoices[currentIndex]
                    if (page.backend.changeToNumberOfAMMsIsDestructive(m)) {
                        confirm.requested = m
                        confirm.open()
                    } else {
                        page.backend.numberOfAMMsDriver.value = m
                    }
                }
            }

            Text { color: "white"; font.pixelSize: 14; text: "Mode:" }
            TamarindComboBox {
                objectName: "ammMode"
                width: 120
                height: 30
                model: ["Gain Share", "NOM"]
                currentIndexSource: page.nomMode ? 1 : 0
                onActivated: {
                    if (page.backend && page.backend.modeDriver)
                        page.backend.modeDriver.value = currentIndex === 1
                }
            }

            Item { width: 1; height: 1 }
            TamarindToggleButton {
                objectName: "followFader"
                width: 120
                height: 30
                text: "Follow Fader"
                driver: page.backend ? page.backend.followFaderDriver : null
            }

            Text { visible: page.nomMode; color: "white"; font.pixelSize: 14; text: "Off Attenuation:" }
            TamarindValueEdit {
                objectName: "offAttenuation"
                visible: page.nomMode
                width: 100
                height: 36
                valueType: TamarindEnums.Gain
                driver: page.backend ? page.backend.offAttenuationDriver : null
            }
            Text { visible: page.nomMode; color: "white"; font.pixelSize: 14; text: "On Hold Time:" }
            TamarindValueEdit {
                objectName: "onHoldTime"
                visible: page.nomMode
                width: 100
                height: 36
                valueType: TamarindEnums.SecondsFrames
                driver: page.backend ? page.backend.holdTimeDriver : null
            }
            Text { visible: page.nomMode; color: "white"; font.pixelSize: 14; text: "NOM Attenuation:" }
            TamarindComboBox {
                objectName: "nomAttenuation"
                visible: page.nomMode
                width: 100
                height: 30
                model: ["3 dB", "4.5 dB", "6 dB"]
                currentIndexSource: (page.backend && page.backend.onAttenuationDriver) ? page.backend.onAttenuationDriver.value : -1
                onActivated: {
                    if (page.backend && page.backend.onAttenuationDriver)
                        page.backend.onAttenuationDriver.value = currentIndex
                }
            }
            Text { visible: page.nomMode; color: "white"; font.pixelSize: 14; text: "Chair Sensitivity:" }
            TamarindValueEdit {
                objectName: "chairSensitivity"
                visible: page.nomMode
                width: 100
                height: 36
                valueType: TamarindEnums.Raw
                rawSubtracted: 0x8000
                rawDivided: 16
                driver: page.backend ? page.backend.chairThresholdDriver : null
            }
            Text { visible: page.nomMode; color: "white"; font.pixelSize: 14; text: "Chair Duck Level:" }
            TamarindValueEdit {
                objectName: "chairDuckLevel"
                visible: page.nomMode
                width: 100
                height: 36
                valueType: TamarindEnums.Gain
                driver: page.backend ? page.backend.chairOverrideDriver : null
            }
        }

        Column {
            x: 360
            spacing: 8
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                color: "white"
                font.pixelSize: 14
                text: "AMM Sidechain Filter"
            }
            PEQTamarind {
                objectName: "ammFilterGraph"
                width: 300
                height: 150
                gainRangeMin: -20
                gainRangeMax: 2
                driver: page.backend ? page.backend.filterBackend : null
                bandList: [
                    PEQQmlBand { bandColour: "green" },
                    PEQQmlBand { bandColour: "red" }
                ]
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 40
                TamarindValueEdit {
                    objectName: "ammHighPass"
                    width: 100
                    height: 36
                    valueType: TamarindEnums.Frequency
                    driver: page.backend ? page.backend.hpfDriver : null
                }
                TamarindValueEdit {
                    objectName: "ammLowPass"
                    width: 100
                    height: 36
                    valueType: TamarindEnums.Frequency
                    driver: page.backend ? page.backend.lpfDriver : null
                }
            }
        }
    }

    TamarindPopup {
        id: confirm
        objectName: "ammNumberConfirm"
        property int requested: 0
        modal: true
        width: 350
        height: 350
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        background: Rectangle {
            color: TamarindEnums.background
            border.color: TamarindEnums.tintMid
            radius: TamarindEnums.formBackgroundRadius
        }
        onClosed: numberCombo.revertToCurrentIndexSource()
        Text {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            color: "white"
            font.pixelSize: 14
            text: "Change number of AMMs?\n\nChanging the number of AMMs will unassign any inputs that do not fit in the new configuration.\n\nContinue?"
        }
        TamarindOKCancel {
            objectName: "ammNumberOKCancel"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            onOk: {
                if (page.backend && page.backend.numberOfAMMsDriver)
                    page.backend.numberOfAMMsDriver.value = confirm.requested
                confirm.close()
            }
            onCancel: confirm.close()
        }
    }

    GridSelectionTabs { id: ownSelection }
}
