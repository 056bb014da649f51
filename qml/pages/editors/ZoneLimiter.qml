import QtQuick 2.15
import TamarindComponents 1.0

// A zone's own limiter on a rounded panel.
Rectangle {
    id: panel
    property var zoneChannelBackend: null
    radius: TamarindEnums.formBackgroundRadius
    color: TamarindEnums.formBackground
    width: form.width + 40
    height: form.height + 40

    LimiterForm {
        id: form
        anchors.centerIn: parent
        backend: (panel.zoneChannelBackend && panel.zoneChannelBackend.limiterBackend) ? panel.zoneChannelBackend.limiterBackend : null
    }
}
