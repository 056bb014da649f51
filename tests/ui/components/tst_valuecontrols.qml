import QtQuick 2.15
import QtTest 1.2
import TamarindComponents 1.0

// Value field drags, the fader's steps and its driverless state, and the
// meter's override range.
ComponentTestRoot {
    id: root
    name: "ValueControls"

    TamarindValueEdit { id: edit; x: 100; y: 0; width: 120; height: 50 }
    // As the strips and the limiter's level show a gain.
    TamarindValueEdit {
        id: stripGain; x: 100; y: 60; width: 55; height: 30
        showBar: false; valueType: TamarindEnums.Gain
    }
    TamarindFader { id: fader; x: 300; y: 0 }
    TamarindMeter { id: meter; x: 500; y: 0 }

    function init() {
        systemManager.shiftKeyDown = false
        edit.valueType = TamarindEnums.Raw
        edit.driver = null
        fader.driver = null
    }

    function test_dragRate_data() {
        return [
            { tag: "full word range", max: 65535, start: 1000, move: 10, expected: 2280 },
            { tag: "0 to 100", max: 100, start: 50, move: 3, expected: 51 },
            { tag: "0 to 100 upwards", max: 100, start: 50, move: -6, vertical: true, expected: 52 }
        ]
    }
    function test_dragRate(d) {
        var driver = testSupport.ccDriver(0, d.max, false, false)
        driver.networkValue = d.start
        edit.driver = driver
        mousePress(edit, 20, 20)
        // The first 2 px of each axis do not count; counting starts at 3.
        if (d.vertical) {
            mouseMove(edit, 20, 17)
            compare(driver.networkValue, d.start)
            mouseMove(edit, 20, 17 + d.move)
        } else {
            mouseMove(edit, 23, 20)
            compare(driver.networkValue, d.start)
            mouseMove(edit, 23 + d.move, 20)
        }
        compare(driver.networkValue, d.expected)
        keyClick(Qt.Key_Escape)
        compare(driver.networkValue, d.start)
        mouseRelease(edit, 20, 20)
    }

    function test_zeroAtMinDragSendsZero() {
        var driver = testSupport.ccDriver(0x4400, 0x8A00, true, false)
        driver.networkValue = 0x8000
        edit.driver = driver
        mousePress(edit, 20, 20)
        mouseMove(edit, 20, 30)
        mouseMove(edit, 20, 590)
        mouseRelease(edit, 20, 590)
        compare(driver.networkValue, 0)
    }

    function test_clickStartsEditing() {
        var driver = testSupport.ccDriver(0, 65535, false, false)
        driver.networkValue = 300
        edit.driver = driver
        mouseClick(edit, 60, 20)
        verify(edit.textInput.activeFocus)
        edit.textInput.selectAll()
        keyClick(Qt.Key_4)
        keyClick(Qt.Key_2)
        keyClick(Qt.Key_Return)
        compare(driver.networkValue, 42)
        verify(!edit.textInput.activeFocus)
        compare(edit.textInput.text, "42")
    }

    // Typed delays in minutes and seconds; a text that is no time leaves
    // the value as it was.
    function test_minutesSecondsTyped_data() {
        return [
            { tag: "bare seconds", text: "2", expected: 512 },
            { tag: "seconds", text: "2.0s", expected: 512 },
            { tag: "fraction", text: ".5", expected: 128 },
            { tag: "minutes and seconds", text: "1m 30.5s", expected: 23168 },
            { tag: "minutes", text: "1m", expected: 15360 },
            { tag: "not a time", text: "soon", expected: 300 },
            { tag: "trailing text", text: "2x", expected: 300 }
        ]
    }
    function test_minutesSecondsTyped(d) {
        var driver = testSupport.ccDriver(0, 65535, false, false)
        driver.networkValue = 300
        edit.driver = driver
        edit.valueType = TamarindEnums.MinutesSeconds256
        edit.setValueFromString(d.text)
        compare(driver.networkValue, d.expected)
    }

    function test_doubleClickSelectsAllText() {
        var driver = testSupport.ccDriver(0, 65535, false, false)
        driver.networkValue = 12345
        edit.driver = driver
        mouseDoubleClickSequence(edit, 60, 20)
        verify(edit.textInput.activeFocus)
        compare(edit.textInput.selectedText, "12345")
        keyClick(Qt.Key_Escape)
        verify(!edit.textInput.activeFocus)
        compare(driver.networkValue, 12345)
    }

    // Every gain a strip's field shows is readable whole, sign first: a
    // text wider than the field scrolled to its end and lost its minus.
    function test_gainReadsWhole_data() {
        return [
            { tag: "-100 dB", word: 7168, text: "-100.0 dB" },
            { tag: "-27.5 dB", word: 25728, text: "-27.5 dB" },
            { tag: "-Inf", word: 0, text: "-Inf dB" },
            { tag: "+12 dB", word: 35840, text: "12.0 dB" },
            { tag: "-6 dB", word: 31232, text: "-6.0 dB" }
        ]
    }
    function test_gainReadsWhole(d) {
        stripGain.valueUWORD = d.word
        var input = stripGain.textInput
        compare(input.text, d.text)
        verify(input.contentWidth <= input.width,
               d.text + " is " + input.contentWidth + " px wide in a " + input.width + " px field")
        compare(input.positionAt(0, input.height / 2), 0)
    }

    function test_faderWithoutDriver() {
        compare(fader.zerodB, true)
        compare(fader.knobCentreY, fader.trackTop + fader.trackHeight)
        fader.setToZerodB()
        fader.setToMinusInfdB()
        fader.setFromMouseY(fader.trackTop)
        compare(fader.value, 0)
    }

    function test_faderSteps_data() {
        return [
            { tag: "fine", shift: false, f: 0.3, expected: 42 / 140 },
            { tag: "shift", shift: true, f: 0.3, expected: 4 / 14 },
            { tag: "shift top", shift: true, f: 1.2, expected: 1 },
            { tag: "shift bottom", shift: true, f: -0.2, expected: 0 },
            { tag: "fine top", shift: false, f: 0.999, expected: 1 }
        ]
    }
    function test_faderSteps(d) {
        var driver = testSupport.ccDriver(0, 1000, false, false)
        fader.driver = driver
        systemManager.shiftKeyDown = d.shift
        fader.setFromMouseY(fader.trackTop + (1 - d.f) * fader.trackHeight)
        fuzzyCompare(driver.value, d.expected, 0.001)
    }

    function test_faderDragKeepsTheGrabOffset() {
        var driver = testSupport.ccDriver(0, 1000, false, false)
        driver.value = 0.5
        fader.driver = driver
        var y = fader.knobCentreY
        // A press away from the knob is not taken.
        mousePress(fader, fader.trackCentreX, fader.trackTop + 2)
        mouseRelease(fader, fader.trackCentreX, fader.trackTop + 2)
        fuzzyCompare(driver.value, 0.5, 0.001)
        mousePress(fader, fader.trackCentreX, y + 10)
        mouseMove(fader, fader.trackCentreX, y + 10 - fader.trackHeight * 0.2)
        mouseRelease(fader, fader.trackCentreX, y + 10 - fader.trackHeight * 0.2)
        fuzzyCompare(driver.value, 0.7, 0.004)
    }

    function test_meterOverrideRange_data() {
        return [
            { tag: "above maximum is full", gain: 30000, fromTop: 0 },
            { tag: "below minimum is empty", gain: -30000, fromTop: 1 },
            // Override 0..100 means GAIN -4608..-4508: the middle.
            { tag: "middle", gain: -4558, fromTop: 0.5 }
        ]
    }
    function test_meterOverrideRange(d) {
        meter.useDriverRange = false
        meter.driver = { value: 0, peak: 0, gainValue: d.gain, gainPeak: d.gain,
                         bottomOfMeter: 0, topOfMeter: 0 }
        fuzzyCompare(meter.value1_0, d.fromTop, 0.001)
        meter.driver = null
        compare(meter.value1_0, 0)
    }
}
