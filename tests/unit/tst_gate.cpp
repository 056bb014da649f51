// Gate: defaults and status blob, defaults by type, the words of a type
// switch, recall of derived values without writes, the intermediate's
// relay to a stereo partner, and the saturated words at the ends of range.
#include "BlockTestSupport.h"
#include "ParameterEncodings.h"
#include "processing/cCoeffLookup.h"
#include "processing/cGate.h"
#include "TestMain.h"

namespace ZRM_TOPIC
{

namespace {

// The gate's words, by offset from the channel base (0 for channel 0).
std::map<int, ULONG> Words(const std::vector<sFDSPWrite>& writes)
{
    std::map<int, ULONG> out;
    for (const sFDSPWrite& w : writes)
        out[w.mAddress] = w.mWord;
    return out;
}

QByteArray Blob(int type, int threshold, int depth, int holdWord, ULONG hold, int releaseWord, ULONG release,
                int attackWord, ULONG attack, int enable)
{
    return QByteArray(1, 1) + char(type) + Word16(threshold) + Word16(depth) + Word16(holdWord) + Word32(hold)
           + Word16(releaseWord) + Word32(release) + Word16(attackWord) + Word32(attack) + char(enable);
}

} // namespace

class tst_Gate : public QObject
{
    Q_OBJECT
private slots:
    void freshGateAndDefaultsByType();
    void typeSwitchAndRecall();
    void saturatedWords();
    void intermediateRelaysToPartner();
};

void tst_Gate::freshGateAndDefaultsByType()
{
    sBlockFixture f;
    cGateDriver gate("Gate Input Channel 01", *f.mStorage, &f.mInput, f.mInput.GetChannelBaseAddress(0));
    std::map<int, ULONG> w = Words(f.Writes());
    QCOMPARE(w[19], ULONG(0x10000000));
    QCOMPARE(w[21], ULONG(0));
    QCOMPARE(w[20], COEFF_LOOKUP.GetCoeffS3d24(-5120, false) & ~0xFu);
    QCOMPARE(w[15], ULONG(17706 << 4));
    QCOMPARE(w[14], COEFF_LOOKUP.GetCoeffS3d24(-9216 - 7690, false) & ~0xFu);
    QCOMPARE(w[16], COEFF_LOOKUP.GetCoeffS3d24(-9216 - 8458, false) & ~0xFu);
    cGate& g = *gate.GetGate();
    QCOMPARE(f.Status(g), Blob(0, -9216, 5120, 31374, 17706, 28852, 40178, 12072, 25082117, 0));

    // Defaults of a ducker keep the type; the channel's reset goes back to
    // a gate.
    f.SendByte(g, 0x1000, 1);
    f.Send(g, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    QCOMPARE(f.Status(g), Blob(1, -1792, 5120, 30428, 12284, 28714, 42379, 25625, 139814, 0));
    gate.Reset();
    QCOMPARE(f.Status(g), Blob(0, -9216, 5120, 31374, 17706, 28852, 40178, 12072, 25082117, 0));
}

void tst_Gate::typeSwitchAndRecall()
{
    sBlockFixture f;
    cGateDriver gate("Gate Input Channel 02", *f.mStorage, &f.mInput, f.mInput.GetChannelBaseAddress(1));
    cGate& g = *gate.GetGate();
    f.Writes();
    const ULONG depthWord = COEFF_LOOKUP.GetCoeffS3d24(-5120, false) & ~0xFu;
    f.SendByte(g, 0x1000, 1);
    std::map<int, ULONG> w = Words(f.Writes());
    QCOMPARE(int(w.size()), 2);
    QCOMPARE(w[128 + 19], depthWord);
    QCOMPARE(w[128 + 20], ULONG(0x10000000));
    f.SendByte(g, 0x1000, 0);
    w = Words(f.Writes());
    QCOMPARE(w[128 + 19], ULONG(0x10000000));
    QCOMPARE(w[128 + 20], depthWord);

    // Equal time words with other derived values: stored, not written.
    const QByteArray recalled = Blob(0, -9216, 5120, 31374, 1, 28852, 2, 12072, 3, 0);
    f.Send(g, M_ALL_SET_CURRENT_STORE, recalled);
    QVERIFY(f.Writes().empty());
    QCOMPARE(f.Status(g), recalled);

    // A changed threshold writes both threshold words; a type outside 0-1
    // writes no depth words.
    cRecordingLogger logger;
    f.Send(g, M_ALL_SET_CURRENT_STORE, Blob(7, 0, 5120, 31374, 1, 28852, 2, 12072, 3, 0));
    w = Words(f.Writes());
    QCOMPARE(w[128 + 14], COEFF_LOOKUP.GetCoeffS3d24(-7690, false) & ~0xFu);
    QVERIFY(!w.count(128 + 19));
    QVERIFY(logger.Contains("Unhandled Tpye: 7"));
}

void tst_Gate::saturatedWords()
{
    sBlockFixture f;
    cGateDriver gate("Gate Input Channel 01", *f.mStorage, &f.mInput, 0);
    cGate& g = *gate.GetGate();
    f.Writes();
    f.SendWord(g, 0x1003, 65535);
    std::map<int, ULONG> w = Words(f.Writes());
    QCOMPARE(w[15], ULONG(0xFFFFFFF0));
    QCOMPARE(BE32(f.Status(g), 8), SLONG(0xFFFFFFFF));
    // -128 dB: both threshold words stay at the table's bottom instead of
    // wrapping to the top.
    f.Send(g, M_ALL_SET_CURRENT_STORE, Blob(0, -32768, 5120, 65535, 0xFFFFFFFF, 28852, 40178, 12072, 25082117, 0));
    w = Words(f.Writes());
    const ULONG bottom = COEFF_LOOKUP.GetCoeffS3d24(-32768, false) & ~0xFu;
    QCOMPARE(w[14], bottom);
    QCOMPARE(w[16], bottom);
    // Time word 0: coefficient unity, zero hold.
    QCOMPARE(cGate::ConvertTimeToCoeff(0), ULONG(0x10000000));
    QCOMPARE(cGate::ConvertHoldTimeToCoeff(0), ULONG(0));
}

void tst_Gate::intermediateRelaysToPartner()
{
    sBlockFixture f;
    cGateDriver left("Gate Input Channel 01", *f.mStorage, &f.mInput, 0);
    cGateDriver right("Gate Input Channel 02", *f.mStorage, &f.mInput, 128);
    cGateIntermediate inter("Gate Input Channel 01 - Intermediate", "Gate Input Channel 01", "Gate Input Channel 02");
    sBlockFixture::Settle();
    // From the application: both gates.
    f.SendWord(inter, 0x1001, GainToUWORD(-2560));
    QCOMPARE(left.GetGate()->GetThreshold(), SWORD(-2560));
    QCOMPARE(right.GetGate()->GetThreshold(), SWORD(-2560));
    // A change on the left gate reaches the right one; one on the right
    // gate alone reaches neither.
    f.SendWord(*left.GetGate(), 0x1004, GainToUWORD(1280));
    QCOMPARE(right.GetGate()->GetDepth(), SWORD(1280));
    f.SendWord(*right.GetGate(), 0x1004, GainToUWORD(2560));
    QCOMPARE(left.GetGate()->GetDepth(), SWORD(1280));
    // A new subscriber gets the cached wire value.
    cProbeObject other("other", 8);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, inter.GetHandle(), 0, other.GetHandle(), 0x1004, 0x1004,
                                0, 1));
    QCOMPARE(other.mReceived.back().GetDataBufferUWORD(0), GainToUWORD(1280));
}

ZRM_TEST_GUILESS_MAIN(tst_Gate)

} // namespace ZRM_TOPIC

#include "tst_gate.moc"
