import QtQuick 2.15
import TamarindComponents 1.0

// The 28 band faders of a graphic EQ laid over its panel picture: +12 dB at
// the top of each travel, -12 dB at the bottom. Positions and sizes are in
// the picture's pixels (1086 x 415; caps 34 high, tracks 9 wide) scaled as
// the picture is painted, so each fader stays in its own column, the width
// of its cap, with a gap of 13 of the picture's pixels to the next.
Item {
    id: root
    property var geqBackend: null
    property bool havePermission: true
    property int geqType: 0
    property int rightMargin: 0
    readonly property var faderDrivers: geqBackend ? geqBackend.faderDrivers : []
    readonly property real spacing: 946 / Math.max(1, faderDrivers.length - 1)
    readonly property real pictureScale: panel.paintedWidth / 1086
    readonly property real offsetX: (panel.width - panel.paintedWidth) / 2
    readonly property real offsetY: (panel.height - panel.paintedHeight) / 2
    readonly property real capWidth: Math.max(4, (spacing - 13) * pictureScale)

    implicitWidth: 700
    implicitHeight: 268

    Image {
        id: panel
        anchors.fill: parent
        anchors.rightMargin: root.rightMargin
        source: "qrc:/GEQ_ConstantQ_BG.png"
        // 1.8 MB decoded, from a 7 KB file: not kept in the image cache
        // once the editor has gone.
        cache: false
        fillMode: Image.PreserveAspectFit
        sourceSize.width: 1086
        sourceSize.height: 415
    }

    Repeater {
        model: root.faderDrivers
        TamarindGEQFader {
            objectName: "geqFader" + index
            driver: modelData
            enabled: root.havePermission
            width: root.capWidth
            height: 271 / 415 * panel.paintedHeight
            x: panel.x + root.offsetX + (47 + root.spacing * index) * root.pictureScale - width / 2
            y: panel.y + panel.height / 2 - 128 / 415 * panel.paintedHeight
            faderKnobHeight: 34 * root.pictureScale
            faderKnobWidth: root.capWidth
            slotWidth: 9 * root.pictureScale
            knobImageSource: "qrc:/GEQ_ConstantQ_Fader.png"
            slotImageSource: "qrc:/GEQ_ConstantQ_Fader_Track.png"
        }
    }
}
