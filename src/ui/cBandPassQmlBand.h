#pragma once
// The band-pass band of a side-chain filter graph: two identical
// second-order band-pass sections (Q 2.9, the unit's) at the band's
// frequency, peaking at 0 dB there and falling 40 dB per decade either
// side. Drags move the frequency only; it has no type and no gain. GUI
// thread.

#include "cPEQQmlBandBase2.h"

class cBandPassQmlBand : public cPEQQmlBandBase2
{
    Q_OBJECT
public:
    static constexpr double Q = 2.9;

    cBandPassQmlBand() = default;

    void setPinchDelta(double PinchDelta) override;
    void UpdateSPlaneCalculation() override;
    void SetType(UBYTE Type) override;
    UBYTE GetType() const override { return 0; }
    bool TypeHasGainControl() const override { return false; }
};
