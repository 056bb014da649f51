// A Tandem card in the option slot over the fake USB device: the card's
// start-up and link polling, its gigabit link status object, its MAC
// memory, and the expander driver that talks through the card.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "VirtualLinkSupport.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "expansion/cFathomBase.h"
#include "expansion/cPortBPlusLariatDriver.h"
#include "expansion/cPortBPlusManager.h"
#include "expansion/cPortBSocketType.h"
#include "expansion/cTandemOptionCardDriver.h"
#include "TestMain.h"

#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace ZRM_TOPIC
{

namespace
{
// The responder tells the program register from the card itself by these bus numbers, so the
// drivers under test have to be built with the same ones.
constexpr UBYTE PROGRAM_BUS = 83;
constexpr UBYTE CARD_BUS = 41;

// Plays the card: program-register reads (the FPGA loader's status) answer
// ready and done, the slot's card register answers the Tandem id, the MAC
// memory answers mMac, and block reads of the link registers answer the
// bytes set for them. Everything written is in the device's packets.
struct sCard {
    // The responder captures this and reads the current members on each transfer, so a test can
    // change mMac or mRegisters at any moment and the next read sees it.
    sCard()
    {
        device.mResponder = [this](const QByteArray& p) -> QByteArray {
            // Byte 2 is the packet type, byte 6 the read length, byte 7 the bus, bytes 8 and 9 the
            // setting word, and the SPI data starts at byte 10. The length test keeps these
            // accesses inside the packet.
            if (p.size() < 11 || UBYTE(p[2]) != 0x02)
                return QByteArray();
            const int count = int(UBYTE(p[6]));
            const UBYTE bus = UBYTE(p[7]);
            // The expander link sees every transfer to the card.
            if (mLink && bus == CARD_BUS && UBYTE(p[10]) != 0x03)
                return mLink->Respond(p);
            // Bit 0 of the high setting byte marks a transfer without an answer: 0x1D00 and 0x1500
            // have it set, while 0x1C00 is a read.
            if (UBYTE(p[8]) & 0x01)
                return QByteArray();
            if (bus == 40)
                return Bytes({0x0B, 0});
            if (bus == PROGRAM_BUS)
                return UBYTE(p[8]) == 0x18 ? Bytes({0x28}) : QByteArray(count, char(0xFF));
            // The three zeros stand for what comes back while the command byte and two address
            // bytes go out. With six MAC octets that makes the nine bytes of MAC_READ.
            if (bus == CARD_BUS && UBYTE(p[10]) == 0x03)
                return Bytes({0, 0, 0}) + mMac;
            if (bus == CARD_BUS && UBYTE(p[10]) == 0x02 && count >= 4) {
                // The register address travels low byte first, so 0x00, 0x02 on the wire is
                // 0x0200. The answer starts with four zeros for the four command bytes, followed
                // by count - 4 register bytes. A register nobody has set reads as zeros.
                const int address = UBYTE(p[12]) | (UBYTE(p[13]) << 8);
                return QByteArray(4, 0) + mRegisters.value(address, QByteArray(count - 4, 0)).left(count - 4);
            }
            return QByteArray(count, 0);
        };
    }
    // Packets to the card and its program register, without the FPGA image.
    QList<QByteArray> CardPackets() const
    {
        QList<QByteArray> out;
        for (const QByteArray& p : device.Packets(0x02)) {
            const UBYTE bus = UBYTE(p[7]);
            const UWORD setting = UWORD((UBYTE(p[8]) << 8) | UBYTE(p[9]));
            // On the program bus just the 0x1500 writes are kept, which leaves out the status
            // reads. On the card bus everything but setting 0x0800 is kept. Cutting at byte 7
            // gives bus, setting and data, the same form Spi builds, so the two compare directly.
            if ((bus == PROGRAM_BUS && setting == 0x1500) || (bus == CARD_BUS && setting != 0x0800))
                out << p.mid(7);
        }
        return out;
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            usb->KickerTick();
    }

    cRecordingLogger logger;
    cRegistryScope registry;
    cFakeUSBDevice device;
    QByteArray mMac = Bytes({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    // Keyed by the 16-bit register address. It is bypassed while mLink is set, and such tests must
    // set their registers on the link instead.
    QMap<int, QByteArray> mRegisters;
    cVirtualLink* mLink = nullptr;
    // Declared last, so the manager is destroyed before the device it points to. It is also built
    // before the constructor body installs the responder, so its own start-up cannot rely on
    // answers from there.
    std::unique_ptr<cUSBManager> usb{new cUSBManager("/dev/fake", "Version 1.1", &device)};
};

// Bus, setting word, then the SPI bytes.
QByteArray Spi(int bus, int setting, std::initializer_list<int> data)
{
    // The setting word is sent high byte first, unlike the register addresses inside the SPI data.
    return Bytes({bus, setting >> 8, setting & 0xFF}) + Bytes(data);
}

const QByteArray PROGRAM_3F = Spi(PROGRAM_BUS, 0x1500, {0x3F});
const QByteArray PROGRAM_7F = Spi(PROGRAM_BUS, 0x1500, {0x7F});
const QByteArray PROGRAM_BF = Spi(PROGRAM_BUS, 0x1500, {0xBF});
const QByteArray MAC_READ = Spi(CARD_BUS, 0x1C00, {3, 0, 0, 0, 0, 0, 0, 0, 0});
const QByteArray TX_PAD = Spi(CARD_BUS, 0x1D00, {1, 0x07, 0x01, 1});
// The second byte is the number of data bytes less one: 13 here for 14 bytes, 0 for the single
// byte of CLOCK_READ and 2 for the three of MISC_READ. The trailing zeros clock the data in.
const QByteArray RX_READ = Spi(CARD_BUS, 0x1C00, {2, 13, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
const QByteArray CLOCK_READ = Spi(CARD_BUS, 0x1C00, {2, 0, 0x02, 0x07, 0});
const QByteArray MISC_READ = Spi(CARD_BUS, 0x1C00, {2, 2, 0x00, 0x08, 0, 0, 0});

// The write that puts the MAC address into the transmit headers, 28 bytes from register 0x0300.
// The octets are not in plain order: 00 1A 2B 3C 4D 5E goes out as 1A 00, then FF FF, then 5E 4D
// 3C 2B.
QByteArray Headers(const QByteArray& mac)
{
    const auto m = [&](int i) { return int(UBYTE(mac[i])); };
    return Spi(CARD_BUS, 0x1D00,
               {3, 27, 0x00, 0x03, 0x55, 0x55, 0x55, 0x55, 0x55, 0xD5, 0x55, 0x55, 0xFF, 0xFF, 0xFF, 0xFF,
                m(1), m(0), 0xFF, 0xFF, m(5), m(4), m(3), m(2), 0, 0, 0xE1, 0, 0, 0, 0, 0});
}

// A card driver made, programmed and brought to its polling steps.
std::unique_ptr<cTandemOptionCardDriver> StartCard(sCard& c)
{
    // Construction leaves the card at step 1, SetupCard programs it and moves it to step 2, and
    // one tick runs the start-up sequence. The caller must let the card go before the sCard, whose
    // USB manager it uses.
    std::unique_ptr<cTandemOptionCardDriver> card(
        new cTandemOptionCardDriver(c.usb.get(), PROGRAM_BUS, CARD_BUS, "Port B TANDEM Status"));
    card->SetupCard();
    c.Ticks(1);
    return card;
}

// Reads a parameter by subscribing a short-lived probe and looking for the notice that comes back
// under PARAMETER_BASE. If none arrives the result is 0xEE, which matches no value the tests
// expect, so a missing notice fails the check.
UBYTE StatusValue(cFathomStatus& status, UWORD parameter)
{
    cProbeObject probe("Fathom Probe", 8);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, status.GetHandle(), 0, probe.GetHandle(), PARAMETER_BASE,
                                parameter, 0, 1));
    for (const cTBNetMessage& m : probe.mReceived)
        if (m.mMethod == PARAMETER_BASE && m.GetLength() >= 1)
            return m.GetDataBufferUBYTE(0);
    return 0xEE;
}

// Format 2 detected with both links up: the card writes it and lets the
// expander driver talk.
void BringFormat2Up(sCard& c)
{
    // Byte 9 of the receive registers holds the detected format and byte 10 the receive state. A
    // clock control of 0 means both links are up. At one poll per 25 ticks, 75 ticks give the card
    // three polls to act on them.
    QByteArray rx(14, 0);
    rx[9] = 2;
    rx[10] = 3;
    c.mRegisters[0x0200] = rx;
    c.mRegisters[0x0702] = Bytes({0x00});
    c.Ticks(75);
}
} // namespace

class tst_TandemCard : public QObject
{
    Q_OBJECT
private slots:
    void startUpAndPolling();
    void erasedMacMemory();
    void failedProgrammingStaysAtStep1();
    void linkStatus();
    void networkFormatRequest();
    void externalTransactionsGate();
    void storeMacAddress();
    void formatRequestedWhileWriting();
    void socketTypes();
    void expanderDriverWaitsForFormat2();
    void receiveResetOnStatusBit();
    void cardFromTheSlotManager();
    void requestsWhileTheLoopPolls();
};

void tst_TandemCard::startUpAndPolling()
{
    sCard c;
    std::unique_ptr<cTandemOptionCardDriver> card(
        new cTandemOptionCardDriver(c.usb.get(), PROGRAM_BUS, CARD_BUS, "Port B TANDEM Status"));
    // The constructor makes a single program-register write. The ticks that follow add nothing,
    // because the card stays at step 1 until SetupCard is called.
    QCOMPARE(c.CardPackets(), QList<QByteArray>{PROGRAM_3F});
    QCOMPARE(int(card->GetStep()), 1);
    c.Ticks(3);
    QCOMPARE(c.CardPackets().size(), 1);

    c.device.ClearPackets();
    card->SetupCard();
    QCOMPARE(card->GetHardwareFailure(), ULONG(0));
    QCOMPARE(int(card->GetStep()), 2);
    c.device.ClearPackets();
    c.Ticks(1);
    // The order matters: the MAC memory is read between the 7F and 3F program writes, and the
    // headers can be written only after that, since they contain the address just read.
    const QList<QByteArray> startUp{PROGRAM_7F, MAC_READ, PROGRAM_3F, PROGRAM_BF, Headers(c.mMac), TX_PAD};
    QCOMPARE(c.CardPackets(), startUp);
    QCOMPARE(card->GetMacAddress().mOctets[5], UBYTE(0x5E));

    // From then on the link is polled once every 25 kicker ticks (counted
    // from when the card entered the poll table).
    QList<int> polls;
    // Three ticks ran before SetupCard and one after, so the next is the fifth. The loop covers
    // 100 ticks and so holds exactly four polls.
    for (int tick = 5; tick <= 104; ++tick) {
        c.device.ClearPackets();
        c.Ticks(1);
        const QList<QByteArray> packets = c.CardPackets();
        if (!packets.isEmpty()) {
            // Just the first three packets are compared, so a poll may carry further writes after
            // its reads.
            QCOMPARE(packets.mid(0, 3), (QList<QByteArray>{RX_READ, CLOCK_READ, MISC_READ}));
            polls << tick;
        }
    }
    QCOMPARE(polls, (QList<int>{25, 50, 75, 100}));
    QVERIFY(c.logger.Records().empty());
}

void tst_TandemCard::erasedMacMemory()
{
    // An erased memory is traced and its address used as read.
    sCard erased;
    // The blank address still has to appear in the headers: the missing address is traced once but
    // does not stop the start-up.
    erased.mMac = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    std::unique_ptr<cTandemOptionCardDriver> blank = StartCard(erased);
    QCOMPARE(erased.logger.Count("Keel MAC address not set"), 1);
    QVERIFY(erased.CardPackets().contains(Headers(erased.mMac)));
}

void tst_TandemCard::failedProgrammingStaysAtStep1()
{
    sCard c;
    // The FPGA never reports ready.
    c.device.mResponder = [](const QByteArray& p) -> QByteArray {
        if (p.size() < 11 || (UBYTE(p[8]) & 0x01))
            return QByteArray();
        return QByteArray(int(UBYTE(p[6])), 0);
    };
    cTandemOptionCardDriver card(c.usb.get(), PROGRAM_BUS, CARD_BUS, "Port B TANDEM Status");
    card.SetupCard();
    QCOMPARE(card.GetHardwareFailure(), ULONG(4));
    QCOMPARE(c.logger.Count("FPGA Programming failed"), 1);
    c.device.ClearPackets();
    // A running card would have polled at least twice in 60 ticks, so an empty packet list shows
    // that it never left step 1. The gate for the expander driver must stay shut as well.
    c.Ticks(60);
    QCOMPARE(int(card.GetStep()), 1);
    QVERIFY(c.CardPackets().isEmpty());
    QVERIFY(!card.IsExternalSPITransactionAllowed());
}

void tst_TandemCard::linkStatus()
{
    sCard c;
    std::unique_ptr<cTandemOptionCardDriver> card = StartCard(c);
    cFathomStatus& status = *card->GetFathomStatus();
    QCOMPARE(QString(status.GetName()), QString("Port B TANDEM Status"));
    // Clock control 0xFF: both links down, receive state 0, format 1.
    c.mRegisters[0x0702] = Bytes({0xFF});
    c.Ticks(50);
    // The status object is ticked by hand, after the card has polled and before the values are
    // read.
    status.ActionTick();
    QCOMPARE(StatusValue(status, 4096), UBYTE(0));
    QCOMPARE(StatusValue(status, 4097), UBYTE(0));
    QCOMPARE(StatusValue(status, 4099), UBYTE(0));
    QCOMPARE(StatusValue(status, 4100), UBYTE(1));

    // Link A up only, receive state register 3, misc top bits 2.
    QByteArray rx(14, 0);
    rx[9] = 1;
    rx[10] = 3;
    c.mRegisters[0x0200] = rx;
    // 0x02 has just bit 1 set, which takes link B down and leaves link A up.
    c.mRegisters[0x0702] = Bytes({0x02});
    // The middle byte 0x80 has binary 10 in its top two bits, hence the 2 expected from 4098. The
    // receive state is translated too: register value 3 is reported as 4.
    c.mRegisters[0x0800] = Bytes({0, 0x80, 0});
    c.Ticks(50);
    status.ActionTick();
    QCOMPARE(StatusValue(status, 4096), UBYTE(1));
    QCOMPARE(StatusValue(status, 4097), UBYTE(0));
    QCOMPARE(StatusValue(status, 4098), UBYTE(2));
    QCOMPARE(StatusValue(status, 4099), UBYTE(4));

    // A receive-state register of 6 keeps the previous state.
    rx[10] = 6;
    c.mRegisters[0x0200] = rx;
    // 6 is no state the card knows how to translate, so the 4 from the polls before must survive.
    c.Ticks(50);
    QCOMPARE(int(card->GetRxState()), 4);
}

void tst_TandemCard::networkFormatRequest()
{
    sCard c;
    std::unique_ptr<cTandemOptionCardDriver> card = StartCard(c);
    c.mRegisters[0x0702] = Bytes({0x00});
    c.mRegisters[0x0200] = QByteArray(14, 0);
    c.mRegisters[0x0200][9] = 1;
    // Links up and format 1 read back: nothing pending.
    c.Ticks(50);
    cFathomStatus& status = *card->GetFathomStatus();
    cProbeObject subscriber("Format Subscriber", 8);
    // The subscriber joins before the request, so it can show that the network is informed of the
    // new format right away, before the card has written anything.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, status.GetHandle(), 0, subscriber.GetHandle(),
                                PARAMETER_BASE, 4100, 0, 0));
    cProbeObject user("Format User", 8);
    cTBNetMessage set(1);
    // The value 2 goes into byte 0, the single byte of this message.
    set.SetDataBufferUBYTE(2, 0);
    set.mConnectionId = 0;
    set.mDestination = status.GetHandle();
    set.mSource = user.GetHandle();
    set.mMethod = 4100;
    PostAndPoll(set);
    bool informed = false;
    for (const cTBNetMessage& m : subscriber.mReceived)
        informed = informed || (m.mMethod == PARAMETER_BASE && m.GetDataBufferUBYTE(0) == 2);
    QVERIFY(informed);
    // The owner writes the requested format after its next poll.
    c.device.ClearPackets();
    // 25 ticks hold one poll, and the write must follow within it. The last byte of the packet is
    // the format.
    c.Ticks(25);
    QVERIFY(c.CardPackets().contains(Spi(CARD_BUS, 0x1D00, {1, 0x06, 0x01, 2})));
    QCOMPARE(int(card->GetCurrentTxFormat()), 2);
}

void tst_TandemCard::externalTransactionsGate()
{
    sCard c;
    std::unique_ptr<cTandemOptionCardDriver> card = StartCard(c);
    // The gate is asked at each stage. It stays shut after start-up, with links up in format 1,
    // and after a mere request. It opens once format 2 has been read back with the links up.
    QVERIFY(!card->IsExternalSPITransactionAllowed());
    c.mRegisters[0x0702] = Bytes({0x00});
    c.mRegisters[0x0200] = QByteArray(14, 0);
    c.mRegisters[0x0200][9] = 1;
    c.Ticks(50);
    QVERIFY(!card->IsExternalSPITransactionAllowed());
    // Requested: not yet written.
    card->ReceivedTxFormatChanged(FATHOM_TX_FORMAT_2);
    QVERIFY(!card->IsExternalSPITransactionAllowed());
    BringFormat2Up(c);
    QVERIFY(card->IsExternalSPITransactionAllowed());
    // Not while a MAC store is pending.
    cMacAddress mac;
    card->StoreMacAddress(mac);
    QVERIFY(!card->IsExternalSPITransactionAllowed());
}

void tst_TandemCard::storeMacAddress()
{
    sCard c;
    std::unique_ptr<cTandemOptionCardDriver> card = StartCard(c);
    cMacAddress mac;
    // The octets go in as 1 to 6 and the card then reports 6 first: StoreMacAddress reverses them.
    // That is why the memory write below carries 6, 5, 4, 3, 2, 1.
    for (int i = 0; i < 6; ++i)
        mac.mOctets[i] = UBYTE(i + 1);
    card->StoreMacAddress(mac);
    QCOMPARE(card->GetMacAddress().mOctets[0], UBYTE(6));
    // The fake memory does not take over written bytes. The new contents are set by hand, or the
    // read after the store would return the old address and the headers would be built from it.
    c.mMac = Bytes({6, 5, 4, 3, 2, 1});
    c.device.ClearPackets();
    c.Ticks(25);
    // The store waits for the next poll and runs after its three reads. The memory is written
    // between the 7F and 3F program writes, then read back, and from there the start-up sequence
    // repeats so that the headers carry the new address.
    const QList<QByteArray> expected{RX_READ,
                                     CLOCK_READ,
                                     MISC_READ,
                                     PROGRAM_3F,
                                     PROGRAM_7F,
                                     Spi(CARD_BUS, 0x1D00, {0x06}),
                                     Spi(CARD_BUS, 0x1D00, {0x02, 0, 0, 6, 5, 4, 3, 2, 1}),
                                     Spi(CARD_BUS, 0x1D00, {0x04}),
                                     MAC_READ,
                                     PROGRAM_3F,
                                     PROGRAM_BF,
                                     Headers(c.mMac),
                                     TX_PAD};
    QCOMPARE(c.CardPackets(), expected);
}

void tst_TandemCard::formatRequestedWhileWriting()
{
    sCard c;
    std::unique_ptr<cTandemOptionCardDriver> card = StartCard(c);
    QByteArray rx(14, 0);
    rx[9] = 1;
    c.mRegisters[0x0200] = rx;
    c.mRegisters[0x0702] = Bytes({0x00});
    c.Ticks(50);
    // A request for format 1 arrives while format 2 is being written.
    const auto respond = c.device.mResponder;
    bool asked = false;
    c.device.mResponder = [&](const QByteArray& p) {
        // The second request is made from inside the very write of format 2, at the point where a
        // careless update afterwards would lose it. The flag makes it happen once.
        if (!asked && p.mid(7) == Spi(CARD_BUS, 0x1D00, {1, 0x06, 0x01, 2})) {
            asked = true;
            card->ReceivedTxFormatChanged(FATHOM_TX_FORMAT_1);
        }
        return respond(p);
    };
    card->ReceivedTxFormatChanged(FATHOM_TX_FORMAT_2);
    c.device.ClearPackets();
    c.Ticks(25);
    QVERIFY(asked);
    // The write of format 2 must not mark 2 as current when it completes, as the newer request for
    // 1 has replaced it.
    QCOMPARE(int(card->GetCurrentTxFormat()), 1);
    // The newer request is written on the next pass through the format step.
    c.Ticks(25);
    QVERIFY(c.CardPackets().contains(Spi(CARD_BUS, 0x1D00, {1, 0x06, 0x01, 1})));
    QCOMPARE(int(card->GetCurrentTxFormat()), 1);
}

namespace
{
// The audio side of Port B: the slot manager with a Tandem card, the
// socket types and the expander driver.
struct sPortB : sCard {
    sPortB()
        : storage(dir.filePath("nv"), 1 << 17, false, true)
        , link(CARD_BUS, 0x0900, 0x0A00)
    {
        // Set before the slot manager, so the card's register traffic goes to the link from the
        // start. The driver comes last, since it is given the slot manager's pointer.
        mLink = &link;
        slot.reset(new cPortBPlusManager(usb.get(), 40, 77, PROGRAM_BUS, CARD_BUS, 56, &types, nullptr));
        driver.reset(new cPortBPlusLariatDriver(usb.get(), storage, nullptr, nullptr, 0,
                                                "Port B Plus Lariat Option Card", "Port B Analogue Input, Number %02d",
                                                "Port B Digital Input, Number %02d",
                                                "Port B Digital Output, Number %02d", CARD_BUS, slot.get(), &types));
    }
    ~sPortB()
    {
        // The driver holds a plain pointer to the slot manager, so it is detached before that
        // object is destroyed.
        driver->Detach();
        slot.reset();
        driver.reset();
    }
    // Null if the slot holds no card or one of another kind, which is why tests check the result
    // before using it.
    cTandemOptionCardDriver* Card() const { return dynamic_cast<cTandemOptionCardDriver*>(slot->GetCardDriver()); }

    QTemporaryDir dir;
    cNonVolatileStorageManager storage;
    cVirtualLink link;
    cPortBSocketType types{"Port B Socket Type"};
    std::unique_ptr<cPortBPlusManager> slot;
    std::unique_ptr<cPortBPlusLariatDriver> driver;
};
} // namespace

void tst_TandemCard::socketTypes()
{
    sPortB b;
    sDiscoveredSnakeDevice rb32;
    rb32.mId = 1;
    rb32.mProduct = &gLineBayDevices[1];
    // Each card covers eight channels, starting at 16 times the device id. With id 1 the four
    // cards cover 16 to 23, 24 to 31, 32 to 39 and 40 to 47.
    const UBYTE cards[4] = {CARD_MIC_IN, CARD_DIGITAL_IN, CARD_MIC_IN_DLX, CARD_NOT_FITTED};
    for (int i = 0; i < 4; ++i)
        rb32.mCardTypes[i] = cards[i];
    // The preset reads back as 2. Channels below 16 and channel 48 must still show it afterwards,
    // which proves that the device touches its own range alone. The microphone card gives 2 as
    // well, so its block looks unchanged.
    for (int ch = 0; ch < 128; ++ch)
        b.types.SetInputSocketType(UBYTE(ch), INPUT_SOCKET_ANALOGUE);
    b.driver->NewDeviceStatus(rb32);
    for (int ch = 0; ch < 16; ++ch)
        QCOMPARE(int(b.types.GetSocketType(ch)), 2);
    for (int ch = 16; ch < 24; ++ch)
        QCOMPARE(int(b.types.GetSocketType(ch)), 2);
    for (int ch = 24; ch < 32; ++ch)
        QCOMPARE(int(b.types.GetSocketType(ch)), 1);
    for (int ch = 32; ch < 40; ++ch)
        QCOMPARE(int(b.types.GetSocketType(ch)), 3);
    for (int ch = 40; ch < 48; ++ch)
        QCOMPARE(int(b.types.GetSocketType(ch)), 0);
    QCOMPARE(int(b.types.GetSocketType(48)), 2);

    // Channels past 128 are skipped whatever the card; unknown codes traced.
    sDiscoveredSnakeDevice last = rb32;
    // Id 7 starts at channel 112, so the first two cards end at 127 and the others would begin at
    // 128. The code 0x30 sits on a skipped card and still has to be traced.
    last.mId = 7;
    last.mCardTypes[0] = CARD_LINE_OUT;
    last.mCardTypes[1] = CARD_DIGITAL_IN;
    last.mCardTypes[2] = 0x30;
    last.mCardTypes[3] = CARD_MIC_IN;
    b.driver->NewDeviceStatus(last);
    QCOMPARE(int(b.types.GetSocketType(112)), 0);
    QCOMPARE(int(b.types.GetSocketType(127)), 1);
    QCOMPARE(b.logger.Count("Unknown Card ID = 0x30"), 1);
}

void tst_TandemCard::expanderDriverWaitsForFormat2()
{
    sPortB b;
    QVERIFY(b.Card());
    // Links up, format 1 read back.
    QByteArray format1(14, 0);
    format1[9] = 1;
    b.link.SetRegisterData(0x0200, format1);
    b.link.SetRegisterData(0x0702, Bytes({0x00}));
    // The status is asked for while the gate is shut. The request must not reach the card's bus.
    b.driver->TriggerGetLocalStatus();
    b.device.ClearPackets();
    b.Ticks(60);
    // Only the card's own polls reach the card's bus.
    for (const QByteArray& p : b.device.Packets(0x02))
        if (UBYTE(p[7]) == CARD_BUS)
            QVERIFY2(UBYTE(p[10]) != 0x02 || UBYTE(p[12]) != 0x00 || UBYTE(p[13]) != 0x01,
                     "a link status read before format 2");
    QVERIFY(b.link.Sent().isEmpty());
    QCOMPARE(b.link.CountReads(), 0);

    QByteArray rx(14, 0);
    rx[9] = 2;
    b.link.SetRegisterData(0x0200, rx);
    // No new status request is made. Once format 2 is read back and the gate opens, the driver has
    // to start reading by itself.
    b.Ticks(75);
    QVERIFY(b.Card()->IsExternalSPITransactionAllowed());
    QVERIFY(b.link.CountReads() > 0);
}

void tst_TandemCard::receiveResetOnStatusBit()
{
    sPortB b;
    QByteArray rx(14, 0);
    rx[9] = 2;
    b.link.SetRegisterData(0x0702, Bytes({0x00}));
    b.link.SetRegisterData(0x0200, rx);
    b.Ticks(75);
    QVERIFY(b.Card()->IsExternalSPITransactionAllowed());
    // Bit 1 of the first byte calls for a receive reset, seen as a 1 written to 0x0203. The second
    // byte, 0x1F, would report link 0 as up, but the flags must not be taken from such a status.
    b.link.SetRegisterData(0x0600, Bytes({0x02, 0x1F, 0}));
    b.driver->TriggerGetLocalStatus();
    b.Ticks(10);
    QVERIFY(b.link.RegisterWrites().contains(qMakePair(0x0203, 1)));
    QCOMPARE(int(b.driver->GetSetupMode()), int(cPortBPlusLariatDriverBase::MODE_MESSAGES));
    QVERIFY(!b.driver->IsLinkUp(0));
    // A clean status sets the link-up flags.
    b.link.SetRegisterData(0x0600, Bytes({0x00, 0x05, 0}));
    b.driver->TriggerGetLocalStatus();
    b.Ticks(10);
    QVERIFY(b.driver->IsLinkUp(0));
    QVERIFY(!b.driver->IsLinkUp(1));
    QVERIFY(b.driver->IsLinkUp(2));
}

void tst_TandemCard::cardFromTheSlotManager()
{
    sPortB b;
    QCOMPARE(b.slot->GetCardID(), UBYTE(0x28));
    QVERIFY(b.Card());
    // The test neither calls SetupCard nor ticks: building the fixture alone must bring the card
    // to step 2. Without a format read back, the gate is still shut.
    QCOMPARE(int(b.Card()->GetStep()), 2);
    QCOMPARE(b.slot->GetHardwareFailure(), ULONG(0));
    QVERIFY(!b.slot->IsSPITransactionAllowed());
}

void tst_TandemCard::requestsWhileTheLoopPolls()
{
    // Format and MAC requests come from the syscall thread while the
    // exchange loop polls and the slot manager asks whether the expander
    // driver may talk.
    sCard c;
    std::unique_ptr<cTandemOptionCardDriver> card = StartCard(c);
    std::atomic<bool> stop{false};
    // The thread alternates between the two formats, asks for a MAC store on each 50th pass and
    // queries the gate, while the main thread runs the ticks. The test is most telling under a
    // thread checker, as the checks at the end cover just the final state.
    std::thread requests([&] {
        cMacAddress mac;
        for (int i = 0; !stop.load(); ++i) {
            card->ReceivedTxFormatChanged(i % 2 ? FATHOM_TX_FORMAT_2 : FATHOM_TX_FORMAT_1);
            if (i % 50 == 0) {
                mac.mOctets[0] = UBYTE(i);
                card->StoreMacAddress(mac);
            }
            card->IsExternalSPITransactionAllowed();
            std::this_thread::yield();
        }
    });
    c.Ticks(200);
    stop = true;
    // The thread is joined before the last request, so no later request can replace format 2.
    requests.join();
    card->ReceivedTxFormatChanged(FATHOM_TX_FORMAT_2);
    c.mRegisters[0x0702] = Bytes({0x00});
    QByteArray rx(14, 0);
    rx[9] = 2;
    c.mRegisters[0x0200] = rx;
    // Four polls give time for a MAC store left over from the thread to finish. While one is
    // pending the gate would stay shut and the last check would fail.
    c.Ticks(100);
    QCOMPARE(int(card->GetCurrentTxFormat()), 2);
    QVERIFY(card->IsExternalSPITransactionAllowed());
}

ZRM_TEST_GUILESS_MAIN(tst_TandemCard)

} // namespace ZRM_TOPIC

#include "tst_tandemcard.moc"
