import QtQuick 2.15
import "PermissionBlocker.js" as PermissionBlocker

// The closed list control: the driver's current description and a handle;
// a click opens its ListSelectionPopup, made in popupParent.
Item {
    id: widget
    property var driver: null
    property var popupParent: null
    property var popup: null
    property bool mouseEnabled: true
    property bool havePermission: true
    property real scaleFactor: 1.0
    property bool fixedWidth: false
    property color textColour: "#d1d3d4"

    height: 30 * scaleFactor
    width: (!fixedWidth && popup) ? popup.boxWidth : 100 * scaleFactor

    function close() {
        if (popup)
            popup.visible = false
    }

    onPopupParentChanged: {
        if (!popupParent)
            return
        if (popup) {
            popup.parent = popupParent
            return
        }
        var component = Qt.createComponent("ListSelectionPopup.qml")
        var incubator = component.incubateObject(popupParent, {
            driver: widget.driver, scaleFactor: widget.scaleFactor,
            width: popupParent.width, height: popupParent.height })
        if (!incubator)
            return
        function ready(status) {
            if (status === Component.Ready) {
                widget.popup = incubator.object
                widget.popup.anchors.fill = widget.popupParent
            }
        }
        if (incubator.status !== Component.Ready)
            incubator.onStatusChanged = ready
        else
            ready(Component.Ready)
    }
    onVisibleChanged: if (!visible) close()
    onMouseEnabledChanged: if (!mouseEnabled) close()

    Image {
        anchors.fill: parent
        visible: widget.popup !== null
        sourceSize.width: width
        sourceSize.height: height
        source: (widget.popup && width > 0 && height > 0)
                ? "image://graphicsfactory/LIST_SELECTION" + (widget.enabled ? "" : "*DISABLED") : ""
    }
    Image {
        visible: widget.popup !== null
        anchors.right: parent.right
        width: parent.height
        height: parent.height
        sourceSize.width: width
        sourceSize.height: height
        source: (widget.popup && height > 0)
                ? "image://graphicsfactory/LIST_SELECTION_HANDLE" + (widget.enabled ? "" : "*DISABLED") : ""
    }
    Text {
        objectName: "label"
        anchors.fill: parent
        anchors.leftMargin: 8 * widget.scaleFactor
        anchors.rightMargin: parent.height
        text: widget.driver ? widget.driver.currentDescription : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: widget.textColour
        font.family: "Arial"
        font.pointSize: 12 * ((typeof _fontScalingFactor !== "undefined") ? _fontScalingFactor : 1.0)
        verticalAlignment: Text.AlignVCenter
    }
    MouseArea {
        anchors.fill: parent
        enabled: widget.mouseEnabled
        onClicked: if (widget.popup) widget.popup.visible = true
    }
    MouseArea {
        anchors.fill: parent
        visible: !widget.havePermission
        onClicked: PermissionBlocker.show(widget.popupParent)
    }
}
