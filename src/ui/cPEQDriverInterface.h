#pragma once
// The band-value source a parametric-EQ graph binds. Band index 0-based,
// gain in 1/256 dB, frequency as a frequency word (4608 steps per octave
// above 4 Hz), quality factor as a width word, type as an
// nPEQ::eParametricEqType byte.
//
// Contract: a getter answers the band's current value; every change, from
// wherever it comes, is announced by its signal with the values the getters
// answer; a setter only asks for a change, which the source may clamp,
// ignore or pass on. A source that mirrors an EQ elsewhere (a unit's) has
// no values until they have come from there: HasValues is false until then,
// and a graph draws nothing meanwhile. GUI thread.

#include "TBNetTypes.h"

#include <QObject>

class cPEQDriverInterface : public QObject
{
    Q_OBJECT
public:
    explicit cPEQDriverInterface(QObject* parent = nullptr) : QObject(parent) {}
    ~cPEQDriverInterface() override = default;

    virtual GAIN GetGain(uint BandIndex) const = 0;
    virtual UWORD GetFreq(uint BandIndex) const = 0;
    virtual UWORD GetQualityFactor(uint BandIndex) const = 0;
    virtual UWORD GetFreqMin(uint BandIndex) const = 0;
    virtual UWORD GetFreqMax(uint BandIndex) const = 0;
    virtual UBYTE GetType(uint BandIndex) const = 0;
    virtual bool IsBypassed(uint BandIndex) const = 0;
    virtual bool IsFullyBypassed() const = 0;
    // Whether the getters answer the EQ's own values yet; announced by
    // HasValuesChanged. A source whose values are its own always has them.
    virtual bool HasValues() const { return true; }

signals:
    void GainChanged(uint BandIndex, GAIN Gain);
    void FreqChanged(uint BandIndex, UWORD Freq);
    void QualityFactorChanged(uint BandIndex, UWORD QualityFactor);
    void TypeChanged(uint BandIndex, UBYTE Type);
    void FreqRangeChanged(uint BandIndex, UWORD FreqMin, UWORD FreqMax);
    void BypassChanged(uint BandIndex, bool Bypass);
    void FullyBypassedChanged(bool Bypass);
    void HasValuesChanged();

public slots:
    virtual void SetBandGain(uint BandIndex, GAIN Gain) = 0;
    virtual void SetBandFreq(uint BandIndex, UWORD Freq) = 0;
    virtual void SetBandQualityFactor(uint BandIndex, UWORD QualityFactor) = 0;
    virtual void SetBandFreqRange(uint BandIndex, UWORD FreqMin, UWORD FreqMax) = 0;
    virtual void SetBandType(uint BandIndex, UBYTE Type) = 0;
    virtual void SetBandBypassed(uint BandIndex, bool Bypass) = 0;
    virtual void SetFullyBypassed(bool Bypass) = 0;
};
