import QtQml 2.15

// Holds a channel's (input's or zone's) intermediate links while a view
// shows it: becameVisible when the view starts showing the channel,
// becameHidden when it stops (another channel, hidden, or gone). The
// backend keeps its links while any view holds them.
QtObject {
    property var channel: null
    property bool shown: false
    // The page waits (busy cue) for the links of a channel it shows.
    property bool showBusy: false

    readonly property var wanted: shown ? channel : null
    property var held: null

    onWantedChanged: {
        if (held)
            held.becameHidden()
        held = wanted
        if (held)
            held.becameVisible(showBusy)
    }
    Component.onCompleted: {
        if (wanted && !held) {
            held = wanted
            held.becameVisible(showBusy)
        }
    }
    Component.onDestruction: {
        if (held)
            held.becameHidden()
        held = null
    }
}
