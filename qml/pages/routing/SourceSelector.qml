import QtQuick 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// The selected zone's source selector: fade times, the list of up to 20
// sources and presets, the current source, and the settings of the chosen
// row.
Item {
    id: page
    property var zoneChannel: null
    property var sourceSelector: zoneChannel ? zoneChannel.sourceSelector : null
    property var gridSelection: null
    readonly property var manager: (typeof systemManager !== "undefined" && systemManager) ? systemManager : null
    readonly property var sources: sourceSelector ? sourceSelector.sourcesList : null
    readonly property int sourceCount: sources ? sources.count : 0
    readonly property int maximumSources: 20
    property alias currentRow: list.currentIndex

    implicitWidth: 760
    implicitHeight: 520

    function openGrid(model) {
        if (gridSelection && model)
            gridSelection.openSelection(model)
    }

    Column {
        id: leftColumn
        x: 20
        y: 20
        width: 300
        spacing: 10

        Repeater {
            model: [{ title: "Source Fade In: ", driver: "onFadeTimeDriver", name: "fadeInEdit" },
                    { title: "Source Fade Out: ", driver: "offFadeTimeDriver", name: "fadeOutEdit" }]
            Row {
                spacing: 8
                Text {
                    width: 150
                    height: 30
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignRight
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 16
                    text: modelData.title
                }
                TamarindValueEdit {
                    objectName: modelData.name
                    width: 100
                    height: 30
                    showBar: false
                    valueType: TamarindEnums.SecondsFrames
                    driver: page.sourceSelector ? page.sourceSelector[modelData.driver] : null
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 16
            text: "Sources / Presets"
        }
        TamarindListBox {
            id: list
            objectName: "sourcesList"
            width: 300
            height: 300
            model: page.sources
            currentIndex: 0
            delegate: Item {
                id: row
                objectName: "sourceRow" + index
                readonly property var item: model.qtObject
                width: list.itemWidth
                height: 28
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 4
                    spacing: 6
                    Rectangle {
                        width: 18
                        height: 18
                        border.color: "white"
                        border.width: 1
                        color: page.manager && row.item ? page.manager.colourForIndex(row.item.colourIndex) : "black"
                    }
                    Text {
                        width: row.width - 34
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 15
                        text: row.item ? (index + 1) + ": " + row.item.name : ""
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: list.currentIndex = index
                }
            }
        }
        Row {
            spacing: 10
            visible: !!page.sourceSelector
            TamarindButton {
                objectName: "addSourcesButton"
                width: 145
                height: 34
                text: "Add Sources"
                enabled: page.sourceCount < page.maximumSources
                onClicked: page.openGrid(page.sourceSelector.createAddSourcesGridSelection())
            }
            TamarindButton {
                objectName: "addPresetsButton"
                width: 145
                height: 34
                text: "Add Presets"
                enabled: page.sourceCount < page.maximumSources
                onClicked: page.openGrid(page.sourceSelector.createAddPresetsGridSelection())
            }
        }
        Row {
            objectName: "currentSourceRow"
            spacing: 8
            visible: page.sourceCount > 0
            Text {
                height: 30
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
                text: "Current Active Source: "
            }
            TamarindComboBox {
                id: currentCombo
                objectName: "currentSourceCombo"
                width: 80
                height: 30
                columns: 4
                model: integerModel(page.sourceCount)
                currentIndexSource: page.sourceSelector ? page.sourceSelector.currentSource : -1
                onActivated: page.sourceSelector.setCurrentSource(currentIndex)
            }
        }
    }

    SourceSelectorSettings {
        objectName: "sourceSelectorSettings"
        anchors.left: leftColumn.right
        anchors.leftMargin: 40
        y: 20
        width: 380
        sourceSelector: page.sourceSelector
        sourceIndex: list.currentIndex
        totalSources: page.sourceCount
        source: page.sources && list.currentIndex >= 0 && list.currentIndex < page.sourceCount
                ? page.sources.get(list.currentIndex) : null
        gridPopup: page.gridSelection
    }
}
