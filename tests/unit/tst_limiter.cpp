// Limiter: fresh defaults and restart from storage, the detector words of
// the worked time values, threshold encodings on the wire and in the blob,
// silent identical recalls, the scene-safe start, and the stereo relay of
// the intermediate.
#include "BlockTestSupport.h"
#include "ParameterEncodings.h"
#include "processing/cCoeffLookup.h"
#include "processing/cLimiter.h"
#include "TestMain.h"

#include <map>

namespace ZRM_TOPIC
{

namespace {

const char* const NAME = "Limiter, ZoneChannel 01";

std::map<int, ULONG> ByAddress(const std::vector<sFDSPWrite>& writes)
{
    std::map<int, ULONG> out;
    for (const sFDSPWrite& w : writes)
        out[w.mAddress] = w.mWord;
    return out;
}

QByteArray Blob(int threshold, int attack, int release, int bypassed)
{
    return QByteArray(1, 1) + Word16(threshold) + Word16(attack) + Word16(release) + char(bypassed);
}

ULONG ThresholdWord(int gain)
{
    return COEFF_LOOKUP.GetCoeffS3d24(SWORD(gain), false) & ~0xFu;
}

// The limiter of mix channel m at its channel's addresses.
struct sLimiterAt {
    cLimiterDriver mDriver;
    sLimiterAt(sBlockFixture& f, const char* name, UBYTE m, bool reset = false)
        : mDriver(name, *f.mStorage, &f.mMix, UWORD(f.mMix.GetChannelBaseAddress(m) + 215),
                  UWORD(f.mMix.GetChannelBaseAddress(m) + 218), UWORD(f.mMix.GetChannelBaseAddress(m) + 216),
                  UWORD(f.mMix.GetChannelBaseAddress(m) + 217), reset)
    {
    }
    cLimiter& L() { return *mDriver.GetLimiter(); }
};

} // namespace

class tst_Limiter : public QObject
{
    Q_OBJECT
private slots:
    void defaultsAndRestart();
    void detectorWords_data();
    void detectorWords();
    void thresholdEncodings();
    void recallsAndSafes();
    void intermediateRelaysToPartner();
};

void tst_Limiter::defaultsAndRestart()
{
    sBlockFixture f;
    const QByteArray defaults = Blob(0, 9545, 27996, 1);
    {
        sLimiterAt l(f, NAME, 0);
        std::map<int, ULONG> w = ByAddress(f.Writes());
        QCOMPARE(int(w.size()), 4);
        QCOMPARE(w[215], ThresholdWord(-7690));
        QCOMPARE(w[216], ULONG(0x0FF96860));
        QCOMPARE(w[217], ULONG(0x000D6D80));
        QCOMPARE(w[218], ULONG(0));
        QCOMPARE(f.Status(l.L()), defaults);

        // Method 12 informs all four in wire form.
        for (UWORD p = 0x1000; p <= 0x1003; ++p)
            f.Subscribe(l.L(), p);
        f.SendWord(l.L(), 0x1000, 0x6C00);
        f.SendByte(l.L(), 0x1003, 0);
        f.mApp.mReceived.clear();
        f.Send(l.L(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
        QCOMPARE(f.Informed(0x1000), QList<QByteArray>{Word16(0x8000)});
        QCOMPARE(f.Informed(0x1001), QList<QByteArray>{Word16(9545)});
        QCOMPARE(f.Informed(0x1002), QList<QByteArray>{Word16(27996)});
        QCOMPARE(f.Informed(0x1003), QList<QByteArray>{QByteArray(1, 1)});
        f.SendWord(l.L(), 0x1000, 0x6C00);
        f.SendByte(l.L(), 0x1003, 0);
    }
    // Valid storage: the stored settings come back and are written again.
    f.Reopen(false);
    f.Writes();
    {
        sLimiterAt l(f, NAME, 0);
        QCOMPARE(f.Status(l.L()), Blob(-5120, 9545, 27996, 0));
        std::map<int, ULONG> w = ByAddress(f.Writes());
        QCOMPARE(w[215], ThresholdWord(-5120 - 7690));
        QCOMPARE(w[218], ULONG(0x10000000));
    }
    // The channel's reset flag loads the defaults over valid storage.
    f.Reopen(false);
    sLimiterAt l(f, NAME, 0, true);
    QCOMPARE(f.Status(l.L()), defaults);
}

void tst_Limiter::detectorWords_data()
{
    QTest::addColumn<int>("timeWord");
    QTest::addColumn<bool>("attack");
    QTest::addColumn<ULONG>("word");
    QTest::newRow("attack 40 us") << 9545 << true << ULONG(0x0FF9686B);
    QTest::newRow("release 50 ms") << 27996 << false << ULONG(0x000D6D8D);
    QTest::newRow("attack 0 s") << 0 << true << ULONG(0x10000000);
    QTest::newRow("release 0 s") << 0 << false << ULONG(0x10000000);
}

void tst_Limiter::detectorWords()
{
    QFETCH(int, timeWord);
    QFETCH(bool, attack);
    QFETCH(ULONG, word);
    const double t = UWORDToTime(UWORD(timeWord));
    QCOMPARE(attack ? cLimiterDriver::ConvertAttackTimeToCoeff(t) : cLimiterDriver::ConvertReleaseTimeToCoeff(t),
             word);
    // The written word, from the parameter, on its own address.
    sBlockFixture f;
    sLimiterAt l(f, NAME, 1);
    f.Writes();
    f.SendWord(l.L(), attack ? 0x1001 : 0x1002, UWORD(timeWord));
    std::map<int, ULONG> w = ByAddress(f.Writes());
    QCOMPARE(int(w.size()), 1);
    QCOMPARE(w[256 + (attack ? 216 : 217)], word & ~0xFu);
}

void tst_Limiter::thresholdEncodings()
{
    sBlockFixture f;
    sLimiterAt l(f, NAME, 0);
    cProbeObject watcher("watcher", 4);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, l.L().GetHandle(), 0, watcher.GetHandle(), 0x1000,
                                0x1000, 0, 0));
    f.Subscribe(l.L(), 0x1000);
    f.Writes();

    // -20 dB on 4096 is 0x6C00; in the blob it is the signed GAIN 0xEC00.
    // The sender is not echoed, every other subscriber gets the message.
    f.mApp.mReceived.clear();
    f.SendWord(l.L(), 0x1000, 0x6C00);
    QCOMPARE(l.L().GetThreshold(), SWORD(-5120));
    QVERIFY(f.Informed(0x1000).isEmpty());
    QCOMPARE(watcher.mReceived.back().GetDataBufferUWORD(0), UWORD(0x6C00));
    QCOMPARE(BE16(f.Status(l.L()), 1), 0xEC00);
    QCOMPARE(ByAddress(f.Writes())[215], ThresholdWord(-5120 - 7690));

    // 0 dB on the wire is GAIN 0 and the word of -30.04 dB.
    f.SendWord(l.L(), 0x1000, 0x8000);
    QCOMPARE(l.L().GetThreshold(), SWORD(0));
    QCOMPARE(ByAddress(f.Writes())[215], ThresholdWord(-7690));

    // A blob threshold of -20 dB is informed as 0x6C00; -128 dB writes the
    // table's bottom instead of a wrapped positive gain.
    f.Send(l.L(), M_ALL_SET_CURRENT_STORE, Blob(0xEC00, 9545, 27996, 1));
    QCOMPARE(f.Informed(0x1000), QList<QByteArray>{Word16(0x6C00)});
    f.Send(l.L(), M_ALL_SET_CURRENT_STORE, Blob(0x8000, 9545, 27996, 1));
    QCOMPARE(ByAddress(f.Writes())[215], ThresholdWord(-32768));
}

void tst_Limiter::recallsAndSafes()
{
    sBlockFixture f;
    sLimiterAt l(f, NAME, 0);
    for (UWORD p = 0x1000; p <= 0x1003; ++p)
        f.Subscribe(l.L(), p);
    f.Writes();
    f.mApp.mReceived.clear();

    // Identical blob: nothing written or informed.
    f.Send(l.L(), M_ALL_SET_CURRENT_STORE, Blob(0, 9545, 27996, 1));
    QVERIFY(f.mApp.mReceived.empty());
    QVERIFY(f.Writes().empty());

    // Scene-safe until the channel hands over its filter.
    const QByteArray recalled = Blob(0xFA00, 12000, 30000, 0);
    f.Send(l.L(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, recalled);
    QVERIFY(f.Writes().empty());
    QCOMPARE(f.Status(l.L()), Blob(0, 9545, 27996, 1));
    l.mDriver.SetRecallFilter(false);
    f.Send(l.L(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, recalled);
    QCOMPARE(f.Informed(0x1001), QList<QByteArray>{Word16(12000)});
    QCOMPARE(f.Informed(0x1003), QList<QByteArray>{QByteArray(1, 0)});
    QCOMPARE(f.Status(l.L()), recalled);
    QCOMPARE(int(f.Writes().size()), 4);

    // Another version changes nothing; a bypass byte of 2 counts as set.
    cRecordingLogger logger;
    f.Send(l.L(), M_ALL_SET_CURRENT_STORE, QByteArray(1, 2) + recalled.mid(1));
    QVERIFY(logger.Contains("Invalid version number"));
    f.Send(l.L(), M_ALL_SET_CURRENT_STORE, Blob(0xFA00, 12000, 30000, 2));
    QVERIFY(l.L().IsBypassed());
    QCOMPARE(ByAddress(f.Writes())[218], ULONG(0));
}

void tst_Limiter::intermediateRelaysToPartner()
{
    sBlockFixture f;
    sLimiterAt left(f, "Limiter, ZoneChannel 01", 0);
    sLimiterAt right(f, "Limiter, ZoneChannel 02", 1);
    cLimiterIntermediate inter("Limiter, ZoneChannel 01 - Intermediate", "Limiter, ZoneChannel 01",
                               "Limiter, ZoneChannel 02");
    sBlockFixture::Settle();
    for (UWORD p = 0x1000; p <= 0x1003; ++p)
        f.Subscribe(inter, p);
    f.mApp.mReceived.clear();

    // From the application: both limiters.
    f.SendWord(inter, 0x1000, 0x7400);
    QCOMPARE(left.L().GetThreshold(), SWORD(-3072));
    QCOMPARE(right.L().GetThreshold(), SWORD(-3072));
    // From the left limiter: the application and the right limiter.
    f.SendByte(left.L(), 0x1003, 0);
    QVERIFY(!right.L().IsBypassed());
    QCOMPARE(f.Informed(0x1003), QList<QByteArray>{QByteArray(1, 0)});
    // A blob to the right limiter alone stays there.
    f.mApp.mReceived.clear();
    f.Send(right.L(), M_ALL_SET_CURRENT_STORE, Blob(0, 12000, 27996, 0));
    QCOMPARE(left.L().GetAttack(), UWORD(9545));
    QVERIFY(f.mApp.mReceived.empty());
    // A new subscriber gets the cached wire values.
    cProbeObject other("other", 8);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, inter.GetHandle(), 0, other.GetHandle(), 0x1000, 0x1000,
                                0, 1));
    QCOMPARE(other.mReceived.back().GetDataBufferUWORD(0), UWORD(0x7400));
}

ZRM_TEST_GUILESS_MAIN(tst_Limiter)

} // namespace ZRM_TOPIC

#include "tst_limiter.moc"
