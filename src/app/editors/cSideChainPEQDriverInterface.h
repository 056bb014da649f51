/*
 * Declares two ways to the same drivers: constant properties hand out the driver objects
 * themselves, while the overrides address them by band number. Both rest on the pointers that
 * CreateConnections stores. Since the properties are declared constant and have no change signal,
 * CreateConnections has to run before anything binds to them, or the binding keeps a null driver.
 */
#pragma once
// The side-chain filter of a gate or compressor as a two-band source for a
// PEQ graph. Band 0 is the high-pass band or, with the band-pass enabled,
// the band-pass; band 1 is the low-pass band. The seven drivers belong to
// the owning backend's hubs; this object only reads, forwards and
// re-announces them. GUI thread.

#include "cPEQDriverInterface.h"

class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubUBYTEDriver;

class cSideChainPEQDriverInterface : public cPEQDriverInterface
{
    Q_OBJECT
    Q_PROPERTY(cParamHubCCDriver* hpfFreqDriver READ hpfFreqDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* lpfFreqDriver READ lpfFreqDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* bandPassFreqDriver READ bandPassFreqDriver CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* highPassBandTypeDriver READ highPassBandTypeDriver CONSTANT)
    Q_PROPERTY(cParamHubUBYTEDriver* lowPassBandTypeDriver READ lowPassBandTypeDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bandPassEnableDriver READ bandPassEnableDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)
public:
    explicit cSideChainPEQDriverInterface(QObject* parent);

    // The order of the arguments matters: three frequency drivers share one type, as do the two
    // type drivers and the two switches, so the compiler does not notice a swap.
    void CreateConnections(cParamHubCCDriver* highPassFreq, cParamHubCCDriver* lowPassFreq,
                           cParamHubCCDriver* bandPassFreq, cParamHubUBYTEDriver* highPassType,
                           cParamHubUBYTEDriver* lowPassType, cParamHubBoolDriver* bandPassEnable,
                           cParamHubBoolDriver* bypass);

    // Hands out the stored pointer, null until CreateConnections has set it. Ownership does not
    // pass to the caller.
    cParamHubCCDriver* hpfFreqDriver() const { return mHighPassFreq; }
    cParamHubCCDriver* lpfFreqDriver() const { return mLowPassFreq; }
    cParamHubCCDriver* bandPassFreqDriver() const { return mBandPassFreq; }
    cParamHubUBYTEDriver* highPassBandTypeDriver() const { return mHighPassType; }
    cParamHubUBYTEDriver* lowPassBandTypeDriver() const { return mLowPassType; }
    cParamHubBoolDriver* bandPassEnableDriver() const { return mBandPassEnable; }
    cParamHubBoolDriver* bypassDriver() const { return mBypass; }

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

    // Targets of the drivers' valueChanged signals. The frequency and type slots for a single
    // driver dereference it without a check, so do not call them before that driver is set.
    void hpfFreqChanged();
    void lpfFreqChanged();
    void bandPassFreqChanged();
    void hpfTypeChanged();
    void lpfTypeChanged();
    void bandPassEnableChanged();
    void bypassChanged();

private:
    // Decides which driver stands behind band 0 and which change signals are passed on.
    bool BandPassOn() const;
    // The frequency driver band 0 or 1 reads: null before CreateConnections.
    cParamHubCCDriver* FreqDriver(uint BandIndex) const;

    // Plain pointers that are not reset when a driver is destroyed, so the drivers must outlive
    // their use here.
    cParamHubCCDriver* mHighPassFreq = nullptr;
    cParamHubCCDriver* mLowPassFreq = nullptr;
    cParamHubCCDriver* mBandPassFreq = nullptr;
    cParamHubUBYTEDriver* mHighPassType = nullptr;
    cParamHubUBYTEDriver* mLowPassType = nullptr;
    // May stay null, which reads as band-pass off.
    cParamHubBoolDriver* mBandPassEnable = nullptr;
    cParamHubBoolDriver* mBypass = nullptr;
};
