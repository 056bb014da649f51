/*
 * Computes a compressor's transfer curve as a painter path, with the two handle positions on it.
 * The property setters store a value, signal it and recompute the whole curve through
 * updateLineCalculation, which turns ratio and threshold into the terms of the curve formula.
 * Painting is left to the user of the path.
 */
#include "cCompQmlBackEnd.h"

#include "QPainterPathWrapper.h"
#include "TBNetTrace.h"

#include <QPainterPath>

#include <cmath>

namespace {
// Make-up gain in dB to a fraction of the graph's 66 dB height (upwards).
constexpr double MAKEUP_GAIN_TO_Y = -0.015151515151515152;
// The graph spans 66 dB; the input runs as 10^(-3.3 (1 - i/(N+1))).
constexpr double GRAPH_DB = -66.0;
constexpr double INPUT_DECADES = -3.3;

struct sRatio {
    double mRatio;
    const char* mText;
};
// The compressor block's ratios, by the index its ratio parameter carries.
const sRatio RATIO_TABLE[cCompQmlBackEnd::NUMBER_OF_RATIOS] = {
    {1, "1 : 1"},       {1.025, "1.025 : 1"}, {1.05, "1.05 : 1"}, {1.075, "1.075 : 1"},
    {1.1, "1.1 : 1"},   {1.15, "1.15 : 1"},   {1.2, "1.2 : 1"},   {1.25, "1.25 : 1"},
    {1.3, "1.3 : 1"},   {1.35, "1.35 : 1"},   {1.4, "1.4 : 1"},   {1.5, "1.5 : 1"},
    {1.6, "1.6 : 1"},   {1.7, "1.7 : 1"},     {1.8, "1.8 : 1"},   {1.9, "1.9 : 1"},
    {2, "2 : 1"},       {2.25, "2.25 : 1"},   {2.5, "2.5 : 1"},   {2.75, "2.75 : 1"},
    {3, "3 : 1"},       {3.25, "3.25 : 1"},   {3.5, "3.5 : 1"},   {3.75, "3.75 : 1"},
    {4, "4 : 1"},       {4.25, "4.25 : 1"},   {4.5, "4.5 : 1"},   {4.75, "4.75 : 1"},
    {5, "5 : 1"},       {5.25, "5.25 : 1"},   {5.5, "5.5 : 1"},   {5.75, "5.75 : 1"},
    {6, "6 : 1"},       {7, "7 : 1"},         {8, "8 : 1"},       {10, "10 : 1"},
    {12, "12 : 1"},     {16, "16 : 1"},       {20, "20 : 1"},     {40, "40 : 1"},
    {60, "Infinity"}};
} // namespace

cCompQmlBackEnd::cCompQmlBackEnd(QQuickItem* parent)
    : QQuickItem(parent), mYPixelCoords(new QPainterPathWrapper(this))
{
    // Only the height matters: a point's x is its index, while its y scales with the height.
    connect(this, &QQuickItem::heightChanged, this, &cCompQmlBackEnd::updateLineCalculation);
    updateLineCalculation();
}

double cCompQmlBackEnd::GetRatio(int index)
{
    if (index < 0 || index >= NUMBER_OF_RATIOS)
        return 1.0;
    return RATIO_TABLE[index].mRatio;
}

double cCompQmlBackEnd::GetRatioCoeff(int index)
{
    // The gain change for each dB above the threshold: ratio 4 gives -0.75, and ratio 1 gives 0, a
    // straight line. The last entry counts as 60, so its slope is close to flat but not quite.
    return 1.0 / GetRatio(index) - 1.0;
}

const char* cCompQmlBackEnd::GetRatioText(int index)
{
    if (index < 0 || index >= NUMBER_OF_RATIOS)
        return "";
    return RATIO_TABLE[index].mText;
}

void cCompQmlBackEnd::setMakeUpGain(float gain)
{
    mMakeUpGain = double(gain);
    emit makeUpGainChanged();
    // Negative because y grows downwards: 6.6 dB gives -0.1, a tenth of the graph upwards.
    mYPixelMakeupGain = mMakeUpGain * MAKEUP_GAIN_TO_Y;
    emit yPixelMakeupGainChanged();
    updateLineCalculation();
}

void cCompQmlBackEnd::setYPixelMakeupGain()
{
    mYPixelMakeupGain = mMakeUpGain * MAKEUP_GAIN_TO_Y;
    emit yPixelMakeupGainChanged();
    updateLineCalculation();
}

void cCompQmlBackEnd::setThreshold(float threshold)
{
    mThreshold = double(threshold);
    emit thresholdChanged();
    updateLineCalculation();
}

void cCompQmlBackEnd::setRatio(int index)
{
    if (index == mRatio)
        return;
    if (index < 0 || index >= NUMBER_OF_RATIOS) {
        TRACE_ERR("setRatio out of bounds %d", index);
        return;
    }
    mRatio = index;
    emit ratioChanged();
    updateLineCalculation();
}

void cCompQmlBackEnd::setSoftKnee(bool soft)
{
    mSoftKnee = soft;
    emit softKneeChanged();
    updateLineCalculation();
}

void cCompQmlBackEnd::setType(int type)
{
    mType = type;
    emit typeChanged();
    updateLineCalculation();
}

void cCompQmlBackEnd::setNumberOfPoints(int points)
{
    if (points == mNumberOfPoints)
        return;
    // At least 20 points keep the ratio handle's index, N - 13, inside the curve. The int() makes
    // a temporary, as std::max takes references and would otherwise need MIN_POINTS to have a
    // definition.
    mNumberOfPoints = std::max(points, int(MIN_POINTS));
    emit numberOfPointsChanged(mNumberOfPoints);
    updateLineCalculation();
}

void cCompQmlBackEnd::updateLineCalculation()
{
    UpdateAsCompressorGraphLine();
    emit thresholdDragPointChanged();
}

void cCompQmlBackEnd::UpdateAsCompressorGraphLine()
{
    // The curve's 0 dB is +20 dB on the compressor's scale.
    const double t = std::log(std::pow(10.0, (mThreshold - 20.0) / 20.0)) / 16.0;
    // A threshold of 0 is -20 dB on the graph, so t is ln(0.1) / 16, about -0.144.
    UpdateAsNormalCompressorGraphLine(GetRatioCoeff(mRatio), t, mSoftKnee);
}

void cCompQmlBackEnd::UpdateAsNormalCompressorGraphLine(double a, double t, bool soft)
{
    // Knee polynomial in u (log level over 16, relative to the threshold).
    const double c2 = soft ? 0.5264911651611328 : 0.0;
    // The hard knee reduces to e = u. The soft one reaches zero at about u = -0.1, so compression
    // sets in some 14 dB before the threshold.
    const double c1 = soft ? 0.5788067579269409 : 1.0;
    const double c0 = soft ? 0.05261576175689697 : 0.0;
    const double h = height();
    const int n = mNumberOfPoints;

    QPainterPath path;
    path.moveTo(0.0, h);
    bool thresholdFound = false;
    for (int i = 0; i < n; ++i) {
        const double x = std::pow(10.0, INPUT_DECADES * (1.0 - double(i) / double(n + 1)));
        const double u = std::log(x) / 16.0 - t;
        const double e = c2 * u * u + c1 * u + c0;
        // The power of 16 undoes the division by 16. With a hard knee and ratio 2, an input 10 dB
        // over the threshold gets a gain of -5 dB. Holding e at 0 or more leaves quieter input
        // unchanged.
        const double g = std::pow(std::exp(a * std::max(e, 0.0)), 16.0);
        const double level = 20.0 * std::log10(x * g);
        // A level of -33 dB lands at half the height, and 0 dB at the top.
        path.lineTo(double(i), h * level / GRAPH_DB);
        // The ratio handle sits on point N - 13.
        if (i == n - 13)
            mRatioDragPoint = QPointF(double(i), h * level / GRAPH_DB);
        // Taken once, at the first point where compression acts, and set half a step before it. If
        // no point gets there, the handle keeps its previous place.
        if (!thresholdFound && e >= 0.0) {
            thresholdFound = true;
            mThresholdDragPoint = QPointF(double(i) - 0.5, level * h / GRAPH_DB);
            emit thresholdDragPointChanged();
        }
    }
    emit ratioDragPointChanged(mRatioDragPoint);
    mYPixelCoords->setPainterPath(path);
}
