import QtQuick 2.15
import TamarindComponents 1.0

// The inputs of one automatic mic mixer: the input chooser, the AMM's
// Active and Best Mic switches and one strip per assigned input, scrolled
// sideways when they do not fit.
Item {
    id: page
    property var ammBackend: null
    property var gridSelection: null
    readonly property var manager: (typeof systemManager !== "undefined" && systemManager) ? systemManager.ammManagerBackend : null
    readonly property bool nomMode: (manager && manager.modeDriver) ? manager.modeDriver.value : false
    readonly property bool ammBypassed: (ammBackend && ammBackend.bypassDriver) ? ammBackend.bypassDriver.value : false
    readonly property var strips: ammBackend ? ammBackend.inputBackends : []
    readonly property real stripStep: 85
    readonly property real viewWidth: 700

    width: 800
    height: 400

    onAmmBackendChanged: flick.contentX = 0

    Row {
        id: buttons
        x: 10
        spacing: 15
        TamarindButton {
            objectName: "setAssignedInputs"
            width: 160
            height: 35
            text: "Set Assigned Inputs"
            onClicked: {
                if (page.ammBackend && page.gridSelection)
                    page.gridSelection.openSelection(page.ammBackend.createAssignedInputsGridSelection())
            }
        }
        TamarindToggleButton {
            objectName: "ammActive"
            width: 80
            height: 35
            text: "Active"
            invertDriver: true
            driver: page.ammBackend ? page.ammBackend.bypassDriver : null
        }
        TamarindToggleButton {
            objectName: "ammBestMic"
            width: 80
            height: 35
            visible: page.nomMode
            text: "Best Mic"
            mainColour: "#ffff00"
            driver: page.ammBackend ? page.ammBackend.bestMicDriver : null
        }
    }

    Flickable {
        id: flick
        objectName: "ammStripsView"
        x: 10
        anchors.top: buttons.bottom
        anchors.topMargin: 15
        width: Math.min(page.viewWidth, contentWidth)
        height: stripRow.height
        contentWidth: stripRow.width
        contentHeight: stripRow.height
        clip: true
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        pressDelay: 0
        // Mouse drags move it only after 15 px.
        Row {
            id: stripRow
            spacing: 5
            Repeater {
                model: page.strips
                AMMInputStrip {
                    inputBackend: modelData
                    nomMode: page.nomMode
                    ammBypassed: page.ammBypassed
                    onHeaderClicked: {
                        if (modelData && modelData.inputChannelBackend && typeof jumpToInputStrip === "function")
                            jumpToInputStrip(modelData.inputChannelBackend.channelNumber, 8)
                    }
                }
            }
        }
        WheelHandler {
            onWheel: {
                var step = event.angleDelta.y > 0 ? -100 : 100
                flick.contentX = Math.max(0, Math.min(flick.contentWidth - flick.width, flick.contentX + step))
            }
        }
    }

    TamarindHorizontalScrollBar {
        objectName: "ammStripsScrollBar"
        anchors.top: flick.bottom
        anchors.topMargin: 5
        x: flick.x
        width: flick.width
        height: 20
        visible: stripRow.width > page.viewWidth
        from: 0
        to: Math.max(1, flick.contentWidth - flick.width)
        value: flick.contentX
        onMoved: flick.contentX = value
        onClickedLeft: flick.contentX = Math.max(0, (Math.ceil(flick.contentX / page.stripStep) - 1) * page.stripStep)
        onClickedRight: flick.contentX = Math.min(flick.contentWidth - flick.width,
                                                  (Math.floor(flick.contentX / page.stripStep) + 1) * page.stripStep)
    }

    Text {
        objectName: "noInputsAssigned"
        anchors.centerIn: parent
        visible: page.strips.length === 0
        color: "grey"
        font.pixelSize: 50
        text: "No Inputs Assigned"
    }
}
