import QtQuick 2.15
import QtTest 1.2
import TBDrivers 1.0
import "qrc:/Gains.js" as Gains
import "qrc:/UtilMethods.js" as UtilMethods
import "qrc:/TamarindConstants.js" as TamarindConstants

TestCase {
    name: "Scripts"

    TBCCFormat {
        id: padded
        tbCCType: TBCCFormat.PADDED_GAIN_OFFSET_DB
        decimalPlaces: TBCCFormat.FOUR_DECIMAL_PLACES
    }

    function checkConversions(uwordToGain, gainToUWORD) {
        compare(uwordToGain(0), -32767)
        compare(uwordToGain(1), -32767)
        compare(uwordToGain(0x8000), 0)
        compare(uwordToGain(0x8000 + 2560), 2560)
        compare(gainToUWORD(-32767), 0)
        compare(gainToUWORD(uwordToGain(1)), 0)
        compare(gainToUWORD(0), 32768)
        compare(gainToUWORD(-32767.5), 0.5)
        compare(gainToUWORD(0x7FFF + 10), 0x7FFF + 10 + 0x8000)
    }

    function test_gainsConversions() {
        checkConversions(Gains.uwordToGain, Gains.gainToUWORD)
    }

    function test_utilMethodsConversions() {
        checkConversions(UtilMethods.uwordToGain, UtilMethods.gainToUWORD)
        compare(UtilMethods.MINUS_INFINITY, -32767)
    }

    function test_constants_data() {
        return [
            { tag: "MINUS_INFINITY", value: Gains.MINUS_INFINITY, expected: -32767 },
            { tag: "PLUS_INFINITY", value: Gains.PLUS_INFINITY, expected: 32767 },
            { tag: "PLUS_18_DB", value: Gains.PLUS_18_DB, expected: 4608 },
            { tag: "PLUS_18_DB_OFFSET_B", value: Gains.PLUS_18_DB_OFFSET_B, expected: 37376 },
            { tag: "MINUS_72_DB", value: Gains.MINUS_72_DB, expected: -18432 },
            { tag: "MINUS_72_DB_OFFSET_B", value: Gains.MINUS_72_DB_OFFSET_B, expected: 14336 },
            { tag: "SIX_POINT_02_DB", value: Gains.SIX_POINT_02_DB, expected: 1541.12 },
            { tag: "ZERO_DB_OFFSET_B", value: Gains.ZERO_DB_OFFSET_B, expected: 32768 },
            { tag: "PLUS_EIGHTY_DB_OFFSET_B", value: Gains.PLUS_EIGHTY_DB_OFFSET_B, expected: 53248 },
            { tag: "PLUS_ZERO_POINT_ONE_DB_OFFSET_B", value: Gains.PLUS_ZERO_POINT_ONE_DB_OFFSET_B, expected: 32793.6 },
            { tag: "ONE_AND_A_HALF_DB", value: Gains.ONE_AND_A_HALF_DB, expected: Gains.PLUS_1_POINT_5_DB },
            { tag: "PLUS_FIVE_DB_OFFSET_B", value: Gains.PLUS_FIVE_DB_OFFSET_B, expected: Gains.PLUS_5_DB_OFFSET_B },
            { tag: "UI_RECT_WIDTH", value: TamarindConstants.UI_RECT_WIDTH, expected: 900 },
            { tag: "unit form width", value: TamarindConstants.UI_RECT_WIDTH + 2 * TamarindConstants.UI_RECT_BORDER, expected: 904 }
        ]
    }

    function test_constants(data) {
        compare(data.value, data.expected)
    }

    function test_formatterFromQml() {
        compare(padded.interpretValue(0x8000), "0.0039")
        compare(padded.interpretValue(0x8000, 0), "0.0000")
        compare(padded.interpretValue(0x8000 + 384, 1, TBCCFormat.GAIN_OFFSET_DB), "1.5000")
        compare(padded.interpretUnits(0x8000), " dB")
    }
}
