// Compressor: fresh defaults and the default blob, the driver's worked
// words, defaults by type against a reset, type switches, the make-up clamp,
// ratio and type refusals, status recalls, the key filter's band informs and
// sections, and a compressor without a processor.
#include "BlockTestSupport.h"
#include "ParameterEncodings.h"
#include "processing/cCoeffLookup.h"
#include "processing/cCompressor.h"
#include "processing/cCompressorIntermediate.h"
#include "processing/cSideChainPEQNetObject.h"
#include "TestMain.h"

#include <map>

namespace ZRM_TOPIC
{

namespace {

const char* const NAME = "Compressor, Zone 01";

// The compressor's words by index of the address list, low bits cleared.
struct sWords {
    std::map<int, ULONG> mByIndex;
    int mCount = 0;
    sWords(const std::vector<sFDSPWrite>& writes, const sCompressorParamAddressList& list)
    {
        for (const sFDSPWrite& w : writes)
            for (int i = 0; i < sCompressorParamAddressList::NUMBER_OF_ADDRESSES; ++i)
                if (w.mAddress == list.mAddresses[i]) {
                    mByIndex[i] = w.mWord;
                    ++mCount;
                }
    }
    bool Has(int i) const { return mByIndex.count(i) != 0; }
    ULONG operator[](int i) const { return mByIndex.count(i) ? mByIndex.at(i) : 0xDEADBEEF; }
};

struct sCompressorAt {
    sBlockFixture& f;
    cCompressorDriver mDriver;
    explicit sCompressorAt(sBlockFixture& fixture, UBYTE m = 0, bool reset = false, bool device = true)
        : f(fixture), mDriver(NAME, *f.mStorage, device ? &f.mMix : nullptr, f.mMix.GetCompressorParamAddressList(m),
                              f.mMix.GetCompSideChainPEQAddress(m), m, reset)
    {
    }
    cCompressor& C() { return *mDriver.GetCompressor(); }
    sWords Words() { return sWords(f.Writes(), *f.mMix.GetCompressorParamAddressList(0)); }
};

// The key filter's fresh status without its version byte: the tail of the
// compressor's blob.
QByteArray FreshKeyFilterStatus(sBlockFixture& f)
{
    cSideChainPEQDriver scf("SCF", 2, *f.mStorage, 1.0, 1.0 / 96000.0, 96000.0, 0x10000000, 0, nullptr, false);
    return f.Status(*scf.GetNetObject()).mid(1);
}

QByteArray DefaultHead(int type, int attack)
{
    QByteArray b;
    b += char(1);
    b += char(type);
    b += char(0);                                        // enable
    b += Word16(0) + Word16(0x8001) + char(0);           // wet, dry, parallel
    b += Word16(0xFA00) + Word16(attack) + Word16(31374) + Word16(20) + Word16(0) + char(0);
    b += QByteArray(4, 0) + Word16(0) + Word16(31374);   // states, depth, hold
    b += char(0) + Word16(47661) + Word16(33951) + char(0);
    b += Word16(0) + Word16(0) + char(0) + Word16(0) + Word16(27996);
    b += Word16(0) + char(0) + Word16(0) + Word16(0);
    b += Word16(0) + QByteArray(3, 0);
    return b;
}

} // namespace

class tst_Compressor : public QObject
{
    Q_OBJECT
private slots:
    void defaultsAndBlob();
    void driverWords_data();
    void driverWords();
    void typesAndDefaults();
    void parameterRules();
    void statusRecalls();
    void keyFilter();
    void withoutProcessor();
    void intermediateStereo();
};

void tst_Compressor::defaultsAndBlob()
{
    sBlockFixture f;
    const QByteArray tail = FreshKeyFilterStatus(f);
    QCOMPARE(tail.size(), 62);
    {
        sCompressorAt c(f);
        const QByteArray blob = f.Status(c.C());
        QCOMPARE(blob.size(), 116);
        QCOMPARE(blob, DefaultHead(1, 21823) + tail);

        // Method 12 informs every parameter; the range as 0 dB .. +18 dB.
        for (UWORD p = 0x1000; p <= 0x1026; ++p)
            if (p < 0x1023)
                f.Subscribe(c.C(), p);
        f.Subscribe(c.C(), 0x1026);
        f.mApp.mReceived.clear();
        f.Send(c.C(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
        QCOMPARE(int(f.mApp.mReceived.size()), 0x23 + 1);
        QCOMPARE(f.Informed(0x1005), QList<QByteArray>{Word16(0x8000) + Word16(0x9200) + char(0)});
        QCOMPARE(f.Informed(0x1021), QList<QByteArray>{Word16(GainToUWORD(-32767))});
        QCOMPARE(f.Informed(0x1026).value(0).size(), 62);
        f.SendWord(c.C(), 0x1000, GainToUWORD(-2560));
    }
    // Valid storage: applied silently, as stored.
    f.Reopen(false);
    FreshKeyFilterStatus(f);
    f.Writes();
    sCompressorAt c(f);
    QCOMPARE(c.C().GetThreshold(), SWORD(-2560));
    sWords w = c.Words();
    QCOMPARE(w[cCompressorDriver::THRESHOLD], cCompressorDriver::ThresholdWord(-2560) & ~0xFu);
}

void tst_Compressor::driverWords_data()
{
    QTest::addColumn<int>("parameter");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<ULONG>("word");
    const int RMS = 0x100;  // rows with this bit run on manual RMS, others on peak
    struct sRow {
        const char* mName;
        int mParameter;
        int mValue;
        int mIndex;
        ULONG mWord;
    };
    const sRow rows[] = {
        {"threshold -6 dB", 0x1000, GainToUWORD(-1536), cCompressorDriver::THRESHOLD, 0xFBD9D148},
        {"threshold 0 dB", 0x1000, 0x8000, cCompressorDriver::THRESHOLD, 0xFC8AA7F2},
        {"threshold -46 dB", 0x1000, GainToUWORD(-11776), cCompressorDriver::THRESHOLD, 0xF73EE4D9},
        {"threshold +18 dB", 0x1000, GainToUWORD(4608), cCompressorDriver::THRESHOLD, 0xFE9D2BF1},
        {"ratio 1", 0x1002, 0, cCompressorDriver::RATIO, 0},
        {"ratio 3", 0x1002, 20, cCompressorDriver::RATIO, 0xF5555556},
        {"ratio 60", 0x1002, 40, cCompressorDriver::RATIO, 0xF0444445},
        {"limit", 0x1002, 40, cCompressorDriver::GR_LIMIT, 0xF5A36C05},
        {"attack 4.6 ms", 0x1003, 21823, cCompressorDriver::ATTACK, 0x000943D8},
        {"attack 0.86 ms", 0x1003, 17471, cCompressorDriver::ATTACK, 0x00319061},
        {"attack 0", 0x1003, 0, cCompressorDriver::ATTACK, 0x10000000},
        {"exponential release", 0x1004 | RMS, 31374, cCompressorDriver::EXPONENTIAL_RELEASE, 0x00003B38},
        {"exponential release, linear off", 0x1004 | RMS, 31374, cCompressorDriver::LINEAR_RELEASE, 0},
        {"linear release", 0x1004, 31374, cCompressorDriver::LINEAR_RELEASE, 0x00000442},
        {"linear release, exponential off", 0x1004, 31374, cCompressorDriver::EXPONENTIAL_RELEASE, 0},
        {"linear release 0", 0x1004, 0, cCompressorDriver::LINEAR_RELEASE, 0x0126BB1C},
        {"soft knee 0", 0x1001, 1, cCompressorDriver::KNEE0, 0x00D783A0},
        {"soft knee 1", 0x1001, 1, cCompressorDriver::KNEE1, 0x0942CAE0},
        {"soft knee 2", 0x1001, 1, cCompressorDriver::KNEE2, 0x086C8200},
        {"hard knee 1", 0x1001 | RMS, 0, cCompressorDriver::KNEE1, 0x10000000},
    };
    for (const sRow& r : rows)
        QTest::newRow(r.mName) << r.mParameter << r.mValue << r.mIndex << r.mWord;
}

void tst_Compressor::driverWords()
{
    QFETCH(int, parameter);
    QFETCH(int, value);
    QFETCH(int, index);
    QFETCH(ULONG, word);
    sBlockFixture f;
    sCompressorAt c(f);
    if (!(parameter & 0x100))
        f.SendByte(c.C(), 0x1008, 0);
    // Hard knee needs a change to be written.
    if (parameter == (0x1001 | 0x100))
        f.SendByte(c.C(), 0x1001, 1);
    f.Writes();
    const UWORD p = UWORD(parameter & ~0x100);
    if (p == 0x1001)
        f.SendByte(c.C(), p, value);
    else
        f.SendWord(c.C(), p, UWORD(value));
    const std::vector<sFDSPWrite> writes = f.Writes();
    const sWords w(writes, *f.mMix.GetCompressorParamAddressList(0));
    QVERIFY(w.Has(index));
    QCOMPARE(w[index], word & ~0xFu);
    if (p == 0x1001) {
        // Knee words go out 0, 1, 2.
        const sCompressorParamAddressList& l = *f.mMix.GetCompressorParamAddressList(0);
        QCOMPARE(int(writes.size()), 3);
        QCOMPARE(int(writes[0].mAddress), int(l.mAddresses[cCompressorDriver::KNEE0]));
        QCOMPARE(int(writes[2].mAddress), int(l.mAddresses[cCompressorDriver::KNEE2]));
    }
}

void tst_Compressor::typesAndDefaults()
{
    sBlockFixture f;
    sCompressorAt c(f);
    f.SendWord(c.C(), 0x1000, GainToUWORD(-2560));
    f.SendWord(c.C(), 0x1002, 30);
    f.SendWord(c.C(), 0x1004, 30000);
    f.Writes();

    // RMS to peak keeps the settings and rewrites every word with the peak
    // detector words and the linear release.
    f.SendByte(c.C(), 0x1008, 0);
    sWords w = c.Words();
    QCOMPARE(w.mCount, 18);
    QCOMPARE(w[cCompressorDriver::RMS1], ULONG(0));
    QCOMPARE(w[cCompressorDriver::RMS2], ULONG(0));
    QCOMPARE(w[cCompressorDriver::EXPONENTIAL_RELEASE], ULONG(0));
    QCOMPARE(w[cCompressorDriver::LINEAR_RELEASE],
             cCompressorDriver::LinearReleaseWord(UWORDToTime(30000)) & ~0xFu);
    QCOMPARE(w[cCompressorDriver::THRESHOLD], cCompressorDriver::ThresholdWord(-2560) & ~0xFu);
    QCOMPARE(w[cCompressorDriver::PK_HOLD_DECAY], ULONG(0x0FF779C0));
    QCOMPARE(w[cCompressorDriver::HOLD], ULONG(0x900));
    QCOMPARE(c.C().GetRatio(), UWORD(30));
    f.SendByte(c.C(), 0x1008, 1);
    w = c.Words();
    QCOMPARE(w[cCompressorDriver::RMS1], ULONG(0xA0000));
    QCOMPARE(w[cCompressorDriver::RMS2], ULONG(0x90000));

    // Method 12 keeps the type; a reset returns to manual RMS.
    f.SendByte(c.C(), 0x1008, 0);
    f.Send(c.C(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    QCOMPARE(c.C().GetType(), ULONG(0));
    QCOMPARE(c.C().GetAttack(), UWORD(17471));
    QCOMPARE(c.C().GetThreshold(), SWORD(-1536));
    c.mDriver.Reset();
    QCOMPARE(c.C().GetType(), ULONG(1));
    QCOMPARE(c.C().GetAttack(), UWORD(21823));
}

void tst_Compressor::parameterRules()
{
    sBlockFixture f;
    sCompressorAt c(f);
    cProbeObject watcher("watcher", 4);
    for (UWORD p : {UWORD(0x1002), UWORD(0x1006), UWORD(0x1008)})
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, c.C().GetHandle(), 0, watcher.GetHandle(), p, p,
                                    0, 0));
    f.Writes();

    // +20 dB make-up: stored +18 dB, relayed as sent.
    f.SendWord(c.C(), 0x1006, GainToUWORD(5120));
    QCOMPARE(c.C().GetMakeupGain(), SWORD(4608));
    QCOMPARE(watcher.mReceived.back().GetDataBufferUWORD(0), GainToUWORD(5120));
    QCOMPARE(c.Words()[cCompressorDriver::MAKEUP1], COEFF_LOOKUP.GetCoeffS3d24(4608, false) & ~0xFu);

    // Ratio index 41: refused, neither stored, written nor relayed; the
    // sender is told the index that stands.
    watcher.mReceived.clear();
    f.mApp.mReceived.clear();
    {
        cRecordingLogger logger;
        f.SendWord(c.C(), 0x1002, 41);
        QVERIFY(logger.Contains("refused"));
    }
    QCOMPARE(c.C().GetRatio(), UWORD(20));
    QVERIFY(watcher.mReceived.empty());
    QVERIFY(f.Writes().empty());
    QCOMPARE(f.Informed(0x1002), QList<QByteArray>{Word16(20)});

    // Modelled types are refused, yet relayed; 10 and above traced twice.
    for (int type : {2, 9, 10}) {
        cRecordingLogger logger;
        watcher.mReceived.clear();
        f.SendByte(c.C(), 0x1008, type);
        QCOMPARE(c.C().GetType(), ULONG(1));
        QVERIFY(logger.Contains(qPrintable(QString("Cant SetCompressType: %1").arg(type))));
        QCOMPARE(logger.Contains("Unhandled Comp Type!"), type >= 10);
        QCOMPARE(int(watcher.mReceived.size()), 1);
        QVERIFY(f.Writes().empty());
    }
    // A model setting is relayed and not stored.
    const QByteArray before = f.Status(c.C());
    f.SendWord(c.C(), 0x100E, 1234);
    QCOMPARE(f.Status(c.C()), before);
}

void tst_Compressor::statusRecalls()
{
    sBlockFixture f;
    sCompressorAt c(f);
    for (UWORD p = 0x1000; p <= 0x1022; ++p)
        f.Subscribe(c.C(), p);
    f.Subscribe(c.C(), 0x1026);
    QByteArray blob = f.Status(c.C());
    f.Writes();

    // Identical: only the make-up range is informed, every word rewritten.
    f.mApp.mReceived.clear();
    f.Send(c.C(), M_ALL_SET_CURRENT_STORE, blob);
    QCOMPARE(int(f.mApp.mReceived.size()), 1);
    QCOMPARE(f.mApp.mReceived[0].mMethod, UWORD(0x1005));
    QCOMPARE(c.Words().mCount, 18);

    // Ratio 41 becomes 20; a model setting keeps its reset value; the
    // threshold is taken.
    QByteArray changed = blob;
    changed.replace(14, 2, Word16(41));
    changed.replace(25, 2, Word16(1000));
    changed.replace(8, 2, Word16(0xF600));
    changed.replace(16, 2, Word16(0x1400)); // +20 dB make-up
    f.SendWord(c.C(), 0x1002, 5);
    f.Send(c.C(), M_ALL_SET_CURRENT_STORE, changed);
    const QByteArray now = f.Status(c.C());
    QCOMPARE(BE16(now, 14), 20);
    QCOMPARE(BE16(now, 25), 31374);
    QCOMPARE(BE16(now, 8), 0xF600);
    QCOMPARE(BE16(now, 16), 4608);

    // Wrong version or a modelled type: nothing changes.
    f.Writes();
    const QByteArray wrongs[] = {QByteArray(1, 2) + blob.mid(1), blob.left(1) + char(5) + blob.mid(2)};
    for (const QByteArray& wrong : wrongs) {
        f.mApp.mReceived.clear();
        f.Send(c.C(), M_ALL_SET_CURRENT_STORE, wrong);
        QVERIFY(f.mApp.mReceived.empty());
        QVERIFY(f.Writes().empty());
        QCOMPARE(f.Status(c.C()), now);
    }

    // Method 14 while scene-safe changes nothing.
    c.mDriver.SetRecallFilter(true);
    f.Send(c.C(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, blob);
    QCOMPARE(f.Status(c.C()), now);
    c.mDriver.SetRecallFilter(false);
    f.Send(c.C(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, blob);
    QCOMPARE(f.Status(c.C()), blob);
}

void tst_Compressor::keyFilter()
{
    sBlockFixture f;
    sCompressorAt c(f);
    cProbeObject watcher("watcher", 4);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, c.C().GetHandle(), 0, watcher.GetHandle(), 0x1028,
                                0x1028, 0, 0));
    f.Subscribe(c.C(), 0x1028);
    f.Writes();
    watcher.mReceived.clear();

    // Unchanged band gain: silent. A change: the band record to everybody,
    // the sender included, and band 1's section at base + 5.
    f.SendWord(c.C(), 0x102A, GainToUWORD(c.C().GetSideChain()->mGains[1]));
    QVERIFY(watcher.mReceived.empty());
    f.mApp.mReceived.clear();
    f.SendWord(c.C(), 0x102A, GainToUWORD(-1536));
    QCOMPARE(f.Informed(0x1028).size(), 1);
    QCOMPARE(f.Informed(0x1028)[0].size(), 29);
    QCOMPARE(BE16(f.Informed(0x1028)[0], 0), int(GainToUWORD(-1536)));
    QCOMPARE(int(watcher.mReceived.size()), 1);
    const ULONG* k = c.C().GetSideChain()->mCoeffs + 5;
    const std::vector<SLONG> expected = {SLONG(k[0]), SLONG(k[1]), SLONG(k[2]), SLONG(k[3]), SLONG(k[4])};
    QCOMPARE(SectionAt(f.Writes(), f.mMix.GetCompSideChainPEQAddress(0) + 5), Written(expected));
}

void tst_Compressor::withoutProcessor()
{
    sBlockFixture f;
    sCompressorAt c(f, 0, false, false);
    f.SendWord(c.C(), 0x1000, GainToUWORD(-2560));
    f.SendByte(c.C(), 0x1007, 1);
    f.SendWord(c.C(), 0x102A, GainToUWORD(-1536));
    QVERIFY(f.Writes().empty());
    QCOMPARE(c.C().GetThreshold(), SWORD(-2560));
    QCOMPARE(BE16(f.Status(c.C()), 8), 0xF600);
}

void tst_Compressor::intermediateStereo()
{
    sBlockFixture f;
    cCompressorDriver left("Compressor, Zone 01", *f.mStorage, &f.mMix, f.mMix.GetCompressorParamAddressList(0),
                           f.mMix.GetCompSideChainPEQAddress(0), 0, false);
    cCompressorDriver right("Compressor, Zone 02", *f.mStorage, &f.mMix, f.mMix.GetCompressorParamAddressList(1),
                            f.mMix.GetCompSideChainPEQAddress(1), 1, false);
    cCompressorIntermediate inter("Compressor, Zone Channel 01 - Intermediate", "Compressor, Zone 01",
                                  "Compressor, Zone 02");
    sBlockFixture::Settle();
    cCompressor& l = *left.GetCompressor();
    cCompressor& r = *right.GetCompressor();
    for (UWORD p : {UWORD(0x1000), UWORD(0x1008), UWORD(0x1029)})
        f.Subscribe(inter, p);
    f.mApp.mReceived.clear();

    // Threshold from the application: both compressors.
    f.SendWord(inter, 0x1000, GainToUWORD(-2560));
    QCOMPARE(l.GetThreshold(), SWORD(-2560));
    QCOMPARE(r.GetThreshold(), SWORD(-2560));
    // A change on the right-hand compressor alone goes nowhere.
    f.SendWord(r, 0x1000, GainToUWORD(-3072));
    QCOMPARE(l.GetThreshold(), SWORD(-2560));
    QVERIFY(f.Informed(0x1000).isEmpty());

    // A key band gain reaches the left compressor; its band record comes
    // back and brings the right one to the same band; the application is
    // not told its own change again.
    f.SendWord(inter, 0x1029, GainToUWORD(-1536));
    QCOMPARE(l.GetSideChain()->mGains[0], SWORD(-1536));
    QCOMPARE(r.GetSideChain()->mGains[0], SWORD(-1536));
    QCOMPARE(r.GetSideChain()->mCoeffs[0], l.GetSideChain()->mCoeffs[0]);
    QVERIFY(f.Informed(0x1029).isEmpty());

    // A modelled type: cached and relayed, refused by both; a new
    // subscriber of the range gets that type's range.
    f.SendByte(inter, 0x1008, 9);
    QCOMPARE(l.GetType(), ULONG(1));
    QCOMPARE(r.GetType(), ULONG(1));
    cProbeObject other("other", 8);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, inter.GetHandle(), 0, other.GetHandle(), 0x1005, 0x1005,
                                0, 1));
    const cTBNetMessage& range = other.mReceived.back();
    QCOMPARE(range.GetLength(), UWORD(5));
    QCOMPARE(range.GetDataBufferUWORD(0), GainToUWORD(-1280));
    QCOMPARE(range.GetDataBufferUWORD(2), GainToUWORD(3840));
}

ZRM_TEST_GUILESS_MAIN(tst_Compressor)

} // namespace ZRM_TOPIC

#include "tst_compressor.moc"
