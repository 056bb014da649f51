/*
 * Turns a raw 16-bit parameter word into a value text and a unit text. The static InterpretValue
 * does the work: it switches on the kind, decodes the word, reduces it to the wanted decimals and
 * formats it. Time and frequency kinds choose their own unit and decimals from the size of the
 * value. The member overloads add the stored settings, and the ones taking an int first clamp it
 * to a word, then return one half of the result.
 */
#include "cTBCCFormat.h"

#include "ParameterEncodings.h"

#include <cmath>

namespace {

// Time kinds: the raw word picks the unit and the decimals. Each band ends
// on a decade of the time scale (10 us, 100 us, ... 100 s).
enum eTimeUnit { MICROSECONDS, MILLISECONDS, SECONDS };

// One row of a band table: words up to and including mLastWord that no earlier row took are shown
// in mUnit with mDecimals places.
struct sTimeBand {
    UWORD mLastWord;
    eTimeUnit mUnit;
    int mDecimals;
};

// A decade spans 65536 / 11, about 5957.8 words, and each limit is a multiple of it rounded down:
// 2 x 5957.8 = 11915.6 gives 11915. Decimals fall 2, 1, 0 within each unit, which keeps about
// three digits on display.
constexpr sTimeBand TIME_BANDS[] = {
    {5957, MICROSECONDS, 2},  {11915, MICROSECONDS, 1}, {17873, MICROSECONDS, 0},
    {23831, MILLISECONDS, 2}, {29789, MILLISECONDS, 1}, {35746, MILLISECONDS, 0},
    {41704, SECONDS, 2},      {47662, SECONDS, 1},      {65535, SECONDS, 0},
};

// Doubled times reach each decade log10(2) / (11/65536) words earlier.
constexpr sTimeBand DOUBLED_TIME_BANDS[] = {
    {4164, MICROSECONDS, 2},  {10122, MICROSECONDS, 1}, {16079, MICROSECONDS, 0},
    {22037, MILLISECONDS, 2}, {27995, MILLISECONDS, 1}, {33953, MILLISECONDS, 0},
    {39911, SECONDS, 2},      {45869, SECONDS, 1},      {65535, SECONDS, 0},
};

// The first match wins, so the rows must ascend: word 5957 takes the first row of TIME_BANDS and
// 5958 the second. The last limit is 65535, so the loop finds a row for each word.
const sTimeBand& BandOf(const sTimeBand (&bands)[9], UWORD word)
{
    for (const sTimeBand& band : bands) {
        if (word <= band.mLastWord)
            return band;
    }
    return bands[8];
}

UWORD ToWord(int value)
{
    // Clamps instead of wrapping: -5 becomes 0 and 70000 becomes 65535.
    return UWORD(qBound(0, value, 0xFFFF));
}

QString Separator(bool compressUnits)
{
    return compressUnits ? QString() : QStringLiteral(" ");
}

QString Number(double x, int decimals)
{
    // A plain %1 writes a decimal point whatever the locale.
    return QStringLiteral("%1").arg(x, 0, 'f', decimals, QLatin1Char(' '));
}

QString Integer(qint64 x)
{
    return QStringLiteral("%1").arg(x, 0, 10);
}

QString DecibelUnits()
{
    return cValueInterpreterUnitsTr::tr("dB", "Units: decibels");
}

// Decimal places as a digit count; a negative setting counts as none.
int Digits(cTBCCFormat::eTBCCTypeDecimalPlaces places)
{
    return places < 0 ? 0 : int(places);
}

// The band comes from the caller, chosen by raw word and not by seconds, so it must belong to the
// same word. With a millisecond band of 2 decimals, 0.0025 s gives "2.50" and "ms".
cValueUnitStrings TimeStrings(double seconds, const sTimeBand& band, bool compressUnits)
{
    double scale = 1.0;
    QString unit;
    switch (band.mUnit) {
    case MICROSECONDS:
        scale = 1e6;
        unit = cValueInterpreterUnitsTr::tr("µs", "Units: microseconds");
        break;
    case MILLISECONDS:
        scale = 1e3;
        unit = cValueInterpreterUnitsTr::tr("ms", "Units: milliseconds");
        break;
    case SECONDS:
        unit = cValueInterpreterUnitsTr::tr("s", "Units: seconds");
        break;
    }
    const auto places = cTBCCFormat::eTBCCTypeDecimalPlaces(band.mDecimals);
    cValueUnitStrings strings;
    // Rounded first, so that the formatting has no further digits to decide on.
    strings.mValue =
        Number(TBCCValueInterpreter::RoundAndTruncate(places, seconds * scale), band.mDecimals);
    strings.mUnits = Separator(compressUnits) + unit;
    return strings;
}

} // namespace

namespace TBCCValueInterpreter {

double RoundAndTruncate(cTBCCFormat::eTBCCTypeDecimalPlaces places, double x)
{
    // More than four places means no rounding at all.
    if (places > cTBCCFormat::FOUR_DECIMAL_PLACES)
        return x;
    const double scale = std::pow(10.0, Digits(places));
    const double y = x * scale;
    // Halves go away from zero: to one place, 1.25 becomes 1.3 and -1.25 becomes -1.3.
    const double rounded = y < 0 ? std::ceil(y - 0.5) : std::floor(y + 0.5);
    // Passing through an integer also removes a negative zero, so -0.03 to one place shows as 0.0,
    // not -0.0.
    return double(qint64(rounded)) / scale;
}

double Truncate(cTBCCFormat::eTBCCTypeDecimalPlaces places, double x)
{
    if (places > cTBCCFormat::FOUR_DECIMAL_PLACES)
        return x;
    const double scale = std::pow(10.0, Digits(places));
    // The cast drops digits toward zero: -1.29 to one place becomes -1.2.
    return double(qint64(x * scale)) / scale;
}

cValueUnitStrings GetFrequencyStrings(double hertz, bool compressUnits)
{
    cValueUnitStrings strings;
    // Precision follows size: 1234 Hz gives 1.23 kHz, 440 gives 440 Hz and 50 gives 50.0 Hz.
    if (hertz >= 1000.0) {
        strings.mValue = Number(RoundAndTruncate(cTBCCFormat::TWO_DECIMAL_PLACES, hertz / 1000.0), 2);
        strings.mUnits =
            Separator(compressUnits) + cValueInterpreterUnitsTr::tr("kHz", "Units: kilohertz");
    } else if (hertz >= 100.0) {
        strings.mValue = Number(RoundAndTruncate(cTBCCFormat::NO_DECIMAL_PLACES, hertz), 0);
        strings.mUnits = Separator(compressUnits) + cValueInterpreterUnitsTr::tr("Hz", "Units: Hertz");
    } else {
        strings.mValue = Number(RoundAndTruncate(cTBCCFormat::ONE_DECIMAL_PLACE, hertz), 1);
        strings.mUnits = Separator(compressUnits) + cValueInterpreterUnitsTr::tr("Hz", "Units: Hertz");
    }
    return strings;
}

cValueUnitStrings GetCompactFrequencyStrings(double hertz, bool compressUnits)
{
    // Below 1 kHz there is no shorter form; above it, 1234 Hz gives 1.2 and the unit k.
    if (hertz < 1000.0)
        return GetFrequencyStrings(hertz, compressUnits);
    cValueUnitStrings strings;
    strings.mValue = Number(RoundAndTruncate(cTBCCFormat::ONE_DECIMAL_PLACE, hertz / 1000.0), 1);
    strings.mUnits = Separator(compressUnits) + cValueInterpreterUnitsTr::tr("k", "Units: kilohertz");
    return strings;
}

QString GetFrequencyString(double hertz, bool compact)
{
    if (hertz >= 1000.0) {
        const auto places = compact ? cTBCCFormat::NO_DECIMAL_PLACES : cTBCCFormat::TWO_DECIMAL_PLACES;
        // Returns value and unit as one text: 1234 Hz gives "1.23k", or "1k" when compact.
        return QStringLiteral("%1k").arg(RoundAndTruncate(places, hertz / 1000.0), 0, 'f', int(places));
    }
    // From 99.95 on, one decimal would round up to 100.0, so the whole-number form takes over
    // there and 99.96 reads "100".
    const double threshold = compact ? 100.0 : 99.95;
    if (hertz >= threshold)
        return Number(RoundAndTruncate(cTBCCFormat::NO_DECIMAL_PLACES, hertz), 0);
    const auto places = compact ? cTBCCFormat::NO_DECIMAL_PLACES : cTBCCFormat::ONE_DECIMAL_PLACE;
    return Number(RoundAndTruncate(places, hertz), int(places));
}

QString GetOffsetGainString(UWORD value, float scale)
{
    const float x = float(double(scale) * UWORDToGain(value) / 256.0);
    // Formatting writes a minus sign by itself but no plus, so positive gains get theirs here: 6
    // dB gives "+6" and -6 dB gives "-6".
    return x > 0 ? QStringLiteral("+%1").arg(double(x), 0, 'f', 0) : Number(double(x), 0);
}

} // namespace TBCCValueInterpreter

using namespace TBCCValueInterpreter;

// With these defaults a word is shown as a plain integer without a unit.
cTBCCFormat::cTBCCFormat(QObject* parent)
    : QObject(parent), mTBCCType(NO_UNITS), mDecimalPlaces(NO_DECIMAL_PLACES), mCompressUnits(false)
{
}

cTBCCFormat::cTBCCFormat(eTBCCType type, eTBCCTypeDecimalPlaces decimalPlaces, bool compressUnits,
                         QObject* parent)
    : QObject(parent), mTBCCType(type), mDecimalPlaces(decimalPlaces), mCompressUnits(compressUnits)
{
}

// The exponent matters only to PADDED_GAIN_OFFSET_DB, and decimalPlaces is ignored by the time,
// frequency and whole-number kinds. Kinds without a unit leave mUnits empty.
cValueUnitStrings cTBCCFormat::InterpretValue(UWORD value, double exponent, eTBCCType type,
                                              eTBCCTypeDecimalPlaces decimalPlaces,
                                              bool compressUnits)
{
    const int digits = Digits(decimalPlaces);
    const QString separator = Separator(compressUnits);
    // Gain in dB from the shared decoder (word 0 decodes as -32767).
    const auto gainOf = [](UWORD word) { return double(UWORDToGain(word)) / 256.0; };

    cValueUnitStrings strings;
    switch (type) {
    case GAIN_OFFSET_DB:
    case GAIN_OFFSET_DB_NO_UNITS:
    case GAIN_OFFSET_DB_SUB_40:
    case GAIN_OFFSET_DB_FORCE_ZERO:
        // Word 0 is tested before decoding, because it stands for silence and would otherwise show
        // as a number near -128 dB.
        if (value == 0) {
            strings.mValue = type == GAIN_OFFSET_DB_SUB_40 ? cValueInterpreterUnitsTr::tr("<-40")
                                                           : cValueInterpreterUnitsTr::tr("-Inf");
        } else {
            int gain = UWORDToGain(value);
            if (type == GAIN_OFFSET_DB_FORCE_ZERO && gain >= -51 && gain <= 51)
                gain = 0; // within +-0.2 dB shows as exactly 0
            // Digits are cut, not rounded: a gain of -300 is -1.17 dB and shows as -1.1 with one
            // place.
            strings.mValue = Number(Truncate(decimalPlaces, gain / 256.0), digits);
        }
        if (type != GAIN_OFFSET_DB_NO_UNITS)
            strings.mUnits = separator + DecibelUnits();
        break;
    case PADDED_GAIN_OFFSET_DB:
        // The exponent, in 1/256 dB, is added after the cut: a gain of 1000 is 3.9 dB at one
        // place, and exponent 512 adds 2 to make 5.9. Word 0 gets no -Inf text here.
        strings.mValue = Number(Truncate(decimalPlaces, gainOf(value)) + exponent / 256.0, digits);
        strings.mUnits = separator + DecibelUnits();
        break;
    case TIME_SEC:
        strings = TimeStrings(UWORDToTime(value), BandOf(TIME_BANDS, value), compressUnits);
        break;
    case TIME_SEC_INVERTED: {
        // The band must be looked up with the inverted word too, or unit and time would not match.
        // Word 0 shows the longest time.
        const UWORD inverted = UWORD(0xFFFF - value);
        strings = TimeStrings(UWORDToTime(inverted), BandOf(TIME_BANDS, inverted), compressUnits);
        break;
    }
    case TIME_SEC_DOUBLED:
        // Doubling reaches each decade sooner, hence the separate table: word 5000 is in its
        // second band but in the first of TIME_BANDS.
        strings = TimeStrings(2.0 * UWORDToTime(value), BandOf(DOUBLED_TIME_BANDS, value),
                              compressUnits);
        break;
    case FREQ_HZ:
        strings = GetFrequencyStrings(UWORDToFreq(value), compressUnits);
        break;
    case FREQ_HZ_COMPACT:
        strings = GetCompactFrequencyStrings(UWORDToFreq(value), compressUnits);
        break;
    case DELAY_TIME_SAMPLES:
        strings.mValue = Integer(value);
        strings.mUnits = separator + cValueInterpreterUnitsTr::tr("S", "Units: samples");
        break;
    case TEMP_C:
        // Word 32768 is 0 degrees and 256 steps make one degree: 39168 gives 6400 / 256 = 25.
        strings.mValue = Number(Truncate(decimalPlaces, (int(value) - 32768) / 256.0), digits);
        strings.mUnits = separator + cValueInterpreterUnitsTr::tr("°C", "Units: degrees Celsius");
        break;
    case TEMP_F: {
        const double celsius = (int(value) - 32768) / 256.0;
        // 25 degrees Celsius gives 45 + 32 = 77.
        const float fahrenheit = float(celsius * 1.8) + 32.0f;
        strings.mValue = Number(Truncate(decimalPlaces, double(fahrenheit)), digits);
        strings.mUnits = separator + cValueInterpreterUnitsTr::tr("°F", "Units: degrees Fahrenheit");
        break;
    }
    case DOUBLED_VALUE:
        // The result may exceed a word: 65535 gives 131070.
        strings.mValue = Integer(2 * qint64(value));
        break;
    case TIME_8_DOT_8_SECONDS:
        // The high byte holds whole seconds and the low byte the fraction: 384 gives 1.5.
        strings.mValue = Number(Truncate(decimalPlaces, value / 256.0), digits);
        strings.mUnits = separator + cValueInterpreterUnitsTr::tr("s", "Units: seconds");
        break;
    case RAW_DIVIDED_10:
        // The divided kinds are rounded by the formatting, not cut: 1239 divided by 100 shows as
        // 12.4 with one place.
        strings.mValue = Number(value / 10.0, digits);
        break;
    case RAW_DIVIDED_100:
        strings.mValue = Number(value / 100.0, digits);
        break;
    case RAW_DIVIDED_1000:
        strings.mValue = Number(value / 1000.0, digits);
        break;
    case RAW_DIVIDED_10000:
        strings.mValue = Number(value / 10000.0, digits);
        break;
    case RAW_PLUS_1:
        // Widened first, so 65535 gives 65536 and does not wrap to 0.
        strings.mValue = Integer(qint64(value) + 1);
        break;
    case NO_UNITS:
    case DONT_INTERPRET:
    case DERIVED_TYPE:
    default:
        // An unknown kind falls back to the raw word as well, so a value text is always produced.
        strings.mValue = Integer(value);
        break;
    }
    return strings;
}

cValueUnitStrings cTBCCFormat::InterpretValue(UWORD value, double exponent) const
{
    return InterpretValue(value, exponent, mTBCCType, mDecimalPlaces, mCompressUnits);
}

QString cTBCCFormat::interpretValue(int Value, double Exponent, cTBCCFormat::eTBCCType Type) const
{
    // Type replaces the stored kind for this call only. interpretUnits needs the same arguments,
    // or the unit may not fit the value, since time and frequency units depend on the word.
    return InterpretValue(ToWord(Value), Exponent, Type, mDecimalPlaces, mCompressUnits).mValue;
}

QString cTBCCFormat::interpretUnits(int Value, double Exponent, cTBCCFormat::eTBCCType Type) const
{
    return InterpretValue(ToWord(Value), Exponent, Type, mDecimalPlaces, mCompressUnits).mUnits;
}

QString cTBCCFormat::interpretValue(int Value, double Exponent) const
{
    return InterpretValue(ToWord(Value), Exponent).mValue;
}

QString cTBCCFormat::interpretUnits(int Value, double Exponent) const
{
    return InterpretValue(ToWord(Value), Exponent).mUnits;
}

QString cTBCCFormat::interpretValue(int Value) const
{
    // Exponent 1.0 affects only PADDED_GAIN_OFFSET_DB, where it adds 1/256 dB.
    return interpretValue(Value, 1.0);
}

QString cTBCCFormat::interpretUnits(int Value) const
{
    return interpretUnits(Value, 1.0);
}
