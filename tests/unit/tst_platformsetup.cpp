// Start-up drivers: Ethernet switch configuration and port switching, the
// MAC address, module identification with FPGA programming, the module
// test sequence.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cUSBManager.h"
#include "system/cEthernetSwitchSetup.h"
#include "system/cMacAddressManager.h"
#include "system/cMainframeFPGAProgramming.h"
#include "system/cModMiniTestDriver.h"
#include "TestMain.h"

#include <QtTest>

namespace ZRM_TOPIC
{

namespace {

// A driver test's manager over a fake device. The device is declared first because the manager
// takes its address, and it is destroyed last. The constructor drops whatever was sent while the
// manager was set up, so Packets() starts with the traffic of the driver under test.
struct sUnit {
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    sUnit() { mDevice.ClearPackets(); }
};

// Answers the module identification with id, and every FPGA status read
// with all bits set except those of the FPGA at failingReadDevice.
void AnswerProgramming(cFakeUSBDevice& device, UBYTE id, int failingReadDevice = -1,
                       UBYTE failingDoneMask = 0)
{
    // The lambda captures by value because it runs long after this function has returned.
    device.mResponder = [=](const QByteArray& p) {
        if (UBYTE(p[7]) == 0x12 && UBYTE(p[8]) == 0x1C)
            return QByteArray(1, char(id));
        // Byte 6 gives the length of the status reply and byte 7 the address it is read from. Only
        // the last byte can carry a cleared bit: mask 8 turns 0xFF into 0xF7. The default address
        // of -1 equals no UBYTE, so nothing fails.
        if (UBYTE(p[2]) == 0x02 && UBYTE(p[8]) == 0x14) {
            QByteArray status(UBYTE(p[6]), char(0xFF));
            if (UBYTE(p[7]) == failingReadDevice)
                status[status.size() - 1] = char(0xFF & ~failingDoneMask);
            return status;
        }
        return QByteArray();
    };
}

// Bus addresses of the FPGAs whose first image packet went out.
QList<int> ProgrammedFPGAs(const QList<QByteArray>& packets)
{
    QList<int> out;
    // Addresses stay in sending order and repeats are kept, so an FPGA started twice would show up
    // twice in the comparison.
    for (const QByteArray& p : packets)
        if (p.size() == 522 && UBYTE(p[2]) == 0x02)
            out << UBYTE(p[7]);
    return out;
}

} // namespace

class tst_PlatformSetup : public QObject
{
    Q_OBJECT
private slots:
    void ethernetStartupAndPortState();
    void macAddress();
    void moduleAndProgramming_data();
    void moduleAndProgramming();
    void withoutDeviceNothingHappens();
    void moduleTestSequence_data();
    void moduleTestSequence();
};

void tst_PlatformSetup::ethernetStartupAndPortState()
{
    sUnit u;
    cEthernetSwitchSetup ethernet(&u.mManager);
    // Both words go out high byte first, v before c: reg(0xC013, 0x96C1) ends in C0 13 96 C1.
    auto reg = [](int v, int c) { return Bytes({0, 8, 0x11, 0x10, v >> 8, v & 0xFF, c >> 8, c & 0xFF}); };
    // The constructor alone must have sent these, as USBStart has not been called yet.
    QCOMPARE(u.mDevice.Packets(),
             (QList<QByteArray>{reg(0xC013, 0x96C1), reg(0, 0x9AC1), reg(0, 0x9799), reg(0x9469, 0x9798),
                                reg(0x2100, 0x9799), reg(0x9460, 0x9798), reg(0xA100, 0x9799),
                                reg(0x9460, 0x9798)}));
    u.mDevice.ClearPackets();
    u.mDevice.QueueReply(0x11, Bytes({0xAB, 0xCD}));
    // Each state change followed by USBStart accounts for two of the four packets below; the value
    // word is 0x0010 for disabled and 0x0003 for enabled.
    ethernet.SetPortEnabledState(false);
    u.mManager.USBStart();
    ethernet.SetPortEnabledState(true);
    u.mManager.USBStart();
    u.mManager.USBStart(); // nothing pending any more
    QCOMPARE(u.mDevice.Packets(), (QList<QByteArray>{Bytes({0, 8, 0x11, 0x10, 0x00, 0x10, 0x96, 0x61}),
                                                      Bytes({0, 8, 0x11, 0x10, 0x00, 0x00, 0x9A, 0x61}),
                                                      Bytes({0, 8, 0x11, 0x10, 0x00, 0x03, 0x96, 0x61}),
                                                      Bytes({0, 8, 0x11, 0x10, 0x00, 0x00, 0x9A, 0x61})}));
}

void tst_PlatformSetup::macAddress()
{
    cRecordingLogger logger;
    sUnit u;
    // The reply has to be queued before the manager object exists, because its constructor sends
    // the request. The bytes arrive in reverse: the last one, 0x55, leads the text and is the top
    // byte of the number.
    u.mDevice.QueueReply(0x14, Bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    cMacAddressManager mac(&u.mManager);
    QCOMPARE(u.mDevice.Packets(), QList<QByteArray>{Bytes({0, 3, 0x14})});
    QCOMPARE(QByteArray(mac.GetMacAddressText()), QByteArray("55:44:33:22:11:00"));
    QCOMPARE(mac.GetMacAddress(), uint64_t(0x554433221100ull));
    QVERIFY(logger.Contains("Tandem MAC Address: 55:44:33:22:11:00"));
    // The driver no longer counts once it has its answer, although mac is still alive.
    QCOMPARE(u.mManager.GetNumberOfDrivers(), UBYTE(0));
}

void tst_PlatformSetup::moduleAndProgramming_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("failingReadDevice");
    QTest::addColumn<int>("failingDoneMask");
    QTest::addColumn<int>("moduleType");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<int>>("programmed");
    QTest::addColumn<bool>("pin17");
    // In these rows the module type is the low six bits of the id: 0x61 gives 33, 0xC1 gives 1 and
    // 0x3F gives 63. Only type 1 has a third FPGA, at 44, programmed.
    QTest::newRow("test module") << 0x61 << -1 << 0 << 33 << 0 << QList<int>{14, 9} << true;
    QTest::newRow("echo canceller") << 0xC1 << -1 << 0 << 1 << 0 << QList<int>{14, 9, 44} << true;
    QTest::newRow("no module") << 0x3F << -1 << 0 << 63 << 0 << QList<int>{14, 9} << true;
    // Status is read from other addresses than the images are sent to. A bad status at 15 stops
    // the run before 44, while one at 18 shows only after 44 has been sent its image.
    QTest::newRow("second fails") << 0xC1 << 15 << 8 << 1 << 3 << QList<int>{14, 9} << false;
    QTest::newRow("module FPGA fails") << 0xC1 << 18 << 128 << 1 << 5 << QList<int>{14, 9, 44} << false;
}

void tst_PlatformSetup::moduleAndProgramming()
{
    QFETCH(int, id);
    QFETCH(int, failingReadDevice);
    QFETCH(int, failingDoneMask);
    QFETCH(int, moduleType);
    QFETCH(int, result);
    QFETCH(QList<int>, programmed);
    QFETCH(bool, pin17);
    cRecordingLogger logger;
    sUnit u;
    // The responder and the logger must be in place first, since the whole programming run happens
    // inside the constructor.
    AnswerProgramming(u.mDevice, UBYTE(id), failingReadDevice, UBYTE(failingDoneMask));
    cMainframeFPGAProgramming programming(&u.mManager);
    QCOMPARE(int(programming.GetModuleType()), moduleType);
    QCOMPARE(int(programming.GetResult()), result);
    const QList<QByteArray> packets = u.mDevice.Packets();
    QCOMPARE(packets.first(), Bytes({0, 0x0B, 2, 0, 0, 0, 1, 0x12, 0x1C, 0, 0}));
    // Pin 17 is driven low before programming, so finding it high at the end proves that it was
    // raised later, which the failing rows must not do.
    QCOMPARE(packets.mid(1, 3), (QList<QByteArray>{Bytes({0, 5, 0x0B, 11, 1}), Bytes({0, 5, 0x0B, 73, 0}),
                                                    Bytes({0, 5, 0x0B, 17, 0})}));
    QCOMPARE(ProgrammedFPGAs(packets), programmed);
    QCOMPARE(u.mDevice.Pin(17), pin17);
    QCOMPARE(u.mManager.GetNumberOfDrivers(), UBYTE(0));
    if (result == 3)
        QVERIFY(logger.Contains("SB FPGA Programming failed"));
    if (result == 5)
        QVERIFY(logger.Contains("DSP Fx FPGA Programming failed"));
}

void tst_PlatformSetup::withoutDeviceNothingHappens()
{
    cUSBManager manager(nullptr, "Version 1.1");
    cMainframeFPGAProgramming programming(&manager);
    // Type 63 and result 0 are also what the "no module" row gives, so result 0 alone does not
    // prove that anything was programmed.
    QCOMPARE(int(programming.GetModuleType()), 63);
    QCOMPARE(int(programming.GetResult()), 0);
    cMacAddressManager mac(&manager);
    QCOMPARE(mac.GetMacAddress(), uint64_t(0));
    cEthernetSwitchSetup ethernet(&manager);
    ethernet.SetPortEnabledState(true);
    manager.USBStart();
    // The one driver left is the switch setup, whose port change cannot go out; the other two
    // leave no driver behind.
    QCOMPARE(manager.GetNumberOfDrivers(), UBYTE(1));
}

void tst_PlatformSetup::moduleTestSequence_data()
{
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("finalValue");
    // The low six bits of 0xE1 are 33, the type of the test module; 0x01 gives 1 and so ends with
    // value 0.
    QTest::newRow("test module answers") << 0xE1 << 0x1B;
    QTest::newRow("something else") << 0x01 << 0x00;
}

void tst_PlatformSetup::moduleTestSequence()
{
    QFETCH(int, reply);
    QFETCH(int, finalValue);
    sUnit u;
    u.mDevice.QueueReply(0x02, QByteArray(1, char(reply)));
    cModMiniTestDriver test(&u.mManager);
    // Nothing may go out before the 50th tick. The 200 further ticks make 249, which leaves time
    // beyond the three expected packets for any surplus one to show.
    for (int i = 0; i < 49; ++i)
        u.mManager.KickerTick();
    QVERIFY(u.mDevice.Packets().isEmpty());
    for (int i = 0; i < 50 * 4; ++i)
        u.mManager.KickerTick();
    // The second packet is the same read that identifies the module; its reply decides the last
    // byte of the third. Both rows end in state 3, so the state does not tell which module
    // answered.
    QCOMPARE(u.mDevice.Packets(), (QList<QByteArray>{Bytes({0, 0x0B, 2, 0, 0, 0, 1, 0x2C, 0x1D, 0, 0x36}),
                                                      Bytes({0, 0x0B, 2, 0, 0, 0, 1, 0x12, 0x1C, 0, 0}),
                                                      Bytes({0, 0x0B, 2, 0, 0, 0, 1, 0x12, 0x1D, 0, finalValue})}));
    QCOMPARE(int(test.GetState()), 3);
}

ZRM_TEST_GUILESS_MAIN(tst_PlatformSetup)

} // namespace ZRM_TOPIC

#include "tst_platformsetup.moc"
