#pragma once
// What every band item of a PEQ graph has: values and ranges, colour,
// selection, drag point, the per-column angular frequencies of its graph,
// the per-column response in dB, its filled and line curves and the curve
// thinning. Subclasses evaluate their response. QML creates and owns the
// items; a graph (cPEQQmlBackEnd2) drives them once they are on its band
// list. GUI thread only.

#include "TBNetTypes.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVector>

#include <cmath>
#include <vector>

#include "cPEQQmlBackEnd2.h"
class QPainterPathWrapper;

class cPEQQmlBandBase2 : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QPointF graphDragPoint READ graphDragPoint NOTIFY graphDragPointChanged)
    Q_PROPERTY(bool bypassed READ bypassed NOTIFY bypassedChanged)
    Q_PROPERTY(double frequencyRangeMin READ frequencyRangeMin WRITE setFrequencyRangeMin NOTIFY frequencyRangeMinChanged)
    Q_PROPERTY(double frequencyRangeMax READ frequencyRangeMax WRITE setFrequencyRangeMax NOTIFY frequencyRangeMaxChanged)
    Q_PROPERTY(double gainRangeMin READ gainRangeMin WRITE setGainRangeMin NOTIFY gainRangeMinChanged)
    Q_PROPERTY(double gainRangeMax READ gainRangeMax WRITE setGainRangeMax NOTIFY gainRangeMaxChanged)
    Q_PROPERTY(bool addToCombined READ addToCombined WRITE setAddToCombined)
    Q_PROPERTY(bool bandSelected READ bandSelected WRITE setBandSelected NOTIFY bandSelectedChanged)
    Q_PROPERTY(QColor bandColour READ bandColour WRITE setBandColour NOTIFY bandColourChanged)
    Q_PROPERTY(QPainterPathWrapper* path READ path NOTIFY pathChanged)
    Q_PROPERTY(QPainterPathWrapper* linePath READ linePath NOTIFY pathChanged)
public:
    // Initial values: 20 Hz to 20 kHz as frequency words, -15 to +15 dB in
    // 1/256 dB, width words 128 to 1536.
    static constexpr UWORD FREQ_WORD_MIN = 10699;
    static constexpr UWORD FREQ_WORD_MAX = 56622;
    static constexpr GAIN GAIN_MIN = -3840;
    static constexpr GAIN GAIN_MAX = 3840;
    static constexpr UWORD WIDTH_MIN = 128;
    static constexpr UWORD WIDTH_MAX = 1536;

    cPEQQmlBandBase2();
    ~cPEQQmlBandBase2() override;

    virtual QPointF graphDragPoint() const;
    Q_INVOKABLE virtual void setDragPos(int XPos, int YPos);
    Q_INVOKABLE virtual void setPinchDelta(double PinchDelta);
    // Recomputes the response and both curves.
    virtual void UpdateSPlaneCalculation() = 0;
    virtual void SetType(UBYTE Type) = 0;
    virtual UBYTE GetType() const = 0;
    virtual bool TypeHasGainControl() const = 0;

    bool bypassed() const { return mBypassed; }
    double frequencyRangeMin() const;
    double frequencyRangeMax() const;
    double gainRangeMin() const { return mGainMin / 256.0; }
    double gainRangeMax() const { return mGainMax / 256.0; }
    bool addToCombined() const { return mAddToCombined; }
    bool bandSelected() const { return mBandSelected; }
    QColor bandColour() const { return mBandColour; }
    QPainterPathWrapper* path() const { return mPath; }
    QPainterPathWrapper* linePath() const { return mLinePath; }

    void setFrequencyRangeMin(double hertz);
    void setFrequencyRangeMax(double hertz);
    void setGainRangeMin(double dB);
    void setGainRangeMax(double dB);
    void setAddToCombined(bool add) { mAddToCombined = add; }
    void setBandSelected(bool selected);

    // The graph's side.
    void SetGraph(cPEQQmlBackEnd2* graph) { mGraph = graph; }
    cPEQQmlBackEnd2* Graph() const { return mGraph; }
    void SetPixelWidth(int width);
    int PixelWidth() const { return mPixelWidth; }
    void SetBypassed(bool bypassed);
    void UpdateQML();
    void Init();
    bool IsDirty() const { return mDirty; }
    void SetDirty(bool dirty) { mDirty = dirty; }
    void MarkDirty() { mDirty = true; }

    UWORD Frequency() const { return mFrequency; }
    UWORD QualityFactor() const { return mQualityFactor; }
    GAIN Gain() const { return mGain; }
    UWORD FrequencyRangeMinWord() const { return mFreqMin; }
    UWORD FrequencyRangeMaxWord() const { return mFreqMax; }
    // One value in dB per pixel column, W + 1 of them.
    const std::vector<double>& Response() const { return mResponse; }
    const std::vector<double>& Omega() const { return mOmega; }

    // Thins a curve given in x order: drops, pass after pass, each odd point
    // of a pass lying within 0.1 px of the line through its neighbours.
    // Fewer than two points come back as they are.
    static QVector<QPointF> SimplifyCurve(const QVector<QPointF>& points);

public slots:
    void SetFrequency(UWORD Frequency);
    void SetQualityFactor(UWORD QualityFactor);
    // The gain's raw 16 bits.
    void SetGain(UWORD Gain);
    void SetFrequencyRangeMinMax(UWORD FrequencyRangeMin, UWORD FrequencyRangeMax);
    void setBandColour(QColor BandColour);

signals:
    void graphDragPointChanged();
    void bypassedChanged();
    void bandLineColorChanged();
    void bandFillColorChanged();
    void bandSelectedChanged();
    void frequencyRangeMinChanged();
    void frequencyRangeMaxChanged();
    void gainRangeMinChanged();
    void gainRangeMaxChanged();
    void bandLineWidthChanged();
    void FreqChanged();
    void GainChanged();
    void QualityFactorChanged();
    void pathChanged();
    void bandColourChanged(QColor bandColour);

protected:
    // Radians per cycle: an angular frequency is TWO_PI times the hertz.
    static constexpr double TWO_PI = 2.0 * M_PI;
    // The response in dB where a band's magnitude is exactly zero.
    static constexpr double SILENT_DB = -80.0;

    // Band frequency from a drag's x (x below 0 taken as 0), clamped to the
    // band's range. Needs a graph.
    void FrequencyFromDragX(int XPos);
    // Fills the response from the prototype H(s) = (p2 s^2 + p1 s + p0) /
    // (q2 s^2 + q1 s + q0) and rebuilds both curves.
    void EvaluatePrototype(double p2, double p1, double p0, double q2, double q1, double q0);
    // Both curves from the response.
    void BuildPaths();

    QColor mBandColour;
    UWORD mFrequency = FREQ_WORD_MIN;
    UWORD mQualityFactor = WIDTH_MIN;
    GAIN mGain = 0;
    bool mDirty = false;
    UWORD mFreqMin = FREQ_WORD_MIN;
    UWORD mFreqMax = FREQ_WORD_MAX;
    GAIN mGainMin = GAIN_MIN;
    GAIN mGainMax = GAIN_MAX;
    UWORD mWidthMin = WIDTH_MIN;
    UWORD mWidthMax = WIDTH_MAX;
    bool mBypassed = false;
    std::vector<double> mResponse;
    // Kept when the band leaves the list; cleared should the graph go first.
    QPointer<cPEQQmlBackEnd2> mGraph;
    int mPixelWidth = 0;
    std::vector<double> mOmega;
    std::vector<double> mOmega2;
    bool mAddToCombined = true;
    QPainterPathWrapper* mPath;
    QPainterPathWrapper* mLinePath;
    bool mBandSelected = false;
};
