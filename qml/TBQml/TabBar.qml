import QtQuick 2.15

// A row of tabs from name, id and blue-dot lists; a pressed tab becomes
// current.
Item {
    id: bar
    signal tabPressed(int tabId)
    property real scaleFactor: 1.0
    property var tabNameList: []
    property var tabDataList: []
    property var tabBlueDottedList: []
    property alias tabBar: row
    property bool vertical: false
    property string tabStyle: ""
    property int currentTabId: 0
    property real tabHeight: 40 * scaleFactor

    width: vertical ? row.height : row.width
    height: vertical ? row.width : row.height

    Row {
        id: row
        spacing: 6 * bar.scaleFactor
        transform: Rotation { angle: bar.vertical ? -90 : 0 }
        y: bar.vertical ? row.width : 0
        Repeater {
            model: bar.tabNameList
            Tab {
                scaleFactor: bar.scaleFactor
                height: bar.tabHeight
                tabName: modelData
                objectName: "tab_" + modelData
                tabId: index < bar.tabDataList.length ? bar.tabDataList[index] : index
                bluedotted: index < bar.tabBlueDottedList.length ? !!bar.tabBlueDottedList[index] : false
                style: bar.tabStyle
                active: tabId === bar.currentTabId
                onPressed: {
                    bar.currentTabId = tabId
                    bar.tabPressed(tabId)
                }
            }
        }
    }
}
