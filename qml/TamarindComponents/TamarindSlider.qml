import QtQuick 2.15
import TamarindComponents 1.0

// A pill slider over the parameter word; it jumps to a pressed point.
Item {
    id: slider
    signal valueEdited()
    signal wheelDelta(var delta)

    property var driver: null
    property var masterControl: null
    property int valueType: TamarindEnums.Raw
    property real value: driver ? Math.max(driver.min, driver.networkValue) : 0
    property real from: driver ? driver.min : 0
    property real to: driver ? driver.max : 0
    property bool hovered: mouseArea.containsMouse
    readonly property bool pressed: mouseArea.pressed
    readonly property bool pressedOrHovered: pressed || hovered
    property var clampMinUWORD: null
    property var clampMaxUWORD: null
    property bool zeroAtMin: (driver && driver.zeroAtMin !== undefined) ? !!driver.zeroAtMin : false
    property real barHeightRatio: 0.1
    property real pillHeightRatio: 0.8
    property real barRadiusRatio: 0.5
    property bool pillBorder: false
    property real stepSize: TamarindEnums.sliderStepForType(valueType)
    property real stepSizeOrigin: TamarindEnums.sliderStepOriginForType(valueType)
    property bool tickAtCentre: valueType === TamarindEnums.Balance
    property bool mustPressHandle: false

    implicitWidth: 250
    implicitHeight: 50
    opacity: enabled ? 1 : 0.3

    readonly property real diameter: pillHeightRatio * height
    readonly property real _fraction: to === from ? 0 : Math.max(0, Math.min(1, (value - from) / (to - from)))
    readonly property real pillX: _fraction * (width - diameter)
    readonly property real barHeight: barHeightRatio * height

    function _clamp(v) {
        if (clampMinUWORD !== null && clampMinUWORD !== undefined && v < clampMinUWORD) v = clampMinUWORD
        if (clampMaxUWORD !== null && clampMaxUWORD !== undefined && v > clampMaxUWORD) v = clampMaxUWORD
        return v
    }
    function setFromUWORD(v) {
        if (driver) {
            if (zeroAtMin && v === from)
                v = 0
            driver.networkValue = v
            if (masterControl && masterControl.masterActive)
                masterControl.setRealValue(v)
        } else {
            value = v
        }
    }
    function setFromMouseX(px) {
        var f = (width - diameter) > 0 ? (px - diameter / 2) / (width - diameter) : 0
        f = Math.max(0, Math.min(1, f))
        var v = f * (to - from) + from
        if (f !== 0 && f !== 1 && stepSize > 0) {
            v = stepSizeOrigin + Math.round((v - stepSizeOrigin) / stepSize) * stepSize
            v = Math.max(from, Math.min(to, v))
        }
        setFromUWORD(Math.round(_clamp(v)))
    }

    onClampMinUWORDChanged: if (clampMinUWORD !== null && clampMinUWORD !== undefined && value < clampMinUWORD) setFromUWORD(clampMinUWORD)
    onClampMaxUWORDChanged: if (clampMaxUWORD !== null && clampMaxUWORD !== undefined && value > clampMaxUWORD) setFromUWORD(clampMaxUWORD)
    onHoveredChanged: if (masterControl) masterControl.childHoveredChanged(hovered)

    Connections {
        target: slider.masterControl
        ignoreUnknownSignals: true
        function onMasterRealChanged(masterValue) {
            if (slider.visible && slider.driver && slider.driver.networkValue !== masterValue)
                slider.driver.networkValue = masterValue
        }
        function onMasterActiveCleared() {
            if (slider.hovered)
                slider.masterControl.childHoveredChanged(true)
        }
    }

    // Rail: white from the left (or the centre) to the pill, grey elsewhere.
    Rectangle {
        x: 0
        width: slider.width
        height: slider.barHeight
        radius: slider.barRadiusRatio * height
        anchors.verticalCenter: parent.verticalCenter
        color: "grey"
    }
    Rectangle {
        readonly property real centre: slider.pillX + slider.diameter / 2
        readonly property real origin: slider.tickAtCentre ? slider.width / 2 : 0
        x: Math.min(origin, centre)
        width: Math.abs(centre - origin)
        height: slider.barHeight
        radius: slider.barRadiusRatio * height
        anchors.verticalCenter: parent.verticalCenter
        color: "white"
    }
    Rectangle {
        visible: slider.tickAtCentre
        width: Math.max(2, 0.07 * slider.height)
        height: slider.height
        x: (slider.width - width) / 2
        color: "grey"
    }
    Rectangle {
        objectName: "pill"
        width: slider.diameter
        height: slider.diameter
        radius: width / 2
        x: slider.pillX
        anchors.verticalCenter: parent.verticalCenter
        color: (slider.masterControl && slider.masterControl.masterActive) ? "red" : "white"
        border.width: slider.pillBorder ? 1 : 0
        border.color: "black"
    }
    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: {
            if (mouse.button === Qt.RightButton) {
                slider.setFromUWORD(37)
                slider.valueEdited()
                return
            }
            slider.forceActiveFocus()
            slider.setFromMouseX(mouse.x)
            slider.valueEdited()
        }
        onPositionChanged: {
            if (pressed && (pressedButtons & Qt.LeftButton)) {
                slider.setFromMouseX(mouse.x)
                slider.valueEdited()
            }
        }
        onWheel: slider.wheelDelta(wheel.angleDelta.y)
    }
}
