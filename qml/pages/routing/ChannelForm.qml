import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0
import TamarindEnums 1.0

// The "Channels" page: inputs, zones, control groups and the input direct
// outputs under one tab bar. Other pages jump to a channel's strip through
// goToInputStrip and goToZoneStrip.
Item {
    id: form
    readonly property var manager: (typeof systemManager !== "undefined") ? systemManager : null
    property alias currentTab: tabs.currentIndex
    readonly property alias inputsPage: inputsForm
    readonly property alias zonesPage: zonesForm
    readonly property alias libraryPopup: library

    function selectInList(list, channel, page, whichTab) {
        if (!list)
            return
        for (var i = 0; i < list.length; ++i) {
            if (list[i] && list[i].channelNumber === channel) {
                page.selectStrip(i, whichTab)
                return
            }
        }
    }
    function goToInputStrip(whichInput, whichTab) {
        tabs.currentIndex = 0
        selectInList(manager ? manager.inputChannelBackendsNoRHS : null, whichInput, inputsForm, whichTab)
    }
    function goToZoneStrip(whichZone, whichTab) {
        tabs.currentIndex = 1
        selectInList(manager ? manager.zoneChannelBackendsNoRHS : null, whichZone, zonesForm, whichTab)
    }
    function openLibraryPopup(whichInput, whichZone, whichXOver, libraryTypeA, libraryTypeB) {
        library.openLibraryPopup(whichInput, whichZone, whichXOver, libraryTypeA, libraryTypeB)
    }

    Connections {
        target: form.manager
        function onConnectionStatusChanged() { tabs.currentIndex = 0 }
    }

    TamarindTabBar {
        id: tabs
        objectName: "channelTabBar"
        width: parent.width
        font.pixelSize: 16
        TabButton { objectName: "inputsTab"; text: "Inputs" }
        TabButton { objectName: "zonesTab"; text: "Zones" }
        TabButton { objectName: "groupsTab"; text: "Control Groups" }
        TabButton { objectName: "directOutsTab"; text: "I/P Direct Outs" }
    }

    Item {
        id: pages
        anchors.top: tabs.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        InputsForm {
            id: inputsForm
            objectName: "inputsForm"
            anchors.fill: parent
            visible: tabs.currentIndex === 0
            onOpenLibraryRequested: form.openLibraryPopup(whichInput, whichZone, whichXOver, libraryTypeA, libraryTypeB)
        }
        ZonesForm {
            id: zonesForm
            objectName: "zonesForm"
            anchors.fill: parent
            visible: tabs.currentIndex === 1
        }
        GroupsForm {
            objectName: "groupsForm"
            anchors.fill: parent
            visible: tabs.currentIndex === 2
        }
        DirectOutForm {
            objectName: "directOutForm"
            anchors.centerIn: parent
            visible: tabs.currentIndex === 3
        }
    }

    LibraryPopup {
        id: library
        objectName: "channelLibraryPopup"
        width: 550
        height: 600
    }
}
