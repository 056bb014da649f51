import QtQuick 2.15

// A list of ListItem rows for a list of texts; as wide as its widest row.
ListView {
    id: list
    signal selected(int index)
    property real scaleFactor: 1.0
    property real widestRow: 0

    width: widestRow
    height: contentHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: contentHeight > height

    delegate: ListItem {
        itemDescription: modelData
        listView: list
        scaleFactor: list.scaleFactor
        minimumWidth: list.widestRow
        Component.onCompleted: list.widestRow = Math.max(list.widestRow, implicitWidth > 0 ? width : 0)
    }
}
