#pragma once
// The parametric band of a PEQ graph: draws the analogue (s-plane)
// prototype of its type (bell, constant-Q bell, shelves, 12 dB/oct low and
// high pass, notch, contours; every other type as the generic bell) and
// takes drags and pinches. The type is an nPEQ::eParametricEqType value,
// held and shown to QML as an int. GUI thread.

#include "cPEQQmlBandBase2.h"

class cPEQQmlBand2 : public cPEQQmlBandBase2
{
    Q_OBJECT
    Q_PROPERTY(int type READ type WRITE setType NOTIFY typeChanged)
public:
    cPEQQmlBand2() = default;

    int type() const { return mType; }
    // From QML: stored and announced, the curve is not redrawn.
    void setType(int ParametricEqType);
    // From the graph's driver: redrawn at the next tick.
    void SetType(UBYTE Type) override;
    UBYTE GetType() const override { return UBYTE(mType); }
    bool TypeHasGainControl() const override;
    void setDragPos(int XPos, int YPos) override;
    void setPinchDelta(double PinchDelta) override;
    void UpdateSPlaneCalculation() override;

    struct sPrototype {
        double p2, p1, p0, q2, q1, q0;
    };
    // H(s) coefficients of a band of that type, frequency word, width word
    // and gain (1/256 dB).
    static sPrototype Prototype(int type, UWORD frequency, UWORD width, GAIN gain);

signals:
    void typeChanged(int ParametricEqType);

private:
    int mType = 0;
};
