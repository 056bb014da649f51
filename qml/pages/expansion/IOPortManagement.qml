import QtQuick 2.15

// The option slot ("I/O Port"): whether a card is fitted and which, and for
// a Dante, Waves or MADI card that card's own page.
Item {
    id: page
    objectName: "ioPortManagement"
    readonly property var backend: systemManager.portBBackend
    readonly property bool cardPresent: backend ? backend.optionCardPresent : false
    readonly property bool madi: backend ? backend.madiCardPresent : false
    readonly property bool danteOrWaves: backend ? (backend.danteCardPresent || backend.waves3CardPresent) : false

    function reportVisibility() {
        if (backend)
            backend.visibleChanged(visible)
    }
    onVisibleChanged: reportVisibility()
    onBackendChanged: reportVisibility()

    Text {
        objectName: "noCardText"
        anchors.centerIn: parent
        visible: !page.cardPresent
        text: "No I/O Port Card Fitted"
        textFormat: Text.PlainText
        color: "grey"
        font.pixelSize: 50
    }

    Text {
        objectName: "cardFittedText"
        anchors.centerIn: parent
        visible: page.cardPresent && !page.madi && !page.danteOrWaves
        text: "I/O Port Card Fitted: " + (page.backend ? page.backend.optionCardText : "")
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 30
    }

    Loader {
        objectName: "madiLoader"
        anchors.centerIn: parent
        active: page.cardPresent && page.madi
        sourceComponent: MADICardManagement { backend: page.backend }
    }

    Loader {
        objectName: "danteLoader"
        anchors.centerIn: parent
        active: page.cardPresent && page.danteOrWaves
        sourceComponent: DanteCardManagement { backend: page.backend }
    }
}
