import QtQuick 2.15
import QtQuick.Controls 2.15
import TamarindComponents 1.0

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
    // backend's own figures say.
    readonly property bool hasTabs: model !== null && model.grids.count >= 2
    readonly property real gridTop: hasTabs ? tabBar.y + tabBar.height + 8 : 46
    property real largestGridWidth: 0
    property real largestGridHeight: 0
    function measureGrids() {
        var w = 0
        var h = 0
        for (var i = 0; i < grids.count; ++i) {
            var grid = grids.itemAt(i)
            if (grid) {
                w = Math.max(w, grid.width)
                h = Math.max(h, grid.height)
            }
        }
        largestGridWidth = w
        largestGridHeight = h
    }

    width: Math.max(model ? model.width : 200, largestGridWidth + 20)
    height: Math.max((model ? model.height : 200) + 30, gridTop + largestGridHeight + 10)
    x: parent ? Math.max(0, (parent.width - width) / 2) : 0
    y: parent ? Math.max(0, (parent.height - height) / 2) : 0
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
        currentIndex: selection.currentTab
        onCurrentIndexChanged: selection.currentTab = currentIndex
        Repeater {
            model: (selection.model && selection.model.grids.count >= 2) ? selection.model.grids : null
            TabButton {
                width: selection.model ? selection.model.width / Math.max(1, selection.model.grids.count) : 120
                // The 14-px labels of the dialogs, smaller still where a
                // tab is too narrow for its whole title.
                contentItem: Text {
                    text: qtObject.title
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9
                    elide: Text.ElideRight
                    color: TamarindEnums.plainBright
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    Repeater {
        id: grids
        model: selection.model ? selection.model.grids : null
        onItemAdded: selection.measureGrids()
        onItemRemoved: selection.measureGrids()
        GridSelection {
            objectName: "grid" + index
            x: 10
            y: selection.gridTop
            onWidthChanged: selection.measureGrids()
            onHeightChanged: selection.measureGrids()
            visible: index === selection.currentTab || (selection.model && selection.model.grids.count < 2)
            gridObject: qtObject
            isSingleSelection: selection.singleMode
            popupParent: selection
            resultObject: selection.model ? selection.model.resultObject() : null
        }
    }

    TamarindPopup {
        id: confirmation
        objectName: "confirmation"
        property string messageText
        parent: selection.contentItem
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
