import QtQuick 2.15
import Tamarind 1.0
import TamarindComponents 1.0

// The controls of the selected slot on a black panel, each with the short
// text of what it does in the layer being configured. In set-up mode a click
// chooses the control for the setting editors and highlights it while its
// editor is active.
Rectangle {
    id: area
    property var unitManager: null
    property int unitType: SystemManagerControllers.INTERNAL_GPIO_TYPE
    property bool setupMode: false

    // The chosen control: kind "switch" or "control", with index and position.
    property string chosenKind: ""
    property int chosenIndex: -1
    property int chosenPosition: -1

    readonly property int strips: unitManager ? unitManager.numberOfVisibleStrips : 0
    readonly property real controlWidth: Math.min(60, strips > 0 ? width * 0.75 / strips : 60)
    readonly property real buttonHeight: 30
    readonly property bool switchEditorActive: {
        if (!unitManager)
            return false
        var editors = [unitManager.softControlSettingBeingConfiguredPress,
                       unitManager.softControlSettingBeingConfiguredRelease,
                       unitManager.softControlSettingBeingConfiguredLED]
        for (var i = 0; i < editors.length; ++i)
            if (editors[i] && editors[i].active)
                return true
        return false
    }
    readonly property bool controlEditorActive: unitManager !== null
                                                && unitManager.continuousControlSettingBeingConfigured !== null
                                                && unitManager.continuousControlSettingBeingConfigured.active

    color: "black"
    implicitWidth: 600
    implicitHeight: 360

    function clearChoice() {
        chosenKind = ""
        chosenIndex = -1
        chosenPosition = -1
        if (unitManager) {
            unitManager.setSoftControlBeingConfigured(-1, -1)
            unitManager.setContinuousControlBeingConfigured(-1, -1)
        }
    }
    function chooseSwitch(index, position) {
        if (!setupMode || !unitManager)
            return
        chosenKind = "switch"
        chosenIndex = index
        chosenPosition = position
        unitManager.setSoftControlBeingConfigured(index, position)
    }
    function chooseControl(strip, position) {
        if (!setupMode || !unitManager)
            return
        chosenKind = "control"
        chosenIndex = strip
        chosenPosition = position
        unitManager.setContinuousControlBeingConfigured(strip, position)
    }
    function isChosen(kind, index, position) {
        if (chosenKind !== kind || chosenIndex !== index || chosenPosition !== position)
            return false
        return kind === "switch" ? switchEditorActive : controlEditorActive
    }

    onUnitTypeChanged: clearChoice()

    // A switch: its display's text (or altText), highlighted while chosen.
    component SwitchItem: Rectangle {
        id: sw
        property int index: 0
        property int position: 0
        property bool showAlt: false
        property bool round: false
        readonly property var display: area.unitManager && area.unitManager.managerType === area.unitType
                                       ? area.unitManager.getSwitchItemDisplay(index, position) : null
        objectName: "switch_" + index + "_" + position
        width: area.controlWidth
        height: area.buttonHeight
        radius: round ? height / 2 : 3
        color: area.isChosen("switch", index, position) ? TamarindEnums.tintMid : "#303030"
        border.color: TamarindEnums.plainDark
        Text {
            anchors.fill: parent
            anchors.margins: 2
            text: sw.display ? (sw.showAlt ? sw.display.altText : sw.display.text) : ""
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 8
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        MouseArea {
            anchors.fill: parent
            onClicked: area.chooseSwitch(sw.index, sw.position)
        }
    }

    // A rotary (round) or fader (tall) with its display's text.
    component ControlItem: Rectangle {
        id: cc
        property int strip: 0
        property int position: 0
        property bool fader: false
        readonly property var display: area.unitManager && area.unitManager.managerType === area.unitType
                                       ? area.unitManager.getCCItemDisplay(strip, position) : null
        objectName: "control_" + strip + "_" + position
        width: area.controlWidth
        height: fader ? area.buttonHeight * 4 : area.controlWidth
        radius: fader ? 3 : width / 2
        color: area.isChosen("control", strip, position) ? TamarindEnums.tintMid : "#202020"
        border.color: TamarindEnums.plainMid
        Text {
            anchors.fill: parent
            anchors.margins: 4
            text: cc.display ? cc.display.text : ""
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 8
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        MouseArea {
            anchors.fill: parent
            onClicked: area.chooseControl(cc.strip, cc.position)
        }
    }

    component LCDSquare: Rectangle {
        width: area.controlWidth
        height: area.controlWidth * 0.6
        color: "#1c2a38"
        border.color: TamarindEnums.plainDark
    }

    // WC6 and WC8: strips of buttons around an LCD, with rotaries or a fader.
    Row {
        id: wallStrips
        visible: area.unitType === SystemManagerControllers.WC_6_TYPE
                 || area.unitType === SystemManagerControllers.WC_8_TYPE
        x: 10; y: 10
        spacing: 6
        Repeater {
            model: wallStrips.visible ? area.strips : 0
            Column {
                spacing: 6
                SwitchItem { index: model.index; position: 0 }
                LCDSquare {}
                SwitchItem { index: model.index; position: 1 }
                ControlItem {
                    visible: area.unitType === SystemManagerControllers.WC_6_TYPE
                    strip: model.index; position: 0
                }
                ControlItem {
                    visible: area.unitType === SystemManagerControllers.WC_6_TYPE
                    strip: model.index; position: 1
                }
                ControlItem {
                    visible: area.unitType === SystemManagerControllers.WC_8_TYPE
                    strip: model.index; position: 2; fader: true
                }
            }
        }
        Column {
            visible: area.unitType === SystemManagerControllers.WC_6_TYPE
            spacing: area.controlWidth * 0.4
            topPadding: area.buttonHeight * 2 + area.controlWidth * 0.6 + 18
            Image {
                source: "qrc:/IP_Rotary_Label_Shift.svg"
                sourceSize.width: 24; sourceSize.height: 24
            }
            Image {
                source: "qrc:/IP_Rotary_Label_Main.svg"
                sourceSize.width: 24; sourceSize.height: 24
            }
        }
        // WC8: the view key over a column of six layer keys.
        Column {
            visible: area.unitType === SystemManagerControllers.WC_8_TYPE
            spacing: 6
            SwitchItem { index: 0; position: 3; round: true }
            Repeater {
                model: area.unitType === SystemManagerControllers.WC_8_TYPE ? 6 : 0
                SwitchItem { index: model.index; position: 2 }
            }
        }
    }
    // WC6: six layer keys under the strips and the round view key.
    Row {
        visible: area.unitType === SystemManagerControllers.WC_6_TYPE
        anchors.top: wallStrips.bottom; anchors.topMargin: 12
        x: 10
        spacing: 6
        Repeater {
            model: area.unitType === SystemManagerControllers.WC_6_TYPE ? 6 : 0
            SwitchItem { index: model.index; position: 2 }
        }
        SwitchItem { index: 0; position: 3; round: true }
    }

    // WC1: an LCD and two rotaries.
    Column {
        visible: area.unitType === SystemManagerControllers.WC_1_TYPE
        x: 10; y: 10
        spacing: 6
        LCDSquare {}
        ControlItem { visible: parent.visible; strip: 0; position: 0 }
        ControlItem { visible: parent.visible; strip: 0; position: 1 }
    }

    // GPIO: per strip its number, the input and the output.
    Row {
        id: gpioStrips
        visible: area.unitType === SystemManagerControllers.WC_GPIO_TYPE
                 || area.unitType === SystemManagerControllers.INTERNAL_GPIO_TYPE
        x: 10; y: 10
        spacing: 6
        Column {
            spacing: 6
            topPadding: 24
            Text { height: area.buttonHeight * 2; text: "G\nP\nI"; color: "white"; font.pixelSize: 9 }
            Text { height: area.buttonHeight * 2; text: "G\nP\nO"; color: "white"; font.pixelSize: 9 }
        }
        Repeater {
            model: gpioStrips.visible ? area.strips : 0
            Column {
                spacing: 6
                Text {
                    width: area.controlWidth; height: 18
                    text: model.index + 1; color: "white"; font.pixelSize: 12
                    horizontalAlignment: Text.AlignHCenter
                }
                SwitchItem { index: model.index; position: 0; height: area.buttonHeight * 2 }
                SwitchItem { index: model.index; position: 1; showAlt: true; height: area.buttonHeight * 2 }
            }
        }
    }

    // Level sensing: per strip its number and one switch.
    Row {
        id: sensingStrips
        visible: area.unitType === SystemManagerControllers.LEVEL_SENSING_TYPE
        x: 10; y: 10
        spacing: 6
        Repeater {
            model: sensingStrips.visible ? area.strips : 0
            Column {
                spacing: 6
                Text {
                    width: area.controlWidth; height: 18
                    text: model.index + 1; color: "white"; font.pixelSize: 12
                    horizontalAlignment: Text.AlignHCenter
                }
                SwitchItem { index: model.index; position: 0; height: area.buttonHeight * 2 }
            }
        }
    }
}
