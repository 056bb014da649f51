// The unit's own Tandem port driver over a virtual link: the link headers,
// the PHY status sequence and protocol selection, the message buffers of
// each protocol, its port objects and the digital trims it hands the
// channel mapper.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "VirtualLinkSupport.h"
#include "audio/cChannelMapper.h"
#include "audio/cChannelMapperUSBDriver.h"
#include "audio/cUSBManager.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "expansion/cDigitalInput.h"
#include "expansion/cDigitalOutput.h"
#include "expansion/cLariatDeviceManager.h"
#include "expansion/cSBDriver.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

namespace ZRM_TOPIC
{

namespace
{
constexpr UBYTE LINK_BUS = 43;
constexpr quint64 PORT_MAC = 0x001A2B3C4D5Eull;
// First coefficient of the Tandem inputs' gain pairs in the router.
constexpr int TANDEM_COEFFICIENT = 26;

class cNoInserts : public cInsertAssignmentListener
{
public:
    void AssignInputInsert1(UBYTE, bool) override {}
    void AssignInputInsert2(UBYTE, bool) override {}
    void AssignZoneInsert(UBYTE, bool) override {}
};

QByteArray Packet(bool readBack, const QByteArray& spi)
{
    QByteArray p = Bytes({0, 10 + spi.size(), 2, 0, 0, 0, spi.size(), LINK_BUS, readBack ? 0x1C : 0x1D, 0});
    return p + spi;
}

QByteArray DiscoveryReply(quint64 mac, int board, const QByteArray& version, int port, const QByteArray& cards)
{
    QByteArray p;
    for (int i = 0; i < 6; ++i)
        p.append(char(mac >> (8 * i)));
    p.append(char(board));
    p.append(version);
    p.append(char(port));
    p.append(cards);
    return LariatMessage(0xFF, 0, LARIAT_DISCOVERY_REPLY, p);
}

using tWrites = QList<QPair<int, int>>;

struct sPortFixture {
    sPortFixture()
        : storage(dir.filePath("nv"), 1 << 16, false, true)
        , mapperUSB(nullptr, "Version 1.1")
        , link(LINK_BUS)
    {
        link.Attach(device);
        // Assign ID is confirmed by the device that asked.
        link.mResponder = [](const QByteArray& m) {
            QList<QByteArray> answers;
            if (m.size() > 10 && UBYTE(m[3]) == LARIAT_ASSIGN_ID)
                answers << LariatMessage(0, UBYTE(m[2]), LARIAT_CONFIRMATION, QByteArray(1, m[10]));
            return answers;
        };
        mapperDriver.reset(new cChannelMapperUSBDriver(&mapperUSB, storage, configuration, &inserts));
        usb.reset(new cUSBManager("/dev/fake", "Version 1.1", &device));
        device.ClearPackets();
        driver.reset(new cSBDriver(usb.get(), "SB Net Object", nullptr, storage, Mapper(), PORT_MAC, LINK_BUS,
                                   "Unit Tandem Analogue Input, Number %02d", "Unit Tandem Digital Input, Number %02d",
                                   "Unit Tandem Digital Output, Number %02d"));
    }
    ~sPortFixture()
    {
        driver.reset();
        usb.reset();
        mapperDriver.reset();
    }
    cChannelMapper* Mapper() { return mapperDriver->GetChannelMapper(); }
    cLariatDeviceManager& Manager() { return *driver->GetDeviceManager(); }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            usb->KickerTick();
    }
    // The PHY answers done and this link state; the next poll starts the
    // status sequence, which runs within that kick.
    void ReadLink(bool up, int speed)
    {
        link.SetRegisterData(0x0800, Bytes({0x08, 0, 0}));
        link.SetRegisterData(0x0404, Bytes({0, (up ? 0x08 : 0) | (speed << 6)}));
        driver->TriggerGetLocalStatus();
        Ticks(5);
    }
    // Single-register writes after the headers' protocol select.
    tWrites WritesAfterHeaders() const { return link.RegisterWrites().mid(1); }

    cRecordingLogger logger;
    cRegistryScope registry;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage;
    cMixerConfiguration configuration;
    cNoInserts inserts;
    cUSBManager mapperUSB;
    std::unique_ptr<cChannelMapperUSBDriver> mapperDriver;
    cFakeUSBDevice device;
    cVirtualLink link;
    std::unique_ptr<cUSBManager> usb;
    std::unique_ptr<cSBDriver> driver;
};
} // namespace

class tst_TandemPort : public QObject
{
    Q_OBJECT
private slots:
    void headersFirst();
    void linkSpeeds_data();
    void linkSpeeds();
    void lariatDeviceAndLinkLoss();
    void portObjects();
    void digitalTrims();
    void settersWhileTheLinkRuns();
};

void tst_TandemPort::headersFirst()
{
    sPortFixture f;
    f.Ticks(5);
    const QList<QByteArray> packets = f.device.Packets();
    QVERIFY(packets.size() >= 4);
    // Destination FF:FF:FF:FF:FF:FF, source 00:1A:2B:3C:4D:5E, each group of
    // four bytes sent last byte first.
    QCOMPARE(packets[0], Packet(false, Bytes({3, 15, 0x00, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0x1A, 0x00, 0xFF, 0xFF, 0x5E,
                                              0x4D, 0x3C, 0x2B, 0x00, 0x00, 0xDD, 0x00})));
    QCOMPARE(packets[1], Packet(false, Bytes({3, 17, 0x08, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x1A, 0x00, 0xFF, 0xFF, 0x5E,
                                              0x4D, 0x3C, 0x2B, 0x00, 0x00, 0xEE, 0x04, 0x00, 0x00})));
    QCOMPARE(packets[2], Packet(false, Bytes({1, 0x00, 0x19, 2})));
    // Then the device manager: its receive-count poll.
    QCOMPARE(packets[3], Packet(true, Bytes({0, 0x00, 0x18, 0})));
    QCOMPARE(packets.size(), 4);
    QVERIFY(!f.driver->IsPortLinkActive());
}

void tst_TandemPort::linkSpeeds_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("protocol");
    QTest::addColumn<tWrites>("writes");
    QTest::newRow("10 Mbit") << 0 << false << int(SNAKE_NONE) << tWrites{{0x0406, 1}};
    QTest::newRow("100 Mbit") << 1 << true << int(SNAKE_RIVET) << tWrites{{0x0406, 1}, {0x1900, 6}};
    QTest::newRow("1 Gbit") << 2 << true << int(SNAKE_GIGABIT) << tWrites{{0x0406, 1}, {0x1900, 3}, {0x0202, 1}};
}

void tst_TandemPort::linkSpeeds()
{
    QFETCH(int, speed);
    QFETCH(bool, up);
    QFETCH(int, protocol);
    QFETCH(tWrites, writes);
    sPortFixture f;
    f.Ticks(1);
    f.device.ClearPackets();
    f.ReadLink(true, speed);
    QCOMPARE(f.driver->IsSBLinkUp(), up);
    QCOMPARE(f.driver->IsPortLinkActive(), up);
    QCOMPARE(int(f.driver->GetProtocol()), protocol);
    QCOMPARE(f.WritesAfterHeaders(), writes);
    QCOMPARE(f.logger.Contains("Ignoring 10Mbps Link"), speed == 0);
    QCOMPARE(f.Manager().IsGigabitMode(), speed == 2);
    QCOMPARE(f.driver->IsFathomLinkUp(1), speed == 2);
    QCOMPARE(f.driver->IsRivetLinkUp(), speed == 1);
    QCOMPARE(f.driver->GetSetupMode(), UBYTE(cSBDriverBase::MODE_MESSAGES));

    // The write that selects the protocol is followed at once by the
    // gigabit enable, before any message transaction.
    const QList<QByteArray> packets = f.device.Packets();
    const int select = packets.indexOf(Packet(false, Bytes({1, 0x00, 0x19, 3})));
    QCOMPARE(select >= 0, speed == 2);
    if (speed == 2)
        QCOMPARE(packets.value(select + 1), Packet(false, Bytes({1, 0x02, 0x02, 1})));

    // Messages go to the buffers of the protocol.
    if (speed == 2)
        f.link.SetMessageRegisters(0x0900, 0x0A00);
    f.link.ClearSent();
    f.Manager().AddDevicePokeMessage();
    f.Ticks(1);
    QCOMPARE(f.link.Sent().size(), 1);
    QCOMPARE(UBYTE(f.link.Sent()[0][3]), UBYTE(LARIAT_DEVICE_POKE));
}

void tst_TandemPort::lariatDeviceAndLinkLoss()
{
    sPortFixture f;
    f.Ticks(1);
    f.ReadLink(true, 1);
    QCOMPARE(f.driver->GetProtocol(), SNAKE_RIVET);
    // A Lariat expander asks for its protocol; the switch waits for the next
    // status read.
    f.link.QueueMessage(DiscoveryReply(0x00163E000001ull, 0x04, "40", 0, Bytes({9, 9, 0, 0})));
    f.Ticks(10);
    QVERIFY(f.Manager().GetDevicePresent(0));
    QVERIFY(f.driver->IsProtocolChangePending());
    QCOMPARE(f.WritesAfterHeaders(), (tWrites{{0x0406, 1}, {0x1900, 6}}));
    f.ReadLink(true, 1);
    QCOMPARE(f.driver->GetProtocol(), SNAKE_LARIAT);
    QCOMPARE(f.WritesAfterHeaders(), (tWrites{{0x0406, 1}, {0x1900, 6}, {0x0406, 1}, {0x1900, 2}}));
    // The link goes down: every device goes, the Rivet protocol is selected.
    f.ReadLink(false, 1);
    QVERIFY(!f.Manager().GetDevicePresent(0));
    QVERIFY(!f.driver->IsPortLinkActive());
    QCOMPARE(f.driver->GetProtocol(), SNAKE_RIVET);
    QCOMPARE(f.WritesAfterHeaders().mid(4), (tWrites{{0x0406, 1}, {0x1900, 6}}));
}

void tst_TandemPort::portObjects()
{
    sPortFixture f;
    QVERIFY(!f.driver->GetDigitalInput(64));
    QVERIFY(f.logger.Contains("Invalid Port Number 64"));
    QVERIFY(!f.driver->GetDigitalOutput(64));
    QVERIFY(!f.driver->GetAnalogueInput(128));
    QCOMPARE(QString(f.driver->GetDigitalInput(63)->GetName()), QString("Unit Tandem Digital Input, Number 64"));
    QCOMPARE(QString(f.driver->GetDigitalOutput(0)->GetName()), QString("Unit Tandem Digital Output, Number 01"));
    // Port objects reach the driver's stored values.
    f.driver->GetDigitalOutput(5)->ResetStatus();
    QCOMPARE(f.driver->GetOutputRate(5), ULONG(3));
    f.driver->SetSampleRate(64, OUTPUT_RATE_1);
    f.driver->SetSRCBypass(3, true);
    QVERIFY(f.driver->GetStoredSRCBypass(3));
}

void tst_TandemPort::digitalTrims()
{
    sPortFixture f;
    f.Ticks(1);
    f.ReadLink(true, 1);
    // RB-32: card 0 mic inputs 0-7, card 1 digital inputs 8-15.
    f.link.QueueMessage(DiscoveryReply(0x00163E000002ull, 0x01, "38", 0,
                                       Bytes({CARD_MIC_IN, CARD_DIGITAL_IN, 0, 0})));
    f.Ticks(10);
    QVERIFY(f.Manager().GetDevicePresent(0));
    cChannelMapper* mapper = f.Mapper();
    // What the mapper makes of a gain, on an input no device holds.
    auto expected = [mapper](GAIN gain) {
        mapper->SetSBInputGain(127, gain);
        return mapper->GetCoefficient(TANDEM_COEFFICIENT + 2 * 127);
    };
    f.driver->SetGain(0, 5 * 256 + 128);
    QCOMPARE(f.driver->GetDigitalTrim(0), SWORD(-691));
    QCOMPARE(mapper->GetCoefficient(TANDEM_COEFFICIENT), expected(-691));
    f.driver->MuteInput(0);
    QCOMPARE(mapper->GetCoefficient(TANDEM_COEFFICIENT), expected(cSBDriver::MUTED_GAIN));
    f.driver->UnMuteInput(0);
    QCOMPARE(mapper->GetCoefficient(TANDEM_COEFFICIENT), expected(-691));
    // A digital port has no digital assistance: neither its trim nor a
    // mute reaches the mapper.
    const ULONG digital = mapper->GetCoefficient(TANDEM_COEFFICIENT + 2 * 8);
    f.driver->SetGain(8, 5 * 256 + 128);
    f.driver->MuteInput(8);
    QCOMPARE(mapper->GetCoefficient(TANDEM_COEFFICIENT + 2 * 8), digital);
}

// Settings arrive from message dispatch while the exchange loop admits,
// polls and configures devices (run under TSan).
void tst_TandemPort::settersWhileTheLinkRuns()
{
    sPortFixture f;
    f.Ticks(1);
    f.ReadLink(true, 1);
    f.link.QueueMessage(DiscoveryReply(0x00163E000003ull, 0x01, "38", 0,
                                       Bytes({CARD_MIC_IN, CARD_DIGITAL_IN, CARD_LINE_OUT, CARD_DIGITAL_OUT})));
    f.Ticks(10);
    QVERIFY(f.Manager().GetDevicePresent(0));
    std::thread setter([&f]() {
        for (int i = 0; i < 400; ++i) {
            f.driver->SetGain(UWORD(i % 16), GAIN((i % 60) * 256));
            f.driver->SetPad(UWORD(i % 8), i & 1);
            f.driver->SetSRCBypass(UWORD(4 + i % 4), i & 2);
            f.driver->SetSampleRate(UWORD(12 + i % 4), eDigitalOutputSampleRate(i % 4));
            (void)f.driver->GetDeviceDetails(0);
        }
    });
    for (int i = 0; i < 200; ++i)
        f.Ticks(1);
    setter.join();
    f.Ticks(20);
    QVERIFY(f.Manager().GetDevicePresent(0));
    QVERIFY(f.link.Sent().size() > 4);
}

ZRM_TEST_GUILESS_MAIN(tst_TandemPort)

} // namespace ZRM_TOPIC

#include "tst_tandemport.moc"
