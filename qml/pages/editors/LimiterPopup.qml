import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0
import "qrc:/qml"
import "qrc:/UtilMethods.js" as UtilMethods

// The limiter dialog of a zone or crossover way: the form, the output
// meters, the limiter's IN switch and reset and copy.
TamarindPopup {
    id: popup
    property bool isOpen: false
    readonly property alias form: form
    readonly property var copyReset: (typeof systemManager !== "undefined" && systemManager) ? systemManager.copyResetBackend : null

    // Left of the output meters: their scale's labels and a gap.
    readonly property int scaleRoom: 40

    width: 760
    height: 660
    // Centred on the window, clear of its edges, whichever page opens it.
    parent: Overlay.overlay
    x: UtilMethods.popupOffset(parent ? parent.width : 0, width)
    y: UtilMethods.popupOffset(parent ? parent.height : 0, height)

    function openLimiterDialog(backend, wayTitle, levelTitle) {
        form.backend = backend
        form.levelTitle = levelTitle
        title.text = wayTitle + " Limiter"
        open()
        isOpen = true
    }
    onClosed: {
        isOpen = false
        form.backend = null
    }

    background: Rectangle {
        color: TamarindEnums.background
        border.color: TamarindEnums.tintMid
        radius: TamarindEnums.formBackgroundRadius
    }

    // Centred, unless that would take the threshold (at the form's right)
    // into the output meters' scale: a stereo pair's form and meters are
    // both wider.
    Column {
        x: Math.min((parent.width - width) / 2, side.x + outputMeters.x - popup.scaleRoom - width)
        spacing: 25
        Text {
            id: title
            objectName: "limiterTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 22
        }
        LimiterForm {
            id: form
            objectName: "limiterForm"
        }
    }

    Column {
        id: side
        anchors.right: parent.right
        anchors.rightMargin: 30
        y: 80
        spacing: 10
        TamarindToggleButton {
            objectName: "limiterIn"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 60
            height: 30
            text: "IN"
            invertDriver: true
            driver: form.backend ? form.backend.bypassDriver : null
        }
        Row {
            id: outputMeters
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            TamarindMeter {
                visible: form.backend ? !!form.backend.meterOutputDriver : false
                width: 20
                height: 280
                showGradations: true
                labelScale: true
                driver: form.backend ? form.backend.meterOutputDriver : null
            }
            TamarindMeter {
                visible: form.backend ? !!form.backend.meterOutputRHSDriver : false
                width: 20
                height: 280
                showGradations: true
                scaleMarker: true
                scaleOnRight: true
                driver: form.backend ? form.backend.meterOutputRHSDriver : null
            }
        }
        Item { width: 1; height: 25 }
        Repeater {
            model: ["Reset", "Copy To...", "Copy From..."]
            TamarindButton {
                objectName: "limiter" + modelData.replace(/[ .]/g, "")
                width: 80
                height: 30
                text: modelData
                onClicked: {
                    if (!popup.copyReset || !form.backend)
                        return
                    var zone = form.backend.zoneNumber
                    var way = form.backend.wayNumber
                    var mode = ChannelCopyResetMode.CHANNEL_COPY_LIMITER
                    if (index === 0)
                        popup.copyReset.resetWayElement(zone, way, mode)
                    else if (index === 1)
                        gridSelection.openSelection(popup.copyReset.createZoneWayCopyToGridSelection(zone, way, mode))
                    else
                        gridSelection.openSelection(popup.copyReset.createZoneWayCopyFromGridSelection(zone, way, mode))
                }
            }
        }
    }

    TamarindButton {
        objectName: "limiterClose"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: 80
        height: 35
        text: "Close"
        onClicked: popup.close()
    }

    GridSelectionTabs { id: gridSelection; objectName: "limiterGridSelection" }
}
