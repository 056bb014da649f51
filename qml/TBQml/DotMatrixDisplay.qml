import QtQuick 2.15
import TBQml 1.0

// A dot-matrix panel over a dot-matrix driver of module TBQml 1.0: band r,
// column c is byte r x aspectLength + c; bit b (0 at the top) of it is
// bitData[byte x 8 + b].
Rectangle {
    id: display
    property string netObjectName
    property alias driver: dotDriver
    property int aspectLength: 36
    property int aspectHeight: 24
    color: "#63E97E"
    radius: 4
    width: 180
    height: 120

    DotMatrixDriver { id: dotDriver; netObjectName: display.netObjectName }

    Grid {
        anchors.centerIn: parent
        columns: display.aspectLength
        width: display.width * 0.9
        Repeater {
            model: display.aspectLength * display.aspectHeight
            Rectangle {
                readonly property int row: Math.floor(index / display.aspectLength)
                readonly property int column: index % display.aspectLength
                readonly property int byteIndex: Math.floor(row / 8) * display.aspectLength + column
                width: display.width * 0.9 / display.aspectLength
                height: width
                radius: width / 2
                color: (dotDriver.bitData && dotDriver.bitData[byteIndex * 8 + row % 8]) ? "#303030" : "transparent"
            }
        }
    }
}
