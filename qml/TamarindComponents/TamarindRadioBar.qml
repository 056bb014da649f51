import QtQuick 2.15
import TamarindComponents 1.0

// A row of mutually exclusive buttons, one per text of the model.
Item {
    id: bar
    signal activated()
    signal activatedBySource()

    property var model: []
    property int currentIndex: -1
    property int currentIndexSource: -1

    implicitWidth: 200
    implicitHeight: 30

    function revertToCurrentIndexSource() {
        if (currentIndex !== currentIndexSource) {
            currentIndex = currentIndexSource
            activatedBySource()
        }
    }
    onCurrentIndexSourceChanged: revertToCurrentIndexSource()

    Row {
        anchors.fill: parent
        Repeater {
            model: bar.model
            TamarindButton {
                readonly property bool current: index === bar.currentIndex
                width: bar.width / Math.max(1, bar.model ? bar.model.length : 1)
                height: bar.height
                text: String(modelData)
                elideText: true
                useRoundedRectangle: false
                normalRectColour: current ? TamarindEnums.tintBright : TamarindEnums.background
                hoveredRectColour: current ? TamarindEnums.tintBright : TamarindEnums.tintDark
                borderRectColour: current ? TamarindEnums.tintBright : TamarindEnums.tintMid
                normalTextColour: current ? TamarindEnums.background : "#8c8c8c"
                hoveredTextColour: current ? TamarindEnums.background : "#8c8c8c"
                onClicked: {
                    bar.currentIndex = index
                    bar.activated()
                }
            }
        }
    }
}
