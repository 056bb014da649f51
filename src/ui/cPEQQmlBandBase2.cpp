/*
 * Holds a band's values and turns its transfer function into a dB response and two painter paths.
 * SetGraph comes first, then SetPixelWidth, which tabulates the angular frequency of each column;
 * EvaluatePrototype walks that table to fill the response, and BuildPaths maps it to pixels, thins
 * it and hands it to the path wrappers. Value changes mostly just set the dirty flag, so several
 * of them can share one recalculation.
 */
#include "cPEQQmlBandBase2.h"

#include "ParameterEncodings.h"
#include "QPainterPathWrapper.h"
#include "cPEQQmlBackEnd2.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <complex>

namespace {
// Squared distance of 0.1 px.
constexpr double THIN_DISTANCE_SQUARED = 0.010000000000000002;

// One thinning pass: even points stay, and an odd one goes if its distance from the chord between
// its neighbours is under 0.1 px. For (0,0), (1,0.05), (2,0) the offset is (0,-0.05), squared
// 0.0025, so the middle point is dropped.
QVector<QPointF> SimplifyOnce(const QVector<QPointF>& p)
{
    const int n = p.size();
    if (n < 3)
        return p;
    QVector<QPointF> out;
    out.reserve(n);
    for (int i = 2;; i += 2) {
        out.append(p[i - 2]);
        const QPointF a = p[i] - p[i - 2];
        const QPointF b = p[i - 2] - p[i - 1];
        const double aa = QPointF::dotProduct(a, a);
        // Coinciding neighbours: the offset is the distance itself.
        const QPointF offset = aa > 0.0 ? b - (QPointF::dotProduct(b, a) / aa) * a : b;
        if (QPointF::dotProduct(offset, offset) >= THIN_DISTANCE_SQUARED)
            out.append(p[i - 1]);
        // No full triple follows, so the one or two points left are copied unchecked; this keeps
        // the curve's end in place.
        if (i >= n - 2) {
            for (int j = i; j < n; ++j)
                out.append(p[j]);
            break;
        }
    }
    return out;
}
} // namespace

cPEQQmlBandBase2::cPEQQmlBandBase2()
    : QObject(nullptr), mPath(new QPainterPathWrapper(this)), mLinePath(new QPainterPathWrapper(this))
{
}

cPEQQmlBandBase2::~cPEQQmlBandBase2() = default;

double cPEQQmlBandBase2::frequencyRangeMin() const
{
    return UWORDToFreq(mFreqMin);
}

double cPEQQmlBandBase2::frequencyRangeMax() const
{
    return UWORDToFreq(mFreqMax);
}

// Compares frequency words, so a change in hertz too small to alter the word is not announced. The
// current frequency is not moved into the new range; the next drag does that.
void cPEQQmlBandBase2::setFrequencyRangeMin(double hertz)
{
    const UWORD word = FreqToUWORD(hertz);
    if (word == mFreqMin)
        return;
    mFreqMin = word;
    emit frequencyRangeMinChanged();
}

void cPEQQmlBandBase2::setFrequencyRangeMax(double hertz)
{
    const UWORD word = FreqToUWORD(hertz);
    if (word == mFreqMax)
        return;
    mFreqMax = word;
    emit frequencyRangeMaxChanged();
}

void cPEQQmlBandBase2::setGainRangeMin(double dB)
{
    const double value = dB * 256.0;
    // NaN from QML has no GAIN.
    if (value == double(mGainMin) || std::isnan(value))
        return;
    // Clamping comes before the cast because 200 dB would be 51200, beyond 16 bits; fractions are
    // cut towards zero, so 0.3 dB (76.8) is kept as 76.
    mGainMin = GAIN(std::trunc(std::clamp(value, -32768.0, 32767.0)));
    emit gainRangeMinChanged();
}

void cPEQQmlBandBase2::setGainRangeMax(double dB)
{
    const double value = dB * 256.0;
    // NaN from QML has no GAIN.
    if (value == double(mGainMax) || std::isnan(value))
        return;
    mGainMax = GAIN(std::trunc(std::clamp(value, -32768.0, 32767.0)));
    emit gainRangeMaxChanged();
}

void cPEQQmlBandBase2::setBandSelected(bool selected)
{
    if (selected == mBandSelected)
        return;
    mBandSelected = selected;
    emit bandSelectedChanged();
}

void cPEQQmlBandBase2::setBandColour(QColor BandColour)
{
    if (BandColour == mBandColour)
        return;
    mBandColour = BandColour;
    emit bandColourChanged(mBandColour);
}

// Emits nothing, unlike a drag, which announces FreqChanged; the drag point's signal comes from
// UpdateQML.
void cPEQQmlBandBase2::SetFrequency(UWORD Frequency)
{
    if (Frequency == mFrequency)
        return;
    mFrequency = Frequency;
    mDirty = true;
}

void cPEQQmlBandBase2::SetQualityFactor(UWORD QualityFactor)
{
    if (QualityFactor == mQualityFactor)
        return;
    mQualityFactor = QualityFactor;
    mDirty = true;
}

void cPEQQmlBandBase2::SetGain(UWORD Gain)
{
    // Reads the word as signed: 63232 becomes -2304, which is -9 dB.
    const GAIN gain = GAIN(Gain);
    if (gain == mGain)
        return;
    mGain = gain;
    mDirty = true;
}

void cPEQQmlBandBase2::SetFrequencyRangeMinMax(UWORD FrequencyRangeMin, UWORD FrequencyRangeMax)
{
    mFreqMin = FrequencyRangeMin;
    mFreqMax = FrequencyRangeMax;
    mDirty = true;
}

void cPEQQmlBandBase2::SetBypassed(bool bypassed)
{
    if (bypassed == mBypassed)
        return;
    mBypassed = bypassed;
    mDirty = true;
    emit bypassedChanged();
}

void cPEQQmlBandBase2::UpdateQML()
{
    emit graphDragPointChanged();
}

// Restores the default values without emitting signals and drops a pending redraw. Graph, colour,
// column tables and existing curves stay as they were.
void cPEQQmlBandBase2::Init()
{
    mFrequency = FREQ_WORD_MIN;
    mQualityFactor = WIDTH_MIN;
    mGain = 0;
    mDirty = false;
    mFreqMin = FREQ_WORD_MIN;
    mFreqMax = FREQ_WORD_MAX;
    mGainMin = GAIN_MIN;
    mGainMax = GAIN_MAX;
    mWidthMin = WIDTH_MIN;
    mWidthMax = WIDTH_MAX;
    mBypassed = false;
    mAddToCombined = true;
    mBandSelected = false;
}

// Asks the graph for each column's frequency, so the graph's own mapping must already fit the new
// width. Both edges count: width 649 gives 650 columns. The band is not marked dirty here, and the
// old curves remain until the next evaluation.
void cPEQQmlBandBase2::SetPixelWidth(int width)
{
    if (!mGraph)
        return;
    mPixelWidth = std::max(width, 0);
    const size_t columns = size_t(mPixelWidth) + 1;
    // Exactly the columns' room: a graph laid out narrower than it was
    // made (a strip's overview starts at the graph's default width) keeps
    // no room for the wider one.
    if (mResponse.capacity() > columns)
        std::vector<double>().swap(mResponse);
    mResponse.reserve(columns);
    std::vector<double>(columns).swap(mOmega);
    std::vector<double>(columns).swap(mOmega2);
    // The frequencies of the columns' integer frequency words.
    for (size_t i = 0; i < columns; ++i) {
        const double w = TWO_PI * UWORDToFreq(mGraph->GetFreqFromGraphPos(UWORD(i)));
        mOmega[i] = w;
        mOmega2[i] = w * w;
    }
}

QPointF cPEQQmlBandBase2::graphDragPoint() const
{
    if (!mGraph)
        return QPointF(0, 0);
    const double x = std::round(mGraph->GetGraphPosFromFreq(mFrequency));
    // Types without gain control keep their handle on the 0 dB line.
    const double y = mGraph->GetGraphPosFromGain(TypeHasGainControl() ? mGain / 256.0 : 0.0);
    return QPointF(x, y);
}

void cPEQQmlBandBase2::FrequencyFromDragX(int XPos)
{
    const UWORD word = mGraph->GetFreqFromGraphPos(UWORD(std::max(XPos, 0)));
    mFrequency = std::clamp(word, mFreqMin, std::max(mFreqMin, mFreqMax));
}

void cPEQQmlBandBase2::setDragPos(int XPos, int)
{
    if (!mGraph)
        return;
    FrequencyFromDragX(XPos);
    emit FreqChanged();
    mDirty = true;
}

void cPEQQmlBandBase2::setPinchDelta(double) {}

void cPEQQmlBandBase2::EvaluatePrototype(double p2, double p1, double p0, double q2, double q1,
                                         double q0)
{
    if (!mGraph)
        return;
    const size_t columns = mOmega.size();
    mResponse.resize(columns);
    for (size_t i = 0; i < columns; ++i) {
        const double w = mOmega[i];
        const double w2 = mOmega2[i];
        // With s = jw, s squared is -w2, so the outer coefficients form the real part and the
        // middle one the imaginary part.
        const std::complex<double> n(p0 - p2 * w2, p1 * w);
        const std::complex<double> d(q0 - q2 * w2, q1 * w);
        const double m = std::abs(n / d);
        // Only an exact zero, whose logarithm would be minus infinity, becomes SILENT_DB; tiny
        // magnitudes can still fall below it.
        mResponse[i] = m == 0.0 ? SILENT_DB : 20.0 * std::log10(m);
    }
    BuildPaths();
}

// Dereferences the graph unchecked, so callers must have tested it. The fill runs from the 0 dB
// line along the curve and back to that line one pixel past the graph's width; with no points it
// is just that flat line.
void cPEQQmlBandBase2::BuildPaths()
{
    QVector<QPointF> points;
    points.reserve(int(mResponse.size()));
    for (size_t i = 0; i < mResponse.size(); ++i)
        points.append(QPointF(double(i), mGraph->GetGraphPosFromGain(mResponse[i])));
    points = SimplifyCurve(points);

    QPainterPath line;
    QPainterPath fill;
    const double z = mGraph->GetGraphPosFromGain(0.0);
    fill.moveTo(0.0, z);
    if (!points.isEmpty()) {
        line.moveTo(points.first());
        for (int i = 1; i < points.size(); ++i)
            line.lineTo(points[i]);
        for (const QPointF& point : points)
            fill.lineTo(point);
    }
    fill.lineTo(mGraph->width() + 1.0, z);
    fill.closeSubpath();
    mLinePath->setPainterPath(line);
    mPath->setPainterPath(fill);
}

QVector<QPointF> cPEQQmlBandBase2::SimplifyCurve(const QVector<QPointF>& points)
{
    if (points.size() < 2)
        return points;
    QVector<QPointF> current = points;
    // Each pass measures against the points the last one left, until none goes. A flat curve of
    // 650 points shrinks to 326, then 164, and at last to its two ends.
    for (;;) {
        QVector<QPointF> next = SimplifyOnce(current);
        if (next.size() >= current.size())
            return next;
        current = std::move(next);
    }
}
