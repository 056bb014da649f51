import QtQuick 2.15
import Tamarind 1.0

// The signal lines drawn through a strip cell: one per channel, two for a
// stereo pair, and with crossovers one per way (doubled for a pair). Up to
// five lines are 2 high, more are 1 high and closer together.
Item {
    id: lines
    property var channel: null
    property bool useXOvers: false
    property color lineColour: "white"
    property bool isBypass: false

    readonly property int numberOfLines: {
        if (!channel)
            return 1
        var pair = !!channel.isStereoLHS
        if (useXOvers)
            return ((channel.numberOfXOvers || 0) + 1) * (pair ? 2 : 1)
        return pair ? 2 : 1
    }
    readonly property real lineHeight: numberOfLines <= 5 ? 2 : 1
    readonly property real lineGap: numberOfLines <= 5 ? 5 : 3

    LinesItem {
        objectName: "lineItems"
        anchors.fill: parent
        count: lines.numberOfLines
        lineHeight: lines.lineHeight
        lineGap: lines.lineGap
        overhang: 2
        colour: lines.lineColour
    }

    Rectangle {
        objectName: "bypassOverlay"
        visible: lines.isBypass
        anchors.fill: parent
        color: "black"
        opacity: 0.65
        border.color: "black"
        border.width: 2
        radius: 4
    }
}
