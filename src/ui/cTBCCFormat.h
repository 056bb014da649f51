#pragma once
// Turns a raw 16-bit parameter word into a value text ("-3.5", "1.02",
// "-Inf") and a units text (" dB", " kHz"...), chosen by a value kind and a
// number of decimal places. QML creates it as TBCCFormat of module
// "TBDrivers" 1.0; the widget drivers take the constant formats at the end
// of this header by pointer. Pure functions of the word, the settings and
// the exponent; GUI thread.

#include "TBNetTypes.h"

#include <QObject>
#include <QString>

// The two texts of one formatted word.
class cValueUnitStrings
{
    Q_GADGET
    Q_PROPERTY(QString value MEMBER mValue)
    Q_PROPERTY(QString units MEMBER mUnits)
public:
    QString mValue;
    QString mUnits;
};

// Translation context of the fixed texts; no translation is installed, so
// they appear as written.
class cValueInterpreterUnitsTr : public QObject
{
    Q_OBJECT
};

class cTBCCFormat : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cTBCCFormat::eTBCCType tbCCType MEMBER mTBCCType)
    Q_PROPERTY(cTBCCFormat::eTBCCTypeDecimalPlaces decimalPlaces MEMBER mDecimalPlaces)
    Q_PROPERTY(bool compressUnits MEMBER mCompressUnits)

public:
    enum eTBCCType : qint32 {
        NO_UNITS = 0,
        GAIN_OFFSET_DB = 1,
        PADDED_GAIN_OFFSET_DB = 2,
        GAIN_OFFSET_DB_FORCE_ZERO = 3,
        GAIN_OFFSET_DB_NO_UNITS = 4,
        GAIN_OFFSET_DB_SUB_40 = 5,
        TIME_SEC = 6,
        TIME_SEC_INVERTED = 7,
        TIME_SEC_DOUBLED = 8,
        FREQ_HZ = 9,
        FREQ_HZ_COMPACT = 10,
        DELAY_TIME_SAMPLES = 11,
        TEMP_C = 12,
        TEMP_F = 13,
        DOUBLED_VALUE = 14,
        DONT_INTERPRET = 15,
        TIME_8_DOT_8_SECONDS = 16,
        RAW_DIVIDED_10 = 17,
        RAW_DIVIDED_100 = 18,
        RAW_DIVIDED_1000 = 19,
        RAW_DIVIDED_10000 = 20,
        RAW_PLUS_1 = 21,
        DERIVED_TYPE = 22
    };
    Q_ENUM(eTBCCType)

    // Both the digits after the point and the rounding scale (10^n).
    enum eTBCCTypeDecimalPlaces : qint32 {
        NO_DECIMAL_PLACES = 0,
        ONE_DECIMAL_PLACE = 1,
        TWO_DECIMAL_PLACES = 2,
        THREE_DECIMAL_PLACES = 3,
        FOUR_DECIMAL_PLACES = 4
    };
    Q_ENUM(eTBCCTypeDecimalPlaces)

    explicit cTBCCFormat(QObject* parent = nullptr);
    cTBCCFormat(eTBCCType type, eTBCCTypeDecimalPlaces decimalPlaces, bool compressUnits,
                QObject* parent = nullptr);

    // The one place where the rules of every kind are applied. Kinds outside
    // the enumeration print the bare word with no units.
    static cValueUnitStrings InterpretValue(UWORD value, double exponent, eTBCCType type,
                                            eTBCCTypeDecimalPlaces decimalPlaces,
                                            bool compressUnits);

    // Formats with this object's three settings; subclasses may replace it.
    virtual cValueUnitStrings InterpretValue(UWORD value, double exponent) const;

    // The QML forms. QML cannot pick an overload by a 16-bit parameter type,
    // so they take the word as an int; one outside 0..65535 is clamped.
    //
    // With the given kind and this object's decimals and compression.
    Q_INVOKABLE virtual QString interpretValue(int Value, double Exponent,
                                               cTBCCFormat::eTBCCType Type) const;
    Q_INVOKABLE virtual QString interpretUnits(int Value, double Exponent,
                                               cTBCCFormat::eTBCCType Type) const;
    // Through the virtual InterpretValue.
    Q_INVOKABLE virtual QString interpretValue(int Value, double Exponent) const;
    Q_INVOKABLE virtual QString interpretUnits(int Value, double Exponent) const;
    // Exponent 1.0, which only PADDED_GAIN_OFFSET_DB reads (+1/256 dB).
    Q_INVOKABLE QString interpretValue(int Value) const;
    Q_INVOKABLE QString interpretUnits(int Value) const;

    eTBCCType mTBCCType;
    eTBCCTypeDecimalPlaces mDecimalPlaces;
    bool mCompressUnits;
};

namespace TBCCValueInterpreter {

// x rounded half away from zero to places decimals; above 4 places x as is.
double RoundAndTruncate(cTBCCFormat::eTBCCTypeDecimalPlaces places, double x);
// x cut toward zero to places decimals (through a 64-bit integer, so a small
// negative number becomes a plain 0); above 4 places x as is.
double Truncate(cTBCCFormat::eTBCCTypeDecimalPlaces places, double x);

cValueUnitStrings GetFrequencyStrings(double hertz, bool compressUnits);
cValueUnitStrings GetCompactFrequencyStrings(double hertz, bool compressUnits);
QString GetFrequencyString(double hertz, bool compact);
QString GetOffsetGainString(UWORD value, float scale);

} // namespace TBCCValueInterpreter

// Constant formats for code that takes a format by pointer.
inline const cTBCCFormat TBCC_NO_UNITS{cTBCCFormat::NO_UNITS, cTBCCFormat::NO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_RAW_PLUS_1{cTBCCFormat::RAW_PLUS_1, cTBCCFormat::NO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_DONT_INTERPRET{cTBCCFormat::DONT_INTERPRET, cTBCCFormat::NO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_GAIN_DB_1DP{cTBCCFormat::GAIN_OFFSET_DB, cTBCCFormat::ONE_DECIMAL_PLACE, false};
inline const cTBCCFormat TBCC_GAIN_DB_2DP{cTBCCFormat::GAIN_OFFSET_DB, cTBCCFormat::TWO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_PADDED_GAIN_DB{cTBCCFormat::PADDED_GAIN_OFFSET_DB, cTBCCFormat::NO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_GAIN_DB_FORCE_ZERO_1DP{cTBCCFormat::GAIN_OFFSET_DB_FORCE_ZERO, cTBCCFormat::ONE_DECIMAL_PLACE, false};
inline const cTBCCFormat TBCC_GAIN_DB_NO_UNITS_1DP{cTBCCFormat::GAIN_OFFSET_DB_NO_UNITS, cTBCCFormat::ONE_DECIMAL_PLACE, false};
inline const cTBCCFormat TBCC_GAIN_DB_1DP_COMPRESSED{cTBCCFormat::GAIN_OFFSET_DB, cTBCCFormat::ONE_DECIMAL_PLACE, true};
inline const cTBCCFormat TBCC_GAIN_DB_SUB_40_1DP{cTBCCFormat::GAIN_OFFSET_DB_SUB_40, cTBCCFormat::ONE_DECIMAL_PLACE, false};
inline const cTBCCFormat TBCC_TIME_SEC{cTBCCFormat::TIME_SEC, cTBCCFormat::NO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_TIME_SEC_INVERTED{cTBCCFormat::TIME_SEC_INVERTED, cTBCCFormat::NO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_TIME_SEC_DOUBLED{cTBCCFormat::TIME_SEC_DOUBLED, cTBCCFormat::NO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_FREQ_HZ{cTBCCFormat::FREQ_HZ, cTBCCFormat::NO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_FREQ_HZ_COMPACT{cTBCCFormat::FREQ_HZ_COMPACT, cTBCCFormat::NO_DECIMAL_PLACES, true};
inline const cTBCCFormat TBCC_DELAY_TIME_SAMPLES{cTBCCFormat::DELAY_TIME_SAMPLES, cTBCCFormat::TWO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_TEMP_C{cTBCCFormat::TEMP_C, cTBCCFormat::NO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_TEMP_F{cTBCCFormat::TEMP_F, cTBCCFormat::NO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_DOUBLED_VALUE{cTBCCFormat::DOUBLED_VALUE, cTBCCFormat::NO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_TIME_8_DOT_8_SECONDS{cTBCCFormat::TIME_8_DOT_8_SECONDS, cTBCCFormat::ONE_DECIMAL_PLACE, false};
inline const cTBCCFormat TBCC_RAW_DIVIDED_10{cTBCCFormat::RAW_DIVIDED_10, cTBCCFormat::ONE_DECIMAL_PLACE, false};
inline const cTBCCFormat TBCC_RAW_DIVIDED_100{cTBCCFormat::RAW_DIVIDED_100, cTBCCFormat::TWO_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_RAW_DIVIDED_1000{cTBCCFormat::RAW_DIVIDED_1000, cTBCCFormat::THREE_DECIMAL_PLACES, false};
inline const cTBCCFormat TBCC_RAW_DIVIDED_10000{cTBCCFormat::RAW_DIVIDED_10000, cTBCCFormat::FOUR_DECIMAL_PLACES, false};
