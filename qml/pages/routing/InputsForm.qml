import QtQuick 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import TamarindEnums 1.0

// The "Inputs" page: one strip per input channel or stereo pair under the
// column titles, scrolled by the bar, its buttons, the wheel and dragging;
// a click on a cell opens that channel's view on that column. Hovering a
// cell listens to the channel at that stage.
Item {
    id: page
    readonly property var manager: (typeof systemManager !== "undefined") ? systemManager : null
    readonly property var channelStripsNoRHS: manager ? manager.inputChannelBackendsNoRHS : []
    property var selectedChannel: null
    property int selectedTab: 0
    // The selected channel's partner when it was last shown (-1 mono): a
    // pairing that changes it is told in pairingNotice.
    property int selectedPartner: -1
    // Says how the selected channel's own pair changed under the view;
    // empty until it does, and again once the user selects or leaves.
    property string pairingNotice: ""
    property var hoveredChannel: null
    property int hoveredTab: -1
    property real scrollOffset: 0
    property real returnOffset: 0
    readonly property var selectedForm: selectedLoader.item
    // The selected channel's editors: the page waits for their links.
    readonly property ChannelLinks selectedLinks: ChannelLinks {
        channel: page.selectedChannel
        shown: page.visible
        showBusy: true
    }

    signal openLibraryRequested(int whichInput, int whichZone, int whichXOver, int libraryTypeA, int libraryTypeB)

    readonly property var columns: [
        { title: "Name", width: 120, point: MonitorPointEnum.MONITOR_PREAMP },
        { title: "Input", width: 135, point: MonitorPointEnum.MONITOR_TRIM },
        { title: "Gate", width: 56, point: MonitorPointEnum.MONITOR_GATE },
        { title: "Insert\nA", width: 60, point: MonitorPointEnum.MONITOR_INSERT_RETURN_A },
        { title: "PEQ", width: 70, point: MonitorPointEnum.MONITOR_PEQ },
        { title: "Comp", width: 68, point: MonitorPointEnum.MONITOR_COMP },
        { title: "Insert\nB", width: 60, point: MonitorPointEnum.MONITOR_INSERT_RETURN_B },
        { title: "Delay", width: 80, point: MonitorPointEnum.MONITOR_DELAY },
        { title: "AMM", width: 40, point: MonitorPointEnum.MONITOR_AMM },
        { title: "Level", width: 70, point: MonitorPointEnum.MONITOR_FADER },
        { title: "XPoint\nRouting", width: 60, point: MonitorPointEnum.MONITOR_OFF }
    ]
    readonly property real rowHeight: 48
    readonly property real rowPitch: rowHeight + 5
    readonly property real dragThreshold: 15
    readonly property var columnWidths: columns.map(function(c) { return c.width })
    // The page width left over by the columns is shared by the ten gaps.
    readonly property real columnGap: {
        var total = 0
        for (var i = 0; i < columns.length; ++i)
            total += columns[i].width
        return Math.max(2, (stripArea.width - total) / (columns.length - 1))
    }
    readonly property var columnX: {
        var xs = []
        var x = 0
        for (var i = 0; i < columns.length; ++i) {
            xs.push(x)
            x += columns[i].width + columnGap
        }
        return xs
    }
    readonly property int rowCount: channelStripsNoRHS ? channelStripsNoRHS.length : 0
    readonly property real maxScroll: Math.max(0, rowCount * rowPitch - 5 - listArea.height)
    readonly property int poolSize: Math.max(14, Math.ceil(listArea.height / rowPitch) + 2)
    // The list as the page last laid it out: where a pairing moves rows,
    // the rows the user was looking at are found again in it.
    property var shownStrips: []

    function clampScroll(offset) { return Math.max(0, Math.min(maxScroll, offset)) }
    function scrollTo(offset) { scrollOffset = clampScroll(offset) }
    function indexOfChannel(channel) { return channelStripsNoRHS ? channelStripsNoRHS.indexOf(channel) : -1 }
    function partnerOf(channel) { return channel && channel.isStereoLHS ? channel.channelNumber + 1 : -1 }
    // The row that stands for a channel: its own, or its pair's when it is
    // the right of one; -1 when the list holds neither.
    function rowStandingFor(channel) {
        if (!channel)
            return -1
        if (channel.isStereoRHS && manager)
            return indexOfChannel(manager.inputChannelBackend(channel.channelNumber - 1))
        return indexOfChannel(channel)
    }
    // An offset into the list as it was shown, moved to the same rows of
    // the list as it is now.
    function offsetFollowingRows(offset) {
        var row = Math.floor(offset / rowPitch)
        var channel = row >= 0 && row < shownStrips.length ? shownStrips[row] : null
        var now = rowStandingFor(channel)
        return now < 0 ? offset : now * rowPitch + (offset - row * rowPitch)
    }
    function monitorSelected() {
        if (!manager)
            return
        if (selectedChannel)
            manager.monitorInputPoint(selectedChannel.channelNumber, columns[selectedTab].point)
        else
            manager.monitorClear()
    }
    // Opens the view of strip index on column tab; an index outside the
    // list does nothing.
    function selectStrip(index, tab) {
        if (index < 0 || index >= rowCount || tab < 0 || tab >= columns.length)
            return
        if (!selectedChannel)
            returnOffset = scrollOffset
        selectedLoader.active = true
        selectedChannel = channelStripsNoRHS[index]
        selectedPartner = partnerOf(selectedChannel)
        selectedTab = tab
        pairingNotice = ""
        scrollTo(index * rowPitch)
        monitorSelected()
    }
    function leaveSelected() {
        selectedChannel = null
        selectedTab = 0
        pairingNotice = ""
        scrollTo(returnOffset)
        monitorSelected()
    }
    function resetList() {
        selectedChannel = null
        selectedTab = 0
        pairingNotice = ""
        hoveredChannel = null
        hoveredTab = -1
        scrollOffset = 0
        returnOffset = 0
    }
    // The strip index and column under a point of the list, or -1s.
    function cellAt(x, y) {
        var row = Math.floor((y + scrollOffset) / rowPitch)
        var inRow = (y + scrollOffset) - row * rowPitch
        var column = -1
        for (var i = 0; i < columns.length; ++i)
            if (x >= columnX[i] && x < columnX[i] + columns[i].width)
                column = i
        if (row < 0 || row >= rowCount || inRow > rowHeight || column < 0)
            return { row: -1, column: -1 }
        return { row: row, column: column }
    }
    function hoverCell(row, column) {
        var channel = row >= 0 && row < rowCount ? channelStripsNoRHS[row] : null
        if (!channel || column < 0) {
            hoveredChannel = null
            hoveredTab = -1
            return
        }
        if (channel === hoveredChannel && column === hoveredTab)
            return
        hoveredChannel = channel
        hoveredTab = column
        if (manager)
            manager.monitorInputPoint(channel.channelNumber, columns[column].point)
    }
    function leaveList() {
        hoveredChannel = null
        hoveredTab = -1
        monitorSelected()
    }
    // Another client's pairing keeps the view unless it made or undid the
    // selected channel's own pair: then the view shows the channel's new
    // form (the pair's strip when it became a right half) and says so.
    function followPairing() {
        var channel = selectedChannel
        if (!channel)
            return
        var number = channel.channelNumber + 1
        if (channel.isStereoRHS) {
            var left = manager ? manager.inputChannelBackend(channel.channelNumber - 1) : null
            if (!left) {
                leaveSelected()
                return
            }
            selectedChannel = left
            selectedPartner = partnerOf(left)
            pairingNotice = "Input " + number + " is now paired with input " + (number - 1)
                            + ": showing " + (number - 1) + "/" + number
            monitorSelected()
            return
        }
        var partner = partnerOf(channel)
        if (partner === selectedPartner)
            return
        pairingNotice = partner >= 0
                ? "Input " + number + " is now paired with input " + (partner + 1) + ": showing " + number + "/" + (partner + 1)
                : "Inputs " + number + "/" + (selectedPartner + 1) + " are no longer paired: showing input " + number
        selectedPartner = partner
        monitorSelected()
    }
    function step(direction) {
        if (selectedChannel) {
            selectStrip(indexOfChannel(selectedChannel) + direction, selectedTab)
            return
        }
        scrollTo((Math.round(scrollOffset / rowPitch) + direction) * rowPitch)
    }

    onVisibleChanged: if (visible) monitorSelected()
    Component.onCompleted: shownStrips = channelStripsNoRHS ? channelStripsNoRHS : []
    onChannelStripsNoRHSChanged: {
        followPairing()
        var strips = channelStripsNoRHS ? channelStripsNoRHS : []
        if (hoveredChannel && strips.indexOf(hoveredChannel) < 0) {
            hoveredChannel = null
            hoveredTab = -1
        }
        returnOffset = offsetFollowingRows(returnOffset)
        if (selectedChannel && indexOfChannel(selectedChannel) < 0)
            leaveSelected()
        else if (selectedChannel)
            scrollTo(indexOfChannel(selectedChannel) * rowPitch)
        else
            scrollTo(offsetFollowingRows(scrollOffset))
        shownStrips = strips
    }

    Connections {
        target: page.manager
        ignoreUnknownSignals: true
        function onConnectionStatusChanged() { page.resetList() }
        function onInputStereosChanged() { page.followPairing() }
    }
    Connections {
        target: page.selectedChannel
        ignoreUnknownSignals: true
        function onIsStereoLHSChanged() { page.followPairing() }
        function onIsStereoRHSChanged() { page.followPairing() }
    }

    // Re-sends the selected channel's point on any movement over the page.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        hoverEnabled: page.selectedChannel !== null
        onPositionChanged: page.monitorSelected()
    }

    Item {
        id: stripArea
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.right: scrollBar.left
        anchors.rightMargin: 10
        height: parent.height
    }

    // Column titles; in the channel's view they change the column, or
    // leave the view when clicked on the current one.
    Repeater {
        model: page.columns
        Item {
            objectName: "columnTitle" + index
            x: stripArea.x + page.columnX[index]
            width: modelData.width
            height: 40
            Text {
                anchors.fill: parent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: page.selectedChannel && page.selectedTab === index ? TamarindEnums.tintBright : "white"
                font.pixelSize: 14
                text: modelData.title
            }
            MouseArea {
                anchors.fill: parent
                enabled: page.selectedChannel !== null
                onClicked: {
                    if (page.selectedTab === index) {
                        page.leaveSelected()
                    } else {
                        page.selectedTab = index
                        page.monitorSelected()
                    }
                }
            }
        }
    }

    Item {
        id: listArea
        objectName: "stripList"
        visible: page.selectedChannel === null
        x: stripArea.x
        y: 45
        width: stripArea.width
        height: parent.height - y - 10
        clip: true

        // A pool of strips, each showing the row it now covers.
        Repeater {
            id: pool
            model: page.poolSize
            InputStrip {
                readonly property int firstRow: Math.floor(page.scrollOffset / page.rowPitch)
                readonly property int row: firstRow + index
                objectName: "inputStrip" + index
                visible: row < page.rowCount
                y: row * page.rowPitch - page.scrollOffset
                width: listArea.width
                channel: visible ? page.channelStripsNoRHS[row] : null
                columnX: page.columnX
                columnWidths: page.columnWidths
                hoveredColumn: channel && channel === page.hoveredChannel ? page.hoveredTab : -1
            }
        }

        MouseArea {
            id: listMouse
            objectName: "stripListMouse"
            // Over the pooled strips, which the repeater may stack later.
            z: 1
            anchors.fill: parent
            hoverEnabled: true
            property real pressY: 0
            property real pressOffset: 0
            property bool dragging: false
            onPressed: {
                pressY = mouse.y
                pressOffset = page.scrollOffset
                dragging = false
            }
            onPositionChanged: {
                if (pressed) {
                    if (!dragging && Math.abs(mouse.y - pressY) > page.dragThreshold)
                        dragging = true
                    if (dragging)
                        page.scrollTo(pressOffset - (mouse.y - pressY))
                    return
                }
                var cell = page.cellAt(mouse.x, mouse.y)
                page.hoverCell(cell.row, cell.column)
            }
            onReleased: {
                if (dragging) {
                    dragging = false
                    return
                }
                var cell = page.cellAt(mouse.x, mouse.y)
                if (cell.row >= 0)
                    page.selectStrip(cell.row, cell.column)
            }
            onExited: page.leaveList()
            onWheel: page.scrollTo(page.scrollOffset + (wheel.angleDelta.y > 0 ? -page.rowPitch : page.rowPitch))
        }
    }

    // The selected channel's view, made when a strip is first selected and
    // then kept: the list shows sooner without it.
    Loader {
        id: selectedLoader
        x: stripArea.x
        y: 45
        width: stripArea.width
        height: parent.height - y - 10
        active: false
        sourceComponent: SelectedInputForm {
            objectName: "selectedInputForm"
            visible: page.selectedChannel !== null
            channel: page.selectedChannel
            selectedTab: page.selectedTab
            notice: page.pairingNotice
            columnX: page.columnX
            columnWidths: page.columnWidths
            onExitRequested: page.leaveSelected()
            onColumnClicked: {
                page.selectedTab = column
                page.monitorSelected()
            }
            onOpenLibraryRequested: page.openLibraryRequested(whichInput, whichZone, whichXOver, libraryTypeA, libraryTypeB)
        }
    }

    TamarindButton {
        id: previousButton
        objectName: "previousButton"
        anchors.right: parent.right
        anchors.rightMargin: 5
        y: 5
        width: 30
        height: 30
        text: "\u25b2"
        onClicked: page.step(-1)
    }
    TamarindScrollBar {
        id: scrollBar
        objectName: "stripScrollBar"
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 45
        width: 20
        height: parent.height - y - 45
        from: 0
        to: Math.max(1, page.maxScroll)
        valueSource: page.scrollOffset
        onMoved: {
            page.scrollTo(value)
            if (page.selectedChannel) {
                // The first channel whose row centre is at or below the
                // top edge.
                var index = Math.ceil((page.scrollOffset - page.rowHeight / 2) / page.rowPitch)
                page.selectStrip(Math.max(0, index), page.selectedTab)
            }
        }
        onClickedAbove: page.step(-1)
        onClickedBelow: page.step(1)
    }
    TamarindButton {
        objectName: "nextButton"
        anchors.right: parent.right
        anchors.rightMargin: 5
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 5
        width: 30
        height: 30
        text: "\u25bc"
        onClicked: page.step(1)
    }
}
