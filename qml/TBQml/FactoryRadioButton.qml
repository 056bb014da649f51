import QtQuick 2.15

RadioButton {
    id: radio
    property string styleText: "BUTTON_RED_RECT_BUTTON"
    scale: 1
    style: Component {
        Image {
            sourceSize.width: radio.width
            sourceSize.height: radio.height
            source: (radio.width > 0 && radio.height > 0)
                    ? "image://graphicsfactory/" + radio.styleText + " " + (radio.on ? "*ON*" : "*OFF*")
                      + (radio.pressed ? " *DOWN*" : "") + (radio.enabled ? "" : " *DISABLED*")
                    : ""
        }
    }
}
