/*
 * Turns the coefficient words of 28 filter sections into one response curve, stored as a painter
 * path. Words arrive from the driver by signal or are fetched in UpdateGraph, and a bit per band
 * in mDirtyBands records what is out of date. UpdateGraph starts a timer, whose event recalculates
 * the marked bands through CalculateBiQuad; each swaps its old share of the running total for the
 * new one, and the last also rebuilds the path. Resize prepares the frequency grid and buffers all
 * of this relies on, and runs again whenever the size or frequency limits change.
 */
#include "cGEQGraphBackend.h"

#include "ParameterEncodings.h"
#include "QPainterPathWrapper.h"
#include "QQmlVariantListModel.h"
#include "cGEQDriverInterface.h"
#include "cPEQQmlBandBase2.h"

#include <QPainterPath>
#include <QTimerEvent>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {
// Centre frequencies of the unit's 28 bands, in Hz.
const double BAND_FREQUENCIES[cGEQGraphBackend::NUMBER_OF_BANDS] = {
    31.25,  39.37,  49.6,   62.5,   78.75,  99.2,    125.0,   157.49,  198.4,   250.0,
    314.98, 396.85, 500.0,  629.963, 793.702, 1000.0, 1260.0,  1587.0,  1999.0,  2519.0,
    3174.0, 3999.0, 5038.0, 6347.0, 7997.0, 10080.0, 12699.0, 16000.0};

// 2^-28: the coefficient words are 4.28 fixed point.
constexpr double WORD_SCALE = 1.0 / 268435456.0;
// The DSP clears the four low bits of every coefficient word it is given
// (the unit adds half of them as a rounding offset); the curve is drawn from
// the coefficients it runs. Taken as they stand, the offsets no longer cancel
// between a section's numerator and denominator, and the low bands, whose
// poles lie close to z = 1, drew about +1.5 dB of boost at 30 Hz for a flat EQ.
constexpr ULONG DSP_WORD_MASK = 0xFFFFFFF0u;

double Coefficient(SLONG word)
{
    // The mask is applied to the unsigned form and the result cast back, so negative words keep
    // their sign. Both 0x10000000 and 0x10000008 come out as 1.0.
    return double(SLONG(ULONG(word) & DSP_WORD_MASK)) * WORD_SCALE;
}
constexpr double PI = 3.14159265358979323846;
constexpr int MAX_POINTS = 0xFFFF;
} // namespace

const QStringList& cGEQGraphBackend::BandLabelTexts()
{
    static const QStringList labels = {
        QStringLiteral("31"),  QStringLiteral("40"),  QStringLiteral("50"),   QStringLiteral("63"),
        QStringLiteral("80"),  QStringLiteral("100"), QStringLiteral("125"),  QStringLiteral("160"),
        QStringLiteral("200"), QStringLiteral("250"), QStringLiteral("315"),  QStringLiteral("400"),
        QStringLiteral("500"), QStringLiteral("630"), QStringLiteral("800"),  QStringLiteral("1k"),
        QStringLiteral("1k25"), QStringLiteral("1k6"), QStringLiteral("2k"),  QStringLiteral("2k5"),
        QStringLiteral("3k15"), QStringLiteral("4k"), QStringLiteral("5k"),   QStringLiteral("6k3"),
        QStringLiteral("8k"),  QStringLiteral("10k"), QStringLiteral("12k5"), QStringLiteral("16k")};
    return labels;
}

cGEQGraphBackend::cGEQGraphBackend(QObject* parent)
    : QObject(parent)
    , mPath(new QPainterPathWrapper(this))
    , mBandFrequencies(new QQmlVariantListModel(this))
    , mBandLabels(new QQmlVariantListModel(this))
{
    // QML reads the two models through their pointer type.
    qRegisterMetaType<QQmlVariantListModel*>("QQmlVariantListModel*");
    // The two models run in parallel: entry i of each describes band i, so the frequency table and
    // the label list must keep the same order and length.
    for (double f : BAND_FREQUENCIES)
        mBandFrequencies->append(f);
    for (const QString& label : BandLabelTexts())
        mBandLabels->append(label);
    // The driver's RedrawRequested is chained to this signal in setDriver, so a driver's request
    // and a direct emission both reach UpdateGraph here.
    connect(this, &cGEQGraphBackend::RequestGraphRedraw, this, &cGEQGraphBackend::UpdateGraph);
    Resize();
}

cGEQGraphBackend::~cGEQGraphBackend() = default;

const std::vector<double>& cGEQGraphBackend::BandResponse(int band) const
{
    // A static empty vector lets an out-of-range band return a reference that stays valid.
    static const std::vector<double> none;
    return band >= 0 && band < NUMBER_OF_BANDS ? mBandResponses[band] : none;
}

void cGEQGraphBackend::setHeight(double height)
{
    // Values equal within the fuzzy tolerance stop here, which spares a rebuild of the grid and of
    // every band's response.
    if (qFuzzyCompare(height, mHeight))
        return;
    mHeight = height;
    emit heightChanged();
    Resize();
}

void cGEQGraphBackend::setWidth(double width)
{
    if (qFuzzyCompare(width, mWidth))
        return;
    mWidth = width;
    emit widthChanged();
    Resize();
}

void cGEQGraphBackend::setGraphMinFreq(double frequency)
{
    if (qFuzzyCompare(frequency, mMinFreq))
        return;
    mMinFreq = frequency;
    emit graphMinFreqChanged();
    Resize();
}

void cGEQGraphBackend::setGraphMaxFreq(double frequency)
{
    if (qFuzzyCompare(frequency, mMaxFreq))
        return;
    mMaxFreq = frequency;
    emit graphMaxFreqChanged();
    Resize();
}

void cGEQGraphBackend::DisconnectDriver()
{
    if (!mDriver)
        return;
    disconnect(mDriver, &cGEQDriverInterface::BypassedChanged, this, &cGEQGraphBackend::SetBypassed);
    disconnect(mDriver, &cGEQDriverInterface::BandDataChanged, this, &cGEQGraphBackend::SetBandData);
    disconnect(mDriver, &cGEQDriverInterface::RedrawRequested, this, &cGEQGraphBackend::RequestGraphRedraw);
}

void cGEQGraphBackend::setDriver(cGEQDriverInterface* driver)
{
    if (driver == mDriver)
        return;
    // The old driver has to be disconnected before the pointer is replaced, or its signals would
    // go on changing this graph's words.
    DisconnectDriver();
    mDriver = driver;
    // With a null driver nothing is recalculated here and the last path is kept.
    if (mDriver) {
        connect(mDriver, &cGEQDriverInterface::BypassedChanged, this, &cGEQGraphBackend::SetBypassed);
        connect(mDriver, &cGEQDriverInterface::BandDataChanged, this, &cGEQGraphBackend::SetBandData);
        connect(mDriver, &cGEQDriverInterface::RedrawRequested, this, &cGEQGraphBackend::RequestGraphRedraw);
        UpdateGraph();
    }
    emit driverChanged();
}

void cGEQGraphBackend::SetBypassed(bool bypassed)
{
    if (bypassed == mBypassed)
        return;
    // Bypass is only published as a property; neither the responses nor the path depend on it.
    mBypassed = bypassed;
    emit bypassedChanged();
}

void cGEQGraphBackend::SetBandData(int band, SLONG a0, SLONG a1, SLONG a2, SLONG b1, SLONG b2)
{
    if (band < 0 || band >= NUMBER_OF_BANDS)
        return;
    sWords& words = mBandWords[band];
    words.mWords[0] = a0;
    words.mWords[1] = a1;
    words.mWords[2] = a2;
    words.mWords[3] = b1;
    words.mWords[4] = b2;
    // Marking the band starts no timer, so several band changes can gather until a redraw is
    // requested and then cost one path. The bit is what gets the band recalculated, since
    // UpdateGraph will find the stored words already equal to the driver's.
    mDirtyBands |= 1u << band;
}

double cGEQGraphBackend::getGraphPosFromGain(double gain) const
{
    // TOP_DB lands at 0.5 and each decibel below it adds mPixelsPerDB. CalculateBiQuad places the
    // curve with the same formula, so the two must change together or gain positions no longer
    // match the curve.
    return double(mPixelsPerDB) * (TOP_DB - gain) + 0.5;
}

double cGEQGraphBackend::getGraphPosFromFreq(double frequency) const
{
    // The position is linear in the encoded frequency words, not in hertz. Limits that encode to
    // the same word would divide by zero, hence the check on span.
    const int low = FreqToUWORD(mMinFreq);
    const int span = int(FreqToUWORD(mMaxFreq)) - low;
    if (span == 0)
        return 0.0;
    const float scaled = float(int(FreqToUWORD(frequency)) - low) * float(mWidth);
    return double(scaled / float(span));
}

void cGEQGraphBackend::Resize()
{
    // The grid divides by width - 1: a graph narrower than two columns has
    // no frequency axis.
    if (mHeight <= 0.0 || mWidth < 2.0)
        return;
    mPixelsPerDB = float(mHeight / RANGE_DB);
    // One point per whole pixel column, up to MAX_POINTS: a width of 300.7 gives 300.
    const int n = int(std::min(mWidth, double(MAX_POINTS)));
    // Responses and total are zeroed together because CalculateBiQuad subtracts a band's old
    // response from the total; clearing only one of them would leave a lasting offset in the
    // curve.
    for (int b = 0; b < NUMBER_OF_BANDS; ++b) {
        mBandWords[b] = sWords();
        mBandResponses[b].assign(size_t(n), 0.0);
    }
    mTotal.assign(size_t(n), 0.0);
    mGrid.resize(size_t(n));
    // Columns are evenly spaced in log frequency, with mMinFreq at column 0 and mMaxFreq at width
    // - 1. From 20 to 20000 Hz over a width of 301 the step is 3 / 300 = 0.01, so column 100
    // stands for 200 Hz.
    const double step = std::log10(mMaxFreq / mMinFreq) / (mWidth - 1.0);
    for (int i = 0; i < n; ++i) {
        const double omega = 2.0 * PI * mMinFreq * std::pow(10.0, step * i) * (1.0 / SAMPLE_RATE);
        // The reciprocal of the unit-circle point is z^-1 at this frequency. It is the same for
        // every band, so the trigonometry is done once per resize.
        mGrid[size_t(i)] = 1.0 / std::complex<double>(std::cos(omega), std::sin(omega));
    }
    // Every response must be worked out again for the new grid (from the
    // zeroed words until the driver's are read).
    mDirtyBands = (1u << NUMBER_OF_BANDS) - 1;
    mReady = true;
    // Without a driver the marked bands simply wait; setDriver calls UpdateGraph once there is
    // one.
    if (mDriver)
        UpdateGraph();
}

void cGEQGraphBackend::UpdateGraph()
{
    if (!mDriver)
        return;
    // Read directly as well as by signal, because a change made before the driver was connected
    // sent nothing here.
    const bool bypassed = mDriver->IsBypassed();
    if (bypassed != mBypassed) {
        mBypassed = bypassed;
        emit bypassedChanged();
    }
    // Only bands whose words changed (or that wait already) are worked out
    // again: a one-band change costs one band's evaluation.
    for (int b = 0; b < NUMBER_OF_BANDS; ++b) {
        const sGEQBandData data = mDriver->GetBandData(b);
        const SLONG incoming[5] = {data.A0, data.A1, data.A2, data.B1, data.B2};
        SLONG* words = mBandWords[b].mWords;
        if (std::equal(incoming, incoming + 5, words))
            continue;
        std::copy(incoming, incoming + 5, words);
        mDirtyBands |= 1u << b;
    }
    // A zero timer fires when control returns to the event loop, so repeated calls before then
    // share one calculation. It starts even if no words changed, as SetBandData may have marked
    // bands earlier.
    if (mTimerId == 0)
        mTimerId = startTimer(0, Qt::CoarseTimer);
}

void cGEQGraphBackend::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != mTimerId) {
        QObject::timerEvent(event);
        return;
    }
    // The last marked band is found first so that the path is built once, after all the others
    // have updated the total. With bands 3 and 7 marked, only 7 builds it; with none marked, last
    // stays -1 and the path is untouched.
    int last = -1;
    for (int b = 0; b < NUMBER_OF_BANDS; ++b)
        if (mDirtyBands & (1u << b))
            last = b;
    for (int b = 0; b <= last; ++b) {
        if (!(mDirtyBands & (1u << b)))
            continue;
        // The bit is cleared even if CalculateBiQuad returns early for want of a usable size; the
        // next Resize that succeeds marks every band again.
        mDirtyBands &= ~(1u << b);
        const SLONG* w = mBandWords[b].mWords;
        CalculateBiQuad(b, w[0], w[1], w[2], w[3], w[4], b == last);
    }
    // Makes the repeating timer a one-shot, and the zeroed id lets UpdateGraph start another.
    killTimer(mTimerId);
    mTimerId = 0;
}

void cGEQGraphBackend::CalculateBiQuad(int band, SLONG a0, SLONG a1, SLONG a2, SLONG b1, SLONG b2,
                                       bool UpdatePath)
{
    if (!mReady || mHeight <= 0.0 || mWidth <= 0.0 || band < 0 || band >= NUMBER_OF_BANDS)
        return;
    const double c0 = Coefficient(a0);
    const double c1 = Coefficient(a1);
    const double c2 = Coefficient(a2);
    const double c3 = Coefficient(b1);
    const double c4 = Coefficient(b2);
    std::vector<double>& response = mBandResponses[band];
    const size_t n = mGrid.size();
    const double ppdb = double(mPixelsPerDB);
    QVector<QPointF> points;
    if (UpdatePath)
        points.reserve(int(n));
    for (size_t i = 0; i < n; ++i) {
        const std::complex<double> z1 = mGrid[i];
        const std::complex<double> z2 = z1 * z1;
        // The feedback terms are subtracted because the words hold -a1 and -a2. A flat section has
        // c0 = 1 and the rest 0, giving h = 1 and 0 dB.
        const std::complex<double> h = (c0 + c1 * z1 + c2 * z2) / (1.0 - c3 * z1 - c4 * z2);
        const double m = std::hypot(h.real(), h.imag());
        // Sections in series multiply, so their decibels add. Taking out the old value and adding
        // the new one updates the total without visiting the other bands.
        mTotal[i] -= response[i];
        // log10(0) is minus infinity, and subtracting that from the total on a later pass would
        // leave NaN there for good. A band whose words are all zero takes this branch.
        response[i] = m == 0.0 ? SILENT_DB : 20.0 * std::log10(m);
        mTotal[i] += response[i];
        if (UpdatePath)
            points.append(QPointF(double(i), (TOP_DB - mTotal[i]) * ppdb + 0.5));
    }
    if (!UpdatePath)
        return;
    points = cPEQQmlBandBase2::SimplifyCurve(points);
    QPainterPath path;
    if (!points.isEmpty()) {
        path.moveTo(points.first());
        for (int i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
    }
    mPath->setPainterPath(path);
}
