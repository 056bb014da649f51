// Crossover intermediate: the state it learns from the ways' blocks, the
// band pairs a point's frequency and slopes write, bypass, and the stereo
// link to the partner zone's ways.
#include "BlockTestSupport.h"
#include "ParameterEncodings.h"
#include "processing/cBiquadFunctions.h"
#include "processing/cParametricEQ.h"
#include "processing/cXOverIntermediate.h"
#include "TestMain.h"

#include <cstdio>

namespace ZRM_TOPIC
{

namespace {

constexpr double T = 1.0 / 96000.0;
constexpr double FS = 96000.0;

struct sCrossover {
    sBlockFixture& mFixture;
    std::vector<std::unique_ptr<cParametricEQDriver>> mWays; // zone-major: zone 0 ways, then zone 1
    std::unique_ptr<cXOverIntermediate> mInter;

    sCrossover(sBlockFixture& f, int ways, bool stereo) : mFixture(f)
    {
        for (int zone = 0; zone < (stereo ? 2 : 1); ++zone)
            for (int w = 0; w < ways; ++w) {
                char name[96];
                std::snprintf(name, sizeof name, "Parametric EQ, XOver Zone %02d Way %02d - %02d", zone + 1, w + 1,
                              ways);
                const UBYTE mix = UBYTE(zone * ways + w);
                mWays.emplace_back(new cParametricEQDriver(name, 8, *f.mStorage, 1.0, T, FS, 0x10000000,
                                                           f.mMix.GetPEQCoeffBase(mix), &f.mMix, false, true, true,
                                                           UBYTE(ways), UBYTE(w)));
            }
        mInter.reset(new cXOverIntermediate("XOver 01 - Intermediate", 0, UBYTE(ways), stereo));
        sBlockFixture::Settle();
    }
    cParametricEQ& Way(int index) { return *mWays[size_t(index)]->GetParametricEQ(); }
    // Band b of a way's status: words, frequency word, Q word, type.
    std::vector<SLONG> Words(int way, int band)
    {
        const QByteArray s = mFixture.Status(Way(way));
        std::vector<SLONG> w;
        for (int k = 0; k < 5; ++k)
            w.push_back(BE32(s, 1 + 28 * band + 4 * k));
        return w;
    }
    QList<int> Fields(int way, int band)
    {
        const QByteArray s = mFixture.Status(Way(way));
        const int o = 1 + 28 * band;
        return {BE16(s, o + 22), BE16(s, o + 24), int(UBYTE(s.at(o + 26)))};
    }
};

std::vector<SLONG> Design(const char* kind, double q, double f)
{
    double c[5];
    const QByteArray k(kind);
    if (k == "LPF")
        cBiquadFunctions::LPF(q, f, 1.0, T, FS, c[0], c[1], c[2], c[3], c[4]);
    else if (k == "HPF")
        cBiquadFunctions::HPF(q, f, 1.0, T, FS, c[0], c[1], c[2], c[3], c[4]);
    else if (k == "LPRC")
        cBiquadFunctions::LPRC(f, 1.0, T, FS, c[0], c[1], c[2], c[3], c[4]);
    else
        cBiquadFunctions::Bell(0.0, 1000.0, 2.41, 1.0, T, c[0], c[1], c[2], c[3], c[4]);
    return Words(c);
}

} // namespace

class tst_Crossover : public QObject
{
    Q_OBJECT
private slots:
    void learnsAndWritesPoints();
    void bypassKeepsTypesAndFrequencies();
    void stereoLinkMirrors();
};

void tst_Crossover::learnsAndWritesPoints()
{
    sBlockFixture f;
    sCrossover x(f, 3, false);
    // Learnt from the ways' defaults: points at 1 kHz and 8 kHz, L-R 24.
    QCOMPARE(x.mInter->GetFrequency(0), UWORD(36707));
    QCOMPARE(x.mInter->GetFrequency(1), UWORD(50530));
    QCOMPARE(x.mInter->GetType(0), UBYTE(8));
    QCOMPARE(x.mInter->GetType(1), UBYTE(14));

    // Point 1 at 2 kHz: way 2 bands 6-7 and way 3 bands 0-1.
    f.SendWord(*x.mInter, 0x1012, 41314);
    const double f2k = UWORDToFreq(41314);
    for (int band : {6, 7}) {
        QCOMPARE(x.Fields(1, band), (QList<int>{41314, 512, 8}));
        QVERIFY(x.Words(1, band) == Design("LPF", 0.707106781187, f2k));
    }
    for (int band : {0, 1}) {
        QCOMPARE(x.Fields(2, band), (QList<int>{41314, 512, 14}));
        QVERIFY(x.Words(2, band) == Design("HPF", 0.707106781187, f2k));
    }
    QCOMPARE(x.Fields(1, 0), (QList<int>{36707, 512, 14})); // point 0 untouched

    // Slope 0 on point 0's higher filter: a second-order high-pass and a
    // flat band. Slope 3 on its lower filter: two first-order low-passes.
    f.SendByte(*x.mInter, 0x100C, 10);
    const double f1k = UWORDToFreq(36707);
    QVERIFY(x.Words(1, 0) == Design("HPF", 0.707106781187, f1k));
    QVERIFY(x.Words(1, 1) == Design("flat", 0, 0));
    QCOMPARE(x.Fields(1, 1), (QList<int>{36707, 512, 10}));
    f.SendByte(*x.mInter, 0x100B, 7);
    QVERIFY(x.Words(0, 6) == Design("LPRC", 0, f1k));
    QVERIFY(x.Words(0, 7) == Design("LPRC", 0, f1k));

    // A type outside the pass filters designs nothing: the bands keep theirs.
    cRecordingLogger logger;
    const std::vector<SLONG> before = x.Words(0, 6);
    f.SendByte(*x.mInter, 0x100B, 16);
    QVERIFY(logger.Contains("Invalid filter type"));
    QVERIFY(x.Words(0, 6) == before);
}

void tst_Crossover::bypassKeepsTypesAndFrequencies()
{
    sBlockFixture f;
    sCrossover x(f, 2, false);
    const std::vector<SLONG> low = x.Words(0, 6);
    f.SendByte(*x.mInter, 0x1014, 1);
    QVERIFY(x.mInter->IsBypassed());
    for (int band : {6, 7}) {
        QVERIFY(x.Words(0, band) == Design("flat", 0, 0));
        QCOMPARE(x.Fields(0, band), (QList<int>{45922, 512, 8}));
    }
    for (int band : {0, 1})
        QCOMPARE(x.Fields(1, band), (QList<int>{45922, 512, 14}));
    QCOMPARE(int(f.Status(x.Way(0)).at(225)), 1);
    f.SendByte(*x.mInter, 0x1014, 0);
    QVERIFY(x.Words(0, 6) == low);
}

void tst_Crossover::stereoLinkMirrors()
{
    sBlockFixture f;
    sCrossover x(f, 2, true);
    f.SendWord(*x.mInter, 0x1011, 41314);
    f.SendByte(*x.mInter, 0x1014, 1);
    // The right zone's way 0 gets the same band sets and the bypass.
    for (int band : {6, 7})
        QVERIFY(x.Words(2, band) == x.Words(0, band));
    QCOMPARE(x.Fields(2, 6), (QList<int>{41314, 512, 8}));
    QCOMPARE(int(f.Status(x.Way(2)).at(225)), 1);
    QVERIFY(x.Words(3, 0) == x.Words(1, 0));
}

ZRM_TEST_GUILESS_MAIN(tst_Crossover)

} // namespace ZRM_TOPIC

#include "tst_crossover.moc"
