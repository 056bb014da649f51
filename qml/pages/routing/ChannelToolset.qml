import QtQuick 2.15
import TamarindComponents 1.0

// The tool column beside a channel's selected block: leave, the block's IN
// switch and meters, and reset, copy and library. The host page sets
// `activeToolset` (what its current tab offers) and answers
// exitToChannelList, applyReset, applyCopyTo, applyCopyFrom and
// openLibrary; `host` is the parent unless the page says otherwise.
Item {
    id: toolset
    property var activeToolset: null
    property var host: parent

    width: 100
    height: parent ? parent.height : 480

    function callHost(name, argument) {
        if (host && typeof host[name] === "function")
            host[name](argument)
    }

    Image {
        objectName: "toolsetExit"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 4
        width: 20
        height: 20
        sourceSize.width: 20
        sourceSize.height: 20
        source: "qrc:/Icons/Red_cross.svg"
        MouseArea {
            anchors.fill: parent
            onClicked: toolset.callHost("exitToChannelList")
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        spacing: 10
        TamarindToggleButton {
            objectName: "toolsetIn"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !!(toolset.activeToolset && toolset.activeToolset.bypassDriver)
            width: 60
            height: 30
            text: "IN"
            invertDriver: true
            driver: toolset.activeToolset ? toolset.activeToolset.bypassDriver : null
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            TamarindMeter {
                objectName: "toolsetLhsMeter"
                visible: !!(toolset.activeToolset && toolset.activeToolset.lhsMeter)
                width: 20
                height: 200
                showGradations: true
                labelScale: true
                driver: toolset.activeToolset ? toolset.activeToolset.lhsMeter : null
            }
            TamarindMeter {
                objectName: "toolsetRhsMeter"
                visible: !!(toolset.activeToolset && toolset.activeToolset.rhsMeter)
                width: 20
                height: 200
                showGradations: true
                scaleMarker: true
                // Its scale on its own side, clear of the left meter's bar.
                scaleOnRight: true
                driver: toolset.activeToolset ? toolset.activeToolset.rhsMeter : null
            }
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 8
        TamarindButton {
            objectName: "toolsetReset"
            visible: !!(toolset.activeToolset && toolset.activeToolset.showReset)
            width: 80
            height: 30
            text: "Reset"
            onClicked: toolset.callHost("applyReset", toolset.activeToolset.copyMode)
        }
        TamarindButton {
            objectName: "toolsetCopyTo"
            visible: !!(toolset.activeToolset && toolset.activeToolset.showCopyTo)
            width: 80
            height: 30
            text: "Copy To..."
            onClicked: toolset.callHost("applyCopyTo", toolset.activeToolset.copyMode)
        }
        TamarindButton {
            objectName: "toolsetCopyFrom"
            visible: !!(toolset.activeToolset && toolset.activeToolset.showCopyFrom)
            width: 80
            height: 30
            text: "Copy From..."
            onClicked: toolset.callHost("applyCopyFrom", toolset.activeToolset.copyMode)
        }
        TamarindButton {
            objectName: "toolsetLibrary"
            visible: !!(toolset.activeToolset && toolset.activeToolset.showLibrary)
            width: 80
            height: 30
            text: "Library"
            onClicked: toolset.callHost("openLibrary", toolset.activeToolset.libraryEntryType)
        }
    }
}
