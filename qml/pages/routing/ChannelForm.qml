import QtQuick 2.15
import QtQuick.Controls 2.15
import Tamarind 1.0
import TamarindComponents 1.0
import TamarindEnums 1.0

// The "Channels" page: inputs, zones, control groups and the input direct
// outputs under one tab bar. Other pages jump to a channel's strip through
// goToInputStrip and goToZoneStrip.
// The inputs list is made with the page; each other tab is made when it is
// first shown and then kept, so it keeps its selected channel and scroll
// position, and the preset library pop-up when it is first opened.
Item {
    id: form
    readonly property var manager: (typeof systemManager !== "undefined") ? systemManager : null
    property alias currentTab: tabs.currentIndex
    readonly property alias inputsPage: inputsForm
    readonly property var zonesPage: zonesLoader.item
    readonly property var libraryPopup: _library
    property var _library: null

    // The page of tab index, made now if it was not yet.
    function tabPage(index) {
        var loader = [null, zonesLoader, groupsLoader, directOutLoader][index]
        if (!loader)
            return index === 0 ? inputsForm : null
        if (!loader.active) {
            BusyCue.holdUntilNextFrame(pages)
            loader.active = true
        }
        return loader.item
    }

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
        selectInList(manager ? manager.zoneChannelBackendsNoRHS : null, whichZone, tabPage(1), whichTab)
    }
    function openLibraryPopup(whichInput, whichZone, whichXOver, libraryTypeA, libraryTypeB) {
        if (!_library)
            _library = libraryComponent.createObject(form)
        _library.openLibraryPopup(whichInput, whichZone, whichXOver, libraryTypeA, libraryTypeB)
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
        onCurrentIndexChanged: form.tabPage(currentIndex)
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
        Loader {
            id: zonesLoader
            anchors.fill: parent
            active: false
            visible: tabs.currentIndex === 1
            sourceComponent: ZonesForm { objectName: "zonesForm" }
        }
        Loader {
            id: groupsLoader
            anchors.fill: parent
            active: false
            visible: tabs.currentIndex === 2
            sourceComponent: GroupsForm { objectName: "groupsForm" }
        }
        Loader {
            id: directOutLoader
            anchors.centerIn: parent
            active: false
            visible: tabs.currentIndex === 3
            sourceComponent: DirectOutForm { objectName: "directOutForm" }
        }
    }

    Component {
        id: libraryComponent
        LibraryPopup {
            objectName: "channelLibraryPopup"
            width: 550
            height: 600
        }
    }
}
