/*
 * Builds painter paths for a crossover graph: a fixed grid with labels, made once in the
 * constructor, and the response lines of the selected zone. setZone moves the subscription to the
 * new zone, and both it and the zone's change signal lead to ScheduleUpdate. The timer then runs
 * UpdateVisuals, which reads the zone's drivers afresh, replaces the paths and announces the
 * crossover positions. All geometry is worked out in frequency words and dB and becomes pixels
 * only at the end, through the two GetGraphPos methods.
 */
#include "editors/cXOverGraphBackend.h"

#include "ParameterEncodings.h"
#include "QPainterPathWrapper.h"
#include "TBNetTrace.h"
#include "cParamHubDrivers.h"
#include "cPEQScaleText.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"

#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {
constexpr int WORDS_PER_OCTAVE = 4608;
// Each side of a way passes -3 dB at its crossover frequency and runs down
// to -35 dB, 5 dB above the graph's bottom.
constexpr double CROSSOVER_DB = -3.0;
// UpdateVisuals uses the distances from these levels as plain numbers: 32 dB from -3 to -35 and 3
// dB from -3 to 0. Changing either level means changing those numbers too.
constexpr double FLOOR_DB = -35.0;

int LabelCount(QQmlListProperty<cPEQScaleText>* list)
{
    // The data pointer is the graph object that scaleTextList passes in, so the cast must name
    // exactly that class.
    return static_cast<const cXOverGraphBackend*>(list->data)->ScaleTexts().size();
}

cPEQScaleText* LabelAt(QQmlListProperty<cPEQScaleText>* list, int index)
{
    const QList<cPEQScaleText*>& texts = static_cast<const cXOverGraphBackend*>(list->data)->ScaleTexts();
    return index >= 0 && index < texts.size() ? texts.at(index) : nullptr;
}
} // namespace

cXOverGraphBackend::cXOverGraphBackend(cSystemManager& manager)
    : mManager(manager)
    , mScaleMinor(new QPainterPathWrapper(this))
    , mScaleMajor(new QPainterPathWrapper(this))
    , mFMinWord(FreqToUWORD(20.0))
    , mFMaxWord(FreqToUWORD(20000.0))
    , mUpdateTimer(new QTimer(this))
{
    for (QPainterPathWrapper*& line : mLines)
        line = new QPainterPathWrapper(this);
    mUpdateTimer->setSingleShot(true);
    mUpdateTimer->setInterval(UPDATE_DELAY_MS);
    connect(mUpdateTimer, &QTimer::timeout, this, &cXOverGraphBackend::UpdateVisuals);
    // Needs the two scale wrappers and the frequency words, all set in the initialiser list.
    BuildScale();
}

cXOverGraphBackend::~cXOverGraphBackend() = default;

QQmlListProperty<cPEQScaleText> cXOverGraphBackend::scaleTextList()
{
    return QQmlListProperty<cPEQScaleText>(this, this, &LabelCount, &LabelAt);
}

// Does not clamp: a word below 20 Hz gives a negative x and one above 20 kHz an x beyond 750.
// UpdateVisuals relies on this to run lines off the edges at their true slope.
float cXOverGraphBackend::GetGraphPosFromFreq(double word) const
{
    return float(GRAPH_WIDTH) * (float(word) - float(mFMinWord)) / float(mFMaxWord - mFMinWord);
}

// Levels grow downwards: 5 dB gives 0.5, 0 dB gives 20.5 and -35 dB gives 160.5.
double cXOverGraphBackend::GetGraphPosFromdB(double dB) const
{
    return (DB_TOP - dB) * PIXELS_PER_DB + 0.5;
}

// No index yields 0, so UpdateVisuals can divide by the result.
int cXOverGraphBackend::SlopeToDBPerOctave(int slope)
{
    switch (slope) {
    case 0: return 12;
    case 1: return 18;
    case 2: return 24;
    case 3: return 12;
    case 4: return 24;
    case 5: return 6;
    default: return 24;
    }
}

QColor cXOverGraphBackend::lineColour(int way) const
{
    switch (way) {
    case 0: return QColor(255, 255, 255);
    case 1: return QColor(255, 255, 0);
    case 2: return QColor(0, 255, 255);
    default: return QColor(255, 0, 0);
    }
}

void cXOverGraphBackend::AddScaleText(const QString& text, const QPointF& position)
{
    auto* label = new cPEQScaleText(text, position);
    // The labels go with the graph.
    label->setParent(this);
    mScaleTexts.append(label);
}

void cXOverGraphBackend::ClearScaleTextList()
{
    // Deleting a label also removes it from its parent's children, so the graph does not delete it
    // a second time. The list must be cleared at once, as it still holds the dead pointers.
    qDeleteAll(mScaleTexts);
    mScaleTexts.clear();
}

void cXOverGraphBackend::BuildScale()
{
    QPainterPath minor;
    QPainterPath major;
    const double lineBottom = std::trunc(GRAPH_HEIGHT - BOTTOM_MARGIN);

    // Frequency lines: 30-90, 200-900 and 2k-9k minor, 100, 1k and 10k
    // major; 20 Hz falls inside the left margin.
    float f = 20.0f;
    // Counts the position within a decade. 20 Hz becomes 2, 30 Hz 3 and so on until 100 Hz reaches
    // 10, which makes it a major line and resets the counter to 1; 200 Hz is then 2 again.
    int counter = 1;
    while (f < 20000.0f) {
        // The step is the power of ten at or below f: 10 from 20 Hz, 100 from 100 Hz, 1000 from 1
        // kHz.
        const float step = std::pow(10.0f, std::floor(std::log10(f)));
        const UWORD x = UWORD(std::trunc(GetGraphPosFromFreq(FreqToUWORD(f))));
        ++counter;
        const bool decade = counter == 10;
        if (decade)
            counter = 1;
        if (x >= LEFT_MARGIN) {
            QPainterPath& path = decade ? major : minor;
            // The half pixel centres the line on a pixel column. It stops at y 168, leaving the
            // bottom margin to the labels centred on y 174.
            path.moveTo(x + 0.5, 0.0);
            path.lineTo(x + 0.5, lineBottom);
        }
        f += step;
    }

    ClearScaleTextList();
    const struct {
        double mHertz;
        const char* mText;
    } frequencies[] = {{50, "50"},   {100, "100"}, {200, "200"}, {500, "500"},
                       {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}};
    for (const auto& label : frequencies)
        AddScaleText(QString::fromLatin1(label.mText),
                     QPointF(GetGraphPosFromFreq(FreqToUWORD(label.mHertz)), GRAPH_HEIGHT - 0.5 * BOTTOM_MARGIN));

    for (int level : {0, -6, -12, -20, -30}) {
        const double m = GetGraphPosFromdB(level);
        // Leaves out a level that would touch the top or bottom edge. The five levels lie between
        // 20.5 and 140.5, so all of them are drawn.
        if (!(std::floor(m) > 0 && std::ceil(m) < GRAPH_HEIGHT - 1))
            continue;
        if (level == 0) {
            major.moveTo(0.0, std::floor(m) + 0.5);
            major.lineTo(GRAPH_WIDTH, std::floor(m) + 0.5);
        } else {
            minor.moveTo(0.0, m + 0.5);
            minor.lineTo(GRAPH_WIDTH, m + 0.5);
        }
        AddScaleText(QString::number(std::abs(level)), QPointF(6.0, m));
    }

    mScaleMajor->setPainterPath(major);
    mScaleMinor->setPainterPath(minor);
    mScaleBuilt = true;
    emit scaleTextListChanged();
}

void cXOverGraphBackend::setZone(int zone)
{
    if (zone < -1 || zone >= cSystemManager::NUMBER_OF_ZONES) {
        TRACE_ERR("zone %d refused", zone);
        return;
    }
    // The old zone must be dropped before the new one is connected, since only one connection
    // handle is kept. The scheduled update also runs for zone -1, where it blanks the lines.
    DisconnectZoneSignals();
    mZone = zone;
    ConnectZoneSignals();
    ScheduleUpdate();
}

void cXOverGraphBackend::ConnectZoneSignals()
{
    if (mZone < 0)
        return;
    if (cZoneChannelBackend* zone = mManager.zoneChannelBackend(mZone))
        mZoneConnection = connect(zone, &cZoneChannelBackend::xoverDetailsChanged, this,
                                  &cXOverGraphBackend::ScheduleUpdate);
}

void cXOverGraphBackend::DisconnectZoneSignals()
{
    // Held as a connection: the zone backend it came from may have gone
    // with its connection.
    disconnect(mZoneConnection);
    mZoneConnection = QMetaObject::Connection();
}

void cXOverGraphBackend::ScheduleUpdate()
{
    // Starting a running timer would restart it, so steady changes less than 20 ms apart would
    // keep putting off the redraw. Changes at 0, 10 and 19 ms give one redraw about 20 ms after
    // the first.
    if (mUpdatePending)
        return;
    mUpdatePending = true;
    mUpdateTimer->start();
}

void cXOverGraphBackend::UpdateVisuals()
{
    // Reset first, so a change that arrives during the redraw can schedule another. The timer is
    // stopped because this slot can also be called directly while one is pending.
    mUpdatePending = false;
    mUpdateTimer->stop();
    for (QPainterPathWrapper* line : mLines)
        line->setPainterPath(QPainterPath());

    cZoneChannelBackend* zone = mZone >= 0 ? mManager.zoneChannelBackend(mZone) : nullptr;
    if (!zone)
        return;
    const int ways = zone->NumberOfXOverWays();
    cParamHubCCDriver* freq[3] = {zone->xoverFreq0Driver(), zone->xoverFreq1Driver(), zone->xoverFreq2Driver()};
    // All three drivers are needed even for two ways, because the three crossover positions are
    // read at the end.
    if (ways <= 1 || !freq[0] || !freq[1] || !freq[2])
        return;
    // There are four line wrappers, and four ways use just the three crossover frequencies.
    const int drawnWays = std::min(ways, 4);

    for (int i = 0; i < drawnWays; ++i) {
        const bool below = i > 0;
        const bool above = i < drawnWays - 1;
        double lowerWord = 0.0;
        double upperWord = 0.0;
        double dH = 0.0;
        double dL = 0.0;
        if (below) {
            lowerWord = freq[i - 1]->valueUWORD();
            // Words per dB of the flank: 4608 / 24 = 192 for 24 dB per octave. Way i has crossover
            // i - 1 below it and crossover i above it.
            dH = double(WORDS_PER_OCTAVE) / SlopeToDBPerOctave(zone->xoverNHigherSlope(i - 1));
        }
        if (above) {
            upperWord = freq[i]->valueUWORD();
            dL = double(WORDS_PER_OCTAVE) / SlopeToDBPerOctave(zone->xoverNLowerSlope(i));
        }
        // The level at which the two flanks of a middle way cross. With 24 dB per octave on both
        // sides and crossovers 768 words apart, 768 / 384 - 3 gives -1 dB, so the way peaks there.
        // One octave apart gives 9 dB, above 0, so the way gets a flat top at 0 dB instead.
        const double meet = below && above ? (upperWord - lowerWord) / (dH + dL) + CROSSOVER_DB : 0.0;

        QList<QPointF> points;
        if (below) {
            points << QPointF(lowerWord - 32.0 * dH, FLOOR_DB);
            if (!above || meet > 0)
                points << QPointF(lowerWord + 3.0 * dH, 0.0);
            else
                points << QPointF(lowerWord + (meet + 3.0) * dH, meet);
        } else {
            points << QPointF(mFMinWord, 0.0);
        }
        if (above) {
            // Below 0 dB the two flanks share the peak added above, so no second corner is needed.
            if (!below || meet > 0)
                points << QPointF(upperWord - 3.0 * dL, 0.0);
            points << QPointF(upperWord + 32.0 * dL, FLOOR_DB);
        } else {
            // Ends beyond 20 kHz so that the flat line runs past the right edge.
            points << QPointF(FreqToUWORD(21000.0), 0.0);
        }

        QPainterPath path;
        for (int p = 0; p < points.size(); ++p) {
            const QPointF xy(GetGraphPosFromFreq(points[p].x()), GetGraphPosFromdB(points[p].y()));
            if (p == 0)
                path.moveTo(xy);
            else
                path.lineTo(xy);
        }
        mLines[i]->setPainterPath(path);
    }

    // Everything is stored before the first signal, so a receiver that reads several properties
    // sees values of one update.
    mWays = ways;
    for (int p = 0; p < 3; ++p)
        mXFreq[p] = GetGraphPosFromFreq(freq[p]->valueUWORD());
    emit numberOfXOversChanged();
    emit xFreq0Changed();
    emit xFreq1Changed();
    emit xFreq2Changed();
}
