import QtQuick 2.15

// A Fader with factory background and knob and a meter in its track.
Fader {
    id: fader
    property string style: "FADER_STYLE_DEFAULT"
    property alias meter: trackMeter

    faderBackground.source: (width > 0 && height > 0) ? "image://graphicsfactory/" + style + " BACKGROUND" : ""
    faderBackground.sourceSize.width: width
    faderBackground.sourceSize.height: height
    faderKnob.width: faderBackground.width / 2
    faderKnob.height: faderBackground.height / 10
    faderKnob.source: (width > 0 && height > 0) ? "image://graphicsfactory/" + style + " KNOB" : ""
    faderKnob.sourceSize.width: faderBackground.width / 2
    faderKnob.sourceSize.height: faderBackground.height / 10
    faderKnob.z: 1

    FactoryMeter {
        id: trackMeter
        width: fader.width / 5
        height: fader.height
        x: (fader.width - width) / 2
    }
}
