import QtQuick 2.15

// A pop-up's closing: a fade, without the style's zoom (see PopupFadeIn).
Transition {
    NumberAnimation { property: "opacity"; from: 1.0; to: 0.0; easing.type: Easing.OutCubic; duration: 150 }
}
