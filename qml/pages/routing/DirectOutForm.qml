import QtQuick 2.15
import TamarindComponents 1.0

// The direct outputs: one strip per input (a stereo pair as one strip)
// with the direct output's level, and the settings all direct outputs
// share: where in the channel they tap, and what they follow.
Item {
    id: page
    objectName: "directOutForm"

    readonly property var manager: (typeof systemManager !== "undefined") ? systemManager : null
    readonly property var directOutBackend: manager ? manager.directOutFormBackend : null
    readonly property bool followAll: directOutBackend && directOutBackend.followAllSwitch
                                      ? !!directOutBackend.followAllSwitch.value : false
    readonly property real stripWidth: 90
    readonly property real stripStep: stripWidth + 5

    width: 800
    height: 560

    // The strip at the view's left edge and how far into it the view
    // starts: a pairing that moves the strips keeps that strip (its pair's,
    // when it became a right half) where it was.
    property int leftStrip: 0
    property real leftStripOffset: 0

    function scrollHome() { flick.contentX = 0 }
    function noteLeftStrip() {
        for (var i = 0; i < stripRepeater.count; ++i) {
            var strip = stripRepeater.itemAt(i)
            if (strip && strip.visible && strip.x + strip.width > flick.contentX) {
                leftStrip = i
                leftStripOffset = flick.contentX - strip.x
                return
            }
        }
    }
    function keepLeftStrip() {
        var strip = stripRepeater.itemAt(leftStrip)
        if (strip && !strip.visible && leftStrip > 0)
            strip = stripRepeater.itemAt(leftStrip - 1)
        if (!strip)
            return
        var x = strip.x + Math.max(0, Math.min(strip.width, leftStripOffset))
        flick.contentX = Math.max(0, Math.min(Math.max(0, flick.contentWidth - flick.width), x))
    }
    function closeFaderPopups() {
        for (var i = 0; i < stripRepeater.count; ++i) {
            var strip = stripRepeater.itemAt(i)
            if (strip && strip.fader)
                strip.fader.requestClosePopup()
        }
    }
    // The first strip whose left edge lies within 5 pixels of the view's
    // left edge, or the first one right of it.
    function currentStrip() {
        var shown = []
        for (var i = 0; i < stripRepeater.count; ++i) {
            var strip = stripRepeater.itemAt(i)
            if (strip && strip.visible)
                shown.push(strip.x)
        }
        for (var k = 0; k < shown.length; ++k)
            if (shown[k] >= flick.contentX - 5)
                return { "list": shown, "index": k }
        return { "list": shown, "index": Math.max(0, shown.length - 1) }
    }
    function scrollToStrip(step) {
        var current = currentStrip()
        if (current.list.length === 0)
            return
        var target = Math.max(0, Math.min(current.list.length - 1, current.index + step))
        flick.contentX = Math.max(0, Math.min(Math.max(0, flick.contentWidth - flick.width), current.list[target]))
    }

    Connections {
        target: page.manager
        ignoreUnknownSignals: true
        function onConnectionStatusChanged() { page.scrollHome() }
        function onInputStereosChanged() {
            stripRow.relayoutPending = true
            stripRow.forceLayout()
            stripRow.relayoutPending = false
            page.keepLeftStrip()
        }
    }

    Flickable {
        id: flick
        objectName: "directOutStripsView"
        x: 10
        y: 10
        width: Math.min(700, contentWidth)
        height: stripRow.height
        contentWidth: stripRow.width
        contentHeight: stripRow.height
        clip: true
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        pressDelay: 0
        onContentXChanged: {
            page.closeFaderPopups()
            if (!stripRow.relayoutPending)
                page.noteLeftStrip()
        }
        Row {
            id: stripRow
            // Set while a pairing has the row place the strips again: the
            // view's moves in between are not the user's.
            property bool relayoutPending: false
            spacing: 5
            Repeater {
                id: stripRepeater
                model: page.directOutBackend ? page.directOutBackend.inputChannels : null
                delegate: Item {
                    id: strip
                    readonly property var channel: model.qtObject
                    // Null while the strip is out of view: only the strips
                    // in view, and one either side so that a scroll shows
                    // none empty, make their fader and level.
                    readonly property var fader: controls.item ? controls.item.fader : null
                    objectName: "directOutStrip_" + index
                    visible: channel ? !channel.isStereoRHS : false
                    width: visible ? page.stripWidth : 0
                    height: 330
                    Rectangle {
                        id: nameBox
                        width: parent.width
                        height: 48
                        radius: 3
                        color: strip.channel ? strip.channel.colour : "black"
                        Text {
                            objectName: "directOutStripName"
                            anchors.fill: parent
                            anchors.margins: 3
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: strip.channel && page.manager ? page.manager.contrastColourForIndex(strip.channel.colourIndex) : "white"
                            text: !strip.channel ? ""
                                  : (strip.channel.isStereoLHS
                                     ? (strip.channel.channelNumber + 1) + "/" + (strip.channel.channelNumber + 2)
                                     : "" + (strip.channel.channelNumber + 1)) + "\n" + strip.channel.name
                        }
                    }
                    // A hidden strip keeps a stale x (the row skips it), so
                    // it never counts as in view. Strips start at x 0 until
                    // the row places them, and only the first strip (never a
                    // right-hand one) belongs there: without that test every
                    // strip would build its controls before the first layout.
                    Loader {
                        id: controls
                        anchors.top: nameBox.bottom
                        anchors.topMargin: 4
                        width: parent.width
                        height: 264
                        active: strip.visible && (strip.x > 0 || index === 0)
                                && strip.x + strip.width + page.stripStep > flick.contentX
                                && strip.x - page.stripStep < flick.contentX + flick.width
                        sourceComponent: Item {
                            readonly property alias fader: stripFader
                            TamarindFader {
                                id: stripFader
                                objectName: "directOutFader"
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: parent.width
                                height: 230
                                smallVersion: true
                                showMeters: false
                                driver: strip.channel ? strip.channel.directOutLevelDriver : null
                            }
                            TamarindValueEdit {
                                objectName: "directOutLevel"
                                anchors.top: stripFader.bottom
                                anchors.topMargin: 4
                                width: parent.width
                                height: 30
                                valueType: TamarindEnums.Gain
                                showBar: false
                                driver: strip.channel ? strip.channel.directOutLevelDriver : null
                            }
                        }
                    }
                }
            }
        }
        MouseArea {
            // Each wheel turn moves the strips by 100, either direction.
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            onWheel: {
                var delta = wheel.angleDelta.y !== 0 ? wheel.angleDelta.y : wheel.angleDelta.x
                var step = delta > 0 ? -100 : 100
                flick.contentX = Math.max(0, Math.min(Math.max(0, flick.contentWidth - flick.width), flick.contentX + step))
            }
        }
    }

    TamarindHorizontalScrollBar {
        objectName: "directOutScrollBar"
        anchors.top: flick.bottom
        anchors.topMargin: 5
        x: flick.x
        width: flick.width
        height: 20
        visible: flick.contentWidth > flick.width
        from: 0
        to: Math.max(1, flick.contentWidth - flick.width)
        value: flick.contentX
        onMoved: flick.contentX = value
        onClickedLeft: page.scrollToStrip(-1)
        onClickedRight: page.scrollToStrip(1)
    }

    Column {
        x: 10
        anchors.top: flick.bottom
        anchors.topMargin: 40
        spacing: 10

        Row {
            spacing: 10
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 330
                text: "Global I/P Direct Output Source"
                color: TamarindEnums.plainBright
                font.pixelSize: 15
            }
            TamarindComboBox {
                id: sourceCombo
                objectName: "directOutSourceCombo"
                width: 180
                height: 32
                model: page.directOutBackend ? page.directOutBackend.sourcePoints : []
                currentIndexSource: page.directOutBackend ? page.directOutBackend.sourceIndex : -1
                onActivated: if (page.directOutBackend) page.directOutBackend.sourceIndex = currentIndex
            }
        }
        Text {
            text: "Global Follow Options"
            color: TamarindEnums.plainBright
            font.pixelSize: 17
        }
        Row {
            spacing: 10
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 330
                text: "Follow all (Ctrl Grp Fader/Mute, Ch Fader/Mute)"
                color: TamarindEnums.plainBright
                font.pixelSize: 15
            }
            TamarindToggleButton {
                objectName: "followAllToggle"
                width: 70; height: 32
                driver: page.directOutBackend ? page.directOutBackend.followAllSwitch : null
                text: value ? "On" : "Off"
            }
        }
        Row {
            objectName: "followFaderRow"
            visible: !page.followAll
            spacing: 10
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 330
                text: "Follow Channel Fader"
                color: TamarindEnums.plainBright
                font.pixelSize: 15
            }
            TamarindToggleButton {
                objectName: "followFaderToggle"
                width: 70; height: 32
                driver: page.directOutBackend ? page.directOutBackend.followChFader : null
                text: value ? "On" : "Off"
            }
        }
        Row {
            objectName: "followMuteRow"
            visible: !page.followAll
            spacing: 10
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 330
                text: "Follow Channel Mute"
                color: TamarindEnums.plainBright
                font.pixelSize: 15
            }
            TamarindToggleButton {
                objectName: "followMuteToggle"
                width: 70; height: 32
                driver: page.directOutBackend ? page.directOutBackend.followChMute : null
                text: value ? "On" : "Off"
            }
        }
    }
}
