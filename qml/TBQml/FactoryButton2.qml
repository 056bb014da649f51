import QtQuick 2.15

// A Button whose look is a factory image; it keeps its size when pressed.
Button {
    id: button
    property string styleText: "BUTTON_RED_RECT_BUTTON"
    scale: 1
    style: Component {
        Image {
            sourceSize.width: button.width
            sourceSize.height: button.height
            source: (button.width > 0 && button.height > 0)
                    ? "image://graphicsfactory/" + button.styleText + " " + (button.on ? "*ON*" : "*OFF*")
                      + (button.pressed ? " *DOWN*" : "") + (button.enabled ? "" : " *DISABLED*")
                    : ""
        }
    }
}
