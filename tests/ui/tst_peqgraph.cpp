// The parametric-EQ graph, its band items and the path element: mappings,
// scale, size rules, driver binding and tick coalescing; band curves
// against the analogue prototypes evaluated here independently; drags,
// pinches and the curve thinning; a wrapper's path drawn by a QML shape
// under the software renderer against QPainter; extreme values.
#include "ParameterEncodings.h"
#include "PEQGraphTypes.h"
#include "QPainterPathWrapper.h"
#include "QQuickPathPainterPath.h"
#include "QmlSupportTypes.h"
#include "TBNetTestSupport.h"
#include "cPEQDriverInterface.h"
#include "cPEQQmlBackEnd2.h"
#include "cPEQQmlBand2.h"
#include "cPEQScaleText.h"
#include "TestMain.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QDeadlineTimer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <complex>
#include <memory>

namespace ZRM_TOPIC
{

namespace {
// A band-value source that keeps what it is told and announces it.
class cTestPEQDriver : public cPEQDriverInterface
{
public:
    // The arrays have no index check, so this source answers for bands 0 to 7 only. A test may
    // write an element directly to preset a value without any signal.
    GAIN mGain[8] = {};
    UWORD mFreq[8] = {};
    UWORD mQ[8] = {};
    UBYTE mType[8] = {};
    bool mBypass[8] = {};
    bool mFull = false;
    // No setter exists for this one: a test flips it and emits HasValuesChanged itself, which lets
    // it choose the moment the values count as complete.
    bool mHas = true;

    GAIN GetGain(uint b) const override { return mGain[b]; }
    UWORD GetFreq(uint b) const override { return mFreq[b]; }
    UWORD GetQualityFactor(uint b) const override { return mQ[b]; }
    UWORD GetFreqMin(uint) const override { return 10699; }
    UWORD GetFreqMax(uint) const override { return 56622; }
    UBYTE GetType(uint b) const override { return mType[b]; }
    bool IsBypassed(uint b) const override { return mBypass[b]; }
    bool IsFullyBypassed() const override { return mFull; }
    bool HasValues() const override { return mHas; }
    // The value is stored before the signal goes out, so a slot that reads the getter back sees
    // the new one. Nothing is compared with the old value: setting the same gain twice announces
    // it twice. The other band setters work alike.
    void SetBandGain(uint b, GAIN g) override { mGain[b] = g; emit GainChanged(b, g); }
    void SetBandFreq(uint b, UWORD f) override { mFreq[b] = f; emit FreqChanged(b, f); }
    void SetBandQualityFactor(uint b, UWORD q) override { mQ[b] = q; emit QualityFactorChanged(b, q); }
    // Ranges are dropped here; GetFreqMin() and GetFreqMax() answer with constants for whichever
    // band is asked.
    void SetBandFreqRange(uint, UWORD, UWORD) override {}
    void SetBandType(uint b, UBYTE t) override { mType[b] = t; emit TypeChanged(b, t); }
    void SetBandBypassed(uint b, bool v) override { mBypass[b] = v; emit BypassChanged(b, v); }
    void SetFullyBypassed(bool v) override { mFull = v; emit FullyBypassedChanged(v); }
};

// The drawn prototypes, written out again from their definitions: H(s) by
// type, with the contours at -9 dB and the notch damped by its table.
double PrototypeDB(int type, UWORD freqWord, UWORD widthWord, GAIN gain, double omega)
{
    const double pi = 3.14159265358979323846;
    // Frequency words are logarithmic, 4608 to the octave above 4 Hz: 36706 / 4608 is about 7.966
    // octaves, which gives about 1000 Hz.
    const double w0 = 2 * pi * 4.0 * std::pow(2.0, freqWord / 4608.0);
    // Gain words count 1/256 dB, so 1536 is 6 dB. Types 17 and 18 take a fixed -9 dB and never
    // look at the gain.
    const double g = (type == 17 || type == 18) ? -9.0 : gain / 256.0;
    const double A = std::pow(10.0, g / 20.0);
    const double q = widthWord / 256.0;
    // k is the damping 1/Q with Q = word / 256, so 512 gives 0.5. Words outside 128 to 1536 are
    // held at the ends, 2 and 1/6, which also keeps a width of 0 from dividing by zero.
    double k = widthWord > 1536 ? 1.0 / 6 : widthWord < 128 ? 2.0 : 1.0 / q;
    double nS, dS;
    if (type == 16) {
        const double table[] = {200, 300, 400, 500};
        // Only the whole part of Q picks the entry: width 700 is 2.73 and takes 400, and anything
        // from 768 up takes 500. The ratio nS / dS stays 1/100, so the centre is at -40 dB
        // whichever entry is used.
        k = 1.0 / table[std::min(int(q), 3)];
        nS = k;
        dS = 100 * k;
    } else if (type == 1) {
        // A boost widens the numerator and a cut the denominator. The centre gain nS / dS is A
        // either way, and a cut by 1/A is the exact inverse of the boost by A.
        nS = A >= 1 ? A * k : k;
        dS = A >= 1 ? k : k / A;
    } else {
        // Damping is moved from one side to the other by r, so nS + dS stays 2 * k * pi while nS /
        // dS comes out as A. At 0 dB r is zero, both sides are equal and the curve is flat.
        const double r = (A - 1) / (A + 1) * k * pi;
        nS = k * pi + r;
        dS = k * pi - r;
    }
    using C = std::complex<double>;
    // The frequency response is H on the imaginary axis, s = j * omega.
    const C s(0.0, omega);
    C h;
    switch (type) {
    case 2:
    case 17:
        // Low shelf: the ratio is A at s = 0 and tends to 1 at high frequencies.
        h = (s + 2 * pi * w0 * A / (1 + A)) / (s + 2 * pi * w0 / (1 + A));
        break;
    case 3:
    case 18:
        // High shelf, the other way round: 1 at s = 0, tending to A at high frequencies.
        h = (2 * pi * A / (1 + A) * s + w0) / (2 * pi / (1 + A) * s + w0);
        break;
    case 4:
        // Second-order low pass with Q 0.7071, about -3 dB at w0; like the high pass below it
        // ignores gain and width.
        h = w0 * w0 / (s * s + w0 / 0.707106781187 * s + w0 * w0);
        break;
    case 10:
        h = s * s / (s * s + w0 / 0.707106781187 * s + w0 * w0);
        break;
    default:
        // Bells, the notch and any type without a case of its own end here. At omega = w0 the s *
        // s and w0 * w0 terms cancel, which leaves nS / dS as the gain at the centre.
        h = (s * s + nS * w0 * s + w0 * w0) / (s * s + dS * w0 * s + w0 * w0);
    }
    const double m = std::abs(h);
    // An exact zero would make the logarithm minus infinity, so it reads as -80 dB.
    return m == 0 ? -80.0 : 20 * std::log10(m);
}

// Angular frequency at a column, taken through the graph's own whole frequency word rather than
// the exact position. Column 1 is word 10769, not 10769.76; computing it from x directly would put
// the prototype at a slightly different frequency from the curve under test.
double ColumnOmega(const cPEQQmlBackEnd2& graph, int column)
{
    return 2 * 3.14159265358979323846 * UWORDToFreq(graph.GetFreqFromGraphPos(UWORD(column)));
}

// The mapping back to a position does not clamp, so the word has to lie within the graph's range
// if the result is to index a response: word 0 would give column -151.
int NearestColumn(const cPEQQmlBackEnd2& graph, UWORD word)
{
    return int(std::lround(graph.GetGraphPosFromFreq(word)));
}

// Flattens the path to its element positions in order. Element types are lost, so a move and a
// line look the same, and a closing line counts as a point.
QVector<QPointF> Points(const QPainterPath& path)
{
    QVector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points << QPointF(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

// Vertical (x) or horizontal (y) positions of the lines of a grid path.
QList<double> Lines(const QPainterPath& path, bool vertical)
{
    QList<double> lines;
    // Grid paths are read as pairs, a move to one end and a line to the other, hence the step of
    // two.
    for (int i = 0; i + 1 < path.elementCount(); i += 2) {
        const auto a = path.elementAt(i);
        const auto b = path.elementAt(i + 1);
        // Exact comparison is enough, since both ends of a straight grid line are given the same
        // coordinate.
        if (vertical && a.x == b.x)
            lines << a.x;
        if (!vertical && a.y == b.y)
            lines << a.y;
    }
    return lines;
}

// Checks element by element; a path without elements passes.
bool AllFinite(const QPainterPath& path)
{
    for (int i = 0; i < path.elementCount(); ++i)
        if (!std::isfinite(path.elementAt(i).x) || !std::isfinite(path.elementAt(i).y))
            return false;
    return true;
}
} // namespace

// The init() and cleanup() pair gives each test function, and each data row, a new graph with no
// bands and no driver. Tests call InternalActionTick() themselves, so they decide when pending
// changes become curves and can check what happens before and after that point.
class tst_PEQGraph : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cPEQQmlBackEnd2> mGraph;
    // Bands are held by pointer because the graph is given their raw addresses, which must stay
    // valid when the vector grows.
    std::vector<std::unique_ptr<cPEQQmlBand2>> mBands;

    // Bands get their index from the order of the calls: the first added is band 0 for
    // SetBandGain() and the like. The test keeps ownership, and the returned pointer is good until
    // cleanup().
    cPEQQmlBand2* AddBand()
    {
        mBands.push_back(std::make_unique<cPEQQmlBand2>());
        mGraph->AppendBand(mBands.back().get());
        return mBands.back().get();
    }
    // Brings a band to a known state for the next tick. The type goes in through both setters, the
    // plain one and the QML property's, and MarkDirty() at the end makes sure the curve is worked
    // out again, since a type written from QML does not cause that by itself.
    void SetBand(cPEQQmlBand2* band, int type, UWORD freq, GAIN gain, UWORD width)
    {
        band->SetType(UBYTE(type));
        band->setType(type);
        band->SetFrequency(freq);
        // The setter takes the gain's 16 bits as unsigned: -9 dB is -2304 and travels as 63232.
        band->SetGain(UWORD(gain));
        band->SetQualityFactor(width);
        band->MarkDirty();
    }

private slots:
    void initTestCase()
    {
        // Runs once before the tests; the QML in pathElementDrawsLikeQPainter() can only import
        // Tamarind types that are already registered.
        RegisterQmlSupportTypes();
        RegisterPEQGraphTypes();
    }
    void init()
    {
        // The logger is made before the graph and goes after it, so it is there for the graph's
        // whole life. The graph is not told of it.
        mLogger = std::make_unique<cRecordingLogger>();
        mGraph = std::make_unique<cPEQQmlBackEnd2>();
    }
    void cleanup()
    {
        // The graph must go before the bands, whose raw pointers it was given.
        mGraph.reset();
        mBands.clear();
        mLogger.reset();
    }

    void defaultScale()
    {
        cPEQQmlBackEnd2& g = *mGraph;
        // 325 pixels over the 40 dB from -20 to +20.
        QCOMPARE(g.PixelsPerDB(), 8.125);
        // 20 dB x 8.125 is 162.5, plus two halves. The line thus lies half a pixel below the 163.0
        // at which GetGraphPosFromGain() puts 0 dB for the curves.
        QCOMPARE(g.zeroYPos(), 163.5);
        QCOMPARE(g.FreqWordMin(), UWORD(10699));
        QCOMPARE(g.FreqWordMax(), UWORD(56621));
        g.setQMLPEQObjectAndStart(nullptr);
        const QPainterPath major = g.svgPathDataScaleMajor()->painterPath();
        const QPainterPath minor = g.svgPathDataScaleMinor()->painterPath();
        QCOMPARE(Lines(major, false), QList<double>() << 163.5);
        // No +-20 dB lines (m = 0.5 and 325.5): minor lines at 12, 6, -6, -12 only.
        QList<double> expectedMinor;
        // Worked for 12 dB: 8 x 8.125 + 1 = 66; for -12 dB: 32 x 8.125 + 1 = 261.
        for (int l : {12, 6, -6, -12})
            expectedMinor << (20 - l) * 8.125 + 0.5 + 0.5;
        QCOMPARE(Lines(minor, false), expectedMinor);
        QList<double> majorX;
        // Vertical lines sit in the middle of a whole pixel: 1 kHz falls at about 367.55 and is
        // drawn at 367.5.
        for (double f : {100.0, 1000.0, 10000.0})
            majorX << std::trunc((FreqToUWORD(f) - 10699) * 649.0 / (56621 - 10699)) + 0.5;
        QCOMPARE(Lines(major, true), majorX);
        QCOMPARE(Lines(minor, true).size(), 8 + 8 + 8);
        QStringList texts;
        // Order matters below: the frequency labels come first, then the gains from top to bottom.
        // Gain labels carry no sign, so the last 12 stands for -12 dB.
        for (const cPEQScaleText* t : g.ScaleTexts())
            texts << t->scaleText();
        QCOMPARE(texts, QStringList({"50", "100", "200", "500", "1k", "2k", "5k", "10k", "12", "6",
                                     "0", "6", "12"}));
        // Index 10 is the 0 dB label, after eight frequencies, 12 and 6.
        QCOMPARE(g.ScaleTexts().at(10)->position(), QPointF(0.0, 163.0));

        // Lines left of the gain labels' margin go, and a hidden 100 Hz
        // line still starts the next decade: 1 kHz and 10 kHz stay major.
        g.setYScaleMargin(200.0f);
        const QList<double> shown = Lines(g.svgPathDataScaleMajor()->painterPath(), true);
        // 100 Hz is at 151.5, left of the 200 px margin, so just the lines at 367.5 and 583.5
        // remain.
        QCOMPARE(shown, majorX.mid(1));
        for (double x : Lines(g.svgPathDataScaleMinor()->painterPath(), true))
            QVERIFY(x >= 200.0);
    }

    void mappings_data()
    {
        // The mappings share two double columns, and mappings() casts the input to a word where
        // one is needed. Expected values hold for the default graph: 649 by 325 pixels, -20 to +20
        // dB, words 10699 to 56621, which are about 20 Hz to 20 kHz.
        QTest::addColumn<QString>("mapping");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("gain 0 dB") << "posFromGain" << 0.0 << 163.0;
        QTest::newRow("gain +20 dB") << "posFromGain" << 20.0 << 0.5;
        QTest::newRow("gain -20 dB") << "posFromGain" << -20.0 << 325.5;
        // Gain to position is not clamped: 50 x 8.125 + 0.5 = 406.75, below the graph's bottom
        // edge.
        QTest::newRow("gain -30 dB, off the graph") << "posFromGain" << -30.0 << 406.75;
        QTest::newRow("y 0") << "gainFromPos" << 0.0 << 5120.0;
        // Positions arrive as whole pixels, so 162.5 is cut to 162 and gives 15.75 words, not 0.
        QTest::newRow("y 162.5 as 162") << "gainFromPos" << 162.0 << (20 - 162 / 8.125) * 256;
        // Position to gain is clamped, here to -20 dB, which is -5120 words.
        QTest::newRow("y beyond H") << "gainFromPos" << 400.0 << -5120.0;
        QTest::newRow("x 0") << "freqFromPos" << 0.0 << 10699.0;
        // The integer division is intended: 45922 / 649 is 70 and the result 10769, as the graph
        // truncates to whole words.
        QTest::newRow("x 1") << "freqFromPos" << 1.0 << double(10699 + 45922 / 649);
        QTest::newRow("x 324") << "freqFromPos" << 324.0 << double(10699 + 45922 * 324 / 649);
        QTest::newRow("x W") << "freqFromPos" << 649.0 << 56621.0;
        QTest::newRow("x beyond W") << "freqFromPos" << 1000.0 << 56621.0;
        QTest::newRow("word min") << "posFromFreq" << 10699.0 << 0.0;
        // Here the division is in double, because positions keep their fraction.
        QTest::newRow("word 1 kHz") << "posFromFreq" << double(FreqToUWORD(1000.0))
                                    << (FreqToUWORD(1000.0) - 10699) * 649 / 45922.0;
        // Not clamped either: word 0 lies about 151 pixels left of the graph.
        QTest::newRow("word below min") << "posFromFreq" << 0.0 << -10699 * 649 / 45922.0;
    }
    void mappings()
    {
        QFETCH(QString, mapping);
        QFETCH(double, in);
        QFETCH(double, out);
        const cPEQQmlBackEnd2& g = *mGraph;
        double got = 0;
        if (mapping == "posFromGain")
            got = g.GetGraphPosFromGain(in);
        else if (mapping == "gainFromPos")
            got = g.GetGainFromGraphPos(UWORD(in));
        else if (mapping == "freqFromPos")
            got = g.GetFreqFromGraphPos(UWORD(in));
        else
            got = g.GetGraphPosFromFreq(UWORD(in));
        QCOMPARE(got, out);
    }

    void sizeRules()
    {
        cPEQQmlBackEnd2& g = *mGraph;
        cPEQQmlBand2* band = AddBand();
        g.setAllowSizeChanges(true);
        g.setWidth(500.0);
        QCOMPARE(g.PixelWidth(), 500);
        // Only the width has been given so far; with no height set the graph stands at 10 pixels.
        QCOMPARE(g.PixelHeight(), 10);
        QVERIFY(band->IsDirty());
        // One value for each column from 0 to 500, both ends included.
        QCOMPARE(int(band->Omega().size()), 501);
        // The tick clears the dirty flag, so what is seen from here on comes from the later
        // changes alone.
        g.InternalActionTick();
        QSignalSpy curves(band->linePath(), &QPainterPathWrapper::painterPathChanged);
        QSignalSpy widths(&g, &cPEQQmlBackEnd2::widthChanged);

        // The property changes and says so, but it is still 500 whole pixels, so the band must not
        // be worked out again.
        g.setWidth(500.4);
        QCOMPARE(widths.count(), 1);
        QCOMPARE(g.PixelWidth(), 500);
        QVERIFY(!band->IsDirty());
        // Widths under one pixel, zero and negative ones leave the graph as it was.
        for (double ignored : {0.0, 0.5, -3.0}) {
            g.setWidth(ignored);
            QCOMPARE(g.PixelWidth(), 500);
        }
        g.setAllowSizeChanges(false);
        g.setWidth(300.0);
        g.setHeight(200.0);
        // While size changes are not allowed the properties still store what they are given; just
        // the pixel size stays behind.
        QCOMPARE(g.width(), 300.0);
        QCOMPARE(g.PixelWidth(), 500);
        QCOMPARE(g.PixelHeight(), 10);
        g.InternalActionTick();
        // Neither the fraction of a pixel, the ignored widths nor the stored sizes may have
        // redrawn the curve.
        QCOMPARE(curves.count(), 0);
        // Allowing again takes the stored size at once.
        g.setAllowSizeChanges(true);
        QCOMPARE(g.PixelWidth(), 300);
        QCOMPARE(g.PixelHeight(), 200);
        // Laid out narrower than it was made (a strip's overview), a band
        // keeps room for its columns only.
        g.InternalActionTick();
        g.setWidth(60.0);
        g.InternalActionTick();
        QCOMPARE(int(band->Response().size()), 61);
        // A vector made smaller by resize() keeps its old storage, so checking the capacity as
        // well shows that the room for the wider layout was really given back.
        QCOMPARE(int(band->Omega().capacity()), 61);
        QVERIFY(band->Response().capacity() <= 61);
    }

    void bandIndexOutOfRange()
    {
        cPEQQmlBand2* band = AddBand();
        const UWORD freq = band->Frequency();
        mGraph->SetBandFreq(8, 30000);
        QVERIFY(mLogger->Contains("Band index out of range 8"));
        // Index 1 is the first past the end, as a single band was added.
        mGraph->SetBandQualityFactor(1, 300);
        QVERIFY(mLogger->Contains("Band index out of range"));
        // Reading a band that is not there answers 0.
        QCOMPARE(mGraph->GetBandFreq(5), UWORD(0));
        QCOMPARE(band->Frequency(), freq);
    }

    void destroyedDriverLeavesBandValues()
    {
        cPEQQmlBand2* a = AddBand();
        AddBand();
        auto* driver = new cTestPEQDriver;
        // Written straight into the arrays, so no signal is sent: setDriver() has to read the
        // values itself.
        driver->mFreq[0] = 30000;
        driver->mGain[0] = 512;
        driver->mType[1] = 16;
        mGraph->setDriver(driver);
        QCOMPARE(a->Frequency(), UWORD(30000));
        QCOMPARE(mGraph->GetBandType(1), UBYTE(16));
        // A drag reaches the driver through the start's connections.
        mGraph->setQMLPEQObjectAndStart(nullptr);
        a->setDragPos(100, 0);
        QCOMPARE(driver->mFreq[0], a->Frequency());
        // y 0 stands for +20 dB, but the band holds the gain to +15 dB, 3840 words, and the driver
        // gets the held value.
        QCOMPARE(driver->mGain[0], GAIN(3840));

        QSignalSpy changed(mGraph.get(), &cPEQQmlBackEnd2::driverChanged);
        // Deleted while still set on the graph, which must drop its pointer, report the change
        // once and keep the values last taken over.
        delete driver;
        QCOMPARE(changed.count(), 1);
        QVERIFY(!mGraph->driver());
        QCOMPARE(a->Gain(), GAIN(3840));
        QCOMPARE(mGraph->GetBandType(1), UBYTE(16));
    }

    // Without the driver's values the graph has nothing to show; when they
    // come, the curves are theirs before it says so, whatever the ticks
    // worked out meanwhile; another driver's are shown at once. A driver
    // that goes leaves its values shown.
    void curvesShowOnlyTheDriversValues()
    {
        // Starting from a column gives a word that falls exactly on it, so the bell is sampled at
        // its very centre and its gain can be compared without allowing for the slope.
        const UWORD f = mGraph->GetFreqFromGraphPos(320);
        AddBand();
        cTestPEQDriver driver;
        driver.mHas = false;
        mGraph->setDriver(&driver);
        QVERIFY(!mGraph->hasValues());
        mGraph->setQMLPEQObjectAndStart(nullptr);
        driver.SetBandType(0, 0);
        driver.SetBandFreq(0, f);
        driver.SetBandQualityFactor(0, 256);
        // Works out a flat curve, since the gain has not come yet. That stale curve is what the
        // graph must not show later.
        mGraph->InternalActionTick();
        // The last value comes and, before any tick, the driver has them all.
        driver.SetBandGain(0, 1536);
        double shown = 0.0;
        QSignalSpy has(mGraph.get(), &cPEQQmlBackEnd2::hasValuesChanged);
        // The curve is read inside the signal itself, the first moment a listener could show it. A
        // recomputation left to the next tick would still give 0 here instead of 6.
        connect(mGraph.get(), &cPEQQmlBackEnd2::hasValuesChanged, this,
                [&] { shown = mGraph->CombinedResponse().at(320); });
        driver.mHas = true;
        emit driver.HasValuesChanged();
        QCOMPARE(has.count(), 1);
        QVERIFY(mGraph->hasValues());
        QVERIFY2(std::abs(shown - 6.0) < 1e-6, qPrintable(QString::number(shown)));

        // Another driver that has its values: the curves are its own at
        // once, before any tick, for a frame may come first.
        cTestPEQDriver flat;
        flat.mType[0] = 0;
        flat.mFreq[0] = f;
        flat.mQ[0] = 256;
        mGraph->setDriver(&flat);
        QVERIFY(mGraph->hasValues());
        // The bell is at 0 dB in this driver, so a leftover from the previous one would show as 6.
        QVERIFY2(std::abs(mGraph->CombinedResponse().at(320)) < 1e-6,
                 qPrintable(QString::number(mGraph->CombinedResponse().at(320))));

        // Shown again from the start for another driver still without them.
        cTestPEQDriver other;
        other.mHas = false;
        mGraph->setDriver(&other);
        QVERIFY(!mGraph->hasValues());
        // With no driver the graph shows its bands' own values, which count as present.
        mGraph->setDriver(nullptr);
        QVERIFY(mGraph->hasValues());
    }

    void marginRebuildsGridAtOnceLabelsNextTick()
    {
        cPEQQmlBackEnd2& g = *mGraph;
        // Clears what is pending from construction, so the spies count only what the margin
        // causes.
        g.InternalActionTick();
        QSignalSpy zero(&g, &cPEQQmlBackEnd2::zeroYPosChanged);
        QSignalSpy grid(g.svgPathDataScaleMajor(), &QPainterPathWrapper::painterPathChanged);
        QSignalSpy labels(&g, &cPEQQmlBackEnd2::scaleTextListChanged);
        g.setXScaleMargin(20.0f);
        QCOMPARE(grid.count(), 1);
        const QPainterPath major = g.svgPathDataScaleMajor()->painterPath();
        // Element 1 is the lower end of the first grid line: 325 - 20 = 305. The label below it
        // sits at 315, the middle of the margin.
        QCOMPARE(major.elementAt(1).y, 305.0);
        QCOMPARE(g.ScaleTexts().first()->position().y(), 315.0);
        // The positions are already new, but listeners hear of the zero line and the labels only
        // at the tick.
        QCOMPARE(zero.count(), 0);
        const int labelsBeforeTick = labels.count();
        g.InternalActionTick();
        QCOMPARE(zero.count(), 1);
        QCOMPARE(labels.count(), labelsBeforeTick + 1);
        g.setXScaleMargin(20.0f);
        // Setting the same margin again rebuilds nothing.
        QCOMPARE(grid.count(), 1);
    }

    void tenChangesOneRecomputation()
    {
        cPEQQmlBand2* band = AddBand();
        mGraph->InternalActionTick();
        QSignalSpy curve(band->linePath(), &QPainterPathWrapper::painterPathChanged);
        QSignalSpy combined(mGraph->combinedPathLine(), &QPainterPathWrapper::painterPathChanged);
        // Each gain differs from the one before, so none of the ten can be passed over as
        // unchanged.
        for (int i = 0; i < 10; ++i)
            mGraph->SetBandGain(0, GAIN(100 * (i + 1)));
        QCOMPARE(curve.count(), 0);
        mGraph->InternalActionTick();
        // The second tick must find nothing left to do, or the counts would be 2.
        mGraph->InternalActionTick();
        QCOMPARE(curve.count(), 1);
        QCOMPARE(combined.count(), 1);
    }

    void curvesMatchPrototypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("freq");
        QTest::addColumn<int>("gain");
        QTest::addColumn<int>("width");
        const int f1k = FreqToUWORD(1000.0);
        const int f100 = FreqToUWORD(100.0);
        const int f8k = FreqToUWORD(8000.0);
        for (int type : {0, 1, 2, 3, 4, 6, 10, 16, 17, 18}) {
            const QByteArray t = QByteArray::number(type);
            // Gains are in 1/256 dB: 1536 is +6, -2304 is -9, 3840 is +15 and -896 is -3.5. Widths
            // 128 and 1536 are the ends of the range the prototype does not clamp, and the row
            // with gain 0 makes the bells flat.
            QTest::newRow(t + " 1k +6 256") << type << f1k << 1536 << 256;
            QTest::newRow(t + " 100 -9 128") << type << f100 << -2304 << 128;
            QTest::newRow(t + " 8k +15 1536") << type << f8k << 3840 << 1536;
            QTest::newRow(t + " 1k -3.5 700") << type << f1k << -896 << 700;
            QTest::newRow(t + " 100 0 400") << type << f100 << 0 << 400;
        }
    }
    void curvesMatchPrototypes()
    {
        QFETCH(int, type);
        QFETCH(int, freq);
        QFETCH(int, gain);
        QFETCH(int, width);
        cPEQQmlBand2* band = AddBand();
        SetBand(band, type, UWORD(freq), GAIN(gain), UWORD(width));
        mGraph->InternalActionTick();
        const std::vector<double>& response = band->Response();
        // Columns 0 to 649, one value each.
        QCOMPARE(int(response.size()), 650);
        QList<int> columns;
        for (int i = 0; i <= 649; i += 50)
            columns << i;
        // Adds the column next to the band's frequency, where a bell or notch is steepest and most
        // sensitive to a wrong width; the steps of 50 could miss it.
        columns << NearestColumn(*mGraph, UWORD(freq));
        for (int i : columns) {
            const double expected = PrototypeDB(type, UWORD(freq), UWORD(width), GAIN(gain),
                                                ColumnOmega(*mGraph, i));
            QVERIFY2(std::abs(response[size_t(i)] - expected) < 1e-9,
                     qPrintable(QString("column %1: %2 against %3").arg(i).arg(response[size_t(i)]).arg(expected)));
        }
        // The curve's points lie on the response, where thinning left them.
        const QVector<QPointF> line = Points(band->linePath()->painterPath());
        QVERIFY(line.size() >= 2);
        QCOMPARE(line.first().x(), 0.0);
        QCOMPARE(line.last().x(), 649.0);
        // Thinning drops points but moves none, so x is still a whole column and can index the
        // response.
        for (const QPointF& p : line)
            QCOMPARE(p.y(), mGraph->GetGraphPosFromGain(response[size_t(p.x())]));
        // The fill runs along the 0 dB line and closes.
        const QVector<QPointF> fill = Points(band->path()->painterPath());
        QCOMPARE(fill.first(), QPointF(0.0, 163.0));
        // The last element is the closing one, so the point before it is where the run back along
        // 0 dB ends.
        QCOMPARE(fill.at(fill.size() - 2), QPointF(11.0, 163.0));
    }

    void curvePins()
    {
        cPEQQmlBand2* bell = AddBand();
        const UWORD f1k = FreqToUWORD(1000.0);
        SetBand(bell, 0, f1k, 1536, 256);
        mGraph->InternalActionTick();
        const std::vector<double>& r = bell->Response();
        // 1 kHz lies at about 367.55 and is read at column 368, slightly off the centre, hence the
        // 0.05 dB allowed. These checks use plain numbers and do not depend on PrototypeDB().
        QVERIFY(std::abs(r[size_t(NearestColumn(*mGraph, f1k))] - 6.0) < 0.05);
        QVERIFY(std::abs(r.front()) < 0.3);
        QVERIFY(std::abs(r.back()) < 0.3);

        // With 0 dB numerator and denominator are the same, so every column is flat, not just the
        // centre.
        SetBand(bell, 0, f1k, 0, 256);
        mGraph->InternalActionTick();
        for (double v : bell->Response())
            QVERIFY(std::abs(v) < 1e-9);

        // A notch is -40 dB exactly on its own frequency word, any width.
        const UWORD onColumn = mGraph->GetFreqFromGraphPos(300);
        for (UWORD width : {256, 512, 768, 1024, 1536}) {
            SetBand(bell, 16, onColumn, 0, width);
            mGraph->InternalActionTick();
            QVERIFY(std::abs(bell->Response()[300] + 40.0) < 1e-9);
        }
        // Contours draw the same -9 dB shelves whatever the gain.
        for (int type : {17, 18}) {
            SetBand(bell, type, type == 17 ? f1k : FreqToUWORD(100.0), 1536, 256);
            mGraph->InternalActionTick();
            const std::vector<double> plus = bell->Response();
            SetBand(bell, type, type == 17 ? f1k : FreqToUWORD(100.0), -3000, 256);
            mGraph->InternalActionTick();
            // Exact equality is right, since the gain must not enter the calculation at all.
            QCOMPARE(bell->Response(), plus);
            // Type 17 is the low shelf and is read at the left end, type 18 the high shelf and
            // read at the right, each far enough from its frequency to be within 0.1 dB of -9.
            QVERIFY(std::abs((type == 17 ? plus.front() : plus.back()) + 9.0) < 0.1);
        }
    }

    void combinedSumsActiveBands()
    {
        const UWORD f = mGraph->GetFreqFromGraphPos(320);
        for (int i = 0; i < 3; ++i)
            SetBand(AddBand(), 0, f, 1536, 256);
        // Two active bands at +6 dB add up to 12; the bypassed third would make it 18.
        mGraph->SetBypass(2, true);
        mGraph->InternalActionTick();
        QVERIFY(std::abs(mGraph->CombinedResponse().at(320) - 12.0) < 1e-9);
        // The line's highest point is the +12 dB peak.
        double top = 1e9;
        for (const QPointF& p : Points(mGraph->combinedPathLine()->painterPath()))
            top = std::min(top, p.y());
        QVERIFY(std::abs(top - mGraph->GetGraphPosFromGain(12.0)) < 1.0);
        // Taking a band off the sum recomputes it.
        mBands[1]->setAddToCombined(false);
        // One word more is 1/256 dB: with band 1 off the sum and band 2 bypassed, band 0 alone
        // gives 6.004 dB, inside the 0.01 allowed.
        mGraph->SetBandGain(0, 1536 + 1);
        mGraph->InternalActionTick();
        QVERIFY(std::abs(mGraph->CombinedResponse().at(320) - 6.0) < 0.01);
    }

    void dragsAndPinches()
    {
        cPEQQmlBand2* band = AddBand();
        QSignalSpy freqs(band, &cPEQQmlBandBase2::FreqChanged);
        QSignalSpy gains(band, &cPEQQmlBandBase2::GainChanged);
        // Low and high pass: a vertical drag moves nothing but still tells.
        for (int type : {4, 10}) {
            SetBand(band, type, 30000, 256, 256);
            const int x = NearestColumn(*mGraph, 30000);
            band->setDragPos(x, 20);
            const UWORD freq = band->Frequency();
            band->setDragPos(x, 250);
            QCOMPARE(band->Frequency(), freq);
            QCOMPARE(band->Gain(), GAIN(256));
        }
        // Two types with two drags each make four. The setters used by SetBand() emit neither
        // signal, and a drag tells even when the value stays the same.
        QCOMPARE(gains.count(), 4);
        QCOMPARE(freqs.count(), 4);

        SetBand(band, 0, 30000, 0, 256);
        band->setDragPos(-20, 100);
        // A position left of the graph is held at its first column.
        QCOMPARE(band->Frequency(), UWORD(10699));
        // Truncated toward zero: y 100 is (20 - 100 / 8.125) x 256 = 1969.23.
        QCOMPARE(band->Gain(), GAIN(1969));
        // y 0 would be +20 dB; the band stops at +15, 3840 words.
        band->setDragPos(10, 0);
        QCOMPARE(band->Gain(), GAIN(3840));
        band->SetFrequencyRangeMinMax(20000, 50000);
        // Both limits at once: the frequency is held at the band's own lower bound, and y 300,
        // about -16.9 dB, at -15.
        band->setDragPos(-5, 300);
        QCOMPARE(band->Frequency(), UWORD(20000));
        QCOMPARE(band->Gain(), GAIN(-3840));
        band->setDragPos(649, 300);
        QCOMPARE(band->Frequency(), UWORD(50000));

        QSignalSpy widths(band, &cPEQQmlBandBase2::QualityFactorChanged);
        band->SetQualityFactor(1000);
        band->setPinchDelta(1.0);
        // A positive delta lowers the width word, a negative one raises it.
        QCOMPARE(band->QualityFactor(), UWORD(971));
        band->setPinchDelta(100.0);
        // Large pinches stop at 128 and 1536, Q 0.5 and 6.
        QCOMPARE(band->QualityFactor(), UWORD(128));
        band->setPinchDelta(-100.0);
        QCOMPARE(band->QualityFactor(), UWORD(1536));
        // One signal for each of the three pinches; SetQualityFactor() itself sends none.
        QCOMPARE(widths.count(), 3);
        // The graph pinches only selected bands.
        band->setBandSelected(false);
        mGraph->setPinchDelta(100.0);
        QCOMPARE(band->QualityFactor(), UWORD(1536));
        band->setBandSelected(true);
        mGraph->setPinchDelta(100.0);
        QCOMPARE(band->QualityFactor(), UWORD(128));
    }

    void typeFromQmlDoesNotRedraw()
    {
        cPEQQmlBand2* band = AddBand();
        mGraph->InternalActionTick();
        QSignalSpy curve(band->linePath(), &QPainterPathWrapper::painterPathChanged);
        QSignalSpy types(band, &cPEQQmlBand2::typeChanged);
        QSignalSpy point(band, &cPEQQmlBandBase2::graphDragPointChanged);
        // Writing the property updates the type and the drag point at once but leaves the band
        // clean, so the next tick keeps the old curve. Code that wants the new shape drawn has to
        // mark the band dirty, as SetBand() does here.
        QVERIFY(QQmlProperty::write(band, "type", 3));
        QCOMPARE(band->GetType(), UBYTE(3));
        QCOMPARE(types.count(), 1);
        QCOMPARE(point.count(), 1);
        mGraph->InternalActionTick();
        QCOMPARE(curve.count(), 0);
        QVERIFY(QQmlProperty::write(band, "gainRangeMax", 10));
        QCOMPARE(QQmlProperty::read(band, "gainRangeMax").toDouble(), 10.0);
        // Not a number is refused and the last good limit stays; let through, it would spread into
        // each position worked out from it.
        QQmlProperty::write(band, "gainRangeMax", qQNaN());
        QCOMPARE(QQmlProperty::read(band, "gainRangeMax").toDouble(), 10.0);
        QVERIFY(QQmlProperty::write(band, "gainRangeMin", -7.5));
        QCOMPARE(QQmlProperty::read(band, "gainRangeMin").toDouble(), -7.5);
    }

    void simplifyCurve_data()
    {
        QTest::addColumn<QVector<QPointF>>("in");
        QTest::addColumn<QVector<QPointF>>("out");
        QTest::newRow("none") << QVector<QPointF>() << QVector<QPointF>();
        // With fewer than three points there is nothing between the ends to drop.
        QTest::newRow("one") << QVector<QPointF>{{3, 4}} << QVector<QPointF>{{3, 4}};
        QTest::newRow("two") << QVector<QPointF>{{0, 0}, {1, 5}} << QVector<QPointF>{{0, 0}, {1, 5}};
        QTest::newRow("three collinear") << QVector<QPointF>{{0, 0}, {1, 1}, {2, 2}}
                                         << QVector<QPointF>{{0, 0}, {2, 2}};
        QTest::newRow("within 0.1 px") << QVector<QPointF>{{0, 0}, {1, 0.09}, {2, 0}}
                                       << QVector<QPointF>{{0, 0}, {2, 0}};
        // The limit is exclusive: 0.09 goes, exactly 0.1 stays.
        QTest::newRow("at 0.1 px kept") << QVector<QPointF>{{0, 0}, {1, 0.1}, {2, 0}}
                                        << QVector<QPointF>{{0, 0}, {1, 0.1}, {2, 0}};
        // The feet of the peak stay too: (1, 0) is about 0.93 px off the straight line from (0, 0)
        // to (2, 5).
        QTest::newRow("peak kept") << QVector<QPointF>{{0, 0}, {1, 0}, {2, 5}, {3, 0}, {4, 0}}
                                   << QVector<QPointF>{{0, 0}, {1, 0}, {2, 5}, {3, 0}, {4, 0}};
        // As many points as the graph has columns by default, all on one slope, so the two ends
        // are enough.
        QVector<QPointF> line;
        for (int i = 0; i < 650; ++i)
            line << QPointF(i, 10 + 0.5 * i);
        QTest::newRow("650-point line") << line << QVector<QPointF>{line.first(), line.last()};
    }
    void simplifyCurve()
    {
        QFETCH(QVector<QPointF>, in);
        QFETCH(QVector<QPointF>, out);
        QCOMPARE(cPEQQmlBandBase2::SimplifyCurve(in), out);
    }

    void pathElementDrawsLikeQPainter()
    {
        // Declared before the engine so that it outlives the QML that refers to it.
        QPainterPathWrapper wrapper(nullptr);
        QPainterPath path;
        path.moveTo(10, 80);
        path.lineTo(40, 20);
        path.lineTo(90, 60);
        path.lineTo(150, 30);
        path.lineTo(150, 90);
        // A closed figure followed by an open line checks that the element keeps subpaths apart.
        path.closeSubpath();
        path.moveTo(20, 110);
        path.lineTo(180, 110);
        wrapper.setPainterPath(path);

        QQmlEngine engine;
        engine.rootContext()->setContextProperty("wrapper", &wrapper);
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick 2.15\n"
            "import QtQuick.Shapes 1.15\n"
            "import Tamarind 1.0\n"
            "Rectangle {\n"
            "width: 200; height: 130; color: \"black\"\n"
            "Shape {\n"
            "anchors.fill: parent; antialiasing: true\n"
            "ShapePath {\n"
            "strokeColor: \"#ffff00\"; strokeWidth: 2; fillColor: \"#800000ff\"\n"
            "startX: 10; startY: 80\n"
            "PathPainterPath { objectName: \"element\"; path: wrapper }\n"
            "}\n"
            "}\n"
            "}\n",
            QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(200, 130);
        // This sets only the visual parent; root still owns the item.
        qobject_cast<QQuickItem*>(root.get())->setParentItem(window.contentItem());
        window.show();
        // An item can only be grabbed from a window that is being rendered.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto expected = [](const QPainterPath& p) {
            QImage image(200, 130, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // Square caps and bevel joins are the defaults of ShapePath, which the QML leaves
            // alone. The brush matches its fill, where the leading 80 is hexadecimal for alpha
            // 128.
            painter.setPen(QPen(QColor("#ffff00"), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.setBrush(QColor(0, 0, 255, 128));
            painter.drawPath(p);
            return image;
        };
        // Counts the pixels in which some colour channel is off by more than 40 of 255. Both
        // images must have the same size.
        auto differing = [](const QImage& a, const QImage& b) {
            int count = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y);
                    const QRgb q = b.pixel(x, y);
                    if (std::abs(qRed(p) - qRed(q)) > 40 || std::abs(qGreen(p) - qGreen(q)) > 40
                        || std::abs(qBlue(p) - qBlue(q)) > 40)
                        ++count;
                }
            return count;
        };
        // A grab finishes with a later frame, so events have to be processed until it reports
        // ready, for a minute at most. The connection is made before any event is handled, so the
        // signal cannot be missed.
        auto grabbed = [&window]() {
            QSharedPointer<QQuickItemGrabResult> result = window.contentItem()->grabToImage();
            bool ready = false;
            if (result)
                QObject::connect(result.data(), &QQuickItemGrabResult::ready, [&ready] { ready = true; });
            QDeadlineTimer deadline(60000);
            while (result && !ready && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            return result ? result->image().convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
        };
        QImage grab = grabbed();
        QCOMPARE(grab.size(), QSize(200, 130));
        // Edges may differ by a pixel's antialiasing; the area may not.
        QVERIFY2(differing(grab, expected(path)) < 10, qPrintable(QString::number(differing(grab, expected(path)))));

        // A new path redraws; the same wrapper again changes nothing.
        QObject* element = root->findChild<QObject*>("element");
        QVERIFY(element);
        auto* source = qobject_cast<QQuickPathPainterPath*>(element->property("source").value<QObject*>());
        QVERIFY(source);
        QSignalSpy changed(source, &QQuickPathPainterPath::changed);
        QSignalSpy pathChanged(source, &QQuickPathPainterPath::pathChanged);
        QPainterPath moved = path.translated(0, 15);
        moved.setFillRule(path.fillRule());
        wrapper.setPainterPath(moved);
        QCOMPARE(changed.count(), 1);
        // The changed signal comes at once but the picture only with a later frame, so the grab is
        // repeated until it matches.
        QTRY_VERIFY(differing(grabbed(), expected(moved)) < 10);
        // The same wrapper is given twice, in C++ and through the QML property; neither may report
        // a new path or ask for a redraw.
        source->setPath(&wrapper);
        element->setProperty("path", QVariant::fromValue<QObject*>(&wrapper));
        QCOMPARE(pathChanged.count(), 0);
        QCOMPARE(changed.count(), 1);
        // An equal path set on the wrapper again must not pass for a change either.
        wrapper.setPainterPath(moved);
        QCOMPARE(changed.count(), 1);
    }

    void extremeValuesStayFinite_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("freq");
        QTest::addColumn<int>("gain");
        QTest::addColumn<int>("width");
        // Type 200 stands for an unknown type. The gain stops at -32767 because the test also uses
        // its negative, and 32768 would not fit in 16 bits.
        for (int type : {0, 1, 2, 3, 4, 10, 16, 17, 18, 200})
            for (int freq : {0, 65535})
                for (int gain : {-32767, 32767})
                    for (int width : {0, 65535})
                        QTest::addRow("t%d f%d g%d w%d", type, freq, gain, width) << type << freq << gain << width;
    }
    void extremeValuesStayFinite()
    {
        QFETCH(int, type);
        QFETCH(int, freq);
        QFETCH(int, gain);
        QFETCH(int, width);
        cPEQQmlBand2* band = AddBand();
        SetBand(band, type, UWORD(freq), GAIN(gain), UWORD(width));
        // A second band of opposite gain puts large values of both signs, about 128 dB, into the
        // sum.
        SetBand(AddBand(), type, UWORD(freq), GAIN(-gain), UWORD(width));
        mGraph->setAllowSizeChanges(true);
        // 0.5 is under the one pixel that setWidth() accepts, and 1 is the narrowest graph there
        // is, with two columns.
        for (double size : {0.5, 1.0, 2.0, 649.0}) {
            mGraph->setWidth(size);
            mGraph->setHeight(size);
            for (int range : {0, 1}) {
                // In the first round both limits are 5, a range of 0 dB, where pixels per dB would
                // mean dividing by zero.
                mGraph->setGainRangeMin(range ? -20 : 5);
                mGraph->setGainRangeMax(range ? 20 : 5);
                // Forces the curve to be worked out in each round, even if the new size or range
                // left the band clean.
                band->MarkDirty();
                mGraph->InternalActionTick();
                QVERIFY(AllFinite(band->path()->painterPath()));
                QVERIFY(AllFinite(band->linePath()->painterPath()));
                QVERIFY(AllFinite(mGraph->combinedPath()->painterPath()));
                QVERIFY(AllFinite(mGraph->combinedPathLine()->painterPath()));
                const QPointF point = band->graphDragPoint();
                QVERIFY(std::isfinite(point.x()) && std::isfinite(point.y()));
            }
        }
    }
};

ZRM_TEST_MAIN(tst_PEQGraph)

} // namespace ZRM_TOPIC

#include "tst_peqgraph.moc"
