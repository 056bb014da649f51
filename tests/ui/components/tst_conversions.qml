import QtQuick 2.15
import TamarindComponents 1.0

// The value types: text of a word, and the word set by typed text; and the
// theme's contrast of two colours.
ComponentTestRoot {
    name: "Conversions"

    TamarindValueEdit { id: edit }

    function test_text_data() {
        var E = TamarindEnums
        return [
            { tag: "gain off", type: E.Gain, word: 0, text: "-Inf dB" },
            { tag: "gain 0 dB", type: E.Gain, word: 32768, text: "0.0 dB" },
            { tag: "gain just below 0 dB", type: E.Gain, word: 32767, text: "0.0 dB" },
            { tag: "gain offset -20", type: E.Gain, word: 32768, offset: -20, text: "-20.0 dB" },
            { tag: "gain offset 20", type: E.Gain, word: 0x8000, offset: 20, text: "20.0 dB" },
            { tag: "frequency 32 Hz", type: E.Frequency, word: 13824, text: "32.0Hz" },
            { tag: "frequency 1.02 kHz", type: E.Frequency, word: 36864, text: "1.02kHz" },
            { tag: "frequency bottom", type: E.Frequency, word: 0, text: "4.0Hz" },
            { tag: "balance centre", type: E.Balance, word: 37, text: "0" },
            { tag: "balance left", type: E.Balance, word: 30, text: "L 7" },
            { tag: "balance right", type: E.Balance, word: 44, text: "R 7" },
            { tag: "frames 10", type: E.SecondsFrames, word: 10, text: "200 ms" },
            { tag: "frames 49", type: E.SecondsFrames, word: 49, text: "980 ms" },
            { tag: "frames 50", type: E.SecondsFrames, word: 50, text: "1.00 s" },
            { tag: "frames 75", type: E.SecondsFrames, word: 75, text: "1.50 s" },
            { tag: "ballistics 171", type: E.MillisecondsBallistics, word: 0x8000 + 171, text: "300 ms" },
            { tag: "ballistics 1024", type: E.MillisecondsBallistics, word: 0x8000 + 1024, text: "50.0 ms" },
            { tag: "time zero", type: E.TBTime, word: 0, text: "0 \u03bcs" },
            { tag: "time half second", type: E.TBTime, word: E.tbtimeToUWORD(0.5), text: "500 ms" },
            { tag: "minutes", type: E.MinutesSeconds256, word: 23040, text: "1m 30.0s" },
            { tag: "seconds only", type: E.MinutesSeconds256, word: 2560, text: "10.0s" },
            { tag: "ratio 3", type: E.CompressorRatio, word: 20, text: "3 : 1" },
            { tag: "ratio top", type: E.CompressorRatio, word: 40, text: "Infinite" },
            { tag: "temperature", type: E.TemperatureC, word: 0x8000 - 128, text: "-0.5 \u00b0C" },
            { tag: "raw", type: E.Raw, word: 77, text: "77" }
        ]
    }
    function test_text(d) {
        edit.valueType = d.type
        edit.conversionOffset = d.offset !== undefined ? d.offset : 0
        compare(edit.stringFromUWORD(d.word), d.text)
    }

    function test_typed_data() {
        var E = TamarindEnums
        return [
            { tag: "gain offset 20", type: E.Gain, offset: 20, text: "20", expected: 0x8000 },
            { tag: "frequency 1k", type: E.Frequency, text: "1k", expected: 36706 },
            { tag: "frequency 1khz", type: E.Frequency, text: "1khz", expected: 36706 },
            { tag: "balance l 5", type: E.Balance, min: 0, max: 74, text: "l 5", expected: 32 },
            { tag: "balance L 10", type: E.Balance, min: 0, max: 74, text: "L 10", expected: 27 },
            { tag: "balance r 50", type: E.Balance, min: 0, max: 74, text: "r 50", expected: 74 },
            { tag: "balance not a number", type: E.Balance, min: 0, max: 74, start: 40, text: "x", expected: 40 },
            { tag: "frames 300ms", type: E.SecondsFrames, text: "300ms", expected: 15 },
            { tag: "frames 40 ms", type: E.SecondsFrames, text: "40 ms", expected: 2 },
            { tag: "attack 50", type: E.MillisecondsBallistics, min: 0x8001, max: 0xFFFF, start: 0x9000, text: "50", expected: 0x8000 + 1024 },
            { tag: "release 50", type: E.MillisecondsBallistics, min: 0, max: 0x7FFF, start: 0x7000, text: "50", expected: 0x8000 - 1024 },
            { tag: "ratio 3:1", type: E.CompressorRatio, max: 40, text: "3:1", expected: 20 },
            { tag: "ratio tie takes higher", type: E.CompressorRatio, max: 40, text: "30 : 1", expected: 39 },
            { tag: "ratio 25:1", type: E.CompressorRatio, max: 40, text: "25:1", expected: 38 },
            { tag: "ratio inf", type: E.CompressorRatio, max: 40, text: "inf", expected: 40 },
            { tag: "ratio 1:0", type: E.CompressorRatio, max: 40, start: 5, text: "1:0", expected: 0 },
            { tag: "ratio below 1", type: E.CompressorRatio, max: 40, start: 5, text: "0.5:1", expected: 5 },
            { tag: "minutes and seconds", type: E.MinutesSeconds256, text: "1m 30s", expected: 23040 },
            { tag: "zeroAtMin -inf", type: E.Gain, min: 0x4400, max: 0x8A00, zeroAtMin: true, start: 0x8000, text: "-inf", expected: 0 },
            { tag: "zeroAtMin below minimum", type: E.Gain, min: 0x4400, max: 0x8A00, zeroAtMin: true, start: 0x8000, text: "-70", expected: 0 },
            { tag: "zeroAtMin at minimum", type: E.Gain, min: 0x4400, max: 0x8A00, zeroAtMin: true, start: 0x8000, text: "-60", expected: 0 },
            { tag: "above maximum", type: E.Gain, min: 0x4400, max: 0x8A00, start: 0x8000, text: "30", expected: 0x8A00 },
            { tag: "not a number", type: E.Gain, start: 0x8000, text: "loud", expected: 0x8000 }
        ]
    }
    function test_typed(d) {
        var driver = testSupport.ccDriver(d.min !== undefined ? d.min : 0,
                                          d.max !== undefined ? d.max : 65535,
                                          !!d.zeroAtMin, false)
        verify(driver)
        driver.networkValue = d.start !== undefined ? d.start : 1
        edit.valueType = d.type
        edit.conversionOffset = d.offset !== undefined ? d.offset : 0
        edit.driver = driver
        edit.setValueFromString(d.text)
        compare(driver.networkValue, d.expected)
        edit.driver = null
    }

    function test_steps_data() {
        var E = TamarindEnums
        return [
            { tag: "gain up", type: E.Gain, start: 0x8000, n: 1, expected: 0x8000 + 26 },
            { tag: "gain page down", type: E.Gain, start: 0x8000, n: -5, expected: 0x8000 - 128 },
            { tag: "frequency by word", type: E.Frequency, start: 13824, n: 2, expected: 13824 + 900 },
            { tag: "frequency clamped", type: E.Frequency, start: 65000, n: 5, expected: 65535 },
            { tag: "width up", type: E.PEQWidth, start: 300, n: 1, expected: 512 },
            { tag: "width down", type: E.PEQWidth, start: 800, n: -1, expected: 512 },
            { tag: "ratio", type: E.CompressorRatio, max: 40, start: 20, n: -1, expected: 19 },
            { tag: "release up lengthens", type: E.MillisecondsBallistics, min: 0, max: 0x7FFF, start: 0x8000 - 1024, n: 1, expected: 0x8000 - 1024 + 21 },
            { tag: "attack up lengthens", type: E.MillisecondsBallistics, min: 0x8001, max: 0xFFFF, start: 0x8000 + 1024, n: 1, expected: 0x8000 + 1024 - 21 },
            { tag: "balance centre", type: E.Balance, max: 74, start: 37, n: 1, expected: 38 },
            { tag: "balance from the left", type: E.Balance, max: 74, start: 30, n: -5, expected: 25 },
            { tag: "minutes do not step", type: E.MinutesSeconds256, start: 2560, n: 1, expected: 2560 }
        ]
    }
    function test_steps(d) {
        var driver = testSupport.ccDriver(d.min !== undefined ? d.min : 0,
                                          d.max !== undefined ? d.max : 65535, false, false)
        driver.networkValue = d.start
        edit.valueType = d.type
        edit.conversionOffset = 0
        edit.driver = driver
        edit.stepMultiple(d.n)
        compare(driver.networkValue, d.expected)
        edit.driver = null
    }

    // Reference pairs, either way round: the extremes, the grey that just
    // reaches 4.5 on white, white on pure red; and the theme text colour
    // picked for the second colour as a fill.
    function test_contrast_data() {
        return [
            { tag: "black on white", a: "#000000", b: "#ffffff", ratio: 21, picked: "#000000" },
            { tag: "same colour", a: "#5ad2d2", b: "#5ad2d2", ratio: 1, picked: "#000000" },
            { tag: "grey 118 on white", a: "#767676", b: "#ffffff", ratio: 4.54, picked: "#000000" },
            { tag: "white on pure red", a: "#ffffff", b: "#ff0000", ratio: 4.0, picked: "#000000" },
            { tag: "white on green", a: "#ffffff", b: "#008000", ratio: 5.14, picked: "#ffffff" },
            { tag: "white on dark grey", a: "#ffffff", b: "#3c3c3c", ratio: 11.03, picked: "#ffffff" }
        ]
    }
    function test_contrast(d) {
        fuzzyCompare(TamarindEnums.contrastRatio(d.a, d.b), d.ratio, 0.01)
        fuzzyCompare(TamarindEnums.contrastRatio(d.b, d.a), d.ratio, 0.01)
        compare(TamarindEnums.textColourOn(d.b), d.picked)
    }

    TamarindValueText { id: valueText }
    function test_valueTextUsesTheFieldsText() {
        valueText.valueType = TamarindEnums.Balance
        valueText.valueUWORD = 37
        compare(valueText.text, "0")
        valueText.valueUWORD = 30
        compare(valueText.text, "L 7")
        valueText.valueType = TamarindEnums.GainWholedB
        valueText.gainUnitString = "dB"
        valueText.valueUWORD = 0x8000 + 512
        compare(valueText.text, "2dB")
    }
}
