// Graphic EQ unit: a fader move rewrites and informs only the bands that
// change, parametric mode defers faders and hands the sections over, the
// temporary bypass after a type change, and silent identical recalls.
#include "BlockTestSupport.h"
#include "ParameterEncodings.h"
#include "processing/cGraphicEQUnit.h"
#include "processing/cGraphicEqIntermediate.h"
#include "processing/cParametricEQ.h"
#include "TestMain.h"

#include <set>

namespace ZRM_TOPIC
{

namespace {

// The coefficient words start here, five per band: band b begins at 43 + 5 * b, so the 28 bands
// end at 182 and the dry word follows at 183.
constexpr int BASE = 43;
constexpr int DRY = 183;
constexpr int WET = 184;

// Puts the parametric EQ and the graphic EQ on the same base address, so both write the same
// sections. The parametric EQ has to be declared first, because the graphic driver's constructor
// takes a pointer from it.
struct sGEQ {
    sBlockFixture& f;
    cParametricEQDriver mGeqPeq;
    cGraphicEQDriver mDriver;
    explicit sGEQ(sBlockFixture& fixture)
        : f(fixture),
          mGeqPeq("GEQ-PEQ, Zone 01", 8, *f.mStorage, 1.0, 1.0 / 96000.0, 96000.0, 0x10000000, BASE, &f.mMix, false,
                  false, false),
          mDriver("GEQ, Zone 01", &f.mMix, BASE, DRY, WET, *f.mStorage, mGeqPeq.GetParametricEQ(), false)
    {
    }
    cGraphicEQUnit& U() { return *mDriver.GetUnit(); }
    // Bands whose sections were written.
    std::set<int> Bands(const std::vector<sFDSPWrite>& writes) const
    {
        // Address 118 gives (118 - 43) / 5 = 15. The upper limit, 43 + 140 = 183, shuts out the
        // dry and wet words, and the set folds the writes of one band into one entry.
        std::set<int> out;
        for (const sFDSPWrite& w : writes)
            if (w.mAddress >= BASE && w.mAddress < BASE + 5 * GEQ_BANDS)
                out.insert((w.mAddress - BASE) / 5);
        return out;
    }
    ULONG Word(const std::vector<sFDSPWrite>& writes, int address) const
    {
        // Returned when no write hits the address, so that a comparison with an expected word
        // fails. With several writes the last one counts, since that is what the DSP is left with.
        ULONG out = 0xDEADBEEF;
        for (const sFDSPWrite& w : writes)
            if (w.mAddress == address)
                out = w.mWord;
        return out;
    }
};

} // namespace

class tst_GraphicEQ : public QObject
{
    Q_OBJECT
private slots:
    void faderMoveRewritesChangedBands();
    void parametricModeDefers();
    void temporaryBypass();
    void identicalRecallSilent();
    void intermediate();
    void driverBypassWords();
};

void tst_GraphicEQ::faderMoveRewritesChangedBands()
{
    sBlockFixture f;
    sGEQ g(f);
    f.Subscribe(g.U(), 0x1003);
    // Writes() hands over what was written since the previous call, so ignoring its result clears
    // the start-up traffic.
    f.Writes();
    f.mApp.mReceived.clear();
    // Faders are parameters 0x1020 plus the band, and gains are in 1/256 dB: 3072 is +12 dB on
    // band 15. The message stores the fader; the redesign waits for ActionTick.
    f.SendWord(g.U(), 0x1020 + 15, GainToUWORD(3072));
    QVERIFY(f.Writes().empty());
    g.U().ActionTick();
    Poll();
    const std::vector<sFDSPWrite> writes = f.Writes();
    // One fader alters the effective gain of two neighbours on either side, so five bands are
    // rewritten and five informs go out on 0x1003.
    QCOMPARE(g.Bands(writes), (std::set<int>{13, 14, 15, 16, 17}));
    QCOMPARE(f.Informed(0x1003).size(), 5);
    const ULONG expected[5] = {0x105B928C, 0xE04ED819, 0x0F66FDF0, 0x1FB127F7, 0xF03D6F9C};
    QCOMPARE(SectionAt(writes, BASE + 75),
             Written({SLONG(expected[0]), SLONG(expected[1]), SLONG(expected[2]), SLONG(expected[3]),
                      SLONG(expected[4])}));
    // The neighbour is pulled down by about 0.57 dB (-147 / 256) to offset the spill from band
    // 15's bell.
    QCOMPARE(int(g.U().GetEffectiveGain(14) * 256), -147);
    // A fader sent again unchanged redesigns only its own band.
    f.SendWord(g.U(), 0x1020 + 15, GainToUWORD(3072));
    g.U().ActionTick();
    Poll();
    QCOMPARE(g.Bands(f.Writes()), (std::set<int>{15}));
}

void tst_GraphicEQ::parametricModeDefers()
{
    sBlockFixture f;
    sGEQ g(f);
    f.SendByte(g.U(), 0x1002, 4);
    std::vector<sFDSPWrite> writes = f.Writes();
    // Flattened sections and an active path; then the GEQ-PEQ's sections.
    QCOMPARE(g.Word(writes, WET), ULONG(0x10000000));
    QCOMPARE(g.Bands(writes).size(), size_t(GEQ_BANDS));
    // The value is -6 dB. The tick must not write a section now: both EQs share these addresses,
    // so a graphic design would overwrite the parametric one. The fader itself is kept.
    f.SendWord(g.U(), 0x1020 + 20, GainToUWORD(-1536));
    g.U().ActionTick();
    Poll();
    QVERIFY(g.Bands(f.Writes()).empty());
    QCOMPARE(g.U().GetFader(20), GainToUWORD(-1536));
    // Leaving writes the 28 stored sections at once, the pending
    // recalculation on the next tick.
    f.SendByte(g.U(), 0x1002, 0);
    QCOMPARE(g.Bands(f.Writes()).size(), size_t(GEQ_BANDS));
    g.U().ActionTick();
    Poll();
    QVERIFY(g.Bands(f.Writes()).count(20));
}

void tst_GraphicEQ::temporaryBypass()
{
    sBlockFixture f;
    sGEQ g(f);
    // A change of type takes the wet word to 0 at once. Nine ticks leave the bypass on, and the
    // tenth ends it and puts the wet word back to unity.
    f.SendByte(g.U(), 0x1002, 1);
    QVERIFY(g.U().IsTempBypassed());
    QCOMPARE(g.Word(f.Writes(), WET), ULONG(0));
    for (int i = 0; i < 9; ++i)
        g.U().ActionTick();
    QVERIFY(g.U().IsTempBypassed());
    g.U().ActionTick();
    Poll();
    QVERIFY(!g.U().IsTempBypassed());
    QCOMPARE(g.Word(f.Writes(), WET), ULONG(0x10000000));
    // Held while bypassed.
    f.SendByte(g.U(), 0x1002, 2);
    f.SendByte(g.U(), 0x1000, 1);
    // Thirty ticks are three times the normal wait, yet the unit's own bypass holds the temporary
    // one. Once that is cleared a single tick is enough, so the wait does not start over.
    for (int i = 0; i < 30; ++i)
        g.U().ActionTick();
    QVERIFY(g.U().IsTempBypassed());
    f.SendByte(g.U(), 0x1000, 0);
    g.U().ActionTick();
    Poll();
    QVERIFY(!g.U().IsTempBypassed());
}

void tst_GraphicEQ::identicalRecallSilent()
{
    sBlockFixture f;
    sGEQ g(f);
    // With the filter set to false, the IF_NOT_SAFED recall further down has to be carried out as
    // well.
    g.mDriver.SetRecallFilter(false);
    f.Subscribe(g.U(), 0x1001);
    const QByteArray blob = f.Status(g.U());
    // One byte more than the graphic message built in intermediate(), which has 2 + 28 * (2 + 5 *
    // 4) = 618.
    QCOMPARE(blob.size(), 619);
    f.Writes();
    f.mApp.mReceived.clear();
    f.Send(g.U(), M_ALL_SET_CURRENT_STORE, blob);
    QVERIFY(f.mApp.mReceived.empty());
    QVERIFY(f.Writes().empty());
    // The same blob while parametric: the type changes back and all 28
    // sections are written.
    f.SendByte(g.U(), 0x1002, 4);
    // Clears the writes caused by the change of type, so that the check below counts the recall's
    // own.
    f.Writes();
    f.Send(g.U(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, blob);
    QCOMPARE(g.U().GetType(), UBYTE(0));
    QCOMPARE(g.Bands(f.Writes()).size(), size_t(GEQ_BANDS));
    QCOMPARE(f.Informed(0x1001).size(), 1);
}

void tst_GraphicEQ::intermediate()
{
    sBlockFixture f;
    sGEQ left(f);
    cGraphicEQDriver right("GEQ, Zone 02", &f.mMix, 256 + BASE, 256 + DRY, 256 + WET, *f.mStorage, nullptr, false);
    cGraphicEqIntermediate inter("GEQ, Zone Channel 01 - Intermediate", "GEQ, Zone 01", "GEQ, Zone 02");
    sBlockFixture::Settle();
    // Faders start at 0x1021 on the intermediate, against 0x1020 on the unit itself.
    for (UWORD p : {UWORD(0x1002), UWORD(0x1003), UWORD(0x1004), UWORD(0x1021 + 15)})
        f.Subscribe(inter, p);

    // A fader from the application: designed on the left unit, whose bands
    // the right unit takes as they are.
    f.SendWord(inter, 0x1021 + 15, GainToUWORD(3072));
    // ActionTick is called on the left unit alone; the right unit's words are expected to arrive
    // through the intermediate.
    left.U().ActionTick();
    Poll();
    sBlockFixture::Settle();
    for (int b : {14, 15, 16})
        for (int k = 0; k < 5; ++k)
            QCOMPARE(right.GetUnit()->GetBandWords(b)[k], left.U().GetBandWords(b)[k]);
    QCOMPARE(right.GetUnit()->GetFader(15), GainToUWORD(3072));

    // The same band words again: neither relayed nor invalidating.
    f.mApp.mReceived.clear();
    // A band number byte and five 32-bit words make 21 bytes, the length that the last check of
    // this test filters on.
    QByteArray band = QByteArray(1, 15);
    for (int k = 0; k < 5; ++k)
        band += Word32(left.U().GetBandWords(15)[k]);
    f.Send(inter, 0x1003, band);
    QVERIFY(f.mApp.mReceived.empty());
    // Band 28 is dropped.
    band[0] = 28;
    // Alters the first coefficient word as well, so this is no longer a repeat of known words and
    // the silence has to come from the band number, one past the valid 0 to 27.
    band[1] = 0;
    f.Send(inter, 0x1003, band);
    QVERIFY(f.mApp.mReceived.empty());

    // A type-only whole graphic: a type inform and no invalidate; the same
    // graphic again: nothing.
    QByteArray graphic = QByteArray(1, 0) + char(2);
    // Faders and words are the current ones, so the type byte, 2, is the sole difference. That is
    // what keeps 0x1003 and 0x1004 silent below.
    for (int b = 0; b < GEQ_BANDS; ++b) {
        graphic += Word16(inter.GetFader(b));
        for (int k = 0; k < 5; ++k)
            graphic += Word32(left.U().GetBandWords(b)[k]);
    }
    cProbeObject source("source", 8);
    // The message carries a second object's handle as its source, while the informs are read from
    // f.mApp.
    const auto sendGraphic = [&] {
        cTBNetMessage m(UWORD(graphic.size()));
        std::memcpy(m.GetDataBuffer(), graphic.constData(), size_t(graphic.size()));
        m.mConnectionId = 0;
        m.mDestination = inter.GetHandle();
        m.mSource = source.GetHandle();
        m.mMethod = 0x1001;
        PostAndPoll(m);
    };
    sendGraphic();
    QCOMPARE(f.Informed(0x1002), QList<QByteArray>{QByteArray(1, 2)});
    QVERIFY(f.Informed(0x1004).isEmpty());
    QVERIFY(f.Informed(0x1003).isEmpty());
    f.mApp.mReceived.clear();
    sendGraphic();
    QVERIFY(f.mApp.mReceived.empty());

    // A new subscriber of the band words: 28 messages, bands in order.
    cProbeObject other("other", 8);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, inter.GetHandle(), 0, other.GetHandle(), 0x1003, 0x1003,
                                0, 1));
    QList<int> bands;
    for (const cTBNetMessage& m : other.mReceived)
        if (m.mMethod == 0x1003 && m.GetLength() == 21)
            bands << m.GetDataBufferUBYTE(0);
    QCOMPARE(bands.size(), GEQ_BANDS);
    for (int b = 0; b < GEQ_BANDS; ++b)
        QCOMPARE(bands[b], b);
}

void tst_GraphicEQ::driverBypassWords()
{
    sBlockFixture f;
    sGEQ g(f);
    f.Writes();
    g.mDriver.SetBypass(true);
    g.mDriver.SetTempBypass(false);
    const std::vector<sFDSPWrite> writes = f.Writes();
    QCOMPARE(g.Word(writes, DRY), ULONG(0x10000000));
    QCOMPARE(g.Word(writes, WET), ULONG(0x10000000));
    // The count takes in writes to any address, so an extra write anywhere would fail here. Word()
    // above reports the value left after both calls.
    QCOMPARE(int(writes.size()), 3);
}

ZRM_TEST_GUILESS_MAIN(tst_GraphicEQ)

} // namespace ZRM_TOPIC

#include "tst_graphiceq.moc"
