import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml 2.15
import TamarindComponents 1.0
import "qrc:/UtilMethods.js" as UtilMethods

// The one selection pop-up: the grids of a cGridSelectionTabsBackend on
// tabs, and the result protocol with its result object (gridItemChosen,
// gridItemsChosen, gridItemsChanged and the confirmation and validation
// queries). The model is held only while the pop-up is open.
TamarindPopup {
    id: selection
    property var model: null
    property bool topLevelOn: false
    property int currentTab: 0
    readonly property bool singleMode: model ? model.isSingleSelectionMode : true
    property var _pendingReport: null

    // The frame holds the largest grid below the tab header whatever the
    // backend's own figures say, as far as the window lets it: it lies in
    // the window's overlay, centred, and where the grids do not fit they
    // scroll inside the room the window leaves.
    readonly property bool hasTabs: model !== null && model.grids.count >= 2
    readonly property real gridTop: hasTabs ? tabBar.y + tabBar.height + 8 : 46
    property real largestGridWidth: 0
    property real largestGridHeight: 0
    // The grid on show: the area scrolls over it alone, so that a tab
    // narrower than the largest one has no scroll bar with nothing to show.
    property real shownGridWidth: 0
    property real shownGridHeight: 0
    function measureGrids() {
        var w = 0
        var h = 0
        var sw = 0
        var sh = 0
        for (var i = 0; i < grids.count; ++i) {
            var grid = grids.itemAt(i)
            if (grid) {
                w = Math.max(w, grid.width)
                h = Math.max(h, grid.height)
                if (grid.visible) {
                    sw = Math.max(sw, grid.width)
                    sh = Math.max(sh, grid.height)
                }
            }
        }
        largestGridWidth = w
        largestGridHeight = h
        shownGridWidth = sw
        shownGridHeight = sh
    }
    onCurrentTabChanged: {
        measureGrids()
        gridArea.contentX = Math.min(gridArea.contentX, gridArea.travelX)
        gridArea.contentY = Math.min(gridArea.contentY, gridArea.travelY)
    }

    // Room below the grids for items a user of the pop-up adds there.
    property real footerHeight: 0
    readonly property real scrollBarSize: 24
    readonly property real _roomWidth: parent ? UtilMethods.popupRoom(parent.width) : 0
    readonly property real _roomHeight: parent ? UtilMethods.popupRoom(parent.height) : 0
    readonly property real _fullWidth: Math.max(model ? model.width : 200, largestGridWidth + 20,
                                                tabBar.visible ? tabBar.tabsWidth + 20 : 0)
    readonly property real _fullHeight: Math.max((model ? model.height : 200) + 30,
                                                 gridTop + largestGridHeight + 10) + footerHeight
    readonly property bool scrollsVertically: _fullHeight > _roomHeight
    readonly property real _barWidth: scrollsVertically ? scrollBarSize + 4 : 0
    readonly property bool scrollsHorizontally: _fullWidth + _barWidth > _roomWidth
    readonly property real _barHeight: scrollsHorizontally ? scrollBarSize + 4 : 0

    parent: Overlay.overlay
    width: Math.min(_fullWidth + _barWidth, _roomWidth)
    height: Math.min(_fullHeight + _barHeight, _roomHeight)
    x: UtilMethods.popupOffset(parent ? parent.width : 0, width)
    y: UtilMethods.popupOffset(parent ? parent.height : 0, height)
    padding: 0

    background: Rectangle {
        color: TamarindEnums.background
        border.color: TamarindEnums.tintMid
        radius: TamarindEnums.formBackgroundRadius
    }

    function openSelection(interfaceObj) {
        if (!interfaceObj)
            return
        model = interfaceObj
        topLevelOn = model.topLevelChoiceActive
        currentTab = model.initialTab
        // The grids of an earlier selection may have been scrolled.
        gridArea.contentX = 0
        gridArea.contentY = 0
        open()
    }

    onClosed: {
        confirmation.close()
        refusal.close()
        model = null
    }

    function _result() { return model ? model.resultObject() : null }

    function _confirm(text, report) {
        _pendingReport = report
        confirmation.messageText = text
        confirmation.open()
    }

    function singleSelectionMade(param1, param2) {
        var result = _result()
        if (!result)
            return
        var gridType = model.gridType
        var report = function() {
            result.gridItemChosen(gridType, param1, param2)
            selection.close()
        }
        if (model.mayNeedConfirm) {
            var text = result.shouldConfirmGridItemChosen(gridType, param1, param2)
            if (text) {
                _confirm(text, report)
                return
            }
        }
        report()
    }

    function topLevelChosen() {
        var result = _result()
        if (!result)
            return
        result.gridItemChosen(model.gridType, model.topLevelChoiceParam1, model.topLevelChoiceParam2)
        close()
    }

    // The entries to report: every selected item, or in the changed-only
    // modes every item whose state changed, the top-level choice first.
    function collect() {
        var params = []
        var states = []
        var changedOnly = model.isChangedOnlyMode
        var singleParam = model.isSingleParamMode
        function take(on, initial, param1, param2) {
            if (changedOnly ? on === initial : !on)
                return
            params.push(param1)
            if (!singleParam)
                params.push(param2)
            if (changedOnly)
                states.push(on)
        }
        if (model.hasTopLevelChoice)
            take(topLevelOn, model.topLevelChoiceActive, model.topLevelChoiceParam1,
                 model.topLevelChoiceParam2)
        for (var g = 0; g < model.grids.count; ++g) {
            var items = model.grids.get(g).items
            for (var i = 0; i < items.count; ++i) {
                var item = items.get(i)
                take(item.selected, item.initialSelected, item.param1, item.param2)
            }
        }
        return { params: params, states: states }
    }

    function okPressed() {
        var result = _result()
        if (!result)
            return
        var gridType = model.gridType
        var c = collect()
        var changedOnly = model.isChangedOnlyMode
        if (model.hasValidation) {
            var refused = changedOnly ? result.validateGridItemsChanged(gridType, c.params, c.states)
                                      : result.validateGridItemsChosen(gridType, c.params)
            if (refused) {
                refusal.messageText = refused
                refusal.open()
                return
            }
        }
        var report = function() {
            if (changedOnly)
                result.gridItemsChanged(gridType, c.params, c.states)
            else
                result.gridItemsChosen(gridType, c.params)
            selection.close()
        }
        if (model.mayNeedConfirm) {
            var text = changedOnly ? result.shouldConfirmGridItemsChanged(gridType, c.params, c.states)
                                   : result.shouldConfirmGridItemsChosen(gridType, c.params)
            if (text) {
                _confirm(text, report)
                return
            }
        }
        report()
    }

    Text {
        objectName: "title"
        x: 10
        y: 8
        width: parent.width - 20 - 260
        height: 30
        text: selection.model ? selection.model.title : ""
        textFormat: Text.PlainText
        // Beside the buttons a long title ("Select Device to Assign", the
        // zone outputs' key to their marks) breaks into two lines and takes
        // a smaller font until it fits whole.
        wrapMode: Text.WordWrap
        fontSizeMode: Text.Fit
        minimumPixelSize: 10
        elide: Text.ElideRight
        color: TamarindEnums.plainBright
        font.pixelSize: 16
        verticalAlignment: Text.AlignVCenter
    }

    // Cancel (Close in single selection) at the top right, OK to its left,
    // the top-level choice left of those.
    TamarindButton {
        id: cancelButton
        objectName: "selectionCancel"
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 8
        width: 60
        height: 30
        text: selection.singleMode ? "Close" : "Cancel"
        onClicked: selection.close()
    }
    TamarindButton {
        id: okButton
        objectName: "selectionOk"
        visible: !selection.singleMode
        anchors.right: cancelButton.left
        anchors.rightMargin: 6
        y: 8
        width: 60
        height: 30
        text: "OK"
        onClicked: selection.okPressed()
    }
    TamarindButton {
        objectName: "topLevelButton"
        visible: selection.model !== null && selection.model.hasTopLevelChoice && selection.singleMode
        anchors.right: cancelButton.left
        anchors.rightMargin: 6
        y: 8
        width: 110
        height: 30
        elideText: true
        text: selection.model ? selection.model.topLevelChoice : ""
        highlighted: selection.model ? selection.model.topLevelChoiceActive : false
        onClicked: selection.topLevelChosen()
    }
    TamarindToggleButton {
        id: topLevelToggle
        objectName: "topLevelToggle"
        visible: selection.model !== null && selection.model.hasTopLevelChoice && !selection.singleMode
        anchors.right: okButton.left
        anchors.rightMargin: 6
        y: 8
        width: 110
        height: 30
        elideText: true
        text: selection.model ? selection.model.topLevelChoice : ""
        onToggled: selection.topLevelOn = ownValue
    }
    Binding {
        target: topLevelToggle
        property: "ownValue"
        value: selection.topLevelOn
    }

    TamarindTabBar {
        id: tabBar
        objectName: "tabBar"
        visible: selection.model !== null && selection.model.grids.count >= 2
        x: 10
        y: 44
        width: parent.width - 20
        // An equal share of the backend's width, as far as the bar holds
        // that many.
        readonly property real tabShare: {
            var count = Math.max(1, tabTitles.count)
            var share = selection.model ? selection.model.width / count : 120
            return Math.min(share, (width - (count - 1) * spacing) / count)
        }
        // The whole titles side by side; the bar scrolls them when the
        // window is narrower still.
        readonly property real tabsWidth: {
            var w = 0
            for (var i = 0; i < tabTitles.count; ++i) {
                var tab = tabTitles.itemAt(i)
                if (tab)
                    w += tab.implicitWidth
            }
            return w + Math.max(0, tabTitles.count - 1) * spacing
        }
        currentIndex: selection.currentTab
        onCurrentIndexChanged: selection.currentTab = currentIndex
        Repeater {
            id: tabTitles
            model: (selection.model && selection.model.grids.count >= 2) ? selection.model.grids : null
            TabButton {
                // Wide enough for the whole title, and an equal share of
                // the grids' width when that is more.
                width: Math.max(implicitWidth, tabBar.tabShare)
                leftPadding: 8
                rightPadding: 8
                contentItem: Text {
                    text: qtObject.title
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    elide: Text.ElideRight
                    color: TamarindEnums.plainBright
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    Flickable {
        id: gridArea
        objectName: "gridArea"
        x: 10
        y: selection.gridTop
        width: Math.min(selection.largestGridWidth, parent.width - 20 - selection._barWidth)
        height: Math.min(selection.largestGridHeight,
                         parent.height - y - 10 - selection._barHeight - selection.footerHeight)
        contentWidth: selection.shownGridWidth
        contentHeight: selection.shownGridHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.AutoFlickIfNeeded
        readonly property real travelX: Math.max(0, contentWidth - width)
        readonly property real travelY: Math.max(0, contentHeight - height)

        Repeater {
            id: grids
            model: selection.model ? selection.model.grids : null
            onItemAdded: selection.measureGrids()
            onItemRemoved: selection.measureGrids()
            GridSelection {
                objectName: "grid" + index
                onWidthChanged: selection.measureGrids()
                onHeightChanged: selection.measureGrids()
                onVisibleChanged: selection.measureGrids()
                visible: index === selection.currentTab || (selection.model && selection.model.grids.count < 2)
                gridObject: qtObject
                isSingleSelection: selection.singleMode
                popupParent: selection
                resultObject: selection.model ? selection.model.resultObject() : null
            }
        }
    }
    TamarindScrollBar {
        objectName: "gridScrollBar"
        visible: gridArea.travelY > 0
        x: gridArea.x + gridArea.width + 4
        y: gridArea.y
        width: selection.scrollBarSize
        height: gridArea.height
        valueSource: gridArea.travelY > 0 ? gridArea.contentY / gridArea.travelY : 0
        onClickedAbove: gridArea.contentY = Math.max(0, gridArea.contentY - 0.66 * gridArea.height)
        onClickedBelow: gridArea.contentY = Math.min(gridArea.travelY, gridArea.contentY + 0.66 * gridArea.height)
        onMoved: gridArea.contentY = value * gridArea.travelY
    }
    TamarindHorizontalScrollBar {
        id: horizontalBar
        objectName: "gridHorizontalScrollBar"
        visible: gridArea.travelX > 0
        x: gridArea.x
        y: gridArea.y + gridArea.height + 4
        width: gridArea.width
        height: selection.scrollBarSize
        onClickedLeft: gridArea.contentX = Math.max(0, gridArea.contentX - 0.66 * gridArea.width)
        onClickedRight: gridArea.contentX = Math.min(gridArea.travelX, gridArea.contentX + 0.66 * gridArea.width)
        onMoved: gridArea.contentX = value * gridArea.travelX
    }
    // The pill follows the grids except while it is dragged.
    Binding {
        target: horizontalBar
        property: "value"
        value: gridArea.travelX > 0 ? gridArea.contentX / gridArea.travelX : 0
        when: !horizontalBar.pressed
        restoreMode: Binding.RestoreNone
    }

    TamarindPopup {
        id: confirmation
        objectName: "confirmation"
        property string messageText
        parent: selection.contentItem
        // About what the selection is about: it goes with the selection.
        aboutInput: selection.aboutInput
        width: 300
        height: 160
        x: (selection.width - width) / 2
        y: (selection.height - height) / 2
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintBright }
        Text {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: confirmButtons.top
            anchors.margins: 6
            text: confirmation.messageText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        TamarindOKCancel {
            id: confirmButtons
            anchors.bottom: parent.bottom
            onOk: {
                confirmation.close()
                var report = selection._pendingReport
                selection._pendingReport = null
                if (report)
                    report()
            }
            onCancel: {
                selection._pendingReport = null
                confirmation.close()
            }
        }
    }

    TamarindPopup {
        id: refusal
        objectName: "refusal"
        property string messageText
        parent: selection.contentItem
        // About what the selection is about: it goes with the selection.
        aboutInput: selection.aboutInput
        width: 300
        height: 160
        x: (selection.width - width) / 2
        y: (selection.height - height) / 2
        background: Rectangle { color: TamarindEnums.background; border.color: TamarindEnums.tintBright }
        Text {
            anchors.fill: parent
            anchors.bottomMargin: 40
            text: refusal.messageText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        TamarindButton {
            objectName: "refusalClose"
            width: 60
            height: 30
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Close"
            onClicked: refusal.close()
        }
    }
}
