import QtQuick 2.15
import QtQuick.Controls 2.15

// Base of every page pop-up: modal, closed by Escape (not by a click
// outside) and by the manager's forceCloseAllPopups.
Popup {
    id: popup
    modal: true
    closePolicy: Popup.CloseOnEscape

    Connections {
        target: (typeof systemManager !== "undefined") ? systemManager : null
        ignoreUnknownSignals: true
        function onForceCloseAllPopups() {
            if (popup.visible)
                popup.close()
        }
    }
}
