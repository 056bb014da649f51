// The graphic EQ's response curve against the unit's own band words: the
// total at each column is the sum of the 28 band sections' magnitudes,
// evaluated here independently at the column's frequency, and the path
// runs through those totals on the graph's dB scale. Also the graph's
// reloads, its coalescing timer and its refusals of sizes it cannot draw.
#include "processing/GraphicEQConsts.h"
#include "ParameterEncodings.h"
#include "QPainterPathWrapper.h"
#include "QQmlVariantListModel.h"
#include "cGEQDriverInterface.h"
#include "cGEQGraphBackend.h"
#include "TestMain.h"

#include <QPainterPath>
#include <QSignalSpy>
#include <QtTest>

#include <array>
#include <cmath>
#include <complex>

namespace ZRM_TOPIC
{

namespace {
constexpr int BANDS = 28;
using tWords = std::array<sGEQBandData, BANDS>;

// The words the unit designs for these fader words under the constant-Q type.
tWords UnitWords(const std::array<UWORD, BANDS>& faders)
{
    float gains[BANDS];
    eGEQBellType types[BANDS];
    nGraphicEQ::CombinationalGainReduction(GEQ_CONST_Q, faders.data(), gains, types);
    tWords words;
    for (int b = 0; b < BANDS; ++b) {
        ULONG w[5];
        nGraphicEQ::BandWords(UBYTE(b), types[b], gains[b], w);
        words[size_t(b)] = sGEQBandData{SLONG(w[0]), SLONG(w[1]), SLONG(w[2]), SLONG(w[3]), SLONG(w[4])};
    }
    return words;
}

tWords FlatWords()
{
    std::array<UWORD, BANDS> faders;
    faders.fill(0x8000);
    return UnitWords(faders);
}

tWords Band15Plus12()
{
    std::array<UWORD, BANDS> faders;
    faders.fill(0x8000);
    faders[15] = 0x8C00;
    return UnitWords(faders);
}

// The band gains in dB the unit designs for these fader words.
std::array<float, BANDS> UnitGains(const std::array<UWORD, BANDS>& faders)
{
    std::array<float, BANDS> gains;
    eGEQBellType types[BANDS];
    nGraphicEQ::CombinationalGainReduction(GEQ_CONST_Q, faders.data(), gains.data(), types);
    return gains;
}

double ColumnFrequency(int i, double width, double minimum = 30.0, double maximum = 22500.0)
{
    return minimum * std::pow(10.0, std::log10(maximum / minimum) / (width - 1.0) * i);
}

// Sum over the bands of 20 log10 |H(e^jw)| at column i of a graph this wide,
// from the coefficients the DSP runs: each word with its four low bits
// cleared, as 4.28 fixed point.
double ReferenceTotal(const tWords& words, int i, double width)
{
    const double w = 2.0 * M_PI * ColumnFrequency(i, width) / 96000.0;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = std::polar(1.0, -2.0 * w);
    const auto c = [](SLONG word) { return double(SLONG(ULONG(word) & 0xFFFFFFF0u)) / 268435456.0; };
    double total = 0.0;
    for (const sGEQBandData& d : words) {
        const std::complex<double> h =
            (c(d.A0) + c(d.A1) * z1 + c(d.A2) * z2) / (1.0 - c(d.B1) * z1 - c(d.B2) * z2);
        const double m = std::abs(h);
        total += m == 0.0 ? -80.0 : 20.0 * std::log10(m);
    }
    return total;
}

// The same sum from the constant-Q bell design itself, unquantised: the
// response the curve stands for.
double DesignTotal(const std::array<float, BANDS>& gains, double f)
{
    const sGraphicEQBiquadCalculationConsts& k = g28BandGraphicEQBiquadCalculationConsts;
    const double w = 2.0 * M_PI * f / 96000.0;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = std::polar(1.0, -2.0 * w);
    double total = 0.0;
    for (int b = 0; b < BANDS; ++b) {
        double b0, b1, b2, m2;
        nGraphicEQ::ConstQBell(gains[size_t(b)], k.mCentre[b], k.mBilinear[b], k.mConstQBandwidth[b], b0, b1,
                               b2, m2);
        // The section shares b1 between numerator and denominator; m2 is -a2.
        total += 20.0 * std::log10(std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + b1 * z1 - m2 * z2)));
    }
    return total;
}

class cFakeGEQDriver : public cGEQDriverInterface
{
public:
    bool IsBypassed() const override { return mBypassed; }
    sGEQBandData GetBandData(int band) const override
    {
        ++mReads;
        return band >= 0 && band < BANDS ? mWords[size_t(band)] : sGEQBandData();
    }
    void WriteBypassed(bool Bypassed) override
    {
        mBypassed = Bypassed;
        emit BypassedChanged(Bypassed);
    }
    void WriteBandData(UBYTE BandIndex, SLONG A0, SLONG A1, SLONG A2, SLONG B1, SLONG B2) override
    {
        mWords[BandIndex % BANDS] = sGEQBandData{A0, A1, A2, B1, B2};
        emit BandDataChanged(BandIndex, A0, A1, A2, B1, B2);
    }
    void RequestRedraw() override { emit RedrawRequested(); }

    void Load(const tWords& words)
    {
        for (int b = 0; b < BANDS; ++b) {
            const sGEQBandData& d = words[size_t(b)];
            WriteBandData(UBYTE(b), d.A0, d.A1, d.A2, d.B1, d.B2);
        }
    }

    tWords mWords{};
    bool mBypassed = false;
    mutable int mReads = 0;
};
} // namespace

class tst_GEQGraph : public QObject
{
    Q_OBJECT

private:
    // Waits for the graph's pending pass to run.
    static bool Settled(const cGEQGraphBackend& graph)
    {
        return QTest::qWaitFor([&] { return !graph.IsPassPending(); }, 60000);
    }

    // Total and path against the reference for these words.
    static void CheckAgainst(const cGEQGraphBackend& graph, const tWords& words)
    {
        const double width = graph.width();
        const int n = int(width);
        QCOMPARE(int(graph.Total().size()), n);
        for (int i = 0; i < n; i += 7)
            QVERIFY2(std::fabs(graph.Total()[size_t(i)] - ReferenceTotal(words, i, width)) < 1e-9,
                     qPrintable(QStringLiteral("column %1").arg(i)));
        const QPainterPath& path = graph.path()->painterPath();
        QVERIFY(path.elementCount() > 1);
        QCOMPARE(path.elementAt(0).x, 0.0);
        QCOMPARE(path.elementAt(path.elementCount() - 1).x, double(n - 1));
        for (int e = 0; e < path.elementCount(); ++e) {
            const QPainterPath::Element element = path.elementAt(e);
            const int column = int(element.x);
            QCOMPARE(element.x, double(column));
            const double y = (24.0 - ReferenceTotal(words, column, width)) * graph.height() / 54.0 + 0.5;
            QVERIFY2(std::fabs(element.y - y) < 1e-4, qPrintable(QStringLiteral("column %1").arg(column)));
        }
    }

private slots:
    void curveAgainstTheUnitsWords_data()
    {
        QTest::addColumn<bool>("boost");
        QTest::addColumn<double>("width");
        QTest::newRow("flat, 700 px") << false << 700.0;
        QTest::newRow("band 15 at +12 dB, 700 px") << true << 700.0;
        QTest::newRow("band 15 at +12 dB, 333 px") << true << 333.0;
    }
    void curveAgainstTheUnitsWords()
    {
        QFETCH(bool, boost);
        QFETCH(double, width);
        const tWords words = boost ? Band15Plus12() : FlatWords();
        cFakeGEQDriver driver;
        driver.mWords = words;
        cGEQGraphBackend graph;
        graph.setHeight(150.0);
        graph.setWidth(width);
        graph.setDriver(&driver);
        QVERIFY(Settled(graph));
        CheckAgainst(graph, words);
        // Every column within 0.05 dB of the design's own response: a flat
        // EQ draws the 0 dB line, down to the lowest band.
        std::array<UWORD, BANDS> faders;
        faders.fill(0x8000);
        if (boost)
            faders[15] = 0x8C00;
        const std::array<float, BANDS> gains = UnitGains(faders);
        for (int i = 0; i < int(width); ++i) {
            const double design = DesignTotal(gains, ColumnFrequency(i, width));
            if (!boost)
                QVERIFY(std::fabs(design) < 1e-9);
            QVERIFY2(std::fabs(graph.Total()[size_t(i)] - design) < 0.05,
                     qPrintable(QStringLiteral("column %1: %2 dB, designed %3 dB")
                                    .arg(i)
                                    .arg(graph.Total()[size_t(i)])
                                    .arg(design)));
        }
        if (boost) {
            // The boost peaks near +12 dB at 1 kHz (band 15).
            const double peak = *std::max_element(graph.Total().begin(), graph.Total().end());
            QVERIFY(peak > 11.0 && peak < 13.0);
        }
    }

    void zeroWordsAreSilentBands()
    {
        cFakeGEQDriver driver;
        cGEQGraphBackend graph;
        graph.setHeight(150.0);
        graph.setWidth(100.0);
        graph.setDriver(&driver);
        QVERIFY(Settled(graph));
        for (int b = 0; b < BANDS; ++b)
            for (double db : graph.BandResponse(b))
                QCOMPARE(db, -80.0);
        QCOMPARE(graph.Total().front(), -80.0 * BANDS);
        // Far below the bottom edge.
        QVERIFY(graph.path()->painterPath().elementAt(0).y > 150.0 * 10);
    }

    void sizeAndRangeChangesReload()
    {
        cFakeGEQDriver driver;
        driver.mWords = Band15Plus12();
        cGEQGraphBackend graph;
        graph.setHeight(150.0);
        graph.setWidth(700.0);
        graph.setDriver(&driver);
        QVERIFY(Settled(graph));
        const int reads = driver.mReads;
        QSignalSpy paths(graph.path(), &QPainterPathWrapper::painterPathChanged);
        graph.setWidth(701.0);
        QCOMPARE(driver.mReads, reads + BANDS);
        QVERIFY(Settled(graph));
        QCOMPARE(paths.count(), 1);
        CheckAgainst(graph, driver.mWords);

        // The same range again, within the fuzzy comparison: nothing.
        QSignalSpy minimum(&graph, &cGEQGraphBackend::graphMinFreqChanged);
        graph.setGraphMinFreq(30.0 * (1.0 + 1e-14));
        QCOMPARE(minimum.count(), 0);
        QVERIFY(!graph.IsPassPending());
        QCOMPARE(driver.mReads, reads + BANDS);

        // Narrower than two columns: no grid to rebuild, the curve stays.
        graph.setWidth(1.0);
        QVERIFY(!graph.IsPassPending());
        QCOMPARE(int(graph.Total().size()), 701);
        graph.setWidth(0.0);
        graph.setHeight(-5.0);
        QCOMPARE(int(graph.Total().size()), 701);
        QCOMPARE(paths.count(), 1);
    }

    void bandDataWaitsForTheRedraw()
    {
        cFakeGEQDriver driver;
        driver.mWords = FlatWords();
        cGEQGraphBackend graph;
        graph.setHeight(150.0);
        graph.setWidth(700.0);
        graph.setDriver(&driver);
        QVERIFY(Settled(graph));
        QSignalSpy paths(graph.path(), &QPainterPathWrapper::painterPathChanged);
        const QPainterPath flat = graph.path()->painterPath();

        driver.Load(Band15Plus12());
        QCoreApplication::processEvents();
        QVERIFY(!graph.IsPassPending());
        QCOMPARE(paths.count(), 0);
        QCOMPARE(graph.path()->painterPath(), flat);

        // Five redraw requests before the event loop runs: one pass, one path.
        for (int i = 0; i < 5; ++i)
            driver.RequestRedraw();
        QVERIFY(Settled(graph));
        QCOMPARE(paths.count(), 1);
        CheckAgainst(graph, driver.mWords);
    }

    void bypassFollowsTheDriver()
    {
        cFakeGEQDriver driver;
        driver.mBypassed = true;
        cGEQGraphBackend graph;
        QSignalSpy bypassed(&graph, &cGEQGraphBackend::bypassedChanged);
        graph.setDriver(&driver);
        QVERIFY(graph.bypassed());
        driver.WriteBypassed(false);
        QVERIFY(!graph.bypassed());
        driver.WriteBypassed(false);
        QCOMPARE(bypassed.count(), 2);
        // A driver gone away leaves the graph without one.
        graph.setDriver(nullptr);
        driver.WriteBypassed(true);
        QVERIFY(!graph.bypassed());
    }

    void mappings()
    {
        cGEQGraphBackend graph;
        graph.setHeight(54.0);
        graph.setWidth(700.0);
        QCOMPARE(graph.getGraphPosFromGain(24.0), 0.5);
        QCOMPARE(graph.getGraphPosFromGain(-30.0), 54.5);
        QCOMPARE(graph.getGraphPosFromFreq(30.0), 0.0);
        QCOMPARE(graph.getGraphPosFromFreq(22500.0), 700.0);
        const float expected = float(int(FreqToUWORD(1000.0)) - int(FreqToUWORD(30.0))) * 700.0f
                               / float(int(FreqToUWORD(22500.0)) - int(FreqToUWORD(30.0)));
        QCOMPARE(graph.getGraphPosFromFreq(1000.0), double(expected));
        QCOMPARE(graph.bandLabels()->count(), BANDS);
        QCOMPARE(graph.bandLabels()->get(15).toString(), QStringLiteral("1k"));
        QCOMPARE(graph.bandFrequencies()->get(27).toDouble(), 16000.0);
    }
};

ZRM_TEST_MAIN(tst_GEQGraph)

} // namespace ZRM_TOPIC

#include "tst_geqgraph.moc"
