// Echo-canceller control on the fake device: SPI packets, the channels'
// command queues with coalescing, banks and failures, the meter block, the
// channel objects' parameters and status, and transfers racing parameter
// changes on another thread.
#include "ProcessingTestSupport.h"
#include "UnitTestSupport.h"
#include "ParameterEncodings.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "processing/cAECController.h"
#include "processing/cAECNetObject.h"
#include "processing/cGenericUSBSPIDriver.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace ZRM_TOPIC
{

namespace {

// Declaration order matters here: the controller is declared after the storage, device and manager
// it is built from, so it is destroyed before them. The responder lambda captures this, so the
// fixture has to stay where it was built.
struct sFixture {
    cRegistryScope mScope;
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 1 << 16, true, true};
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    std::unique_ptr<cAECController> mController;
    cProbeObject mApp{"app"};
    cProbeObject mSubscriber{"subscriber"};
    QByteArray mReply = QByteArray(66, 0);
    // Called inside a transfer, before it is answered; an empty answer
    // fails the transfer.
    std::function<bool()> mDuringTransfer;

    sFixture()
    {
        // Answers only packets with a full 10-byte header, 2 in byte 2, 44 in byte 7 and bit 0 of
        // byte 8 clear, the form a transfer that expects a reply takes (0x18, against 0x19 for a
        // plain write). Other packets get an empty answer.
        mDevice.mResponder = [this](const QByteArray& p) {
            if (p.size() < 10 || p[2] != 2 || UBYTE(p[7]) != 44 || (UBYTE(p[8]) & 1))
                return QByteArray();
            if (mDuringTransfer && !mDuringTransfer())
                return QByteArray();
            return mReply;
        };
        // The responder has to be in place before the controller exists, because its constructor
        // may already talk to the device. Packets from construction are then dropped so that tests
        // count only their own.
        mController.reset(new cAECController(&mManager, mStorage, "AEC Channel %d"));
        mDevice.ClearPackets();
    }
    cAECNetObject& Channel(int c) { return *mController->GetChannelObject(c); }
    // One transfer, as the USB thread runs it; answers the bytes sent.
    QByteArray Transfer()
    {
        mDevice.ClearPackets();
        {
            std::lock_guard<std::recursive_mutex> lock(mManager.Mutex());
            mController->DoNextTransaction();
        }
        const QList<QByteArray> p = mDevice.Packets();
        return p.isEmpty() ? QByteArray() : p.last().mid(10);
    }
    void Drain()
    {
        // A failed transfer keeps its commands, so this loop ends only while the responder
        // answers. Each good transfer switches the bank, so one more may be needed afterwards:
        // tests that drain can rely on the next transfer being for bank 0.
        while (!mController->QueuedCommands(0).empty() || !mController->QueuedCommands(1).empty())
            Transfer();
        if (mController->GetBank() == 1)
            Transfer();
    }
};

// A transfer's command bytes: (code, channel, value) per command, then
// zeros to 66 bytes.
QByteArray Commands(int bank, std::initializer_list<std::array<ULONG, 3>> commands)
{
    // The first byte is the bank and the second is 1; after them each command takes six bytes.
    // Five commands fill 2 + 5 x 6 = 32 bytes and leave 34 zeros.
    QByteArray out = Bytes({bank, 1});
    for (const auto& c : commands) {
        out += char(c[0]);
        out += char(c[1]);
        // The value goes out high byte first: 0xFFFFEE00 becomes FF FF EE 00.
        for (int s = 24; s >= 0; s -= 8)
            out += char((c[2] >> s) & 0xFF);
    }
    return out + QByteArray(66 - out.size(), 0);
}

} // namespace

class tst_AECControl : public QObject
{
    Q_OBJECT
private slots:
    void packets();
    void refusedTransfers();
    void constructionQueuesEveryValue();
    void coalescing();
    void banks();
    void emptyTransferReadsMeters();
    void failedTransferKeepsCommands();
    void queueLimit();
    void kickedEveryFifthTick();
    void status();
    void sync();
    void shortMessagesRefused_data();
    void shortMessagesRefused();
    void transfersRaceParameterChanges();
};

void tst_AECControl::packets()
{
    cRecordingLogger logger;
    cFakeUSBDevice device;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    cGenericUSBSPIDriver spi(&manager, nullptr, 0x1800, 44, 21, 0, 0, nullptr, false);
    device.ClearPackets();
    // The step of 7 is odd, so the byte values repeat only after 256 positions, and data shifted
    // by fewer bytes than that fails the comparison.
    QByteArray data(600, 0);
    for (int i = 0; i < 600; ++i)
        data[i] = char(i * 7 + 1);
    QVERIFY(spi.Write(reinterpret_cast<const UBYTE*>(data.constData()), 600));
    const QList<QByteArray> p = device.Packets();
    QCOMPARE(p.size(), 2);
    QCOMPARE(p[0].size(), 522);
    // 0x020A is the packet's own size, 522 = 10 + 512. 0x0258 is the length of the whole transfer,
    // 600, although only 512 of those bytes are in this packet.
    QCOMPARE(p[0].left(10), Bytes({0x02, 0x0A, 0x02, 0x00, 0x00, 0x02, 0x58, 44, 0x19, 0x00}));
    QCOMPARE(p[0].mid(10), data.left(512));
    QCOMPARE(p[1].size(), 92);
    // The continuation has a 4-byte header with type 3 and does not repeat the transfer length.
    // Its size 0x5C is 92 = 4 + the 88 bytes left over.
    QCOMPARE(p[1].left(4), Bytes({0x00, 0x5C, 0x03, 0x00}));
    QCOMPARE(p[1].mid(4), data.mid(512));

    // With a one-byte prefix: 511 data bytes in the first packet; a read
    // returns the data after the prefix's echo.
    device.ClearPackets();
    const UBYTE prefix = 1;
    cGenericUSBSPIDriver prefixed(&manager, nullptr, 0x1800, 44, 21, 0, 1, &prefix, false);
    // The reply has one byte more than the caller asked for: 0xEE arrives while the prefix goes
    // out and must not reach the caller's buffer.
    device.QueueReply(2, Bytes({0xEE, 0x10, 0x20, 0x30}));
    UBYTE reply[3] = {};
    QVERIFY(prefixed.Transaction(reinterpret_cast<const UBYTE*>(data.constData()), 3, true, reply));
    // The prefix counts in both lengths: the packet is 10 + 1 + 3 = 14 bytes and the transfer is
    // 4. Byte 8 is 0x18 because a reply is wanted.
    QCOMPARE(device.Packets().first(), Bytes({0x00, 0x0E, 0x02, 0, 0, 0x00, 0x04, 44, 0x18, 0x00, 1}) + data.left(3));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(reply), 3), Bytes({0x10, 0x20, 0x30}));
    // A short reply fails the read.
    QVERIFY(!prefixed.Transaction(reinterpret_cast<const UBYTE*>(data.constData()), 3, true, reply));
    QVERIFY(logger.Contains("Error Rx File"));
}

void tst_AECControl::refusedTransfers()
{
    cRecordingLogger logger;
    cFakeUSBDevice device;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    cGenericUSBSPIDriver spi(&manager, nullptr, 0x1800, 44, 21, 0, 0, nullptr, false);
    device.ClearPackets();
    // One byte more than the header's 16-bit length field can express.
    std::vector<UBYTE> data(65536, 0x55);
    UBYTE reply[600];
    // 600 bytes are fine for a write, which is split into packets, but a read has to fit in one
    // piece of 512. The reply buffer still holds the full 600.
    QVERIFY(!spi.Transaction(data.data(), 600, true, reply));
    QVERIFY(logger.Contains("Read transactions must have a `Length` no greater than 512."));
    QVERIFY(!spi.Write(data.data(), 65536));
    QVERIFY(logger.Contains("Transaction length exceeds maximum of 65535"));
    // Both lengths are refused before the first packet, so the device does not see half a
    // transfer.
    QVERIFY(device.Packets().isEmpty());
    // Without a device everything succeeds and nothing is sent.
    cUSBManager none(nullptr, "Version 1.1");
    cGenericUSBSPIDriver silent(&none, nullptr, 0x1800, 44, 21, 0, 0, nullptr, false);
    QVERIFY(silent.Transaction(data.data(), 66, true, reply));
}

void tst_AECControl::constructionQueuesEveryValue()
{
    sFixture f;
    const std::deque<cAECController::sCommand> bank0 = f.mController->QueuedCommands(0);
    const std::deque<cAECController::sCommand> bank1 = f.mController->QueuedCommands(1);
    // Eight channels with eight values each per bank: channels 0 to 7 queue in bank 0 and 8 to 15
    // in bank 1.
    QCOMPARE(int(bank0.size()), 64);
    QCOMPARE(int(bank1.size()), 64);
    QList<ULONG> codes;
    QList<ULONG> values;
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(int(bank0[size_t(i)].mChannel), 0);
        codes << bank0[size_t(i)].mCommand;
        values << bank0[size_t(i)].mValue;
    }
    // The codes do not follow the parameter order: methods 0x1000 to 0x1007 go out as 2, 1, 3, 4,
    // 6, 7, 8, 5.
    QCOMPARE(codes, (QList<ULONG>{2, 1, 3, 4, 6, 7, 8, 5}));
    // Gains are stored with an offset of 0x8000 and sent signed: 0x6E00 - 0x8000 = -0x1200, which
    // is 0xFFFFEE00. The stored word 0 is sent as -32767 (0xFFFF8001), not -32768.
    QCOMPARE(values, (QList<ULONG>{0, 0xFFFFEE00u, 20, 500, 65, 2, 5, 0xFFFF8001u}));
    // The queue keeps the channel's overall number; the number within the bank appears only in the
    // bytes sent.
    QCOMPARE(int(bank1.front().mChannel), 8);
    // The first transfer carries five of them in bank 0.
    QCOMPARE(f.Transfer(), Commands(0, {{2, 0, 0}, {1, 0, 0xFFFFEE00u}, {3, 0, 20}, {4, 0, 500}, {6, 0, 65}}));
}

void tst_AECControl::coalescing()
{
    sFixture f;
    f.Drain();
    SendTo(f.Channel(1), f.mApp, 0x1002, Word(30));
    SendTo(f.Channel(1), f.mApp, 0x1002, Word(40));
    SendTo(f.Channel(1), f.mApp, 0x1001, Word(GainToUWORD(-256)));
    // The second value for the same code and channel replaces the first in its place in the queue,
    // so 30 is not sent and 40 still goes ahead of the gain queued later.
    QCOMPARE(f.Transfer(), Commands(0, {{3, 1, 40}, {1, 1, 0xFFFFFF00u}}));
}

void tst_AECControl::banks()
{
    sFixture f;
    f.Drain();
    SendTo(f.Channel(9), f.mApp, 0x1000, Byte(1));
    // Draining ended on bank 0, so the command for channel 9 has to wait while an empty bank 0
    // transfer goes out. In bank 1 it is sent as channel 9 - 8 = 1.
    QCOMPARE(f.Transfer(), Commands(0, {}));
    QCOMPARE(f.Transfer(), Commands(1, {{2, 1, 1}}));
}

void tst_AECControl::emptyTransferReadsMeters()
{
    sFixture f;
    f.Drain();
    for (int i = 0; i < 66; ++i)
        f.mReply[i] = char(i + 3);
    QCOMPARE(f.mController->GetBank(), UBYTE(0));
    QCOMPARE(f.Transfer(), Commands(0, {}));
    QCOMPARE(f.mController->GetBank(), UBYTE(1));
    for (int j = 0; j < 32; ++j) {
        // Meters start after two leading reply bytes and take two bytes each, shifted up by 8
        // bits. For j = 0 the bytes are 5 and 6, giving 5 x 65536 + 6 x 256 = 329216.
        const SLONG expected = SLONG((2 + 2 * j + 3) * 65536 + (3 + 2 * j + 3) * 256);
        QCOMPARE(f.mController->GetMeterDataPointer()[j].load(), expected);
    }
    // Channel 7's meter 3 is the last of the bank's 32, so it comes from reply bytes 64 and 65.
    QCOMPARE(f.mController->GetMeter(7, 3), SLONG((2 + 62 + 3) * 65536 + (3 + 62 + 3) * 256));
    QCOMPARE(f.mController->GetMeter(8, 0), SLONG(0)); // bank 1 not read yet
    f.Transfer();
    QCOMPARE(f.mController->GetMeter(8, 0), SLONG(5 * 65536 + 6 * 256));
}

void tst_AECControl::failedTransferKeepsCommands()
{
    cRecordingLogger logger;
    sFixture f;
    f.Drain();
    SendTo(f.Channel(0), f.mApp, 0x1002, Word(1));
    SendTo(f.Channel(0), f.mApp, 0x1003, Word(2));
    SendTo(f.Channel(0), f.mApp, 0x1004, Word(3));
    // The second command gets a newer value while the transfer is out,
    // and the transfer fails.
    f.mDuringTransfer = [&f]() {
        // This runs inside the transfer, when the three commands have already been taken for
        // sending. The manager's mutex is held by this same thread.
        f.mController->AddCommandToQueue(0, AECHostCommunication::HOST_VALUE_3, 22);
        f.mDuringTransfer = nullptr;
        return false;
    };
    f.Transfer();
    QVERIFY(logger.Contains("AEC SPI transaction failure."));
    // The bank moves on only after a good transfer, so the retry goes to the bank the commands
    // belong to.
    QCOMPARE(f.mController->GetBank(), UBYTE(0));
    // The unsent commands return ahead of what was queued meanwhile, in their old order. Code 4 is
    // the exception: its old value 2 is dropped because 22 is already waiting, and 22 keeps its
    // later place.
    QCOMPARE(f.Transfer(), Commands(0, {{3, 0, 1}, {6, 0, 3}, {4, 0, 22}}));
}

void tst_AECControl::queueLimit()
{
    cRecordingLogger logger;
    sFixture f;
    f.Drain();
    // 257 entries are kept; the next is dropped.
    for (int i = 0; i < 260; ++i)
        f.mController->AddCommandToQueue(UBYTE(i % 8), AECHostCommunication::eHostCommand(100 + i / 8), ULONG(i));
    // i % 8 and i / 8 give 260 different pairs of channel and code, so none of them coalesce and
    // each needs its own entry. The last three find the queue full and log one message each.
    QCOMPARE(int(f.mController->QueuedCommands(0).size()), 257);
    QCOMPARE(logger.Count("AEC command queue full"), 3);
}

void tst_AECControl::kickedEveryFifthTick()
{
    sFixture f;
    QList<int> transfers;
    for (int t = 0; t < 10; ++t) {
        f.mDevice.ClearPackets();
        f.mManager.KickerTick();
        transfers << f.mDevice.Packets(2).size();
    }
    // One transfer per five ticks, on the fifth and the tenth, and not on the first tick after
    // construction.
    QCOMPARE(transfers, (QList<int>{0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

void tst_AECControl::status()
{
    cRecordingLogger logger;
    sFixture f;
    f.Drain();
    // The status is 16 bytes: version 1, a one-byte switch, then seven 16-bit words, high byte
    // first, for methods 0x1001 to 0x1007.
    const QByteArray defaults = QByteArray::fromHex("01006e00001401f4004100020005" "0000");
    QCOMPARE(StatusOf(f.Channel(3), f.mApp), defaults);
    for (UWORD p = 0x1000; p <= 0x1007; ++p)
        Subscribe(f.Channel(3), f.mSubscriber, p);
    const QByteArray blob = QByteArray::fromHex("0101800000010002000300040005" "7f00");
    // One byte short. The length is checked before any value is taken, so the status stays as it
    // was and no command is queued for the values that did arrive.
    SendTo(f.Channel(3), f.mApp, M_ALL_SET_CURRENT_STORE, blob.left(15));
    QVERIFY(logger.Contains("Problem with message length"));
    QCOMPARE(StatusOf(f.Channel(3), f.mApp), defaults);
    QVERIFY(f.mController->QueuedCommands(0).empty());
    SendTo(f.Channel(3), f.mApp, M_ALL_SET_CURRENT_STORE, blob);
    QCOMPARE(StatusOf(f.Channel(3), f.mApp), blob);
    QCOMPARE(ReceivedMethods(f.mSubscriber), (QList<int>{0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007}));
    // The load queues eight commands and a transfer carries five, so the other three wait for the
    // next bank 0 turn, after an empty bank 1 transfer.
    QCOMPARE(f.Transfer(), Commands(0, {{2, 3, 1}, {1, 3, 0}, {3, 3, 1}, {4, 3, 2}, {6, 3, 3}}));
    QCOMPARE(f.Transfer(), Commands(1, {}));
    QCOMPARE(f.Transfer(), Commands(0, {{7, 3, 4}, {8, 3, 5}, {5, 3, 0xFFFFFF00u}}));
    // Wrong version; safes; method 12 is not served.
    SendTo(f.Channel(3), f.mApp, M_ALL_SET_CURRENT_STORE, QByteArray(1, 2) + blob.mid(1));
    QVERIFY(logger.Contains("Mismatched version numbers"));
    f.Channel(3).SetSceneSafe(true);
    SendTo(f.Channel(3), f.mApp, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, defaults);
    SendTo(f.Channel(3), f.mApp, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    // Still the first blob: the wrong version, the recall and the copy of defaults all left the
    // channel alone. The plain store at the start of the test is not subject to the scene safe.
    QCOMPARE(StatusOf(f.Channel(3), f.mApp), blob);
    f.Channel(3).SetSceneSafe(false);
    SendTo(f.Channel(3), f.mApp, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, defaults);
    QCOMPARE(StatusOf(f.Channel(3), f.mApp), defaults);
}

void tst_AECControl::sync()
{
    cRecordingLogger logger;
    sFixture f;
    // Joining the inform list this way delivers the current value at once, with no parameter
    // change: the default gain word 0x6E00.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, f.Channel(0).GetHandle(), 0, f.mApp.GetHandle(), 0x1001,
                                0x1001, 0, 1));
    QCOMPARE(Received(f.mApp, 0x1001), QList<QByteArray>{Word(0x6E00)});
    // 0x1009 lies beyond the last parameter, 0x1007, so the request is logged and has no value to
    // send.
    f.Channel(0).UpdateNewObject(0, f.mApp.GetHandle(), 0x1009, 0x1009);
    QVERIFY(logger.Contains("No matching method at this level."));
}

void tst_AECControl::shortMessagesRefused_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("needed");
    QTest::newRow("blob") << int(M_ALL_SET_CURRENT_STORE) << 16;
    QTest::newRow("recall") << int(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED) << 16;
    for (int p = 0x1000; p <= 0x1007; ++p)
        QTest::newRow(qPrintable(QString("0x%1").arg(p, 0, 16))) << p << (p == 0x1000 ? 1 : 2);
}

void tst_AECControl::shortMessagesRefused()
{
    QFETCH(int, method);
    QFETCH(int, needed);
    cRecordingLogger logger;
    sFixture f;
    f.Drain();
    for (UWORD p = 0x1000; p <= 0x1007; ++p)
        Subscribe(f.Channel(5), f.mSubscriber, p);
    const QByteArray before = StatusOf(f.Channel(5), f.mApp);
    // Tries each length below the needed one, including zero. The filler byte 0x01 equals the
    // blob's version number, so a short blob is turned down for its length and not for its
    // version.
    for (int length = 0; length < needed; ++length)
        SendTo(f.Channel(5), f.mApp, UWORD(method), QByteArray(length, char(0x01)));
    QVERIFY(ReceivedMethods(f.mSubscriber).isEmpty());
    QVERIFY(f.mController->QueuedCommands(0).empty());
    QCOMPARE(StatusOf(f.Channel(5), f.mApp), before);
    // Exactly one message per refused length. The two texts are added up because which one is
    // logged depends on the method.
    QCOMPARE(logger.Count("Message too short") + logger.Count("Problem with message length"), needed);
}

void tst_AECControl::transfersRaceParameterChanges()
{
    sFixture f;
    std::atomic<bool> stop{false};
    std::atomic<int> meterReads{0};
    // Plays the USB thread: ticks without a pause, so transfers take commands from the queues
    // while the main thread adds to them. It makes no test checks itself.
    std::thread usb([&]() {
        while (!stop.load())
            f.mManager.KickerTick();
    });
    // This thread is the syscall thread: parameter changes and meter reads.
    for (int i = 0; i < 2000; ++i) {
        SendTo(f.Channel(i % 16), f.mApp, 0x1002, Word(i));
        // The replies are all zeros, so a meter is 0 at each read. A negative one would leave the
        // count below 2000.
        meterReads += f.mController->GetMeter(UBYTE(i % 16), 0) >= 0 ? 1 : 0;
    }
    stop = true;
    // The thread has to be gone before draining, since draining counts on being the only one that
    // runs transfers.
    usb.join();
    f.Drain();
    // The last value of every channel went out; nothing is left.
    QVERIFY(f.mController->QueuedCommands(0).empty());
    QVERIFY(f.mController->QueuedCommands(1).empty());
    // 2000 is a multiple of 16, so the last round is i = 1984 to 1999 and channel c ends on 1984 +
    // c.
    for (int c = 0; c < 16; ++c)
        QCOMPARE(int(f.Channel(c).GetWireValue(2)), 2000 - 16 + c);
    QCOMPARE(meterReads.load(), 2000);
}

ZRM_TEST_GUILESS_MAIN(tst_AECControl)

} // namespace ZRM_TOPIC

#include "tst_aeccontrol.moc"
