import QtQuick 2.15

// Every component of the module and every loadable kit file is made
// offscreen without a single QML warning.
ComponentTestRoot {
    id: root
    name: "LoadAll"

    readonly property var componentTypes: ["TamarindRotary", "TamarindFader", "TamarindMeter",
        "TamarindMasterControl", "TamarindSlider", "TamarindIPEdit", "TamarindTinyFader",
        "TamarindCrosspoint", "TamarindImageButton", "TamarindTextEdit", "TamarindValueEdit",
        "TamarindValueText", "TamarindScrollBar", "TamarindHorizontalScrollBar", "TamarindButton",
        "TamarindOKCancel", "TamarindComboBox", "TamarindColourPicker", "TamarindPopup",
        "TamarindTabBar", "TamarindToggleButton", "TamarindRadioBar", "TamarindGEQFader",
        "TamarindListBox", "TamarindAbout", "TamarindConfirmDialog", "TamarindWarningDialog"]

    function initTestCase() { testSupport.beginCountingWarnings() }
    function cleanupTestCase() { testSupport.endCountingWarnings() }

    function test_qmldirListsTheTypesInOrder() {
        var lines = testSupport.readResource(":/TamarindComponents/qmldir").split("\n").filter(function(l) {
            return l.trim().length > 0
        })
        compare(lines[0], "module TamarindComponents")
        compare(lines[1], "singleton TamarindEnums 1.0 TamarindEnums.qml")
        compare(lines.length, 2 + componentTypes.length)
        for (var i = 0; i < componentTypes.length; ++i)
            compare(lines[i + 2], componentTypes[i] + " 1.0 " + componentTypes[i] + ".qml")
    }

    function test_componentsLoadWithoutWarnings_data() {
        return componentTypes.map(function(t) { return { tag: t, type: t } })
    }
    function test_componentsLoadWithoutWarnings(d) {
        var before = testSupport.warningCount()
        var object = Qt.createQmlObject("import TamarindComponents 1.0\n" + d.type + " {}", root, d.type)
        verify(object !== null)
        wait(0)
        object.destroy()
        wait(0)
        compare(testSupport.warningCount(), before)
    }
}
