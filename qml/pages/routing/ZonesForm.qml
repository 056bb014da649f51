import QtQuick 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import TamarindEnums 1.0
import "qrc:/qml"

// The zones tab: a list of one-line zone strips (a pair as one strip), and
// the selected zone's view with one editor per strip column. Only a block
// of strips is loaded at a time; the slots are remapped as the list
// scrolls.
Item {
    id: page
    readonly property var manager: (typeof systemManager !== "undefined" && systemManager) ? systemManager : null
    readonly property var channelStripsNoRHS: manager ? manager.zoneChannelBackendsNoRHS : []
    property var selectedChannel: null
    // The selected zone's editors: the page waits for their links.
    readonly property ChannelLinks selectedLinks: ChannelLinks {
        channel: page.selectedChannel
        shown: page.visible
        showBusy: true
    }
    property int selectedTab: 0
    // The selected zone's partner when it was last shown (-1 mono): a
    // pairing that changes it is told in pairingNotice.
    property int selectedPartner: -1
    // Says how the selected zone's own pair changed under the view; empty
    // until it does, and again once the user selects or leaves.
    property string pairingNotice: ""
    property var hoveredChannel: null
    property int hoveredTab: -1
    property var gridSelection: sharedSelection

    readonly property real rowHeight: 48
    readonly property real rowSpacing: 5
    readonly property real rowStep: rowHeight + rowSpacing
    readonly property int slotCount: 64
    property int maxActiveIndex: 14
    property real scrollPosition: 0
    property real rememberedPosition: 0
    readonly property real maxScroll: Math.max(0, channelStripsNoRHS.length * rowStep - rowSpacing - listArea.height)
    // The list as the page last laid it out: where a pairing moves rows,
    // the rows the user was looking at are found again in it.
    property var shownStrips: []

    // The column layout, titles and monitor points: the selected view's
    // strip holds them.
    readonly property alias columns: selectedForm.columnStrip
    // The column positions are the selected view's, which has the list's
    // width.
    readonly property var itemXArray: selectedForm.itemXArray

    function stripIndexOf(channel) {
        for (var i = 0; i < channelStripsNoRHS.length; ++i)
            if (channelStripsNoRHS[i] === channel)
                return i
        return -1
    }
    function clampScroll(position) { return Math.max(0, Math.min(maxScroll, position)) }
    function partnerOf(channel) { return channel && channel.isStereoLHS ? channel.channelNumber + 1 : -1 }
    // The row that stands for a zone: its own, or its pair's when it is the
    // right of one; -1 when the list holds neither.
    function rowStandingFor(channel) {
        if (!channel)
            return -1
        if (channel.isStereoRHS && manager)
            return stripIndexOf(manager.zoneChannelBackend(channel.channelNumber - 1))
        return stripIndexOf(channel)
    }
    // A position in the list as it was shown, moved to the same rows of the
    // list as it is now.
    function positionFollowingRows(position) {
        var row = Math.floor(position / rowStep)
        var channel = row >= 0 && row < shownStrips.length ? shownStrips[row] : null
        var now = rowStandingFor(channel)
        return now < 0 ? position : now * rowStep + (position - row * rowStep)
    }
    function columnAt(x) {
        for (var i = 0; i < columns.columnCount; ++i)
            if (x >= itemXArray[i] && x < itemXArray[i] + columns.itemWidthArray[i])
                return i
        return -1
    }
    function monitorPoint(channel, tab) {
        if (!manager)
            return
        if (channel && tab >= 0)
            manager.monitorZonePoint(channel.channelNumber, columns.itemMonitorArray[tab])
        else if (selectedChannel)
            manager.monitorZonePoint(selectedChannel.channelNumber, columns.itemMonitorArray[selectedTab])
        else
            manager.monitorClear()
    }
    function selectStrip(whichStrip, whichTab) {
        if (whichStrip < 0 || whichStrip >= channelStripsNoRHS.length)
            return
        if (!selectedChannel)
            rememberedPosition = scrollPosition
        selectedChannel = channelStripsNoRHS[whichStrip]
        selectedPartner = partnerOf(selectedChannel)
        pairingNotice = ""
        selectedTab = Math.max(0, Math.min(columns.columnCount - 1, whichTab))
        monitorPoint(selectedChannel, selectedTab)
        scrollPosition = clampScroll(whichStrip * rowStep)
    }
    function selectTab(tab) {
        if (!selectedChannel)
            return
        if (tab === selectedTab) {
            backToList()
            return
        }
        selectedTab = tab
        monitorPoint(selectedChannel, selectedTab)
    }
    function backToList() {
        selectedChannel = null
        pairingNotice = ""
        scrollPosition = clampScroll(rememberedPosition)
        if (manager)
            manager.monitorClear()
    }
    function dropSelection() {
        selectedChannel = null
        pairingNotice = ""
        hoveredChannel = null
        hoveredTab = -1
        scrollPosition = 0
        rememberedPosition = 0
    }
    // A pairing keeps the view unless it made or undid the selected zone's
    // own pair: then the view shows the zone's new form (the pair's strip
    // when it became a right half) and says so.
    function followPairing() {
        var channel = selectedChannel
        if (!channel)
            return
        var number = channel.channelNumber + 1
        if (channel.isStereoRHS) {
            var left = manager ? manager.zoneChannelBackend(channel.channelNumber - 1) : null
            if (!left) {
                backToList()
                return
            }
            selectedChannel = left
            selectedPartner = partnerOf(left)
            pairingNotice = "Zone " + number + " is now paired with zone " + (number - 1)
                            + ": showing " + (number - 1) + "/" + number
            monitorPoint(null, -1)
            return
        }
        var partner = partnerOf(channel)
        if (partner === selectedPartner)
            return
        pairingNotice = partner >= 0
                ? "Zone " + number + " is now paired with zone " + (partner + 1) + ": showing " + number + "/" + (partner + 1)
                : "Zones " + number + "/" + (selectedPartner + 1) + " are no longer paired: showing zone " + number
        selectedPartner = partner
        monitorPoint(null, -1)
    }
    function step(direction) {
        if (selectedChannel) {
            var i = stripIndexOf(selectedChannel) + direction
            if (i >= 0 && i < channelStripsNoRHS.length)
                selectStrip(i, selectedTab)
            return
        }
        var row = Math.round(scrollPosition / rowStep) + direction
        scrollPosition = clampScroll(row * rowStep)
    }
    function scrollBarMoved(fraction) {
        var position = fraction * maxScroll
        if (selectedChannel) {
            // The first zone whose row centre lies at or below the position.
            for (var i = 0; i < channelStripsNoRHS.length; ++i) {
                if (i * rowStep + rowHeight / 2 >= position) {
                    if (channelStripsNoRHS[i] !== selectedChannel)
                        selectStrip(i, selectedTab)
                    return
                }
            }
            return
        }
        scrollPosition = clampScroll(position)
    }

    onChannelStripsNoRHSChanged: {
        followPairing()
        var strips = channelStripsNoRHS ? channelStripsNoRHS : []
        if (hoveredChannel && strips.indexOf(hoveredChannel) < 0) {
            hoveredChannel = null
            hoveredTab = -1
        }
        rememberedPosition = positionFollowingRows(rememberedPosition)
        if (selectedChannel && stripIndexOf(selectedChannel) < 0)
            backToList()
        else if (selectedChannel)
            scrollPosition = clampScroll(stripIndexOf(selectedChannel) * rowStep)
        else
            scrollPosition = clampScroll(positionFollowingRows(scrollPosition))
        shownStrips = strips
    }

    Connections {
        target: page.manager
        function onConnectionStatusChanged() { page.dropSelection() }
        function onZoneStereosChanged() { page.followPairing() }
        function onNumberOfZonesChanged() { page.dropSelection() }
    }
    Connections {
        target: page.selectedChannel
        function onIsStereoLHSChanged() { page.followPairing() }
        function onIsStereoRHSChanged() { page.followPairing() }
    }
    onVisibleChanged: if (visible) monitorPoint(null, -1)
    // Made on its tab's first show, already visible.
    Component.onCompleted: {
        shownStrips = channelStripsNoRHS ? channelStripsNoRHS : []
        if (visible)
            monitorPoint(null, -1)
    }

    // Column titles: in the selected view a click picks the column, or
    // leaves when it is the current one.
    Item {
        id: titleBar
        objectName: "zoneTitleBar"
        x: 10
        y: 6
        width: listArea.width
        height: 34
        Repeater {
            model: columns.columnCount
            Rectangle {
                objectName: "zoneTitle" + index
                x: page.itemXArray[index]
                width: columns.itemWidthArray[index]
                height: titleBar.height
                radius: 3
                color: page.selectedChannel && page.selectedTab === index ? TamarindEnums.tintMid : "transparent"
                Text {
                    anchors.fill: parent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    fontSizeMode: Text.Fit
                    minimumPixelSize: 8
                    font.pixelSize: 12
                    color: "white"
                    text: columns.itemTitleArray[index]
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !!page.selectedChannel
                    onClicked: page.selectTab(index)
                }
            }
        }
    }

    // List mode.
    Item {
        id: listArea
        objectName: "zoneListArea"
        x: 10
        anchors.top: titleBar.bottom
        anchors.topMargin: 6
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        width: parent.width - 20 - scrollColumn.width - 10
        clip: true
        visible: !page.selectedChannel
        onHeightChanged: {
            var wanted = Math.ceil(height / page.rowStep) + 2
            if (wanted > page.maxActiveIndex)
                page.maxActiveIndex = Math.min(page.slotCount, wanted)
        }

        Repeater {
            id: slots
            model: page.slotCount
            Loader {
                id: slot
                readonly property int topRow: Math.floor(page.scrollPosition / page.rowStep)
                readonly property int stripIndex: {
                    var block = page.maxActiveIndex
                    var first = Math.floor(topRow / block) * block
                    var i = index + first
                    if (i < topRow)
                        i += block
                    return i
                }
                readonly property var channel: stripIndex < page.channelStripsNoRHS.length
                                               ? page.channelStripsNoRHS[stripIndex] : null
                active: index < page.maxActiveIndex
                visible: !!channel
                y: stripIndex * page.rowStep - page.scrollPosition
                sourceComponent: ZoneStrip {
                    objectName: "zoneStrip" + slot.stripIndex
                    stripChannel: slot.channel
                    itemXArray: page.itemXArray
                    hoveredTab: page.hoveredChannel && page.hoveredChannel === slot.channel ? page.hoveredTab : -1
                }
            }
        }

        MouseArea {
            id: listMouse
            objectName: "zoneListMouse"
            anchors.fill: parent
            hoverEnabled: true
            property real pressY: 0
            property real pressScroll: 0
            property bool dragging: false

            function rowAt(y) {
                var position = y + page.scrollPosition
                var row = Math.floor(position / page.rowStep)
                if (row < 0 || row >= page.channelStripsNoRHS.length || position - row * page.rowStep > page.rowHeight)
                    return -1
                return row
            }
            function hoverAt(x, y) {
                var row = rowAt(y)
                var column = row >= 0 ? page.columnAt(x) : -1
                var channel = column >= 0 ? page.channelStripsNoRHS[row] : null
                if (channel === page.hoveredChannel && column === page.hoveredTab)
                    return
                page.hoveredChannel = channel
                page.hoveredTab = column
                page.monitorPoint(channel, column)
            }

            onPressed: {
                pressY = mouse.y
                pressScroll = page.scrollPosition
                dragging = false
            }
            onPositionChanged: {
                if (pressed) {
                    if (!dragging && Math.abs(mouse.y - pressY) > 15)
                        dragging = true
                    if (dragging)
                        page.scrollPosition = page.clampScroll(pressScroll - (mouse.y - pressY))
                    return
                }
                hoverAt(mouse.x, mouse.y)
            }
            onReleased: {
                if (dragging) {
                    dragging = false
                    return
                }
                var row = rowAt(mouse.y)
                var column = page.columnAt(mouse.x)
                if (row >= 0 && column >= 0)
                    page.selectStrip(row, column)
            }
            onExited: {
                page.hoveredChannel = null
                page.hoveredTab = -1
                page.monitorPoint(null, -1)
            }
            onWheel: page.scrollPosition = page.clampScroll(page.scrollPosition - wheel.angleDelta.y / 120 * page.rowStep)
        }
    }

    // Selected mode.
    SelectedZoneForm {
        id: selectedForm
        objectName: "selectedZoneForm"
        x: 10
        anchors.top: titleBar.bottom
        anchors.topMargin: 6
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        width: listArea.width
        visible: !!page.selectedChannel
        selectedZoneChannel: page.selectedChannel
        tabIndex: page.selectedTab
        notice: page.pairingNotice
        gridSelection: page.gridSelection
        onExitToList: page.backToList()
        onTabClicked: page.selectTab(tab)
    }

    // Back, up, down and the scroll bar.
    Column {
        id: scrollColumn
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.top: titleBar.top
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        width: 30
        spacing: 4
        TamarindButton {
            objectName: "zoneBackButton"
            width: 30
            height: 30
            text: "\u2190"
            enabled: !!page.selectedChannel
            onClicked: page.backToList()
        }
        TamarindButton {
            objectName: "zoneUpButton"
            width: 30
            height: 30
            text: "\u25B2"
            onClicked: page.step(-1)
        }
        TamarindScrollBar {
            id: scrollBar
            objectName: "zoneScrollBar"
            width: 30
            height: scrollColumn.height - 3 * 34
            valueSource: page.maxScroll > 0 ? page.scrollPosition / page.maxScroll : 0
            onMoved: page.scrollBarMoved(value)
            onClickedAbove: page.step(-1)
            onClickedBelow: page.step(1)
        }
        TamarindButton {
            objectName: "zoneDownButton"
            width: 30
            height: 30
            text: "\u25BC"
            onClicked: page.step(1)
        }
    }

    GridSelectionTabs {
        id: sharedSelection
        objectName: "zoneGridSelection"
    }
}
