import QtQuick 2.15
import TamarindComponents 1.0

// The recall-scope editor of a scene: "All Items" and one entry per grid at
// the top (box: the grid's overall state; label: shows that grid), the
// current grid below.
Item {
    id: page
    objectName: "combinedSafesFilters"
    property var combinedSafesFilters: null
    property int currentIndex: 0
    readonly property var grids: combinedSafesFilters ? combinedSafesFilters.safesFiltersBackends : null

    function imageFor(status) {
        return status === 0 ? "qrc:/FilterChecked.png"
                            : status === 1 ? "qrc:/FilterUnchecked.png" : "qrc:/FilterPartial.png"
    }

    onCombinedSafesFiltersChanged: {
        currentIndex = 0
        filter.resetOrigin()
    }

    Grid {
        id: list
        objectName: "safesFiltersList"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        columns: 4
        rowSpacing: 2
        columnSpacing: 10

        Rectangle {
            objectName: "allItemsEntry"
            width: 200; height: 30
            color: allBox.containsMouse ? TamarindEnums.tintDark : "black"
            Image {
                objectName: "allItemsBox"
                x: 3; anchors.verticalCenter: parent.verticalCenter
                width: 25; height: 25
                source: page.imageFor(page.combinedSafesFilters ? page.combinedSafesFilters.statusAll : 0)
                MouseArea {
                    id: allBox
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: if (page.combinedSafesFilters) page.combinedSafesFilters.statusAllClick()
                }
            }
            Text {
                x: 33; width: parent.width - x; height: parent.height
                verticalAlignment: Text.AlignVCenter
                color: "white"; font.pixelSize: 15
                text: "All Items"
            }
        }

        Repeater {
            model: page.grids
            delegate: Rectangle {
                readonly property var grid: model.qtObject
                objectName: "safesFilterEntry" + index
                width: 200; height: 30
                color: box.containsMouse || label.containsMouse ? TamarindEnums.tintDark
                                                                : index === page.currentIndex ? "grey" : "black"
                Image {
                    objectName: "rootBox"
                    x: 3; anchors.verticalCenter: parent.verticalCenter
                    width: 25; height: 25
                    source: page.imageFor(grid.rootCell.cellStatus)
                    MouseArea {
                        id: box
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: grid.rootCell.clicked()
                    }
                }
                Text {
                    objectName: "entryLabel"
                    x: 33; width: parent.width - x; height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    color: "white"; font.pixelSize: 15
                    elide: Text.ElideRight
                    text: grid.label
                    MouseArea {
                        id: label
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: page.currentIndex = index
                    }
                }
            }
        }
    }

    SafesFilter {
        id: filter
        anchors.top: list.bottom
        anchors.topMargin: 5
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        interfaceObject: page.grids && page.currentIndex < page.grids.count ? page.grids.get(page.currentIndex) : null
    }
}
