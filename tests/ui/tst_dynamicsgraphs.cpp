// The dynamics editors' graph items: the compressor and limiter transfer
// curves against pinned values and their rules, the side-chain band-pass
// band against its analogue prototype evaluated here independently, and the
// gain-reduction history meter (ring, path, size changes, and levels fed
// from another thread).
#include "PEQGraphTypes.h"
#include "ParameterEncodings.h"
#include "QPainterPathWrapper.h"
#include "QmlSupportTypes.h"
#include "TBNetTestSupport.h"
#include "cBandPassQmlBand.h"
#include "cCompQmlBackEnd.h"
#include "cHistoryMeterDriver.h"
#include "cLimiterQMLBackEnd.h"
#include "cPEQDriverInterface.h"
#include "cPEQQmlBackEnd2.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <complex>
#include <memory>

namespace ZRM_TOPIC
{

namespace {
// Lists the path's elements as points, whatever their type. The starting point counts as the
// first, and a closing line adds one at the end, which is why the sizes expected below exceed the
// number of curve points.
QVector<QPointF> Points(const QPainterPath& path)
{
    QVector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points << QPointF(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

// |H(jw)| of two band-pass sections (Q 2.9) at w0, in dB, written out from
// the prototype's definition.
double BandPassDB(UWORD freqWord, double omega)
{
    const double pi = 3.14159265358979323846;
    // A frequency word counts 4608 steps to the octave from 4 Hz: 36700 / 4608 = 7.964 octaves,
    // about 1 kHz.
    const double w0 = 2 * pi * 4.0 * std::pow(2.0, freqWord / 4608.0);
    const std::complex<double> s(0.0, omega);
    // At s = j * w0 the terms s * s and w0 * w0 cancel, so h is 1 and the peak is 0 dB.
    const std::complex<double> h = (w0 / 2.9) * s / (s * s + (w0 / 2.9) * s + w0 * w0);
    const double m = std::abs(h);
    // The factor 2 is for the two equal sections in series, whose dB values add. A magnitude of
    // zero has no logarithm and returns -80.
    return m == 0 ? -80.0 : 2 * 20 * std::log10(m);
}

double ColumnOmega(const cPEQQmlBackEnd2& graph, int column)
{
    // Uses the graph's own mapping from column to frequency, so the reference is evaluated at the
    // frequency the graph assigns to that column.
    return 2 * 3.14159265358979323846 * UWORDToFreq(graph.GetFreqFromGraphPos(UWORD(column)));
}

// A single-band source: the band-pass frequency.
class cOneBandDriver : public cPEQDriverInterface
{
public:
    // The tests overwrite this before they give the driver to a graph.
    UWORD mFreq = 30000;
    GAIN GetGain(uint) const override { return 0; }
    UWORD GetFreq(uint) const override { return mFreq; }
    UWORD GetQualityFactor(uint) const override { return 0; }
    UWORD GetFreqMin(uint) const override { return 16791; }
    UWORD GetFreqMax(uint) const override { return 53226; }
    UBYTE GetType(uint) const override { return 0; }
    bool IsBypassed(uint) const override { return false; }
    bool IsFullyBypassed() const override { return false; }
    void SetBandGain(uint, GAIN) override {}
    // The value is stored before the signal goes out, so a slot that calls GetFreq reads the new
    // frequency.
    void SetBandFreq(uint b, UWORD f) override { mFreq = f; emit FreqChanged(b, f); }
    void SetBandQualityFactor(uint, UWORD) override {}
    void SetBandFreqRange(uint, UWORD, UWORD) override {}
    void SetBandType(uint, UBYTE) override {}
    void SetBandBypassed(uint, bool) override {}
    void SetFullyBypassed(bool) override {}
};

// Feeds levels into a meter driver's net-object side from its own thread.
class cLevelFeeder : public QThread
{
public:
    // The driver is held by reference and has to outlive the thread.
    cLevelFeeder(cHistoryMeterDriver& driver, int count) : mDriver(driver), mCount(count) {}
    void run() override
    {
        // The levels run 0, -100 ... -6300 and start again after 64, so the level at index i can
        // be worked out as -(i % 64) * 100 when the ring is checked.
        for (int i = 0; i < mCount; ++i)
            mDriver.NewMeterValueLog(SWORD(-(i % 64) * 100), 0);
    }

private:
    cHistoryMeterDriver& mDriver;
    int mCount;
};
} // namespace

// Each test builds its graph item directly, without a QML scene, sets its properties and reads the
// painter path back as points. The compressor and limiter items update from their setters, the
// band-pass graph needs a tick called by hand, and the history meter is fed through its slot or
// from a second thread. A new recording logger is made for each test function, so log checks see
// just that test's messages.
class tst_DynamicsGraphs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<cRecordingLogger> mLogger;

    // Builds a compressor item 100 high. The ratio is an index from 0 to 40, not the ratio itself:
    // below, index 20 behaves as 3:1 and index 40 as 60:1.
    static std::unique_ptr<cCompQmlBackEnd> Compressor(double threshold, int ratio, bool soft)
    {
        auto item = std::make_unique<cCompQmlBackEnd>();
        item->setHeight(100);
        item->setSoftKnee(soft);
        item->setRatio(ratio);
        item->setThreshold(float(threshold));
        return item;
    }

private slots:
    void initTestCase()
    {
        RegisterQmlSupportTypes();
        RegisterPEQGraphTypes();
    }
    void init() { mLogger = std::make_unique<cRecordingLogger>(); }
    void cleanup() { mLogger.reset(); }

    // ------------------------------------------------------------ compressor

    void compressorHardKneePins()
    {
        auto item = Compressor(0.0, 20, false);
        const QVector<QPointF> p = Points(item->yPixelCoords()->painterPath());
        // Point 0 is the start (0, H) itself.
        QCOMPARE(p.size(), 20);
        QCOMPARE(p.first(), QPointF(0, 100));
        // The curve spans 66 dB in 21 steps of 3.14 dB, and threshold 0 puts the bend at 46 dB
        // from the bottom. Below it output equals input, so y falls by 100 / 21 = 4.76 a point.
        // Point 15 has input 47.14 dB and output 46 + 1.14 / 3 = 46.38 dB, so y = 100 * (1 - 46.38
        // / 66) = 29.73.
        const double expected[20] = {100,     95.2381, 90.4762, 85.7143, 80.9524, 76.1905, 71.4286,
                                     66.6667, 61.9048, 57.1429, 52.381,  47.619,  42.8571, 38.0952,
                                     33.3333, 29.7258, 28.1385, 26.5512, 24.9639, 23.3766};
        for (int i = 0; i < 20; ++i) {
            // The x values are point indices, not pixels.
            QCOMPARE(p[i].x(), double(i));
            QVERIFY2(std::abs(p[i].y() - expected[i]) < 1e-3,
                     qPrintable(QString("point %1: %2").arg(i).arg(p[i].y())));
        }
        // The drag point's x lies midway between points 14 and 15, on either side of the bend, and
        // its y is that of point 15.
        QVERIFY(std::abs(item->thresholdDragPoint().x() - 14.5) < 1e-3);
        QVERIFY(std::abs(item->thresholdDragPoint().y() - 29.7258) < 1e-3);
        QVERIFY(std::abs(item->ratioDragPoint().x() - 7) < 1e-3);
        QVERIFY(std::abs(item->ratioDragPoint().y() - 66.6667) < 1e-3);
    }

    void compressorSlopeAboveThreshold()
    {
        // Ratio 60 at -10 dB: above -30 dB on the curve's scale the output
        // rises 1/60 of the input.
        auto item = Compressor(-10.0, 40, false);
        const QVector<QPointF> p = Points(item->yPixelCoords()->painterPath());
        // The bend is at 36 dB from the bottom. Point 12 has input 37.71 dB, so its output is 36 +
        // 1.71 / 60 = 36.03 dB and y = 100 * (1 - 36.03 / 66) = 45.41.
        QVERIFY(std::abs(p[12].y() - 45.4113) < 1e-3);
        QVERIFY(std::abs(p[19].y() - 44.8557) < 1e-3);
        const double inputStep = 66.0 / 21.0;
        for (int i = 12; i < 19; ++i) {
            // A smaller y is a higher level, hence the order of the subtraction; 100 pixels of
            // height stand for 66 dB.
            const double outputStep = (p[i].y() - p[i + 1].y()) * 66.0 / 100.0;
            QVERIFY(std::abs(outputStep - inputStep / 60.0) < 1e-9);
        }
        QVERIFY(std::abs(item->thresholdDragPoint().x() - 11.5) < 1e-3);
        QVERIFY(std::abs(item->thresholdDragPoint().y() - 45.4113) < 1e-3);
    }

    void compressorSoftKnee()
    {
        auto item = Compressor(0.0, 20, true);
        const QVector<QPointF> p = Points(item->yPixelCoords()->painterPath());
        // With the soft knee the curve leaves the diagonal earlier than in the hard-knee test with
        // the same threshold and ratio: at 10.5 instead of 14.5.
        QVERIFY(std::abs(item->thresholdDragPoint().x() - 10.5) < 1e-3);
        QVERIFY(std::abs(item->thresholdDragPoint().y() - 48.8232) < 1e-3);
        QVERIFY(std::abs(p.last().y() - 25.6477) < 1e-3);
    }

    void compressorRatioOneIsDiagonal_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<bool>("soft");
        QTest::newRow("0 dB hard") << 0.0 << false;
        QTest::newRow("-30 dB soft") << -30.0 << true;
        QTest::newRow("+18 dB soft") << 18.0 << true;
    }
    void compressorRatioOneIsDiagonal()
    {
        QFETCH(double, threshold);
        QFETCH(bool, soft);
        auto item = Compressor(threshold, 5, soft);
        // The item starts with index 5 and is then set to 0, so the test also shows that the
        // setter rebuilds the curve. At 1:1 neither threshold nor knee may bend the line.
        item->setRatio(0);
        const QVector<QPointF> p = Points(item->yPixelCoords()->painterPath());
        for (int i = 0; i < 20; ++i)
            QVERIFY(std::abs(p[i].y() - 100.0 * (1.0 - i / 21.0)) < 1e-9);
    }

    void compressorRefusals()
    {
        auto item = Compressor(0.0, 20, false);
        const QPainterPath before = item->yPixelCoords()->painterPath();
        // The spy is attached after the set-up, so it counts just the refused calls.
        QSignalSpy ratio(item.get(), &cCompQmlBackEnd::ratioChanged);
        // 41 and -1 are the nearest values outside the range 0..40. Both must leave the ratio, its
        // signal and the path untouched.
        item->setRatio(41);
        item->setRatio(-1);
        QCOMPARE(item->ratio(), 20);
        QCOMPARE(ratio.count(), 0);
        QCOMPARE(item->yPixelCoords()->painterPath(), before);
        QVERIFY(mLogger->Contains("setRatio out of bounds 41"));
        QVERIFY(mLogger->Contains("setRatio out of bounds -1"));

        QSignalSpy points(item.get(), &cCompQmlBackEnd::numberOfPointsChanged);
        // A refused count still emits the signal once, carrying the kept value 20, so a listener
        // learns which number applies.
        item->setNumberOfPoints(12);
        QCOMPARE(item->numberOfPoints(), 20);
        QCOMPARE(points.count(), 1);
        QCOMPARE(points.first().first().toInt(), 20);
        item->setNumberOfPoints(250);
        QCOMPARE(Points(item->yPixelCoords()->painterPath()).size(), 250);
    }

    void compressorFollowsHeightAndMakeUp()
    {
        auto item = Compressor(0.0, 20, false);
        QSignalSpy makeUp(item.get(), &cCompQmlBackEnd::yPixelMakeupGainChanged);
        item->setMakeUpGain(6.6f);
        QCOMPARE(makeUp.count(), 1);
        // Make-up gain is a fraction of the height, negative because up is negative y: 6.6 dB of
        // 66 dB gives -0.1, even with a height of 100.
        QVERIFY(std::abs(item->yPixelMakeupGain() + 0.1) < 1e-6);
        item->setHeight(200);
        // Doubling the height doubles y; x does not depend on it.
        QVERIFY(std::abs(Points(item->yPixelCoords()->painterPath())[7].y() - 2 * 66.6667) < 1e-3);
        QVERIFY(std::abs(item->ratioDragPoint().y() - 2 * 66.6667) < 1e-3);
    }

    // ------------------------------------------------------------- limiter

    void limiterCurve_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QPointF>("corner");
        // The range from -22 to +20 dB is 42 dB, so 210 pixels across give 5 per dB and 420 down
        // give 10 per dB. For 0 dB the corner is at x = 22 * 5 = 110 and y = 420 - 22 * 10 = 200.
        QTest::newRow("-22 dB: flat along the bottom") << -22.0 << QPointF(0, 420);
        QTest::newRow("+20 dB: the diagonal") << 20.0 << QPointF(210, 0);
        QTest::newRow("0 dB: 22/42 of the square") << 0.0 << QPointF(110, 200);
    }
    void limiterCurve()
    {
        QFETCH(double, threshold);
        QFETCH(QPointF, corner);
        cLimiterQMLBackEnd item;
        item.setWidth(210);
        item.setHeight(420);
        // The size is set before the spy is attached, so the one signal expected comes from the
        // threshold.
        QSignalSpy dragPoint(&item, &cLimiterQMLBackEnd::thresholdDragPointChanged);
        item.setThreshold(float(threshold));
        QCOMPARE(dragPoint.count(), 1);
        QCOMPARE(item.thresholdDragPoint(), QPointF(0, 0));
        // From (0, H) through the corner to the right edge at the corner's
        // height (a corner on an end merges with it).
        const QVector<QPointF> p = Points(item.yPixelCoords()->painterPath());
        QCOMPARE(p.first(), QPointF(0, 420));
        QVERIFY(std::abs(p.last().x() - 210) < 1e-9);
        QVERIFY(std::abs(p.last().y() - corner.y()) < 1e-4);
        bool cornerFound = false;
        // The corner is searched for rather than read at a fixed index, because at -22 and +20 dB
        // it falls on an end of the curve.
        for (const QPointF& point : p)
            cornerFound = cornerFound || (std::abs(point.x() - corner.x()) < 1e-4 && std::abs(point.y() - corner.y()) < 1e-4);
        QVERIFY(cornerFound);
        QVERIFY(p.size() <= 3);
    }

    // ------------------------------------------------------ band-pass band

    void bandPassCurveMatchesPrototype_data()
    {
        QTest::addColumn<int>("freq");
        QTest::newRow("50 Hz") << 16791;
        QTest::newRow("1 kHz") << 36700;
        QTest::newRow("12 kHz") << 53226;
    }
    void bandPassCurveMatchesPrototype()
    {
        QFETCH(int, freq);
        cPEQQmlBackEnd2 graph;
        graph.setGainRangeMin(-20);
        graph.setGainRangeMax(2);
        graph.setWidth(276);
        graph.setHeight(190);
        graph.setAllowSizeChanges(true);
        cBandPassQmlBand band;
        graph.AppendBand(&band);
        cOneBandDriver driver;
        driver.mFreq = UWORD(freq);
        graph.setQMLPEQObjectAndStart(nullptr);
        graph.setDriver(&driver);
        // The test drives the update itself; the response is read after this tick.
        graph.InternalActionTick();
        const std::vector<double>& response = band.Response();
        // Both edges count as columns, so there is one more than the pixel width.
        const int columns = graph.PixelWidth() + 1;
        QCOMPARE(int(response.size()), columns);
        for (int i = 0; i < columns; i += 25) {
            const double expected = BandPassDB(UWORD(freq), ColumnOmega(graph, i));
            QVERIFY2(std::abs(response[size_t(i)] - expected) < 1e-9,
                     qPrintable(QString("column %1: %2 against %3").arg(i).arg(response[size_t(i)]).arg(expected)));
        }
        // The type and gain are fixed; pinches change nothing.
        band.SetType(12);
        band.setPinchDelta(5.0);
        // The type set to 12 must still read as 0.
        QCOMPARE(int(band.GetType()), 0);
        QVERIFY(!band.TypeHasGainControl());
        const QVector<QPointF> fill = Points(band.path()->painterPath());
        // The filled shape starts at the left edge on the 0 dB line.
        QCOMPARE(fill.first(), QPointF(0.0, graph.GetGraphPosFromGain(0.0)));
        // Driver and band are locals that are destroyed before the graph, so the graph has to let
        // go of both first.
        graph.setDriver(nullptr);
        graph.ClearBands();
    }

    void bandPassPeaksAndSlopes()
    {
        // A column whose word is its own frequency: 0 dB there. Far away,
        // 40 dB per decade on both sides.
        cPEQQmlBackEnd2 graph;
        graph.setGainRangeMin(-20);
        graph.setGainRangeMax(2);
        graph.setWidth(276);
        graph.setHeight(190);
        graph.setAllowSizeChanges(true);
        cBandPassQmlBand band;
        graph.AppendBand(&band);
        cOneBandDriver driver;
        const int column = graph.PixelWidth() / 2;
        // Taking the band's frequency from the column itself avoids a rounding difference between
        // the two, so the peak falls exactly on a column and can be held to 1e-9.
        driver.mFreq = graph.GetFreqFromGraphPos(UWORD(column));
        graph.setQMLPEQObjectAndStart(nullptr);
        graph.setDriver(&driver);
        graph.InternalActionTick();
        const std::vector<double>& r = band.Response();
        QVERIFY(std::abs(r[size_t(column)]) < 1e-9);
        const double f0 = UWORDToFreq(driver.mFreq);
        // Far from the centre each section falls by 20 dB per decade, so the two together fall by
        // 40. These four values check the reference function; the edge columns further down check
        // the graph's own response.
        const double low = BandPassDB(driver.mFreq, 2 * M_PI * f0 / 100);
        const double lower = BandPassDB(driver.mFreq, 2 * M_PI * f0 / 1000);
        QVERIFY(std::abs((low - lower) - 40.0) < 0.01);
        const double high = BandPassDB(driver.mFreq, 2 * M_PI * f0 * 100);
        const double higher = BandPassDB(driver.mFreq, 2 * M_PI * f0 * 1000);
        QVERIFY(std::abs((high - higher) - 40.0) < 0.01);
        QVERIFY(r.front() < -30.0 && r.back() < -30.0);
        graph.setDriver(nullptr);
        graph.ClearBands();
    }

    // ------------------------------------------------------- history meter

    void historyRingAndPath()
    {
        cHistoryMeterDriver driver(nullptr, -6400, 0, 0x7FFF, -768, false, cQtSignalSlotMeterDriver::BALLISTICS);
        // Nothing drawn without a size.
        driver.meterReceivedSlot(-100);
        // Without a size the path stays at its single starting point, but the level is still kept:
        // it becomes value 0 below.
        QCOMPARE(Points(driver.path()->painterPath()), QVector<QPointF>{QPointF(0, 0)});
        driver.setWidth(250);
        driver.setHeight(64);
        // Starts at 2 because the level sent before the size was set is the first, which makes 500
        // in the ring.
        for (int i = 2; i <= 500; ++i)
            driver.meterReceivedSlot(GAIN(-100 * (i % 64)));
        QCOMPARE(driver.Count(), 500);
        // Index 0 is the oldest level and 499 the newest.
        QCOMPARE(driver.ValueAt(0), GAIN(-100));
        // The 501st value drops the oldest.
        driver.meterReceivedSlot(-6400);
        QCOMPARE(driver.Count(), 500);
        QCOMPARE(driver.ValueAt(0), GAIN(-200));
        QCOMPARE(driver.ValueAt(499), GAIN(-6400));

        const QVector<QPointF> p = Points(driver.path()->painterPath());
        // (0, 0), 500 points, (width, 0), and the closing line.
        QCOMPARE(p.first(), QPointF(0, 0));
        // Level 0 is at the top and -6400 at the full height of 64, so -200 gives y = 2.
        QCOMPARE(p[1], QPointF(0, -200 * 64 / -6400.0));
        // A full ring spreads 500 levels over 250 pixels, 0.5 each, so the newest is drawn half a
        // pixel before the right edge.
        QCOMPARE(p[500], QPointF(250 - 0.5, 64));
        QCOMPARE(p[501], QPointF(250, 0));
    }

    void historyPartialAndResize()
    {
        cHistoryMeterDriver driver(nullptr, -6400, 0, 0x7FFF, -768, false, cQtSignalSlotMeterDriver::BALLISTICS);
        driver.setWidth(300);
        driver.setHeight(50);
        for (int i = 0; i < 3; ++i)
            driver.meterReceivedSlot(GAIN(-3200));
        QVector<QPointF> p = Points(driver.path()->painterPath());
        // A ring that is not full is drawn against the right edge: three levels of 0.6 pixels
        // start at 300 - 1.8 = 298.2. The sum is done in float because 298.2 has no exact float
        // value and a double result would differ from it.
        const float step = 300.0f / 500.0f;
        const float x0 = 300.0f - step * 3.0f;
        // Six elements: the start, three levels, the point (300, 0) and the closing line.
        QCOMPARE(p.size(), 6);
        QCOMPARE(p[1], QPointF(double(x0), 25.0));
        QCOMPARE(p[3], QPointF(double(x0 + 2.0f * step), 25.0));
        QCOMPARE(p[4], QPointF(300, 0));
        // A size change redraws.
        QSignalSpy width(&driver, &cHistoryMeterDriver::widthChanged);
        driver.setWidth(500);
        // Setting the same width again must not emit the signal.
        driver.setWidth(500);
        QCOMPARE(width.count(), 1);
        p = Points(driver.path()->painterPath());
        // At width 500 each level takes one pixel, so the three start at 500 - 3 = 497, at an
        // unchanged height.
        QCOMPARE(p[1], QPointF(497, 25.0));
        QCOMPARE(p[4], QPointF(500, 0));
    }

    void historyFedFromAnotherThread()
    {
        cHistoryMeterDriver driver(nullptr, -6400, 0, 0x7FFF, -768, false, cQtSignalSlotMeterDriver::NO_BALLISTICS);
        driver.setWidth(250);
        driver.setHeight(64);
        // 700 levels are more than the ring's 500, so levels 0 to 199 must drop out.
        cLevelFeeder feeder(driver, 700);
        feeder.start();
        QVERIFY(feeder.wait(60000));
        // Nothing draws the path: the levels wait and no path is made.
        QCoreApplication::processEvents();
        QCOMPARE(Points(driver.path()->painterPath()), QVector<QPointF>{QPointF(0, 0)});
        // The first drawer gets the waiting history at once, without a new
        // level: (0, 0), the ring's 500 levels, (width, 0) and the close.
        int drawn = 0;
        // Connecting to the path's change signal is what makes this test count as a drawer; no
        // further level is sent.
        QObject::connect(driver.path(), &QPainterPathWrapper::painterPathChanged, [&drawn] { ++drawn; });
        QTRY_VERIFY_WITH_TIMEOUT(drawn > 0, 60000);
        const QVector<QPointF> p = Points(driver.path()->painterPath());
        QCOMPARE(p.size(), 503);
        // The newest level is number 699, and 699 % 64 = 59, so it is -5900 and lies at y = 59.
        QCOMPARE(p[500], QPointF(250 - 0.5, (699 % 64) * 100 * 64 / 6400.0));
        QTRY_COMPARE_WITH_TIMEOUT(driver.Count(), 500, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(driver.ValueAt(499), GAIN(-(699 % 64) * 100), 60000);
        // The oldest level left is number 700 - 500 = 200, and 200 % 64 = 8, so it is -800.
        QCOMPARE(driver.ValueAt(0), GAIN(-(200 % 64) * 100));
    }
};

ZRM_TEST_MAIN(tst_DynamicsGraphs)

} // namespace ZRM_TOPIC

#include "tst_dynamicsgraphs.moc"
