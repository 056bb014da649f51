import QtQuick 2.15
import QtQuick.Controls 2.15
import "transitions"

// Base of every page pop-up: modal, closed by Escape (not by a click
// outside) and by the manager's forceCloseAllPopups.
Popup {
    id: popup
    modal: true
    closePolicy: Popup.CloseOnEscape
    enter: PopupFadeIn {}
    exit: PopupFadeOut {}

    // The dark theme's own dimming is a light grey that washes the window
    // out; the window behind darkens instead.
    Overlay.modal: Rectangle { color: "#a0000000" }
    Overlay.modeless: Rectangle { color: "#60000000" }

    Connections {
        target: (typeof systemManager !== "undefined") ? systemManager : null
        ignoreUnknownSignals: true
        function onForceCloseAllPopups() {
            if (popup.visible)
                popup.close()
        }
    }
}
