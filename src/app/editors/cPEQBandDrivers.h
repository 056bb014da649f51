#pragma once
// The hub drivers of one band of a unit parametric EQ, bound directly by
// the editor pages (type selector, value editors). GUI thread.

#include "TBNetTypes.h"

#include <QList>
#include <QObject>

class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubRangeDriver;
class cParamHubUBYTEDriver;

class cPEQBandDrivers : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cParamHubUBYTEDriver* bandTypeDriver READ BandTypeDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* frequencyDriver READ FrequencyDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* widthDriver READ WidthDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* gainDriver READ GainDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ BypassDriver CONSTANT)
    Q_PROPERTY(int peqTypeValue READ peqTypeValue WRITE setPEQTypeValue NOTIFY peqTypeValueChanged)
public:
    // Hub parameters of band b (4096-based): gain 4102 + b, frequency
    // 4110 + b, width 4118 + b, type 4126 + b, bypass 4134 + b, frequency
    // range 4142 + b, width range 4150 + b.
    static constexpr UWORD GAIN_PARAM = 4102;
    static constexpr UWORD FREQ_PARAM = 4110;
    static constexpr UWORD WIDTH_PARAM = 4118;
    static constexpr UWORD TYPE_PARAM = 4126;
    static constexpr UWORD BYPASS_PARAM = 4134;
    static constexpr UWORD FREQ_RANGE_PARAM = 4142;
    static constexpr UWORD WIDTH_RANGE_PARAM = 4150;
    static constexpr UWORD WIDTH_MIN = 128;
    static constexpr UWORD WIDTH_MAX = 1536;
    // -15 dB to +15 dB.
    static constexpr UWORD GAIN_MIN = 0x7100;
    static constexpr UWORD GAIN_MAX = 0x8F00;

    // The band types the editors offer, in the order of their type selector:
    // bell, constant-Q bell, LF shelf, HF shelf, low pass, high pass.
    static const QList<int> mPEQTypeValues;

    cPEQBandDrivers(cParamHub& hub, int band, UWORD freqMin, UWORD freqMax, bool unused,
                    QObject* parent);

    cParamHubUBYTEDriver* BandTypeDriver() const { return mTypeDriver; }
    cParamHubCCDriver* FrequencyDriver() const { return mFreqDriver; }
    cParamHubCCDriver* WidthDriver() const { return mWidthDriver; }
    cParamHubCCDriver* GainDriver() const { return mGainDriver; }
    cParamHubBoolDriver* BypassDriver() const { return mBypassDriver; }
    int Band() const { return mBand; }

    // Index of the band's type in mPEQTypeValues, -1 for any other type.
    int peqTypeValue() const;
    // Index 0 to 5; anything else is traced and ignored.
    void setPEQTypeValue(int index);
    void CopyFrom(const cPEQBandDrivers* other);

signals:
    void peqTypeValueChanged();

private:
    int mBand;
    cParamHubUBYTEDriver* mTypeDriver;
    cParamHubCCDriver* mFreqDriver;
    cParamHubCCDriver* mWidthDriver;
    cParamHubCCDriver* mGainDriver;
    cParamHubBoolDriver* mBypassDriver;
    cParamHubRangeDriver* mFreqRangeDriver;
    cParamHubRangeDriver* mWidthRangeDriver;
};
