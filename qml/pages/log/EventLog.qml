import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// One event log, newest entry at the top, drawing only the rows that fit.
// Entry i lies at oldestEntryY - 18 i; new entries leave a scrolled or
// highlighted view where it is. A row shows one line, cut at the view's
// edge, and reads whole in a tool tip while the pointer is over it; the
// highlighted row shows its whole text, wrapped, over the rows below it,
// so every place keeps its 18 pixels.
Item {
    id: page
    property var model: []
    // False while the log is not shown: its owner then gives it no entries.
    // A jump asked for meanwhile waits for the entries.
    property bool live: true
    property int pendingJump: 0 // 1 to the latest error, 2 to the latest notification
    property bool showEventOrigin: false
    property int highlightIndex: -1
    // The entry highlighted: the index follows it as entries come, go or
    // are made again (a merge puts an entry between older ones, the bound
    // drops the oldest), so the highlight stays on what was clicked.
    property var highlightedEntry: null
    property int oldestEntryY: 0
    readonly property int rowHeight: 18
    readonly property int count: model ? model.length : 0
    readonly property int rowsShown: Math.max(0, Math.floor(height / rowHeight)) + 2
    readonly property int firstShown: Math.max(0, Math.floor((oldestEntryY - height) / rowHeight))
    readonly property alias scrollValue: scrollBar.value
    // Entries above the view's top edge: newer than every entry shown.
    // While a row is highlighted new entries arrive there unseen, so
    // their number shows over the view, and a click brings the newest to
    // the top (the highlight stays).
    readonly property int newerHidden: count > 0 ? Math.max(0, count - 1 - Math.floor(oldestEntryY / rowHeight)) : 0

    clip: true

    onHighlightIndexChanged: highlightedEntry = (highlightIndex >= 0 && highlightIndex < entries())
                                                ? model[highlightIndex] : null
    onModelChanged: {
        followHighlightedEntry()
        if (live && pendingJump !== 0) {
            var isError = pendingJump === 1
            pendingJump = 0
            forceViewToLatestErrorOrNotification(isError)
        } else {
            eventOccurred()
        }
    }

    // The highlighted entry in the new model: the same object, else the
    // entry made again from it (same time, log, level and text) nearest
    // to where it was; none when it is gone.
    function followHighlightedEntry() {
        var entry = highlightedEntry
        if (entry === null) {
            highlightIndex = -1
            return
        }
        // A log not shown has no entries: it keeps its highlight for when
        // it is shown again.
        if (!live)
            return
        var count = entries()
        var found = -1
        for (var i = 0; i < count && found === -1; ++i)
            if (model[i] === entry)
                found = i
        for (var d = 0; d < count && found === -1; ++d) {
            var candidates = [highlightIndex - d, highlightIndex + d]
            for (var c = 0; c < 2 && found === -1; ++c) {
                var at = candidates[c]
                if (at >= 0 && at < count && sameEntry(model[at], entry))
                    found = at
            }
        }
        highlightIndex = found
        highlightedEntry = found === -1 ? null : model[found]
    }
    function sameEntry(a, b) {
        return a.text === b.text && a.level === b.level && a.isUnitEvent === b.isUnitEvent && a.old === b.old
            && String(a.date) === String(b.date)
    }

    // Read from the model itself: these run from onModelChanged, before the
    // bindings on the new model have been brought up to date.
    function entries() { return model ? model.length : 0 }
    function span() { return rowHeight * Math.max(0, entries() - 1) }
    function placeFromValue(bound) {
        oldestEntryY = Math.max((1 - scrollBar.value) * span(), Math.min(span(), bound))
    }
    function forceViewToLatest() {
        scrollBar.value = 0
        oldestEntryY = span()
    }
    function eventOccurred() {
        if (!scrollBar.pressed && highlightIndex === -1) {
            forceViewToLatest()
            return
        }
        scrollBar.value = span() > 0 ? 1 - oldestEntryY / span() : 0
    }
    function jumpToLatestErrorOrNotification(isError) {
        if (live) {
            pendingJump = 0
            forceViewToLatestErrorOrNotification(isError)
        } else {
            pendingJump = isError ? 1 : 2
        }
    }
    function forceViewToLatestErrorOrNotification(isError) {
        var found = 0
        var count = entries()
        for (var i = count - 1; i >= 0; --i) {
            var item = model[i]
            if (!item.old && (isError ? item.error : item.notification)) {
                found = i
                break
            }
        }
        // Nothing matches: the oldest entry is highlighted.
        highlightIndex = found
        scrollBar.value = count > 1 ? 1 - found / (count - 1) : 0
        // The found row's top may lie at most one row above the bottom
        // edge: the oldest entry, placed at the page's height, would lie
        // just under it.
        placeFromValue(height - rowHeight)
    }

    Rectangle {
        objectName: "highlightBar"
        visible: page.highlightIndex !== -1
        x: 0
        width: page.width - scrollBar.width
        height: page.rowHeight
        y: page.oldestEntryY - page.rowHeight * page.highlightIndex
        color: "#505050"
    }

    Repeater {
        model: page.rowsShown
        Item {
            id: row
            readonly property int entry: page.firstShown + index
            readonly property var item: (entry >= 0 && entry < page.count) ? page.model[entry] : null
            readonly property bool expanded: item !== null && entry === page.highlightIndex
            readonly property real placeY: page.oldestEntryY - page.rowHeight * entry
            visible: item !== null
            z: expanded ? 1 : 0
            x: 0
            // Grown past the view's bottom edge, the row moves up by whole
            // rows until all of it shows.
            y: {
                if (!expanded || placeY < 0 || placeY >= page.height)
                    return placeY
                var over = placeY + height - page.height
                return over > 0 ? Math.max(0, placeY - page.rowHeight * Math.ceil(over / page.rowHeight)) : placeY
            }
            width: page.width - scrollBar.width
            // Whole rows, so that no part of a row it covers shows below it.
            height: expanded ? page.rowHeight * Math.max(1, Math.ceil(eventText.implicitHeight / page.rowHeight))
                             : page.rowHeight
            Rectangle {
                anchors.fill: parent
                visible: row.expanded
                color: "#505050"
            }
            Image {
                id: icon
                width: 18; height: 18
                source: !parent.item ? ""
                        : parent.item.level === 1 ? "qrc:/Notification_Icon.png"
                        : (parent.item.level === 2 || parent.item.level === 4) ? "qrc:/Error_Icon.png" : ""
            }
            Text {
                id: eventText
                objectName: "eventText"
                anchors.left: icon.right
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: row.expanded ? Text.Wrap : Text.NoWrap
                elide: row.expanded ? Text.ElideNone : Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: 14
                readonly property var item: parent.item
                color: !item ? "white" : item.old ? "grey" : item.error ? "red" : "white"
                text: !item ? "" : page.showEventOrigin ? item.originLine : item.line
            }
            MouseArea {
                objectName: "rowMouse"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: page.highlightIndex = page.highlightIndex === parent.entry ? -1 : parent.entry
                ToolTip.visible: containsMouse && eventText.truncated && !row.expanded
                ToolTip.delay: 500
                ToolTip.text: eventText.text
            }
        }
    }

    // Under the rows: clicks go to the rows, wheel turns come through.
    MouseArea {
        z: -1
        anchors.fill: parent
        anchors.rightMargin: scrollBar.width
        acceptedButtons: Qt.NoButton
        onWheel: scrollBar.wheelAdjust(wheel.angleDelta.y > 0 ? 100 : -100)
    }

    Rectangle {
        objectName: "newerEntries"
        visible: page.newerHidden > 0
        z: 2
        anchors.top: parent.top
        anchors.topMargin: 2
        anchors.right: scrollBar.left
        anchors.rightMargin: 6
        width: newerText.implicitWidth + 16
        height: page.rowHeight + 4
        radius: height / 2
        color: TamarindEnums.tintMid
        border.color: TamarindEnums.tintBright
        Text {
            id: newerText
            objectName: "newerEntriesText"
            anchors.centerIn: parent
            font.pixelSize: 13
            color: "white"
            text: page.newerHidden === 1 ? "1 newer entry" : page.newerHidden + " newer entries"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: page.forceViewToLatest()
        }
    }

    TamarindScrollBar {
        id: scrollBar
        objectName: "scrollBar"
        width: 40
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        onMoved: page.placeFromValue(page.height - page.rowHeight)
        onClickedAbove: {
            if (page.entries() === 0)
                return
            value = Math.max(0, value - 20 / page.entries())
            page.placeFromValue(page.height)
        }
        onClickedBelow: {
            if (page.entries() === 0)
                return
            value = Math.min(1, value + 20 / page.entries())
            page.placeFromValue(page.height - page.rowHeight)
        }
    }
}
