import QtQuick 2.15

// A row of tabs of which any number may be active. A press reports the
// state the tab asks for; the user sets it with tabChange.
Item {
    id: bar
    signal tabPressed(int tabId, bool active)
    signal tabChange(int tabId, bool active)
    property var tabModel: null
    property alias tabBar: row
    property bool vertical: false
    property bool reverseOrder: false
    property string tabStyle: "FREE"
    readonly property int tabCount: tabModel ? tabModel.count : 0
    property real scaleFactor: 1.0

    width: vertical ? row.height : row.width
    height: vertical ? row.width : row.height

    Row {
        id: row
        spacing: 6 * bar.scaleFactor
        transform: Rotation { angle: bar.vertical ? -90 : 0 }
        y: bar.vertical ? row.width : 0
        Repeater {
            id: repeater
            model: bar.tabCount
            Tab {
                readonly property int element: bar.reverseOrder ? bar.tabCount - 1 - index : index
                readonly property var entry: bar.tabModel ? bar.tabModel.get(element) : null
                scaleFactor: bar.scaleFactor
                margin: 4 * bar.scaleFactor
                resizeToFit: true
                style: bar.tabStyle
                tabName: entry ? entry.name : ""
                tabId: entry ? entry.tabId : 0
                visible: entry ? entry.visible !== false : true
                active: element === 0
                onPressed: bar.tabPressed(tabId, !active)
                Connections {
                    target: bar
                    function onTabChange(tabId, active) {
                        if (tabId === parent.tabId)
                            parent.active = active
                    }
                }
            }
        }
    }
}
