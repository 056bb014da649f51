/*
 * Turns the values of a parametric EQ's bands into the curves and the scale of a graph, and keeps
 * the bands in step with a driver. The driver's signals set the bands, and the bands' own change
 * signals go back to the driver as requests. Changes mostly just leave a dirty mark; a tick from a
 * timer shared by the graphs then recalculates the marked bands, sums the responses and replaces
 * the painter paths. Bands have to be in the list before setQMLPEQObjectAndStart, which connects
 * their way back to the driver and starts the ticking.
 */
#include "cPEQQmlBackEnd2.h"

#include "ParameterEncodings.h"
#include "QPainterPathWrapper.h"
#include "TBNetTrace.h"
#include "cPEQDriverInterface.h"
#include "cPEQQmlBandBase2.h"
#include "cPEQScaleText.h"

#include <QCoreApplication>
#include <QPainterPath>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {
// Changes that arrive between two ticks are gathered into one recalculation.
constexpr int TICK_MS = 20;

// The graphs ticking now, and their one timer (made on first use, owned by
// the application object). GUI thread only.
QVector<cPEQQmlBackEnd2*>& TickingGraphs()
{
    static QVector<cPEQQmlBackEnd2*> graphs;
    return graphs;
}
// The pointer turns null once the application object has deleted the timer, so a graph that stops
// ticking after that finds no timer instead of a dangling one.
QPointer<QTimer>& SharedTimer()
{
    static QPointer<QTimer> timer;
    return timer;
}

struct sFrequencyLabel {
    float mHertz;
    const char* mText;
};
const sFrequencyLabel FREQUENCY_LABELS[] = {{50, "50"},   {100, "100"}, {200, "200"}, {500, "500"},
                                            {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}};
// Levels in dB. UpdateScale leaves out those that fall outside the gain range or on its edge.
const int GAIN_LINES[] = {20, 12, 6, 0, -6, -12, -20};
} // namespace

cPEQQmlBackEnd2::cPEQQmlBackEnd2(QObject* parent)
    : QObject(parent)
    , mFreqWordMin(FreqToUWORD(20.0))
    , mFreqWordMax(FreqToUWORD(20000.0))
    , mCombinedPath(new QPainterPathWrapper(this))
    , mCombinedPathLine(new QPainterPathWrapper(this))
    , mScaleMinor(new QPainterPathWrapper(this))
    , mScaleMajor(new QPainterPathWrapper(this))
{
    // A first value from the members' initial size and range, so that the mappings work before
    // InitBasedOnSize has run.
    mPixelsPerDB = double(mPixelHeight) / (mGainRangeMax - mGainRangeMin);
    connect(this, &cPEQQmlBackEnd2::heightChanged, this, &cPEQQmlBackEnd2::qmlSizeChanged);
    connect(this, &cPEQQmlBackEnd2::widthChanged, this, &cPEQQmlBackEnd2::qmlSizeChanged);
}

cPEQQmlBackEnd2::~cPEQQmlBackEnd2()
{
    // Takes the graph out of the shared list, which holds plain pointers; TickAll would otherwise
    // call a destroyed graph.
    SetTicking(false);
    ClearScaleTexts();
    // Bands can outlive the graph. Their signals are cut while the lists still exist, so that
    // ForgetBand is not called on members already gone.
    for (cPEQQmlBandBase2* band : mBandsAppended)
        disconnect(band, nullptr, this, nullptr);
}

// ---------------------------------------------------------------- mappings

double cPEQQmlBackEnd2::GetGraphPosFromGain(double gain) const
{
    // Gain runs downwards from the top. With a range of -20 to +20 dB on 400 pixels there are 10
    // pixels per dB, so +6 dB lies at 140.5; the half puts it in the middle of a pixel row.
    return (mGainRangeMax - gain) * mPixelsPerDB + 0.5;
}

double cPEQQmlBackEnd2::GetGainFromGraphPos(UWORD y) const
{
    // The way back from a pixel row, in 1/256 dB and without the half pixel. On the same graph row
    // 140 gives (20 - 14) * 256 = 1536, which is 6 dB. Rows below the graph count as its bottom
    // edge.
    return (mGainRangeMax - std::min(int(y), mPixelHeight) / mPixelsPerDB) * 256.0;
}

UWORD cPEQQmlBackEnd2::GetFreqFromGraphPos(UWORD x) const
{
    // The pixel width is never below 1 (sizes below 1 count as no change).
    const qint64 span = qint64(mFreqWordMax) - qint64(mFreqWordMin);
    // Frequency words are logarithmic, so a straight interpolation between them gives a
    // logarithmic axis: half the width from 20 Hz to 20 kHz is about 632 Hz, not 10 kHz. Columns
    // past the right edge count as the edge.
    const qint64 column = std::min(int(x), mPixelWidth);
    return UWORD(mFreqWordMin + span * column / std::max(mPixelWidth, 1));
}

double cPEQQmlBackEnd2::GetGraphPosFromFreq(UWORD freq) const
{
    // Signed 64-bit arithmetic lets a frequency below the graph's minimum come out as a negative
    // position instead of wrapping round. The result is not clamped to the width.
    const qint64 product = (qint64(freq) - qint64(mFreqWordMin)) * mPixelWidth;
    return double(product) / double(qint64(mFreqWordMax) - qint64(mFreqWordMin));
}

double cPEQQmlBackEnd2::zeroYPos() const
{
    // Rounded the same way as the 0 dB line in UpdateScale, so that both lie on the same pixel
    // row: 133.8 becomes 133.5.
    return std::floor(GetGraphPosFromGain(0.0)) + 0.5;
}

// ---------------------------------------------------------------- properties

void cPEQQmlBackEnd2::setGainRangeMin(int dB)
{
    // Stored only. The pixels per dB follow at the next InitBasedOnSize, so the range should be
    // set before setQMLPEQObjectAndStart. The cast limits it to what a signed char holds.
    mGainRangeMin = static_cast<signed char>(dB);
}

void cPEQQmlBackEnd2::setGainRangeMax(int dB)
{
    mGainRangeMax = static_cast<signed char>(dB);
}

void cPEQQmlBackEnd2::setAllowSizeChanges(bool allow)
{
    mAllowSizeChanges = allow;
    // Sizes set while changes were not allowed were still stored, so the graph catches up with the
    // latest one here.
    if (allow)
        qmlSizeChanged();
}

// Width of the strip at the left where the gain labels stand; vertical lines that would fall into
// it are left out. Its counterpart, the X margin, is the height of the strip at the bottom for the
// frequency labels.
void cPEQQmlBackEnd2::setYScaleMargin(float margin)
{
    const double value = double(margin);
    if (value == mYScaleMargin)
        return;
    mYScaleMargin = value;
    emit yScaleMarginChanged();
    UpdateScale();
}

void cPEQQmlBackEnd2::setXScaleMargin(float margin)
{
    const double value = double(margin);
    if (value == mXScaleMargin)
        return;
    mXScaleMargin = value;
    emit xScaleMarginChanged();
    UpdateScale();
}

void cPEQQmlBackEnd2::setHeight(double height)
{
    if (qFuzzyCompare(height, mHeight))
        return;
    mHeight = height;
    // Reaches qmlSizeChanged through the constructor's connection, as the width does. Width and
    // height arrive one by one, so a resize of both can rebuild the scale twice.
    emit heightChanged(mHeight);
}

void cPEQQmlBackEnd2::setWidth(double width)
{
    if (qFuzzyCompare(width, mWidth))
        return;
    mWidth = width;
    emit widthChanged(mWidth);
}

void cPEQQmlBackEnd2::qmlSizeChanged()
{
    if (!mAllowSizeChanges)
        return;
    // Written as negated comparisons so that NaN is refused too. The upper limit keeps the
    // conversion to int below defined.
    if (!(mHeight >= 1.0) || !(mWidth >= 1.0) || mHeight > INT_MAX || mWidth > INT_MAX)
        return;
    const int h = int(mHeight);
    const int w = int(mWidth);
    // The graph works in whole pixels: going from 300.2 to 300.8 changes nothing and costs no
    // recalculation.
    if (h == mPixelHeight && w == mPixelWidth)
        return;
    mPixelHeight = h;
    mPixelWidth = w;
    InitBasedOnSize();
    // The curves hold one value per column, so a new size makes them stale. They are worked out at
    // the next tick, not here.
    for (cPEQQmlBandBase2* band : mBands)
        band->MarkDirty();
}

void cPEQQmlBackEnd2::InitBasedOnSize()
{
    // An empty or reversed range would mean dividing by zero or an upside-down graph, so the last
    // usable factor is kept.
    if (mGainRangeMax > mGainRangeMin)
        mPixelsPerDB = double(mPixelHeight) / (mGainRangeMax - mGainRangeMin);
    else
        TRACE_ERR("Gain range %d..%d is empty, pixels per dB stay %f", int(mGainRangeMin),
                  int(mGainRangeMax), mPixelsPerDB);
    for (cPEQQmlBandBase2* band : mBands)
        band->SetPixelWidth(mPixelWidth);
    UpdateScale();
}

// ---------------------------------------------------------------- scale

void cPEQQmlBackEnd2::ClearScaleTexts()
{
    // The list is emptied and announced before the objects are deleted, so that QML lets go of
    // them while they still exist.
    const QList<cPEQScaleText*> old = mScaleTexts;
    mScaleTexts.clear();
    emit scaleTextListChanged();
    qDeleteAll(old);
}

void cPEQQmlBackEnd2::UpdateScale()
{
    const double mx = mXScaleMargin;
    const double my = mYScaleMargin;
    const double W = mPixelWidth;
    const double H = mPixelHeight;
    const double span = double(mFreqWordMax) - double(mFreqWordMin);
    QPainterPath major;
    QPainterPath minor;

    // Vertical lines at 20..90 Hz, 100..900 Hz, 1..9 kHz and 10 kHz upwards
    // (steps in single precision); every tenth a major one.
    const double bottom = std::trunc(H - mx);
    int counter = 1;
    for (float f = 20.0f; 20000.0f > f;) {
        // The step is the power of ten at or below the frequency: 10 from 20 Hz, 100 from 100 Hz,
        // 1000 from 1 kHz. That makes nine lines per decade.
        const float step = float(std::pow(10.0, std::floor(std::log10(double(f)))));
        const UWORD x = UWORD(std::trunc((double(FreqToUWORD(f)) - mFreqWordMin) * W / span));
        // Counting starts at 20 Hz, so the ninth line is 100 Hz. The count restarts after it,
        // which makes 1 kHz and 10 kHz the next major lines.
        const bool isMajor = counter == 9;
        ++counter;
        // The decade restarts whether or not its line is drawn.
        if (isMajor)
            counter = 1;
        // Lines inside the left margin would run through the gain labels.
        if (x >= std::trunc(my)) {
            QPainterPath& target = isMajor ? major : minor;
            target.moveTo(x + 0.5, 0.0);
            target.lineTo(x + 0.5, bottom);
        }
        f += step;
    }

    ClearScaleTexts();
    for (const sFrequencyLabel& label : FREQUENCY_LABELS) {
        const double x = (double(FreqToUWORD(label.mHertz)) - mFreqWordMin) * W / span;
        // These objects belong to mScaleTexts and live until the next ClearScaleTexts. The text
        // sits halfway up the bottom margin.
        mScaleTexts.append(new cPEQScaleText(QString::fromLatin1(label.mText), QPointF(x, H - 0.5 * mx)));
    }

    for (int level : GAIN_LINES) {
        // Same formula as GetGraphPosFromGain.
        const double m = (mGainRangeMax - level) * mPixelsPerDB + 0.5;
        // Lines on or beyond the top and bottom edge are left out together with their labels. For
        // -20 to +20 dB on 400 pixels, +20 lies at 0.5 and -20 at 400.5, so both go, while +12 at
        // 80.5 stays.
        if (!(std::floor(m) > 0.0 && std::ceil(m) < H - 1.0))
            continue;
        if (level != 0) {
            minor.moveTo(0.0, m + 0.5);
            minor.lineTo(W, m + 0.5);
        } else {
            major.moveTo(0.0, std::floor(m) + 0.5);
            major.lineTo(W, std::floor(m) + 0.5);
        }
        // Labels carry no sign: +12 and -12 both read 12.
        mScaleTexts.append(new cPEQScaleText(QString::number(std::abs(level)), QPointF(0.5 * my, m)));
    }

    mScaleMajor->setPainterPath(major);
    mScaleMinor->setPainterPath(minor);
    // The new list is announced by the next tick; so far QML has only been told of the emptied
    // one.
    mScaleChanged = true;
}

// ---------------------------------------------------------------- start and tick

void cPEQQmlBackEnd2::setQMLPEQObjectAndStart(QQuickItem* QMLPEQ)
{
    mQmlItem = QMLPEQ;
    // Takes in a gain range that was set after construction, even if the size has not changed
    // since.
    InitBasedOnSize();
    if (mQmlItem)
        mOverviewMode = mQmlItem->property("overviewMode").toBool();
    // Each connection holds the band's index, which is looked up in mBands when the signal comes
    // and is also the driver's index for that band. Lambdas cannot be connected uniquely, so
    // calling this a second time would send every change twice.
    for (int i = 0; i < mBands.size(); ++i) {
        cPEQQmlBandBase2* band = mBands.at(i);
        connect(band, &cPEQQmlBandBase2::FreqChanged, this, [this, i] { BandFreqChanged(i); });
        connect(band, &cPEQQmlBandBase2::GainChanged, this, [this, i] { BandGainChanged(i); });
        connect(band, &cPEQQmlBandBase2::QualityFactorChanged, this,
                [this, i] { BandQualityFactorChanged(i); });
    }
    mStarted = true;
    if (mQmlItem)
        connect(mQmlItem, &QQuickItem::visibleChanged, this, &cPEQQmlBackEnd2::UpdateTicking, Qt::UniqueConnection);
    UpdateTicking();
}

void cPEQQmlBackEnd2::UpdateTicking()
{
    // The item may change visibility before the start; ticking has to wait until the bands are
    // connected. Without an item the graph counts as visible.
    if (!mStarted)
        return;
    // visibleChanged follows the item's ancestors too: a graph on a hidden
    // page or strip does no per-tick work. Its bands keep their dirty marks
    // and are worked out at once when it shows again.
    if (mQmlItem && !mQmlItem->isVisible()) {
        SetTicking(false);
    } else if (!mTicking) {
        InternalActionTick();
        SetTicking(true);
    }
}

void cPEQQmlBackEnd2::SetTicking(bool on)
{
    // Keeps a graph from entering the shared list twice.
    if (on == mTicking)
        return;
    mTicking = on;
    QVector<cPEQQmlBackEnd2*>& graphs = TickingGraphs();
    QPointer<QTimer>& timer = SharedTimer();
    if (!on) {
        graphs.removeOne(this);
        // The last graph to leave stops the timer, so hidden graphs cause no wake-ups.
        if (graphs.isEmpty() && timer)
            timer->stop();
        return;
    }
    graphs.append(this);
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, &cPEQQmlBackEnd2::TickAll);
    }
    if (!timer->isActive())
        timer->start(TICK_MS);
}

void cPEQQmlBackEnd2::TickAll()
{
    // A tick may hide or destroy another graph (a binding on a curve):
    // only graphs still ticking are ticked.
    const QVector<cPEQQmlBackEnd2*> graphs = TickingGraphs();
    // Works on a copy, which stays as it is when a tick changes the live list. The pointer of a
    // graph destroyed meanwhile is merely compared, not followed, as its destructor has taken it
    // out of the live list.
    for (cPEQQmlBackEnd2* graph : graphs)
        if (TickingGraphs().contains(graph))
            graph->InternalActionTick();
}

void cPEQQmlBackEnd2::InternalActionTick()
{
    for (cPEQQmlBandBase2* band : mBands) {
        if (!band->IsDirty())
            continue;
        band->UpdateSPlaneCalculation();
        // One changed band is enough to make the sum stale; the other bands add the response they
        // already have.
        mCombinedDirty = true;
        // Cleared before UpdateQML, so that a change made in answer to it marks the band again and
        // is picked up by the next tick.
        band->SetDirty(false);
        band->UpdateQML();
    }
    if (mCombinedDirty) {
        UpdateCombinedCalculation();
        mCombinedDirty = false;
    }
    if (mScaleChanged) {
        emit scaleTextListChanged();
        emit zeroYPosChanged();
        mScaleChanged = false;
    }
}

void cPEQQmlBackEnd2::UpdateCombinedCalculation()
{
    // One more than the width, so that the left and right edges both get a point: 300 pixels need
    // 301.
    const int columns = mPixelWidth + 1;
    mCombinedSum.fill(0.0, columns);
    for (const cPEQQmlBandBase2* band : mBandsAppended) {
        // A bypassed band counts as flat, which is the same as adding 0 dB in every column.
        if (!band->addToCombined() || band->bypassed())
            continue;
        const std::vector<double>& response = band->Response();
        const int n = std::min(columns, int(response.size()));
        // Responses are in dB, so filters in series add up: +6 dB and -2 dB in a column make +4
        // dB. A response shorter than the graph adds nothing to the remaining columns.
        for (int i = 0; i < n; ++i)
            mCombinedSum[i] += response[size_t(i)];
    }
    QVector<QPointF> points;
    points.reserve(columns);
    for (int i = 0; i < columns; ++i)
        points.append(QPointF(i, (mGainRangeMax - mCombinedSum[i]) * mPixelsPerDB + 0.5));
    points = cPEQQmlBandBase2::SimplifyCurve(points);

    // The fill starts and ends on the 0 dB line, so the area between that line and the curve is
    // filled, for boosts and cuts alike.
    const double zero = mGainRangeMax * mPixelsPerDB + 0.5;
    QPainterPath fill;
    fill.moveTo(0.0, zero);
    for (const QPointF& point : points)
        fill.lineTo(point);
    fill.lineTo(mWidth, zero);
    fill.closeSubpath();

    QPainterPath line;
    if (!points.isEmpty()) {
        line.moveTo(points.first());
        // A point that is not finite is skipped, and the line runs straight to the next usable
        // one.
        for (int i = 1; i < points.size(); ++i)
            if (std::isfinite(points[i].x()) && std::isfinite(points[i].y()))
                line.lineTo(points[i]);
    }
    // A line needs a start and at least one more point. Otherwise both old paths stay, so fill and
    // line keep belonging together.
    if (line.elementCount() < 2) {
        TRACE_ERR("CombinedPathLine.elementCount() < 2");
        return;
    }
    mCombinedPath->setPainterPath(fill);
    mCombinedPathLine->setPainterPath(line);
}

// ---------------------------------------------------------------- driver

void cPEQQmlBackEnd2::setDriver(cPEQDriverInterface* driver)
{
    if (driver == mDriver)
        return;
    // Removes the destroyed connection as well, so the end of a former driver cannot clear the
    // current one.
    if (mDriver)
        disconnect(mDriver, nullptr, this, nullptr);
    mDriver = driver;
    if (mDriver) {
        connect(mDriver, &cPEQDriverInterface::GainChanged, this, &cPEQQmlBackEnd2::SetBandGain);
        connect(mDriver, &cPEQDriverInterface::FreqChanged, this, &cPEQQmlBackEnd2::SetBandFreq);
        connect(mDriver, &cPEQDriverInterface::QualityFactorChanged, this,
                &cPEQQmlBackEnd2::SetBandQualityFactor);
        connect(mDriver, &cPEQDriverInterface::TypeChanged, this, &cPEQQmlBackEnd2::SetBandType);
        connect(mDriver, &cPEQDriverInterface::FreqRangeChanged, this,
                &cPEQQmlBackEnd2::SetBandFreqRange);
        connect(mDriver, &cPEQDriverInterface::BypassChanged, this, &cPEQQmlBackEnd2::SetBypass);
        connect(mDriver, &cPEQDriverInterface::FullyBypassedChanged, this,
                &cPEQQmlBackEnd2::SetFullyBypassed);
        connect(mDriver, &QObject::destroyed, this, &cPEQQmlBackEnd2::PEQDriverDestroyed);
        connect(mDriver, &cPEQDriverInterface::HasValuesChanged, this, &cPEQQmlBackEnd2::DriverHasValuesSlot);
        // Signals tell of changes only, so the values the driver already has are fetched once
        // here, for as many bands as the graph has.
        for (int i = 0; i < mBands.size(); ++i) {
            const uint b = uint(i);
            SetBandGain(b, mDriver->GetGain(b));
            SetBandFreq(b, mDriver->GetFreq(b));
            SetBandQualityFactor(b, mDriver->GetQualityFactor(b));
            SetBandType(b, mDriver->GetType(b));
            SetBandFreqRange(b, mDriver->GetFreqMin(b), mDriver->GetFreqMax(b));
            SetBypass(b, mDriver->IsBypassed(b));
        }
        if (mDriver->IsFullyBypassed() != mFullyBypassed) {
            mFullyBypassed = !mFullyBypassed;
            emit fullyBypassedChanged(mFullyBypassed);
            mCombinedDirty = true;
        }
    }
    // Skipped during the detached step of ResetDriver; otherwise hasValues would briefly turn true
    // for a driver that has no values yet.
    if (!mResettingDriver) {
        const bool had = mHasValues;
        DriverHasValuesSlot();
        // Another driver's values show at once: the curves worked out for
        // the one before must not reach the next frame, which may come
        // before the next tick.
        if (had && mHasValues && mStarted)
            InternalActionTick();
    }
    emit driverChanged();
}

void cPEQQmlBackEnd2::PEQDriverDestroyed()
{
    // Cleared first: the driver is being destroyed, and DriverHasValuesSlot would otherwise still
    // ask it for HasValues.
    mDriver = nullptr;
    // The bands keep the driver's last values.
    DriverHasValuesSlot();
    emit driverChanged();
}

void cPEQQmlBackEnd2::DriverHasValuesSlot()
{
    // Without a driver the bands' own values are what there is to show, so they count as present.
    const bool has = !mDriver || mDriver->HasValues();
    if (has == mHasValues)
        return;
    // The curves from the values first: what shows next is theirs, not
    // those of the last tick, worked out while some were still missing.
    if (has)
        InternalActionTick();
    mHasValues = has;
    emit hasValuesChanged();
}

void cPEQQmlBackEnd2::ResetDriver()
{
    // setDriver does nothing when given the driver it already has, so detaching first is what
    // makes it read all values again. Without a driver both calls return at once.
    cPEQDriverInterface* driver = mDriver;
    // Without a driver for a moment only: whether there are values to show
    // is the driver's still.
    mResettingDriver = true;
    setDriver(nullptr);
    mResettingDriver = false;
    setDriver(driver);
}

cPEQQmlBandBase2* cPEQQmlBackEnd2::BandAt(uint BandIndex, bool traceIndex) const
{
    // Callers get null for an index outside the list and have to check for it.
    if (BandIndex < uint(mBands.size()))
        return mBands.at(int(BandIndex));
    if (traceIndex)
        TRACE_ERR("Band index out of range %d", int(BandIndex));
    else
        TRACE_ERR("Band index out of range");
    return nullptr;
}

// This and the setters below take the driver's signals as well as the values fetched in setDriver.
// An index beyond the graph's bands is traced and otherwise ignored.
void cPEQQmlBackEnd2::SetBandGain(uint BandIndex, GAIN Gain)
{
    if (cPEQQmlBandBase2* band = BandAt(BandIndex, true))
        band->SetGain(UWORD(Gain));
}

void cPEQQmlBackEnd2::SetBandFreq(uint BandIndex, UWORD Freq)
{
    if (cPEQQmlBandBase2* band = BandAt(BandIndex, true))
        band->SetFrequency(Freq);
}

void cPEQQmlBackEnd2::SetBandQualityFactor(uint BandIndex, UWORD QualityFactor)
{
    if (cPEQQmlBandBase2* band = BandAt(BandIndex, false))
        band->SetQualityFactor(QualityFactor);
}

void cPEQQmlBackEnd2::SetBandFreqRange(uint BandIndex, UWORD FreqMin, UWORD FreqMax)
{
    if (cPEQQmlBandBase2* band = BandAt(BandIndex, false))
        band->SetFrequencyRangeMinMax(FreqMin, FreqMax);
}

void cPEQQmlBackEnd2::SetBandType(uint BandIndex, UBYTE Type)
{
    if (cPEQQmlBandBase2* band = BandAt(BandIndex, true))
        band->SetType(Type);
}

void cPEQQmlBackEnd2::SetBypass(uint BandIndex, bool Bypass)
{
    if (cPEQQmlBandBase2* band = BandAt(BandIndex, false))
        band->SetBypassed(Bypass);
}

void cPEQQmlBackEnd2::SetFullyBypassed(bool Bypass)
{
    if (Bypass == mFullyBypassed)
        return;
    mFullyBypassed = Bypass;
    emit fullyBypassedChanged(mFullyBypassed);
    // The fill and line are rebuilt at the next tick.
    mCombinedDirty = true;
}

// The way back: the band's value goes to the driver as a request. The driver may clamp or ignore
// it, and what it accepts returns through its signal to SetBandFreq. Gain and quality factor take
// the same route.
void cPEQQmlBackEnd2::BandFreqChanged(int BandIndex)
{
    if (mDriver && BandIndex >= 0 && BandIndex < mBands.size())
        mDriver->SetBandFreq(uint(BandIndex), mBands.at(BandIndex)->Frequency());
}

void cPEQQmlBackEnd2::BandGainChanged(int BandIndex)
{
    if (mDriver && BandIndex >= 0 && BandIndex < mBands.size())
        mDriver->SetBandGain(uint(BandIndex), mBands.at(BandIndex)->Gain());
}

void cPEQQmlBackEnd2::BandQualityFactorChanged(int BandIndex)
{
    if (mDriver && BandIndex >= 0 && BandIndex < mBands.size())
        mDriver->SetBandQualityFactor(uint(BandIndex), mBands.at(BandIndex)->QualityFactor());
}

void cPEQQmlBackEnd2::BandFreqRangeChanged(int BandIndex)
{
    if (mDriver && BandIndex >= 0 && BandIndex < mBands.size())
        mDriver->SetBandFreqRange(uint(BandIndex), mBands.at(BandIndex)->FrequencyRangeMinWord(),
                                  mBands.at(BandIndex)->FrequencyRangeMaxWord());
}

void cPEQQmlBackEnd2::BandTypeChanged(int BandIndex)
{
    if (mDriver && BandIndex >= 0 && BandIndex < mBands.size())
        mDriver->SetBandType(uint(BandIndex), mBands.at(BandIndex)->GetType());
}

// An index outside the list gives 0, here and in the getters below, which cannot be told apart
// from a real 0 such as a gain of 0 dB.
GAIN cPEQQmlBackEnd2::GetBandGain(uint BandIndex) const
{
    const cPEQQmlBandBase2* band = BandAt(BandIndex, false);
    return band ? band->Gain() : 0;
}

UWORD cPEQQmlBackEnd2::GetBandFreq(uint BandIndex) const
{
    const cPEQQmlBandBase2* band = BandAt(BandIndex, false);
    return band ? band->Frequency() : 0;
}

UWORD cPEQQmlBackEnd2::GetBandQualityFactor(uint BandIndex) const
{
    const cPEQQmlBandBase2* band = BandAt(BandIndex, false);
    return band ? band->QualityFactor() : 0;
}

UWORD cPEQQmlBackEnd2::GetBandFreqRangeMin(uint BandIndex) const
{
    const cPEQQmlBandBase2* band = BandAt(BandIndex, false);
    return band ? band->FrequencyRangeMinWord() : 0;
}

UWORD cPEQQmlBackEnd2::GetBandFreqRangeMax(uint BandIndex) const
{
    const cPEQQmlBandBase2* band = BandAt(BandIndex, false);
    return band ? band->FrequencyRangeMaxWord() : 0;
}

UBYTE cPEQQmlBackEnd2::GetBandType(uint BandIndex) const
{
    const cPEQQmlBandBase2* band = BandAt(BandIndex, false);
    return band ? band->GetType() : 0;
}

void cPEQQmlBackEnd2::setPinchDelta(double PinchDelta)
{
    // Several bands can be selected, and each gets the same delta.
    for (cPEQQmlBandBase2* band : mBands)
        if (band->bandSelected())
            band->setPinchDelta(PinchDelta);
}

// ---------------------------------------------------------------- band list

void cPEQQmlBackEnd2::AppendBand(cPEQQmlBandBase2* band)
{
    if (!band)
        return;
    band->SetGraph(this);
    // mBands gives the bands their indices towards QML and the driver; mBandsAppended is what the
    // combined curve adds up. Both have to be kept alike here, in ClearBands and in ForgetBand.
    mBands.append(band);
    mBandsAppended.append(band);
    // QML owns the bands: one that goes leaves both lists.
    connect(band, &QObject::destroyed, this, &cPEQQmlBackEnd2::ForgetBand, Qt::UniqueConnection);
    // The width has to be set before the calculation, which would otherwise use the band's former
    // one.
    band->SetPixelWidth(mPixelWidth);
    band->UpdateSPlaneCalculation();
    emit bandListChanged();
    // Fetches the driver's values for the new band. This reads the bands already present again
    // too, and it lets the driver be set before or after the bands.
    ResetDriver();
}

void cPEQQmlBackEnd2::ClearBands()
{
    // The bands are not deleted, as QML owns them. One destroyed later still reports to
    // ForgetBand, which then finds nothing to remove.
    mBands.clear();
    mBandsAppended.clear();
}

void cPEQQmlBackEnd2::ForgetBand(QObject* band)
{
    // Called from QObject's destructor: the band is no longer a
    // cPEQQmlBandBase2, so it is never cast down, only compared as a QObject.
    const auto same = [band](cPEQQmlBandBase2* b) { return static_cast<QObject*>(b) == band; };
    // Removes every entry of the band, should it have been appended more than once. Bands behind
    // it move up and so change their index.
    mBands.erase(std::remove_if(mBands.begin(), mBands.end(), same), mBands.end());
    mBandsAppended.erase(std::remove_if(mBandsAppended.begin(), mBandsAppended.end(), same), mBandsAppended.end());
}

QQmlListProperty<cPEQQmlBandBase2> cPEQQmlBackEnd2::bandList()
{
    // The second argument comes back as list->data in the static callbacks, which use it to find
    // their graph.
    return QQmlListProperty<cPEQQmlBandBase2>(this, this, &cPEQQmlBackEnd2::AppendBand,
                                              &cPEQQmlBackEnd2::BandCount,
                                              &cPEQQmlBackEnd2::BandAt,
                                              &cPEQQmlBackEnd2::ClearBands);
}

QQmlListProperty<cPEQScaleText> cPEQQmlBackEnd2::scaleTextList()
{
    // With no append or clear function the list is read-only for QML; its contents come from
    // UpdateScale.
    return QQmlListProperty<cPEQScaleText>(this, this, &cPEQQmlBackEnd2::ScaleTextCount,
                                           &cPEQQmlBackEnd2::ScaleTextAt);
}

void cPEQQmlBackEnd2::AppendBand(QQmlListProperty<cPEQQmlBandBase2>* list, cPEQQmlBandBase2* band)
{
    static_cast<cPEQQmlBackEnd2*>(list->data)->AppendBand(band);
}

int cPEQQmlBackEnd2::BandCount(QQmlListProperty<cPEQQmlBandBase2>* list)
{
    return static_cast<cPEQQmlBackEnd2*>(list->data)->mBands.size();
}

cPEQQmlBandBase2* cPEQQmlBackEnd2::BandAt(QQmlListProperty<cPEQQmlBandBase2>* list, int index)
{
    const auto* graph = static_cast<cPEQQmlBackEnd2*>(list->data);
    // QML may still ask with an index from before the list shrank; it gets null then.
    return index >= 0 && index < graph->mBands.size() ? graph->mBands.at(index) : nullptr;
}

void cPEQQmlBackEnd2::ClearBands(QQmlListProperty<cPEQQmlBandBase2>* list)
{
    static_cast<cPEQQmlBackEnd2*>(list->data)->ClearBands();
}

int cPEQQmlBackEnd2::ScaleTextCount(QQmlListProperty<cPEQScaleText>* list)
{
    return static_cast<cPEQQmlBackEnd2*>(list->data)->mScaleTexts.size();
}

cPEQScaleText* cPEQQmlBackEnd2::ScaleTextAt(QQmlListProperty<cPEQScaleText>* list, int index)
{
    const auto* graph = static_cast<cPEQQmlBackEnd2*>(list->data);
    return index >= 0 && index < graph->mScaleTexts.size() ? graph->mScaleTexts.at(index) : nullptr;
}
