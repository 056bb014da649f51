// USB manager: driver table order and limits, kicker periods, the exchange
// loop, port pins, the version check and firmware blocks.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cUSBDriverBase.h"
#include "audio/cUSBManager.h"
#include "TestMain.h"

#include <QtTest>

#include <memory>
#include <thread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace ZRM_TOPIC
{

namespace {

// Sends a one-byte bus transfer per pending request, tagged with its id.
class cTestDriver : public cUSBDriverBase
{
public:
    cTestDriver(cUSBManager* manager, int id) : cUSBDriverBase(manager, "Test"), mId(id) {}
    bool USBSetup() override
    {
        ++mSetups;
        if (mKicked) {
            mKicked = false;
            ++mKicks;
        }
        if (mPending == 0)
            return false;
        --mPending;
        const UBYTE packet[] = {0x00, 0x04, 0x02, UBYTE(mId)};
        WritePacket(packet, sizeof packet);
        return true;
    }
    void USBReturn() override { ++mReturns; }
    int mId;
    int mPending = 0;
    int mSetups = 0;
    int mKicks = 0;
    int mReturns = 0;
};

QList<int> TableIds(const cUSBManager& manager)
{
    QList<int> ids;
    for (int i = 0; i < manager.GetNumberOfDrivers(); ++i)
        ids << static_cast<cTestDriver*>(manager.GetDriver(i))->mId;
    return ids;
}

} // namespace

class tst_USBManager : public QObject
{
    Q_OBJECT
private slots:
    void priorityOrder_data();
    void priorityOrder();
    void fullTableAndUnknownRemoval();
    void driverEntersAndLeavesOnce();
    void kickerPeriods();
    void loopServesHighestPriorityFirst();
    void failedFlushStopsExchanges();
    void withoutDevice();
    void portPins();
    void versionCheck_data();
    void versionCheck();
    void firmwareBlocks();
    void refusedFirmwareBlockIsBounded();
    void devicePathThroughPseudoTerminal();
    void unopenableDevicePath();
};

void tst_USBManager::priorityOrder_data()
{
    QTest::addColumn<QList<int>>("priorities");
    QTest::addColumn<QList<int>>("order"); // driver ids (= arrival index) in table order
    QTest::newRow("lower value first") << QList<int>{21, 16} << QList<int>{1, 0};
    QTest::newRow("equal keep arrival") << QList<int>{21, 21} << QList<int>{0, 1};
    QTest::newRow("mixed") << QList<int>{21, 16, 37, 16, 21} << QList<int>{1, 3, 0, 4, 2};
}

void tst_USBManager::priorityOrder()
{
    QFETCH(QList<int>, priorities);
    QFETCH(QList<int>, order);
    cUSBManager manager(nullptr, "Version 1.1");
    std::vector<std::unique_ptr<cTestDriver>> drivers;
    for (int i = 0; i < priorities.size(); ++i) {
        drivers.emplace_back(new cTestDriver(&manager, i));
        drivers.back()->AddDriver(UBYTE(priorities[i]), 0);
    }
    QCOMPARE(TableIds(manager), order);
    drivers[0]->RemoveDriver();
    order.removeAll(0);
    QCOMPARE(TableIds(manager), order);
}

void tst_USBManager::fullTableAndUnknownRemoval()
{
    cRecordingLogger logger;
    cUSBManager manager(nullptr, "Version 1.1");
    std::vector<std::unique_ptr<cTestDriver>> drivers;
    for (int i = 0; i < 65; ++i)
        drivers.emplace_back(new cTestDriver(&manager, i));
    for (int i = 0; i < 64; ++i)
        drivers[i]->AddDriver(21, 0);
    const QList<int> full = TableIds(manager);
    drivers[64]->AddDriver(1, 0); // a higher priority is refused as well
    QCOMPARE(logger.Count("Dummy - No room for USB Driver!"), 1);
    QCOMPARE(TableIds(manager), full);

    // The refused driver never entered, so leaving is nothing to it.
    drivers[64]->RemoveDriver();
    QCOMPARE(TableIds(manager), full);
    cTestDriver stranger(&manager, 99);
    manager.RemoveDriver(&stranger);
    QCOMPARE(logger.Count("Dummy - USB Driver not in list!"), 1);
    QCOMPARE(TableIds(manager), full);
}

// Teardown removes a driver once from its owner and again from each
// destructor of its class chain: the first removal counts, the others are
// no error; a second add does not enter it twice.
void tst_USBManager::driverEntersAndLeavesOnce()
{
    cRecordingLogger logger;
    cUSBManager manager(nullptr, "Version 1.1");
    cTestDriver first(&manager, 1);
    cTestDriver second(&manager, 2);
    first.AddDriver(21, 0);
    first.AddDriver(16, 0);
    second.AddDriver(21, 0);
    QCOMPARE(TableIds(manager), (QList<int>{1, 2}));
    for (int i = 0; i < 3; ++i)
        first.RemoveDriver();
    QCOMPARE(TableIds(manager), QList<int>{2});
    QCOMPARE(logger.Count("USB Driver not in list"), 0);
    // Out and in again.
    first.AddDriver(16, 0);
    QCOMPARE(TableIds(manager), (QList<int>{1, 2}));
}

void tst_USBManager::kickerPeriods()
{
    cFakeUSBDevice device;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    cTestDriver every25(&manager, 1);
    cTestDriver never(&manager, 2);
    every25.AddDriver(21, 25);
    never.AddDriver(21, 0);
    QList<int> kickedAt;
    for (int tick = 1; tick <= 100; ++tick) {
        const int before = every25.mKicks;
        manager.KickerTick();
        if (every25.mKicks != before)
            kickedAt << tick;
    }
    QCOMPARE(kickedAt, (QList<int>{25, 50, 75, 100}));
    QCOMPARE(never.mKicks, 0);
    QCOMPARE(never.mSetups, 100); // asked by every pass all the same
}

void tst_USBManager::loopServesHighestPriorityFirst()
{
    cFakeUSBDevice device;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    cTestDriver low(&manager, 2);
    cTestDriver high(&manager, 1);
    low.AddDriver(21, 0);
    high.AddDriver(16, 0);
    low.mPending = 2;
    high.mPending = 3;
    device.ClearPackets();
    manager.USBStart();
    QList<int> ids;
    for (const QByteArray& p : device.Packets())
        ids << int(p[3]);
    QCOMPARE(ids, (QList<int>{1, 1, 1, 2, 2}));
    QCOMPARE(high.mReturns, 3);
    QCOMPARE(low.mReturns, 2);
}

void tst_USBManager::failedFlushStopsExchanges()
{
    cRecordingLogger logger;
    cFakeUSBDevice device;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    cTestDriver driver(&manager, 1);
    driver.AddDriver(21, 0);
    driver.mPending = 5;
    device.mFailFlush = true;
    manager.USBStart();
    QVERIFY(manager.GetTransferFailed());
    QVERIFY(logger.Contains("/dev/fake - Flush failed, DriverName = Test"));
    QCOMPARE(driver.mReturns, 0);
    device.mFailFlush = false;
    manager.USBStart();
    QCOMPARE(driver.mPending, 4); // nothing further asked
    manager.USBSetPortPin(5, true); // pins still write
    QVERIFY(device.Pin(5));
}

void tst_USBManager::withoutDevice()
{
    cRecordingLogger logger;
    cUSBManager manager(nullptr, "Version 1.1");
    QVERIFY(!manager.HasDevice());
    QVERIFY(!manager.GetHardwareFailure());
    QCOMPARE(QByteArray(manager.GetDeviceName()), QByteArray("Dummy"));
    QCOMPARE(QByteArray(manager.GetVersion()), QByteArray("Unknown"));
    cTestDriver driver(&manager, 1);
    driver.AddDriver(21, 1);
    driver.mPending = 1;
    manager.KickerTick();
    QCOMPARE(driver.mSetups, 0);
    manager.USBSetPortPin(3, true);
    QVERIFY(!manager.USBGetPortPin(3));
    QVERIFY(!manager.UpdateFirmware(nullptr));
    QVERIFY(logger.Records().empty());
}

void tst_USBManager::portPins()
{
    cFakeUSBDevice device;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    device.ClearPackets();
    device.SetPin(72, true);
    QVERIFY(manager.USBGetPortPin(72));
    QVERIFY(!manager.USBGetPortPin(76));
    manager.USBSetPortPin(32, true);
    QCOMPARE(device.Packets(), (QList<QByteArray>{Bytes({0, 4, 0x0A, 72}), Bytes({0, 4, 0x0A, 76}),
                                                  Bytes({0, 5, 0x0B, 32, 1})}));
}

void tst_USBManager::versionCheck_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("report");
    QTest::newRow("expected") << QByteArray("Version 1.1\0", 12) << false << QByteArray("Version 1.1") << "";
    QTest::newRow("other version") << QByteArray("Version 1.0\0", 12) << false << QByteArray("Version 1.0")
                                   << "Device version is Version 1.0, when it should be Version 1.1";
    QTest::newRow("garbage") << QByteArray("Bootloader\0\0", 12) << true << QByteArray("USB Failed")
                             << "Failed to get Version = /dev/fake - Bootloader";
    QTest::newRow("silent") << QByteArray() << true << QByteArray("USB Failed") << "Failed to get Version";
    QTest::newRow("no terminator") << QByteArray("Version 1.1XYZW") << false << QByteArray("Version 1.1X")
                                   << "System update required";
}

void tst_USBManager::versionCheck()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, failed);
    QFETCH(QByteArray, version);
    QFETCH(QString, report);
    cRecordingLogger logger;
    cFakeUSBDevice device;
    device.mVersionReply = reply;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    QCOMPARE(device.Packets(), QList<QByteArray>{Bytes({0, 3, 1})});
    QCOMPARE(manager.GetHardwareFailure(), failed);
    QCOMPARE(QByteArray(manager.GetVersion()), version);
    if (report.isEmpty())
        QVERIFY(logger.Records().empty());
    else
        QVERIFY(logger.Contains(report.toStdString()));
}

void tst_USBManager::firmwareBlocks()
{
    cFakeUSBDevice device;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    device.ClearPackets();
    QByteArray image;
    for (int i = 0; i < 500; ++i)
        image.append(char(i * 7));
    ULONG sum = 0;
    for (char c : image)
        sum += UBYTE(c);
    FILE* file = tmpfile();
    fwrite(image.constData(), 1, size_t(image.size()), file);
    int refusals = 2; // the first block is refused twice, then taken
    device.mResponder = [&](const QByteArray&) { return QByteArray(1, char(refusals-- > 0 ? 1 : 0)); };
    QVERIFY(manager.UpdateFirmware(file));
    fclose(file);

    const QList<QByteArray> packets = device.Packets(0x0C);
    QCOMPARE(packets.size(), 4);
    QCOMPARE(packets[0], packets[1]);
    QCOMPARE(packets[0], packets[2]);
    const QByteArray& first = packets[2];
    const QByteArray& second = packets[3];
    QCOMPARE(first.size(), 512);
    QCOMPARE(first.left(4), Bytes({0x02, 0x00, 0x0C, 0x00}));
    QCOMPARE(first.mid(8, 8), Bytes({0, 0, 0x01, 0xF4, int(sum >> 24), int((sum >> 16) & 0xFF),
                                     int((sum >> 8) & 0xFF), int(sum & 0xFF)}));
    QCOMPARE(first.mid(16), image.left(496));
    ULONG tail = 0;
    for (char c : image.mid(496))
        tail += UBYTE(c);
    QCOMPARE(second, Bytes({0, 12, 0x0C, 0x01, 0, 0, int(tail >> 8), int(tail & 0xFF)}) + image.mid(496));
}

void tst_USBManager::refusedFirmwareBlockIsBounded()
{
    cRecordingLogger logger;
    cFakeUSBDevice device;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    device.mResponder = [](const QByteArray&) { return QByteArray(1, char(5)); };
    FILE* file = tmpfile();
    fwrite("abc", 1, 3, file);
    QVERIFY(!manager.UpdateFirmware(file));
    fclose(file);
    QCOMPARE(device.Packets(0x0C).size(), cUSBManager::FIRMWARE_BLOCK_ATTEMPTS);
    QVERIFY(logger.Contains("update abandoned"));
}

void tst_USBManager::devicePathThroughPseudoTerminal()
{
    // A raw pseudo-terminal stands in for the device file: the far side
    // answers the version request and one pin read.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    const QByteArray slavePath = ptsname(master);
    const int slave = open(slavePath.constData(), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    termios raw;
    QVERIFY(tcgetattr(slave, &raw) == 0);
    cfmakeraw(&raw);
    QVERIFY(tcsetattr(slave, TCSANOW, &raw) == 0);

    QByteArray seen;
    std::thread far([&] {
        auto readExactly = [&](int n) {
            char buffer[16];
            int got = 0;
            while (got < n) {
                const ssize_t r = read(master, buffer + got, size_t(n - got));
                if (r <= 0)
                    return;
                got += int(r);
            }
            seen.append(buffer, n);
        };
        readExactly(3);
        (void)!write(master, "Version 1.1\0", 12);
        readExactly(4);
        (void)!write(master, "\x01", 1);
        readExactly(5);
    });
    {
        cUSBManager manager(slavePath.constData(), "Version 1.1");
        QVERIFY(!manager.GetHardwareFailure());
        QCOMPARE(QByteArray(manager.GetVersion()), QByteArray("Version 1.1"));
        QVERIFY(manager.USBGetPortPin(72));
        manager.USBSetPortPin(32, true);
    }
    far.join();
    close(slave);
    close(master);
    QCOMPARE(seen, Bytes({0, 3, 1, 0, 4, 0x0A, 72, 0, 5, 0x0B, 32, 1}));
}

void tst_USBManager::unopenableDevicePath()
{
    cRecordingLogger logger;
    const QByteArray folder = QDir::tempPath().toLocal8Bit(); // a folder cannot be opened for writing
    cUSBManager manager(folder.constData(), "Version 1.1");
    QVERIFY(manager.GetHardwareFailure());
    QVERIFY(!manager.HasDevice());
    QVERIFY(logger.Contains("Unable to open " + folder.toStdString()));
    QVERIFY(logger.Contains("Error 21 - Is a directory"));
    QVERIFY(!manager.USBGetPortPin(1));
}

ZRM_TEST_GUILESS_MAIN(tst_USBManager)

} // namespace ZRM_TOPIC

#include "tst_usbmanager.moc"
