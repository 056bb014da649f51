import QtQuick 2.15

// A switch drawn with pictures.
Item {
    id: button
    property var driver: null
    property var masterControl: null
    property string offImage
    property string onImage
    property string offDisabledImage
    property string onDisabledImage
    property bool hovered: mouseArea.containsMouse
    property bool pressed: mouseArea.pressed
    readonly property bool value: driver ? !!driver.value : false
    property bool tinyMode: false

    implicitWidth: 30
    implicitHeight: 30

    function setValue(v) {
        if (driver)
            driver.value = v
        if (masterControl && masterControl.masterActive)
            masterControl.setBoolValue(v)
    }

    onHoveredChanged: if (masterControl) masterControl.childHoveredChanged(hovered)

    Connections {
        target: button.masterControl
        ignoreUnknownSignals: true
        function onMasterBoolChanged(masterValue) {
            if (button.visible && button.driver && button.value !== masterValue)
                button.driver.value = masterValue
        }
        function onMasterActiveCleared() {
            if (button.hovered)
                button.masterControl.childHoveredChanged(true)
        }
    }

    Image {
        anchors.fill: parent
        visible: !button.tinyMode
        source: !button.tinyMode ? (button.enabled ? (button.value ? button.onImage : button.offImage)
                                                   : (button.value ? button.onDisabledImage : button.offDisabledImage))
                                 : ""
    }
    Rectangle {
        anchors.fill: parent
        visible: button.tinyMode
        color: button.value ? "red" : "black"
    }
    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.setValue(!button.value)
    }
}
