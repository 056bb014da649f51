// Continuous controllers: polling and informing, the parameter handlers,
// sync-ups, posts to itself, the float and level-type conversions, delta
// generation and the link commands of the driver.
#include "TBNetTestSupport.h"
#include "cContinuousControllerWithDelta.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "TestMain.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <deque>

namespace ZRM_TOPIC
{

namespace {
// Plain members take the place of the hardware here. A test sets mValueNow, mTouchedNow or
// mDeltas, a tick makes the base class read them through the Read overrides, and changes come out
// as messages to subscribed probes. In the other direction a message ends in a Write override.
// Value writes land in the same mValueNow that is read back, so a written value looks like the
// current control position on the next poll.
class cTestDriver : public cContinuousControllerWithDeltaDriver
{
public:
    // The last base argument is false for a null name, which gives a driver without a net object.
    // Such a driver serves the pure conversion tests and needs no registry, but NetObject() must
    // not be used on it, so Subscribe() and Send() are ruled out.
    cTestDriver(const char* name, UWORD minimum, UWORD maximum, bool levelType = false)
        : cContinuousControllerWithDeltaDriver(name, minimum, maximum, levelType, name != nullptr)
    {
    }
    UBYTE ReadControllerTouched() override { return mTouchedNow; }
    UWORD ReadControllerValue() override { return mValueNow; }
    void WriteControllerValue(UWORD value) override { mValueNow = value; }
    // Hands out one queued step per call and 0 once the queue is empty, so the position of an
    // entry in mDeltas decides which read returns it.
    SWORD ReadControllerDelta() override
    {
        // Calling front() on an empty deque is undefined, and ticks go on reading after the queued
        // steps have run out.
        if (mDeltas.empty())
            return 0;
        const SWORD d = mDeltas.front();
        mDeltas.pop_front();
        return d;
    }
    // Written deltas go to a list of their own and not into mDeltas; otherwise a delta from the
    // network would be read back as a new movement.
    void WriteControllerDelta(SWORD delta) override { mDeltasWritten.push_back(delta); }
    // Answered from a member so that a test can switch one living driver between being polled on
    // each tick and on request.
    bool PolledOnRequestOnly() const override { return mOnRequest; }
    // A change the driver reports, as a driver polled on request makes them.
    void Move(UWORD value)
    {
        // The value is stored before the request, so the tick that answers the request finds the
        // new value.
        mValueNow = value;
        RequestNetObjectTick();
    }

    bool mOnRequest = false;
    UWORD mValueNow = 0;
    UBYTE mTouchedNow = 0;
    std::deque<SWORD> mDeltas;
    std::vector<SWORD> mDeltasWritten;
};

void Tick()
{
    // The tick is an ordinary message to the registry, sent from this thread. Tests look at the
    // probe as soon as this returns, so they count on the tick being handled inside the call.
    cTBNetMessage tick;
    tick.mConnectionId = LOCAL_CONNECTION;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    PostAndPoll(tick);
}

// The same number is used for the parameter on both sides, so the probe receives a change under
// the method the driver sent it with. Sync 1 also asks for the current state at once; the default
// 0 leaves the probe with later changes only.
void Subscribe(const cTestDriver& driver, const cProbeObject& probe, UWORD method, UBYTE sync = 0)
{
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, driver.NetObject()->GetHandle(), 0,
                                probe.GetHandle(), method, method, 0, sync));
}

// What reached probe on parameters, in order.
std::vector<cTBNetMessage> Parameters(const cProbeObject& probe)
{
    // The list covers everything since the probe was made and is not reset between calls. Tests
    // that look for new messages therefore compare sizes or take the last entry. Methods below
    // PARAMETER_BASE are left out because they are not parameter traffic.
    std::vector<cTBNetMessage> found;
    for (const auto& m : probe.mReceived)
        if (m.mMethod >= PARAMETER_BASE)
            found.push_back(m);
    return found;
}

void Send(const cTestDriver& driver, UWORD method, const std::vector<UBYTE>& payload)
{
    // The message is exactly as long as the payload, which lets the tests send lengths a handler
    // has to refuse, down to 0 bytes.
    cTBNetMessage m(UWORD(payload.size()));
    for (size_t i = 0; i < payload.size(); ++i)
        m.SetDataBufferUBYTE(payload[i], int(i));
    m.mConnectionId = LOCAL_CONNECTION;
    m.mDestination = driver.NetObject()->GetHandle();
    // With no valid source, no subscriber counts as the sender, so a probe that listens to the
    // parameter gets the message passed on.
    m.mSource = INVALID_HANDLE;
    m.mMethod = method;
    PostAndPoll(m);
}

// Puts the high byte first, the order in which the message buffer holds its words: 1000 (0x03E8)
// becomes 03 E8. Only the low 16 bits of each int are kept.
std::vector<UBYTE> Words(std::initializer_list<int> words)
{
    std::vector<UBYTE> bytes;
    for (int w : words) {
        bytes.push_back(UBYTE(w >> 8));
        bytes.push_back(UBYTE(w));
    }
    return bytes;
}
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. Where a test has a registry scope it is declared first, so it is
// destroyed last, after the drivers and probes registered in it. Since the class is declared in a
// source file, its moc output has to be included at the end of that file.
class tst_ContinuousController : public QObject
{
    Q_OBJECT
private slots:
    void firstTickInformsNothing();
    void valueAndTouchChangeInOneTick();
    void valueFromTheNetworkReachesDriverAndSubscribers();
    void rangeMessages_data();
    void rangeMessages();
    void shortPayloadsAreDropped_data();
    void shortPayloadsAreDropped();
    void touchedIsReadOnly();
    void syncUp_data();
    void syncUp();
    void postsAreClamped_data();
    void postsAreClamped();
    void floatConversions_data();
    void floatConversions();
    void levelTypeEncoding();
    void slowDeltaGeneration();
    void deltaFromTheNetworkReachesDriver();
    void linkOperationsQueueTheirCommands_data();
    void linkOperationsQueueTheirCommands();
    void rangeReadWhileAppliedOnTheSyscallThread();
    void reportedChangesAreReadOnRequestOnly();
    // A change no tick has read yet goes out before a link is removed (a
    // view hidden right after a control moved).
    void unlinkSendsTheChangeNotYetRead();
};

// The first tick only takes a baseline: the object stores 500 and the touch without telling
// anyone, though both probe subscriptions are in place. The second tick finds no difference. Only
// the step to 600 is a change, and since the touch stays at 1, a single message goes out.
void tst_ContinuousController::firstTickInformsNothing()
{
    cRegistryScope scope;
    cTestDriver driver("Fader", 0, 1000);
    driver.mValueNow = 500;
    driver.mTouchedNow = 1;
    cProbeObject probe("Probe", 8);
    Subscribe(driver, probe, 0x1000);
    Subscribe(driver, probe, 0x1001);
    Tick();
    QVERIFY(Parameters(probe).empty());
    QCOMPARE(driver.NetObject()->GetValue(), UWORD(500));
    Tick();
    QVERIFY(Parameters(probe).empty());

    driver.mValueNow = 600;
    Tick();
    const auto informed = Parameters(probe);
    QCOMPARE(informed.size(), size_t(1));
    QCOMPARE(informed[0].mMethod, UWORD(0x1000));
    QCOMPARE(informed[0].GetLength(), UWORD(2));
    QCOMPARE(informed[0].GetDataBufferUWORD(0), UWORD(600));
}

void tst_ContinuousController::valueAndTouchChangeInOneTick()
{
    cRegistryScope scope;
    cTestDriver driver("Fader", 0, 1000);
    cProbeObject probe("Probe", 8);
    // Subscribed in the reverse of the expected order, which shows that value before touch comes
    // from the object and not from the order of subscriptions.
    Subscribe(driver, probe, 0x1001);
    Subscribe(driver, probe, 0x1000);
    // Takes the baseline of 0 and untouched. Without this tick the next one would take 10 and 1 as
    // the baseline and inform nothing.
    Tick();
    driver.mValueNow = 10;
    driver.mTouchedNow = 1;
    Tick();
    const auto informed = Parameters(probe);
    QCOMPARE(informed.size(), size_t(2));
    QCOMPARE(informed[0].mMethod, UWORD(0x1000));
    QCOMPARE(informed[1].mMethod, UWORD(0x1001));
    QCOMPARE(informed[1].GetLength(), UWORD(1));
    QCOMPARE(informed[1].GetDataBufferUBYTE(0), UBYTE(1));
}

void tst_ContinuousController::valueFromTheNetworkReachesDriverAndSubscribers()
{
    cRegistryScope scope;
    cTestDriver driver("Fader", 0, 1000);
    cProbeObject probe("Probe", 8);
    cProbeObject other("Other", 8);
    Subscribe(driver, probe, 0x1000);
    Subscribe(driver, other, 0x1000);
    // From probe: passed on to the other subscriber only.
    cTBNetMessage m(2);
    m.SetDataBufferUWORD(700, 0);
    m.mConnectionId = LOCAL_CONNECTION;
    m.mDestination = driver.NetObject()->GetHandle();
    // Built by hand because Send() sets no valid source. Naming the probe as the source is what
    // keeps its own value from coming back to it, although it is subscribed.
    m.mSource = probe.GetHandle();
    m.mMethod = 0x1000;
    PostAndPoll(m);
    QCOMPARE(driver.mValueNow, UWORD(700));
    QCOMPARE(driver.NetObject()->GetValue(), UWORD(700));
    QVERIFY(Parameters(probe).empty());
    QCOMPARE(Parameters(other).size(), size_t(1));
}

// The payload is minimum, maximum, one level-type byte and an optional value word, which makes 5
// or 7 bytes. Without a value the current one is clamped into the new range: 50 becomes 100 in
// 100..200 but stays 50 in 0..200. With a value that one is clamped instead, so 300 becomes 200.
void tst_ContinuousController::rangeMessages_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("levelType");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expectedMinimum");
    QTest::addColumn<int>("expectedMaximum");
    QTest::addColumn<bool>("expectedLevelType");
    QTest::addColumn<int>("expectedValue");
    // Before each row: range 0..1000, value 50.
    QTest::newRow("5 bytes keep the clamped value") << 5 << 100 << 200 << 0 << 0 << 100 << 200 << false << 100;
    // 0xFF here and 1 further down both switch the level type on: any value but 0 counts as true.
    QTest::newRow("5 bytes, value inside") << 5 << 0 << 200 << 0xFF << 0 << 0 << 200 << true << 50;
    QTest::newRow("7 bytes take the value") << 7 << 100 << 200 << 0 << 150 << 100 << 200 << false << 150;
    QTest::newRow("7 bytes, value clamped") << 7 << 100 << 200 << 1 << 300 << 100 << 200 << true << 200;
    // The sixth byte is only half of a value word, so it is ignored and the current 50 is clamped
    // to 100.
    QTest::newRow("6 bytes are the 5-byte form") << 6 << 100 << 200 << 0 << 0 << 100 << 200 << false << 100;
    // A reversed range is refused as a whole: the old limits, the level type and the 50 stay, and
    // the 150 sent along is not taken either.
    QTest::newRow("maximum below minimum") << 7 << 200 << 100 << 0 << 150 << 0 << 1000 << false << 50;
}

void tst_ContinuousController::rangeMessages()
{
    QFETCH(int, length);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, levelType);
    QFETCH(int, value);
    QFETCH(int, expectedMinimum);
    QFETCH(int, expectedMaximum);
    QFETCH(bool, expectedLevelType);
    QFETCH(int, expectedValue);
    cRegistryScope scope;
    cRecordingLogger logger;
    cTestDriver driver("Fader", 0, 1000);
    cProbeObject probe("Probe", 8);
    Subscribe(driver, probe, 0x1002);
    // Sets the starting value of 50 through the network. The probe listens to 0x1002 only, so this
    // message does not add to the count checked below.
    Send(driver, 0x1000, Words({50}));

    std::vector<UBYTE> payload = Words({minimum, maximum});
    payload.push_back(UBYTE(levelType));
    const auto tail = Words({value});
    payload.insert(payload.end(), tail.begin(), tail.end());
    // The full 7 bytes are built first and then cut: a length of 5 removes the value, a length of
    // 6 leaves its high byte.
    payload.resize(size_t(length));
    Send(driver, 0x1002, payload);

    QCOMPARE(int(driver.GetMinimum()), expectedMinimum);
    QCOMPARE(int(driver.GetMaximum()), expectedMaximum);
    QCOMPARE(driver.IsLevelType(), expectedLevelType);
    QCOMPARE(int(driver.mValueNow), expectedValue);
    QCOMPARE(int(driver.NetObject()->GetValue()), expectedValue);
    // Passed on as it came, refused or not.
    const auto passed = Parameters(probe);
    QCOMPARE(passed.size(), size_t(1));
    QCOMPARE(int(passed[0].GetLength()), length);
    // Comparing with the condition checks both directions: the trace has to be there for a
    // reversed range and has to be absent for a valid one. The maximum comes first in the text.
    QCOMPARE(logger.Contains(QString("ControllerRangeUpper = %1, is lower than ControllerRangeLower = %2")
                                 .arg(maximum)
                                 .arg(minimum)
                                 .toStdString()),
             maximum < minimum);
}

// Each length is one byte short of what the parameter needs: 2 for a value, 5 for a range, 1 for
// the fader null and 2 for a delta.
void tst_ContinuousController::shortPayloadsAreDropped_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("length");
    QTest::newRow("value of 1 byte") << 0x1000 << 1;
    QTest::newRow("range of 4 bytes") << 0x1002 << 4;
    QTest::newRow("fader null of 0 bytes") << 0x1003 << 0;
    QTest::newRow("delta of 1 byte") << 0x1004 << 1;
}

void tst_ContinuousController::shortPayloadsAreDropped()
{
    QFETCH(int, method);
    QFETCH(int, length);
    cRegistryScope scope;
    cRecordingLogger logger;
    cTestDriver driver("Fader", 0, 1000);
    driver.mValueNow = 5;
    cProbeObject probe("Probe", 8);
    Subscribe(driver, probe, UWORD(method));
    // The filler is not 0, so a handler that read it in spite of the length would leave a visible
    // trace in the value, the fader null or the written deltas.
    Send(driver, UWORD(method), std::vector<UBYTE>(size_t(length), 0xAA));
    QVERIFY(Parameters(probe).empty());
    QCOMPARE(driver.mValueNow, UWORD(5));
    QCOMPARE(driver.GetMaximum(), UWORD(1000));
    QVERIFY(!driver.GetFaderNULL());
    QVERIFY(driver.mDeltasWritten.empty());
    QVERIFY(logger.Contains("dropped"));
}

// A touch comes from the driver alone. One that arrives as a message is logged and goes no
// further: the object keeps 0 and the subscriber hears nothing.
void tst_ContinuousController::touchedIsReadOnly()
{
    cRegistryScope scope;
    cRecordingLogger logger;
    cTestDriver driver("Fader", 0, 1000);
    cProbeObject probe("Probe", 8);
    Subscribe(driver, probe, 0x1001);
    Send(driver, 0x1001, {1});
    QVERIFY(logger.Contains("M_CONTINUOUS_CONTROLLER_TOUCHED - is read only"));
    QVERIFY(Parameters(probe).empty());
    QCOMPARE(driver.NetObject()->GetTouched(), UBYTE(0));

    // Any value but 0 sets the fader null, hence 2 rather than 1.
    Send(driver, 0x1003, {2});
    QVERIFY(driver.GetFaderNULL());
}

void tst_ContinuousController::syncUp_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("expected"); // empty: nothing sent
    // The expected bytes follow from the driver set up in the test: 400 is 0190, the range
    // 10..1000 is 000a 03e8, and the level type goes out as ff.
    QTest::newRow("value") << 0x1000 << QByteArray::fromHex("0190");
    QTest::newRow("touched") << 0x1001 << QByteArray::fromHex("01");
    QTest::newRow("range") << 0x1002 << QByteArray::fromHex("000a03e8ff");
    QTest::newRow("fader null") << 0x1003 << QByteArray();
    QTest::newRow("delta") << 0x1004 << QByteArray();
}

void tst_ContinuousController::syncUp()
{
    QFETCH(int, method);
    QFETCH(QByteArray, expected);
    cRegistryScope scope;
    cTestDriver driver("Fader", 10, 1000, true);
    driver.mValueNow = 400;
    driver.mTouchedNow = 1;
    // Brings 400 and the touch into the object before the probe subscribes, so what the probe
    // receives stems from the sync-up and not from a change.
    Tick();
    cProbeObject probe("Probe", 8);
    Subscribe(driver, probe, UWORD(method), 1);

    const auto sent = Parameters(probe);
    if (expected.isEmpty()) {
        QVERIFY(sent.empty()); // only the console trace of the net-object base
        return;
    }
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].mMethod, UWORD(method));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(sent[0].GetDataBuffer()), sent[0].GetLength()),
             expected);
}

// Rows without a range are clamped to the driver's own 10..1000 and leave the limit columns
// unused. Rows with a range are clamped to the range posted with the value: 50 becomes 40 in
// 20..40, although the driver's current range would allow it.
void tst_ContinuousController::postsAreClamped_data()
{
    QTest::addColumn<bool>("withRange");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expectedValue");
    QTest::addColumn<QString>("trace");
    QTest::newRow("value inside") << false << 0 << 0 << 300 << 300 << QString();
    QTest::newRow("value above") << false << 0 << 0 << 2000 << 1000 << "PostCCValue provided out of range value";
    QTest::newRow("value below") << false << 0 << 0 << 5 << 10 << "PostCCValue provided out of range value";
    QTest::newRow("range, value above") << true << 20 << 40 << 50 << 40 << "PostContinuousControllerRangeAndValue provided out of range";
    QTest::newRow("range, value below") << true << 20 << 40 << 5 << 20 << "PostContinuousControllerRangeAndValue provided out of range";
    QTest::newRow("range, value inside") << true << 20 << 40 << 30 << 30 << QString();
}

void tst_ContinuousController::postsAreClamped()
{
    QFETCH(bool, withRange);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(int, expectedValue);
    QFETCH(QString, trace);
    cRegistryScope scope;
    cRecordingLogger logger;
    cTestDriver driver("Fader", 10, 1000);
    if (withRange)
        driver.PostContinuousControllerRangeAndValue(UWORD(minimum), UWORD(maximum), UWORD(value));
    else
        driver.PostContinuousControllerValue(UWORD(value));
    // Nothing changes until delivery.
    QCOMPARE(driver.mValueNow, UWORD(0));
    // Posting only queues a message to the object itself. The range and the value are applied
    // here, on delivery.
    Poll();
    QCOMPARE(int(driver.mValueNow), expectedValue);
    if (withRange) {
        QCOMPARE(int(driver.GetMinimum()), minimum);
        QCOMPARE(int(driver.GetMaximum()), maximum);
    }
    // A value inside its range must leave no record at all, so any new trace on this path makes
    // these rows fail.
    if (trace.isEmpty())
        QVERIFY(logger.Records().empty());
    else
        QVERIFY(logger.Contains(trace.toStdString()));
}

// Each row checks both directions with inputs that do not depend on each other: in gives
// expectedWord, and word gives expectedFloat. For 100..300, 0.5 gives 100 + 0.5 * 200 = 200, and
// 250 gives (250 - 100) / 200 = 0.75.
void tst_ContinuousController::floatConversions_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("levelType");
    QTest::addColumn<float>("in");
    QTest::addColumn<int>("expectedWord");
    QTest::addColumn<int>("word");
    QTest::addColumn<float>("expectedFloat");
    const float nan = std::nanf("");
    QTest::newRow("plain middle") << 100 << 300 << false << 0.5f << 200 << 250 << 0.75f;
    QTest::newRow("plain clamped") << 100 << 300 << false << 1.5f << 300 << 50 << 0.0f;
    // NaN ends at the minimum. It fails every ordered comparison, so clamping needs care to catch
    // it before the conversion to an integer.
    QTest::newRow("plain negative and NaN") << 100 << 300 << false << nan << 100 << 400 << 1.0f;
    // 0.5 * 3 is 1.5 and has to give 2; cutting off the fraction would give 1.
    QTest::newRow("rounding") << 0 << 3 << false << 0.5f << 2 << 1 << 1.0f / 3.0f;
    // With equal limits there is nothing to divide by: any float gives the one possible word, and
    // the word gives 0.
    QTest::newRow("range 0") << 300 << 300 << false << 0.7f << 300 << 300 << 0.0f;
    QTest::newRow("range 0, level type") << 0 << 0 << true << 0.0f << 0 << 0 << 0.0f;
    QTest::newRow("level type off") << 0 << 200 << true << -1.0f << 0 << 0 << 0.0f;
    QTest::newRow("level type up") << 0 << 200 << true << 1.0f << 200 << 100 << 0.5f;
}

void tst_ContinuousController::floatConversions()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(bool, levelType);
    QFETCH(float, in);
    QFETCH(int, expectedWord);
    QFETCH(int, word);
    QFETCH(float, expectedFloat);
    // No name means no net object, so this runs without a registry scope.
    cTestDriver driver(nullptr, UWORD(minimum), UWORD(maximum), levelType);
    QCOMPARE(int(driver.GetUWORDForFloat(in)), expectedWord);
    // QCOMPARE allows floats a small relative tolerance, enough for the third in the rounding row.
    // An expected 0 has to be met exactly.
    QCOMPARE(driver.GetFloatForUWORD(UWORD(word)), expectedFloat);
}

// With the level type on, the minimum is encoded as 0 and 0 is decoded back to the minimum, here
// 0x0100. A value above it such as 0x0200 passes unchanged both ways. With the level type off,
// even the minimum and 0 stay as they are.
void tst_ContinuousController::levelTypeEncoding()
{
    cTestDriver level(nullptr, 0x0100, 0x1000, true);
    QCOMPARE(level.EncodeLevelTypeValue(0x0100), UWORD(0));
    QCOMPARE(level.DecodeLevelTypeValue(0), UWORD(0x0100));
    QCOMPARE(level.EncodeLevelTypeValue(0x0200), UWORD(0x0200));
    QCOMPARE(level.DecodeLevelTypeValue(0x0200), UWORD(0x0200));
    cTestDriver plain(nullptr, 0x0100, 0x1000, false);
    QCOMPARE(plain.EncodeLevelTypeValue(0x0100), UWORD(0x0100));
    QCOMPARE(plain.DecodeLevelTypeValue(0), UWORD(0));
}

void tst_ContinuousController::slowDeltaGeneration()
{
    cRegistryScope scope;
    cTestDriver driver("Encoder", 0, 1000);
    cProbeObject probe("Probe", 8);
    Subscribe(driver, probe, 0x1004);
    driver.UseSlowDeltaGeneration();
    // One entry is read per tick. In slow mode two reads are summed before anything goes out: 3 +
    // 0 is sent on tick 2 and 2 + 2 on tick 4.
    driver.mDeltas = {3, 0, 2, 2};
    std::vector<std::pair<int, SWORD>> informs;
    for (int tick = 1; tick <= 4; ++tick) {
        // The probe's list keeps growing, so the size before the tick marks where that tick's
        // messages begin. This ties each delta to its tick number.
        const size_t before = Parameters(probe).size();
        Tick();
        const auto after = Parameters(probe);
        for (size_t i = before; i < after.size(); ++i)
            informs.emplace_back(tick, after[i].GetDataBufferSWORD(0));
    }
    QCOMPARE(informs, (std::vector<std::pair<int, SWORD>>{{2, 3}, {4, 4}}));

    // Without a net object there is nothing to switch to slow generation; the call has to log that
    // and return.
    cTestDriver withoutObject(nullptr, 0, 10);
    cRecordingLogger logger;
    withoutObject.UseSlowDeltaGeneration();
    QVERIFY(logger.Contains("Audio object not created!"));
}

void tst_ContinuousController::deltaFromTheNetworkReachesDriver()
{
    cRegistryScope scope;
    cTestDriver driver("Encoder", 0, 1000);
    cProbeObject probe("Probe", 8);
    Subscribe(driver, probe, 0x1004);
    // 0xFFFE is -2 as a signed word, which shows that the sign survives the way to the driver. The
    // delta is also passed on to the subscriber.
    Send(driver, 0x1004, Words({0xFFFE}));
    QCOMPARE(driver.mDeltasWritten, std::vector<SWORD>({-2}));
    QCOMPARE(Parameters(probe).size(), size_t(1));
}

// The plain operations make the other object the source and the driver the destination; the
// reverse ones swap the two. The driver's end is 0x1000 for the value, 0x1002 for the range and
// 0x1004 for the delta. Only the delta link asks for no sync, which fits a parameter that sends
// nothing on a sync-up.
void tst_ContinuousController::linkOperationsQueueTheirCommands_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("bidirectional");
    QTest::addColumn<QString>("sourcePath");
    QTest::addColumn<int>("sourceParameter");
    QTest::addColumn<QString>("destinationPath");
    QTest::addColumn<int>("destinationParameter");
    QTest::addColumn<bool>("sync");
    QTest::newRow("Link") << "Link" << true << "Mixer" << 0x1010 << "Fader" << 0x1000 << true;
    // The range operations take no direction argument and always queue a one-way link, so their
    // rows say false.
    QTest::newRow("ReverseLink") << "ReverseLink" << false << "Fader" << 0x1000 << "Mixer" << 0x1010 << true;
    QTest::newRow("LinkRange") << "LinkRange" << false << "Mixer" << 0x1010 << "Fader" << 0x1002 << true;
    QTest::newRow("ReverseLinkRange") << "ReverseLinkRange" << false << "Fader" << 0x1002 << "Mixer" << 0x1010 << true;
    QTest::newRow("ReverseLinkDelta") << "ReverseLinkDelta" << true << "Fader" << 0x1004 << "Mixer" << 0x1010 << false;
}

void tst_ContinuousController::linkOperationsQueueTheirCommands()
{
    QFETCH(QString, operation);
    QFETCH(bool, bidirectional);
    QFETCH(QString, sourcePath);
    QFETCH(int, sourceParameter);
    QFETCH(QString, destinationPath);
    QFETCH(int, destinationParameter);
    QFETCH(bool, sync);
    cRegistryScope scope(true);
    cTestDriver driver("Fader", 0, 1000);
    if (operation == "Link")
        driver.Link("Mixer", 0x1010, 1, bidirectional);
    else if (operation == "ReverseLink")
        driver.ReverseLink("Mixer", 0x1010, 1, bidirectional);
    else if (operation == "LinkRange")
        driver.LinkRange("Mixer", 0x1010, 1);
    else if (operation == "ReverseLinkRange")
        driver.ReverseLinkRange("Mixer", 0x1010, 1);
    else
        driver.ReverseLinkDelta("Mixer", 0x1010, 1, bidirectional);

    // Read without polling first, while the command is still at the head of the queue. The 1
    // passed as the third argument above is what mRemove shows.
    const sParameterLinkingCommand head = gSystemBuilder->GetHead();
    QCOMPARE(QString(head.mSourcePath), sourcePath);
    QCOMPARE(int(head.mSourceParameter), sourceParameter);
    QCOMPARE(QString(head.mDestinationPath), destinationPath);
    QCOMPARE(int(head.mDestinationParameter), destinationParameter);
    QCOMPARE(head.mSync, sync);
    QCOMPARE(head.mRemove, true);
    QCOMPARE(head.mBidirect, bidirectional);
    QCOMPARE(head.mDataGram, false);
}

// Range messages applied on the syscall thread while this thread reads the
// range and posts values: every read is one whole range (never an old
// minimum with a new maximum), and the run is clean under TSan.
void tst_ContinuousController::rangeReadWhileAppliedOnTheSyscallThread()
{
    constexpr int MESSAGES = 4000;
    cRuntimeScope runtime;
    // On the heap so that it can be deleted at a chosen moment, under the poll lock and while the
    // runtime still exists.
    auto* driver = new cTestDriver("Fader", 0, 1000);
    const UWORD handle = driver->NetObject()->GetHandle();
    runtime.Start(false);

    int torn = 0;
    for (int i = 0; i < MESSAGES; ++i) {
        // The two ranges differ in both limits and in the level type, so any mixture shows: 300
        // with 200, for example, fits none of the accepted combinations. The starting 0..1000 is
        // accepted too, since early reads can come before the first delivery.
        const bool odd = (i & 1) != 0;
        cTBNetMessage range(5);
        range.SetDataBufferUWORD(odd ? 300 : 100, 0);
        range.SetDataBufferUWORD(odd ? 900 : 200, 2);
        range.SetDataBufferUBYTE(odd ? 0xFF : 0, 4);
        range.mConnectionId = LOCAL_CONNECTION;
        range.mDestination = handle;
        range.mSource = INVALID_HANDLE;
        range.mMethod = M_CONTINUOUS_CONTROLLER_RANGE;
        SyscallSendMessage(range);

        // One snapshot returns all fields together. Calling GetMinimum() and then GetMaximum()
        // would leave a gap in which the other thread could apply a message.
        const cContinuousControllerDriver::sRange seen = driver->GetRangeSnapshot();
        const bool whole = (seen.mMinimum == 0 && seen.mMaximum == 1000 && !seen.mLevelType)
                           || (seen.mMinimum == 100 && seen.mMaximum == 200 && !seen.mLevelType)
                           || (seen.mMinimum == 300 && seen.mMaximum == 900 && seen.mLevelType);
        // The stored width must belong to the same snapshot as the limits: 100 for 100..200 and
        // 600 for 300..900.
        if (!whole || seen.mRange != UWORD(seen.mMaximum - seen.mMinimum))
            ++torn;
        (void)driver->GetFloatForUWORD(500);
        // Posting clamps on this thread (and traces a value outside).
        if (i % 100 == 0)
            driver->PostContinuousControllerValue(150);
    }
    // Waits until the queue is empty, for up to a minute. An empty queue does not yet mean that
    // the last message has been fully handled.
    QTRY_COMPARE_WITH_TIMEOUT(SyscallGetNumberOfMessagesInBuffer(), ULONG(0), 60000);
    QCOMPARE(torn, 0);

    // The lock waits for the delivery in hand: the last range stands.
    cSyscallPollLocker lock;
    // The last message has i = 3999, which is odd, so 300..900 with the level type on must remain.
    // The value posts in between do not touch the range.
    QCOMPARE(int(driver->GetMinimum()), 300);
    QCOMPARE(int(driver->GetMaximum()), 900);
    QVERIFY(driver->IsLevelType());
    // Deleted while the lock still keeps the syscall thread from delivering to the object. The
    // lock is then released before the runtime scope ends, as it was declared later.
    delete driver;
}

// A driver that reports its changes is read on the tick after one only:
// the object leaves the walk once its baseline is taken, a reported change
// goes out on the next tick, an unreported one is never read, a message puts
// the object back for a tick, and a request left queued by an object taken
// down is dropped with it.
void tst_ContinuousController::unlinkSendsTheChangeNotYetRead()
{
    cRegistryScope scope;
    cTestDriver driver("Fader", 0, 1000);
    cProbeObject probe("Probe", 8);
    Subscribe(driver, probe, 0x1000);
    Tick();
    driver.mValueNow = 650;
    // The 650 is in the driver but no tick has read it. Handling the removal has to read and
    // inform it while the subscription still exists; afterwards the probe would be left with the
    // old value for good.
    driver.Link("Probe", 0x1000, 1, true);
    Poll();
    const auto informed = Parameters(probe);
    QCOMPARE(informed.size(), size_t(1));
    QCOMPARE(informed[0].GetDataBufferUWORD(0), UWORD(650));
    // Nothing new: a removal sends nothing.
    driver.Link("Probe", 0x1000, 1, true);
    Poll();
    QCOMPARE(Parameters(probe).size(), size_t(1));
}

// The size of the tick walk shows whether the object is being polled. The count with the driver in
// it is taken before the first tick, and later checks are relative to it, so other objects in the
// walk do not matter. After each reported change or message the object is read for one tick and
// leaves again.
void tst_ContinuousController::reportedChangesAreReadOnRequestOnly()
{
    cRegistryScope scope;
    auto* driver = new cTestDriver("Fader", 0, 1000);
    driver->mOnRequest = true;
    cProbeObject probe("Probe", 8);
    Subscribe(*driver, probe, 0x1000);
    auto walk = []() { return gRegistryRouter->GetNumberOfObjectsInTickWalk(); };
    const size_t polled = walk();
    Tick();
    QCOMPARE(walk(), polled - 1);

    // Set directly and not through Move(), so no request is made. The tick passes the object by,
    // and it keeps the 0 of its baseline.
    driver->mValueNow = 600;
    Tick();
    QVERIFY(Parameters(probe).empty());
    QCOMPARE(driver->NetObject()->GetValue(), UWORD(0));

    driver->Move(700);
    QCOMPARE(walk(), polled - 1); // joins at the start of the next tick
    Tick();
    auto informed = Parameters(probe);
    QCOMPARE(informed.size(), size_t(1));
    QCOMPARE(informed[0].GetDataBufferUWORD(0), UWORD(700));
    QCOMPARE(walk(), polled - 1);

    // Polled again after a message: a driver that keeps a value of its own
    // other than the one written has it informed.
    Send(*driver, 0x1003, {1});
    driver->mValueNow = 450;
    Tick();
    informed = Parameters(probe);
    QCOMPARE(informed.back().mMethod, UWORD(0x1000));
    QCOMPARE(informed.back().GetDataBufferUWORD(0), UWORD(450));
    QCOMPARE(walk(), polled - 1);

    // The same driver polled every tick stays in the walk.
    driver->mOnRequest = false;
    // Changing the flag alone would not bring the object back, as it is outside the walk and
    // nobody asks it. The request lets it join, and two ticks then show that it stays.
    driver->Move(300);
    Tick();
    Tick();
    QCOMPARE(walk(), polled);
    // The flag is looked at again on the tick, so the object leaves the walk without any further
    // request.
    driver->mOnRequest = true;
    Tick();
    QCOMPARE(walk(), polled - 1);

    // Leaves a request waiting on purpose. The object is deleted before the tick that would have
    // served it.
    driver->Move(200);
    {
        // Keeps message delivery out while the object is taken down.
        cSyscallPollLocker lock;
        delete driver;
    }
    // The tick must drop the waiting request without touching the deleted object. The count stays
    // at one below the start, because the driver had already left the walk before it was deleted.
    Tick();
    QCOMPARE(walk(), polled - 1);
}

ZRM_TEST_GUILESS_MAIN(tst_ContinuousController)

} // namespace ZRM_TOPIC

#include "tst_continuouscontroller.moc"
