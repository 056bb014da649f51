// The QML control drivers with their own net objects, driven through an
// in-process registry: polls, network writes, echoes and naming.
#include "UiTestSupport.h"
#include "ControlDriverTypes.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "cQtSignalSlotListBoxDriver.h"
#include "cQtSignalSlotMeterDriver.h"
#include "cQtSwitchDrivers.h"
#include "cQtSignalSlotStringDriver.h"
#include "cRegistryRouter.h"
#include "cStringNetObject.h"
#include "TestMain.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace ZRM_TOPIC
{

// QtTest runs each private slot as a test of its own. Nearly all of them declare a cUiNetFixture
// as the first local, so it is built before the drivers that register net objects and, as locals
// go in reverse order, destroyed after them. Because the drivers die with the test, the next one
// can use a name such as "SM Text" again.
class tst_QmlDrivers : public QObject
{
    Q_OBJECT
private slots:
    void continuousWrites();
    void continuousLevelTypeAndPolling();
    void continuousMoveDuringNetworkWriteIsSent();
    // QtTest calls the slot with the _data ending first and then runs the slot of the same name
    // once for each row, so the two names must stay a pair. The same holds for meterPositions.
    void continuousDeltas_data();
    void continuousDeltas();
    void meterPositions_data();
    void meterPositions();
    void meterDefaultsAndLinks();
    void meterOutlivesAReceiverWideDisconnect();
    void meterLevelsFromAnotherThread();
    void booleanSwitch();
    void integerSwitch();
    void switchPollingAndScan();
    void listBox();
    void qmlTypes();
    void stringReceiveAndEcho();
    void stringSends();
    void stringSyncSubscriber();
    void secondNameRefused();
};

namespace {
using tCC = cQtSignalSlotContinuousControllerDriver;
using tMeter = cQtSignalSlotMeterDriver;
}

// Checks the write paths from QML and from the network one after the other on one fader, so the
// signal counts build up from step to step unless a spy is cleared.
void tst_QmlDrivers::continuousWrites()
{
    cUiNetFixture net;
    tCC fader; // as QML makes it: 0..65535
    QSignalSpy ints(&fader, qOverload<int>(&tCC::ValueChanged));
    QSignalSpy floats(&fader, qOverload<float>(&tCC::ValueChanged));
    QSignalSpy property(&fader, &tCC::ValuePropertyChanged);

    // Half of 0..65535 is 32767.5, which is held rounded up as 32768. This one write raises the
    // float signal twice but the property signal once.
    QVERIFY(fader.setProperty("value", 0.5f));
    QCOMPARE(fader.networkValue(), 32768);
    QCOMPARE(floats.count(), 2);
    fader.SetValue(0.5f);
    QCOMPARE(property.count(), 1); // the same position again is silent

    // The held value is limited to the top of the range, while the int signal carries the number
    // as it was written: 65535 is held and 70000 is announced. A slot on that signal must not take
    // its argument for the held value.
    fader.setProperty("networkValue", 70000);
    QCOMPARE(fader.networkValue(), 65535);
    QCOMPARE(ints.takeLast().at(0).toInt(), 70000);
    QCOMPARE(fader.value(), 1.0f);

    // From the network: stored as it comes, three signals even when equal.
    property.clear();
    ints.clear();
    // The fader already holds 65535 from the step before, so this write changes nothing and shows
    // that a value from the network is announced all the same.
    fader.WriteControllerValue(65535);
    QCOMPARE(property.count(), 1);
    QCOMPARE(ints.count(), 1);
    QCOMPARE(floats.takeLast().at(0).toFloat(), 1.0f);
}

void tst_QmlDrivers::continuousLevelTypeAndPolling()
{
    cUiNetFixture net;
    // The range runs from 0x4400 to 0x8A00 and the last argument makes every third poll a read.
    // The middle is (0x4400 + 0x8A00) / 2 = 0x6700, which gives the payload 67 00 below, high byte
    // first.
    tCC level("SM Level", 0x4400, 0x8A00, true, 3);
    QCOMPARE(level.property("netObjectName").toString(), QString("SM Level"));
    net.SubscribeTarget(level.NetObject()->GetHandle(), PARAMETER_BASE);
    QSignalSpy reads(&level, &tCC::ControllerValueRead);
    // The first poll after subscribing only records what the control holds. Without it, the 0.5
    // set next would become that record and never be sent as a change.
    net.Tick(); // baseline
    level.SetValue(0.5f);
    net.Tick();
    level.SetValue(0.0f);
    // The lowest position of this level control is held and sent as 0, not as the lower end
    // 0x4400, and 0 reads back as position 0.0. Code that turns positions into network values has
    // to keep this special case.
    QCOMPARE(level.networkValue(), 0);
    net.Tick();
    const auto sent = net.TakeParameterMessages();
    QCOMPARE(int(sent.size()), 2);
    QCOMPARE(cUiNetFixture::Payload(sent[0]), QByteArray("\x67\x00", 2));
    QCOMPARE(cUiNetFixture::Payload(sent[1]), QByteArray("\x00\x00", 2));
    QCOMPARE(level.value(), 0.0f);
    // Three ticks have run by now, the baseline included, so a divider of 3 gives exactly one
    // read.
    QCOMPARE(reads.count(), 1); // every third poll

    // A received value is not sent back.
    net.Send(level.NetObject()->GetHandle(), PARAMETER_BASE, QByteArray("\x80\x00", 2));
    net.Tick();
    // 0x8000 lies inside the range and is held unchanged. The tick before has compared it with
    // what the net object noted on delivery, found no difference and so sent nothing.
    QCOMPARE(level.networkValue(), 0x8000);
    QVERIFY(net.TakeParameterMessages().empty());
}

// The GUI thread may move the control while the syscall thread writes a
// value from the network into it: a move that lands between the write and
// the net object's note of what it wrote is a change, sent on the next poll,
// not taken for the written value (the control would show a value its
// peers never heard of).
void tst_QmlDrivers::continuousMoveDuringNetworkWriteIsSent()
{
    cUiNetFixture net;
    tCC fader("SM Fader", 0, 0xFFFF, false, 50);
    net.SubscribeTarget(fader.NetObject()->GetHandle(), PARAMETER_BASE);
    net.Tick(); // baseline
    bool moved = false;
    // A direct connection runs the lambda inside the network write, before the net object notes
    // the value. That puts the move at the critical moment every time, with no second thread and
    // no timing.
    connect(&fader, qOverload<int>(&tCC::ValueChanged), &fader, [&](int) {
        // SetNetworkValue() raises the same signal again from inside the slot, so without this
        // guard the lambda would call itself without end.
        if (moved)
            return;
        moved = true;
        fader.SetNetworkValue(0x8300);
    }, Qt::DirectConnection);
    net.Send(fader.NetObject()->GetHandle(), PARAMETER_BASE, QByteArray("\x74\x00", 2));
    // Shows that the delivery, and with it the move, took place within Send(). If the slot had not
    // run, the checks below would not test the overlap.
    QVERIFY(moved);
    net.Tick();
    QCOMPARE(fader.networkValue(), 0x8300);
    const auto sent = net.TakeParameterMessages();
    // Just one message, holding the moved value 0x8300. The received 0x7400 is not sent back, and
    // the move is not lost.
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(cUiNetFixture::Payload(sent[0]), QByteArray("\x83\x00", 2));
}

// The rows cover three cases: small ranges, where several clicks make one step; a large range,
// where a fast turn is accelerated; and both ends, where the value stops.
void tst_QmlDrivers::continuousDeltas_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("expected");
    // On a range of 1, ten clicks make one step. Nine leave the value at 0, the tenth brings it to
    // 1, and two deltas of -5 count as ten clicks downward.
    const QList<int> nine{1, 1, 1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("range 1, nine clicks") << 1 << 0 << nine << 0;
    QTest::newRow("range 1, tenth click") << 1 << 0 << (nine + QList<int>{1}) << 1;
    QTest::newRow("range 1, back down") << 1 << 1 << QList<int>{-5, -5} << 0;
    QTest::newRow("range 50, one click") << 50 << 0 << QList<int>{1} << 0;
    QTest::newRow("range 50, two clicks") << 50 << 0 << QList<int>{1, 1} << 1;
    // On a range of 50, two clicks make a step, so a delta of 3 moves by 1 and leaves one click
    // over. The next click completes the second step and the value is 2; if the rest were dropped,
    // it would stay at 1.
    QTest::newRow("range 50, remainder kept") << 50 << 0 << QList<int>{3, 1} << 2;
    QTest::newRow("range 1000, +2") << 1000 << 0 << QList<int>{2} << 2;
    QTest::newRow("range 1000, +30 accelerates") << 1000 << 0 << QList<int>{30} << 226;
    // The mirror image of the row before: 1000 - 226 = 774, so at this speed the acceleration is
    // the same in both directions.
    QTest::newRow("range 1000, -30 from the top") << 1000 << 1000 << QList<int>{-30} << 774;
    // Up and down differ for small fast turns: +3 moves by the delta itself at least, while the -3
    // of the next row moves by 1 only.
    QTest::newRow("range 1000, +3 moves at least 3") << 1000 << 0 << QList<int>{3} << 3;
    // Downward a fast turn moves by its acceleration alone, here less than
    // one raw step, so the least move of one.
    QTest::newRow("range 1000, -3 moves 1") << 1000 << 500 << QList<int>{-3} << 499;
    // Two deltas in a row, the second of them accelerated, show that the value is held at the top
    // and does not wrap round.
    QTest::newRow("range 1000, at the top") << 1000 << 1000 << QList<int>{5, 30} << 1000;
    QTest::newRow("range 1000, at the bottom") << 1000 << 0 << QList<int>{-2} << 0;
}

void tst_QmlDrivers::continuousDeltas()
{
    QFETCH(int, max);
    QFETCH(int, start);
    QFETCH(QList<int>, deltas);
    QFETCH(int, expected);
    cUiNetFixture net;
    tCC rotary(nullptr, 0, UWORD(max), false, 50);
    // The start value goes in as a network write, which stores it as it comes, so the deltas begin
    // from exactly this raw value.
    rotary.WriteControllerValue(UWORD(start));
    // The deltas go to the same driver one by one, because the clicks left over from one call have
    // to count in the next.
    for (int d : deltas)
        rotary.WriteControllerDelta(SWORD(d));
    QCOMPARE(rotary.networkValue(), expected);
}

// The range is -12288 to 0, so a position is (level + 12288) / 12288: -6144 gives 0.5 and -3000
// gives 9288 / 12288. Only the position is limited to 0..1; the level itself is kept, as with
// -20000, which shows at 0.0 but still reads -20000.
void tst_QmlDrivers::meterPositions_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("peak");
    QTest::addColumn<float>("position");
    QTest::addColumn<int>("shownPeak");
    QTest::newRow("half") << -6144 << -6144 << 0.5f << -6144;
    QTest::newRow("below the bottom") << -20000 << -20000 << 0.0f << -20000;
    QTest::newRow("above the top") << 256 << 256 << 1.0f << 256;
    QTest::newRow("peak never below level") << -3000 << -4000 << float(9288.0 / 12288.0) << -3000;
}

// The message carries two signed 16-bit numbers, high byte first, level before peak. A level of
// -6144 is 0xE800 and travels as E8 00.
void tst_QmlDrivers::meterPositions()
{
    QFETCH(int, level);
    QFETCH(int, peak);
    QFETCH(float, position);
    QFETCH(int, shownPeak);
    cUiNetFixture net;
    tMeter meter("SM Input Meter Test 01", -12288, 0, 0x7FFF, -768, false, tMeter::NO_BALLISTICS);
    QSignalSpy values(&meter, &tMeter::MeterValuesChanged);
    // Through the net object's as-they-come parameter.
    net.Send(meter.NetObject()->GetHandle(), PARAMETER_BASE + 1,
             QByteArray(1, char(level >> 8)) + QByteArray(1, char(level))
                 + QByteArray(1, char(peak >> 8)) + QByteArray(1, char(peak)));
    QCOMPARE(int(meter.gainValue()), level);
    QCOMPARE(meter.value(), position);
    // A peak below its level is raised to the level: for the pair -3000 and -4000 the peak shown
    // is -3000. The signal's second argument carries this raised peak too.
    QCOMPARE(int(meter.gainPeak()), shownPeak);
    QCOMPARE(values.count(), 1);
    QCOMPARE(values.at(0).at(1).toInt(), shownPeak);

    // The same pair again emits nothing.
    QSignalSpy any(&meter, &tMeter::MeterValuesChanged1);
    meter.NewMeterValueLog(SWORD(level), SWORD(peak));
    // Holds for the raised peak as well: that row passes -4000 again while the meter holds -3000,
    // and this does not count as a change.
    QCOMPARE(any.count(), 0);
}

// Follows two meters through the life of a link: Link() only asks for it, the first watcher of a
// signal causes it, and the last watcher to go ends it. The repeater is a probe that records the
// link messages it receives.
void tst_QmlDrivers::meterDefaultsAndLinks()
{
    cUiNetFixture net(0x200, true);
    tMeter qml;
    QCOMPARE(int(qml.gainValue()), -32767);
    QCOMPARE(int(qml.gainPeak()), -32767);
    QCOMPARE(qml.value(), 0.0f);
    // With both ends equal the range has no width, so working out a position would divide by zero.
    // The next step makes this case and expects 0.
    QCOMPARE(int(qml.bottomOfMeter()), -15360);
    qml.setBottomOfMeter(0); // ends equal: no defined position, shown as 0
    QCOMPARE(qml.getFloatForUWORD(0), 0.0f);

    cProbeObject repeater("SM Meter Repeater", 0x200);
    tMeter ballistic("SM Meter A", -12288, 0, 0x7FFF, -768, false, tMeter::BALLISTICS);
    tMeter direct("SM Meter B", -12288, 0, 0x7FFF, -768, false, tMeter::NO_BALLISTICS);
    // The last argument false asks for the link and true, used near the end of this test, takes
    // the request back.
    ballistic.Link("SM Meter Repeater", 4104, false);
    direct.Link("SM Meter Repeater", 4104, false);
    net.Settle();
    // Asked for, but nothing shows the levels yet: no link.
    QCOMPARE(cUiNetFixture::TakeLinkRequests(repeater), QStringList());
    QVERIFY(!ballistic.IsLinked());

    // Watched (a QML binding connects the same way): linked, into 4096
    // with ballistics and 4097 without.
    auto watchBallistic = connect(&ballistic, &tMeter::FloatValueChanged, this, [] {});
    auto watchDirect = connect(&direct, &tMeter::MeterValuesChanged, this, [] {});
    // A second watcher on a different signal. A watcher of any signal that shows the level keeps
    // the link, so the meter cannot go by one signal alone.
    auto secondWatch = connect(&direct, &tMeter::PeakChanged, this, [] {});
    net.Settle();
    QList<int> destinations;
    for (const auto& m : repeater.mReceived)
        if (m.mMethod == M_OBJECT_ADD_TO_INFORM_LIST) {
            // The word at offset 6 is the repeater's parameter and the one at offset 4 is the
            // meter's own, which tells the two meters apart: 4096 with ballistics, 4097 without.
            QCOMPARE(m.GetDataBufferUWORD(6), UWORD(4104));
            QCOMPARE(m.GetDataBufferUBYTE(9), UBYTE(0)); // no sync
            destinations << m.GetDataBufferUWORD(4);
        }
    QCOMPARE(destinations, (QList<int>{4096, 4097}));
    QVERIFY(ballistic.IsLinked());
    // Takes away the requests recorded so far, so that the next check sees only what happens after
    // this point.
    cUiNetFixture::TakeLinkRequests(repeater);

    // One watcher of two gone: still linked. The last gone: unlinked, and
    // the level reads off until the next one after relinking.
    disconnect(secondWatch);
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(repeater), QStringList());
    // Gives the meter a real level, so that its fall to -32767 after unlinking can be seen.
    // Otherwise the value could simply be the one it started with.
    direct.NewMeterValueLog(-256, -256);
    QCoreApplication::processEvents();
    QCOMPARE(int(direct.gainValue()), -256);
    disconnect(watchDirect);
    disconnect(watchBallistic);
    net.Settle();
    // One unlink for each meter, as each had its own link to the same parameter.
    QCOMPARE(cUiNetFixture::TakeLinkRequests(repeater), (QStringList{"unlink 4104", "unlink 4104"}));
    QCOMPARE(int(direct.gainValue()), -32767);
    QVERIFY(!direct.IsLinked());

    // A binding dropped and made again before the GUI thread runs again
    // (a pooled strip changing channel) makes no link traffic.
    watchDirect = connect(&direct, &tMeter::GainValueChanged, this, [] {});
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(repeater), QStringList{"link 4104 0"});
    // Nothing runs between this disconnect and the connect after it. The meter decides on the link
    // only once events are handled, and by then it is watched again, so neither an unlink nor a
    // link goes out.
    disconnect(watchDirect);
    watchDirect = connect(&direct, &tMeter::GainValueChanged, this, [] {});
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(repeater), QStringList());
    // The owner's removal drops the link made.
    direct.Link("SM Meter Repeater", 4104, true);
    // A watcher is still connected here, so the unlink comes from the owner's request alone. A
    // link needs both a request and a watcher.
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(repeater), QStringList{"unlink 4104"});
    disconnect(watchDirect);
}

// Dropping a receiver without naming a signal is a case of its own: Qt then calls
// disconnectNotify() with an invalid signal, which does not tell which connections went. A count
// kept signal by signal would go wrong here, and the meter would unlink too early or never.
void tst_QmlDrivers::meterOutlivesAReceiverWideDisconnect()
{
    cUiNetFixture net(0x200, true);
    cProbeObject repeater("SM Meter Repeater", 0x200);
    tMeter meter("SM Meter A", -12288, 0, 0x7FFF, -768, false, tMeter::NO_BALLISTICS);
    meter.Link("SM Meter Repeater", 4104, false);
    // Two separate receivers, because this kind of disconnect takes away everything one receiver
    // has from the meter.
    QObject first;
    QObject second;
    QList<int> seen;
    connect(&meter, &tMeter::GainValueChanged, &first, [] {});
    connect(&meter, &tMeter::GainValueChanged, &second, [&seen](GAIN level) { seen << int(level); });
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(repeater), QStringList{"link 4104 0"});

    // One watcher drops everything it receives, naming no signal: the
    // other still watches, so the link stays and the levels still come.
    QVERIFY(QObject::disconnect(&meter, nullptr, &first, nullptr));
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(repeater), QStringList());
    QVERIFY(meter.IsLinked());
    meter.NewMeterValueLog(-256, -256);
    // The level is seen without events being processed, since a level given on the meter's own
    // thread is announced before the call returns.
    QCOMPARE(seen, QList<int>{-256});

    // The last one gone the same way: unlinked; a new watcher links again.
    QVERIFY(QObject::disconnect(&meter, nullptr, &second, nullptr));
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(repeater), QStringList{"unlink 4104"});
    QVERIFY(!meter.IsLinked());
    // Watches another signal than before, so the new link does not depend on the signal that was
    // used first.
    connect(&meter, &tMeter::PeakChanged, &first, [] {});
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(repeater), QStringList{"link 4104 0"});
    QVERIFY(meter.IsLinked());

    // A QML binding watches as well; once it has gone with its object, and
    // the other watcher too, the meter is unlinked.
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("meter"), &meter);
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nQtObject { property real shown: meter.value }\n", QUrl());
    // The binding is made while the first receiver still watches, so the meter is never without a
    // watcher until the object is deleted below.
    std::unique_ptr<QObject> shown(component.create());
    QVERIFY2(shown, qPrintable(component.errorString()));
    QVERIFY(QObject::disconnect(&meter, nullptr, &first, nullptr));
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(repeater), QStringList());
    // Deleting the QML object ends its binding, and with it the last watcher, without any
    // disconnect call.
    shown.reset();
    net.Settle();
    QCOMPARE(cUiNetFixture::TakeLinkRequests(repeater), QStringList{"unlink 4104"});
}

// Levels may come from any thread, but they are announced on the GUI thread. Each peak sent is its
// level plus 100, so a level shown with the peak of another pair would stand out.
void tst_QmlDrivers::meterLevelsFromAnotherThread()
{
    tMeter meter(nullptr, -12288, 0, 0x7FFF, -768, false, tMeter::NO_BALLISTICS);
    QThread* const gui = QThread::currentThread();
    // Atomic, because the slot would write it on the feeding thread in the very case this test
    // looks for.
    std::atomic<bool> offThread{false};
    QList<QPair<int, int>> shown;
    // The direct connection runs the slot on whichever thread emits the signal. With an automatic
    // one, Qt would queue a signal from the wrong thread to the GUI thread and hide the fault.
    connect(&meter, &tMeter::MeterValuesChanged, &meter,
            [&](GAIN level, GAIN peak) {
                if (QThread::currentThread() != gui)
                    offThread = true;
                shown.append({int(level), int(peak)});
            },
            Qt::DirectConnection);
    // Starts a thread that sends count pairs beginning at first. With 1 and 1000 the last pair is
    // -1000 and -900. The caller has to join the returned thread.
    auto feed = [&](int first, int count) {
        std::thread syscall([&meter, first, count] {
            for (int i = first; i < first + count; ++i)
                meter.NewMeterValueLog(SWORD(-i), SWORD(-i + 100));
        });
        return syscall;
    };

    // While the GUI thread is busy, a burst of levels leaves one
    // announcement, which shows the newest.
    feed(1, 1000).join();
    // The feeding thread has ended, yet nothing is shown, because the GUI thread has not handled
    // events since.
    QVERIFY(shown.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(shown, (QList<QPair<int, int>>{{-1000, -900}}));
    QCOMPARE(int(meter.gainValue()), -1000);
    QCOMPARE(int(meter.gainPeak()), -900);

    // The same pair again announces nothing.
    feed(1000, 1).join();
    QCoreApplication::processEvents();
    QCOMPARE(shown.size(), 1);

    // Levels streaming in while the GUI thread takes them: shown in the
    // order they came, every one a pair that was sent, the last one last,
    // all on the GUI thread.
    shown.clear();
    std::atomic<bool> done{false};
    std::thread syscall([&] {
        // The levels fall by one each time down to -21999, which still fits into 16 signed bits. A
        // steady fall lets the loop at the end tell the order from the values.
        for (int i = 2000; i < 22000; ++i)
            meter.NewMeterValueLog(SWORD(-i), SWORD(-i + 100));
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents();
    syscall.join();
    // After the join, the last announcement can still be waiting in the event queue, so the test
    // goes on handling events until it has come.
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && shown.last().first == -21999, 60000);
    QVERIFY(!offThread);
    for (int k = 0; k < shown.size(); ++k) {
        QCOMPARE(shown[k].second, shown[k].first + 100);
        // Levels may be skipped while the GUI thread is busy, so the check asks only that each
        // level is lower than the one before. This rules out repeats as well.
        if (k > 0)
            QVERIFY2(shown[k].first < shown[k - 1].first, "announced out of order");
    }
}

void tst_QmlDrivers::booleanSwitch()
{
    cUiNetFixture net;
    cQtBooleanSwitchDriver button("SM Button", 50, true);
    net.SubscribeTarget(button.NetObject()->GetHandle(), PARAMETER_BASE);
    net.Tick(); // baseline
    // Both writes fall between two polls. A poll compares the present value with the last known
    // one, so a change that is undone before the tick is never sent.
    button.setValue(true);
    button.setValue(false);
    net.Tick();
    QVERIFY(net.TakeParameterMessages().empty());
    button.setProperty("value", true);
    net.Tick();
    const auto sent = net.TakeParameterMessages();
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(cUiNetFixture::Payload(sent[0]), QByteArray("\x01", 1));

    QSignalSpy changed(&button, &cQtBooleanSwitchDriver::valueChanged);
    net.Send(button.NetObject()->GetHandle(), PARAMETER_BASE, QByteArray("\x02", 1));
    // The switch held 1 and now holds 2. Both read as true, but the raw byte changed, so it is
    // announced; the same byte again is not.
    QCOMPARE(changed.count(), 1);
    net.Send(button.NetObject()->GetHandle(), PARAMETER_BASE, QByteArray("\x02", 1));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(button.property("value").toBool(), true);
    // The raw byte stays readable behind the boolean value, so a peer's 2 is not turned into 1.
    QCOMPARE(button.ReadSwitch(), UBYTE(2));
    net.Tick();
    QVERIFY(net.TakeParameterMessages().empty());
}

void tst_QmlDrivers::integerSwitch()
{
    cUiNetFixture net;
    cQtIntegerSwitchDriver unnamed(nullptr, 50, true);
    unnamed.Link("Audio Clock Source", PARAMETER_BASE, 0, 1, true);
    QVERIFY(net.mLogger.Contains("before it was named"));

    cQtIntegerSwitchDriver selector("SM Selector", 50, true);
    QSignalSpy changed(&selector, &cQtIntegerSwitchDriver::ValueChanged);
    // The value is held in one byte: 300 - 256 = 44. The signal still carries the 300 that was
    // passed, and it comes for each of the two writes although the second changes nothing.
    selector.SetValue(300);
    selector.setProperty("integerValue", 300);
    QCOMPARE(selector.GetIntegerValue(), 44);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toInt(), 300);
}

void tst_QmlDrivers::switchPollingAndScan()
{
    cUiNetFixture net;
    cQtBooleanSwitchDriver scanned("SM Scanned", 50, true);
    cQtBooleanSwitchDriver quiet(nullptr, 50, true);
    quiet.setNetObjectName("SM Quiet", false);
    net.SubscribeTarget(quiet.NetObject()->GetHandle(), PARAMETER_BASE);
    QSignalSpy reads(&scanned, &cQtBooleanSwitchDriver::SwitchRead);
    quiet.setValue(true);
    for (int i = 0; i < 100; ++i)
        net.Tick();
    // 100 ticks with a divider of 50 give two reads.
    QCOMPARE(reads.count(), 2);
    QVERIFY(net.TakeParameterMessages().empty());
}

void tst_QmlDrivers::listBox()
{
    cUiNetFixture net;
    // The value 20 is in the list twice, so going from value to index is ambiguous, while going
    // from index to value is not.
    cQtSignalSlotListBoxDriver list("SM List", QList<UBYTE>{10, 20, 30, 20}, 50);
    QCOMPARE(list.GetValue(), 10);
    list.SetCurrentIndex(2);
    QCOMPARE(list.GetValue(), 30);
    // A position counts 256 to the index, so index 2 is 512. The index -1, for a value not in the
    // list, gives 0xFF00 as an unsigned word.
    QCOMPARE(list.GetPosition(), UWORD(512));
    QCOMPARE(list.property("currentIndex").toInt(), 2);

    // A value the list does not hold is ignored when set locally. The same 25 from the network,
    // 0x19 below, is kept and leaves the box without a current index.
    list.SetValue(25);
    QCOMPARE(list.GetValue(), 30);
    list.SetValue(20);
    QCOMPARE(list.GetCurrentIndex(), 1); // the first index holding it

    net.Send(list.NetObject()->GetHandle(), PARAMETER_BASE, QByteArray("\x19", 1));
    QCOMPARE(list.GetValue(), 25);
    QCOMPARE(list.GetCurrentIndex(), -1);
    QCOMPARE(list.GetPosition(), UWORD(0xFF00));

    // Leaves the state without an index first, so that the downward turn starts at the first entry
    // and has to stop there.
    list.SetCurrentIndex(0);
    list.WriteSwitchDelta(-5);
    QCOMPARE(list.GetPosition(), UWORD(0));
    QCOMPARE(list.GetValue(), 10);

    cQtSignalSlotListBoxDriver two(nullptr, QList<UBYTE>{1, 2}, 50);
    // A click moves the position by less than one entry: 42 clicks still show the first of two
    // values, and the 43rd brings the second.
    for (int click = 0; click < 42; ++click)
        two.WriteSwitchDelta(1);
    QCOMPARE(two.GetValue(), 1);
    two.WriteSwitchDelta(1);
    QCOMPARE(two.GetValue(), 2);

    two.ClearValues();
    two.WriteSwitchDelta(3); // empty map: ignored
    QCOMPARE(two.GetValue(), 2);
}

// Creates each driver by its QML name with no properties set, so the one property read from each
// shows the default. The expected list at the end follows the order of the types.
void tst_QmlDrivers::qmlTypes()
{
    cUiNetFixture net;
    RegisterControlDriverTypes();
    QQmlEngine engine;
    const QList<QPair<QByteArray, QByteArray>> types{
        {"QtSignalSlotContinuousControllerDriver", "max"},
        {"QtSignalSlotMeterDriver", "gainValue"},
        {"QtBooleanSwitchDriver", "value"},
        {"QtIntegerSwitchDriver", "integerValue"}};
    QList<QVariant> values;
    for (const auto& type : types) {
        QQmlComponent component(&engine);
        component.setData("import TBDrivers 1.0\n" + type.first + " {}\n", QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        values << object->property(type.second.constData());
    }
    QCOMPARE(values, (QList<QVariant>{65535, -32767, false, 0}));
}

void tst_QmlDrivers::stringReceiveAndEcho()
{
    cUiNetFixture net;
    cQtSignalSlotStringDriver driver("SM Text");
    cStringNetObject* object = driver.NetObject();
    QVERIFY(object);
    net.SubscribeTarget(object->GetHandle(), PARAMETER_BASE);
    QSignalSpy received(object, &cStringNetObject::StringChanged);
    QSignalSpy changed(&driver, &cQtSignalSlotStringDriver::ValueChanged);

    // The text ends at the zero byte and what follows is dropped. The second message has no zero
    // byte and ends with its length, so both give the same text and the second is not announced.
    net.Send(object->GetHandle(), PARAMETER_BASE, QByteArray("Z\xC3\xBCrich\0tail", 11));
    net.Send(object->GetHandle(), PARAMETER_BASE, QByteArray("Z\xC3\xBCrich", 7));
    QCOMPARE(received.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(driver.value(), QString::fromUtf8("Z\xC3\xBCrich"));
    // The driver's echo of the received text goes nowhere.
    QVERIFY(net.TakeParameterMessages().empty());
    driver.SetValue(QString::fromUtf8("Z\xC3\xBCrich"));
    QVERIFY(net.TakeParameterMessages().empty());
}

void tst_QmlDrivers::stringSends()
{
    cUiNetFixture net;
    cQtSignalSlotStringDriver driver("SM Text");
    net.SubscribeTarget(driver.NetObject()->GetHandle(), PARAMETER_BASE);

    // Both texts go out although nothing runs between the two writes. This differs from the
    // switches and faders, where only the value present at the tick counts.
    driver.setProperty("value", QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    driver.SetValue(QString());
    net.Settle();
    const auto sent = net.TakeParameterMessages();
    QCOMPARE(int(sent.size()), 2);
    // Length counts encoded bytes, so the multi-byte letters are not cut.
    QCOMPARE(cUiNetFixture::Payload(sent[0]), QByteArray("\xC3\xA9t\xC3\xA9\0", 6));
    QCOMPARE(cUiNetFixture::Payload(sent[1]), QByteArray("\0", 1));
}

void tst_QmlDrivers::stringSyncSubscriber()
{
    cUiNetFixture net;
    cQtSignalSlotStringDriver driver("SM Text");
    driver.SetValue("Lobby");
    // Asks with sync 1, so the text already set is sent without a further change. It arrives under
    // the parameter the subscriber named, PARAMETER_BASE + 3, not under the driver's own.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, driver.NetObject()->GetHandle(), 0,
                                net.mTarget->GetHandle(), PARAMETER_BASE + 3, PARAMETER_BASE, 0, 1));
    net.Settle();
    const auto sent = net.TakeParameterMessages();
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(sent[0].mMethod, UWORD(PARAMETER_BASE + 3));
    QCOMPARE(cUiNetFixture::Payload(sent[0]), QByteArray("Lobby\0", 6));

    // UpdateNewObject() is called directly here and not through a message, so the test holds the
    // poll lock itself during the call.
    cSyscallPollLocker lock;
    driver.NetObject()->UpdateNewObject(0, net.mTarget->GetHandle(), PARAMETER_BASE,
                                        PARAMETER_BASE + 1);
    QVERIFY(net.mLogger.Contains("Method undefined at this level"));
}

// Each driver refuses a second name, keeps the first one and registers nothing under the new one,
// whether the name comes through a property or a setter.
void tst_QmlDrivers::secondNameRefused()
{
    cUiNetFixture net;
    cQtSignalSlotStringDriver text("SM First Text");
    text.setProperty("netObjectName", "SM Second Text");
    QCOMPARE(text.property("netObjectName").toString(), QString("SM First Text"));
    QVERIFY(!gRegistryRouter->FindObjectByName("SM Second Text"));
    tCC fader("SM First Fader", 0, 100, false, 50);
    fader.setProperty("netObjectName", "SM Second Fader");
    QCOMPARE(fader.property("netObjectName").toString(), QString("SM First Fader"));
    QVERIFY(!gRegistryRouter->FindObjectByName("SM Second Fader"));

    tMeter meter("SM First Meter", -12288, 0, 0x7FFF, -768, false, tMeter::BALLISTICS);
    meter.setNetObjectName("SM Second Meter");
    cQtBooleanSwitchDriver button("SM First Button", 50, true);
    button.setNetObjectName("SM Second Button", true);
    cQtIntegerSwitchDriver selector("SM First Selector", 50, true);
    selector.setProperty("netObjectName", "SM Second Selector");
    cQtSignalSlotListBoxDriver list("SM First List", QList<UBYTE>{1, 2}, 50);
    list.setNetObjectName("SM Second List");
    for (const char* second : {"SM Second Meter", "SM Second Button", "SM Second Selector",
                               "SM Second List"})
        QVERIFY2(!gRegistryRouter->FindObjectByName(second), second);
    QCOMPARE(button.netObjectName(), QString("SM First Button"));
    // One refusal for each driver: text, fader, meter, button, selector and list.
    QCOMPARE(net.mLogger.Count("Driver already has a net object"), 6);
}

ZRM_TEST_GUILESS_MAIN(tst_QmlDrivers)

} // namespace ZRM_TOPIC

#include "tst_qmldrivers.moc"
