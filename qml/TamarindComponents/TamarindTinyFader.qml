import QtQuick 2.15

// A gain drawn in a grid cell; it takes no mouse input of its own.
Item {
    id: fader
    property var driver: null
    property var masterControl: null
    readonly property real value: driver ? driver.value : 0
    property bool hovered: false
    property bool pressed: false
    readonly property bool pressedOrHovered: pressed || hovered
    property bool showFader: false
    property bool tinyMode: false
    readonly property bool zerodB: driver ? driver.valueUWORD === 0x8000 : true
    readonly property bool plusdB: driver ? driver.valueUWORD > 0x8000 : false
    readonly property bool minusInfdB: value === 0
    property real faderMargin: width * 4 / 36
    property real stepSize: 5 / 70

    implicitWidth: 36
    implicitHeight: 36

    function setDriverValue(v) {
        if (!driver)
            return
        driver.value = v
        if (masterControl && masterControl.masterActive)
            masterControl.setRealValue(v)
    }
    function setToZerodB() {
        if (driver)
            driver.valueUWORD = 0x8000
    }
    function setToMinusInfdB() { setDriverValue(0) }
    function setFromMouseY(y) {
        var travel = height - 2 * faderMargin
        var f = travel > 0 ? 1 - (y - faderMargin) / travel : 0
        f = Math.max(0, Math.min(1, f))
        if (stepSize > 0)
            f = Math.max(0, Math.min(1, Math.round(f / stepSize) * stepSize))
        setDriverValue(f)
    }

    Connections {
        target: fader.masterControl
        ignoreUnknownSignals: true
        function onMasterRealChanged(masterValue) {
            if (fader.visible && fader.driver && fader.driver.value !== masterValue)
                fader.driver.value = masterValue
        }
    }

    Image {
        anchors.fill: parent
        visible: !fader.tinyMode
        source: visible ? (fader.showFader ? "qrc:/Icons/Cell_Box_Fader.png" : "qrc:/Icons/Cell_Box.png") : ""
    }
    Image {
        visible: !fader.tinyMode && !fader.showFader && !fader.minusInfdB
        source: visible ? (fader.zerodB ? "qrc:/Icons/Tick.png" : "qrc:/Icons/Tick_Red.png") : ""
        width: fader.width * 20 / 36
        height: fader.height * 20 / 36
        anchors.centerIn: parent
    }
    Image {
        visible: !fader.tinyMode && fader.showFader
        source: visible ? (fader.zerodB ? "qrc:/Icons/Fader_Green.png"
                                        : fader.minusInfdB ? "qrc:/Icons/Fader_Grey.png" : "qrc:/Icons/Fader_Red.png") : ""
        width: fader.width * 16 / 36
        height: fader.height * 8 / 36
        x: (fader.width - width) / 2
        y: fader.faderMargin + (1 - fader.value) * (fader.height - 2 * fader.faderMargin) - height / 2
    }
    Rectangle {
        anchors.fill: parent
        visible: fader.tinyMode
        color: fader.zerodB ? "green" : fader.minusInfdB ? "black" : fader.plusdB ? "lightblue" : "yellow"
    }
    Rectangle {
        anchors.fill: parent
        visible: fader.masterControl !== null && fader.masterControl.masterActive
        color: "red"
        opacity: 0.5
    }
}
