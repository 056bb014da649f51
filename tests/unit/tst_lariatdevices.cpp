// The device side of a Tandem link over a virtual link playing the
// devices: admission and slot placement, configuration messages, status
// replies, disconnection, out-of-range frames and the firmware update.
// Ticks are kicks of the USB manager posted by the test.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "VirtualLinkSupport.h"
#include "audio/cUSBManager.h"
#include "cBaseEventLogger.h"
#include "cNonVolatileStorageManager.h"
#include "expansion/cLariatDeviceManager.h"
#include "expansion/cLariatDriverBase.h"
#include "expansion/cLariatNetObject.h"
#include "TestMain.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <set>

namespace ZRM_TOPIC
{

namespace
{
// Passed to both the driver's base class and cVirtualLink, so the two ends sit on the same bus
// number.
constexpr UBYTE LINK_BUS = 43;

// Keeps every event, trace and explicit error as "level:text".
class cDeviceLogger : public cBaseEventLogger
{
public:
    // Registers the logger as the process-wide instance, and the destructor takes it out again.
    // The fixture declares its logger first, so it already listens while the USB manager and
    // driver are built and is still there while they are destroyed.
    cDeviceLogger() { SetBaseEventLoggerInstance(this); }
    ~cDeviceLogger() override { ClearBaseEventLoggerInstance(this); }
    void EventLoggerReportEvent(const char* text) override { Add("event", text); }
    void EventLoggerReportHistory(const char* text) override { Add("history", text); }
    void EventLoggerReportNotification(const char* text) override { Add("notification", text); }
    void EventLoggerReportErrorEvent(const char* text) override { Add("error", text); }
    void EventLoggerReportExplicitErrorEvent(const char* text) override { Add("explicit", text); }

    bool Contains(const QString& fragment) const { return Count(fragment) > 0; }
    // Counts matching lines, not matches: a line holding the fragment twice adds one. The level
    // prefix is part of the searched text, so "explicit:" finds errors of that level whatever they
    // say.
    int Count(const QString& fragment) const
    {
        // mLines is read, cleared and appended to under the same mutex, so a report coming from
        // another thread cannot change the list during the search.
        std::lock_guard<std::mutex> lock(mMutex);
        int n = 0;
        for (const QString& line : mLines)
            n += line.contains(fragment);
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
    }

private:
    void Add(const char* level, const char* text)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The two-argument form of arg fills both places in one pass, so a "%1" or "%2" inside the
        // reported text is kept as it is.
        mLines << QString("%1:%2").arg(level, text);
    }
    mutable std::mutex mMutex;
    QStringList mLines;
};

// A link driver whose link answers the test sets; it records the protocol
// requests of discovery.
class cTestLinkDriver : public cLariatDriverBase
{
public:
    cTestLinkDriver(cUSBManager* usb, cNonVolatileStorageManager& storage)
        : cLariatDriverBase(usb, "Test Link", nullptr, storage, LINK_BUS)
    {
        // All ports start up; a test that needs a lost link takes one down later through SetLink.
        for (UBYTE n = 0; n < NUMBER_OF_LINK_PORTS; ++n)
            SetLinkUp(n, true);
        mDeviceManager->SetParent(this);
        AddDriver(33, 1);
    }
    // Undoes the AddDriver of the constructor. The driver keeps working with the USB manager it
    // was given, so it has to be destroyed before that manager.
    ~cTestLinkDriver() override { RemoveDriver(); }

    bool USBSetup() override
    {
        // The kick flag is cleared before the manager is asked, so one kick counts as one tick
        // even when USBSetup runs several times before the next kick.
        const bool tick = mKicked;
        mKicked = false;
        return mDeviceManager->SetupUSBMessageIfRequired(tick);
    }
    void USBReturn() override
    {
        // A return without a pending read carries no bytes for the device manager, so it ends
        // here.
        if (!IsReadPending())
            return;
        UBYTE bytes[MAX_BLOCK + 4];
        const size_t n = ReadTransactionReturn(bytes);
        // The length is handed on as a single byte, so a block must stay below 256 bytes to keep
        // its true length.
        mDeviceManager->ProcessLariatReturnBytes(bytes, UBYTE(n));
    }
    void UpdateDigitalGain(UWORD) override {}
    // The range test comes first and keeps the index inside the two-element array; any link above
    // 1 reads as down.
    bool IsFathomLinkUp(UBYTE link) override { return link < 2 && mFathomUp[link]; }
    bool RequestSnakeProtocolChange(eSnakeProtocol protocol) override
    {
        // Each request is accepted and noted in order, so a test can check both which protocol
        // discovery chose and how often it asked.
        mProtocolRequests << int(protocol);
        return true;
    }
    // This value and the next come back in rivetConfiguration as the values of keys 36 and 12 for
    // slot 0. They differ, so swapped keys would show.
    UBYTE GetConfigValue36() override { return 0x36; }
    UBYTE GetConfigValue12() override { return 0x12; }
    void SetLink(UBYTE n, bool up) { SetLinkUp(n, up); }

    bool mFathomUp[2] = {false, false};
    QList<int> mProtocolRequests;
};

// Payload of a discovery reply: MAC (last printed octet first), board id,
// version, port, card types.
QByteArray DiscoveryPayload(quint64 mac, int board, const QByteArray& version, int port,
                            const QByteArray& cards = QByteArray(4, 0))
{
    QByteArray p;
    // Takes the lowest byte first: 0x00163E123456 goes out as 56 34 12 3E 16 00.
    for (int i = 0; i < 6; ++i)
        p.append(char(mac >> (8 * i)));
    p.append(char(board));
    // Cut to exactly two bytes because the port and card types follow at fixed places; the whole
    // payload is 6 + 1 + 2 + 1 + 4 = 14 bytes. A caller must give at least two version bytes and
    // four card types, or the later fields move forward.
    p.append(version.left(2));
    p.append(char(port));
    p.append(cards.left(4));
    return p;
}

// Sent messages (wire bytes) with this command, each once: a retry repeats
// its message byte for byte (the link reads one reply per poll, so replies
// queued behind others can come after the time-out).
QList<QByteArray> WithCommand(const QList<QByteArray>& sent, int command)
{
    QList<QByteArray> out;
    // Remembers the whole message, not only its command, so messages that differ in destination or
    // payload are all kept, in the order they were first sent.
    QSet<QByteArray> seen;
    for (const QByteArray& m : sent)
        if (m.size() > 3 && UBYTE(m[3]) == command && !seen.contains(m)) {
            seen.insert(m);
            out << m;
        }
    return out;
}

// A complete rig for one test: a driver and its device manager on a fake USB device, whose other
// end is a virtual link that answers as the devices would. Tests queue replies or set statusReply,
// advance time with Ticks or Drain, then look at the slots, the log and the sent messages. Nothing
// moves between ticks, so a queued reply has no effect until one of the two is called.
struct sDeviceFixture {
    sDeviceFixture()
        : storage(dir.filePath("nv"), 4096, false, true)
        , link(LINK_BUS)
    {
        // The link is attached and its responder set before the USB manager receives the device,
        // so the first message sent already has something to answer it.
        link.Attach(device);
        // Every request but discovery, pokes, status requests and soft
        // resets is confirmed by the device it went to.
        link.mResponder = [this](const QByteArray& m) {
            // An empty list means no answer. Messages under four bytes have no command byte and
            // get none.
            QList<QByteArray> answers;
            if (m.size() < 4)
                return answers;
            // In a message on the wire byte 1 is the destination, byte 2 is echoed in the reply,
            // byte 3 is the command and the payload starts at byte 4.
            const int command = UBYTE(m[3]);
            const int destination = UBYTE(m[1]);
            if (command == LARIAT_GET_DEVICE_STATUS && !statusReply.isEmpty()) {
                // Answered once: the periodic status requests go unanswered.
                answers << LariatMessage(0, UBYTE(m[2]), statusCommand, statusReply);
                statusReply.clear();
            } else if (!noConfirm.count(command) && command != LARIAT_DISCOVERY && command != LARIAT_DEVICE_POKE &&
                       command != LARIAT_GET_DEVICE_STATUS && command != LARIAT_CHANNEL_NAMES) {
                // A confirmation names its sender. An assign-id message is confirmed in the name
                // of the id in its byte 10 instead of the address it was sent to; one too short to
                // hold that byte falls back to the destination.
                const int sender = command == LARIAT_ASSIGN_ID && m.size() > 10 ? UBYTE(m[10]) : destination;
                answers << LariatMessage(0, UBYTE(m[2]), LARIAT_CONFIRMATION, QByteArray(1, char(sender)));
            }
            return answers;
        };
        usb.reset(new cUSBManager("/dev/fake", "Version 1.1", &device));
        driver.reset(new cTestLinkDriver(usb.get(), storage));
    }
    // The driver goes first because it was built on the raw pointer to the USB manager. Both are
    // gone before the link, device and storage members they use are destroyed.
    ~sDeviceFixture()
    {
        driver.reset();
        usb.reset();
    }
    cLariatDeviceManager& Manager() { return *driver->GetDeviceManager(); }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            usb->KickerTick();
    }
    // Ticks until every device message was read and a receive poll more
    // found nothing (the link reads one message per poll).
    void Drain()
    {
        // Six ticks in a row must find the queue empty, because reading one reply can cause a
        // request whose answer is queued a little later. A new message sets the count back to 0.
        // The limit of 2000 ends the loop if the queue does not empty. A Drain therefore costs at
        // least six ticks, which matters to tests that depend on the discovery cycle.
        int quiet = 0;
        for (int i = 0; i < 2000 && quiet < 6; ++i) {
            Ticks(1);
            quiet = link.PendingMessages() ? 0 : quiet + 1;
        }
    }
    void QueueDiscovery(quint64 mac, int board, const QByteArray& version, int port,
                        const QByteArray& cards = QByteArray(4, 0))
    {
        // Only queues the reply and lets no tick pass, so several replies can be made to wait
        // behind each other before the first is read.
        link.QueueMessage(LariatMessage(0xFF, 0, LARIAT_DISCOVERY_REPLY,
                                        DiscoveryPayload(mac, board, version, port, cards)));
    }
    // A discovery reply from a device, read and answered (assign id, its
    // confirmation and the configuration that follows).
    void Discover(quint64 mac, int board, const QByteArray& version, int port,
                  const QByteArray& cards = QByteArray(4, 0))
    {
        QueueDiscovery(mac, board, version, port, cards);
        Drain();
    }
    sDiscoveredSnakeDevice Slot(int n) { return Manager().GetDeviceDetails(UBYTE(n)); }
    QList<int> OccupiedSlots()
    {
        // Goes through the slots in rising order, so the result compares directly with a sorted
        // list.
        QList<int> occupied;
        for (int n = 0; n < cLariatDeviceManager::NUMBER_OF_SLOTS; ++n)
            if (Slot(n).IsOccupied())
                occupied << n;
        return occupied;
    }
    // (key, value) of every "Set Device Config" sent to id, in order.
    QList<QPair<int, int>> ConfigKeys(int id)
    {
        // Built on WithCommand, so a retried message adds its pair once. Values go through UBYTE
        // so that bytes of 0x80 and above do not turn negative.
        QList<QPair<int, int>> keys;
        for (const QByteArray& m : WithCommand(link.Sent(), LARIAT_SET_DEVICE_CONFIG))
            if (UBYTE(m[1]) == id)
                keys << qMakePair(int(UBYTE(m[4])), int(UBYTE(m[5])));
        return keys;
    }

    // Members are built from top to bottom and destroyed in reverse: the logger has to come first,
    // and dir before storage, whose file lies in it.
    cDeviceLogger logger;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage;
    cFakeUSBDevice device;
    cVirtualLink link;
    // Commands the devices leave unconfirmed. With LARIAT_ENTER_UPDATE_MODE in it, an update
    // starts but gets no further, which lets a test look at the state in between.
    std::set<int> noConfirm;
    // Command under which statusReply is sent; outOfRangeFrames changes it to put other kinds of
    // status frames through the same request.
    int statusCommand = LARIAT_DEVICE_STATUS;
    QByteArray statusReply;
    std::unique_ptr<cUSBManager> usb;
    std::unique_ptr<cTestLinkDriver> driver;
};

// The position in this list is the card number: mic inputs are card 0, line outputs card 1,
// digital inputs card 2 and digital outputs card 3.
const QByteArray RB32_CARDS = Bytes({CARD_MIC_IN, CARD_LINE_OUT, CARD_DIGITAL_IN, CARD_DIGITAL_OUT});
constexpr int RB32 = 0x01;
constexpr int RB1608 = 0x04;
constexpr int LB2412 = 0x00;
// Has the same value as RB32, so a board id alone does not name a product. The version decides:
// with "38" the id 0x01 is an RB-32, with RIVET_VERSION, whose first byte is 0x01 instead of a
// digit character, it is an LB84.
constexpr int LB84 = 0x01;
const QByteArray RIVET_VERSION = Bytes({0x01, '0'});
} // namespace

// Every test builds its own rig, so slots, MAC memory and update state do not carry over and the
// tests can run alone or in any order.
class tst_LariatDevices : public QObject
{
    Q_OBJECT
private slots:
    void macMemory();
    void placement_data();
    void placement();
    void occupiedPosition_data();
    void occupiedPosition();
    void rivetReplyBesideLariatDevice();
    void rivetConfiguration();
    void lariatConfigurationAndEvents();
    void mismatchLeavesCardsUnconfigured();
    void reinsertedCardReconfigured();
    void disconnectionKeepsTheRecord();
    void outOfRangeFrames_data();
    void outOfRangeFrames();
    void unknownBoardId();
    void firmwareUpdate();
    void oneUpdateAtATimeAndLostLink();
    void updateTimeouts_data();
    void updateTimeouts();
    void placeholderImagesStayOffRealDevices();
};

void tst_LariatDevices::macMemory()
{
    sDeviceFixture f;
    const quint64 a = 0x00163EA10001ull;
    // The second reply of A arrives while A is being assigned: entry 0
    // holds A and slot 0 is occupied, so it is dropped (without the memory
    // it would cascade into slot 1).
    f.QueueDiscovery(0x00163EB20002ull, RB1608, "40", 1);
    f.QueueDiscovery(a, RB1608, "40", 0);
    f.QueueDiscovery(a, RB1608, "40", 0);
    f.Drain();
    // Guards the test itself: the checks on entry 0 hold only before the first discovery cycle, so
    // the Drain above must not have reached it.
    QVERIFY(f.Manager().GetTickCount() < cLariatDeviceManager::DISCOVERY_TICKS);
    // The reply from port 1 took slot 2 and the one from port 0 took slot 0. Slot 1 stays free,
    // which shows that the repeated reply was not cascaded.
    QCOMPARE(f.OccupiedSlots(), (QList<int>{0, 2}));
    QCOMPARE(f.Manager().GetMACMemory(0), a);
    // After a discovery cycle A sits in entries 1-9: still dropped while
    // slot 2 is occupied.
    f.Ticks(cLariatDeviceManager::DISCOVERY_TICKS - f.Manager().GetTickCount());
    // The ticks above stop exactly at the cycle, which has emptied entry 0 and left A in entry 2.
    QCOMPARE(f.Manager().GetMACMemory(0), quint64(0));
    QCOMPARE(f.Manager().GetMACMemory(2), a);
    f.Discover(a, RB1608, "40", 0);
    QCOMPARE(f.OccupiedSlots(), (QList<int>{0, 2}));
    // With slots 1-9 free it is admitted (as the cascaded device).
    f.driver->SetLink(1, false);
    // The manager notices the lost link on a tick, and the device in slot 2 is then dropped.
    f.Ticks(1);
    QCOMPARE(f.OccupiedSlots(), (QList<int>{0}));
    f.Discover(a, RB1608, "40", 0);
    // Again a guard: a second discovery cycle would have changed the memory, and the admission
    // below would no longer show the effect of the freed slots.
    QVERIFY(f.Manager().GetTickCount() < 2 * cLariatDeviceManager::DISCOVERY_TICKS);
    // A still holds slot 0, so its new reply goes to the cascade position beside it, slot 1.
    QCOMPARE(f.OccupiedSlots(), (QList<int>{0, 1}));
}

void tst_LariatDevices::placement_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("port");
    // Old firmware counts its port twice; without gigabit mode it is
    // recorded on port 0.
    QTest::newRow("version 19") << QByteArray("19") << 4 << 0;
    // The two rows stand on either side of the version limit. Port 1 leads to slot 2 with version
    // 20 and, counted twice, to slot 4 with version 19.
    QTest::newRow("version 20") << QByteArray("20") << 2 << 1;
}

void tst_LariatDevices::placement()
{
    QFETCH(QByteArray, version);
    QFETCH(int, slot);
    QFETCH(int, port);
    sDeviceFixture f;
    f.Discover(0x00163E000101ull, RB32, version, 1);
    QCOMPARE(f.OccupiedSlots(), QList<int>{slot});
    QCOMPARE(int(f.Slot(slot).mPort), port);
    QCOMPARE(int(f.Slot(slot).mSlotMark), slot);
    // The first device of a link makes discovery ask for its protocol, exactly once here.
    QCOMPARE(f.driver->mProtocolRequests, QList<int>{SNAKE_LARIAT});
}

void tst_LariatDevices::occupiedPosition_data()
{
    QTest::addColumn<int>("board");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("RB168 cascades") << RB1608 << (QList<int>{0, 1});
    QTest::newRow("RB32 dropped") << RB32 << (QList<int>{0});
}

void tst_LariatDevices::occupiedPosition()
{
    QFETCH(int, board);
    QFETCH(QList<int>, expected);
    sDeviceFixture f;
    f.Discover(0x00163E000001ull, RB32, "38", 0, RB32_CARDS);
    // Uses the same port as the first device, so both want slot 0. The versions are those that
    // need no firmware update, which keeps update traffic out of the test.
    f.Discover(0x00163E000002ull, board, board == RB32 ? "38" : "40", 0);
    QCOMPARE(f.OccupiedSlots(), expected);
    // A dropped reply must not be given an id either, so there is one assign-id message for each
    // admitted device.
    QCOMPARE(WithCommand(f.link.Sent(), LARIAT_ASSIGN_ID).size(), expected.size());
}

void tst_LariatDevices::rivetReplyBesideLariatDevice()
{
    sDeviceFixture f;
    f.Discover(0x00163E000001ull, RB32, "38", 0, RB32_CARDS);
    // Admitting the RB-32 made a request of its own; it is cleared so that the later check covers
    // only the Rivet replies.
    f.driver->mProtocolRequests.clear();
    // An unknown Rivet board id is not refused by the board-id test (it is
    // not made) but finds no product.
    f.Discover(0x00163E000002ull, 7, RIVET_VERSION, 0);
    QVERIFY(f.logger.Contains("Unknown device."));
    QVERIFY(!f.logger.Contains("Discovery reply from unknown device type"));
    // A known one goes by the slot rules only: cascaded beside the RB32.
    f.Discover(0x00163E000003ull, LB84, RIVET_VERSION, 0);
    // With a Lariat device in slot 0, neither Rivet reply may switch the link to the other
    // protocol.
    QVERIFY(f.driver->mProtocolRequests.isEmpty());
    QCOMPARE(f.OccupiedSlots(), (QList<int>{0, 1}));
    QCOMPARE(f.Slot(1).GetProductType(), ULONG(PRODUCT_LB84));
}

void tst_LariatDevices::rivetConfiguration()
{
    sDeviceFixture f;
    f.Discover(0x00163E000001ull, LB2412, RIVET_VERSION, 0);
    f.Discover(0x00163E000002ull, LB84, RIVET_VERSION, 0);
    QCOMPARE(f.driver->mProtocolRequests, (QList<int>{SNAKE_RIVET, SNAKE_RIVET}));
    QCOMPARE(f.OccupiedSlots(), (QList<int>{0, 1}));
    const sDiscoveredSnakeDevice lb84 = f.Slot(1);
    QVERIFY(f.Manager().GetDevicePresent(1));
    // Channels are numbered on from the device before: the LB2412 in slot 0 takes 24 inputs and 12
    // outputs, so the LB84 starts at input 24 and output 12. At eight inputs a card, 24 / 8 gives
    // card base 3.
    QCOMPARE(int(lb84.mFirstInput), 24);
    QCOMPARE(int(lb84.mFirstOutput), 12);
    QCOMPARE(int(lb84.mRivetCardBase), 3);
    // The discovery payload carried four zero card types; the Rivet card type is filled in by the
    // manager.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(lb84.mCardTypes), 4), Bytes({CARD_RIVET, 0, 0, 0}));
    using K = QList<QPair<int, int>>;
    // The order counts as well as the content. Keys 4 and 5 carry the slot number, key 39 is 3 for
    // both devices, key 48 goes only to slot 1, and keys 36 and 12 only to slot 0 with the
    // driver's two values.
    QCOMPARE(f.ConfigKeys(1), (K{{48, 1}, {4, 1}, {39, 3}, {5, 1}}));
    QCOMPARE(f.ConfigKeys(0), (K{{36, 0x36}, {12, 0x12}, {4, 0}, {39, 3}, {5, 0}}));
    // The LB84's card goes to every device as Rivet card 3: eight 16-bit
    // words of inputs 31 down to 24.
    bool found = false;
    // Address 0xFF reaches all devices. Eight words make 16 bytes; with the destination, byte 2,
    // the command and the card number that gives the 20 expected in byte 0.
    for (const QByteArray& m : WithCommand(f.link.Sent(), LARIAT_MIC_PRE_SETTINGS))
        if (UBYTE(m[1]) == 0xFF && UBYTE(m[0]) == 20 && UBYTE(m[4]) == 3)
            found = true;
    QVERIFY(found);
}

void tst_LariatDevices::lariatConfigurationAndEvents()
{
    sDeviceFixture f;
    // Gain is in steps of 1/256 dB, so this is 5.5 dB, of which the whole 5 dB shows in the
    // message. The settings are made before any device exists and have to reach it through the
    // configuration that follows discovery.
    f.driver->SetGain(1, 5 * 256 + 128);
    f.driver->SetPhPwr(0, true);
    f.driver->SetPad(1, false);
    f.Discover(0x00163E000000ull, RB32, "38", 0, RB32_CARDS);
    QVERIFY(f.Manager().GetDevicePresent(0));
    QVERIFY(f.logger.Contains(
        "event:Setting up device ID: 0 which is a Device1  RB-32, MAC Address: 00:16:3E:00:00:00"));
    // The address is 00:16:3E:00:00:00: zero in its last three bytes is enough to count as not
    // set, even though the first three are filled.
    QVERIFY(f.logger.Contains("explicit:Discovered RB device MAC address is not set"));
    const QList<QByteArray> sent = f.link.Sent();
    // Mic card 0: inputs 7 down to 0; input 1 at 5 dB (code 0x48), input 0
    // phantom power on, pads on but for input 1.
    const QList<QByteArray> micPre = WithCommand(sent, LARIAT_MIC_PRE_SETTINGS);
    QCOMPARE(micPre.size(), 1);
    // After the card number come five bytes for each four inputs: two gain codes, a byte of flags,
    // two more gain codes. The flags hold two bits an input, pad then phantom power, highest input
    // first. Inputs 3 to 0 are 10 10 00 11, which is 0xA3: pad only, pad only, neither, both.
    // Inputs 7 to 4 have only their pads on, 0xAA.
    QCOMPARE(micPre[0].mid(4), Bytes({0, 0x88, 0x88, 0xAA, 0x88, 0x88, 0x88, 0x88, 0xA3, 0x48, 0x88}));
    QCOMPARE(WithCommand(sent, LARIAT_CONFIGURE_LINE_OUT).size(), 1);
    QCOMPARE(UBYTE(WithCommand(sent, LARIAT_CONFIGURE_LINE_OUT)[0][4]), UBYTE(1));
    QCOMPARE(WithCommand(sent, LARIAT_SET_SRC_BYPASS).size(), 1);
    QCOMPARE(WithCommand(sent, LARIAT_SET_DIGITAL_OUTPUT_RATE).size(), 1);
    // All output rates 3: no rate codes, every pair fixed.
    QCOMPARE(WithCommand(sent, LARIAT_SET_DIGITAL_OUTPUT_RATE)[0].mid(4, 5), Bytes({3, 0, 0x11, 0x11, 0x0F}));
    const QList<QByteArray> ioCard = WithCommand(sent, LARIAT_SET_IO_CARD_TYPE);
    QCOMPARE(ioCard.size(), 1);
    QCOMPARE(UBYTE(ioCard[0][4]), UBYTE(0));
    // These keys belong to Rivet devices; a Lariat device gets its card messages instead.
    QVERIFY(f.ConfigKeys(0).isEmpty());
    // A MAC that is set reports no error.
    f.logger.Clear();
    f.Discover(0x00163E0A0B0Cull, RB1608, "40", 1);
    QVERIFY(f.logger.Contains("MAC Address: 00:16:3E:0A:0B:0C"));
    QVERIFY(!f.logger.Contains("explicit:"));
}

void tst_LariatDevices::mismatchLeavesCardsUnconfigured()
{
    sDeviceFixture f;
    // Keeps the required update from going past its first step while the rest is checked.
    f.noConfirm.insert(LARIAT_ENTER_UPDATE_MODE);
    f.Discover(0x00163E000011ull, RB1608, "39", 0, Bytes({CARD_RB1608_IO, CARD_RB1608_IO, 0, 0}));
    QVERIFY(f.Manager().GetDevicePresent(0));
    QVERIFY(f.Slot(0).mFirmwareMismatch);
    // Only marked as required: the update itself starts with a later discovery cycle.
    QCOMPARE(f.Slot(0).mUpdateState, SLONG(UPDATE_REQUIRED));
    QVERIFY(WithCommand(f.link.Sent(), LARIAT_MIC_PRE_SETTINGS).isEmpty());
    QVERIFY(WithCommand(f.link.Sent(), LARIAT_SET_IO_CARD_TYPE).isEmpty());
    QVERIFY(!f.logger.Contains("Setting up device ID"));
    // The version the image carries: no update.
    f.Discover(0x00163E000012ull, RB1608, "40", 1, Bytes({CARD_RB1608_IO, 0, 0, 0}));
    QVERIFY(!f.Slot(2).mFirmwareMismatch);
    QCOMPARE(f.Slot(2).mUpdateState, SLONG(UPDATE_NONE));
    // The one message belongs to the mic card in slot 2. The device in slot 0 still waits for its
    // update and has added none.
    QCOMPARE(WithCommand(f.link.Sent(), LARIAT_MIC_PRE_SETTINGS).size(), 1);
}

void tst_LariatDevices::reinsertedCardReconfigured()
{
    sDeviceFixture f;
    f.Discover(0x00163E000021ull, RB32, "38", 0, RB32_CARDS);
    // Discovery already sent the full configuration; clearing it leaves only what the status reply
    // causes.
    f.link.ClearSent();
    // Cards unchanged; byte 11 flags card 0 (mic) and card 3 re-inserted.
    QByteArray status = Bytes({0, 0, 0x1F}) + RB32_CARDS + Bytes({0x09, 0});
    // The flags are payload byte 7, which is byte 11 on the wire after the four leading bytes.
    // 0x09 has bits 0 and 3 set, for cards 0 and 3.
    f.statusReply = status;
    f.Manager().AddGetDeviceStatusMessage(0);
    f.Drain();
    QCOMPARE(WithCommand(f.link.Sent(), LARIAT_MIC_PRE_SETTINGS).size(), 1);
    QCOMPARE(WithCommand(f.link.Sent(), LARIAT_SET_DIGITAL_OUTPUT_RATE).size(), 1);
    // Card 1 was not flagged, so its line output settings are not repeated.
    QVERIFY(WithCommand(f.link.Sent(), LARIAT_CONFIGURE_LINE_OUT).isEmpty());
    const sDiscoveredSnakeDevice d = f.Slot(0);
    QVERIFY(d.mLocked);
    // The five set bits of 0x1F in the reply are read back as the lock and the four links.
    QVERIFY(d.mLinks[0] && d.mLinks[1] && d.mLinks[2] && d.mLinks[3]);
    // No flag, no change: nothing is sent again.
    f.link.ClearSent();
    status[7] = 0;
    f.statusReply = status;
    f.Manager().AddGetDeviceStatusMessage(0);
    f.Drain();
    QVERIFY(WithCommand(f.link.Sent(), LARIAT_MIC_PRE_SETTINGS).isEmpty());
}

void tst_LariatDevices::disconnectionKeepsTheRecord()
{
    sDeviceFixture f;
    f.Discover(0x00163E123456ull, RB1608, "40", 1);
    QVERIFY(f.Manager().GetDevicePresent(2));
    f.driver->SetLink(1, false);
    f.Ticks(1);
    UBYTE record[cLariatNetObject::DEVICE_RECORD_LENGTH];
    cLariatNetObject::BuildDeviceStatusMessage(2, f.Slot(2), record);
    // The slot is empty by now, yet its record still tells which device was there. The MAC stands
    // in printed order at bytes 3 to 8, the reverse of the discovery payload, and the board id
    // follows at byte 10.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(record), 14),
             Bytes({2, 0, 0, 0x00, 0x16, 0x3E, 0x12, 0x34, 0x56, 0, RB1608, 2, 1, 0xFF}));
    QCOMPARE(int(record[30]), int(PRODUCT_RB168));
    QVERIFY(f.logger.Contains("Disconnecting device 2: Lost link"));
}

void tst_LariatDevices::outOfRangeFrames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("length");
    // Three commands with three frames each: slot 10 is the first number past slots 0 to 9, 255 is
    // the largest a byte can hold, and the short frame names a valid slot but has only three
    // bytes.
    for (int command : {LARIAT_DEVICE_STATUS, LARIAT_RB_HUB_STATUS, LARIAT_GET_SB_STATUS}) {
        QTest::addRow("%d slot 10", command) << command << 10 << 22;
        QTest::addRow("%d slot 255", command) << command << 0xFF << 22;
        QTest::addRow("%d short", command) << command << 0 << 3;
    }
}

void tst_LariatDevices::outOfRangeFrames()
{
    QFETCH(int, command);
    QFETCH(int, slot);
    QFETCH(int, length);
    sDeviceFixture f;
    f.Discover(0x00163E000031ull, RB32, "38", 0, RB32_CARDS);
    // Records of all ten slots are taken before and after, so a write into a neighbouring slot is
    // caught as well as one into the named slot.
    UBYTE before[10][cLariatNetObject::DEVICE_RECORD_LENGTH];
    for (int n = 0; n < 10; ++n)
        cLariatNetObject::BuildDeviceStatusMessage(UBYTE(n), f.Slot(n), before[n]);
    // Filled with 0xFF so that a field wrongly taken from the frame would differ from the stored
    // record.
    QByteArray reply(length, char(0xFF));
    reply[0] = char(slot);
    f.statusCommand = command;
    f.statusReply = reply;
    f.Manager().AddGetDeviceStatusMessage(0);
    f.Drain();
    for (int n = 0; n < 10; ++n) {
        UBYTE after[cLariatNetObject::DEVICE_RECORD_LENGTH];
        cLariatNetObject::BuildDeviceStatusMessage(UBYTE(n), f.Slot(n), after);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(after), sizeof after),
                 QByteArray(reinterpret_cast<const char*>(before[n]), sizeof after));
    }
    // Unchanged records alone could also mean that the frame never arrived; the log line proves
    // that it was read and turned away.
    QVERIFY(f.logger.Contains("ignored"));
}

void tst_LariatDevices::unknownBoardId()
{
    sDeviceFixture f;
    f.Discover(0x00163E000041ull, 0x55, "38", 0);
    // Board id 0x55 is 85 in decimal.
    QVERIFY(f.logger.Contains("Discovery reply from unknown device type 85"));
    QVERIFY(f.OccupiedSlots().isEmpty());
    QVERIFY(WithCommand(f.link.Sent(), LARIAT_ASSIGN_ID).isEmpty());
}

void tst_LariatDevices::firmwareUpdate()
{
    cRegistryScope registry;
    sDeviceFixture f;
    cProbeObject probe("Update Probe", 4);
    cLariatNetObject& status = *f.driver->GetLariatNetObject();
    // Puts the probe on the inform list for the device status parameter, so later changes arrive
    // as messages in probe.mReceived.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, status.GetHandle(), 0, probe.GetHandle(),
                                cLariatNetObject::PARAMETER_DEVICE_STATUS, cLariatNetObject::PARAMETER_DEVICE_STATUS,
                                0, 0));
    QList<int> published;
    // Makes the status object send what has changed, delivers it, and adds the update state in
    // byte 14 of each status message to the list. The length is tested before that byte is read,
    // and the received messages are cleared so that none is counted twice.
    auto publish = [&]() {
        status.ActionTick();
        Poll();
        for (const cTBNetMessage& m : probe.mReceived)
            if (m.mMethod == cLariatNetObject::PARAMETER_DEVICE_STATUS && m.GetLength() > 14)
                published << m.GetDataBufferUBYTE(14);
        probe.mReceived.clear();
    };

    f.Discover(0x00163E000051ull, RB1608, "39", 0);
    QCOMPARE(f.Slot(0).mUpdateState, SLONG(UPDATE_REQUIRED));
    publish();
    // Fifty ticks take in a discovery cycle, which is where a required update is started.
    f.Ticks(50);
    QCOMPARE(WithCommand(f.link.Sent(), LARIAT_ENTER_UPDATE_MODE).size(), 1);
    // Runs to the end: every message is confirmed at once.
    for (int i = 0; i < 5000 && f.Manager().GetManagerUpdateState() != cLariatDeviceManager::UPDATE_IDLE; ++i) {
        // Publishing every 100 ticks gives the probe a look at the running update without a
        // message for each tick.
        f.Ticks(1);
        if (i % 100 == 0)
            publish();
    }
    f.Drain();
    const QList<QByteArray> data = WithCommand(f.link.Sent(), LARIAT_UPDATE_DATA);
    // The image has 465028 bytes: 29064 full blocks of 16 make 465024, one more block holds the
    // last 4 bytes, and a closing message ends the update. 29064 + 1 + 1 = 29066.
    QCOMPARE(data.size(), 29066);
    const sLineBayFirmware& image = GetLineBayFirmwareTable()[2];
    // Byte 0 is 0 for a data block, and the last three bytes are the address with its high byte
    // first, here the start address 0x080000.
    QCOMPARE(data[0].mid(4, 5), Bytes({0, 2, 0x08, 0x00, 0x00}));
    QCOMPARE(data[0].mid(9, 16), QByteArray(reinterpret_cast<const char*>(image.mImage), 16));
    const QByteArray last = data[29064];
    const ULONG lastAddress = 0x080000 + 465024;
    // 0x080000 + 465024 is 0x0F1880, sent as 0F 18 80.
    QCOMPARE(last.mid(4, 5), Bytes({0, 2, int(lastAddress >> 16), int((lastAddress >> 8) & 0xFF),
                                    int(lastAddress & 0xFF)}));
    QCOMPARE(last.mid(9, 4), QByteArray(reinterpret_cast<const char*>(image.mImage) + 465024, 4));
    // Four image bytes are left for a block of 16, and the other twelve are filled with zeros.
    QCOMPARE(last.mid(13), QByteArray(12, 0));
    // The closing message is told from the data blocks by a 1 in its first payload byte.
    QCOMPARE(UBYTE(data[29065][4]), UBYTE(1));
    QVERIFY(f.logger.Contains("Disconnecting device 0: Update complete"));
    QCOMPARE(f.Manager().GetManagerUpdateState(), SLONG(cLariatDeviceManager::UPDATE_IDLE));
    QCOMPARE(f.Manager().GetPollInterval(), 5);
    // Published once as complete, then 0.
    publish();
    publish();
    f.Ticks(5);
    // Asks for one more publication of slot 0, so that the state after completion is sent too and
    // must be back at none.
    f.driver->GetLariatNetObject()->LariatDeviceStatusChanged(0);
    publish();
    QCOMPARE(published.count(UPDATE_COMPLETE), 1);
    QVERIFY(published.contains(UPDATE_UPDATING));
    QCOMPARE(published.last(), int(UPDATE_NONE));
    QCOMPARE(f.Slot(0).mUpdateState, SLONG(UPDATE_NONE));
}

void tst_LariatDevices::oneUpdateAtATimeAndLostLink()
{
    sDeviceFixture f;
    // The first update stays unfinished, so the manager remains busy while the second device
    // waits.
    f.noConfirm.insert(LARIAT_ENTER_UPDATE_MODE);
    f.Discover(0x00163E000061ull, RB1608, "39", 0);
    f.Discover(0x00163E000062ull, RB1608, "39", 1);
    f.Ticks(50);
    QList<QByteArray> enter = WithCommand(f.link.Sent(), LARIAT_ENTER_UPDATE_MODE);
    QCOMPARE(enter.size(), 1);
    // Slot 0 goes first; the device on port 1 waits in slot 2.
    QCOMPARE(int(UBYTE(enter[0][1])), 0);
    QCOMPARE(f.Slot(0).mUpdateState, SLONG(UPDATE_UPDATING));
    QCOMPARE(f.Slot(2).mUpdateState, SLONG(UPDATE_REQUIRED));
    // No discovery while an update runs.
    const int discoveries = WithCommand(f.link.Sent(), LARIAT_DISCOVERY).size();
    // Long enough for three more starts at the 50 ticks used above, had the running update not
    // held them back.
    f.Ticks(150);
    QCOMPARE(WithCommand(f.link.Sent(), LARIAT_ENTER_UPDATE_MODE).size(), 1);
    QCOMPARE(WithCommand(f.link.Sent(), LARIAT_DISCOVERY).size(), discoveries);
    // The link of the device being updated goes: the update fails.
    f.driver->SetLink(0, false);
    f.Ticks(1);
    QCOMPARE(f.Slot(0).mUpdateState, SLONG(UPDATE_FAILED));
    QVERIFY(f.logger.Contains("event:Lariat Device Update Failed."));
    // The failed update must release the manager, or the waiting device would never get its turn.
    QCOMPARE(f.Manager().GetManagerUpdateState(), SLONG(cLariatDeviceManager::UPDATE_IDLE));
    // The other device's turn comes with the next discovery cycle.
    f.Ticks(50);
    enter = WithCommand(f.link.Sent(), LARIAT_ENTER_UPDATE_MODE);
    // Retries of the first request are byte for byte the same and count once, so the second entry
    // is a new request, to slot 2.
    QCOMPARE(enter.size(), 2);
    QCOMPARE(int(UBYTE(enter[1][1])), 2);
}

void tst_LariatDevices::updateTimeouts_data()
{
    QTest::addColumn<int>("board");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("gigabit");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("timeout");
    // Each row has a version that makes an update due. Only the hub needs gigabit mode, and
    // although it reports port 0 it is placed in slot 8.
    QTest::newRow("hub") << 0x09 << QByteArray("21") << true << 8 << 300000;
    QTest::newRow("audio rack") << LB2412 << Bytes({0x01, '1'}) << false << 0 << 360000;
    QTest::newRow("expander") << RB32 << QByteArray("37") << false << 0 << 200000;
}

void tst_LariatDevices::updateTimeouts()
{
    QFETCH(int, board);
    QFETCH(QByteArray, version);
    QFETCH(bool, gigabit);
    QFETCH(int, slot);
    QFETCH(int, timeout);
    sDeviceFixture f;
    // Without the confirmation the manager stays in its entering state, where the slot and the
    // time-out can be read.
    f.noConfirm.insert(LARIAT_ENTER_UPDATE_MODE);
    if (gigabit) {
        // Has to be done before discovery, because the mode takes part in choosing the slot.
        f.driver->mFathomUp[0] = f.driver->mFathomUp[1] = true;
        f.Manager().SetGigabitMode(true);
    }
    f.Discover(0x00163E000071ull, board, version, 0);
    QCOMPARE(f.Slot(slot).mUpdateState, SLONG(UPDATE_REQUIRED));
    f.Ticks(50);
    QCOMPARE(f.Manager().GetManagerUpdateState(), SLONG(cLariatDeviceManager::UPDATE_ENTERING));
    QCOMPARE(int(f.Manager().GetUpdateSlot()), slot);
    QCOMPARE(f.Manager().GetUpdateTimeout(), ULONG(timeout));
}

void tst_LariatDevices::placeholderImagesStayOffRealDevices()
{
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, false, true);
    const sLineBayDevice* rb1608 = &gLineBayDevices[2];
    {
        // The inner block ends the first driver and USB manager before the second pair is built on
        // the same storage.
        cFakeUSBDevice device;
        cUSBManager usb("/dev/fake", "Version 1.1", &device);
        cTestLinkDriver driver(&usb, storage);
        // The fake device is handed over as an object, and with it the placeholder images are
        // offered as firmware.
        QVERIFY(driver.GetDeviceManager()->GetFirmware(rb1608));
    }
    // A device file opened by path: placeholder images count as none.
    storage.SetNextFreeOffset(0);
    const QString path = dir.filePath("device");
    // Without the third argument the manager opens the path itself, as it would for real hardware.
    cUSBManager usb(path.toLocal8Bit().constData(), "Version 1.1");
    cTestLinkDriver driver(&usb, storage);
    QVERIFY(!driver.GetDeviceManager()->GetFirmware(rb1608));
    // The image is still in the table, so it is the device manager that holds it back.
    QVERIFY(FindLineBayFirmware(rb1608));
}

ZRM_TEST_GUILESS_MAIN(tst_LariatDevices)

} // namespace ZRM_TOPIC

#include "tst_lariatdevices.moc"
