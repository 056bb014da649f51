import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

// The I/O patch page: the kind of grid (zones, input direct outputs,
// monitor outputs, input channels or tie lines), the kind of source or
// output it shows, and the grid itself. A header click opens the header's
// pop-up when the header is a source or an output.
Item {
    id: ioForm
    objectName: "ioForm"

    readonly property var manager: (typeof systemManager !== "undefined") ? systemManager : null
    property var interfaceObject: manager && manager.connectedToUnit ? manager.ioGrid : null
    readonly property bool debugApp: manager ? !!manager.isDebugApp : false

    property bool tieLineMode: false
    // 0 zones, 1 input channels, 2 direct outputs, 3 monitor outputs.
    property int channelType: 0
    property int zoneTargetType: 0
    property int inputSourceType: 0
    property int directOutTargetType: 0
    property int listenTargetType: 0
    property int tieLineSourceType: 0
    property int tieLineTargetType: 0

    readonly property var zoneTargetTypes: debugApp ? ["Local Outputs", "Serial I/O", "Tandem", "I/O Port", "AEC"]
                                                    : ["Local Outputs", "Tandem", "I/O Port"]
    readonly property var zoneTopTitles: debugApp ? ["Local Outputs", "iMX6 Inputs", "Tandem Outputs", "I/O Port Outputs", "AEC-I"]
                                                  : ["Local Outputs", "Tandem Outputs", "I/O Port Outputs"]
    readonly property var directOutTargetTypes: zoneTargetTypes
    readonly property var directOutTopTitles: zoneTopTitles
    readonly property var inputSourceTypes: debugApp ? ["Local Inputs", "Serial I/O", "Tandem", "I/O Port", "SigGen", "AEC"]
                                                     : ["Local Inputs", "Serial I/O", "Tandem", "I/O Port", "SigGen"]
    readonly property var inputTopTitles: debugApp ? ["Local Inputs", "Playback", "Tandem Inputs", "I/O Port Inputs", "SigGen", "AEC-O"]
                                                   : ["Local Inputs", "Playback", "Tandem Inputs", "I/O Port Inputs", "SigGen"]
    readonly property var listenTargetTypes: debugApp ? ["Local Outputs", "Serial I/O", "Tandem", "I/O Port"]
                                                      : ["Local Outputs", "Tandem", "I/O Port"]
    readonly property var listenTopTitles: debugApp ? ["Local Outputs", "Playback", "Tandem Outputs", "I/O Port Outputs"]
                                                    : ["Local Outputs", "Tandem Outputs", "I/O Port Outputs"]

    // The exclusive type buttons, in order, and what each selects.
    readonly property var typeNames: ["Zones", "I/P Direct Outs", "Monitor Outs", "Input Channels", "Tie Lines"]
    readonly property int currentTypeButton: tieLineMode ? 4 : channelType === 0 ? 0 : channelType === 2 ? 1
                                                                                 : channelType === 3 ? 2 : 3

    function chooseType(button) {
        tieLineMode = button === 4
        if (button === 0) channelType = 0
        else if (button === 1) channelType = 2
        else if (button === 2) channelType = 3
        else if (button === 3) channelType = 1
    }

    function setGrid() {
        grid.resetOrigin()
        var backend = interfaceObject
        if (tieLineMode) {
            grid.topAxisLabel = inputTopTitles[tieLineSourceType]
            grid.leftAxisLabel = zoneTopTitles[tieLineTargetType]
            if (backend) backend.setForTieLine(inputSourceTypes[tieLineSourceType], zoneTargetTypes[tieLineTargetType])
        } else if (channelType === 0) {
            grid.topAxisLabel = zoneTopTitles[zoneTargetType]
            grid.leftAxisLabel = "Zones"
            if (backend) backend.setForZone(zoneTargetTypes[zoneTargetType])
        } else if (channelType === 1) {
            grid.topAxisLabel = inputTopTitles[inputSourceType]
            grid.leftAxisLabel = "Input Channels"
            if (backend) backend.setForInput(inputSourceTypes[inputSourceType])
        } else if (channelType === 2) {
            grid.topAxisLabel = directOutTopTitles[directOutTargetType]
            grid.leftAxisLabel = "I/P Direct Outs"
            if (backend) backend.setForDirectOut(directOutTargetTypes[directOutTargetType])
        } else {
            grid.topAxisLabel = listenTopTitles[listenTargetType]
            grid.leftAxisLabel = "Monitor Outs"
            if (backend) backend.setForListenOut(listenTargetTypes[listenTargetType])
        }
    }
    function writeShowing() {
        if (interfaceObject)
            interfaceObject.showing = visible
    }
    function openHeaderPopup(item) {
        if (item && ioPopup.configure(item.audioSourceType, item.audioSourceChannel, item.patchType, item.patchChannel))
            ioPopup.open()
    }

    Component.onCompleted: { setGrid(); writeShowing() }
    onInterfaceObjectChanged: { setGrid(); writeShowing() }
    onTieLineModeChanged: setGrid()
    onChannelTypeChanged: setGrid()
    onZoneTargetTypeChanged: setGrid()
    onInputSourceTypeChanged: setGrid()
    onDirectOutTargetTypeChanged: setGrid()
    onListenTargetTypeChanged: setGrid()
    onTieLineSourceTypeChanged: setGrid()
    onTieLineTargetTypeChanged: setGrid()
    onVisibleChanged: writeShowing()

    Text {
        id: title
        x: 10; y: 6
        text: "I/O"
        color: TamarindEnums.plainBright
        font.pixelSize: 22
    }
    Text {
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 10
        text: "Shift-drag for line assign\n"
        color: TamarindEnums.plainBright
        font.pixelSize: 13
    }

    Row {
        id: typeRow
        objectName: "ioTypeRow"
        x: 10
        anchors.top: title.bottom
        anchors.topMargin: 6
        spacing: 6
        Repeater {
            model: ioForm.typeNames
            delegate: TamarindButton {
                objectName: "ioType_" + index
                width: 130; height: 32
                text: modelData
                highlighted: index === ioForm.currentTypeButton
                onClicked: ioForm.chooseType(index)
            }
        }
    }

    // One selection row: a caption and one exclusive button per title.
    component SelectionRow: Row {
        id: row
        property string caption
        property var titles: []
        property int current: 0
        property string namePrefix
        signal chosen(int index)
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: 170
            text: row.caption
            color: TamarindEnums.plainBright
            font.pixelSize: 14
        }
        Repeater {
            model: row.titles
            delegate: TamarindButton {
                objectName: row.namePrefix + index
                width: 130; height: 30
                text: modelData
                highlighted: index === row.current
                onClicked: row.chosen(index)
            }
        }
    }

    Column {
        id: selections
        x: 10
        anchors.top: typeRow.bottom
        anchors.topMargin: 6
        spacing: 4
        SelectionRow {
            objectName: "zoneTargetRow"
            visible: !ioForm.tieLineMode && ioForm.channelType === 0
            caption: "Zone Target: "
            titles: ioForm.zoneTopTitles
            namePrefix: "zoneTarget_"
            current: ioForm.zoneTargetType
            onChosen: ioForm.zoneTargetType = index
        }
        SelectionRow {
            objectName: "directOutTargetRow"
            visible: !ioForm.tieLineMode && ioForm.channelType === 2
            caption: "I/P Direct Out Target: "
            titles: ioForm.directOutTopTitles
            namePrefix: "directOutTarget_"
            current: ioForm.directOutTargetType
            onChosen: ioForm.directOutTargetType = index
        }
        SelectionRow {
            objectName: "listenTargetRow"
            visible: !ioForm.tieLineMode && ioForm.channelType === 3
            caption: "Monitor Target: "
            titles: ioForm.listenTopTitles
            namePrefix: "listenTarget_"
            current: ioForm.listenTargetType
            onChosen: ioForm.listenTargetType = index
        }
        SelectionRow {
            objectName: "inputSourceRow"
            visible: !ioForm.tieLineMode && ioForm.channelType === 1
            caption: "Input Source: "
            titles: ioForm.inputTopTitles
            namePrefix: "inputSource_"
            current: ioForm.inputSourceType
            onChosen: ioForm.inputSourceType = index
        }
        SelectionRow {
            objectName: "tieLineSourceRow"
            visible: ioForm.tieLineMode
            caption: "Source: "
            titles: ioForm.inputTopTitles
            namePrefix: "tieLineSource_"
            current: ioForm.tieLineSourceType
            onChosen: ioForm.tieLineSourceType = index
        }
        SelectionRow {
            objectName: "tieLineTargetRow"
            visible: ioForm.tieLineMode
            caption: "Target: "
            titles: ioForm.zoneTopTitles
            namePrefix: "tieLineTarget_"
            current: ioForm.tieLineTargetType
            onChosen: ioForm.tieLineTargetType = index
        }
    }

    GridControl {
        id: grid
        objectName: "ioGridControl"
        anchors.top: selections.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        interfaceObject: ioForm.interfaceObject
        onClickedTopAxis: ioForm.openHeaderPopup(interfaceObject ? interfaceObject.topAxis.get(column) : null)
        onClickedLeftAxis: ioForm.openHeaderPopup(interfaceObject ? interfaceObject.leftAxis.get(row) : null)

        IOPopup { id: ioPopup }
    }
}
