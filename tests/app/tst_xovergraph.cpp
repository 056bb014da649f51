// The crossover graph on the offline application: the fixed grid and its
// labels, the asymptotic way lines from the zone backend's crossover
// drivers, and the coalescing of changes into one redraw.
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "ParameterEncodings.h"
#include "QPainterPathWrapper.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "cPEQScaleText.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "cSystemBuilder.h"
#include "editors/cXOverGraphBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "UnitSettled.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace ZRM_TOPIC
{

namespace {
// An upper limit only: the waits end as soon as their condition holds.
constexpr int WAIT_MS = 60000;
// Parameter of the first crossover filter's type; the slope test writes to it directly.
constexpr UWORD XOVER_TYPE_BASE = 0x100B;

// Lists moves and line ends alike, so a way line of two segments gives three points.
QList<QPointF> Points(const QPainterPath& path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points << QPointF(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

// Counts the lines of a grid path, since each one starts with its own move.
int SubPaths(const QPainterPath& path)
{
    int moves = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        if (path.elementAt(i).isMoveTo())
            ++moves;
    return moves;
}

// (frequency word, dB) as the graph maps it.
QPointF Mapped(double word, double dB)
{
    // Frequency words 10699 to 56621 spread over 750 units of width, and each dB takes 4 units
    // downwards from +5 dB at 0.5. So 0 dB lies at 20.5, and word 10699 at x = 0.
    return QPointF(750.0 * (word - 10699.0) / 45922.0, (5.0 - dB) * 4.0 + 0.5);
}

// Compares the number of points first, so the loop can index both lists. On a mismatch it
// describes the first difference in why; on success it leaves why alone.
bool Near(const QList<QPointF>& actual, const QList<QPointF>& expected, QString* why)
{
    if (actual.size() != expected.size()) {
        *why = QStringLiteral("%1 points, %2 expected").arg(actual.size()).arg(expected.size());
        return false;
    }
    for (int i = 0; i < actual.size(); ++i) {
        // x may differ slightly through rounding of the mapped frequency, while y has to match
        // almost exactly.
        if (std::abs(actual[i].x() - expected[i].x()) > 2e-3 || std::abs(actual[i].y() - expected[i].y()) > 1e-9) {
            *why = QStringLiteral("point %1: (%2, %3), (%4, %5) expected")
                       .arg(i)
                       .arg(actual[i].x())
                       .arg(actual[i].y())
                       .arg(expected[i].x())
                       .arg(expected[i].y());
            return false;
        }
    }
    return true;
}
} // namespace

// The tests share one running application and its zones, so each sets the zone and the crossover
// it needs and does not rely on what an earlier one left.
class tst_XOverGraph : public QObject
{
    Q_OBJECT
public:
    explicit tst_XOverGraph(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cXOverGraphBackend* Graph() const { return Manager()->xoverGraphBackend(); }
    cZoneChannelBackend* Zone(int z) const { return Manager()->zoneChannelBackend(z); }
    // A zone's crossover as the user sets it: points, then the slope index
    // of each filter below (lower) and above (higher) each point.
    void SetCrossover(int zone, QList<int> points, int lower, int higher)
    {
        // points may hold up to three entries, one for each frequency driver; missing ones leave
        // the old frequency in place. The slopes are always set for all three points.
        cZoneChannelBackend* backend = Zone(zone);
        cParamHubCCDriver* freq[3] = {backend->xoverFreq0Driver(), backend->xoverFreq1Driver(),
                                      backend->xoverFreq2Driver()};
        for (int p = 0; p < points.size(); ++p)
            freq[p]->setValueUWORD(UWORD(points[p]));
        for (int p = 0; p < 3; ++p) {
            backend->setXOverNLowerSlope(p, lower);
            backend->setXOverNHigherSlope(p, higher);
        }
    }
    QList<QPointF> Line(int way) const { return Points(Graph()->Line(way)->painterPath()); }

    cSystemStartup& mStartup;
    std::unique_ptr<cRecordingLogger> mLogger;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        QVERIFY(Graph());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        // Zone 1 with two ways, zone 3 with three, zone 2 none.
        const sCarryMark mark = MarkSettingsCarry(*Manager());
        // The mark is taken before the change, so that the wait below can tell when this change's
        // settings have been carried over.
        Manager()->setZonesConfig(4, Pairs({}), Ways({{0, 2}, {2, 3}}));
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->numberOfZones() == 4 && !Manager()->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*Manager(), mark));
        QTRY_VERIFY_WITH_TIMEOUT(Zone(0)->NumberOfXOverWays() == 2 && Zone(2)->NumberOfXOverWays() == 3, WAIT_MS);
        // Linked first, so that nothing the unit sends later moves what the
        // tests set.
        for (int z : {0, 2}) {
            Zone(z)->becameVisible(true);
            QTRY_VERIFY_WITH_TIMEOUT(Zone(z)->IsInitialLinkingComplete(), WAIT_MS);
        }
        // The tests start only when the builder is idle, so its remaining work does not disturb
        // them.
        QVERIFY(WaitForBuilderIdle(WAIT_MS));
    }
    void cleanupTestCase()
    {
        // The graph lets go of its zone before the disconnect.
        Graph()->setZone(-1);
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }
    // A new logger for each test, so a search for a message cannot find one from an earlier test.
    void init() { mLogger = std::make_unique<cRecordingLogger>(); }
    void cleanup() { mLogger.reset(); }

    void gridAndLabels()
    {
        QStringList texts;
        for (cPEQScaleText* label : Graph()->ScaleTexts()) {
            texts << label->scaleText();
            // The graph is the parent of its labels and deletes them with itself.
            QCOMPARE(label->parent(), static_cast<QObject*>(Graph()));
        }
        // Eight frequencies come first and then five levels. The levels are written without their
        // minus sign: "30" sits at y = (5 + 30) * 4 + 0.5 = 140.5, which is -30 dB.
        QCOMPARE(texts, (QStringList{"50", "100", "200", "500", "1k", "2k", "5k", "10k", "0", "6", "12", "20", "30"}));
        const QList<cPEQScaleText*>& labels = Graph()->ScaleTexts();
        QVERIFY(std::abs(labels[4]->position().x() - Mapped(FreqToUWORD(1000.0), 0).x()) < 1e-3);
        QCOMPARE(labels[4]->position().y(), 174.0);
        QCOMPARE(labels[8]->position(), QPointF(6.0, 20.5));
        QCOMPARE(labels[12]->position(), QPointF(6.0, 140.5));

        // Major: 100 Hz, 1 kHz, 10 kHz and 0 dB; minor: 30-90, 200-900,
        // 2k-9k (23 lines) and the four other levels.
        const QPainterPath major = Graph()->svgPathDataScaleMajor()->painterPath();
        const QPainterPath minor = Graph()->svgPathDataScaleMinor()->painterPath();
        QCOMPARE(SubPaths(major), 4);
        QCOMPARE(SubPaths(minor), 27);
        // Grid lines are moved to the middle of a whole unit, unlike the labels, which keep the
        // exact position.
        const double x1k = std::trunc(Mapped(FreqToUWORD(1000.0f), 0).x()) + 0.5;
        // Each line takes two elements, a move and a line end. Elements 2 and 3 are therefore the
        // second line, 1 kHz, and elements 6 and 7 the fourth, 0 dB.
        QCOMPARE(major.elementAt(2).x, x1k);
        QCOMPARE(major.elementAt(2).y, 0.0);
        QCOMPARE(major.elementAt(3).y, 168.0);
        QCOMPARE(major.elementAt(6).y, 20.5);
        QCOMPARE(major.elementAt(7).x, 750.0);
        // The 23 frequency lines take elements 0 to 45, so element 46 starts the first level line.
        QCOMPARE(minor.elementAt(46).y, 45.0);

        QCOMPARE(Graph()->xFMin(), 0.0f);
        QCOMPARE(Graph()->xFMax(), 750.0f);
        // y grows downwards, so the lowest level has the larger value: 180.5 is -40 dB and 0.5 is
        // +5 dB.
        QCOMPARE(Graph()->ydBMin(), 180.5f);
        QCOMPARE(Graph()->ydBMax(), 0.5f);
        QCOMPARE(int(Graph()->uwordFMax()), 56621);
    }

    void lineColours()
    {
        QCOMPARE(Graph()->lineColour(0), QColor(255, 255, 255));
        QCOMPARE(Graph()->lineColour(1), QColor(255, 255, 0));
        QCOMPARE(Graph()->lineColour(2), QColor(0, 255, 255));
        QCOMPARE(Graph()->lineColour(3), QColor(255, 0, 0));
        // Indexes past the fourth way use the fourth colour.
        QCOMPARE(Graph()->lineColour(7), QColor(255, 0, 0));
    }

    void twoWays()
    {
        // Slope index 4 is 24 dB per octave, which is 4608 / 24 = 192 words for each dB. The line
        // passes the crossover point at -3 dB, so it leaves 0 dB at 45922 - 3 * 192 = 45346 and
        // reaches -35 dB at 45922 + 32 * 192 = 52066.
        SetCrossover(0, {45922}, 4, 4);
        Graph()->setZone(0);
        // Redraws at once, so the test need not wait for the scheduled update.
        Graph()->UpdateVisuals();
        QString why;
        QVERIFY2(Near(Line(0), {Mapped(10699, 0), Mapped(45346, 0), Mapped(52066, -35)}, &why), qPrintable(why));
        // The second way mirrors the first around the point and runs on to word 56946, a little
        // past the right edge at 56621.
        QVERIFY2(Near(Line(1), {Mapped(39778, -35), Mapped(46498, 0), Mapped(56946, 0)}, &why), qPrintable(why));
        QVERIFY(Line(2).isEmpty());
        QVERIFY(Line(3).isEmpty());
        // Counts the ways, not the crossover points: one point gives two.
        QCOMPARE(Graph()->numberOfXOvers(), 2);
        QVERIFY(std::abs(Graph()->xFreq0() - 575.26f) < 5e-3);
    }

    void slopes_data()
    {
        QTest::addColumn<int>("slope");
        QTest::addColumn<int>("dBPerOctave");
        QTest::newRow("Butt 12") << 0 << 12;
        QTest::newRow("Butt 18") << 1 << 18;
        QTest::newRow("Butt 24") << 2 << 24;
        QTest::newRow("L-R 12") << 3 << 12;
        QTest::newRow("L-R 24") << 4 << 24;
        QTest::newRow("1st Order") << 5 << 6;
        // A type outside the low-pass family, as the unit might report it.
        QTest::newRow("index 7") << 7 << 24;
    }
    void slopes()
    {
        QFETCH(int, slope);
        QFETCH(int, dBPerOctave);
        SetCrossover(0, {40000}, 4, 4);
        // Sets the type as if the unit had reported it, which allows values the slope setter may
        // not offer. Low-pass types start at 4, so index 0 is type 4 and index 7 is type 11, drawn
        // with 24 dB per octave.
        Zone(0)->XOverHub()->UBYTEDriverForParam(XOVER_TYPE_BASE)->setValueFromHub(UBYTE(slope + 4));
        QCOMPARE(Zone(0)->xover0LowerSlope(), slope);
        Graph()->setZone(0);
        Graph()->UpdateVisuals();
        // Words for each dB: 384 at 12 dB per octave, 256 at 18, 192 at 24 and 768 at 6.
        const double d = 4608.0 / dBPerOctave;
        QString why;
        QVERIFY2(Near(Line(0), {Mapped(10699, 0), Mapped(40000 - 3 * d, 0), Mapped(40000 + 32 * d, -35)}, &why),
                 qPrintable(why));
    }

    // Points 576 words (1/8 octave) apart at 12 dB/octave: the middle way
    // peaks below 0 dB where its two sides meet.
    void middleWayPeaks()
    {
        // Three ways use two points, so the third, 50000, must not show in any line.
        SetCrossover(2, {30000, 30576, 50000}, 0, 0);
        Graph()->setZone(2);
        Graph()->UpdateVisuals();
        QString why;
        // With 384 words for each dB, the two sides meet halfway, at 30288. That is 288 words or
        // 0.75 dB above the -3 dB at the first point, hence -2.25 dB.
        QVERIFY2(Near(Line(1), {Mapped(30000 - 32 * 384, -35), Mapped(30000 + 0.75 * 384, -2.25),
                                Mapped(30576 + 32 * 384, -35)},
                      &why),
                 qPrintable(why));
        QCOMPARE(Line(1)[1].y(), 29.5);
        // The last way keeps its flat top up to the right edge.
        QVERIFY2(Near(Line(2), {Mapped(30576 - 32 * 384, -35), Mapped(30576 + 3 * 384, 0), Mapped(56946, 0)}, &why),
                 qPrintable(why));
        QCOMPARE(Graph()->numberOfXOvers(), 3);
    }

    void noCrossoverLeavesTheLinesEmpty()
    {
        // Draws real lines first, so the checks below show that they are removed. Zone 1 has no
        // crossover ways, and -1 selects no zone.
        Graph()->setZone(0);
        Graph()->UpdateVisuals();
        QVERIFY(!Line(0).isEmpty());
        Graph()->setZone(1);
        Graph()->UpdateVisuals();
        for (int way = 0; way < 4; ++way)
            QVERIFY(Line(way).isEmpty());
        Graph()->setZone(-1);
        Graph()->UpdateVisuals();
        QVERIFY(Line(0).isEmpty());
    }

    void outOfRangeZonesAreRefused()
    {
        Graph()->setZone(0);
        // Both values are refused with a log message and the selected zone stays; -1 is the one
        // negative value that is accepted.
        for (int zone : {64, -2}) {
            Graph()->setZone(zone);
            QVERIFY(mLogger->Contains("zone " + std::to_string(zone) + " refused"));
            QCOMPARE(Graph()->Zone(), 0);
        }
    }

    // Five changes in a burst: one redraw.
    void burstsCostOneRedraw()
    {
        Graph()->setZone(0);
        QSignalSpy redraws(Graph(), &cXOverGraphBackend::xFreq0Changed);
        // The redraw due for the selected zone is waited out first, so that the count below
        // belongs to the burst alone.
        QTRY_COMPARE_WITH_TIMEOUT(redraws.count(), 1, WAIT_MS);
        redraws.clear();
        cParamHubCCDriver* freq = Zone(0)->xoverFreq0Driver();
        for (int i = 0; i < 5; ++i)
            freq->setValueUWORD(UWORD(40000 + 100 * i));
        QTRY_COMPARE_WITH_TIMEOUT(redraws.count(), 1, WAIT_MS);
        // The single redraw shows the last value of the burst, 40000 + 4 * 100 = 40400.
        QCOMPARE(Graph()->xFreq0(), float(Mapped(40400, 0).x()));
        // Scheduling again after the redraw makes the next one.
        for (int i = 0; i < 5; ++i)
            Graph()->ScheduleUpdate();
        // The count goes on from the burst's one redraw, so five more requests add exactly one.
        QTRY_COMPARE_WITH_TIMEOUT(redraws.count(), 2, WAIT_MS);
        QCOMPARE(redraws.count(), 2);
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    return RunOnStartup<tst_XOverGraph>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_xovergraph.moc"
