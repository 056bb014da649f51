// Clock source and PLL lock, power-supply, link and sensor monitors, and
// the front-panel LED: the bytes they exchange and what their net objects
// store and inform.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cClockSourceSelectorDriver.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "system/cMixFPGAHighSpeedLinkStatusDriver.h"
#include "system/cMixFPGASensorsDriver.h"
#include "system/cPSUStatusMonitorDriver.h"
#include "system/cRGBLEDUSBDriver.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {

// Members are built top to bottom and destroyed in reverse, and the order matters: the manager
// gets the device's address, the storage file lies in the temporary directory, and the registry
// comes first so that it outlives the probe.
struct sUnit {
    cRegistryScope mRegistry;
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("NonVolatileRamFile"), 4096, false, true};
    cProbeObject mProbe{"Probe", 8};
    // Drops what the manager sent while it was set up, so a test sees the packets of the driver it
    // creates.
    sUnit() { mDevice.ClearPackets(); }

    // Subscribes the probe's parameter 0x1000 + probeIndex to (object, method).
    void Subscribe(cNetObject* object, UWORD method, UWORD probeIndex, bool sync)
    {
        // The probe's parameter number is separate from the object's method, so one probe can
        // follow several parameters and tell them apart by the number they arrive on. With sync
        // set, the object also sends its current value at once.
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, object->GetHandle(), 0, mProbe.GetHandle(),
                                    UWORD(PARAMETER_BASE + probeIndex), method, 0, sync ? 1 : 0));
    }
    // Replies go to the source, so a test that wants one passes the probe's handle instead of the
    // default.
    void Send(cNetObject* object, UWORD method, const QByteArray& payload, UWORD source = 0x7777)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = object->GetHandle();
        m.mSource = source;
        m.mMethod = method;
        PostAndPoll(m);
    }
    // Payloads the probe received on method, in order.
    QList<QByteArray> Received(UWORD method) const
    {
        QList<QByteArray> out;
        for (const cTBNetMessage& m : mProbe.mReceived)
            if (m.mMethod == method)
                out << QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        return out;
    }
    // Drivers count these ticks to time their polls, so the tests use exact counts: 25 for the
    // clock source, 125 for the sensors and 250 for the link status.
    void Kick(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
            mManager.KickerTick();
    }
};

} // namespace

class tst_HardwareMonitors : public QObject
{
    Q_OBJECT
private slots:
    void clockSourceTwoPollsPLL();
    void pllLockedSwitchFollowsPolls();
    void clockSourceInvalidStoredAndAnswered();
    void clockSourceStatusBlob();
    void clockSourceSurvivesRestart();
    void psuChangesReachSubscribers();
    void linkMask_data();
    void linkMask();
    void linkStatusAndMaskPackets();
    void sensorConversion_data();
    void sensorConversion();
    void sensorCycle();
    void rgbLed();
};

void tst_HardwareMonitors::clockSourceTwoPollsPLL()
{
    sUnit u;
    cClockSourceSelectorDriver driver(&u.mManager, u.mStorage);
    cClockSourceSelector* selector = driver.GetSelector();
    QCOMPARE(selector->GetClockSource(), ULONG(0)); // new file: defaults
    u.mManager.USBStart();
    QCOMPARE(u.mDevice.Packets(0x10), QList<QByteArray>{Bytes({0, 4, 0x10, 1})});
    u.Kick(25);
    QVERIFY(u.mDevice.Pin(32)); // internal clock counts as locked
    // On the internal clock no lock request (0x0E) goes out: the lock is taken for granted, not
    // read.
    QVERIFY(u.mDevice.Packets(0x0E).isEmpty());

    u.mDevice.ClearPackets();
    u.Send(selector, PARAMETER_BASE, Bytes({2}));
    QVERIFY(u.mDevice.Pin(88));
    QVERIFY(u.mDevice.Pin(89));
    QVERIFY(!u.mDevice.Pin(90));
    // Choosing source 2 sets three pins with one packet each: 88 and 89 high, 90 low.
    QCOMPARE(u.mDevice.Packets(0x0B).size(), 3);
    u.mManager.USBStart();
    QCOMPARE(u.mDevice.Packets(0x10), QList<QByteArray>{Bytes({0, 4, 0x10, 0})});
    // The replies are used up in order. The first, 1, does not count as a lock; the second, 3,
    // does.
    u.mDevice.QueueReply(0x0E, Bytes({1}));
    u.mDevice.QueueReply(0x0E, Bytes({3}));
    // One tick short of the poll interval, so nothing may go out yet; the 25th tick sends the
    // request.
    u.Kick(24);
    QVERIFY(u.mDevice.Packets(0x0E).isEmpty());
    u.Kick(1);
    QCOMPARE(u.mDevice.Packets(0x0E), QList<QByteArray>{Bytes({0, 3, 0x0E})});
    QVERIFY(!driver.GetPLLLocked());
    QVERIFY(!u.mDevice.Pin(32));
    u.Kick(25);
    QCOMPARE(u.mDevice.Packets(0x0E).size(), 2);
    QVERIFY(driver.GetPLLLocked());
    QVERIFY(u.mDevice.Pin(32));
}

void tst_HardwareMonitors::pllLockedSwitchFollowsPolls()
{
    cRecordingLogger logger;
    sUnit u;
    cClockSourceSelectorDriver driver(&u.mManager, u.mStorage);
    cNetObject* pll = driver.GetPLLStatusDriver()->NetObject();
    QCOMPARE(QByteArray(pll->GetName()), QByteArray("PLL Locked"));
    u.Subscribe(pll, PARAMETER_BASE, 0, true);
    auto tick = [&] {
        // The kicker ticks update the driver's lock state, this tick lets the net object compare
        // it with the last one it saw, and Poll delivers the inform.
        gRegistryRouter->RegistryTick();
        Poll();
    };
    tick(); // first poll: remembered, not informed
    u.Send(driver.GetSelector(), PARAMETER_BASE, Bytes({2}));
    u.mDevice.QueueReply(0x0E, Bytes({0}));
    u.mDevice.QueueReply(0x0E, Bytes({3}));
    u.Kick(25);
    tick();
    u.Kick(25);
    tick();
    // A further tick without a change must add nothing, so the list below has exactly three
    // entries.
    tick();
    // Sync-up 1 (internal clock), then the two polls: 0, 1.
    QCOMPARE(u.Received(PARAMETER_BASE), (QList<QByteArray>{Bytes({1}), Bytes({0}), Bytes({1})}));

    // A write to this read-only state is logged and leaves the driver's lock state alone, yet it
    // does reach the subscribers. They hold a wrong 0 until the next registry tick sends 1 again.
    u.Send(pll, PARAMETER_BASE, Bytes({0}));
    QVERIFY(logger.Contains("PLL Locked should be read only"));
    QVERIFY(driver.GetPLLLocked());
    tick(); // the write is passed on; the next poll restores the truth
    QCOMPARE(u.Received(PARAMETER_BASE).mid(3), (QList<QByteArray>{Bytes({0}), Bytes({1})}));
}

void tst_HardwareMonitors::clockSourceInvalidStoredAndAnswered()
{
    cRecordingLogger logger;
    sUnit u;
    cClockSourceSelectorDriver driver(&u.mManager, u.mStorage);
    cClockSourceSelector* selector = driver.GetSelector();
    u.Subscribe(selector, PARAMETER_BASE, 0, false);
    // An invalid source is still stored, informed and later given to new subscribers, while the
    // hardware falls back to the internal clock. The stored value and the running clock may
    // therefore differ.
    u.Send(selector, PARAMETER_BASE, Bytes({7}));
    QCOMPARE(selector->GetClockSource(), ULONG(7));
    QVERIFY(logger.Contains("Invalid eClockSource"));
    QCOMPARE(u.Received(PARAMETER_BASE), QList<QByteArray>{Bytes({7})});
    u.mManager.USBStart();
    QCOMPARE(u.mDevice.Packets(0x10).last(), Bytes({0, 4, 0x10, 1})); // runs on the internal clock
    QVERIFY(driver.GetPLLLocked());

    // A second probe parameter keeps this sync-up apart from the inform already received on the
    // first.
    u.Subscribe(selector, PARAMETER_BASE, 1, true);
    QCOMPARE(u.Received(PARAMETER_BASE + 1), QList<QByteArray>{Bytes({7})});
}

void tst_HardwareMonitors::clockSourceStatusBlob()
{
    cRecordingLogger logger;
    sUnit u;
    cClockSourceSelectorDriver driver(&u.mManager, u.mStorage);
    cClockSourceSelector* selector = driver.GetSelector();
    u.Subscribe(selector, PARAMETER_BASE, 0, false);
    // The blob is a version byte, 1, followed by the source. Version 2 is turned down, and so is
    // the one-byte blob after it, with the same message; the source stays 0 both times.
    u.Send(selector, M_ALL_SET_CURRENT_STORE, Bytes({2, 1}));
    QVERIFY(logger.Contains("cClockSourceSelector - Mismatch version numbers"));
    u.Send(selector, M_ALL_SET_CURRENT_STORE, Bytes({1}));
    QCOMPARE(logger.Count("Mismatch version numbers"), 2);
    QCOMPARE(selector->GetClockSource(), ULONG(0));
    // Sent with the probe's own handle, so the inform below shows that a recall also goes back to
    // its sender.
    u.Send(selector, M_ALL_SET_CURRENT_STORE, Bytes({1, 1}), u.mProbe.GetHandle());
    QCOMPARE(selector->GetClockSource(), ULONG(1));
    QCOMPARE(u.Received(PARAMETER_BASE), QList<QByteArray>{Bytes({1})}); // informed to everyone
    u.Send(selector, M_ALL_GET_CURRENT_STORE, QByteArray(), u.mProbe.GetHandle());
    QCOMPARE(u.Received(M_REPLY_OK), QList<QByteArray>{Bytes({1, 1})});
}

void tst_HardwareMonitors::clockSourceSurvivesRestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("nv");
    cRegistryScope registry;
    // No device is needed: the choice has to be saved even though no hardware takes it.
    cUSBManager manager(nullptr, "Version 1.1");
    {
        // The inner scope ends the first driver and storage before the same file is opened again,
        // so the 2 read at the end has to come from the file.
        cNonVolatileStorageManager storage(path, 64, false, true);
        cClockSourceSelectorDriver driver(&manager, storage);
        cTBNetMessage m(1);
        m.SetDataBufferUBYTE(2, 0);
        m.mConnectionId = 0;
        m.mDestination = driver.GetSelector()->GetHandle();
        m.mSource = 0x7777;
        m.mMethod = PARAMETER_BASE;
        PostAndPoll(m);
    }
    cNonVolatileStorageManager storage(path, 64, false, true);
    cClockSourceSelectorDriver driver(&manager, storage);
    QCOMPARE(driver.GetSelector()->GetClockSource(), ULONG(2));
}

void tst_HardwareMonitors::psuChangesReachSubscribers()
{
    sUnit u;
    cPSUStatusMonitorDriver driver(&u.mManager);
    cPSUStatusMonitor* monitor = driver.GetMonitor();
    // This parameter follows pin 76, and PARAMETER_BASE follows pin 72.
    u.Subscribe(monitor, PARAMETER_BASE + 1, 1, true);
    QCOMPARE(u.Received(PARAMETER_BASE + 1), QList<QByteArray>{Bytes({0})});
    u.mDevice.SetPin(76, true);
    int ticks = 0;
    // The cap of 100 rounds ends the loop when no inform comes, so that the check after it fails
    // instead of the test hanging.
    while (u.Received(PARAMETER_BASE + 1).size() < 2 && ticks < 100) {
        u.mManager.KickerTick();
        gRegistryRouter->RegistryTick();
        Poll();
        ++ticks;
    }
    // The change passes two timers in turn: up to 25 kicker ticks until the pin is read, then up
    // to 26 registry ticks until the monitor notices. One round of the loop advances both.
    QVERIFY(ticks <= 25 + 26);
    QCOMPARE(u.Received(PARAMETER_BASE + 1).last(), Bytes({1}));
    QCOMPARE(u.mDevice.Packets(0x0A).mid(0, 2), (QList<QByteArray>{Bytes({0, 4, 0x0A, 72}), Bytes({0, 4, 0x0A, 76})}));

    // A subscriber's write is passed on, and the next check restores the truth.
    cProbeObject other("Other", 4);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, monitor->GetHandle(), 0, other.GetHandle(),
                                PARAMETER_BASE, PARAMETER_BASE, 0, 0));
    u.mDevice.SetPin(72, false);
    // The first write comes from the subscriber itself, the second from another source. No kicker
    // tick follows, so the registry ticks alone, 26 at most, have to bring back the 0.
    u.Send(monitor, PARAMETER_BASE, Bytes({1}), other.GetHandle());
    u.Send(monitor, PARAMETER_BASE, Bytes({1}));
    for (int i = 0; i < 26; ++i) {
        gRegistryRouter->RegistryTick();
        Poll();
    }
    QCOMPARE(other.mReceived.back().GetDataBufferUBYTE(0), UBYTE(0));
}

void tst_HardwareMonitors::linkMask_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("byte");
    // The bytes fit (mask << 3) | 1 cut to eight bits: 3 gives 0x18 | 1 = 0x19, while 0x20 becomes
    // 0x100, which leaves 0x01. Mask bits above bit 4 are lost.
    QTest::newRow("3") << 3 << 0x19;
    QTest::newRow("0x20") << 0x20 << 0x01;
    QTest::newRow("0x1F") << 0x1F << 0xF9;
}

void tst_HardwareMonitors::linkMask()
{
    QFETCH(int, mask);
    QFETCH(int, byte);
    // The mask byte is worked out in memory, so a manager without a device will do.
    cUSBManager manager(nullptr, "Version 1.1");
    cMixFPGAHighSpeedLinkStatusDriver driver(&manager);
    driver.SetMaskByte(UBYTE(mask));
    QCOMPARE(int(driver.GetMaskByte()), byte);
}

void tst_HardwareMonitors::linkStatusAndMaskPackets()
{
    sUnit u;
    cMixFPGAHighSpeedLinkStatusDriver driver(&u.mManager);
    // Byte 1 is the whole length, 0x18 for 14 + 10 bytes, and byte 6 the number of bytes from
    // index 10 on, 0x0E.
    const QByteArray status = Bytes({0, 0x18, 2, 0, 0, 0, 0x0E, 0x5F, 0, 0, 0xE0, 0, 0x80, 0}) + QByteArray(10, 0);
    u.Kick(249);
    QVERIFY(u.mDevice.Packets().isEmpty());
    // Set one tick before the first poll, yet that poll is still a status packet. The mask goes
    // out 250 ticks later in place of a status packet, and the poll after that is a status packet
    // again.
    driver.SetMaskByte(3);
    u.Kick(1);
    u.Kick(250);
    u.Kick(250);
    QCOMPARE(u.mDevice.Packets(), (QList<QByteArray>{
                                      status, Bytes({0, 0x0F, 2, 0, 0, 0, 5, 0x5F, 1, 0, 0xE1, 0, 0x80, 0, 0x19}),
                                      status}));
}

void tst_HardwareMonitors::sensorConversion_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("value");
    // The expected values follow from the 12-bit code: 2400 * 503.975 / 4096 - 273.15 = 22.1479
    // for temperature, and 1365 * 3 / 4096 = 0.99976 for voltage.
    QTest::newRow("22 C") << 2400 << int(SENSOR_TEMPERATURE) << 22.1479;
    QTest::newRow("1 V") << 1365 << int(SENSOR_VOLTAGE) << 0.99976;
    // A type that is neither temperature nor voltage converts to 0.
    QTest::newRow("other type") << 1365 << 7 << 0.0;
}

void tst_HardwareMonitors::sensorConversion()
{
    QFETCH(int, code);
    QFETCH(int, type);
    QFETCH(double, value);
    QVERIFY(qAbs(cMixFPGASensorsDriver::ConvertRawSensorValue(UWORD(code), eSensorType(type)) - value) < 1e-3);
}

void tst_HardwareMonitors::sensorCycle()
{
    sUnit u;
    // Each read answers code 2400 (raw 0x9600) in bytes 5 and 6.
    u.mDevice.mResponder = [](const QByteArray& p) {
        // The code sits in the upper 12 bits: 0x9600 >> 4 = 0x960 = 2400. Reads are picked out by
        // 0x1C in byte 8; other packets get an empty answer.
        return UBYTE(p[8]) == 0x1C ? Bytes({0, 0, 0, 0, 0, 0x96, 0x00}) : QByteArray();
    };
    cMixFPGASensorsDriver driver(&u.mManager, 0x5F, 0xE0, "Kintex", ePrintControl(2), true, false, 0, false, 0);
    u.Kick(124);
    QVERIFY(u.mDevice.Packets().isEmpty());
    u.Kick(1);
    const QList<QByteArray> packets = u.mDevice.Packets();
    QCOMPARE(packets.size(), 18); // one kick runs the whole cycle
    // These two packets show a write followed by its read: one data byte with 0x1D in byte 8, then
    // 0x1C with seven zero bytes at the end, as many as the answer has.
    QCOMPARE(packets[6], Bytes({0, 0x0F, 2, 0, 0, 0, 5, 0x5F, 0x1D, 0, 0xE1, 0, 0, 2, 0x01}));
    QCOMPARE(packets[7], Bytes({0, 0x15, 2, 0, 0, 0, 0x0B, 0x5F, 0x1C, 0, 0xE4, 0, 0, 2}) + QByteArray(7, 0));
    QVERIFY(driver.GetReadingsValid());
    QVERIFY(qAbs(driver.GetCoreTemperature() - 22.148f) < 0.01f);
    u.Kick(125);
    // Another 18 packets, so the whole cycle repeats every 125 ticks.
    QCOMPARE(u.mDevice.Packets().size(), 36);
}

void tst_HardwareMonitors::rgbLed()
{
    sUnit u;
    // On the heap so that the test can end the driver while the manager and the device live on to
    // show its last packet.
    auto* driver = new cRGBLEDUSBDriver(&u.mManager);
    QCOMPARE(u.mDevice.Packets(), QList<QByteArray>{Bytes({0, 6, 0x0D, 0, 0, 0})}); // black at start
    cRGBLEDNetObject* led = driver->GetNetObject();
    u.Subscribe(led, PARAMETER_BASE + 3, 3, false);
    // This parameter takes all three colours as one byte each; the packet is expected after the
    // next USBStart.
    u.Send(led, PARAMETER_BASE + 3, Bytes({255, 128, 0}));
    u.mManager.USBStart();
    QCOMPARE(u.mDevice.Packets().last(), Bytes({0, 6, 0x0D, 0xFF, 0x80, 0x00}));
    QCOMPARE(u.Received(PARAMETER_BASE + 3), QList<QByteArray>{Bytes({255, 128, 0})});
    u.Subscribe(led, PARAMETER_BASE + 1, 1, true);
    // A single colour is a two-byte value, high byte first, so 128 arrives as 0x00, 0x80.
    QCOMPARE(u.Received(PARAMETER_BASE + 1), QList<QByteArray>{Bytes({0x00, 0x80})});
    u.Send(led, PARAMETER_BASE, Bytes({0x01, 0x23}));
    u.Send(led, PARAMETER_BASE + 2, Bytes({0x05})); // short: refused
    u.mManager.USBStart();
    // Of 0x0123 the low byte, 0x23, reaches the LED. The last colour is still 0 and not 5, because
    // the short message changed nothing.
    QCOMPARE(u.mDevice.Packets().last(), Bytes({0, 6, 0x0D, 0x23, 0x80, 0x00}));
    delete driver;
    QCOMPARE(u.mDevice.Packets().last(), Bytes({0, 6, 0x0D, 0, 0, 0})); // dark when gone
    // The driver also has to take itself off the manager's list, which would otherwise still count
    // a deleted object.
    QCOMPARE(u.mManager.GetNumberOfDrivers(), UBYTE(0));
}

ZRM_TEST_GUILESS_MAIN(tst_HardwareMonitors)

} // namespace ZRM_TOPIC

#include "tst_hardwaremonitors.moc"
