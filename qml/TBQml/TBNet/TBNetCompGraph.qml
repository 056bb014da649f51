import QtQuick 2.15
import TBDrivers 1.0
import TBQml 1.0
import "qrc:/qml/TBQml"
import "qrc:/Gains.js" as Gains
import "qrc:/UtilMethods.js" as UtilMethods

// The compressor graph made live by five drivers of its own.
CompGraph {
    id: graph
    property alias thresholdDriverAlias: thresholdDriver
    property alias gainDriverAlias: makeupGainDriver
    property alias ratioDriverAlias: ratioDriver
    property alias bypassDriverAlias: bypassDriver
    property alias kneeDriverAlias: kneeDriver

    threshold: UtilMethods.uwordToGain(thresholdDriver.network_value) / 256
    gain: UtilMethods.uwordToGain(makeupGainDriver.network_value) / 256
    ratio: Math.floor(ratioDriver.network_value / 256)
    bypass: !bypassDriver.value
    knee: kneeDriver.value

    QtSignalSlotContinuousControllerDriver { id: thresholdDriver; objectName: "thresholdDriver" }
    QtSignalSlotContinuousControllerDriver { id: makeupGainDriver; objectName: "makeupGainDriver" }
    QtSignalSlotContinuousControllerDriver { id: ratioDriver; objectName: "ratioDriver" }
    QtSignalSlotSwitchDriver { id: bypassDriver; objectName: "bypassDriver" }
    QtSignalSlotSwitchDriver { id: kneeDriver; objectName: "kneeDriver" }

    Component.onCompleted: {
        thresholdDriver.setRange(UtilMethods.gainToUWORD(backend.minimumThreshold * 256),
                                 UtilMethods.gainToUWORD(backend.maximumThreshold * 256), false)
        makeupGainDriver.setRange(UtilMethods.gainToUWORD(backend.minimumMakeupGain * 256),
                                  UtilMethods.gainToUWORD(backend.maximumMakeupGain * 256), false)
        ratioDriver.setRange(0, ratios.length * 256, false)
    }
    onRatiosChanged: ratioDriver.setRange(0, ratios.length * 256, false)
}
