// Parameter encodings and the bounded string helpers.
#include "ParameterEncodings.h"
#include "TBNetTestSupport.h"
#include "TestMain.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace ZRM_TOPIC
{

// The word scales are fixed by worked values, so a change of offset, step or rounding shows up as
// a wrong number. Tables use int and double columns, and results are widened to int before they
// are compared.
class tst_Encodings : public QObject
{
    Q_OBJECT
private slots:
    void gainToWord_data();
    void gainToWord();
    void wordToGain_data();
    void wordToGain();
    void freqAndTimeWords_data();
    void freqAndTimeWords();
    void wordToValue_data();
    void wordToValue();
    void saturation_data();
    void saturation();
    void timeRoundTripIsNotExact();
    void booleans();
    void boundedStrings();
};

// The word is the gain in 1/256 dB plus 0x8000, so +1 dB is 256 + 32768 = 0x8100.
void tst_Encodings::gainToWord_data()
{
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("word");
    QTest::newRow("0 dB") << 0 << 0x8000;
    QTest::newRow("+1 dB") << 256 << 0x8100;
    // The offset alone would give 1 here. Off has the word 0 to itself, and the gain below it
    // shares that word instead of wrapping.
    QTest::newRow("off") << -32767 << 0;
    QTest::newRow("below off") << -32768 << 0;
    QTest::newRow("maximum") << 32767 << 0xFFFF;
}

void tst_Encodings::gainToWord()
{
    QFETCH(int, gain);
    QFETCH(int, word);
    QCOMPARE(int(GainToUWORD(GAIN(gain))), word);
}

void tst_Encodings::wordToGain_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("gain");
    // Taking off the offset would give -32768, but the result stops at -32767, the gain for off.
    // Words 0 and 1 therefore read the same.
    QTest::newRow("off word") << 0 << -32767;
    QTest::newRow("lowest") << 1 << -32767;
    QTest::newRow("0 dB") << 0x8000 << 0;
    QTest::newRow("maximum") << 0xFFFF << 32767;
}

void tst_Encodings::wordToGain()
{
    QFETCH(int, word);
    QFETCH(int, gain);
    QCOMPARE(int(UWORDToGain(UWORD(word))), gain);
}

// Frequency runs at 4608 words an octave from 4 Hz: 1 kHz is log2(250) * 4608 = 36706.3, cut to
// 36706. Time runs at 65536 / 11 words a decade with 1 us at word 1: 1 s is 1 + 6 * 5957.8 =
// 35747.9, cut to 35747. Rounding to nearest would break several rows.
void tst_Encodings::freqAndTimeWords_data()
{
    QTest::addColumn<bool>("isTime");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("word");
    QTest::newRow("4 Hz") << false << 4.0 << 0;
    QTest::newRow("20 Hz") << false << 20.0 << 10699;
    QTest::newRow("1 kHz") << false << 1000.0 << 36706;
    QTest::newRow("20 kHz") << false << 20000.0 << 56621;
    QTest::newRow("0 s") << true << 0.0 << 0;
    QTest::newRow("1 ms") << true << 0.001 << 17874;
    QTest::newRow("1 s") << true << 1.0 << 35747;
    QTest::newRow("10 s") << true << 10.0 << 41705;
}

void tst_Encodings::freqAndTimeWords()
{
    QFETCH(bool, isTime);
    QFETCH(double, value);
    QFETCH(int, word);
    QCOMPARE(int(isTime ? TimeToUWORD(value) : FreqToUWORD(value)), word);
}

void tst_Encodings::wordToValue_data()
{
    QTest::addColumn<bool>("isTime");
    QTest::addColumn<int>("word");
    QTest::addColumn<double>("value");
    QTest::newRow("freq 0") << false << 0 << 4.0;
    QTest::newRow("freq 4608") << false << 4608 << 8.0;
    // Ten octaves above 4 Hz: 46080 / 4608 = 10, and 4 * 1024 = 4096.
    QTest::newRow("freq 46080") << false << 46080 << 4096.0;
    QTest::newRow("freq 65535") << false << 65535 << 76438.148;
    // The word for 1 kHz comes back slightly low, because the fraction was cut off on the way in.
    QTest::newRow("freq 36706") << false << 36706 << 999.95;
    QTest::newRow("time 1") << true << 1 << 0.000001;
    QTest::newRow("time 65535") << true << 65535 << 99922.73;
}

void tst_Encodings::wordToValue()
{
    QFETCH(bool, isTime);
    QFETCH(int, word);
    QFETCH(double, value);
    const double got = isTime ? UWORDToTime(UWORD(word)) : UWORDToFreq(UWORD(word));
    // The expected values are rounded decimals, so either bound is enough. At 4096 the absolute
    // 0.01 is the wider one; at 76438.148 the relative one allows about 0.076.
    QVERIFY2(std::fabs(got - value) <= value * 1e-6 + 1e-12 || std::fabs(got - value) < 0.01,
             qPrintable(QString::number(got, 'g', 12)));
}

// Values off the scale must stop at its ends and not wrap: 1 Hz works out at -9216 and 100 kHz at
// about 67321, neither of which fits a word.
void tst_Encodings::saturation_data()
{
    QTest::addColumn<bool>("isTime");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("word");
    // Every ordered comparison with NaN is false, so a range check has to be written to catch it.
    // Converting NaN or an infinite value to an integer is undefined in C++, so the limits must
    // apply before the conversion.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("freq below 4 Hz") << false << 1.0 << 0;
    QTest::newRow("freq negative") << false << -10.0 << 0;
    QTest::newRow("freq NaN") << false << nan << 0;
    QTest::newRow("freq above scale") << false << 100000.0 << 0xFFFF;
    QTest::newRow("time below 1 us") << true << 0.0000001 << 0;
    QTest::newRow("time negative") << true << -1.0 << 0;
    QTest::newRow("time NaN") << true << nan << 0;
    QTest::newRow("time above scale") << true << 1e6 << 0xFFFF;
    QTest::newRow("time infinite") << true << std::numeric_limits<double>::infinity() << 0xFFFF;
}

void tst_Encodings::saturation()
{
    QFETCH(bool, isTime);
    QFETCH(double, value);
    QFETCH(int, word);
    QCOMPARE(int(isTime ? TimeToUWORD(value) : FreqToUWORD(value)), word);
}

void tst_Encodings::timeRoundTripIsNotExact()
{
    // Truncation lands at or below the value: word 2 comes back as 1.
    QCOMPARE(int(TimeToUWORD(UWORDToTime(2))), 1);
}

void tst_Encodings::booleans()
{
    // The logger has to exist before the conversions, as the test also checks what they log: 0 and
    // 1 are silent, while 2 still reads as true but leaves one record.
    cRecordingLogger logger;
    QCOMPARE(UBYTEToBool(0), false);
    QCOMPARE(UBYTEToBool(1), true);
    QCOMPARE(logger.Records().size(), size_t(0));
    QCOMPARE(UBYTEToBool(2), true);
    QCOMPARE(logger.Count("Bad conversion to boolean for UBYTE with value 0x2"), 1);
    QCOMPARE(int(BoolToUBYTE(true)), 1);
    QCOMPARE(int(BoolToUBYTE(false)), 0);
}

void tst_Encodings::boundedStrings()
{
    char buffer[4];
    // The result is the full source length, 6, and not the 3 characters copied. A result not below
    // the buffer size tells the caller that text was cut.
    QCOMPARE(strlcpy(buffer, "abcdef", sizeof buffer), size_t(6));
    QCOMPARE(QByteArray(buffer), QByteArray("abc"));

    char cat[8] = "ab";
    // 2 + 8 = 10 is the length the joined text would have needed; 7 characters and the NUL fit.
    QCOMPARE(strlcat(cat, "cdefghij", sizeof cat), size_t(10));
    QCOMPARE(QByteArray(cat), QByteArray("abcdefg"));

    // With no NUL inside its 3 bytes the buffer counts as full: the search must stop at the size,
    // nothing is appended, and the result is 3 + 2 = 5.
    char full[3] = {'x', 'y', 'z'};
    QCOMPARE(strlcat(full, "ab", sizeof full), size_t(5));
}

ZRM_TEST_GUILESS_MAIN(tst_Encodings)

} // namespace ZRM_TOPIC

#include "tst_encodings.moc"
