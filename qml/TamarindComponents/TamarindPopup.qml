import QtQuick 2.15
import QtQuick.Controls 2.15
import "transitions"

// Base of every page pop-up: modal, closed by Escape (not by a click
// outside) and by the manager's forceCloseAllPopups. A dialog that edits the
// unit's pairing or zones (keepOpenOnStructureChange) stays open when that
// structure changes under it, so that what the user is choosing is not lost;
// it follows the change itself. An input pairing closes a pop-up about one
// input (aboutInput) only when it is that input's own pair; one about no
// input in particular (-1) closes on any, as what it shows may be built on
// the pairs.
Popup {
    id: popup
    modal: true
    closePolicy: Popup.CloseOnEscape
    property bool keepOpenOnStructureChange: false
    property int aboutInput: -1
    enter: PopupFadeIn {}
    exit: PopupFadeOut {}

    // The dark theme's own dimming is a light grey that washes the window
    // out; the window behind darkens instead.
    Overlay.modal: Rectangle { color: "#a0000000" }
    Overlay.modeless: Rectangle { color: "#60000000" }

    // The content shows once the pop-up stands where it opens. Its item is
    // shown first and placed after (the first time from the window's
    // top-left corner, later from where it last stood), and a mouse area
    // that is shown takes itself for hovered when the pointer's last place
    // in the window falls on it: one that the placing then moves away from
    // the pointer is never told it was left, and stays drawn hovered.
    onAboutToShow: contentItem.visible = false
    onVisibleChanged: if (visible) contentItem.visible = true

    Connections {
        target: (typeof systemManager !== "undefined") ? systemManager : null
        ignoreUnknownSignals: true
        function onForceCloseAllPopups(structureChange) {
            if (popup.visible && !(structureChange === true && popup.keepOpenOnStructureChange))
                popup.close()
        }
        function onInputPairingChanged(pair) {
            if (popup.visible && !popup.keepOpenOnStructureChange
                    && (popup.aboutInput < 0 || Math.floor(popup.aboutInput / 2) === pair))
                popup.close()
        }
    }
}
