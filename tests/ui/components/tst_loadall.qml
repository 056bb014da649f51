import QtQuick 2.15

// Every component of the module and every loadable kit file is made
// offscreen without a single QML warning.
ComponentTestRoot {
    id: root
    name: "LoadAll"

    readonly property var componentTypes: ["TamarindRotary", "TamarindFader", "TamarindMeter",
        "TamarindMasterControl", "TamarindSlider", "TamarindIPEdit", "TamarindTinyFader",
        "TamarindCrosspoint", "TamarindImageButton", "TamarindTextEdit", "TamarindTextField", "TamarindValueEdit",
        "TamarindValueText", "TamarindScrollBar", "TamarindHorizontalScrollBar", "TamarindButton",
        "TamarindOKCancel", "TamarindComboBox", "TamarindColourPicker", "TamarindPopup",
        "TamarindTabBar", "TamarindToggleButton", "TamarindRadioBar", "TamarindGEQFader",
        "TamarindListBox", "TamarindAbout", "TamarindConfirmDialog", "TamarindWarningDialog"]

    function initTestCase() { testSupport.beginCountingWarnings() }
    function cleanupTestCase() { testSupport.endCountingWarnings() }

    // Kit files that need types this application does not register (module
    // TBQml 1.0 with MeterClipItem and the graph back ends, TBItems, a
    // dot-matrix driver, PEQQmlDriverWrapper): shipped, not loaded here.
    readonly property var kitExclusions: ["ClipMeter.qml", "CompGraph.qml", "PEQ.qml",
        "DotMatrixDisplay.qml", "RoutingSwitch.qml", "ValueWidget.qml",
        "TBNet/TBNetCompGraph.qml", "TBNet/TBNetPEQ.qml"]

    // The factory buttons' default styles are ones the button graphic does
    // not draw: the provider answers no image, which the image loader warns
    // about on its own thread. They load here with styles it draws.
    readonly property var kitProperties: ({
        "FactoryButton.qml": { style: "BASIC_GREY_RECT_BUTTON" },
        "FactoryButton2.qml": { styleText: "BUTTON_BASIC_RED_RECT_BUTTON" },
        "FactoryRadioButton.qml": { styleText: "BUTTON_BASIC_RED_RECT_BUTTON" }
    })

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

    function test_kitLoadsWithoutWarnings_data() {
        var rows = []
        var files = testSupport.listResources(":/qml/TBQml").concat(
            testSupport.listResources(":/qml/TBQml/TBNet").map(function(f) { return "TBNet/" + f }))
        verify(files.length >= 35 + 7)
        for (var i = 0; i < files.length; ++i) {
            if (kitExclusions.indexOf(files[i]) < 0)
                rows.push({ tag: files[i], file: files[i] })
        }
        return rows
    }
    function test_kitLoadsWithoutWarnings(d) {
        var before = testSupport.warningCount()
        var component = Qt.createComponent("qrc:/qml/TBQml/" + d.file)
        compare(component.status, Component.Ready, component.errorString())
        var object = component.createObject(root, kitProperties[d.file] || {})
        verify(object !== null)
        wait(0)
        object.destroy()
        wait(0)
        compare(testSupport.warningCount(), before)
    }

    function test_selectionPopupsLoadWithoutWarnings_data() {
        return [{ tag: "GridSelectionTabs" }, { tag: "GridSelection" }, { tag: "PopupMessage" }]
    }
    function test_selectionPopupsLoadWithoutWarnings(d) {
        var before = testSupport.warningCount()
        var component = Qt.createComponent("qrc:/qml/" + d.tag + ".qml")
        compare(component.status, Component.Ready, component.errorString())
        var object = component.createObject(root)
        verify(object !== null)
        wait(0)
        object.destroy()
        wait(0)
        compare(testSupport.warningCount(), before)
    }
}
