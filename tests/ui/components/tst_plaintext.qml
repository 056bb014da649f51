import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.2
import TamarindComponents 1.0
import "qrc:/qml" as Shared
import "qrc:/qml/TBQml"

// Caller strings (unit, channel, track names, event texts) are shown as
// plain text: every Text below a text-bearing component is PlainText and
// shows a label with markup literally.
ComponentTestRoot {
    id: root
    name: "PlainText"

    readonly property string label: "<b>x</b><img src=\"x.png\">"

    // Every Text item below item, popups' contents included.
    function texts(item, found) {
        if (!item)
            return found
        if (item.contentItem && item.contentItem !== item && item.opened !== undefined)
            texts(item.contentItem, found)
        if (item.textFormat !== undefined && item.lineCount !== undefined)
            found.push(item)
        var children = item.children || []
        for (var i = 0; i < children.length; ++i)
            texts(children[i], found)
        return found
    }

    function checkTexts(item) {
        var found = texts(item, [])
        var literal = 0
        for (var i = 0; i < found.length; ++i) {
            compare(found[i].textFormat, Text.PlainText, "Text showing '" + found[i].text + "'")
            if (found[i].text === label)
                ++literal
        }
        verify(literal > 0, "the label is shown")
    }

    Component { id: button; TamarindButton { text: root.label } }
    Component { id: toggle; TamarindToggleButton { text: root.label } }
    Component { id: radioBar; TamarindRadioBar { width: 200; height: 30; model: [root.label, "b"] } }
    Component { id: textEdit; TamarindTextEdit { label: root.label; invalidWarning: root.label; invalid: true } }
    Component { id: ipEdit; TamarindIPEdit { label: root.label } }
    Component { id: kitButton; Button { buttonName: root.label } }
    Component { id: kitRadio; RadioButton { buttonName: root.label } }
    Component { id: factoryButton; FactoryButton { text: root.label; style: "BASIC_GREY_RECT_BUTTON" } }
    Component { id: tab; Tab { tabName: root.label; subtitle: root.label } }
    Component { id: tabBar; TabBar { tabNameList: [root.label] } }
    Component { id: listItem; ListItem { itemDescription: root.label } }
    Component { id: panel; Panel { width: 100; height: 50; title: root.label } }
    Component { id: labelledRotary; LabelledRotary { textLabelAlias.text: root.label } }
    Component { id: listWidget; ListSelectionWidget { driver: ({ currentDescription: root.label }) } }

    function test_components_data() {
        return [
            { tag: "TamarindButton", component: button },
            { tag: "TamarindToggleButton", component: toggle },
            { tag: "TamarindRadioBar", component: radioBar },
            { tag: "TamarindTextEdit", component: textEdit },
            { tag: "TamarindIPEdit", component: ipEdit },
            { tag: "Button", component: kitButton },
            { tag: "RadioButton", component: kitRadio },
            { tag: "FactoryButton", component: factoryButton },
            { tag: "Tab", component: tab },
            { tag: "TabBar", component: tabBar },
            { tag: "ListItem", component: listItem },
            { tag: "Panel", component: panel },
            { tag: "LabelledRotary", component: labelledRotary },
            { tag: "ListSelectionWidget", component: listWidget }
        ]
    }
    function test_components(d) {
        var object = d.component.createObject(root)
        verify(object)
        checkTexts(object)
        object.destroy()
    }

    TamarindComboBox { id: combo; x: 10; y: 10; width: 120; height: 30 }
    function test_comboBoxAndItsEntries() {
        combo.model = [label, "other"]
        combo.currentIndex = 0
        checkTexts(combo)
        combo.prepAndOpen()
        tryCompare(combo.comboPopup, "opened", true, 60000)
        checkTexts(combo.comboPopup)
        combo.comboPopup.close()
        tryCompare(combo.comboPopup, "visible", false, 60000)
    }

    TamarindConfirmDialog { id: confirm }
    TamarindWarningDialog { id: warning }
    function test_dialogs() {
        confirm.messageText = label
        confirm.open()
        tryCompare(confirm, "opened", true, 60000)
        checkTexts(confirm)
        confirm.close()
        tryCompare(confirm, "visible", false, 60000)
        warning.messageText = label
        warning.open()
        tryCompare(warning, "opened", true, 60000)
        checkTexts(warning)
        warning.close()
        tryCompare(warning, "visible", false, 60000)
    }

    Shared.GridSelectionTabs { id: selection }
    QtObject { id: result }
    function test_selectionPopup() {
        var grid = { title: label, columns: 2, items: [{ text: label, param1: 1 }, { text: "b", param1: 2 }] }
        selection.openSelection(testSupport.makeSelection({
            mode: 1, title: label, topLevelChoice: label, grids: [grid, grid] }, result))
        tryCompare(selection, "opened", true, 60000)
        checkTexts(selection)
        selection.close()
        tryCompare(selection, "visible", false, 60000)
    }
}
