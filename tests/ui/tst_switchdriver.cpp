/*
 * Tests one switch driver from three sides: the values and signals its owner sees, the values a
 * subscribed probe is informed of, and both at once on separate threads. Most tests are
 * single-threaded: PostAndPoll() delivers a message and Tick() stands in for the timer, so the
 * checks can follow directly. A change travels from the driver to the probe only through a poll,
 * which compares the present value with the last one known. The first poll after subscribing
 * merely sets that reference, so a test has to subscribe and tick before it can expect a change to
 * be sent.
 */
#include "QmlSupportTypes.h"
#include "TBNetTestSupport.h"
#include "cQtSignalSlotSwitchDriver.h"
#include "cRegistryRouter.h"
#include "TestMain.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <atomic>
#include <memory>

namespace ZRM_TOPIC
{

namespace {

constexpr UWORD SWITCH_VALUE = PARAMETER_BASE;

// Makes one poll happen now, by sending the registry the tick message. When it returns, the
// drivers have been polled and the changes they sent have been delivered.
void Tick()
{
    cTBNetMessage tick;
    tick.mConnectionId = LOCAL_CONNECTION;
    tick.mDestination = REGISTRY_HANDLE;
    tick.mMethod = M_REG_TICK;
    PostAndPoll(tick);
}

// Subscribes probe's parameter 0x1000 to the switch value; with sync the
// switch sends its present value at once.
cTBNetMessage Subscription(const cQtSignalSlotSwitchDriver& driver, const cProbeObject& probe,
                           UBYTE sync = 0)
{
    // The driver must have a name by now, since NetObject() is null before that.
    return MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, driver.NetObject()->GetHandle(), 0,
                           probe.GetHandle(), SWITCH_VALUE, SWITCH_VALUE, 0, sync);
}

// A value for the switch as it arrives from the network.
cTBNetMessage SwitchValue(const cQtSignalSlotSwitchDriver& driver, UBYTE value)
{
    // One byte long, as the switch value is a single byte. The source is INVALID_HANDLE because no
    // registered object sends it.
    cTBNetMessage m(1);
    m.SetDataBufferUBYTE(value, 0);
    m.mConnectionId = LOCAL_CONNECTION;
    m.mDestination = driver.NetObject()->GetHandle();
    m.mSource = INVALID_HANDLE;
    m.mMethod = SWITCH_VALUE;
    return m;
}

// The switch values the probe was informed of, in order.
QList<int> Informed(const cProbeObject& probe)
{
    QList<int> values;
    for (const cTBNetMessage& m : probe.mReceived) {
        // The probe records every message it gets, so other methods and lengths are left out here.
        if (m.mMethod == SWITCH_VALUE && m.GetLength() == 1)
            values << m.GetDataBufferUBYTE(0);
    }
    return values;
}

// Records the driver's change signals, in order.
struct sSignalJournal {
    // The lambdas hold a pointer to this journal, so it has to stay where it was built. Having a
    // QObject as a member also prevents it from being copied.
    explicit sSignalJournal(cQtSignalSlotSwitchDriver& driver)
    {
        using D = cQtSignalSlotSwitchDriver;
        QObject::connect(&driver, qOverload<int>(&D::ValueChanged), &mContext,
                         [this](int v) { mEntries << QStringLiteral("ValueChanged(int %1)").arg(v); });
        QObject::connect(&driver, qOverload<bool>(&D::ValueChanged), &mContext, [this](bool v) {
            mEntries << QStringLiteral("ValueChanged(bool %1)").arg(v ? "true" : "false");
        });
        QObject::connect(&driver, &D::ValuePropertyChanged, &mContext,
                         [this] { mEntries << QStringLiteral("ValuePropertyChanged"); });
        QObject::connect(&driver, &D::IntegerValuePropertyChanged, &mContext,
                         [this] { mEntries << QStringLiteral("IntegerValuePropertyChanged"); });
        QObject::connect(&driver, &D::netObjectNameChanged, &mContext,
                         [this] { mEntries << QStringLiteral("netObjectNameChanged"); });
    }
    QStringList mEntries;
    // Declared last and so destroyed first, which ends the connections before the list they write
    // to is gone.
    QObject mContext;
};

} // namespace

class tst_SwitchDriver : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests, so that the import of TBDrivers in the QML test finds its types.
    void initTestCase() { RegisterQmlSupportTypes(); }

    // The net object comes with the first name that is not empty. An empty name creates nothing
    // and announces nothing.
    void netObjectOnlyOnceNamed()
    {
        cRegistryScope scope;
        cQtSignalSlotSwitchDriver driver;
        sSignalJournal journal(driver);
        QCOMPARE(driver.NetObject(), nullptr);
        QCOMPARE(driver.netObjectName(), QString());
        driver.setNetObjectName(QString());
        QCOMPARE(driver.NetObject(), nullptr);
        QCOMPARE(journal.mEntries, QStringList());

        driver.setProperty("netObjectName", QStringLiteral("SM Test Switch"));
        QVERIFY(driver.NetObject());
        QCOMPARE(gRegistryRouter->FindObjectByName("SM Test Switch"), driver.NetObject());
        QCOMPARE(driver.netObjectName(), QStringLiteral("SM Test Switch"));
        QCOMPARE(journal.mEntries, QStringList{"netObjectNameChanged"});
    }

    // The journal is attached after the first name was given, so the empty journal at the end
    // means that the refused name raised no signal.
    void secondNameIsRefused()
    {
        cRegistryScope scope;
        cRecordingLogger logger;
        cQtSignalSlotSwitchDriver driver("SM First");
        cNetObject* first = driver.NetObject();
        sSignalJournal journal(driver);
        driver.setNetObjectName(QStringLiteral("SM Second"));
        QVERIFY(logger.Contains("Driver already has a net object"));
        QCOMPARE(driver.NetObject(), first);
        QCOMPARE(driver.netObjectName(), QStringLiteral("SM First"));
        QCOMPARE(gRegistryRouter->FindObjectByName("SM Second"), nullptr);
        QCOMPARE(journal.mEntries, QStringList());
    }

    // Each row holds a value before true, which is 1, is written. A held 3 already reads as true,
    // yet going from 3 to 1 changes the integer value and is announced.
    void setValueNotifiesOnlyChanges_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("notified");
        QTest::newRow("held 0") << 0 << true;
        QTest::newRow("held 3") << 3 << true;
        QTest::newRow("held 1") << 1 << false;
    }

    void setValueNotifiesOnlyChanges()
    {
        QFETCH(int, held);
        QFETCH(bool, notified);
        cQtSignalSlotSwitchDriver driver;
        driver.SetValue(held);
        sSignalJournal journal(driver);
        driver.setValue(true);
        QCOMPARE(driver.GetIntegerValue(), 1);
        // A local write raises the two property signals only. The ValueChanged signals belong to
        // WriteSwitch(), tested below.
        const QStringList expected{"ValuePropertyChanged", "IntegerValuePropertyChanged"};
        QCOMPARE(journal.mEntries, notified ? expected : QStringList());
    }

    void integerValueTwoReadsTrue()
    {
        cRecordingLogger logger;
        cQtSignalSlotSwitchDriver driver;
        QVERIFY(driver.setProperty("integerValue", 2));
        QCOMPARE(driver.property("integerValue").toInt(), 2);
        QCOMPARE(driver.property("value").toBool(), true);
        QVERIFY(logger.Contains("Bad conversion to boolean for UBYTE with value 0x2"));
    }

    void writeSwitchSignalsInOrder()
    {
        cQtSignalSlotSwitchDriver driver;
        sSignalJournal journal(driver);
        // A new driver holds 0, so this write changes nothing and is silent.
        driver.WriteSwitch(0);
        QCOMPARE(journal.mEntries, QStringList());
        driver.WriteSwitch(2);
        // The int signal comes first, then the bool one, then the two property signals. The whole
        // list is compared, so a changed order fails too.
        QCOMPARE(journal.mEntries,
                 QStringList({"ValueChanged(int 2)", "ValueChanged(bool true)", "ValuePropertyChanged",
                              "IntegerValuePropertyChanged"}));
        journal.mEntries.clear();
        driver.WriteSwitch(2);
        QCOMPARE(journal.mEntries, QStringList());
    }

    void switchReadEveryNthPoll_data()
    {
        QTest::addColumn<int>("divider");
        QTest::addColumn<QList<int>>("polls");
        QTest::newRow("every 50") << 50 << QList<int>{50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600};
        // A divider of 0 does not turn reading off; it acts as 256, one full round of a byte.
        QTest::newRow("divider 0") << 0 << QList<int>{256, 512};
        QTest::newRow("every poll") << 1 << QList<int>{1, 2, 3, 4, 5, 6};
    }

    void switchReadEveryNthPoll()
    {
        QFETCH(int, divider);
        QFETCH(QList<int>, polls);
        cRegistryScope scope;
        cQtSignalSlotSwitchDriver driver("SM Polled Switch", UBYTE(divider));
        driver.SetValue(7);
        // Declared outside the loop because the lambda reads it. SwitchRead comes during Tick(),
        // so the lambda notes the number of the poll that is running.
        int poll = 0;
        QList<int> seen;
        connect(&driver, &cQtSignalSlotSwitchDriver::SwitchRead, this, [&](int value) {
            QCOMPARE(value, 7);
            seen << poll;
        });
        // Runs through every poll up to the last one expected, so a read that comes too early or
        // too often shows up in the list.
        for (poll = 1; poll <= polls.last(); ++poll)
            Tick();
        QCOMPARE(seen, polls);
    }

    void qmlWriteReachesTheLinkOnTheNextTick()
    {
        cRegistryScope scope;
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml 2.15
            import TBDrivers 1.0
            QtSignalSlotSwitchDriver {
                netObjectName: "SM QML Switch"
                function write(v) { integerValue = v }
            })",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* driver = qobject_cast<cQtSignalSlotSwitchDriver*>(object.get());
        QVERIFY(driver && driver->NetObject());
        cProbeObject probe("Probe", 1);
        PostAndPoll(Subscription(*driver, probe));

        // The value at link time is the first poll's reference, not a change.
        QMetaObject::invokeMethod(driver, "write", Q_ARG(QVariant, 1));
        Tick();
        QCOMPARE(Informed(probe), QList<int>());

        QMetaObject::invokeMethod(driver, "write", Q_ARG(QVariant, 3));
        // The write alone sends nothing; the 3 waits for the next poll. The poll after that is
        // silent again, since 3 is then the known value.
        QCOMPARE(Informed(probe), QList<int>());
        Tick();
        QCOMPARE(Informed(probe), QList<int>{3});
        Tick();
        QCOMPARE(Informed(probe), QList<int>{3});
    }

    void networkValueReachesTheBindings()
    {
        cRegistryScope scope;
        cQtSignalSlotSwitchDriver driver("SM Network Switch");
        sSignalJournal journal(driver);
        PostAndPoll(SwitchValue(driver, 1));
        QCOMPARE(driver.GetValue(), true);
        // No events are processed, so the signals must have been raised during the delivery
        // itself.
        QCOMPARE(journal.mEntries.first(), QStringLiteral("ValueChanged(int 1)"));
        // Taken as the reference: the next poll does not send it back.
        cProbeObject probe("Probe", 1);
        PostAndPoll(Subscription(driver, probe));
        Tick();
        Tick();
        QCOMPARE(Informed(probe), QList<int>());
    }

    // GUI-thread writes and syscall-thread polls and deliveries at once, on
    // the real syscall thread and tick (and under TSan in CI).
    void writesAndPollsOnTheirOwnThreads()
    {
        cRuntimeScope runtime;
        auto driver = std::make_unique<cQtSignalSlotSwitchDriver>("SM Threaded Switch");
        std::unique_ptr<cProbeObject> probe;
        {
            // Holds off polling while the probe is made, as its registration belongs to the
            // syscall side.
            cSyscallPollLocker lock;
            probe = std::make_unique<cProbeObject>("Probe", 1);
        }
        std::atomic<int> queuedChanges{0};
        QObject receiver;
        // The receiver lives on the GUI thread, so a signal raised on the syscall thread is queued
        // to it and counted when events are handled.
        connect(driver.get(), qOverload<int>(&cQtSignalSlotSwitchDriver::ValueChanged), &receiver,
                [&queuedChanges](int) { ++queuedChanges; });
        runtime.Start();
        cTBNetMessage subscription = Subscription(*driver, *probe, 1);
        SyscallSendMessage(subscription);
        // Subscribing sends the present value, after the switch took it as
        // the first poll's reference.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     // The syscall thread adds to the probe's list, so it is read
                                     // under the lock. The lock lasts for one attempt only; held
                                     // through the wait, it would keep out the delivery being
                                     // waited for.
                                     cSyscallPollLocker lock;
                                     return !Informed(*probe).isEmpty();
                                 }()),
                                 60000);

        for (int i = 1; i <= 20; ++i) {
            // Waits for each value before writing the next. Two writes between the same polls
            // would send only the later one, and the wait for the earlier would time out.
            driver->SetValue(i);
            QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                         cSyscallPollLocker lock;
                                         return Informed(*probe).contains(i);
                                     }()),
                                     60000);
        }
        cTBNetMessage fromNetwork = SwitchValue(*driver, 99);
        SyscallSendMessage(fromNetwork);
        // 99 is outside the 1 to 20 written before, so it can only have come from the message. The
        // count then goes from 0 to 1, as the twenty local writes do not raise ValueChanged(int).
        QTRY_COMPARE_WITH_TIMEOUT(driver->GetIntegerValue(), 99, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(queuedChanges.load(), 1, 60000);

        // Torn down while the tick runs.
        driver.reset();
        // Keeps the syscall thread away from the probe while it is destroyed. Being declared after
        // runtime, the lock is also released before the runtime shuts down.
        cSyscallPollLocker lock;
        probe.reset();
    }
};

ZRM_TEST_MAIN(tst_SwitchDriver)

} // namespace ZRM_TOPIC

#include "tst_switchdriver.moc"
