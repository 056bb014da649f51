// The Tandem-link message protocol over a virtual link: message bytes,
// polls, time-outs, retries and hold-off, capacities, broadcast replies,
// sequence numbers, the run limit, write errors and bad receive counts.
// Ticks are kicks of the USB manager posted by the test.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "VirtualLinkSupport.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "expansion/cLariatDeviceManager.h"
#include "expansion/cLariatDriverBase.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace ZRM_TOPIC
{

namespace
{
constexpr UBYTE LINK_BUS = 43;

// A link driver that only runs the protocol: every offer of the USB loop
// goes to the device manager, every read return back to it.
class cTestLinkDriver : public cLariatDriverBase
{
public:
    cTestLinkDriver(cUSBManager* usb, cNonVolatileStorageManager& storage)
        : cLariatDriverBase(usb, "Test Link", nullptr, storage, LINK_BUS)
    {
        mDeviceManager->SetParent(this);
        AddDriver(33, 1);
    }
    ~cTestLinkDriver() override { RemoveDriver(); }

    bool USBSetup() override
    {
        const bool tick = mKicked;
        mKicked = false;
        return mDeviceManager->SetupUSBMessageIfRequired(tick);
    }
    void USBReturn() override
    {
        if (!IsReadPending())
            return;
        UBYTE bytes[MAX_BLOCK + 4];
        const size_t n = ReadTransactionReturn(bytes);
        mDeviceManager->ProcessLariatReturnBytes(bytes, UBYTE(n));
    }
    void UpdateDigitalGain(UWORD) override {}
};

struct sLinkFixture {
    sLinkFixture()
        : storage(dir.filePath("nv"), 4096, false, true)
        , link(LINK_BUS)
    {
        link.Attach(device);
        usb.reset(new cUSBManager("/dev/fake", "Version 1.1", &device));
        driver.reset(new cTestLinkDriver(usb.get(), storage));
        device.ClearPackets();
    }
    cLariatDeviceManager& Manager() { return *driver->GetDeviceManager(); }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            usb->KickerTick();
    }
    // Sent messages with this command.
    int SentWithCommand(int command) const
    {
        int n = 0;
        for (const QByteArray& m : link.Sent())
            n += m.size() > 3 && UBYTE(m[3]) == command;
        return n;
    }
    // A request with the given sequence, maximum retries and destination.
    sLariatMessage Request(UBYTE sequence, UBYTE maxRetries, UBYTE destination = 1,
                           UBYTE command = LARIAT_SET_DEVICE_CONFIG)
    {
        sLariatMessage m;
        m.mBytes[0] = 5;
        m.mBytes[1] = destination;
        m.mBytes[2] = sequence;
        m.mBytes[3] = command;
        m.mLength = 6;
        m.mExpectsReply = 1;
        m.mMaxRetries = maxRetries;
        return m;
    }

    cRecordingLogger logger;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage;
    cFakeUSBDevice device;
    cVirtualLink link;
    std::unique_ptr<cUSBManager> usb;
    std::unique_ptr<cTestLinkDriver> driver;
};

const QByteArray POLL = Bytes({0, 0x0E, 2, 0, 0, 0, 4, LINK_BUS, 0x1C, 0, 0, 0, 0x18, 0});
} // namespace

class tst_LariatProtocol : public QObject
{
    Q_OBJECT
private slots:
    void discoveryAndPollPackets();
    void timeouts_data();
    void timeouts();
    void retriesAndHoldOff();
    void capacities();
    void replies();
    void sequencesAndRunLimit();
    void replacedCardMessageLeavesOthersNumbers();
    void shortWriteCountsAsMade();
    void badReceiveCounts_data();
    void badReceiveCounts();
    void shortReturns();
    void buildersFromAnotherThread();
};

void tst_LariatProtocol::discoveryAndPollPackets()
{
    sLinkFixture f;
    f.Manager().AddDiscoveryMessage();
    f.Ticks(1);
    QByteArray discovery = Bytes({0, 0x1E, 2, 0, 0, 0, 0x14, 0x2B, 0x1D, 0, 3, 0x0F, 0, 0x17, 0x0F, 0xFF, 0, 2});
    discovery += QByteArray("DiscoveryV2", 11) + QByteArray(1, 0);
    QCOMPARE(f.device.Packets(), QList<QByteArray>{discovery});
    QCOMPARE(f.Manager().GetAwaitingReplyCount(), size_t(1));

    // Every fifth tick the receive count is read; the entry is never sent.
    f.device.ClearPackets();
    f.Ticks(4);
    QCOMPARE(f.device.Packets(), QList<QByteArray>{POLL});
    QCOMPARE(f.link.Sent().size(), 1);

    // A waiting message is read in full: count + 1 bytes from 0x1801.
    f.link.QueueMessage(LariatMessage(0, 0, LARIAT_CONFIRMATION, Bytes({3})));
    f.device.ClearPackets();
    f.Ticks(5);
    QCOMPARE(f.device.Packets(),
             (QList<QByteArray>{POLL, Bytes({0, 0x13, 2, 0, 0, 0, 9, LINK_BUS, 0x1C, 0, 2, 4, 1, 0x18, 0, 0, 0, 0, 0})}));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(f.Manager().GetReceivedMessage().mBytes), 5),
             LariatMessage(0, 0, LARIAT_CONFIRMATION, Bytes({3})));
}

void tst_LariatProtocol::timeouts_data()
{
    QTest::addColumn<int>("sequence");
    QTest::addColumn<int>("timeout");
    QTest::newRow("sequence 5") << 5 << 380;
    QTest::newRow("sequence 9") << 9 << 460;
    QTest::newRow("sequence 2") << 2 << 420;
}

void tst_LariatProtocol::timeouts()
{
    QFETCH(int, sequence);
    QFETCH(int, timeout);
    sLinkFixture f;
    f.Manager().AddMessageToQueue(f.Request(UBYTE(sequence), 1), false);
    f.Ticks(1);
    QCOMPARE(f.Manager().GetAwaitingReply().front().mReplyTimeout, SLONG(timeout));
    // 20 ms a tick: still waiting after timeout / 20 ticks, retried on the next.
    f.Ticks(timeout / 20);
    QCOMPARE(f.Manager().GetAwaitingReplyCount(), size_t(1));
    f.Ticks(1);
    QCOMPARE(f.Manager().GetAwaitingReplyCount(), size_t(0));
    // The retry applies the change again.
    const std::deque<sLariatMessage> queue = f.Manager().GetQueue();
    QCOMPARE(queue.front().Sequence(), UBYTE(sequence));
    QCOMPARE(queue.front().mReplyTimeout, SLONG(timeout + (timeout - 400)));
    QCOMPARE(int(queue.front().mRetries), 1);
}

void tst_LariatProtocol::retriesAndHoldOff()
{
    // Maximum retries 2: sent three times in all, then dropped.
    {
        sLinkFixture f;
        f.Manager().AddMessageToQueue(f.Request(0, 2), false);
        f.Ticks(200);
        QCOMPARE(f.SentWithCommand(LARIAT_SET_DEVICE_CONFIG), 3);
        // (The discovery cycle's broadcasts come and go beside it.)
        for (const sLariatMessage& m : f.Manager().GetAwaitingReply())
            QCOMPARE(int(m.Command()), int(LARIAT_DISCOVERY));
    }
    // A retry goes to the back of the queue, its last attempt to the front.
    {
        sLinkFixture f;
        f.Manager().AddDevicePokeMessage();
        sLariatMessage retry = f.Request(7, 2);
        retry.mRetries = 1;
        f.Manager().AddMessageToQueue(retry, true);
        retry.mRetries = 2;
        f.Manager().AddMessageToQueue(retry, true);
        QList<int> order;
        for (const sLariatMessage& m : f.Manager().GetQueue())
            order << m.mRetries * 100 + m.Command();
        QCOMPARE(order, (QList<int>{200 + LARIAT_SET_DEVICE_CONFIG, LARIAT_DEVICE_POKE, 100 + LARIAT_SET_DEVICE_CONFIG}));
    }
    // After a retry nothing is sent for 8 ticks, while a pending receive
    // read still goes ahead.
    {
        sLinkFixture f;
        f.Manager().AddMessageToQueue(f.Request(0, 1), false);
        f.Ticks(1);
        for (int i = 0; i < 100 && f.Manager().GetAwaitingReplyCount() > 0; ++i)
            f.Ticks(1);
        QVERIFY(f.Manager().IsHoldOff());
        const UBYTE countReturn[] = {0, 0, 0, 3};
        f.Manager().ProcessLariatReturnBytes(countReturn, 4);
        f.link.QueueMessage(LariatMessage(0, 99, LARIAT_CONFIRMATION));
        const int sentBefore = f.link.Sent().size();
        f.Ticks(8);
        QCOMPARE(f.link.Sent().size(), sentBefore);
        QCOMPARE(f.link.BlockReads(), QList<int>{4});
        f.Ticks(1);
        QCOMPARE(f.link.Sent().size(), sentBefore + 1);
        QCOMPARE(UBYTE(f.link.Sent().last()[3]), UBYTE(LARIAT_SET_DEVICE_CONFIG));
    }
}

void tst_LariatProtocol::capacities()
{
    sLinkFixture f;
    for (int i = 0; i < 129; ++i)
        f.Manager().AddDevicePokeMessage();
    QCOMPARE(f.Manager().GetQueueLength(), size_t(128));
    QCOMPARE(f.logger.Count("mLariatMessageQueue is full with 128 elements."), 1);

    // 100 in the first run, the rest in the next: the 65th is sent, not kept.
    f.Ticks(2);
    QCOMPARE(f.SentWithCommand(LARIAT_DEVICE_POKE), 128);
    QCOMPARE(f.Manager().GetAwaitingReplyCount(), size_t(64));
    QCOMPARE(f.logger.Count("mLariatMessagesAwaitingReply is full with 64 elements."), 128 - 64);
}

void tst_LariatProtocol::replies()
{
    sLinkFixture f;
    cLariatDeviceManager& m = f.Manager();
    m.AddDiscoveryMessage();         // 0: broadcast, stays until it times out
    m.AddDevicePokeMessage();        // 1: broadcast, matched, stays
    const UBYTE mac[6] = {1, 2, 3, 4, 5, 6};
    m.AddAssignIDMessage(mac, 4);    // 2: broadcast settled by one reply
    m.AddGetDeviceStatusMessage(3);  // 3: to one device
    f.Ticks(1);
    QCOMPARE(m.GetAwaitingReplyCount(), size_t(4));

    f.link.QueueMessage(LariatMessage(0, 0, LARIAT_DISCOVERY_REPLY, Bytes({7, 1, 2, 3, 4, 5, 6})));
    f.link.QueueMessage(LariatMessage(0, 0, LARIAT_CONFIRMATION, Bytes({7})));
    f.link.QueueMessage(LariatMessage(0, 1, LARIAT_CONFIRMATION, Bytes({7})));
    f.link.QueueMessage(LariatMessage(0, 1, LARIAT_CONFIRMATION, Bytes({8})));
    f.link.QueueMessage(LariatMessage(0, 2, LARIAT_CONFIRMATION, Bytes({4})));
    f.link.QueueMessage(LariatMessage(0, 3, LARIAT_DEVICE_STATUS, Bytes({3})));
    // A confirmation of nothing sent changes nothing.
    f.link.QueueMessage(LariatMessage(0, 77, LARIAT_CONFIRMATION, Bytes({3})));
    // One poll reads one message: seven polls in one run.
    for (int i = 0; i < 7; ++i)
        m.AddPollForReceivedMessage();
    f.Ticks(1);
    QCOMPARE(f.link.BlockReads().size(), 7);
    QList<int> awaiting;
    for (const sLariatMessage& a : m.GetAwaitingReply())
        awaiting << a.Sequence();
    QCOMPARE(awaiting, (QList<int>{0, 1}));
    // The broadcasts stay until their time-outs.
    f.Ticks(25);
    QCOMPARE(m.GetAwaitingReplyCount(), size_t(0));
}

void tst_LariatProtocol::sequencesAndRunLimit()
{
    sLinkFixture f;
    cLariatDeviceManager& m = f.Manager();
    for (int i = 0; i < 253; ++i)
        m.NextMessageID();
    for (int i = 0; i < 128; ++i)
        m.AddChannelNameAndStereoMessage(UBYTE(i), "Vocal", i & 1, 0, 0);
    f.Ticks(1);
    // One run makes at most 100 transactions.
    QCOMPARE(f.device.Packets().size(), 100);
    QList<QByteArray> sent = f.link.Sent();
    QCOMPARE(UBYTE(sent[0][2]), UBYTE(253));
    QCOMPARE(UBYTE(sent[1][2]), UBYTE(254));
    QCOMPARE(UBYTE(sent[2][2]), UBYTE(0));
    QCOMPARE(sent[2], Bytes({15, 0xFF, 0, LARIAT_CHANNEL_NAMES, 2, 'V', 'o', 'c', 'a', 'l', 0, 0, 0, 0, 0, 0}));
    f.Ticks(10);
    sent = f.link.Sent();
    QCOMPARE(sent.size(), 128);
    for (const QByteArray& s : sent)
        QVERIFY(UBYTE(s[2]) != 255);
}

// A card message replaced while queued, with another thread taking numbers
// between the replacement's own number and the replacement (the calls are
// made here in the order the two threads would make them): every number
// stays with one message, and a confirmation clears only its own.
void tst_LariatProtocol::replacedCardMessageLeavesOthersNumbers()
{
    sLinkFixture f;
    cLariatDeviceManager& m = f.Manager();
    m.AddGetDeviceStatusMessage(3);                  // 0, queued
    const UBYTE replacementNumber = m.NextMessageID(); // 1, the builder's
    m.AddDeviceResetMessage(5);                      // 2, the other thread's
    m.AddOrReplaceCardMessage(f.Request(replacementNumber, 2, 3, LARIAT_GET_DEVICE_STATUS));
    m.AddDeviceResetMessage(6);                      // the other thread's next
    QList<int> queued;
    for (const sLariatMessage& q : m.GetQueue())
        queued << q.Sequence();
    QCOMPARE(queued, (QList<int>{0, 2, 3}));

    f.Ticks(1);
    QCOMPARE(m.GetAwaitingReplyCount(), size_t(3));
    f.link.QueueMessage(LariatMessage(0, 2, LARIAT_CONFIRMATION, Bytes({5})));
    m.AddPollForReceivedMessage();
    f.Ticks(1);
    QList<int> awaiting;
    for (const sLariatMessage& a : m.GetAwaitingReply())
        awaiting << a.Destination();
    QCOMPARE(awaiting, (QList<int>{3, 6}));
}

void tst_LariatProtocol::shortWriteCountsAsMade()
{
    sLinkFixture f;
    f.device.mShortWrite = true;
    f.Manager().AddDevicePokeMessage();
    f.Manager().AddDevicePokeMessage();
    f.Ticks(1);
    QCOMPARE(f.logger.Count("Error Tx File "), 2);
    QCOMPARE(f.Manager().GetQueueLength(), size_t(0));
    QCOMPARE(f.Manager().GetAwaitingReplyCount(), size_t(2));
}

void tst_LariatProtocol::badReceiveCounts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("traced");
    QTest::newRow("26") << 26 << true;
    QTest::newRow("0x80") << 0x80 << true;
    QTest::newRow("0xFE") << 0xFE << true;
    QTest::newRow("0xFF") << 0xFF << false;
}

void tst_LariatProtocol::badReceiveCounts()
{
    QFETCH(int, count);
    QFETCH(bool, traced);
    sLinkFixture f;
    // The flush read returns the count of the waiting message in byte 3,
    // which is then read in full.
    f.link.QueueReceiveCount(UBYTE(count));
    f.link.QueueMessage(LariatMessage(0, 9, LARIAT_CONFIRMATION, Bytes({2})));
    f.Ticks(5);
    QCOMPARE(f.link.BlockReads(), (QList<int>{2, 5}));
    QCOMPARE(f.logger.Count("receiver flushed"), traced ? 1 : 0);
    QCOMPARE(f.Manager().GetReceivedMessage().Command(), UBYTE(LARIAT_CONFIRMATION));
    QCOMPARE(f.Manager().GetPendingReceiveCount(), UBYTE(0));
    QVERIFY(!f.Manager().IsFlushPending());
}

void tst_LariatProtocol::shortReturns()
{
    sLinkFixture f;
    cLariatDeviceManager& m = f.Manager();
    m.AddDevicePokeMessage();
    f.Ticks(1);
    // A count return too short to hold the count, then a message return too
    // short to hold a message: both ignored, the request still waits.
    const UBYTE shortCount[] = {0, 0, 5};
    m.ProcessLariatReturnBytes(shortCount, 3);
    QCOMPARE(m.GetPendingReceiveCount(), UBYTE(0));
    const UBYTE count[] = {0, 0, 0, 4};
    m.ProcessLariatReturnBytes(count, 4);
    // The message read comes back with its four leading bytes only.
    f.device.mResponder = [](const QByteArray&) { return QByteArray(4, 0); };
    f.Ticks(1);
    QCOMPARE(m.GetAwaitingReplyCount(), size_t(1));
    QCOMPARE(f.logger.Count("holds no message"), 1);
}

void tst_LariatProtocol::buildersFromAnotherThread()
{
    // Message dispatch builds while the exchange loop sends; the builder
    // waits while the queue is half full, so nothing is dropped.
    sLinkFixture f;
    std::atomic<bool> done{false};
    std::thread builder([&] {
        for (int i = 0; i < 300; ++i) {
            while (f.Manager().GetQueueLength() > 64)
                std::this_thread::yield();
            f.Manager().AddChannelNameAndStereoMessage(UBYTE(i), "In", false, 0, 0);
            f.Manager().AddGetDeviceStatusMessage(UBYTE(i % 10));
        }
        done = true;
    });
    while (!done)
        f.Ticks(1);
    builder.join();
    // Unanswered status requests are retried, each retry holding the queue
    // for 8 ticks: run until everything is sent and given up.
    for (int i = 0; i < 5000 && (f.Manager().GetQueueLength() > 0 || f.Manager().GetAwaitingReplyCount() > 0); ++i)
        f.Ticks(1);
    QCOMPARE(f.SentWithCommand(LARIAT_CHANNEL_NAMES), 300);
    QCOMPARE(f.logger.Count("mLariatMessageQueue is full"), 0);
    QCOMPARE(f.Manager().GetQueueLength(), size_t(0));
}

ZRM_TEST_GUILESS_MAIN(tst_LariatProtocol)

} // namespace ZRM_TOPIC

#include "tst_lariatprotocol.moc"
