/*
 * Checks how 16-bit control words become a value text and a unit text. A table of words with their
 * expected texts drives texts(), which builds a formatter from the kind, decimal places and
 * compress flag of each row and asks for both texts. Smaller tests cover the kind override, the
 * default exponent, clamping of int arguments and the predefined formatters. A sweep then runs all
 * 65536 words through each kind from NO_UNITS to DERIVED_TYPE, checking only which texts are
 * empty.
 */
#include "cTBCCFormat.h"
#include "TestMain.h"

#include <QtTest>

namespace ZRM_TOPIC
{

using F = cTBCCFormat;

class tst_TBCCFormat : public QObject
{
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("places");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<int>("word");
        QTest::addColumn<double>("exponent");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("units");

        // Adds one table row. The stream order must follow the addColumn() calls above, because Qt
        // Test matches cells to columns by position and checks their types. The texts go through
        // fromUtf8() since some units hold µ or °.
        auto row = [](const char* name, int type, int places, bool compress, int word,
                      double exponent, const char* value, const char* units) {
            QTest::newRow(name) << type << places << compress << word << exponent
                                << QString::fromUtf8(value) << QString::fromUtf8(units);
        };
        // Gains: cut toward zero, never rounded.
        row("gain off", F::GAIN_OFFSET_DB, 1, false, 0, 1.0, "-Inf", " dB");
        // Gain words are offset by 0x8000 and count 256 steps per dB, so 0x8000 + 384 is 384 / 256
        // = 1.5 dB. Word 0 is not -128 dB but the off position, with its own text.
        row("gain 0 dB", F::GAIN_OFFSET_DB, 1, false, 0x8000, 1.0, "0.0", " dB");
        row("gain 1.5 dB", F::GAIN_OFFSET_DB, 1, false, 0x8000 + 384, 1.0, "1.5", " dB");
        row("gain compressed", F::GAIN_OFFSET_DB, 1, true, 0x8000 + 384, 1.0, "1.5", "dB");
        // 511 / 256 = 1.996, which rounding would turn into 2.0.
        row("gain cut", F::GAIN_OFFSET_DB, 1, false, 0x8000 + 511, 1.0, "1.9", " dB");
        // -13 / 256 = -0.0508. Cut to one place nothing is left, and the minus sign must go as
        // well; with two places, as in the next row, -0.05 keeps it.
        row("gain small negative", F::GAIN_OFFSET_DB, 1, false, 0x8000 - 13, 1.0, "0.0", " dB");
        row("gain two places", F::GAIN_OFFSET_DB, 2, false, 0x8000 - 13, 1.0, "-0.05", " dB");
        row("gain word 1", F::GAIN_OFFSET_DB, 0, false, 1, 1.0, "-127", " dB");
        row("sub 40 off", F::GAIN_OFFSET_DB_SUB_40, 1, false, 0, 1.0, "<-40", " dB");
        row("sub 40 gain", F::GAIN_OFFSET_DB_SUB_40, 1, false, 0x8000 - 2560, 1.0, "-10.0", " dB");
        row("force zero off", F::GAIN_OFFSET_DB_FORCE_ZERO, 1, false, 0, 1.0, "-Inf", " dB");
        // This kind shows small gains as zero. 51 / 256 = 0.199 would otherwise be cut to 0.1 but
        // reads 0.0, while 52 / 256 = 0.203 reads 0.2. These four rows pin the limit on both sides
        // of zero.
        row("force zero -51", F::GAIN_OFFSET_DB_FORCE_ZERO, 1, false, 0x8000 - 51, 1.0, "0.0", " dB");
        row("force zero +51", F::GAIN_OFFSET_DB_FORCE_ZERO, 1, false, 0x8000 + 51, 1.0, "0.0", " dB");
        row("force zero +52", F::GAIN_OFFSET_DB_FORCE_ZERO, 1, false, 0x8000 + 52, 1.0, "0.2", " dB");
        row("force zero -52", F::GAIN_OFFSET_DB_FORCE_ZERO, 1, false, 0x8000 - 52, 1.0, "-0.2", " dB");
        row("no units off", F::GAIN_OFFSET_DB_NO_UNITS, 1, false, 0, 1.0, "-Inf", "");
        row("no units gain", F::GAIN_OFFSET_DB_NO_UNITS, 1, false, 0x8000 + 384, 1.0, "1.5", "");
        // With exponent 1 the zero word reads one step up, 1 / 256 = 0.0039; with exponent 0 it
        // reads plain zero.
        row("padded", F::PADDED_GAIN_OFFSET_DB, 4, false, 0x8000, 1.0, "0.0039", " dB");
        row("padded no exponent", F::PADDED_GAIN_OFFSET_DB, 4, false, 0x8000, 0.0, "0.0000", " dB");
        // No off text here: word 0 is shown as a number. -32766 / 256 = -127.99219, cut to
        // -127.9921.
        row("padded word 0", F::PADDED_GAIN_OFFSET_DB, 4, false, 0, 1.0, "-127.9921", " dB");
        // Times: the word picks unit and decimals.
        row("time 0", F::TIME_SEC, 0, false, 0, 1.0, "0.00", " µs");
        // Neighbouring words: the unit changes from ms to s between 35746 and 35747. The requested
        // places have no effect, since 3 gives none here and 0 gives two in the next row.
        row("time 999 ms", F::TIME_SEC, 3, false, 35746, 1.0, "999", " ms");
        row("time 1 s", F::TIME_SEC, 0, false, 35747, 1.0, "1.00", " s");
        row("time compressed", F::TIME_SEC, 0, true, 35747, 1.0, "1.00", "s");
        row("inverted top", F::TIME_SEC_INVERTED, 0, false, 65535, 1.0, "0.00", " µs");
        // The inverted kind reads 65535 - word as a plain time, so the highest word is zero time
        // and 65535 - 35747 is 1 s.
        row("inverted 1 s", F::TIME_SEC_INVERTED, 0, false, 65535 - 35747, 1.0, "1.00", " s");
        row("doubled 0", F::TIME_SEC_DOUBLED, 0, false, 0, 1.0, "0.00", " µs");
        row("doubled 2 s", F::TIME_SEC_DOUBLED, 0, false, 35747, 1.0, "2.00", " s");
        // Seconds in the high byte, 1/256 s in the low one: 409 / 256 = 1.597, cut to 1.5.
        row("8.8 seconds", F::TIME_8_DOT_8_SECONDS, 1, false, 384 + 25, 1.0, "1.5", " s");
        // Frequencies.
        row("freq 4 Hz", F::FREQ_HZ, 3, false, 0, 1.0, "4.0", " Hz");
        // The scale is logarithmic from 4 Hz at word 0, with 4608 words per octave. Five octaves
        // up is 4 * 32 = 128 Hz; 36864 is eight octaves, 4 * 256 = 1024 Hz.
        row("freq 128 Hz", F::FREQ_HZ, 0, false, 5 * 4608, 1.0, "128", " Hz");
        row("freq 1024 Hz", F::FREQ_HZ, 0, false, 36864, 1.0, "1.02", " kHz");
        // The compact kind shows one decimal and shortens kHz to k, but keeps Hz below the kilo
        // range. Compression only removes the leading space.
        row("compact 1024 Hz", F::FREQ_HZ_COMPACT, 0, true, 36864, 1.0, "1.0", "k");
        row("compact spaced", F::FREQ_HZ_COMPACT, 0, false, 36864, 1.0, "1.0", " k");
        row("compact 4 Hz", F::FREQ_HZ_COMPACT, 0, true, 0, 1.0, "4.0", "Hz");
        // Integers and plain numbers.
        row("samples", F::DELAY_TIME_SAMPLES, 2, false, 48, 1.0, "48", " S");
        // Temperatures share the 0x8000 offset and the 256 steps per degree. 25 + 200 / 256 =
        // 25.78 is cut to 25.
        row("celsius", F::TEMP_C, 0, false, 0x8000 + 25 * 256 + 200, 1.0, "25", " °C");
        row("celsius below zero", F::TEMP_C, 1, false, 0x8000 - 384, 1.0, "-1.5", " °C");
        // 25 °C * 9 / 5 + 32 = 77 °F.
        row("fahrenheit", F::TEMP_F, 0, false, 0x8000 + 25 * 256, 1.0, "77", " °F");
        // Both this result and the 65536 below exceed 16 bits, so the arithmetic has to be done in
        // a wider type than the word.
        row("doubled value", F::DOUBLED_VALUE, 0, false, 65535, 1.0, "131070", "");
        row("raw plus 1", F::RAW_PLUS_1, 0, false, 65535, 1.0, "65536", "");
        row("raw / 10", F::RAW_DIVIDED_10, 1, false, 12345, 1.0, "1234.5", "");
        row("raw / 100", F::RAW_DIVIDED_100, 2, false, 12345, 1.0, "123.45", "");
        row("raw / 1000", F::RAW_DIVIDED_1000, 3, false, 12345, 1.0, "12.345", "");
        row("raw / 10000", F::RAW_DIVIDED_10000, 4, false, 12345, 1.0, "1.2345", "");
        // The bare word for the uninterpreted kinds and anything unknown.
        row("no units", F::NO_UNITS, 2, false, 65535, 1.0, "65535", "");
        row("dont interpret", F::DONT_INTERPRET, 0, false, 65535, 1.0, "65535", "");
        row("derived", F::DERIVED_TYPE, 0, false, 65535, 1.0, "65535", "");
        row("kind 23", 23, 0, false, 65535, 1.0, "65535", "");
        row("kind -1", -1, 0, false, 65535, 1.0, "65535", "");
    }

    void texts()
    {
        QFETCH(int, type);
        QFETCH(int, places);
        QFETCH(bool, compress);
        QFETCH(int, word);
        QFETCH(double, exponent);
        const cTBCCFormat format(F::eTBCCType(type), F::eTBCCTypeDecimalPlaces(places), compress);
        QTEST(format.interpretValue(UWORD(word), exponent), "value");
        QTEST(format.interpretUnits(UWORD(word), exponent), "units");
    }

    void kindArgumentOverridesTheSetting()
    {
        const cTBCCFormat format(F::NO_UNITS, F::ONE_DECIMAL_PLACE, true);
        // Only the kind is replaced by the third argument. The single decimal and the missing
        // space before dB still come from the object; its own kind would give the bare word 33152.
        QCOMPARE(format.interpretValue(0x8000 + 384, 1.0, F::GAIN_OFFSET_DB), QStringLiteral("1.5"));
        QCOMPARE(format.interpretUnits(0x8000 + 384, 1.0, F::GAIN_OFFSET_DB), QStringLiteral("dB"));
    }

    void oneArgumentFormUsesExponentOne()
    {
        const cTBCCFormat padded(F::PADDED_GAIN_OFFSET_DB, F::FOUR_DECIMAL_PLACES, false);
        // The padded kind reveals the exponent: 0.0039 belongs to 1, whereas 0 would give 0.0000.
        QCOMPARE(padded.interpretValue(0x8000), QStringLiteral("0.0039"));
        const cTBCCFormat gain(F::GAIN_OFFSET_DB, F::FOUR_DECIMAL_PLACES, false);
        QCOMPARE(gain.interpretValue(0x8000), QStringLiteral("0.0000"));
    }

    void qmlWordsOutsideTheRangeAreClamped()
    {
        const cTBCCFormat format(F::NO_UNITS, F::NO_DECIMAL_PLACES, false);
        // Narrowing to 16 bits instead of clamping would turn -5 into 65531 and 70000 into 4464.
        QCOMPARE(format.interpretValue(-5), QStringLiteral("0"));
        QCOMPARE(format.interpretValue(70000), QStringLiteral("65535"));
    }

    void everyWordOfEveryKindHasTexts()
    {
        for (int type = F::NO_UNITS; type <= F::DERIVED_TYPE; ++type) {
            {
                const int places = F::ONE_DECIMAL_PLACE;
                const F::eTBCCType kind = F::eTBCCType(type);
                // Relies on the enum order: apart from the no-units gain, each kind between
                // GAIN_OFFSET_DB and DELAY_TIME_SAMPLES must carry a unit. A new kind placed in
                // that range, or one with units outside it, needs this condition checked.
                const bool hasUnits = (kind >= F::GAIN_OFFSET_DB && kind <= F::DELAY_TIME_SAMPLES &&
                                       kind != F::GAIN_OFFSET_DB_NO_UNITS) ||
                                      kind == F::TEMP_C || kind == F::TEMP_F ||
                                      kind == F::TIME_8_DOT_8_SECONDS;
                for (int word = 0; word <= 0xFFFF; ++word) {
                    const cValueUnitStrings strings = F::InterpretValue(
                        UWORD(word), 1.0, kind, F::eTBCCTypeDecimalPlaces(places), false);
                    // The comparison is true on a mismatch in either direction: units missing
                    // where expected, or present where not. QFAIL leaves the function at the first
                    // bad word, so the message names just that one.
                    if (strings.mValue.isEmpty() || strings.mUnits.isEmpty() == hasUnits)
                        QFAIL(qPrintable(QStringLiteral("kind %1, %2 places, word %3: \"%4\" \"%5\"")
                                             .arg(type)
                                             .arg(places)
                                             .arg(word)
                                             .arg(strings.mValue, strings.mUnits)));
                }
            }
        }
    }

    void catalogue()
    {
        QCOMPARE(TBCC_GAIN_DB_1DP_COMPRESSED.mTBCCType, F::GAIN_OFFSET_DB);
        QVERIFY(TBCC_GAIN_DB_1DP_COMPRESSED.mCompressUnits);
        QCOMPARE(TBCC_FREQ_HZ_COMPACT.interpretUnits(36864), QStringLiteral("k"));
        QCOMPARE(TBCC_RAW_DIVIDED_10000.mDecimalPlaces, F::FOUR_DECIMAL_PLACES);
        QCOMPARE(TBCC_DELAY_TIME_SAMPLES.interpretValue(48), QStringLiteral("48"));
    }
};

ZRM_TEST_MAIN(tst_TBCCFormat)

} // namespace ZRM_TOPIC

#include "tst_tbccformat.moc"
