import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0
import "transitions"

// The channel fader over a level driver, with two thin meters, a scale and
// an optional total-gain pointer.
Item {
    id: fader
    signal requestClosePopup()

    property var driver: null
    property var masterControl: null
    readonly property real value: driver ? driver.value : 0
    property bool hovered: false
    property bool pressed: false
    readonly property bool pressedOrHovered: pressed || hovered
    property var meterDriver: null
    property var rhsMeterDriver: null
    property bool smallVersion: false
    readonly property bool zerodB: driver ? driver.valueUWORD === 0x8000 : true
    readonly property bool plusdB: driver ? driver.valueUWORD > 0x8000 : false
    readonly property bool minusInfdB: value === 0
    property bool showMeters: true
    property bool metersOnRight: true
    property string knobImageSource: smallVersion ? "qrc:/Fader2_Small.png" : "qrc:/Fader2_Large.png"
    property var totalGainDriver: null
    readonly property real stepSize: (typeof systemManager !== "undefined" && systemManager
                                      && systemManager.shiftKeyDown) ? 5 / 70 : 0.5 / 70

    readonly property real trackHeight: smallVersion ? 180 : 190
    readonly property real trackCentreX: smallVersion ? 61 : 78
    readonly property real ticksRHS: smallVersion ? 49 : 64
    readonly property real knobWidth: smallVersion ? 20 : 26
    readonly property real knobHeight: smallVersion ? 38 : 50
    readonly property real trackTop: (height - trackHeight) / 2
    readonly property real knobCentreY: (1 - value) * trackHeight + trackTop

    width: smallVersion ? 80 : 110
    height: trackHeight + knobHeight

    property real _pressOffset: 0
    // The right-click menu, made on its first use: a page of strips holds a
    // fader per strip, and a menu made with each was a large part of what
    // such a page cost to make.
    property var _menu: null

    function setDriverValue(v) {
        if (!driver)
            return
        driver.value = v
        if (masterControl && masterControl.masterActive)
            masterControl.setRealValue(v)
    }
    function setFromMouseY(y) {
        var f = 1 - (y - trackTop) / trackHeight
        f = Math.max(0, Math.min(1, f))
        if (stepSize > 0)
            f = Math.max(0, Math.min(1, Math.round(f / stepSize) * stepSize))
        setDriverValue(f)
    }
    function setToZerodB() {
        if (!driver)
            return
        driver.networkValue = 0x8000
        if (masterControl && masterControl.masterActive)
            masterControl.setRealValue(driver.value)
    }
    function setToMinusInfdB() { setDriverValue(0) }

    onHoveredChanged: if (masterControl) masterControl.childHoveredChanged(hovered)
    onRequestClosePopup: if (_menu && _menu.visible) _menu.close()

    Connections {
        target: fader.masterControl
        ignoreUnknownSignals: true
        function onMasterRealChanged(masterValue) {
            if (fader.visible && fader.driver && fader.driver.value !== masterValue)
                fader.driver.value = masterValue
        }
        function onMasterActiveCleared() {
            if (fader.hovered)
                fader.masterControl.childHoveredChanged(true)
        }
    }

    Rectangle {
        objectName: "track"
        width: fader.smallVersion ? 3 : 5
        height: fader.trackHeight
        x: fader.trackCentreX - width / 2
        y: fader.trackTop
        color: fader.pressed ? "#1e1e1e" : "#1a1a1a"
    }
    Repeater {
        model: 8
        Rectangle {
            readonly property bool isLong: index === 1 || index === 7
            height: 1
            width: isLong ? (fader.smallVersion ? 10 : 13) : (fader.smallVersion ? 5 : 6)
            x: fader.ticksRHS - width
            y: fader.trackTop + index * fader.trackHeight / 7 - 1
            color: "white"
        }
    }
    Repeater {
        model: [0, 1, 3, 5]
        Text {
            textFormat: Text.PlainText
            width: 20
            x: fader.ticksRHS - (fader.smallVersion ? 15 : 18) - width
            y: fader.trackTop + modelData * fader.trackHeight / 7 - height / 2
            text: String(10 - 10 * modelData)
            color: "white"
            font.pixelSize: fader.smallVersion ? 11 : 14
            horizontalAlignment: Text.AlignRight
        }
    }
    Image {
        objectName: "knob"
        width: fader.knobWidth
        height: fader.knobHeight
        x: fader.trackCentreX - width / 2
        y: fader.knobCentreY - height / 2
        source: fader.knobImageSource
    }
    Image {
        visible: fader.totalGainDriver !== null && fader.driver !== null
        source: visible ? "qrc:/Gain_Pointer.png" : ""
        width: 10
        height: 10
        x: fader.ticksRHS - width
        readonly property real f: {
            if (!fader.totalGainDriver || !fader.driver) return 0
            var w = fader.totalGainDriver.valueUWORD
            if (w >= fader.driver.max) return 1
            if (w <= fader.driver.min) return 0
            return (w - fader.driver.min) / (fader.driver.max - fader.driver.min)
        }
        y: (1 - f) * fader.trackHeight + fader.trackTop - height / 2
    }
    // A meter without a driver has nothing to show (a driverless meter
    // reads full scale): a mono channel has no right-hand meter.
    TamarindMeter {
        id: rhsMeter
        objectName: "rhsMeter"
        visible: fader.showMeters && fader.driver !== null && !!fader.rhsMeterDriver
        width: 5
        height: fader.height
        driver: fader.rhsMeterDriver
        x: fader.metersOnRight ? fader.width - 3 - width : fader.width - 15
    }
    TamarindMeter {
        objectName: "meter"
        visible: fader.showMeters && fader.driver !== null && !!fader.meterDriver
        width: 5
        height: fader.height
        driver: fader.meterDriver
        x: fader.rhsMeterDriver ? rhsMeter.x - 2 - width
                                : (fader.metersOnRight ? fader.width - 3 - width : fader.width - 11)
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onEntered: fader.hovered = true
        onExited: fader.hovered = false
        onPressed: {
            if (mouse.button === Qt.RightButton)
                return
            if (Math.abs(mouse.y - fader.knobCentreY) > fader.knobHeight / 2 + 5) {
                mouse.accepted = false
                return
            }
            fader.forceActiveFocus()
            fader.pressed = true
            fader._pressOffset = fader.knobCentreY - mouse.y
        }
        onPositionChanged: if (fader.pressed) fader.setFromMouseY(mouse.y + fader._pressOffset)
        onReleased: fader.pressed = false
        onCanceled: fader.pressed = false
        onClicked: if (mouse.button === Qt.RightButton) fader.openMenu()
    }

    function openMenu() {
        if (!_menu)
            _menu = menuComponent.createObject(fader)
        _menu.popup()
    }
    Component {
        id: menuComponent
        Menu {
            width: 120
            enter: PopupFadeIn {}
            exit: PopupFadeOut {}
            MenuItem { text: "Set to 0dB"; onTriggered: fader.setToZerodB() }
            MenuItem { text: "Set to -Inf"; onTriggered: fader.setToMinusInfdB() }
        }
    }
}
