import QtQuick 2.15
import QtTest 1.2
import TamarindComponents 1.0

// Buttons (a toggle's text contrast among them), choices, pop-ups, the
// address field and the list box.
ComponentTestRoot {
    id: root
    name: "ButtonsAndLists"

    TamarindButton { id: repeater; x: 0; y: 0; width: 80; height: 30; repeat: true }
    TamarindButton { id: first; x: 100; y: 0; width: 80; height: 30 }
    TamarindButton { id: second; x: 200; y: 0; width: 80; height: 30 }
    TamarindComboBox { id: combo; x: 300; y: 0; width: 100; height: 30 }
    TamarindToggleButton { id: toggle; x: 0; y: 50; width: 80; height: 30; text: "IN" }
    TamarindPopup { id: popup; x: 10; y: 100; width: 100; height: 100 }
    TamarindFader { id: menuFader; x: 650; y: 300 }
    TamarindIPEdit { id: ip; x: 0; y: 300 }
    TamarindListBox {
        id: list
        x: 400
        y: 100
        width: 200
        height: 200
        delegate: Text { height: 20; text: modelData; textFormat: Text.PlainText; color: "white" }
    }

    // What a pop-up's scale and opacity went through while it was watched.
    property var scales: []
    property var opacities: []
    Connections {
        id: transitionWatch
        target: null
        function onScaleChanged() { root.scales.push(transitionWatch.target.scale) }
        function onOpacityChanged() { root.opacities.push(transitionWatch.target.opacity) }
    }

    SignalSpy { id: holds; target: repeater; signalName: "pressAndHold" }
    SignalSpy { id: activated; target: combo; signalName: "activated" }
    SignalSpy { id: bySource; target: combo; signalName: "activatedBySource" }

    // When each repeat came, in ms after the press; a loaded machine may
    // run late, so the count is awaited as a lower bound.
    property var holdTimes: []
    Connections {
        target: repeater
        function onPressAndHold() { root.holdTimes.push(Date.now()) }
    }

    function test_repeatButton() {
        holds.clear()
        holdTimes = []
        var start = Date.now()
        mousePress(repeater)
        tryVerify(function() { return holds.count >= 4 }, 60000)
        mouseRelease(repeater)
        var count = holds.count
        verify(holdTimes[0] - start >= 990, "first repeat came after " + (holdTimes[0] - start) + " ms")
        verify(holdTimes[3] - start >= 1290, "fourth repeat came after " + (holdTimes[3] - start) + " ms")
        // None after the release.
        wait(300)
        compare(holds.count, count)
    }

    function test_oneHoveredAndPressedComponent() {
        // Offscreen windows get no hover events; enter the button directly.
        first._setHovered(true)
        compare(root.tamarindHoveredComponent, first)
        // Another window's button takes the hover.
        root.tamarindComponentSetHovered(second)
        verify(!first.isHovered)
        mouseMove(root, 790, 590)
        mousePress(first)
        verify(first.isPressed)
        compare(root.tamarindPressedComponent, first)
        first.visible = false
        verify(!first.isPressed)
        compare(root.tamarindPressedComponent, null)
        first.visible = true
        mouseRelease(root, 790, 590)
    }

    function test_comboIndexFromSource() {
        combo.model = ["a", "b", "c"]
        combo.currentIndex = 1
        activated.clear()
        bySource.clear()
        combo.currentIndexSource = 1
        compare(bySource.count, 0)
        combo.currentIndexSource = 2
        compare(combo.currentIndex, 2)
        compare(bySource.count, 1)
        compare(activated.count, 0)
    }

    function test_comboGridShrinks_data() {
        return [
            { tag: "fits", window: 600, itemHeight: 30 },
            // Four rows and the 1-px frame above and below them in 100 px.
            { tag: "short window", window: 100, itemHeight: 24.5 },
            { tag: "no further than half", window: 20, itemHeight: 15 }
        ]
    }
    function test_comboGridShrinks(d) {
        root.windowHeight = d.window
        combo.model = combo.integerModel(24)
        combo.columns = 6
        combo.prepAndOpen()
        compare(combo._rows(), 4)
        compare(combo._popupItemHeight, d.itemHeight)
        combo.comboPopup.close()
        tryCompare(combo.comboPopup, "visible", false, 60000)
        root.windowHeight = 600
    }

    // Three entries of 30 px in a 1-px frame: a pop-up 92 high.
    function test_comboPlacement_data() {
        return [
            { tag: "down", direction: TamarindEnums.Down, boxY: 300, y: 0 },
            { tag: "up", direction: TamarindEnums.Up, boxY: 300, y: 30 - 92 },
            { tag: "centre", direction: TamarindEnums.Centre, boxY: 300, y: (30 - 92) / 2 },
            { tag: "down at the bottom moves up", direction: TamarindEnums.Down, boxY: 580, y: 600 - 580 - 92 },
            { tag: "up at the top moves down", direction: TamarindEnums.Up, boxY: 0, y: 0 }
        ]
    }
    function test_comboPlacement(d) {
        combo.y = d.boxY
        combo.model = ["a", "b", "c"]
        combo.columns = 1
        combo.popupDirection = d.direction
        combo.prepAndOpen()
        compare(combo.comboPopup.y, d.y)
        compare(combo.comboPopup.height, 92)
        combo.comboPopup.close()
        tryCompare(combo.comboPopup, "visible", false, 60000)
        combo.popupDirection = TamarindEnums.Down
        combo.y = 0
    }

    // A toggle's text reads on its fill (contrast 4.5 or more) whether lit
    // or not, hovered or not: the lit fills of the pages (the theme's cyan,
    // yellow for polarity, green, the pad's green, the mute red with white
    // text, as the phantom power's too; pure red with dark text).
    function test_toggleTextReads_data() {
        var rows = []
        var lit = [["cyan", TamarindEnums.tintBright, false], ["yellow", "yellow", false],
                   ["green", "#00ff00", false], ["pad green", TamarindEnums.padGreen, false],
                   ["mute red", TamarindEnums.muteRed, true], ["red", "red", false]]
        for (var i = 0; i < lit.length; ++i) {
            for (var hovered = 0; hovered < 2; ++hovered) {
                rows.push({ tag: "lit " + lit[i][0] + (hovered ? ", hovered" : ""), mainColour: lit[i][1],
                            white: lit[i][2], value: true, hovered: hovered === 1 })
            }
        }
        rows.push({ tag: "unlit", mainColour: TamarindEnums.tintBright, white: false, value: false, hovered: false })
        return rows
    }
    function test_toggleTextReads(d) {
        toggle.mainColour = d.mainColour
        toggle.activeTextWhite = d.white
        toggle.ownValue = d.value
        toggle._setHovered(d.hovered)
        var fill = findChild(toggle, "fill").color
        var text = findChild(toggle, "label").color
        var ratio = TamarindEnums.contrastRatio(text, fill)
        toggle._setHovered(false)
        verify(ratio >= 4.5, text + " on " + fill + ": " + ratio.toFixed(2))
    }

    function test_popupClosesOnlyOnDemand() {
        popup.open()
        tryCompare(popup, "opened", true, 60000)
        mouseClick(root, 700, 550)
        verify(popup.visible)
        systemManager.forceCloseAllPopups()
        tryCompare(popup, "visible", false, 60000)
    }

    // Pop-ups fade in and out at their own size: a zoom would draw their
    // text at a new scale in every frame of each opening and closing.
    function test_popupsFadeWithoutZoom_data() {
        return [
            { tag: "page pop-up", open: function() { popup.open(); return popup } },
            { tag: "fader menu", open: function() { menuFader.openMenu(); return menuFader._menu } },
        ]
    }

    function test_popupsFadeWithoutZoom(d) {
        // A first opening makes the menu; the second one is watched.
        var shown = d.open()
        tryCompare(shown, "opened", true, 60000)
        shown.close()
        tryCompare(shown, "visible", false, 60000)
        scales = []
        opacities = []
        transitionWatch.target = shown
        d.open()
        tryCompare(shown, "opened", true, 60000)
        shown.close()
        tryCompare(shown, "visible", false, 60000)
        transitionWatch.target = null
        compare(scales.length, 0, "scales " + scales)
        verify(opacities.some(function(o) { return o > 0 && o < 1 }), "opacities " + opacities)
    }

    function test_ipWarning_data() {
        return [
            { tag: "empty allowed", canBeEmpty: true, address: "", warning: false },
            { tag: "empty refused", canBeEmpty: false, address: "", warning: true },
            { tag: "bad text", canBeEmpty: true, address: "300.1.1.1", warning: true },
            { tag: "good", canBeEmpty: false, address: "192.168.1.20", warning: false }
        ]
    }
    function test_ipWarning(d) {
        ip.canBeEmpty = d.canBeEmpty
        ip.address = d.address
        var warning = findChild(ip, "warning")
        compare(warning.visible, d.warning)
        compare(warning.text, "Invalid address")
    }

    function test_listScrollBar() {
        list.model = ["a", "b", "c"]
        var bar = findChild(list, "scrollBar")
        verify(!bar.visible)
        var many = []
        for (var i = 0; i < 40; ++i)
            many.push("row " + i)
        list.model = many
        tryCompare(bar, "visible", true, 60000)
        var view = list.listView
        compare(view.contentY, view.originY)
        // A click below the pill scrolls by 0.66 of the list's height.
        mouseClick(bar, bar.width / 2, bar.height - 5)
        fuzzyCompare(view.contentY - view.originY, 0.66 * view.height, 0.5)
        for (var k = 0; k < 10; ++k)
            mouseClick(bar, bar.width / 2, bar.height - 5)
        fuzzyCompare(view.contentY - view.originY, view.contentHeight - view.height, 0.5)
    }
}
