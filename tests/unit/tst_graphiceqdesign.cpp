// Graphic EQ design: band constants, neighbour error tables, the
// combinational gain reduction against known vectors, and the bell words.
#include "ParameterEncodings.h"
#include "processing/GraphicEQConsts.h"
#include "TestMain.h"

#include <QtTest>

#include <vector>

namespace {

// Effective gains in 1/256 dB for the given fader gains (1/256 dB).
std::vector<int> Effective(UBYTE type, const std::vector<int>& faders)
{
    UWORD words[GEQ_BANDS];
    for (int b = 0; b < GEQ_BANDS; ++b)
        words[b] = GainToUWORD(GAIN(faders[size_t(b)]));
    float gains[GEQ_BANDS];
    eGEQBellType types[GEQ_BANDS];
    nGraphicEQ::CombinationalGainReduction(type, words, gains, types);
    std::vector<int> out;
    for (float g : gains)
        out.push_back(int(g * 256.0f));
    return out;
}

std::vector<int> Flat(int gain)
{
    return std::vector<int>(GEQ_BANDS, gain);
}

std::vector<int> OneBand(int band, int gain)
{
    std::vector<int> v = Flat(0);
    v[size_t(band)] = gain;
    return v;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<int>)

class tst_GraphicEQDesign : public QObject
{
    Q_OBJECT
private slots:
    void constants();
    void gainReduction_data();
    void gainReduction();
    void bellWords();
};

void tst_GraphicEQDesign::constants()
{
    const sGraphicEQBiquadCalculationConsts& c = g28BandGraphicEQBiquadCalculationConsts;
    QVERIFY(qAbs(c.mConstQBandwidth[15] - 1451.82) < 0.01);
    QVERIFY(qAbs(c.mNonConstQBandwidth[15] - 6268.95) < 0.01);
    QVERIFY(qAbs(c.mHybridBandwidth[15] - 3615.81) < 0.01);
    QVERIFY(qAbs(c.mCentre[15] - 6283.19) < 0.01);
    QVERIFY(qAbs(c.mBilinear[15] - 191931.46) < 0.01);
    // The tables at 1, 3, 6 and 12 dB.
    const sGraphicEQBandErrorApproximationConsts& e = gGraphicEQBandErrorApproximationConsts;
    const float rows[3][4] = {{0.79481f, 2.22230f, 3.31838f, 3.23350f},
                              {0.48339f, 1.21734f, 1.41420f, 1.07502f},
                              {0.27788f, 0.65600f, 0.68054f, 0.47045f}};
    const int entries[4] = {8, 24, 48, 96};
    for (int d = 0; d < 3; ++d)
        for (int k = 0; k < 4; ++k)
            QVERIFY2(qAbs(e.mNonConstQ[d][entries[k]] - rows[d][k]) < 0.00001f, qPrintable(QString::number(d)));
    // Beyond 31.9 dB the table's end, not a wrapped index.
    QCOMPARE(nGraphicEQ::NonConstQApproxBellError(1, 40.0f), e.mNonConstQ[0][96]);
    QCOMPARE(nGraphicEQ::NonConstQApproxBellError(1, 100.0f), e.mNonConstQ[0][96]);
    // The cubic errors of -128 dB neighbours exceed any gain: the bands stay
    // at the ends of the range instead of overflowing.
    std::vector<int> bottom = Effective(0, Flat(-32767));
    for (int g : bottom)
        QVERIFY(g >= -32768 && g <= 32767);
}

void tst_GraphicEQDesign::gainReduction_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<std::vector<int>>("faders");
    QTest::addColumn<std::vector<int>>("effective");
    std::vector<int> boost = Flat(0);
    boost[13] = boost[17] = -7;
    boost[14] = boost[16] = -147;
    boost[15] = 3072;
    std::vector<int> cut = boost;
    for (int& g : cut)
        g = -g;
    std::vector<int> six0 = Flat(1448);
    six0[0] = 1524, six0[1] = 1471, six0[2] = 1451, six0[3] = 1447;
    six0[25] = 1452, six0[26] = 1472, six0[27] = 1524;
    std::vector<int> six1 = Flat(1121);
    six1[0] = 1325, six1[1] = 1177, six1[2] = 1133;
    six1[25] = 1135, six1[26] = 1180, six1[27] = 1329;
    QTest::newRow("type 0, band 15 +12 dB") << 0 << OneBand(15, 3072) << boost;
    QTest::newRow("type 0, band 15 -12 dB") << 0 << OneBand(15, -3072) << cut;
    QTest::newRow("type 0, all +6 dB") << 0 << Flat(1536) << six0;
    QTest::newRow("type 1, all +6 dB") << 1 << Flat(1536) << six1;
    QTest::newRow("type 9 as type 0") << 9 << Flat(1536) << six0;
}

void tst_GraphicEQDesign::gainReduction()
{
    QFETCH(int, type);
    QFETCH(std::vector<int>, faders);
    QFETCH(std::vector<int>, effective);
    QCOMPARE(Effective(UBYTE(type), faders), effective);
}

void tst_GraphicEQDesign::bellWords()
{
    const ULONG expected[5] = {0x105B928C, 0xE04ED819, 0x0F66FDF0, 0x1FB127F7, 0xF03D6F9C};
    for (eGEQBellType type : {GEQ_BELL_CONST_Q, GEQ_BELL_HYBRID_BOOST}) {
        ULONG w[5];
        nGraphicEQ::BandWords(15, type, 12.0f, w);
        for (int k = 0; k < 5; ++k)
            QCOMPARE(w[k], expected[k]);
    }
    // At 0 dB numerator and denominator agree as the DSP runs them (each
    // word with its low four bits cleared), in every band: bands 4 and 5
    // convert b2 and -a2 to words that round apart.
    const auto dsp = [](ULONG word) { return SLONG(word & 0xFFFFFFF0u); };
    for (UBYTE band = 0; band < GEQ_BANDS; ++band) {
        ULONG flat[5];
        nGraphicEQ::BandWords(band, GEQ_BELL_CONST_Q, 0.0f, flat);
        QCOMPARE(flat[0], ULONG(0x10000008));
        QCOMPARE(dsp(flat[3]), -dsp(flat[1]));
        QCOMPARE(dsp(flat[4]), -dsp(flat[2]));
    }
}

ZRM_TEST_GUILESS_MAIN(tst_GraphicEQDesign)
#include "tst_graphiceqdesign.moc"
