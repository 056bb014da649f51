#pragma once
// The automatic mic mixers' side-chain filter as a two-band source for a
// PEQ graph: band 0 the high-pass (Butterworth 12 dB/octave), band 1, and
// every other index, the low-pass. Only the frequencies move; the two
// drivers belong to the mixer editor's hub. GUI thread.

#include "cPEQDriverInterface.h"

class cParamHubCCDriver;

class cFilterPEQDriverInterface : public cPEQDriverInterface
{
    Q_OBJECT
public:
    explicit cFilterPEQDriverInterface(QObject* parent = nullptr) : cPEQDriverInterface(parent) {}

    void CreateConnections(cParamHubCCDriver* highPass, cParamHubCCDriver* lowPass);

    GAIN GetGain(uint BandIndex) const override;
    UWORD GetFreq(uint BandIndex) const override;
    UWORD GetQualityFactor(uint BandIndex) const override;
    UWORD GetFreqMin(uint BandIndex) const override;
    UWORD GetFreqMax(uint BandIndex) const override;
    UBYTE GetType(uint BandIndex) const override;
    bool IsBypassed(uint BandIndex) const override;
    bool IsFullyBypassed() const override;

public slots:
    void SetBandGain(uint BandIndex, GAIN Gain) override;
    void SetBandFreq(uint BandIndex, UWORD Freq) override;
    void SetBandQualityFactor(uint BandIndex, UWORD QualityFactor) override;
    void SetBandFreqRange(uint BandIndex, UWORD FreqMin, UWORD FreqMax) override;
    void SetBandType(uint BandIndex, UBYTE Type) override;
    void SetBandBypassed(uint BandIndex, bool Bypass) override;
    void SetFullyBypassed(bool Bypass) override;

    void lpfFreqChanged();
    void hpfFreqChanged();

private:
    cParamHubCCDriver* Driver(uint BandIndex) const { return BandIndex == 0 ? mHighPass : mLowPass; }

    cParamHubCCDriver* mHighPass = nullptr;
    cParamHubCCDriver* mLowPass = nullptr;
};
