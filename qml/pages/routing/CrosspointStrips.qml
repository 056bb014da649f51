import QtQuick 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// The routed crosspoints of a zone or an input as channel strips side by
// side: the input crosspoints, then (for a zone) the zone crosspoints under
// a "ZONE" marker. The 64 slots of each row stay in place when the channel
// changes; only routed, shown channels take room.
Item {
    id: page
    property var channelBackend: null
    property var gridSelection: null
    signal movementStarted()

    readonly property var manager: (typeof systemManager !== "undefined" && systemManager) ? systemManager : null
    readonly property bool zoneContext: !!(channelBackend && channelBackend.isZoneChannel)
    readonly property var inputCrosses: channelBackend ? channelBackend.inputCrossBackends : []
    readonly property var zoneCrosses: zoneContext ? channelBackend.zoneCrossBackends : []
    readonly property real stripsWidth: stripRow.width
    readonly property real scrollRange: Math.max(0, stripsWidth - view.width)
    readonly property bool anyVisible: inputRow.width + zoneRow.width > 0
    property alias scrollPosition: scrollBar.value
    property var hoveredCross: null

    function findHost(name) {
        for (var p = page.parent; p; p = p.parent)
            if (typeof p[name] === "function")
                return p
        return null
    }
    function scrollTo(position) {
        scrollBar.value = Math.max(0, Math.min(scrollRange, position))
        movementStarted()
    }
    function visibleStripXs() {
        var xs = []
        for (var i = 0; i < inputRepeater.count; ++i) {
            var s = inputRepeater.itemAt(i)
            if (s && s.visible)
                xs.push(s.x)
        }
        for (var j = 0; j < zoneRepeater.count; ++j) {
            var z = zoneRepeater.itemAt(j)
            if (z && z.visible)
                xs.push(zoneRow.x + z.x)
        }
        return xs
    }
    function stepStrip(direction) {
        var xs = visibleStripXs()
        var position = scrollBar.value
        if (direction > 0) {
            for (var i = 0; i < xs.length; ++i)
                if (xs[i] > position + 5) {
                    scrollTo(xs[i])
                    return
                }
        } else {
            for (var j = xs.length - 1; j >= 0; --j)
                if (xs[j] < position - 5) {
                    scrollTo(xs[j])
                    return
                }
        }
    }
    function jumpFrom(cross) {
        if (!cross)
            return
        if (zoneContext) {
            if (cross.isZoneInputCross) {
                var inputs = findHost("goToInputStrip")
                if (inputs)
                    inputs.goToInputStrip(cross.channelNumber, 10)
            } else {
                var zones = findHost("goToZoneStrip")
                if (zones)
                    zones.goToZoneStrip(cross.zoneFromNumber, 3)
            }
        } else {
            var host = findHost("goToZoneStrip")
            if (host)
                host.goToZoneStrip(cross.zoneNumber, 3)
        }
    }

    // A crosspoint's slot in a row: its strip is made when the crosspoint is
    // first routed and then kept (it hides itself when unrouted), so the
    // 64 slots of a row cost little while few of them are routed.
    component CrossSlot: Loader {
        property var cross: null
        readonly property bool routed: !!(cross && cross.assignSwitchDriver && cross.assignSwitchDriver.value)
        active: false
        // The strip's own wish: its visible also follows the slot's.
        visible: item !== null && item.shown
        onRoutedChanged: if (routed) active = true
        Component.onCompleted: if (routed) active = true
    }

    onChannelBackendChanged: scrollBar.value = 0
    onMovementStarted: hoveredCross = null

    TamarindButton {
        id: editButton
        objectName: "editRoutingButton"
        x: 10
        y: 10
        width: 130
        height: 34
        text: "Edit routing"
        onClicked: {
            if (page.gridSelection && page.channelBackend)
                page.gridSelection.openSelection(page.channelBackend.createMixRoutingGridSelection())
        }
    }
    Text {
        objectName: "groupSummaryText"
        anchors.left: editButton.left
        anchors.top: editButton.bottom
        anchors.topMargin: 6
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 14
        text: page.hoveredCross && page.hoveredCross.isZoneInputCross ? page.hoveredCross.groupGainSummary : ""
    }

    Item {
        id: view
        objectName: "crosspointView"
        x: page.stripsWidth < page.width - 20 ? (page.width - page.stripsWidth) / 2 : 10
        y: 70
        width: Math.min(page.width - 20, page.stripsWidth)
        height: stripRow.height + 24
        clip: true

        Item {
            id: content
            x: -scrollBar.value
            width: stripRow.width
            height: view.height

            Text {
                objectName: "zoneMarker"
                x: zoneRow.x
                width: zoneRow.width
                height: 20
                visible: zoneRow.width > 0
                horizontalAlignment: Text.AlignHCenter
                color: "white"
                font.pixelSize: 14
                // Strips are 80 wide: more than one shows as a wider row.
                text: zoneRow.width > 80 ? "ZONES" : "ZONE"
            }

            Row {
                id: stripRow
                y: 24
                spacing: 4
                Row {
                    id: inputRow
                    spacing: 4
                    Repeater {
                        id: inputRepeater
                        model: 64
                        CrossSlot {
                            id: inputSlot
                            objectName: "inputCrossStrip" + index
                            cross: index < page.inputCrosses.length ? page.inputCrosses[index] : null
                            sourceComponent: ChannelStrip {
                                id: inputStrip
                                channel: inputSlot.cross
                                restrictionActive: true
                                showInputIfCross: page.zoneContext
                                showMeters: page.zoneContext
                                onHoveredChanged: {
                                    if (hovered)
                                        page.hoveredCross = channel
                                    else if (page.hoveredCross === channel)
                                        page.hoveredCross = null
                                }
                                onClickedOnHeader: page.jumpFrom(channel)
                                Connections {
                                    target: page
                                    function onMovementStarted() { inputStrip.requestClosePopup() }
                                }
                            }
                        }
                    }
                }
                Row {
                    id: zoneRow
                    spacing: 4
                    Repeater {
                        id: zoneRepeater
                        // An input has no zone crosspoints: no strips made.
                        model: page.zoneContext ? 64 : 0
                        CrossSlot {
                            id: zoneSlot
                            objectName: "zoneCrossStrip" + index
                            cross: index < page.zoneCrosses.length ? page.zoneCrosses[index] : null
                            sourceComponent: ChannelStrip {
                                id: zoneStrip
                                channel: zoneSlot.cross
                                restrictionActive: true
                                onClickedOnHeader: page.jumpFrom(channel)
                                Connections {
                                    target: page
                                    function onMovementStarted() { zoneStrip.requestClosePopup() }
                                }
                            }
                        }
                    }
                }
            }
        }

        DragHandler {
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            dragThreshold: 15
            property real startValue: 0
            onActiveChanged: if (active) startValue = scrollBar.value
            onTranslationChanged: if (active) page.scrollTo(startValue - translation.x)
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            onWheel: {
                var delta = wheel.angleDelta.x !== 0 ? wheel.angleDelta.x : wheel.angleDelta.y
                if (delta !== 0)
                    page.scrollTo(scrollBar.value + (delta > 0 ? -100 : 100))
            }
        }
    }

    TamarindHorizontalScrollBar {
        id: scrollBar
        objectName: "crosspointScrollBar"
        x: view.x
        anchors.top: view.bottom
        anchors.topMargin: 4
        width: view.width
        visible: page.scrollRange > 0
        from: 0
        to: page.scrollRange
        onMoved: page.movementStarted()
        onClickedLeft: page.stepStrip(-1)
        onClickedRight: page.stepStrip(1)
    }

    Text {
        objectName: "noChannelsText"
        anchors.centerIn: parent
        visible: !page.anyVisible
        color: "grey"
        font.pixelSize: 30
        text: "No Channels Assigned"
    }
}
