// Switches, LEDs, meters with their ballistics, and multi-controllers.
#include "TBNetTestSupport.h"
#include "cLEDObject.h"
#include "cMeterNet.h"
#include "cMultiContinuousControllerDriverBase.h"
#include "cRegistryRouter.h"
#include "cSwitchObject.h"
#include "cSystemBuilder.h"
#include "TestMain.h"

#include <QtTest>

#include <deque>

namespace ZRM_TOPIC
{

namespace {
// Works the control drivers through messages and checks them from three sides: the hook calls that
// a recording subclass collects, the value held by the net object, and the parameters informed to
// a probe. Tests open a registry scope, create the objects, link the probe where informs matter,
// and then act through Send or Tick. Both helpers deliver before they return, so results are read
// on the very next line. Nothing is polled in the background, so a switch or rotary is read only
// when a test sends the tick or a syncing link.
class cTestSwitch : public cSwitchBaseDriver
{
public:
    cTestSwitch(const char* name, bool scanForTick)
        : cSwitchBaseDriver(name, scanForTick)
    {
    }
    UBYTE ReadSwitch() override { return mState; }
    void WriteSwitch(UBYTE value) override { mWritten.push_back(value); }
    void WriteSwitchDelta(SWORD delta) override { mDeltas.push_back(delta); }
    UBYTE mState = 0;
    std::vector<UBYTE> mWritten;
    std::vector<SWORD> mDeltas;
};

class cTestLED : public cLEDBaseDriver
{
public:
    explicit cTestLED(const char* name)
        : cLEDBaseDriver(name)
    {
    }
    void WriteLed(UBYTE state) override { mWritten.push_back(state); }
    std::vector<UBYTE> mWritten;
};

class cTestMeter : public cMeterDisplayDriverBase
{
public:
    cTestMeter(SWORD attack, SWORD decay, bool peakHold, UBYTE count)
        : cMeterDisplayDriverBase("Meter", attack, decay, peakHold, count)
    {
    }
    void NewMeterValueLog(SWORD level, SWORD peak) override { mShown.emplace_back(level, peak); }
    void WriteMeterFlag(bool flag) override { mFlags.push_back(flag); }
    // Runs the base handling first and records afterwards, so the entry in mAttackSet adds to the
    // normal behaviour instead of replacing it. The record shows whether a new step came through
    // this hook, which a step set directly on the net object does not.
    void AttackStepSet(SWORD step) override
    {
        cMeterDisplayDriverBase::AttackStepSet(step);
        mAttackSet.push_back(step);
    }
    // Level and peak of each display call, in order. They are widened to int so they compare
    // directly with the int columns of the data tables.
    std::vector<std::pair<int, int>> mShown;
    std::vector<bool> mFlags;
    std::vector<SWORD> mAttackSet;
};

class cTestMulti : public cMultiContinuousControllerDriverBase
{
public:
    // The base is told of two children, and both slots are filled here with the index each child
    // is given. The selected number refers to that index, so slot and index have to stay equal.
    cTestMulti()
        : cMultiContinuousControllerDriverBase("Multi", 2, "Selector")
    {
        mChildren[0] = new cMultiCCDriverChild(this, 0, "Multi Child 0");
        mChildren[1] = new cMultiCCDriverChild(this, 1, "Multi Child 1");
    }
    // Hands out one queued movement per call and 0 once the queue is empty, so a test that queues
    // two deltas needs two ticks to use them up.
    SBYTE ReadRotaryDelta() override
    {
        if (mDeltas.empty())
            return 0;
        const SBYTE d = mDeltas.front();
        mDeltas.pop_front();
        return d;
    }
    cMultiCCDriverChild* Child(int i) { return mChildren[i]; }
    std::deque<SBYTE> mDeltas;
};

// A tick is an ordinary message to the registry on the local connection. One call stands for one
// scan of the polled drivers, which lets a test count scans exactly.
void Tick()
{
    cTBNetMessage tick;
    tick.mConnectionId = LOCAL_CONNECTION;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    PostAndPoll(tick);
}

// Method is passed twice: as the number under which the probe receives the value and as the
// parameter observed on the object. The final 0 asks for no initial value, so whatever the probe
// gets later comes from a change and not from the linking.
void Subscribe(const cNetObject& object, const cProbeObject& probe, UWORD method)
{
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, object.GetHandle(), 0,
                                probe.GetHandle(), method, method, 0, 0));
}

// The message is exactly as long as the payload, so an empty or short array really arrives as a
// short message. That is what the dropped-payload checks rely on.
void Send(const cNetObject& object, UWORD method, const QByteArray& payload)
{
    cTBNetMessage m(UWORD(payload.size()));
    for (int i = 0; i < payload.size(); ++i)
        m.SetDataBufferUBYTE(UBYTE(payload[i]), i);
    m.mConnectionId = LOCAL_CONNECTION;
    m.mDestination = object.GetHandle();
    m.mSource = INVALID_HANDLE;
    m.mMethod = method;
    PostAndPoll(m);
}

// Builds the three-byte level payload: a big-endian signed word and the reset byte. For example
// -1000 becomes the hex digits fc18 and then 00 or 01. The padding to four digits matters for
// small values: 100 is only 64 in hex and would otherwise give a single byte.
QByteArray Level(int level, bool reset = false)
{
    QByteArray payload = QByteArray::fromHex(QByteArray::number(UWORD(SWORD(level)), 16).rightJustified(4, '0'));
    payload.append(char(reset ? 1 : 0));
    return payload;
}

// The probe also records messages below PARAMETER_BASE, which would upset the counts, so only
// parameters are copied out, in order of arrival. Later calls return the earlier ones too, as the
// probe is not emptied.
std::vector<cTBNetMessage> Parameters(const cProbeObject& probe)
{
    std::vector<cTBNetMessage> found;
    for (const auto& m : probe.mReceived)
        if (m.mMethod >= PARAMETER_BASE)
            found.push_back(m);
    return found;
}
} // namespace

class tst_ControlObjects : public QObject
{
    Q_OBJECT
private slots:
    void switchPollsAndInformsChanges();
    void switchStateAndDeltaFromTheNetwork();
    void switchSyncUpReadsAnUnpolledSwitch();
    void switchLinkArguments();
    void ledPassesChangesOnAndWritesEveryState();
    void meterBallistics_data();
    void meterBallistics();
    void meterStepsArriveAsGainWords();
    void meterShortPayloadsAreDropped_data();
    void meterShortPayloadsAreDropped();
    void multiControllerScaleFactor_data();
    void multiControllerScaleFactor();
    void multiControllerRotaryMovesOnlySelectedEnabledChild();
};

void tst_ControlObjects::switchPollsAndInformsChanges()
{
    // Declared first and therefore destroyed last, so the scope outlives the driver and the probe
    // created after it. The other tests keep the same order.
    cRegistryScope scope;
    cTestSwitch sw("Switch", true);
    sw.mState = 1;
    cProbeObject probe("Probe", 4);
    Subscribe(*sw.NetObject(), probe, 0x1000);
    Tick();
    // The first scan only takes the starting state. The switch already reads 1 here, yet
    // subscribers hear nothing until a later scan differs from that reading.
    QVERIFY(Parameters(probe).empty());
    Tick();
    QVERIFY(Parameters(probe).empty());
    sw.mState = 0;
    Tick();
    const auto informed = Parameters(probe);
    QCOMPARE(informed.size(), size_t(1));
    QCOMPARE(informed[0].GetLength(), UWORD(1));
    QCOMPARE(informed[0].GetDataBufferUBYTE(0), UBYTE(0));
}

void tst_ControlObjects::switchStateAndDeltaFromTheNetwork()
{
    cRegistryScope scope;
    cRecordingLogger logger;
    cTestSwitch sw("Switch", true);
    cProbeObject probe("Probe", 4);
    Subscribe(*sw.NetObject(), probe, 0x1000);
    Subscribe(*sw.NetObject(), probe, 0x1001);
    Send(*sw.NetObject(), 0x1000, QByteArray::fromHex("01"));
    QCOMPARE(sw.mWritten, std::vector<UBYTE>({1}));
    QCOMPARE(sw.NetObject()->GetValue(), UBYTE(1));
    QCOMPARE(Parameters(probe).size(), size_t(1));

    // fffd is -3 as a signed word. A delta reaches the driver only: it is neither informed nor
    // added to the value, so the inform count stays at 1 and the value at 1.
    Send(*sw.NetObject(), 0x1001, QByteArray::fromHex("fffd"));
    QCOMPARE(sw.mDeltas, std::vector<SWORD>({-3}));
    QCOMPARE(Parameters(probe).size(), size_t(1));
    QCOMPARE(sw.NetObject()->GetValue(), UBYTE(1));

    // Short ones are dropped.
    Send(*sw.NetObject(), 0x1000, QByteArray());
    // A state needs one byte and a delta two. The empty state before and this single byte each log
    // one drop and leave the driver untouched.
    Send(*sw.NetObject(), 0x1001, QByteArray::fromHex("ff"));
    QCOMPARE(sw.mWritten.size(), size_t(1));
    QCOMPARE(sw.mDeltas.size(), size_t(1));
    QCOMPARE(logger.Count("dropped"), 2);
}

void tst_ControlObjects::switchSyncUpReadsAnUnpolledSwitch()
{
    cRegistryScope scope;
    cRecordingLogger logger;
    cTestSwitch sw("Switch", false);
    sw.mState = 3;
    cProbeObject probe("Probe", 4);
    // The final 1 asks for the current value at once. This switch is not scanned, so the 3 can
    // only come from reading the driver while the link is made. It arrives as 0x1002, the number
    // the probe asked for, and not as the switch's own 0x1000.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, sw.NetObject()->GetHandle(), 0,
                                probe.GetHandle(), 0x1002, 0x1000, 0, 1));
    auto sent = Parameters(probe);
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].mMethod, UWORD(0x1002));
    QCOMPARE(sent[0].GetDataBufferUBYTE(0), UBYTE(3));

    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, sw.NetObject()->GetHandle(), 0,
                                probe.GetHandle(), 0x1003, 0x1001, 0, 1));
    // A delta has no current value to send. The sync request for 0x1001 is logged and the probe
    // still holds just the one earlier parameter.
    QCOMPARE(Parameters(probe).size(), size_t(1));
    QVERIFY(logger.Contains("Method undefined at this level"));
}

void tst_ControlObjects::switchLinkArguments()
{
    cRegistryScope scope(true);
    cTestSwitch sw("Switch", true);
    // The named object becomes the source and the switch's own state, 0x1000, the destination. The
    // three trailing arguments come out as remove, sync and bidirectional, which is why they are
    // given different values where possible. The command is inspected in the builder's queue
    // before anything is polled.
    sw.Link("Mixer", 0x1010, 1, 0, true);
    const sParameterLinkingCommand head = gSystemBuilder->GetHead();
    QCOMPARE(QString(head.mSourcePath), QString("Mixer"));
    QCOMPARE(head.mSourceParameter, UWORD(0x1010));
    QCOMPARE(QString(head.mDestinationPath), QString("Switch"));
    QCOMPARE(head.mDestinationParameter, UWORD(0x1000));
    QCOMPARE(head.mRemove, true);
    QCOMPARE(head.mSync, false);
    QCOMPARE(head.mBidirect, true);
}

void tst_ControlObjects::ledPassesChangesOnAndWritesEveryState()
{
    cRegistryScope scope;
    cRecordingLogger logger;
    cTestLED led("LED");
    cProbeObject probe("Probe", 4);
    Subscribe(*led.NetObject(), probe, 0x1000);
    Send(*led.NetObject(), 0x1000, QByteArray::fromHex("01"));
    Send(*led.NetObject(), 0x1000, QByteArray::fromHex("01"));
    Send(*led.NetObject(), 0x1000, QByteArray());
    // The repeated 1 is written to the LED again but informed only once: the driver gets every
    // valid state, subscribers only changes. The empty payload reaches neither.
    QCOMPARE(led.mWritten, std::vector<UBYTE>({1, 1}));
    QCOMPARE(Parameters(probe).size(), size_t(1));
    QCOMPARE(led.NetObject()->GetState(), UBYTE(1));
    QVERIFY(logger.Contains("dropped"));

    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, led.NetObject()->GetHandle(), 0,
                                probe.GetHandle(), 0x1001, 0x1000, 0, 1));
    const auto sent = Parameters(probe);
    QCOMPARE(sent.size(), size_t(2));
    QCOMPARE(sent[1].mMethod, UWORD(0x1001));
    QCOMPARE(sent[1].GetDataBufferUBYTE(0), UBYTE(1));
}

void tst_ControlObjects::meterBallistics_data()
{
    QTest::addColumn<int>("attack");
    QTest::addColumn<int>("decay");
    QTest::addColumn<bool>("peakHold");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("resetAt"); // update carrying the reset byte, -1 none
    QTest::addColumn<QVector<int>>("updates");
    QTest::addColumn<QVector<int>>("levels");
    QTest::addColumn<QVector<int>>("peaks");
    QTest::newRow("first update resets")
        << 0x0300 << -0x0100 << false << 0 << -1 << QVector<int>{-1000} << QVector<int>{-1000}
        << QVector<int>{-1000};
    // A step of 0x0300 is 768, so the level climbs -2560, -1792, -1024, -256 and then stops on the
    // target. Without peak hold the peak simply equals the level.
    QTest::newRow("attack 3 dB")
        << 0x0300 << -0x7FFF << false << 0 << -1 << QVector<int>{-2560, -256, -256, -256}
        << QVector<int>{-2560, -1792, -1024, -256} << QVector<int>{-2560, -1792, -1024, -256};
    // 0x7FFF as attack, or -0x7FFF as decay in the next row, takes the level to the target in one
    // update.
    QTest::newRow("rise at once")
        << 0x7FFF << -0x0100 << false << 0 << -1 << QVector<int>{-5000, 100}
        << QVector<int>{-5000, 100} << QVector<int>{-5000, 100};
    QTest::newRow("fall at once")
        << 0x0300 << -0x7FFF << false << 0 << -1 << QVector<int>{-256, -5000}
        << QVector<int>{-256, -5000} << QVector<int>{-256, -5000};
    QTest::newRow("decay step")
        << 0x0300 << -0x0200 << false << 0 << -1 << QVector<int>{-256, -5000, -5000}
        << QVector<int>{-256, -768, -1280} << QVector<int>{-256, -768, -1280};
    // The second update is still limited by the attack of 256, giving -744. The third carries the
    // reset byte and lands on -3000 directly, although the decay of -256 would only have reached
    // -1000.
    QTest::newRow("reset byte loads directly")
        << 0x0100 << -0x0100 << false << 0 << 2 << QVector<int>{-1000, 0, -3000}
        << QVector<int>{-1000, -744, -3000} << QVector<int>{-1000, -744, -3000};
    // The 0 of the second update is held for two more updates. The third one after it, -700,
    // replaces the peak, and that new peak is held in turn when -800 arrives.
    QTest::newRow("peak hold 3")
        << 0x7FFF << -0x7FFF << true << 3 << -1 << QVector<int>{-100, 0, -500, -600, -700, -800}
        << QVector<int>{-100, 0, -500, -600, -700, -800}
        << QVector<int>{-100, 0, 0, 0, -700, -700};
    QTest::newRow("peak hold 0 until exceeded")
        << 0x7FFF << -0x7FFF << true << 0 << -1 << QVector<int>{-100, 0, -500, -700, 100, -50}
        << QVector<int>{-100, 0, -500, -700, 100, -50} << QVector<int>{-100, 0, 0, 0, 100, 100};
    // The level rises only to -744, but the peak takes the received 0. When the hold of 2 runs
    // out, the peak likewise becomes the received -2000 and not the level shown, -1256.
    QTest::newRow("peak compares the received value")
        << 0x0100 << -0x0100 << true << 2 << -1 << QVector<int>{-1000, 0, -2000, -2000}
        << QVector<int>{-1000, -744, -1000, -1256} << QVector<int>{-1000, 0, 0, -2000};
    // -30000 plus a step of -28672 would be -58672, outside a signed word. The level stops at
    // -32768 instead of wrapping to a positive value.
    QTest::newRow("wrong-sign step does not wrap")
        << -0x7000 << -0x0100 << false << 0 << -1 << QVector<int>{-30000, 0}
        << QVector<int>{-30000, -32768} << QVector<int>{-30000, -32768};
}

void tst_ControlObjects::meterBallistics()
{
    QFETCH(int, attack);
    QFETCH(int, decay);
    QFETCH(bool, peakHold);
    QFETCH(int, count);
    QFETCH(int, resetAt);
    QFETCH(QVector<int>, updates);
    QFETCH(QVector<int>, levels);
    QFETCH(QVector<int>, peaks);
    cRegistryScope scope;
    cTestMeter meter(SWORD(attack), SWORD(decay), peakHold, UBYTE(count));
    cProbeObject probe("Probe", 8);
    Subscribe(*meter.NetObject(), probe, 0x1000);
    for (int i = 0; i < updates.size(); ++i)
        Send(*meter.NetObject(), 0x1000, Level(updates[i], i == resetAt));
    QCOMPARE(int(meter.mShown.size()), updates.size());
    for (int i = 0; i < updates.size(); ++i) {
        QCOMPARE(meter.mShown[size_t(i)].first, levels[i]);
        QCOMPARE(meter.mShown[size_t(i)].second, peaks[i]);
    }
    // Every accepted update is informed, even one that repeats the previous level, so a meter
    // differs here from the switch and the LED.
    QCOMPARE(int(Parameters(probe).size()), updates.size());
}

void tst_ControlObjects::meterStepsArriveAsGainWords()
{
    cRegistryScope scope;
    cTestMeter meter(0x7FFF, 0, false, 0);
    cProbeObject probe("Probe", 8);
    for (UWORD p = 0x1001; p <= 0x1006; ++p)
        Subscribe(*meter.NetObject(), probe, p);
    // Steps travel as words offset by 0x8000: 8300 is +0x0300. The word 0000 in the next line
    // would be -0x8000 and is held at -0x7FFF, the value that makes the meter fall at once.
    Send(*meter.NetObject(), 0x1002, QByteArray::fromHex("8300"));
    Send(*meter.NetObject(), 0x1003, QByteArray::fromHex("0000"));
    Send(*meter.NetObject(), 0x1004, QByteArray::fromHex("05"));
    Send(*meter.NetObject(), 0x1005, QByteArray::fromHex("01"));
    Send(*meter.NetObject(), 0x1006, QByteArray::fromHex("01"));
    QCOMPARE(meter.NetObject()->GetAttackStep(), SWORD(0x0300));
    QCOMPARE(meter.mAttackSet, std::vector<SWORD>({0x0300}));
    QCOMPARE(meter.NetObject()->GetDecayStep(), SWORD(-0x7FFF));
    QCOMPARE(meter.NetObject()->GetPeakHoldCount(), UBYTE(5));
    QVERIFY(meter.NetObject()->GetPeakHold());
    QCOMPARE(meter.mFlags, std::vector<bool>({true}));

    // Shown as it came, without ballistics.
    Send(*meter.NetObject(), 0x1001, QByteArray::fromHex("fc18ff38"));
    // Unlike the steps, level and peak are plain signed words: fc18 is -1000 and ff38 is -200.
    // With this message each of the six subscribed parameters has been informed once.
    QCOMPARE(meter.mShown.back(), std::make_pair(-1000, -200));
    QCOMPARE(Parameters(probe).size(), size_t(6));

    // Set from the driver's side: the net object only.
    meter.NetObject()->SetAttackStep(0x0100);
    QCOMPARE(meter.NetObject()->GetAttackStep(), SWORD(0x0100));
    QCOMPARE(meter.mAttackSet.size(), size_t(1));
}

void tst_ControlObjects::meterShortPayloadsAreDropped_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("length");
    QTest::newRow("level of 2 bytes") << 0x1000 << 2;
    QTest::newRow("level and peak of 3 bytes") << 0x1001 << 3;
    QTest::newRow("attack of 1 byte") << 0x1002 << 1;
    QTest::newRow("decay of 1 byte") << 0x1003 << 1;
    QTest::newRow("hold count of 0 bytes") << 0x1004 << 0;
    QTest::newRow("flag of 0 bytes") << 0x1006 << 0;
}

void tst_ControlObjects::meterShortPayloadsAreDropped()
{
    QFETCH(int, method);
    QFETCH(int, length);
    cRegistryScope scope;
    cRecordingLogger logger;
    cTestMeter meter(0x0300, -0x0300, true, 2);
    cProbeObject probe("Probe", 8);
    Subscribe(*meter.NetObject(), probe, UWORD(method));
    // The filler 0x7F matches none of the starting settings, so a value taken from an incomplete
    // payload would show up in the checks below.
    Send(*meter.NetObject(), UWORD(method), QByteArray(length, char(0x7F)));
    QVERIFY(meter.mShown.empty());
    QVERIFY(meter.mFlags.empty());
    QCOMPARE(meter.NetObject()->GetAttackStep(), SWORD(0x0300));
    QCOMPARE(meter.NetObject()->GetDecayStep(), SWORD(-0x0300));
    QCOMPARE(meter.NetObject()->GetPeakHoldCount(), UBYTE(2));
    // Still set because no level was accepted. A dropped level must not use up the reset that
    // makes the first real one load directly.
    QVERIFY(meter.NetObject()->mReset);
    QVERIFY(Parameters(probe).empty());
    QVERIFY(logger.Contains("dropped"));
}

// The factor is the number of value steps per rotary step and grows with the range, so wide ranges
// can be crossed in reasonable time. It never falls below 1 in these rows, even for an empty
// range, as 0 would leave the rotary without effect.
void tst_ControlObjects::multiControllerScaleFactor_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("factor");
    QTest::newRow("range 255") << 255 << 3;
    QTest::newRow("range 10") << 10 << 1;
    QTest::newRow("range 0") << 0 << 1;
    QTest::newRow("range 1000") << 1000 << 12;
    QTest::newRow("full range") << 0xFFFF << 256;
}

void tst_ControlObjects::multiControllerScaleFactor()
{
    QFETCH(int, maximum);
    QFETCH(int, factor);
    cRegistryScope scope(true);
    cProbeObject selector("Selector", 1);
    cTestMulti multi;
    QCOMPARE(multi.Child(0)->GetRotaryScaleFactor(), UWORD(256));
    multi.SetRange(0, 0, UWORD(maximum), false);
    QCOMPARE(int(multi.Child(0)->GetRotaryScaleFactor()), factor);
    multi.SetRange(2, 0, 10, false); // no such child: ignored
}

void tst_ControlObjects::multiControllerRotaryMovesOnlySelectedEnabledChild()
{
    cRegistryScope scope(true);
    cProbeObject selector("Selector", 1);
    cTestMulti multi;
    // Follows the selector's 0x1000.
    const sParameterLinkingCommand head = gSystemBuilder->GetHead();
    QCOMPARE(QString(head.mSourcePath), QString("Selector"));
    QCOMPARE(QString(head.mDestinationPath), QString("Multi"));
    QVERIFY(head.mSync);
    QVERIFY(!multi.IsEnabled(0));
    QVERIFY(!multi.IsEnabled(1));
    multi.SetRange(0, 0, 255, false);
    multi.SetRange(1, 0, 255, false);
    // The link to the selector is only queued by the constructor. It shows up in the selector's
    // inform list after this poll.
    Poll();
    QCOMPARE(selector.GetNumberOfInformListItems(0x1000), UWORD(1));

    multi.mDeltas = {2};
    Tick(); // disabled: the movement is read and lost
    QCOMPARE(multi.Child(0)->GetValue(), UWORD(0));

    multi.SetEnabled(0, true);
    multi.SetEnabled(1, true);
    multi.mDeltas = {2};
    Tick();
    // Two rotary steps times the factor 3 of range 255 give 6. Both children are enabled, but
    // child 0 is the selected one until the selector says otherwise, so child 1 stays at 0.
    QCOMPARE(multi.Child(0)->GetValue(), UWORD(6));
    QCOMPARE(multi.Child(1)->GetValue(), UWORD(0));

    Send(multi, 0x1000, QByteArray::fromHex("01"));
    QCOMPARE(multi.GetSelectedController(), UBYTE(1));
    // One delta is used per tick. For child 1, -1 would lead below the minimum of 0, and 127 times
    // 3 is 381, beyond the maximum of 255.
    multi.mDeltas = {-1, 127};
    Tick();
    Tick();
    QCOMPARE(multi.Child(0)->GetValue(), UWORD(6));
    QCOMPARE(multi.Child(1)->GetValue(), UWORD(255)); // clamped
}

ZRM_TEST_GUILESS_MAIN(tst_ControlObjects)

} // namespace ZRM_TOPIC

#include "tst_controlobjects.moc"
