import QtQuick 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// A compact strip for any channel-like backend (input, zone, crosspoint or
// control group): a coloured name header, the small fader with its meters,
// the gain editor and the mute button.
Rectangle {
    id: strip
    property var channel: null
    property bool restrictionActive: false
    // A zone-by-input crosspoint shows its input, or else its zone.
    property bool showInputIfCross: true
    property bool showMeters: true
    readonly property bool hovered: fader.hovered || gainEdit.isHovered || muteButton.isHovered
    signal clickedOnHeader()
    signal requestClosePopup()

    readonly property var manager: (typeof systemManager !== "undefined") ? systemManager : null
    readonly property int zones: manager ? manager.numberOfZones : 0
    readonly property bool isInput: !!(channel && channel.isInputChannel)
    readonly property bool isZone: !!(channel && channel.isZoneChannel)
    readonly property bool isInputCross: !!(channel && channel.isZoneInputCross)
    readonly property bool isZoneCross: !!(channel && channel.isZoneZoneCross)
    readonly property bool isGroup: !!(channel && channel.isGroup)
    readonly property bool showsZone: isInputCross && !showInputIfCross
    readonly property int number: channel ? channel.channelNumber : 0
    readonly property bool routed: !!(channel && channel.assignSwitchDriver && channel.assignSwitchDriver.value)

    readonly property bool shown: {
        if (!channel)
            return false
        if (isInputCross) {
            if (channel.zoneNumber >= zones)
                return false
            if (showInputIfCross ? channel.isInputStereoRHS : channel.isZoneStereoRHS)
                return false
            return restrictionActive ? routed : true
        }
        if (isZoneCross) {
            if (number >= zones || channel.isZoneFromStereoRHS)
                return false
            return restrictionActive ? routed : true
        }
        if (channel.isStereoRHS)
            return false
        if (isZone && number >= zones)
            return false
        return true
    }
    readonly property bool selected: {
        if (!manager || !channel)
            return false
        if (isInput)
            return manager.selectedInput === number
        if (isZone)
            return manager.selectedZone === number
        if (isGroup)
            return manager.selectedGroup === number
        return false
    }
    readonly property string headerText: {
        if (!channel)
            return ""
        if (showsZone) {
            var z = channel.zoneNumber + 1
            return (channel.isZoneStereoLHS ? z + "/" + (z + 1) : String(z)) + "\n" + channel.zoneName
        }
        var pair = false
        if (isInputCross)
            pair = !!channel.isInputStereoLHS
        else if (isZoneCross)
            pair = !!channel.isZoneFromStereoLHS
        else if (!isGroup)
            pair = !!channel.isStereoLHS
        var n = number + 1
        return (pair ? n + "/" + (n + 1) : String(n)) + "\n" + channel.name
    }
    readonly property bool showTotalGain: shown && !isGroup && !isZoneCross
                                          && !!channel && !!channel.groupGainSummary

    visible: shown
    width: 80
    height: muteButton.y + muteButton.height + 5
    radius: 6
    color: "#1e1e1e"

    onRequestClosePopup: fader.requestClosePopup()

    Rectangle {
        id: header
        objectName: "stripHeader"
        width: parent.width
        height: 34
        readonly property int colourIndex: strip.channel
                                           ? (strip.showsZone ? strip.channel.zoneColourIndex : strip.channel.colourIndex) : 0
        color: strip.channel ? (strip.showsZone ? strip.channel.zoneColour : strip.channel.colour) : "black"
        border.color: strip.selected ? "#E0E0E0" : "grey"
        border.width: strip.selected ? 4 : 2
        Text {
            objectName: "stripHeaderText"
            anchors.fill: parent
            anchors.margins: 4
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            elide: Text.ElideRight
            fontSizeMode: Text.Fit
            font.pixelSize: 12
            minimumPixelSize: 8
            color: strip.manager ? strip.manager.contrastColourForIndex(header.colourIndex) : "white"
            text: strip.headerText
        }
        MouseArea {
            anchors.fill: parent
            onClicked: strip.clickedOnHeader()
        }
    }

    TamarindFader {
        id: fader
        objectName: "stripFader"
        anchors.top: header.bottom
        anchors.topMargin: 4
        anchors.horizontalCenter: parent.horizontalCenter
        smallVersion: true
        driver: strip.channel ? strip.channel.faderDriver : null
        meterDriver: strip.channel && !strip.isGroup && strip.channel.meterDriver ? strip.channel.meterDriver : null
        rhsMeterDriver: strip.channel && !strip.isGroup && strip.channel.rhsMeterDriver ? strip.channel.rhsMeterDriver : null
        showMeters: strip.showMeters && !strip.isGroup
        metersOnRight: strip.isInput || strip.isZone
        totalGainDriver: strip.showTotalGain ? strip.channel.totalGainDriver : null
    }

    TamarindValueEdit {
        id: gainEdit
        objectName: "stripGain"
        anchors.top: fader.bottom
        anchors.topMargin: 3
        anchors.horizontalCenter: parent.horizontalCenter
        width: 55
        height: 30
        valueType: TamarindEnums.Gain
        showBar: false
        horizontalAlignment: TextInput.AlignHCenter
        driver: strip.channel ? strip.channel.faderDriver : null
    }

    TamarindToggleButton {
        id: muteButton
        objectName: "stripMute"
        anchors.top: gainEdit.bottom
        anchors.topMargin: 3
        anchors.horizontalCenter: parent.horizontalCenter
        width: 50
        height: 30
        text: "MUTE"
        mainColour: TamarindEnums.muteRed
        activeTextWhite: true
        driver: strip.channel ? strip.channel.muteSwitchDriver : null
    }
}
