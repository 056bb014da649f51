import QtQuick 2.15
import TamarindComponents 1.0

// A labelled IPv4 address field, checked by the manager.
TamarindTextEdit {
    id: edit
    label: "IP Address"
    property alias address: edit.text
    readonly property bool addressValid: (typeof systemManager !== "undefined" && systemManager)
                                         ? systemManager.isIPAddressValid(address) : false
    property bool canBeEmpty: false
    readonly property bool showWarning: !addressValid && !(canBeEmpty && address.length === 0)

    // Wide enough for "255.255.255.255" whole: a narrower field scrolls a
    // set address to its end and shows "2.168.1.90" for "192.168.1.90".
    fieldWidth: 150
    maximumLength: 15
    inputObjectName: "addressInput"
    invalid: showWarning
    invalidWarning: "Invalid address"
}
