pragma Singleton
import QtQuick 2.15

// Theme of the project components (with the contrast of its colours), the
// value types of the value fields and their conversions between the 16-bit
// parameter word and the text shown.
Item {
    readonly property string gradientTop: "#142d2d"
    readonly property string gradientBottom: "#141414"
    readonly property string background: "#000000"
    readonly property string formBackground: "#751e1e1e"
    // The wash over the pages while the manager is busy: dark, so that the
    // pages recede and the busy cue's bright tint stands out.
    readonly property string busyWash: "#b4000000"
    readonly property int formBackgroundRadius: 3
    readonly property string tintBright: "#5ad2d2"
    readonly property string tintMid: "#466e6e"
    readonly property string tintDark: "#283c3c"
    readonly property string plainBright: "#ffffff"
    readonly property string plainMid: "#cccccc"
    readonly property string plainDark: "#3c3c3c"
    // Text of what is there but not in use (an unlit choice, an inactive
    // account): dimmed, still reading on the dark ground (6.2:1), and no
    // failure's red.
    readonly property string dimText: "#8c8c8c"
    readonly property string stripBoxBorder: "#6c6c6c"
    readonly property string muteRed: "#b80000"
    // A choice the user made and has not yet applied: dark text reads on
    // it and it reads on the dark ground (11:1 either way).
    readonly property string pendingAmber: "#ffb000"
    // The lit microphone pad: dark text reads on it (5.6:1).
    readonly property string padGreen: "#009a00"
    readonly property string selectedTextBackground: "#466e6e"
    readonly property string selectedTextColour: "#000000"
    readonly property int panelSpacing: 4
    readonly property var peqBandColours: ["#00ff00", "#ffff00", "#ff0000", "#00ffff",
                                           "#3838db", "#ff00ff", "#ff8040", "#ffffff"]

    enum ComboDirection { Up, Down, Centre }

    enum ValueTypeEnum {
        Raw, Gain, GainWholedB, Frequency, SecondsFrames, Seconds256, Seconds96k,
        MillisecondsBallistics, Milliseconds96k, DelayMetres, DelayFeet, DelaySamples,
        Balance, StereoWidth, PEQWidth, PEQQ, TemperatureC, TemperatureF, TBTime,
        CompressorRatio, MinutesSeconds256
    }

    // 51200 = 256 (1/256 dB) x 20 ms per meter tick x 10 dB.
    readonly property real ballisticsScale: 51200
    // Exponent step of the shared time code: 11/65536 decades per word.
    readonly property real tbTimeStep: 1 / 8192 + 1 / 65536 + 1 / 32768

    readonly property var compressorRatios: [1, 1.025, 1.05, 1.075, 1.1, 1.15, 1.2, 1.25, 1.3,
        1.35, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2, 2.25, 2.5, 2.75, 3, 3.25, 3.5, 3.75, 4, 4.25,
        4.5, 4.75, 5, 5.25, 5.5, 5.75, 6, 7, 8, 10, 12, 16, 20, 40]

    // Relative luminance of an opaque colour, 0 (black) to 1 (white): the
    // sRGB channels made linear and weighted as the eye sees them.
    function relativeLuminance(colour) {
        var c = Qt.lighter(colour, 1)
        function linear(v) { return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b)
    }
    // Contrast ratio of two opaque colours, 1 (none) to 21 (black on white);
    // body text wants 4.5 or more.
    function contrastRatio(a, b) {
        var la = relativeLuminance(a)
        var lb = relativeLuminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }
    // The theme's dark or bright text colour, whichever reads better on fill.
    function textColourOn(fill) {
        return contrastRatio(background, fill) >= contrastRatio(plainBright, fill) ? background : plainBright
    }

    // x rounded to the nearest whole number, a half upwards.
    function nearest(x) { return Math.floor(x + 0.5) }

    // "-0", "-0.0" and "-0.00" lose their sign.
    function fixNegativeZero(text) {
        return /^-0(\.0*)?$/.test(text) ? text.substring(1) : text
    }

    function fixed(x, decimals) { return fixNegativeZero(Number(x).toFixed(decimals)) }

    function uwordToMillisecondsBallistics(u) {
        var g = u - 0x8000
        if (g === 171)
            return 300
        return ballisticsScale / Math.abs(g)
    }

    function millisecondsBallisticsToUWORD(ms, isAttack) {
        var step = nearest(ballisticsScale / ms)
        return isAttack ? 0x8000 + step : 0x8000 - step
    }

    function uwordToTBTime(u) {
        if (u === 0)
            return 0
        return 1e-6 * Math.pow(10, (u - 1) * tbTimeStep)
    }

    function tbtimeToUWORD(t) {
        if (t === 0)
            return 0
        return nearest(Math.log(t / 1e-6) / Math.LN10 / tbTimeStep + 1)
    }

    function compressorRatioIndexToString(i) {
        if (i >= 0 && i < 40 && Math.floor(i) === i)
            return compressorRatios[i] + " : 1"
        return "Infinite"
    }

    // Index of the nearest ratio (a tie takes the larger); 40 for "inf",
    // 0 for a part that is not positive, -1 for anything else.
    function compressorRatioToUWORD(text) {
        var t = String(text).trim().toLowerCase()
        if (t.indexOf("inf") === 0)
            return 40
        var parts = t.split(":")
        if (parts.length !== 2)
            return -1
        var a = Number(parts[0].trim())
        var b = Number(parts[1].trim())
        if (parts[0].trim() === "" || parts[1].trim() === "" || isNaN(a) || isNaN(b))
            return -1
        if (!(a > 0) || !(b > 0))
            return 0
        var r = a / b
        for (var i = 0; i + 1 < compressorRatios.length; ++i) {
            var lo = compressorRatios[i]
            var hi = compressorRatios[i + 1]
            if (lo <= r && r <= hi)
                return (r - lo < hi - r) ? i : i + 1
        }
        return -1
    }

    function time256ToMinutesSecondString(v) {
        var minutes = Math.floor(v / (256 * 60))
        var seconds = fixed(v / 256 - minutes * 60, 1)
        return (minutes !== 0 ? minutes + "m " : "") + seconds + "s"
    }

    // The speed of sound at t degrees Celsius, m/s.
    function speedOfSound(t) { return 331.3 + 0.606 * t }

    // Text of word u by value type. o: { conversionOffset, gainUnitString,
    // delayTemperature, rawSubtracted, rawDivided }.
    function textForUWORD(type, u, o) {
        var unit = o.gainUnitString
        switch (type) {
        case TamarindEnums.Raw:
            return String(Math.floor((u - o.rawSubtracted) / o.rawDivided))
        case TamarindEnums.Gain:
            return u === 0 ? "-Inf" + unit : fixed((u - 32768) / 256 + o.conversionOffset, 1) + unit
        case TamarindEnums.GainWholedB:
            return u === 0 ? "-Inf" + unit : fixed((u - 32768) / 256 + o.conversionOffset, 0) + unit
        case TamarindEnums.Frequency: {
            var f = 4 * Math.pow(2, u / 4608)
            if (f >= 10000) return fixed(f / 1000, 1) + "kHz"
            if (f >= 1000) return fixed(f / 1000, 2) + "kHz"
            if (f >= 100) return fixed(f, 0) + "Hz"
            return fixed(f, 1) + "Hz"
        }
        case TamarindEnums.SecondsFrames:
            return u < 50 ? (u * 20) + " ms" : fixed(u / 50, 2) + " s"
        case TamarindEnums.Seconds256:
            return fixed(u / 256, 2) + " s"
        case TamarindEnums.Seconds96k:
            return fixed(u / 96000, 2) + " s"
        case TamarindEnums.MillisecondsBallistics: {
            var m = uwordToMillisecondsBallistics(u)
            if (m < 10) return fixed(m, 2) + " ms"
            if (m < 100) return fixed(m, 1) + " ms"
            if (m < 2500) return fixed(m, 0) + " ms"
            return fixed(m / 1000, 2) + " s"
        }
        case TamarindEnums.Milliseconds96k:
            return fixed(u / 96, 0) + " ms"
        case TamarindEnums.DelayMetres:
            return fixed(u / 96000 * speedOfSound(o.delayTemperature), 2) + " m"
        case TamarindEnums.DelayFeet:
            return fixed(u / 96000 * speedOfSound(o.delayTemperature) * 3.28, 2) + " ft"
        case TamarindEnums.DelaySamples:
            return u + " S"
        case TamarindEnums.Balance:
            return u === 37 ? "0" : (u < 37 ? "L " + (37 - u) : "R " + (u - 37))
        case TamarindEnums.StereoWidth:
            return u + "%"
        case TamarindEnums.PEQWidth:
            return u < 256 ? "10 Hz" : u < 512 ? "40 Hz" : u < 768 ? "80 Hz" : "100 Hz"
        case TamarindEnums.PEQQ:
            return fixed(u / 256, 2)
        case TamarindEnums.TemperatureC:
            return fixed((u - 0x8000) / 256, 1) + " \u00b0C"
        case TamarindEnums.TemperatureF:
            return fixed((u - 0x8000) / 256 * 1.8 + 32, 1) + " \u00b0F"
        case TamarindEnums.TBTime: {
            var s = uwordToTBTime(u)
            if (s < 0.001) return fixed(s * 1000000, 0) + " \u03bcs"
            if (s < 0.01) return fixed(s * 1000, 2) + " ms"
            if (s < 0.1) return fixed(s * 1000, 1) + " ms"
            if (s < 1) return fixed(s * 1000, 0) + " ms"
            return fixed(s, 2) + " s"
        }
        case TamarindEnums.CompressorRatio:
            return compressorRatioIndexToString(u)
        case TamarindEnums.MinutesSeconds256:
            return time256ToMinutesSecondString(u)
        }
        return String(u)
    }

    // Word for a typed number p by value type (the types with text rules of
    // their own, Balance, CompressorRatio and MinutesSeconds256, are parsed by
    // the value field). o as textForUWORD, plus temperature: the delay
    // temperature of the page for metres and feet, and isAttack.
    function uwordForNumber(type, p, o) {
        switch (type) {
        case TamarindEnums.Raw: return nearest(p * o.rawDivided + o.rawSubtracted)
        case TamarindEnums.Gain:
        case TamarindEnums.GainWholedB: return nearest((p - o.conversionOffset) * 256 + 32768)
        case TamarindEnums.Frequency: return nearest(4608 * Math.log(p / 4) / Math.LN2)
        case TamarindEnums.SecondsFrames: return nearest(p * 50)
        case TamarindEnums.Seconds256: return nearest(p * 256)
        case TamarindEnums.Seconds96k: return nearest(p * 96000)
        case TamarindEnums.MillisecondsBallistics: return millisecondsBallisticsToUWORD(p, o.isAttack)
        case TamarindEnums.Milliseconds96k: return nearest(p * 96)
        case TamarindEnums.DelayMetres: return nearest(p / speedOfSound(o.temperature) * 96000)
        case TamarindEnums.DelayFeet: return nearest(p / (speedOfSound(o.temperature) * 3.28) * 96000)
        case TamarindEnums.DelaySamples:
        case TamarindEnums.StereoWidth: return nearest(p)
        case TamarindEnums.PEQWidth: return p < 20 ? 0 : p < 60 ? 256 : p < 90 ? 512 : 896
        case TamarindEnums.PEQQ: return nearest(p * 256)
        case TamarindEnums.TemperatureC: return nearest(p * 256) + 0x8000
        case TamarindEnums.TemperatureF: return nearest((p - 32) / 1.8 * 256) + 0x8000
        case TamarindEnums.TBTime: return tbtimeToUWORD(p)
        }
        return nearest(p)
    }

    // Entry step in shown units; 0 where the type steps by word.
    function fieldStepForType(type) {
        switch (type) {
        case TamarindEnums.Gain: return 0.1
        case TamarindEnums.SecondsFrames: return 0.02
        case TamarindEnums.Seconds256:
        case TamarindEnums.Seconds96k: return 0.01
        case TamarindEnums.DelayMetres:
        case TamarindEnums.DelayFeet:
        case TamarindEnums.TemperatureC:
        case TamarindEnums.TemperatureF: return 0.1
        case TamarindEnums.PEQQ: return 0.05
        case TamarindEnums.Frequency:
        case TamarindEnums.MillisecondsBallistics:
        case TamarindEnums.PEQWidth:
        case TamarindEnums.TBTime:
        case TamarindEnums.CompressorRatio:
        case TamarindEnums.MinutesSeconds256: return 0
        }
        return 1
    }

    // Slider step in words and its origin.
    function sliderStepForType(type) {
        switch (type) {
        case TamarindEnums.Gain:
        case TamarindEnums.GainWholedB: return 256
        case TamarindEnums.Frequency: return 450
        case TamarindEnums.SecondsFrames: return 5
        case TamarindEnums.Seconds256:
        case TamarindEnums.TemperatureC:
        case TamarindEnums.TemperatureF: return 256
        case TamarindEnums.Seconds96k: return 9600
        case TamarindEnums.Milliseconds96k: return 9.6
        case TamarindEnums.DelayMetres:
        case TamarindEnums.DelayFeet:
        case TamarindEnums.DelaySamples: return 10
        case TamarindEnums.TBTime:
        case TamarindEnums.CompressorRatio:
        case TamarindEnums.MinutesSeconds256: return 0
        }
        return 1
    }

    function sliderStepOriginForType(type) {
        return (type === TamarindEnums.Gain || type === TamarindEnums.GainWholedB) ? 32768 : 0
    }
}
