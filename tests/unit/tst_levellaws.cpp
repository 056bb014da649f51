// Pan, balance and fader laws; output socket polarity; the zero-dB mic pre.
#include "TBNetTestSupport.h"
#include "audio/cFaderLookup.h"
#include "audio/cOutputPolarity.h"
#include "audio/cPanLookup.h"
#include "audio/cZerodBInput.h"
#include "cNonVolatileStorageManager.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <cstring>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {

// One call seen by the mapper. The kind letter keeps the three groups apart, and the equality
// operator lets a whole vector of calls be compared at once.
struct sMapperCall {
    char mKind;
    int mOutput;
    bool mInverted;
    bool operator==(const sMapperCall& o) const
    {
        return mKind == o.mKind && mOutput == o.mOutput && mInverted == o.mInverted;
    }
};

// All three callbacks append to the same list, so a comparison checks the order of calls across
// the groups as well as their content.
class cRecordingMapper : public cOutputPolarityMapper
{
public:
    void NewLocalOutputPolarity(UBYTE o, bool i) override { mCalls.push_back({'L', o, i}); }
    void NewTandemPolarity(UBYTE o, bool i) override { mCalls.push_back({'T', o, i}); }
    void NewPortBPolarity(UBYTE o, bool i) override { mCalls.push_back({'P', o, i}); }
    std::vector<sMapperCall> mCalls;
};

// Builds a message whose payload is one byte per list element. An empty list gives a zero-length
// payload, which the refusal test depends on.
cTBNetMessage Write(UWORD destination, UWORD source, UWORD method, std::initializer_list<int> bytes)
{
    cTBNetMessage m(UWORD(bytes.size()));
    int i = 0;
    for (int b : bytes)
        m.SetDataBufferUBYTE(UBYTE(b), i++);
    m.mConnectionId = 0;
    m.mDestination = destination;
    m.mSource = source;
    m.mMethod = method;
    return m;
}

// Subscribes the probe to one parameter, then drops whatever the subscription itself delivered, so
// later counts cover only what the test provokes.
void SubscribeCleared(cNetObject& source, cProbeObject& probe, UWORD parameter)
{
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, source.GetHandle(), 0, probe.GetHandle(),
                                parameter, parameter, 0, 0));
    probe.mReceived.clear();
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name.
class tst_LevelLaws : public QObject
{
    Q_OBJECT
private slots:
    void panAndBalance_data();
    void panAndBalance();
    void faderTable();
    void polarityWrites();
    void polarityStatusAndReset();
    void zeroDbMicPre_data();
    void zeroDbMicPre();
};

void tst_LevelLaws::panAndBalance_data()
{
    QTest::addColumn<bool>("balance");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    // Gains are in 1/256 dB and 37 is the middle of 0 to 74. Pan centre therefore puts both sides
    // at -1024 / 256 = -4 dB, while balance centre leaves both at 0 dB.
    QTest::newRow("pan centre") << false << 37 << -1024 << -1024;
    QTest::newRow("pan hard left") << false << 0 << 0 << int(GAIN_OFF);
    QTest::newRow("pan hard right") << false << 74 << int(GAIN_OFF) << 0;
    QTest::newRow("balance centre") << true << 37 << 0 << 0;
    QTest::newRow("balance 40") << true << 40 << -85 << 0;
    QTest::newRow("balance 20") << true << 20 << 0 << -1920;
    QTest::newRow("balance 74") << true << 74 << int(GAIN_OFF) << 0;
    // The expected values are the seeds of the test body: a refused position must leave both
    // output gains untouched.
    QTest::newRow("balance 75 out of range") << true << 75 << 111 << 222;
}

void tst_LevelLaws::panAndBalance()
{
    QFETCH(bool, balance);
    QFETCH(int, position);
    QFETCH(int, left);
    QFETCH(int, right);
    cRecordingLogger logger;
    cPanLookup law;
    // The seeds match no in-range row, so a gain that was not written shows up as a failure.
    GAIN l = 111;
    GAIN r = 222;
    if (balance)
        law.GetBalanceGains(l, r, UBYTE(position));
    else
        law.GetPanGains(l, r, UBYTE(position));
    QCOMPARE(int(l), left);
    QCOMPARE(int(r), right);
    // Checks both directions: position 75 must be logged, and the valid positions must not be.
    QCOMPARE(logger.Contains("Value Out of Range = 75"), position == 75);
}

void tst_LevelLaws::faderTable()
{
    const UWORD* table = cFaderLookup::Table();
    // Pairs of position and level, with 0x8000 as 0 dB and 256 steps per dB. Position 255 holds
    // 35328, which is (35328 - 32768) / 256 = +10 dB.
    const int breakpoints[][2] = {{0, 0},      {1, 7424},   {2, 8856},   {8, 15104},
                                  {16, 19968}, {31, 22528}, {124, 30208}, {157, 31488},
                                  {196, 32768}, {231, 34048}, {232, 34167}, {255, 35328}};
    for (const auto& b : breakpoints)
        QCOMPARE(int(table[b[0]]), b[1]);
    // Strictly rising, so no two positions share a level and a level from the table leads back to
    // one position.
    for (int i = 1; i < cFaderLookup::TABLE_SIZE; ++i)
        QVERIFY(table[i] > table[i - 1]);

    // A lookup is made with its last position: 255 spans the whole law up
    // to +10 dB, 196 ends at 0 dB.
    const cFaderLookup full(255);
    QCOMPARE(full.mTable[254], UWORD(35277)); // +9.80 dB
    QCOMPARE(full.mTable[full.mLastIndex], UWORD(35328));
    QCOMPARE(full.GetIndex(0x8000), UBYTE(196));
    // A level above the table's end, here 0xFFFF against 35328, gives the last position.
    QCOMPARE(full.GetIndex(0xFFFF), UBYTE(255));
    const cFaderLookup toUnity(196);
    QCOMPARE(toUnity.mTable[toUnity.mLastIndex], UWORD(0x8000));
    // 0x8100 is +1 dB, a level the full law can reach, but this lookup stops at 196 and clamps
    // there.
    QCOMPARE(toUnity.GetIndex(0x8100), UBYTE(196));
}

void tst_LevelLaws::polarityWrites()
{
    cRegistryScope scope;
    QTemporaryDir dir;
    // The storage file lives in the temporary directory, which is declared earlier and so is
    // removed only after the storage object is gone.
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, true, false);
    cRecordingMapper mapper;
    cOutputPolarity polarity("Output Socket Polarity", storage, &mapper);
    cProbeObject probe("probe"), writer("writer");
    // A flag's method number is 4096 plus its index. Tandem flags start at index 12, so 4108 + 5
    // addresses flag 17, Tandem output 5.
    SubscribeCleared(polarity, probe, 4108 + 5);

    PostAndPoll(Write(polarity.GetHandle(), writer.GetHandle(), 4108 + 5, {1}));
    QVERIFY(polarity.GetFlag(12 + 5));
    // The mapper receives the output number within its group, 5, and not the flag index 17.
    QVERIFY(mapper.mCalls == (std::vector<sMapperCall>{{'T', 5, true}}));
    QCOMPARE(int(probe.mReceived.size()), 1);
    QCOMPARE(probe.mReceived[0].GetDataBufferUBYTE(0), UBYTE(1));

    // An empty write is refused: nothing stored, nothing passed on.
    cRecordingLogger logger;
    // 4236 - 4096 = 140, the first Port B flag, which follows 12 local and 128 Tandem flags.
    PostAndPoll(Write(polarity.GetHandle(), writer.GetHandle(), 4236, {}));
    QVERIFY(!polarity.GetFlag(140));
    QCOMPARE(int(mapper.mCalls.size()), 1);
    QVERIFY(logger.Contains("empty payload"));
}

void tst_LevelLaws::polarityStatusAndReset()
{
    cRegistryScope scope;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, true, false);
    cRecordingMapper mapper;
    cOutputPolarity polarity("Output Socket Polarity", storage, &mapper);
    cProbeObject client("client");

    cTBNetMessage get(0);
    get.mConnectionId = 0;
    get.mDestination = polarity.GetHandle();
    get.mSource = client.GetHandle();
    get.mMethod = M_ALL_GET_CURRENT_STORE;
    PostAndPoll(get);
    QCOMPARE(int(client.mReceived.size()), 1);
    QCOMPARE(client.mReceived[0].mMethod, UWORD(M_REPLY_OK));
    // One leading byte plus 12 local, 128 Tandem and 128 Port B flags makes 269.
    QCOMPARE(int(client.mReceived[0].GetLength()), 269);

    // Apply a blob with local 3 and Port B 127 inverted: only the two
    // changed flags reach the mapper.
    cTBNetMessage set(269);
    // Clears every flag byte first, so that only the bytes set below differ from the current
    // state.
    std::memset(set.GetDataBuffer(), 0, 269);
    set.SetDataBufferUBYTE(1, 0);
    set.SetDataBufferUBYTE(1, 1 + 3);
    // Flag f sits at byte 1 + f. Byte 268 is flag 267, and 267 - 140 gives Port B output 127.
    set.SetDataBufferUBYTE(1, 268);
    set.mConnectionId = 0;
    set.mDestination = polarity.GetHandle();
    set.mSource = client.GetHandle();
    set.mMethod = M_ALL_SET_CURRENT_STORE;
    PostAndPoll(set);
    QVERIFY(mapper.mCalls == (std::vector<sMapperCall>{{'L', 3, true}, {'P', 127, true}}));

    // Safe: method 14 leaves it alone. A short blob is refused.
    cRecordingLogger logger;
    polarity.SetRecallFilter(true);
    // The message is reused with local 3 now cleared, so the flag would drop if the recall were
    // applied despite the filter.
    set.SetDataBufferUBYTE(0, 1 + 3);
    set.mMethod = M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED;
    PostAndPoll(set);
    QVERIFY(polarity.GetFlag(3));
    // One byte short, and sent with the method the filter does not hold back, so the length alone
    // has to cause the refusal.
    set.SetLength(268);
    set.mMethod = M_ALL_SET_CURRENT_STORE;
    PostAndPoll(set);
    QVERIFY(polarity.GetFlag(3));
    QVERIFY(logger.Contains("268 bytes"));

    // Defaults: set local and Tandem flags cleared, every Port B flag passed on.
    mapper.mCalls.clear();
    cTBNetMessage reset(0);
    reset.mConnectionId = 0;
    reset.mDestination = polarity.GetHandle();
    reset.mSource = client.GetHandle();
    reset.mMethod = M_ALL_COPY_DEFAULT_TO_CURRENT_STORE;
    PostAndPoll(reset);
    // One call for local 3, the only local or Tandem flag that was set, plus all 128 Port B
    // outputs whether changed or not.
    QCOMPARE(int(mapper.mCalls.size()), 1 + 128);
    QVERIFY((mapper.mCalls[0] == sMapperCall{'L', 3, false}));
    QVERIFY(!polarity.GetFlag(3) && !polarity.GetFlag(267));
}

void tst_LevelLaws::zeroDbMicPre_data()
{
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("informed"); // empty: nothing informed
    QTest::newRow("phantom on answered off") << 4097 << QByteArray(1, 1) << QByteArray(1, 0);
    QTest::newRow("phantom off: nothing") << 4097 << QByteArray(1, 0) << QByteArray();
    // 0x9400 - 0x8000 = 5120, and 5120 / 256 = 20 dB. The explicit length 2 is needed because the
    // data contains a zero byte, where a plain string would end.
    QTest::newRow("gain answered +20 dB") << 4096 << QByteArray("\x80\x00", 2) << QByteArray("\x94\x00", 2);
    QTest::newRow("short gain refused") << 4096 << QByteArray(1, 0) << QByteArray();
}

void tst_LevelLaws::zeroDbMicPre()
{
    QFETCH(int, parameter);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, informed);
    cRegistryScope scope;
    cZerodBInput zero("Zero dB Mic-Pre");
    cProbeObject preamp("preamp"), writer("writer");
    // The preamp subscribes only to the row's parameter and is not the writer, so what it receives
    // comes through the inform list.
    SubscribeCleared(zero, preamp, UWORD(parameter));
    cTBNetMessage m(UWORD(written.size()));
    std::memcpy(m.GetDataBuffer(), written.constData(), size_t(written.size()));
    m.mConnectionId = 0;
    m.mDestination = zero.GetHandle();
    m.mSource = writer.GetHandle();
    m.mMethod = UWORD(parameter);
    PostAndPoll(m);
    if (informed.isEmpty()) {
        QVERIFY(preamp.mReceived.empty());
        // Leaves before the checks below, which index the first received message.
        return;
    }
    QCOMPARE(int(preamp.mReceived.size()), 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(preamp.mReceived[0].GetDataBuffer()),
                        preamp.mReceived[0].GetLength()),
             informed);
}

ZRM_TEST_GUILESS_MAIN(tst_LevelLaws)

} // namespace ZRM_TOPIC

#include "tst_levellaws.moc"
