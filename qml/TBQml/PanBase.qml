import QtQuick 2.15
import QtGraphicalEffects 1.0
import UISettingsSingleton 1.0
import "PermissionBlocker.js" as PermissionBlocker

// A pan control over 60 degrees, -30 to +30.
Item {
    id: pan
    property var driver: null
    property real scaleFactor: 1.0
    property bool tftConnectable: false
    property bool enableMouseControl: false
    property bool havePermission: true
    property var popupParent: null
    readonly property real panAngle: -30 + (driver ? driver.value : 0.5) * 60
    property alias panBaseImage: base
    property real glowRadius: 20 * scaleFactor
    readonly property bool displayAsConnected: !UISettings.enableDisplayAsConnected ? false
                                             : enableMouseControl ? mouseArea.pressed
                                             : tftConnectable ? (!!driver && driver.displayAsConnected === true)
                                             : false
    property bool _glowLoaded: false

    width: 50 * scaleFactor
    height: 30 * scaleFactor

    onTftConnectableChanged: {
        if (tftConnectable || enableMouseControl)
            _glowLoaded = true
        if (!tftConnectable && driver && driver.displayAsConnected === true)
            driver.requestToggleExternalControl()
    }
    onEnableMouseControlChanged: if (enableMouseControl) _glowLoaded = true
    Component.onCompleted: if (tftConnectable || enableMouseControl) _glowLoaded = true

    Image {
        id: base
        objectName: "base"
        anchors.fill: parent
        sourceSize.width: width
        sourceSize.height: height
        source: (pan.width > 0 && pan.height > 0) ? "image://graphicsfactory/" + (pan.displayAsConnected ? "PAN_ACTIVE" : "PAN_INACTIVE") : ""
        rotation: 0
    }
    Loader {
        anchors.fill: parent
        anchors.margins: -pan.glowRadius
        active: pan._glowLoaded
        visible: pan.displayAsConnected
        sourceComponent: Image {
            sourceSize.width: width
            sourceSize.height: height
            source: (width > 0 && height > 0) ? "image://graphicsfactory/GLOW_EFFECT_PAN" : ""
        }
    }

    property real _pressX: 0
    property real _pressAngle: 0
    MouseArea {
        id: mouseArea
        anchors.fill: parent
        enabled: pan.enableMouseControl
        onPressed: {
            pan._pressX = mouse.x
            pan._pressAngle = pan.panAngle
        }
        onPositionChanged: {
            var dx = mouse.x - pan._pressX
            if (Math.abs(dx) <= 1 || !pan.driver)
                return
            var angle = Math.max(-30, Math.min(30, pan._pressAngle + dx))
            pan.driver.SetValue((angle + 30) / 60)
        }
    }
    MouseArea {
        anchors.fill: parent
        visible: !pan.havePermission
        onClicked: PermissionBlocker.show(pan.popupParent)
    }
}
