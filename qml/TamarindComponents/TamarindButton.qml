import QtQuick 2.15
import TamarindComponents 1.0

// The project's push button. The window keeps one hovered and one pressed
// component (the root page's tamarindComponent... functions), so a button
// whose release or exit was lost in another window is cancelled by the next.
Item {
    id: button
    signal clicked()
    signal pressed(var mouse)
    signal released()
    signal pressAndHold()
    signal pressedPositionChanged(var mouse)

    property string text
    property bool elideText: false
    property real pixelSizeScale: 0.4
    property int minimumPixelSize: 9
    property bool highlighted: false
    property string pressedTextColour: TamarindEnums.plainBright
    property string normalTextColour: highlighted ? TamarindEnums.tintBright : TamarindEnums.plainBright
    property string hoveredTextColour: TamarindEnums.plainBright
    property string disabledTextColour: TamarindEnums.plainDark
    property string pressedRectColour: TamarindEnums.tintMid
    property string normalRectColour: TamarindEnums.background
    property string disabledRectColour: TamarindEnums.background
    property string hoveredRectColour: TamarindEnums.tintDark
    property string borderRectColour: TamarindEnums.tintMid
    property string pressedBorderRectColour: TamarindEnums.tintMid
    property string disabledBorderRectColour: TamarindEnums.plainDark
    property int borderRectWidth: 1
    property real rectRadius: 4
    property bool useRectangle: true
    property bool useRoundedRectangle: true
    property bool useImage: false
    property bool useBorderImage: false
    property string backgroundImage: "qrc:/Button.png"
    property string backgroundImagePressed: "qrc:/ButtonPressed.png"
    property bool useAlphaRectangle: false
    property bool showPopupIndicator: false
    property bool useIcon: false
    property string iconImage
    property bool repeat: false
    property int repeatAfter: 1000
    property int repeatInterval: 100
    property bool isPressed: false
    property bool isHovered: false

    implicitWidth: 80
    implicitHeight: 30

    function cancelHovered() {
        isHovered = false
    }
    function cancelPressed() {
        isPressed = false
        repeatTimer.stop()
    }

    function _setHovered(on) {
        isHovered = on
        if (on) {
            if (typeof tamarindComponentSetHovered === "function")
                tamarindComponentSetHovered(button)
        } else if (typeof tamarindComponentCancelHovered === "function") {
            tamarindComponentCancelHovered(button)
        }
    }
    function _setPressed(on) {
        isPressed = on
        if (on) {
            if (typeof tamarindComponentSetPressed === "function")
                tamarindComponentSetPressed(button)
        } else if (typeof tamarindComponentCancelPressed === "function") {
            tamarindComponentCancelPressed(button)
        }
    }

    onVisibleChanged: {
        if (!visible) {
            if (isHovered)
                _setHovered(false)
            if (isPressed) {
                repeatTimer.stop()
                _setPressed(false)
            }
        }
    }

    readonly property string _textColour: !enabled ? disabledTextColour
                                         : isPressed ? pressedTextColour
                                         : isHovered ? hoveredTextColour : normalTextColour

    Rectangle {
        objectName: "fill"
        anchors.fill: parent
        visible: button.useRectangle && !button.useImage && !button.useBorderImage
        radius: (button.useRoundedRectangle && !button.showPopupIndicator) ? button.rectRadius : 0
        color: !button.enabled ? button.disabledRectColour
               : button.isPressed ? button.pressedRectColour
               : button.isHovered ? button.hoveredRectColour : button.normalRectColour
        border.width: button.borderRectWidth
        border.color: !button.enabled ? button.disabledBorderRectColour
                      : button.isPressed ? button.pressedBorderRectColour : button.borderRectColour
    }
    BorderImage {
        anchors.fill: parent
        visible: button.useBorderImage
        source: button.useBorderImage ? (button.isPressed ? button.backgroundImagePressed : button.backgroundImage) : ""
        border { left: 6; right: 6; top: 6; bottom: 6 }
        horizontalTileMode: BorderImage.Round
        verticalTileMode: BorderImage.Round
    }
    Image {
        anchors.fill: parent
        visible: button.useImage && !button.useBorderImage
        source: (button.useImage && !button.useBorderImage)
                ? (button.isPressed ? button.backgroundImagePressed : button.backgroundImage) : ""
    }
    Rectangle {
        anchors.fill: parent
        visible: button.useAlphaRectangle && button.enabled && (button.isHovered || button.isPressed)
        color: button.isPressed ? "#40ffffff" : "#20ffffff"
        radius: button.rectRadius
    }

    Text {
        id: label
        objectName: "label"
        anchors.fill: parent
        anchors.leftMargin: button.borderRectWidth + 1
        anchors.rightMargin: (button.useIcon || button.showPopupIndicator) ? 18 : button.borderRectWidth + 1
        text: button.text
        textFormat: Text.PlainText
        color: button._textColour
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Math.max(11, button.height * button.pixelSizeScale)
        fontSizeMode: Text.Fit
        minimumPixelSize: button.minimumPixelSize
        elide: button.elideText ? Text.ElideRight : Text.ElideNone
    }

    Image {
        visible: button.showPopupIndicator && button.enabled
        source: visible ? "qrc:/PopupIndicator.png" : ""
        width: 12
        height: 12
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
    }
    Image {
        visible: button.useIcon
        source: button.useIcon ? button.iconImage : ""
        width: 18
        height: 18
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
    }

    Timer {
        id: repeatTimer
        repeat: true
        onTriggered: {
            if (button.repeatInterval !== 0)
                interval = button.repeatInterval
            else
                stop()
            button.pressAndHold()
        }
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: button.enabled
        onEntered: button._setHovered(true)
        onExited: button._setHovered(false)
        onPressed: {
            button.forceActiveFocus()
            button._setPressed(true)
            button.pressed(mouse)
            if (button.repeat && button.repeatAfter !== 0) {
                repeatTimer.interval = button.repeatAfter
                repeatTimer.start()
            }
        }
        onReleased: {
            repeatTimer.stop()
            button._setPressed(false)
            button.released()
        }
        onCanceled: {
            repeatTimer.stop()
            button._setPressed(false)
        }
        onPositionChanged: {
            if (pressed)
                button.pressedPositionChanged(mouse)
        }
        onClicked: button.clicked()
    }
}
