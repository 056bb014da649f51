// The continuous-controller drivers of the user controls, driven through
// an in-process registry with ticks posted by the test (which plays both
// the syscall and the GUI thread), and once on a real syscall thread.

#include "UiTestSupport.h"
#include "WidgetTestSupport.h"
#include "cContinuousController.h"
#include "cNonLinearContCntrDriver.h"
#include "cRegistryRouter.h"
#include "cTBCCFormat.h"
#include "cUserControlDriverWrapper.h"
#include "TestMain.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// Lets the enum travel through a QVariant, which the "type" column of unusableKindsBuildNothing
// needs.
Q_DECLARE_METATYPE(cUserControl::eContinuousControllerType)

namespace {

// Encodes a value as two bytes, high byte first. Negative deltas come out in two's complement: -8
// becomes 0xFF 0xF8.
QByteArray Word(int value)
{
    QByteArray bytes;
    bytes.append(char((value >> 8) & 0xFF));
    bytes.append(char(value & 0xFF));
    return bytes;
}

// Needs a wrapper that built a driver; for an unusable kind GetAudioObject returns null and this
// would dereference it.
UWORD HandleOf(const cUserControlDriverWrapper& wrapper)
{
    return wrapper.GetAudioObject()->GetHandle();
}

// The value the net object read on its last tick.
int ReadValue(const cUserControlDriverWrapper& wrapper)
{
    // The cast is unchecked, so call this only for wrappers whose net object is a
    // cContinuousController, as encoderDeltas does with DELTA.
    return static_cast<cContinuousController*>(wrapper.GetAudioObject())->GetValue();
}

// "0xMETHOD=VALUE" for every word informed to the target since last asked.
QStringList Informs(cUiNetFixture& net)
{
    // Methods are written in hex and values in decimal. A payload shorter than two bytes, such as
    // the touched state, is read as a single byte.
    QStringList informs;
    for (const cTBNetMessage& m : net.TakeParameterMessages())
        informs << QStringLiteral("0x%1=%2")
                       .arg(m.mMethod, 0, 16)
                       .arg(m.GetLength() >= 2 ? int(m.GetDataBufferUWORD(0))
                                               : int(m.GetDataBufferUBYTE(0)));
    return informs;
}

const UWORD STEPS[] = {0, 100, 200, 300};
// The 3 is the highest index, not the number of entries, so the four steps have indexes 0 to 3 and
// lie at control positions 0, 1/3, 2/3 and 1.
const cNonLinearLookup STEP_TABLE(STEPS, 3);

} // namespace

class tst_Drivers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so every row gets fresh
    // settings and theme before its control is built.
    void init() { mGlobals = new cWidgetGlobals; }
    void cleanup()
    {
        delete mGlobals;
        mGlobals = nullptr;
    }

    // Each row lists deltas and the value expected after each one. In the first row six counts
    // make a step: 4 gives none, 4 more make 8, so one step with 2 kept, and -8 brings the rest to
    // -6, one step back to 0.
    void encoderDeltas_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<bool>("levelType");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("startRead");
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<QList<int>>("values");
        // Small spans: Step counts make one raw step, the rest is kept.
        QTest::newRow("span 20, step 6") << 0 << 20 << false << 0 << 0
                                         << QList<int>{4, 4, -8} << QList<int>{0, 1, 0};
        // Pairs of span and counts per step, chosen around the places where the count changes: 13
        // to 14 goes from 10 to 9, and 68 to 69 from 2 to 1.
        const QList<QPair<int, int>> steps{{1, 10}, {13, 10}, {14, 9}, {20, 6},
                                           {68, 2},  {69, 1},  {135, 1}};
        // One count less than needed must not move the value, the next count must, and the full
        // count backwards must return to 0. For span 14 that is 8, 1 and -9.
        for (const auto& step : steps)
            QTest::addRow("span %d needs %d", step.first, step.second)
                << 0 << step.first << false << 0 << 0
                << QList<int>{step.second - 1, 1, -step.second} << QList<int>{0, 1, 0};
        QTest::newRow("span 0 ignores deltas") << 5 << 5 << false << 5 << 5
                                               << QList<int>{50, -50} << QList<int>{5, 5};
        // Large spans: one count one step, faster turns accelerate alike
        // both ways, a zero delta moves nothing.
        QTest::newRow("span 1000") << 0 << 1000 << false << 500 << 500
                                   << QList<int>{1, 5, 0, -5, -1}
                                   << QList<int>{501, 506, 506, 501, 500};
        QTest::newRow("span 1000, proportional both ways")
            << 0 << 1000 << false << 500 << 500 << QList<int>{3, -3} << QList<int>{503, 500};
        // 20 counts move 116 raw steps, from 500 to 616, where 5 counts moved only 5. Turning back
        // by 20 must land on 500 again.
        QTest::newRow("span 1000, accelerated both ways")
            << 0 << 1000 << false << 500 << 500 << QList<int>{20, -20} << QList<int>{616, 500};
        QTest::newRow("span 1000, stops at the ends")
            << 0 << 1000 << false << 998 << 998 << QList<int>{5, -2000} << QList<int>{1000, 0};
        // A level-type control at its minimum reads 0 and steps from there.
        QTest::newRow("level type from its minimum")
            << 100 << 300 << true << 0 << 0 << QList<int>{1, 1, -2} << QList<int>{101, 102, 0};
        // The start value 100 is the minimum, which a level-type control reads as 0. Span 20 needs
        // 6 counts, so 6 gives 101, and -6 returns to the minimum and reads 0 again.
        QTest::newRow("level type, small span")
            << 100 << 120 << true << 100 << 0 << QList<int>{6, -6} << QList<int>{101, 0};
    }
    void encoderDeltas()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(bool, levelType);
        QFETCH(int, start);
        QFETCH(int, startRead);
        QFETCH(QList<int>, deltas);
        QFETCH(QList<int>, values);
        cUiNetFixture net;
        cTestUserControl control;
        // The wrapper is declared after the control so that it is destroyed first. Deleting a
        // control deletes a wrapper still attached to it, which must not happen to one on the
        // stack. The other tests with local wrappers keep this order too.
        cUserControlDriverWrapper wrapper(&TBCC_NO_UNITS, &control, "Encoder", UWORD(minimum),
                                          UWORD(maximum), levelType, nullptr, cUserControl::DELTA);
        QCOMPARE(control.GetContinuousControllerType(), cUserControl::DELTA);
        // ReadValue shows what the last tick read, so each message sent here is followed by a tick
        // before the check.
        net.Send(HandleOf(wrapper), M_CONTINUOUS_CONTROLLER_VALUE, Word(start));
        net.Tick();
        QCOMPARE(ReadValue(wrapper), startRead);
        for (int i = 0; i < deltas.size(); ++i) {
            net.Send(HandleOf(wrapper), M_CONTINUOUS_CONTROLLER_DELTA, Word(deltas.at(i)));
            net.Tick();
            QCOMPARE(ReadValue(wrapper), values.at(i));
        }
    }

    void linearFollowsAndMovesTheControl()
    {
        cUiNetFixture net;
        cTestUserControl control;
        cUserControlDriverWrapper wrapper(&TBCC_GAIN_DB_1DP, &control, "mFader", 0x4000, 0x8000,
                                          true, nullptr, cUserControl::LINEAR);
        QCOMPARE(control.objectName(), QStringLiteral("Fader")); // the squishable name rule
        net.SubscribeTarget(HandleOf(wrapper), M_CONTINUOUS_CONTROLLER_VALUE);
        net.SubscribeTarget(HandleOf(wrapper), M_CONTINUOUS_CONTROLLER_TOUCHED);
        // Subscribing and the first tick come before the spies are made, so their counts cover
        // only the changes below.
        net.Tick();
        QSignalSpy changed(&wrapper, &cUserControlDriverWrapper::ValueChangedSignal);
        QSignalSpy texts(wrapper.GetValueInterpreter(), &cValueInterpreterQObject::ValueTextChanged);

        // From the network: the control moves, the label follows.
        net.Send(HandleOf(wrapper), M_CONTINUOUS_CONTROLLER_VALUE, Word(0x6000));
        // 0x6000 is halfway between 0x4000 and 0x8000, hence 0.5. No tick is needed for a network
        // value to reach the control.
        QCOMPARE(control.GetCurrentPos(), 0.5f);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(texts.last().at(0).toString(), TBCC_GAIN_DB_1DP.InterpretValue(0x6000, 1.0).mValue);
        // A level-type 0 is the bottom.
        net.Send(HandleOf(wrapper), M_CONTINUOUS_CONTROLLER_VALUE, Word(0));
        QCOMPARE(control.GetCurrentPos(), 0.0f);
        net.Tick();
        // Throws away what the network values caused, so the following checks see only the user's
        // moves.
        net.TakeParameterMessages();

        // From the user: position and touch are informed on the next tick,
        // the position rounded to the nearest raw value.
        control.StartDrag();
        control.SetCurrentPos(0.25f);
        net.Tick();
        // A quarter of the range 0x4000 is 4096, added to the minimum 16384 gives 20480.
        QCOMPARE(Informs(net), (QStringList{"0x1000=20480", "0x1001=1"}));
        control.SetCurrentPos(1.0f / 3.0f);
        control.StopDrag();
        net.Tick();
        // A third of the range is 5461.33, so 21845.33 rounds to 21845. The release goes out on
        // the same tick as the last position.
        QCOMPARE(Informs(net), (QStringList{"0x1000=21845", "0x1001=0"}));
        // With nothing changed since the last tick, nothing may be repeated.
        net.Tick();
        QVERIFY(Informs(net).isEmpty());
    }

    void delayedDeltaInformsOnceTheControlRests_data()
    {
        QTest::addColumn<QList<int>>("moves");
        QTest::addColumn<int>("informedOnTick");
        QTest::addColumn<int>("value");
        QTest::newRow("one move") << QList<int>{1} << 51 << 500;
        // The value goes out 50 ticks after the last move: a move on tick 1 is informed on 51, and
        // a second one on tick 31 restarts the wait until 81. The first position, 500, is then
        // never sent.
        QTest::newRow("moved again on tick 31") << QList<int>{1, 31} << 81 << 700;
    }
    void delayedDeltaInformsOnceTheControlRests()
    {
        QFETCH(QList<int>, moves);
        QFETCH(int, informedOnTick);
        QFETCH(int, value);
        cUiNetFixture net;
        cTestUserControl control;
        cUserControlDriverWrapper wrapper(&TBCC_NO_UNITS, &control, "Delayed", 0, 1000, false,
                                          nullptr, cUserControl::DELAYED_DELTA);
        net.SubscribeTarget(HandleOf(wrapper), M_CONTINUOUS_CONTROLLER_VALUE);
        net.SubscribeTarget(HandleOf(wrapper), M_CONTINUOUS_CONTROLLER_TOUCHED);
        net.Tick(); // the first tick only records
        QStringList journal;
        // Runs well past tick 81, so a second, unwanted inform would still land in the journal.
        for (int tick = 1; tick <= 120; ++tick) {
            // The place in the list picks the position: the first move goes to 0.5, a later one to
            // 0.7. On the span of 1000 these are 500 and 700.
            if (moves.contains(tick))
                control.SetCurrentPos(moves.indexOf(tick) == 0 ? 0.5f : 0.7f);
            net.Tick();
            for (const QString& inform : Informs(net))
                journal << QStringLiteral("%1 %2").arg(tick).arg(inform);
        }
        // Comparing the whole journal also rules out early, repeated or intermediate values, and
        // touch messages nobody caused.
        QCOMPARE(journal, QStringList{QStringLiteral("%1 0x1000=%2").arg(informedOnTick).arg(value)});

        // A touch goes out on the next tick.
        control.StartDrag();
        net.Tick();
        QCOMPARE(Informs(net), QStringList{"0x1001=1"});
    }

    void deletingTheControlDeletesTheDriverOnce()
    {
        cUiNetFixture net;
        auto* control = new cTestUserControl;
        // On the heap because the control's deletion is expected to delete it. The QPointer turns
        // null when that happens, so the check does not touch freed memory.
        QPointer<cUserControlDriverWrapper> wrapper = new cUserControlDriverWrapper(
            &TBCC_NO_UNITS, control, "Doomed", 0, 10, false, nullptr, cUserControl::DELAYED_DELTA);
        QVERIFY(gRegistryRouter->FindObjectByName("Doomed"));
        delete control;
        QVERIFY(!gRegistryRouter->FindObjectByName("Doomed"));
        QVERIFY(wrapper.isNull());

        // The wrapper first, then the control.
        auto* second = new cTestUserControl;
        auto* secondWrapper = new cUserControlDriverWrapper(&TBCC_NO_UNITS, second, "Second",
                                                            &STEP_TABLE, nullptr);
        // In this order the control must no longer know the wrapper when it is deleted itself, or
        // the wrapper would be deleted twice. The last tick then runs with both drivers gone.
        delete secondWrapper;
        QVERIFY(!gRegistryRouter->FindObjectByName("Second"));
        delete second;
        net.Tick();
    }

    void unusableKindsBuildNothing_data()
    {
        QTest::addColumn<cUserControl::eContinuousControllerType>("type");
        QTest::addColumn<QString>("trace");
        QTest::newRow("kind 7") << cUserControl::eContinuousControllerType(7)
                                << "Unhandled eContinuousControllerType 7";
        // This constructor takes a range instead of a lookup table, so the non-linear kind cannot
        // be built through it.
        QTest::newRow("non-linear without a table") << cUserControl::NON_LINEAR
                                                    << "needs a lookup table";
    }
    void unusableKindsBuildNothing()
    {
        QFETCH(cUserControl::eContinuousControllerType, type);
        QFETCH(QString, trace);
        cUiNetFixture net;
        cTestUserControl control;
        cUserControlDriverWrapper wrapper(&TBCC_NO_UNITS, &control, "Nothing", 0, 10, false,
                                          nullptr, type);
        // One trace for each failed construction. The wrapper stays usable afterwards: its
        // accessors return null or 0, no object is registered and Link does nothing.
        QCOMPARE(net.mLogger.Count(trace.toStdString()), 1);
        QVERIFY(!wrapper.HasDriver());
        QCOMPARE(wrapper.GetValueInterpreter(), nullptr);
        QCOMPARE(wrapper.GetAudioObject(), nullptr);
        QCOMPARE(wrapper.GetControllerRangeUpper(), UWORD(0));
        QVERIFY(!gRegistryRouter->FindObjectByName("Nothing"));
        wrapper.Link("Mixer", 0x1000, 0, true); // nothing to forward to
    }

    void rangeRequestsRefusedForNonLinear()
    {
        cUiNetFixture net(0x200, true);
        cTestUserControl control;
        cUserControlDriverWrapper wrapper(&TBCC_NO_UNITS, &control, "Stepped", &STEP_TABLE, nullptr);
        wrapper.LinkRange("Mixer", 0x1002, 0);
        wrapper.ReverseLinkRange("Mixer", 0x1002, 0);
        wrapper.PostContinuousControllerValue(5);
        wrapper.PostContinuousControllerRangeAndValue(0, 5, 5);
        // Two matches are expected, one from LinkRange and one from ReverseLinkRange.
        QCOMPARE(net.mLogger.Count("LinkRange called for NON_LINEAR"), 2);
        QCOMPARE(net.mLogger.Count("PostContinuousControllerValue called for NON_LINEAR"), 1);
        QCOMPARE(net.mLogger.Count("PostContinuousControllerRangeAndValue called for NON_LINEAR"), 1);
        QVERIFY(QueuedLinks().isEmpty());
        QCOMPARE(wrapper.GetControllerRangeLower(), UWORD(0));
        // The range comes from the table: its first entry 0 and its last entry 300.
        QCOMPARE(wrapper.GetControllerRangeUpper(), UWORD(300));
        // A plain link is still accepted. It also gives the empty queue above its meaning, because
        // QueuedLinks returns an empty list when there is no system builder as well.
        wrapper.Link("Mixer", 0x1010, 0, false);
        // The given object is the source and the wrapper's raw value 0x1000 the destination, so
        // the driver follows the mixer.
        QCOMPARE(QueuedLinks(), QStringList{"link Mixer 0x1010 > Stepped 0x1000 sync"});
    }

    // 0x1000 carries the raw value and 0x1004 the step index. Writing one informs only the other,
    // so each row expects a single message. Raw 150 lies between 100 and 200: it selects index 2
    // but stays 150, while values beyond the table end at index 3 and raw 300.
    void nonLinearWrites_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QStringList>("informs");
        QTest::newRow("raw value between steps") << 0x1000 << 150 << 2 << 150
                                                 << QStringList{"0x1004=2"};
        QTest::newRow("index beyond the table") << 0x1004 << 7 << 3 << 300
                                                << QStringList{"0x1000=300"};
        QTest::newRow("raw value above the table") << 0x1000 << 5000 << 3 << 300
                                                   << QStringList{"0x1004=3"};
        QTest::newRow("index of a step") << 0x1004 << 1 << 1 << 100
                                         << QStringList{"0x1000=100"};
    }
    void nonLinearWrites()
    {
        QFETCH(int, method);
        QFETCH(int, value);
        QFETCH(int, index);
        QFETCH(int, raw);
        QFETCH(QStringList, informs);
        cUiNetFixture net;
        cTestUserControl control;
        cUserControlDriverWrapper wrapper(&TBCC_NO_UNITS, &control, "Stepped", &STEP_TABLE, nullptr);
        // The value interpreter and the driver are the same object, and the cast gives access to
        // its index and raw value.
        auto* driver = dynamic_cast<cNonLinearContCntrDriver*>(wrapper.GetValueInterpreter());
        QVERIFY(driver);
        net.SubscribeTarget(HandleOf(wrapper), M_CONTINUOUS_CONTROLLER_VALUE);
        net.SubscribeTarget(HandleOf(wrapper), M_NON_LINEAR_LINEAR_VALUE);
        net.Tick();
        QVERIFY(Informs(net).isEmpty()); // the first tick informs nothing

        net.Send(HandleOf(wrapper), UWORD(method), Word(value));
        QCOMPARE(int(driver->GetLinearValue()), index);
        QCOMPARE(int(driver->GetNonLinearValue()), raw);
        // The position follows the index, not the raw value: raw 150 puts the control at 2/3
        // rather than halfway.
        QCOMPARE(control.GetCurrentPos(), float(index) / 3.0f);
        QCOMPARE(wrapper.GetValueInterpreter()->GetValue(), UWORD(raw));
        net.Tick();
        QCOMPARE(Informs(net), informs);
        net.Tick();
        QVERIFY(Informs(net).isEmpty());
    }

    void nonLinearDragSnapsToTheNearestStep()
    {
        cUiNetFixture net;
        cTestUserControl control;
        cUserControlDriverWrapper wrapper(&TBCC_NO_UNITS, &control, "Stepped", &STEP_TABLE, nullptr);
        net.SubscribeTarget(HandleOf(wrapper), M_CONTINUOUS_CONTROLLER_VALUE);
        net.SubscribeTarget(HandleOf(wrapper), M_NON_LINEAR_LINEAR_VALUE);
        net.Tick();

        // Near the current step: the control keeps the user's position.
        control.SetCurrentPos(0.1f);
        net.Tick();
        QVERIFY(Informs(net).isEmpty());
        // 0.1 times the highest index 3 is 0.3, nearest to step 0, which is already current. The
        // control is not pulled back to 0.
        QCOMPARE(control.GetCurrentPos(), 0.1f);

        // Nearer the next step: both values go out on that tick.
        control.SetCurrentPos(0.4f);
        net.Tick();
        // 0.4 times 3 is 1.2, so step 1 with raw value 100 is selected, and the control then snaps
        // from 0.4 to 1/3.
        QCOMPARE(Informs(net), (QStringList{"0x1000=100", "0x1004=1"}));
        QCOMPARE(control.GetCurrentPos(), 1.0f / 3.0f);
    }

    void nonLinearSyncsNewSubscribers_data()
    {
        QTest::addColumn<int>("parameter");
        QTest::addColumn<QByteArray>("payload");
        // Two words and a final zero byte: the lower end 0 and the upper end 0x012c, which is 300,
        // the last entry of the table. The index range below has the same shape with 3 as its
        // upper end.
        QTest::newRow("raw range") << 0x1002 << QByteArray::fromHex("0000012c00");
        QTest::newRow("index range") << 0x1005 << QByteArray::fromHex("0000000300");
        QTest::newRow("touched") << 0x1001 << QByteArray::fromHex("00");
        QTest::newRow("raw value") << 0x1000 << QByteArray::fromHex("0000");
    }
    void nonLinearSyncsNewSubscribers()
    {
        QFETCH(int, parameter);
        QFETCH(QByteArray, payload);
        cUiNetFixture net;
        cTestUserControl control;
        cUserControlDriverWrapper wrapper(&TBCC_NO_UNITS, &control, "Stepped", &STEP_TABLE, nullptr);
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, HandleOf(wrapper), 0,
                                    net.mTarget->GetHandle(), UWORD(parameter), UWORD(parameter),
                                    0, 1));
        net.Settle();
        const std::vector<cTBNetMessage> received = net.TakeParameterMessages();
        // A new subscriber gets exactly one message, for the parameter it linked to, with no value
        // having been changed first.
        QCOMPARE(received.size(), size_t(1));
        QCOMPARE(int(received.front().mMethod), parameter);
        QCOMPARE(cUiNetFixture::Payload(received.front()), payload);
    }

    void oneEntryTableSitsAtTheBottom()
    {
        static const UWORD single[] = {500};
        // The highest index is 0 here, so a position computed as index / highest index would be 0
        // / 0, which is NaN for floats. The last check of this test guards against that.
        const cNonLinearLookup lookup(single, 0);
        cUiNetFixture net;
        cTestUserControl control;
        // Starts away from the bottom, so that reaching 0 below shows the driver really moved the
        // control.
        control.SetCurrentPos(0.6f);
        cUserControlDriverWrapper wrapper(&TBCC_NO_UNITS, &control, "Single", &lookup, nullptr);
        net.Send(HandleOf(wrapper), M_CONTINUOUS_CONTROLLER_VALUE, Word(7));
        QCOMPARE(control.GetCurrentPos(), 0.0f);
        control.SetCurrentPos(0.9f);
        net.Tick();
        // The first tick informs nothing, so a second one gives the driver a chance to act on the
        // user's 0.9. The value must still be the only entry, 500.
        net.Tick();
        QCOMPARE(wrapper.GetValueInterpreter()->GetValue(), UWORD(500));
        QVERIFY(!std::isnan(control.GetCurrentPos()));
    }

    void controlMovedFromTheSyscallThread()
    {
        cRuntimeScope runtime;
        cTestUserControl control;
        control.resize(20, 20);
        control.show();
        // The paint event is what records mPaintedPosition, and a window that is not exposed may
        // never get one.
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        cUserControlDriverWrapper wrapper(&TBCC_GAIN_DB_1DP, &control, "Threaded", 0, 1000, false,
                                          nullptr, cUserControl::LINEAR);
        const UWORD handle = HandleOf(wrapper);
        QSignalSpy texts(wrapper.GetValueInterpreter(), &cValueInterpreterQObject::ValueTextChanged);
        runtime.Start();

        // Ticks read position and touch while the user moves the control.
        for (int step = 0; step <= 200; ++step) {
            control.StartDrag();
            control.SetCurrentPos(step / 200.0f);
            control.StopDrag();
            QCoreApplication::processEvents();
        }
        // A value from the network moves the control on the syscall thread;
        // the GUI thread then paints it and shows its text.
        cTBNetMessage message(2);
        message.SetDataBufferUWORD(250, 0);
        message.mConnectionId = LOCAL_CONNECTION;
        message.mDestination = handle;
        message.mSource = handle;
        message.mMethod = M_CONTINUOUS_CONTROLLER_VALUE;
        SyscallSendMessage(message);
        // Waiting this way keeps running the event loop, without which the GUI thread could
        // neither paint nor deliver the text signal. On the range 0 to 1000 the value 250 is
        // position 0.25.
        QTRY_COMPARE_WITH_TIMEOUT(control.mPaintedPosition.load(), 0.25f, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(wrapper.GetValueInterpreter()->GetValue(), UWORD(250), 60000);
        QVERIFY(texts.count() > 0);
    }

private:
    cWidgetGlobals* mGlobals = nullptr;
};

ZRM_TEST_MAIN(tst_Drivers)
#include "tst_drivers.moc"
