import QtQuick 2.15

Item {
    id: bar
    property real value: 0.0
    property real scaleFactor: 1.0
    width: 200 * scaleFactor
    height: 20 * scaleFactor
    Image {
        anchors.fill: parent
        sourceSize.width: width
        sourceSize.height: height
        source: (width > 0 && height > 0) ? "image://graphicsfactory/PROGRESS_BAR_BACKGROUND" : ""
    }
    Item {
        width: Math.max(0, Math.min(1, bar.value)) * bar.width
        height: bar.height
        clip: true
        Image {
            width: bar.width
            height: bar.height
            sourceSize.width: width
            sourceSize.height: height
            source: (width > 0 && height > 0) ? "image://graphicsfactory/PROGRESS_BAR" : ""
        }
    }
}
