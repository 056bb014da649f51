// Parametric EQ block and its intermediate: defaults and storage layout,
// restart, crossover-way defaults, the alternative PEQ's enable, status
// blobs with safes, and the intermediate's band designs, gain clamp, stereo
// partner and bypass, with the sections as the processor receives them.
#include "BlockTestSupport.h"
#include "ParameterEncodings.h"
#include "processing/cBiquadFunctions.h"
#include "processing/cParametricEQ.h"
#include "processing/cParametricEqIntermediate.h"
#include "processing/nPEQ.h"
#include "TestMain.h"

namespace ZRM_TOPIC
{

namespace {

// The designs here take either this sample period T or the rate FS as well; the expected
// coefficients match only if the blocks under test are built with the same pair.
constexpr double T = 1.0 / 96000.0;
constexpr double FS = 96000.0;
// The intermediate is handed BLOCK and PARTNER as names and finds its blocks through them, so
// these strings must equal the names the blocks are created with.
const char* const BLOCK = "Parametric EQ, Input Channel 01";
const char* const PARTNER = "Parametric EQ, Input Channel 02";
const char* const INTERMEDIATE = "Parametric EQ, Input Channel 01 - Intermediate";

// Expected words for a 0 dB bell at a frequency word. Q is 2.41 here although fresh bands report Q
// word 512, which is 2.0 at 256 steps per unit. Zeros and poles cancel at 0 dB, but their position
// still depends on Q, so a different Q would break the exact comparisons.
std::vector<SLONG> FlatBell(UWORD frequency)
{
    double c[5];
    cBiquadFunctions::Bell(0.0, UWORDToFreq(frequency), 2.41, 1.0, T, c[0], c[1], c[2], c[3], c[4]);
    return Words(c);
}

// Builds an eight-band driver on the fixture's storage and input object, with the coefficient base
// taken from the channel. The driver is given references into the fixture, so the fixture has to
// be declared first and outlive it.
std::unique_ptr<cParametricEQDriver> MakeBlock(sBlockFixture& f, const char* name, UBYTE channel,
                                               bool enabled = true, bool xover = false, UBYTE ways = 0,
                                               UBYTE way = 0)
{
    return std::unique_ptr<cParametricEQDriver>(
        new cParametricEQDriver(name, 8, *f.mStorage, 1.0, T, FS, 0x10000000, f.mInput.GetPEQCoeffBase(channel),
                                &f.mInput, false, enabled, xover, ways, way));
}

// Band b's record out of a status blob.
struct sBand {
    std::vector<SLONG> mWords;
    int mGain, mFrequency, mQ, mType, mBypass;
};
// Byte 0 of the blob is the version and each band takes 28 bytes after it: five 4-byte words,
// three 2-byte values and two single bytes. Band 7 thus starts at 1 + 28 * 7 = 197 and ends at
// 224, leaving byte 225 for the block bypass.
sBand BandOf(const QByteArray& status, int b)
{
    const int o = 1 + 28 * b;
    sBand r;
    for (int k = 0; k < 5; ++k)
        r.mWords.push_back(BE32(status, o + 4 * k));
    // The gain is the signed field: the cast turns 0xFD00 back into -768, which is -3 dB at 256
    // steps per dB. Frequency and Q stay unsigned, so 49643 does not come out negative.
    r.mGain = SWORD(BE16(status, o + 20));
    r.mFrequency = BE16(status, o + 22);
    r.mQ = BE16(status, o + 24);
    r.mType = UBYTE(status.at(o + 26));
    r.mBypass = UBYTE(status.at(o + 27));
    return r;
}

// Payload of a 0x1000 band set: the band index, then a record in the same field order that BandOf
// reads, 29 bytes in all. A change to one layout has to be made in the other too.
QByteArray BandSet(int band, const std::vector<SLONG>& words, int gain, int frequency, int q, int type, int bypass)
{
    QByteArray m(1, char(band));
    for (SLONG w : words)
        m += Word32(ULONG(w));
    return m + Word16(gain) + Word16(frequency) + Word16(q) + char(type) + char(bypass);
}

} // namespace

// Every test builds its own fixture, so no storage or subscription carries over between tests. Qt
// Test pairs intermediateDesigns with its _data slot by name and runs it once per row.
class tst_ParametricEQ : public QObject
{
    Q_OBJECT
private slots:
    void freshDefaultsLayoutAndRestart();
    void crossoverWayDefaults();
    void bandSetsStatusAndSafes();
    void disabledBlockWritesOnEnable();
    void intermediateDesigns_data();
    void intermediateDesigns();
    void intermediateFrontEnd();
};

void tst_ParametricEQ::freshDefaultsLayoutAndRestart()
{
    sBlockFixture f;
    auto block = MakeBlock(f, BLOCK, 0);
    // The outer bands default to types 2 and 3 and the inner six to type 0. At 0 dB all eight
    // still hold the words of a flat bell, which is why one helper serves the whole loop below.
    const int types[8] = {2, 0, 0, 0, 0, 0, 0, 3};
    const int freqs[8] = {18327, 26007, 30615, 35223, 39831, 42798, 47406, 49643};
    const std::vector<sFDSPWrite> w = f.Writes();
    const QByteArray status = f.Status(*block->GetParametricEQ());
    // 1 version byte + 8 * 28 band bytes + 1 block bypass byte = 226.
    QCOMPARE(status.size(), 226);
    QCOMPARE(int(status.at(0)), 1);
    QCOMPARE(int(status.at(225)), 0);
    for (int b = 0; b < 8; ++b) {
        const sBand band = BandOf(status, b);
        QCOMPARE(band.mType, types[b]);
        QCOMPARE(band.mFrequency, freqs[b]);
        QCOMPARE(band.mGain, 0);
        QCOMPARE(band.mQ, 512);
        QCOMPARE(band.mBypass, 0);
        QVERIFY(band.mWords == FlatBell(UWORD(freqs[b])));
        // Flat: unity b0, r4 = -b1 and r5 = -b2 (each word carries +8).
        QCOMPARE(band.mWords[0], SLONG(0x10000008));
        // The +8 has to come off before the sign is flipped; negating the raw word would turn the
        // offset into -8 and miss the match by 16.
        QCOMPARE(band.mWords[3] - 8, -(band.mWords[1] - 8));
        QCOMPARE(band.mWords[4] - 8, -(band.mWords[2] - 8));
        // Channel 0's sections start at address 24 and take five words per band, so band 7 begins
        // at 24 + 35 = 59.
        QVERIFY(SectionAt(w, 24 + 5 * b) == Written(band.mWords));
    }
    // Claims, each on a multiple of 8: sentinel (0), 40 words (8), gains
    // (168), frequencies (184), Qs (200), types (216), band bypasses (224),
    // block bypass (232), sentinel (240); host order.
    UWORD sentinel;
    // Copying with memcpy reads the raw bytes in host order without depending on their alignment
    // or breaking aliasing rules.
    std::memcpy(&sentinel, f.Raw(), 2);
    QCOMPARE(sentinel, UWORD(0xBDB1));
    std::memcpy(&sentinel, f.Raw() + 240, 2);
    QCOMPARE(sentinel, UWORD(0xAB3F));
    UWORD frequency;
    std::memcpy(&frequency, f.Raw() + 184 + 2 * 7, 2);
    QCOMPARE(frequency, UWORD(49643));
    QCOMPARE(int(f.Raw()[216 + 7]), 3);
    SLONG b0;
    // Each band has 5 * 4 = 20 bytes of words, so band 7's b0 lies at 8 + 140 = 148.
    std::memcpy(&b0, f.Raw() + 8 + 20 * 7, 4);
    QCOMPARE(b0, SLONG(0x10000008));

    // A band set survives a restart; the restart writes the stored words
    // and loads no defaults.
    const std::vector<SLONG> words = {0x12345678, 0x01000008, 0x7FFFFFF8, -0x100, 8};
    f.Send(*block->GetParametricEQ(), 0x1000, BandSet(4, words, -768, 40000, 300, 1, 0));
    // The driver was built on the fixture's storage, so it is destroyed before that storage is
    // reopened.
    block.reset();
    // Drains the writes caused by the band set, so the count of 40 below (8 bands * 5 words)
    // belongs to the restarted block alone.
    f.Writes();
    f.Reopen(false);
    f.mApp.mReceived.clear();
    block = MakeBlock(f, BLOCK, 0);
    const std::vector<sFDSPWrite> again = f.Writes();
    QCOMPARE(int(again.size()), 40);
    QVERIFY(SectionAt(again, 24 + 20) == Written(words));
    const sBand band4 = BandOf(f.Status(*block->GetParametricEQ()), 4);
    QCOMPARE(band4.mGain, -768);
    QCOMPARE(band4.mType, 1);
}

void tst_ParametricEQ::crossoverWayDefaults()
{
    sBlockFixture f;
    // Way index 1 of 3 is the middle way, so it needs both edges: a high-pass at the bottom and a
    // low-pass at the top.
    auto way = MakeBlock(f, "Parametric EQ, XOver Zone 01 Way 02 - 03", 0, true, true, 3, 1);
    const QByteArray status = f.Status(*way->GetParametricEQ());
    double hp[5], lp[5];
    // HPF and LPF take Q first and frequency second, whereas Bell takes gain, frequency, Q. Bands
    // 0 and 1 carry this same Butterworth section, and bands 6 and 7 the low-pass one; two such
    // sections in cascade give a 24 dB per octave Linkwitz-Riley slope.
    cBiquadFunctions::HPF(0.707106781187, UWORDToFreq(36707), 1.0, T, FS, hp[0], hp[1], hp[2], hp[3], hp[4]);
    cBiquadFunctions::LPF(0.707106781187, UWORDToFreq(50530), 1.0, T, FS, lp[0], lp[1], lp[2], lp[3], lp[4]);
    for (int b = 0; b < 8; ++b) {
        const sBand band = BandOf(status, b);
        QCOMPARE(band.mQ, 512);
        if (b < 2) {
            QCOMPARE(band.mType, 14);
            QCOMPARE(band.mFrequency, 36707);
            QVERIFY(band.mWords == Words(hp));
        } else if (b < 6) {
            QCOMPARE(band.mType, 0);
            QCOMPARE(band.mFrequency, 39831);
            QVERIFY(band.mWords == FlatBell(39831));
        } else {
            QCOMPARE(band.mType, 8);
            QCOMPARE(band.mFrequency, 50530);
            QVERIFY(band.mWords == Words(lp));
        }
    }
}

void tst_ParametricEQ::bandSetsStatusAndSafes()
{
    sBlockFixture f;
    // The logger must exist before the refused messages are sent, because the refusals are checked
    // through the text it records.
    cRecordingLogger logger;
    auto block = MakeBlock(f, BLOCK, 0);
    cParametricEQ& peq = *block->GetParametricEQ();
    f.Subscribe(peq, 0x1000);
    f.Subscribe(peq, 0x1001);
    f.Subscribe(peq, 0x1002);
    f.Writes();
    // Baseline taken after the start-up writes are drained. The refusals below are proved by the
    // status still being equal to it byte for byte.
    const QByteArray fresh = f.Status(peq);

    // Band 8 of 8: refused, nothing stored or relayed.
    f.Send(peq, 0x1000, BandSet(8, {1, 2, 3, 4, 5}, 0, 100, 512, 0, 0));
    QVERIFY(logger.Contains("Parametric EQ Band number out-of-range = 8"));
    QVERIFY(f.Writes().empty());
    QCOMPARE(f.Status(peq), fresh);

    // Version 2: refused. The same blob again: nothing written or informed.
    QByteArray blob = fresh;
    // Only the version byte differs from the current state, so the refusal can come from nothing
    // else in the blob.
    blob[0] = 2;
    f.Send(peq, M_ALL_SET_CURRENT_STORE, blob);
    QVERIFY(logger.Contains("PEQ - Mismatch version numbers"));
    f.Send(peq, M_ALL_SET_CURRENT_STORE, fresh);
    QVERIFY(f.mApp.mReceived.empty());
    QVERIFY(f.Writes().empty());

    // A changed blob by scene recall: ignored while safe, applied after
    // Reset; only the changed section is written, then 0x1002 and 0x1001.
    QByteArray recalled = fresh;
    // Replaces the first word of band 2, at offset 1 + 56 = 57, taking b0 from 0x10000008 to
    // 0x0FFFFFF8. The other seven bands stay identical, which is what makes the write count below
    // meaningful.
    recalled.replace(1 + 28 * 2, 4, Word32(0x0FFFFFF8));
    f.Send(peq, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, recalled);
    QCOMPARE(f.Status(peq), fresh);
    // Reset lifts the safe. Whatever it posts, writes or informs is delivered and discarded before
    // the second recall, so the exact message list and write count describe the recall only.
    block->Reset();
    Poll();
    f.Writes();
    f.mApp.mReceived.clear();
    f.Send(peq, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, recalled);
    QList<int> methods;
    for (const cTBNetMessage& m : f.mApp.mReceived)
        methods << m.mMethod;
    QCOMPARE(methods, (QList<int>{0x1002, 0x1001}));
    // 8 * 28 + 1 = 225, one byte shorter than the 226-byte status blob.
    QCOMPARE(int(f.mApp.mReceived[1].GetLength()), 225);
    QCOMPARE(f.Status(peq), recalled);
    const std::vector<sFDSPWrite> w = f.Writes();
    QCOMPARE(int(w.size()), 5);
    // The processor receives the stored word less its +8: 0x0FFFFFF8 is written as 0x0FFFFFF0.
    // Band 2 sits at 24 + 10.
    QCOMPARE(SectionAt(w, 24 + 10)[0], SLONG(0x0FFFFFF0));
}

void tst_ParametricEQ::disabledBlockWritesOnEnable()
{
    sBlockFixture f;
    // Constructed directly because MakeBlock ties the block to the input object. This one uses the
    // mix object's GEQ coefficient base and passes false for enabled, so construction must write
    // nothing.
    std::unique_ptr<cParametricEQDriver> geqPeq(
        new cParametricEQDriver("GEQ-PEQ, Zone 01", 8, *f.mStorage, 1.0, T, FS, 0x10000000,
                                f.mMix.GetGEQCoeffBase(0), &f.mMix, false, false, false));
    cParametricEQ& peq = *geqPeq->GetParametricEQ();
    QVERIFY(f.Writes().empty());
    const std::vector<SLONG> words = {0x11111118, 0x22222228, 0x33333338, 0x04444448, 0x05555558};
    f.Send(peq, 0x1000, BandSet(3, words, 256, 39000, 700, 0, 0));
    QVERIFY(f.Writes().empty());
    // The band set is accepted and stored although nothing was sent to the processor; the words
    // wait there until the block is enabled.
    QVERIFY(BandOf(f.Status(peq), 3).mWords == words);
    peq.SetEnabled(true);
    const std::vector<sFDSPWrite> w = f.Writes();
    // Enabling sends all eight sections, not just the edited one: band 3 at 43 + 15 carries the
    // new words, and band 0 at 43 its untouched default.
    QCOMPARE(int(w.size()), 40);
    QVERIFY(SectionAt(w, 43 + 15) == Written(words));
    QVERIFY(SectionAt(w, 43) == Written(FlatBell(18327)));
}

// Designs the intermediate makes for one band, by the expected design.
enum eExpected { BELL, NOTCH, LPF, HPF, FLAT };

void tst_ParametricEQ::intermediateDesigns_data()
{
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("qWord");
    QTest::addColumn<int>("expected");
    // Zero means design at the frequency word itself. A value above zero is the frequency the
    // design has to use instead, while the block still stores the word that was sent.
    QTest::addColumn<double>("designFrequency");
    QTest::addColumn<double>("q");
    QTest::addColumn<int>("width");
    QTest::newRow("notch Q word 600 is width 2") << 3 << 16 << 36707 << 600 << int(NOTCH) << 0.0 << 0.0 << 2;
    QTest::newRow("Butterworth LP at 20 Hz designed at 40 Hz")
        << 1 << 4 << 10699 << 512 << int(LPF) << 40.0 << 0.707106781187 << 0;
    QTest::newRow("Butterworth HP at 20 Hz stays at 20 Hz")
        << 1 << 10 << 10699 << 512 << int(HPF) << 0.0 << 0.707106781187 << 0;
    // The two 24 dB rows differ in band parity. Q 0.5412 and 1.3066 are the two sections of a
    // fourth-order Butterworth filter, so an even band and an odd band together make the full
    // slope.
    QTest::newRow("24 dB HP even band") << 2 << 12 << 30615 << 512 << int(HPF) << 0.0 << 0.541196100146 << 0;
    QTest::newRow("24 dB HP odd band") << 3 << 12 << 30615 << 512 << int(HPF) << 0.0 << 1.306562964876 << 0;
    // Q word 0 is designed as if it were 1, i.e. 1/256, since a bell divides by Q. The stored word
    // must still read back as 0.
    QTest::newRow("bell Q word 0 is guarded") << 4 << 0 << 39831 << 0 << int(BELL) << 0.0 << 1.0 / 256 << 0;
}

void tst_ParametricEQ::intermediateDesigns()
{
    QFETCH(int, band);
    QFETCH(int, type);
    QFETCH(int, frequency);
    QFETCH(int, qWord);
    QFETCH(int, expected);
    QFETCH(double, designFrequency);
    QFETCH(double, q);
    QFETCH(int, width);
    sBlockFixture f;
    auto left = MakeBlock(f, BLOCK, 0);
    auto right = MakeBlock(f, PARTNER, 1);
    cParametricEqIntermediate inter(INTERMEDIATE, 8, BLOCK, PARTNER, 1.0, true, false, FS, T, 0x10000000);
    // The links to both blocks are answered by messages, so they have to be delivered first;
    // commands sent before the intermediate is synced are dropped.
    sBlockFixture::Settle();
    QVERIFY(inter.IsSynced());
    f.Subscribe(inter, UWORD(inter.QRangeBase() + band));
    f.Writes();
    // Gain +6 dB first (a bell uses it), then frequency, Q and type.
    f.SendWord(inter, UWORD(inter.GainBase() + band), 0x8000 + 1536);
    f.SendWord(inter, UWORD(inter.FrequencyBase() + band), UWORD(frequency));
    f.SendWord(inter, UWORD(inter.QBase() + band), UWORD(qWord));
    f.SendByte(inter, UWORD(inter.TypeBase() + band), type);
    const QList<QByteArray> ranges = f.Informed(UWORD(inter.QRangeBase() + band));
    const double fHz = designFrequency > 0 ? designFrequency : UWORDToFreq(UWORD(frequency));
    double c[5];
    switch (expected) {
    case NOTCH: cBiquadFunctions::Notch(fHz, width, 1.0, T, c[0], c[1], c[2], c[3], c[4]); break;
    case LPF: cBiquadFunctions::LPF(q, fHz, 1.0, T, FS, c[0], c[1], c[2], c[3], c[4]); break;
    case HPF: cBiquadFunctions::HPF(q, fHz, 1.0, T, FS, c[0], c[1], c[2], c[3], c[4]); break;
    default: cBiquadFunctions::Bell(6.0, fHz, q, 1.0, T, c[0], c[1], c[2], c[3], c[4]); break;
    }
    // Both blocks hold the band and wrote its section.
    for (auto* block : {left.get(), right.get()}) {
        const sBand b = BandOf(f.Status(*block->GetParametricEQ()), band);
        QCOMPARE(b.mType, type);
        QCOMPARE(b.mFrequency, frequency);
        QCOMPARE(b.mQ, qWord);
        QVERIFY(b.mWords == Words(c));
    }
    const std::vector<sFDSPWrite> w = f.Writes();
    QVERIFY(SectionAt(w, 24 + 5 * band) == Written(Words(c)));
    // The partner channel's coefficients lie 128 addresses above the first channel's, and both
    // must receive the same section.
    QVERIFY(SectionAt(w, 128 + 24 + 5 * band) == Written(Words(c)));
    if (expected == NOTCH) {
        // Checks the notch against a hand calculation as well as against Notch(): width 2 gives a
        // pole radius of 0.995, and the last coefficient is minus its square, -0.990025.
        QCOMPARE(Words(c)[4], SaturatingDoubleToCoeffWord(-0.995 * 0.995));
        QVERIFY(!ranges.isEmpty());
        // Just the latest range message counts, as earlier commands may have sent others. It holds
        // the words 0 and 896, where 896 / 256 = 3.5, and then a zero byte.
        QCOMPARE(ranges.back(), Word16(0) + Word16(896) + char(0));
    }
}

void tst_ParametricEQ::intermediateFrontEnd()
{
    sBlockFixture f;
    auto left = MakeBlock(f, BLOCK, 0);
    // The first write is delivered before the links' answers: the block's
    // bypass has not come, so it is dropped and the block never sees it.
    cParametricEqIntermediate inter(INTERMEDIATE, 8, BLOCK, nullptr, 1.0, true, false, FS, T, 0x10000000);
    QVERIFY(!inter.IsSynced());
    f.SendWord(inter, inter.GainBase(), 0x8000 + 512);
    sBlockFixture::Settle();
    QVERIFY(inter.IsSynced());
    QCOMPARE(BandOf(f.Status(*left->GetParametricEQ()), 0).mGain, 0);
    // The intermediate must not keep the dropped +2 dB either, or it would disagree with the block
    // it fronts.
    QCOMPARE(inter.GetGain(0), SWORD(0));
    // A second listener with its own inbox, attached by a raw link message, so the relayed gain of
    // band 1 can be examined apart from what the fixture's application object receives.
    cProbeObject other("other", 64);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, inter.GetHandle(), 0, other.GetHandle(),
                                UWORD(inter.GainBase() + 1), UWORD(inter.GainBase() + 1), 0, 0));

    // +20 dB: the block stores +15 dB, the relay carries what was sent.
    f.mApp.mReceived.clear();
    f.SendWord(inter, UWORD(inter.GainBase() + 1), 0x8000 + 5120);
    // 5120 / 256 = 20 dB is limited to 15 * 256 = 3840.
    QCOMPARE(BandOf(f.Status(*left->GetParametricEQ()), 1).mGain, 3840);
    QCOMPARE(inter.GetGain(1), SWORD(3840));
    QCOMPARE(other.mReceived.back().mMethod, UWORD(inter.GainBase() + 1));
    QCOMPARE(other.mReceived.back().GetDataBufferUWORD(0), UWORD(0x8000 + 5120));

    // Bypass: eight flat band sets; the descriptions stay and come back.
    f.Writes();
    f.SendByte(inter, 0x1003, 1);
    const QByteArray bypassed = f.Status(*left->GetParametricEQ());
    QCOMPARE(int(bypassed.at(225)), 1);
    const std::vector<sFDSPWrite> w = f.Writes();
    QCOMPARE(int(w.size()), 40);
    // Bypass flattens the coefficients only. The stored gain has to stay at 3840, because leaving
    // bypass rebuilds the band from it.
    QCOMPARE(BandOf(bypassed, 1).mGain, 3840);
    for (int b = 0; b < 8; ++b)
        QCOMPARE(BandOf(bypassed, b).mWords[0], SLONG(0x10000008));
    QCOMPARE(BandOf(bypassed, 0).mType, 2);
    f.SendByte(inter, 0x1003, 0);
    const QByteArray back = f.Status(*left->GetParametricEQ());
    double c[5];
    // Band 1 comes back from its description: the clamped 15 dB, its default frequency word 26007,
    // and Q word 512 read as 2.0, not the 2.41 behind the fresh flat words.
    cBiquadFunctions::Bell(15.0, UWORDToFreq(26007), 2.0, 1.0, T, c[0], c[1], c[2], c[3], c[4]);
    QVERIFY(BandOf(back, 1).mWords == Words(c));
    QCOMPARE(int(back.at(225)), 0);

    // A band set from the block that changes only the type informs only it.
    f.Subscribe(inter, inter.FrequencyBase());
    f.Subscribe(inter, inter.TypeBase());
    f.mApp.mReceived.clear();
    // Starting from the band's current record keeps words, gain, frequency and Q equal, so the set
    // below changes the type alone, from 2 to 0. It goes to the block, and the intermediate learns
    // of it from there.
    sBand b0 = BandOf(back, 0);
    f.Send(*left->GetParametricEQ(), 0x1000, BandSet(0, b0.mWords, b0.mGain, b0.mFrequency, b0.mQ, 0, 0));
    QCOMPARE(f.Informed(inter.TypeBase()), QList<QByteArray>{QByteArray(1, 0)});
    QVERIFY(f.Informed(inter.GainBase()).isEmpty());
    QVERIFY(f.Informed(inter.FrequencyBase()).isEmpty());
}

ZRM_TEST_GUILESS_MAIN(tst_ParametricEQ)

} // namespace ZRM_TOPIC

#include "tst_parametriceq.moc"
