// FPGA DSP command driver: batch layout and splitting, refusals, overflow
// without loss (also across threads), program load and read-back, microcode.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cUSBDriverFDSP.h"
#include "audio/cUSBManager.h"
#include "TestMain.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace ZRM_TOPIC
{

namespace {

// The driver needs the manager and the manager needs the device, so the member order matters.
// Packets sent during construction are cleared, leaving each test only its own.
struct sFixture {
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    cUSBDriverFDSP mDriver{&mManager};
    sFixture() { mDevice.ClearPackets(); }
};

QList<int> Lengths(const QList<QByteArray>& packets)
{
    QList<int> out;
    for (const QByteArray& p : packets)
        out << p.size();
    return out;
}

// Without the UBYTE casts a byte of 0x80 or more could be sign-extended and spoil the other half:
// 80 05 must read as 0x8005.
UWORD WordAt(const QByteArray& p, int offset)
{
    return UWORD((UBYTE(p[offset]) << 8) | UBYTE(p[offset + 1]));
}

// Makes 48-bit words that differ by index, so a swapped or shifted word is noticed. The low 24
// bits are fixed, the index starts at bit 24 and its low byte is repeated at bit 40: word 1 is
// 0x010001A5B6C7.
std::vector<uint64_t> ProgramImage(int words)
{
    std::vector<uint64_t> image;
    for (int i = 0; i < words; ++i)
        image.push_back((uint64_t(i) << 24) | 0x00A5B6C7u | (uint64_t(i & 0xFF) << 40));
    return image;
}

} // namespace

// The tests queue commands or load programs through the driver and compare the packets that the
// fake device recorded. Functions ending in _data supply the rows for the test of the same name.
class tst_FDSP : public QObject
{
    Q_OBJECT
private slots:
    void commandBecomesSequentialEntries();
    void batchesStopPastEntryLimit();
    void refusedCommands_data();
    void refusedCommands();
    void overflowLosesNothing();
    void overflowWhileExchangingOnAnotherThread();
    void programLoadPackets_data();
    void programLoadPackets();
    void readBack();
    void microCode_data();
    void microCode();
};

void tst_FDSP::commandBecomesSequentialEntries()
{
    sFixture f;
    const ULONG words[] = {0x11223344, 0x55667788, 0x99AABBCC};
    f.mDriver.SetDSPCommand(FDSP_MIX_PROCESSOR, 0x0100, words, 3);
    QVERIFY(f.mDevice.Packets().isEmpty()); // queuing never touches the bus
    f.mDriver.USBStart();
    const QList<QByteArray> packets = f.mDevice.Packets();
    QCOMPARE(packets.size(), 1);
    // The packet is 12 header bytes plus three entries of 6, so 30 in all. The first two bytes
    // hold that total, and the 20 counts what follows the first ten bytes.
    QCOMPARE(packets[0].left(12), Bytes({0, 30, 0x02, 0, 0, 0, 20, 0x5F, 0x01, 0, 0x8F, 0}));
    // One command with three words turns into three entries whose addresses count up from 0x0100.
    const std::vector<sFDSPWrite> expected = {
        {2, 0x0100, 0x11223344}, {2, 0x0101, 0x55667788}, {2, 0x0102, 0x99AABBCC}};
    QVERIFY(DecodeFDSPBatches(packets) == expected);
}

void tst_FDSP::batchesStopPastEntryLimit()
{
    sFixture f;
    std::vector<sFDSPWrite> expected;
    // 85 one-word commands are more than one batch takes, so the mixer needs a second pass.
    for (int i = 0; i < 85; ++i) {
        const ULONG w = ULONG(i * 3);
        f.mDriver.SetDSPCommand(FDSP_MIXER, UWORD(0x2000 + i), &w, 1);
        expected.push_back({0, UWORD(0x2000 + i), w});
    }
    const ULONG six[6] = {1, 2, 3, 4, 5, 6};
    // Six words in one command are accepted; refusedCommands shows that seven are not.
    f.mDriver.SetDSPCommand(FDSP_MONITOR_PROCESSOR, 0x10, six, 6);
    for (int i = 0; i < 6; ++i)
        expected.push_back({6, UWORD(0x10 + i), ULONG(i + 1)});
    // With 12 header bytes and 6 per entry, 498 is 81 mixer entries, 48 is the six monitor entries
    // and 36 is the mixer's remaining four.
    f.mDriver.USBStart();
    // One batch per processor per pass, processors in id order.
    QCOMPARE(Lengths(f.mDevice.Packets()), (QList<int>{498, 48, 36}));
    std::vector<sFDSPWrite> got = DecodeFDSPBatches(f.mDevice.Packets());
    // The monitor batch lies between the two mixer batches. Sorting by processor lines the result
    // up with expected, and only a stable sort keeps the order within a processor, which is part
    // of what is tested.
    std::stable_sort(got.begin(), got.end(),
                     [](const sFDSPWrite& a, const sFDSPWrite& b) { return a.mProcessor < b.mProcessor; });
    QVERIFY(got == expected);
}

void tst_FDSP::refusedCommands_data()
{
    QTest::addColumn<int>("processor");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("withDevice");
    QTest::addColumn<QString>("report");
    QTest::newRow("seven words") << 0 << 7 << true << "7 words";
    QTest::newRow("init sequence") << 5 << 1 << true << "FDSP_DELAY_UNIT_INIT_SEQUENCE takes no commands";
    QTest::newRow("id 7") << 7 << 1 << true << "FPGAProcessor 7 = Unknown";
    // An empty report means the command must be dropped without any log record.
    QTest::newRow("no device") << 0 << 1 << false << "";
}

void tst_FDSP::refusedCommands()
{
    QFETCH(int, processor);
    QFETCH(int, count);
    QFETCH(bool, withDevice);
    QFETCH(QString, report);
    cRecordingLogger logger;
    cFakeUSBDevice device;
    cUSBManager manager(withDevice ? "/dev/fake" : nullptr, "Version 1.1", withDevice ? &device : nullptr);
    cUSBDriverFDSP driver(&manager);
    device.ClearPackets();
    // Seven entries, so the refused count of 7 still lies within the array.
    const ULONG words[7] = {};
    driver.SetDSPCommand(processor, 0, words, UBYTE(count));
    // The exchange is run so that a command wrongly queued would show up as a packet.
    driver.USBStart();
    QVERIFY(device.Packets().isEmpty());
    if (report.isEmpty())
        QVERIFY(logger.Records().empty());
    else
        QVERIFY(logger.Contains(report.toStdString()));
}

void tst_FDSP::overflowLosesNothing()
{
    cRecordingLogger logger;
    sFixture f;
    std::vector<sFDSPWrite> expected;
    // The 512th command triggers the one overflow report expected below. Comparing the complete
    // sequence afterwards catches a lost, repeated or reordered entry.
    for (int i = 0; i < 512; ++i) {
        const ULONG w = ULONG(0xD000 + i);
        f.mDriver.SetDSPCommand(FDSP_DELAY_UNIT, UWORD(i), &w, 1);
        expected.push_back({4, UWORD(i), w});
    }
    QCOMPARE(logger.Count("FDSP CB Overflow, FPGAProcessor 4 = FDSP_DELAY_UNIT,  Size: 512"), 1);
    f.mDriver.USBStart();
    QVERIFY(DecodeFDSPBatches(f.mDevice.Packets()) == expected);
}

// One thread queues while another keeps exchanging. Each word carries its own index, so any loss
// or reordering shows at the first position that differs.
void tst_FDSP::overflowWhileExchangingOnAnotherThread()
{
    sFixture f;
    constexpr int COMMANDS = 4000;
    std::atomic<bool> producing{true};
    std::thread exchanger([&] {
        while (producing.load())
            f.mManager.USBStart();
    });
    for (int i = 0; i < COMMANDS; ++i) {
        const ULONG w = ULONG(i);
        f.mDriver.SetDSPCommand(FDSP_MONITOR_PROCESSOR, UWORD(i), &w, 1);
    }
    // The order matters: stop the loop, join the thread, then run one last exchange for commands
    // queued after its final pass. Only then are the packets read, with no other thread adding to
    // them.
    producing = false;
    exchanger.join();
    f.mManager.USBStart();
    const std::vector<sFDSPWrite> got = DecodeFDSPBatches(f.mDevice.Packets());
    // Also guards the loop below, since a mismatch returns before got is indexed.
    QCOMPARE(int(got.size()), COMMANDS);
    for (int i = 0; i < COMMANDS; ++i)
        QCOMPARE(got[size_t(i)].mWord, ULONG(i));
}

void tst_FDSP::programLoadPackets_data()
{
    QTest::addColumn<int>("processor");
    QTest::addColumn<int>("select");
    QTest::addColumn<QList<int>>("words"); // per packet
    QTest::addColumn<int>("address");
    QList<int> delay;
    // 17 packets of 84 words and one of 44 make 1472 words.
    for (int i = 0; i < 17; ++i)
        delay << 84;
    delay << 44;
    QTest::newRow("delay unit") << 4 << 0x55 << delay << 0x8000;
    // 0x85C0 is 0x8000 + 1472, directly behind the delay unit's program words.
    QTest::newRow("init sequence") << 5 << 0x55 << QList<int>{64} << 0x85C0;
    // Twelve packets of 84 words and one of 16 make 1024 words.
    QTest::newRow("mixer") << 0 << 0x15 << (QList<int>() << 84 << 84 << 84 << 84 << 84 << 84 << 84 << 84
                                                         << 84 << 84 << 84 << 84 << 16)
                           << 0x8000;
}

void tst_FDSP::programLoadPackets()
{
    QFETCH(int, processor);
    QFETCH(int, select);
    QFETCH(QList<int>, words);
    QFETCH(int, address);
    sFixture f;
    const std::vector<uint64_t> image = ProgramImage(cUSBDriverFDSP::ProgramWords(processor));
    f.mDriver.LoadDSPProgramCode(processor, image.data());
    const QList<QByteArray> packets = f.mDevice.Packets();
    QCOMPARE(packets.size(), words.size());
    int done = 0;
    for (int i = 0; i < packets.size(); ++i) {
        const QByteArray& p = packets[i];
        const int n = words[i];
        QCOMPARE(p.size(), 14 + 6 * n);
        // The length field leaves out the first ten bytes: a packet of 84 words has 14 + 504 = 518
        // bytes and carries 508, sent as 01 FC.
        QCOMPARE(p.mid(2, 10), Bytes({0x02, 0, 0, (6 * n + 4) >> 8, (6 * n + 4) & 0xFF, 0x5F, 0x01, 0, select, 0}));
        // Addresses count words, not bytes, so the second packet of a delay unit load starts at
        // 0x8000 + 84 = 0x8054.
        QCOMPARE(int(WordAt(p, 12)), address + done);
        for (int w = 0; w < n; ++w) {
            // Six bytes per word, highest first. The image side is masked to the 48 bits that are
            // sent.
            uint64_t value = 0;
            for (int b = 0; b < 6; ++b)
                value = (value << 8) | UBYTE(p[14 + 6 * w + b]);
            QCOMPARE(value, image[size_t(done + w)] & 0xFFFFFFFFFFFFull);
        }
        done += n;
    }
}

void tst_FDSP::readBack()
{
    cRecordingLogger logger;
    {
        cUSBManager noDevice(nullptr, "Version 1.1");
        cUSBDriverFDSP driver(&noDevice);
        // Without a device the check reports success, and the null image must not be read.
        QVERIFY(driver.CheckDSPProgramCode(FDSP_INPUT_PROCESSOR, nullptr));
    }
    sFixture f;
    const std::vector<uint64_t> image = ProgramImage(1472);
    // A processor without read-back fails the check with a log message and sends no request.
    QVERIFY(!f.mDriver.CheckDSPProgramCode(FDSP_INPUT_PROCESSOR, image.data()));
    QVERIFY(logger.Contains("Selected FPGAProcessor 1 does not support read back"));
    QVERIFY(f.mDevice.Packets().isEmpty());

    // The device answers each request from its memory: word i at bytes 5 + 9i.
    std::vector<uint64_t> memory = image;
    // A request is 16 bytes plus 9 per word, so 520 bytes ask for 56 words. The last word's sixth
    // byte lands at 9n + 1, the final byte of the reply. Memory is captured by reference, so
    // changing it later changes the answers.
    f.mDevice.mResponder = [&](const QByteArray& p) {
        const int n = (p.size() - 16) / 9;
        const int start = WordAt(p, 12) - 0x8000;
        QByteArray reply(9 * n + 2, 0);
        for (int i = 0; i < n; ++i)
            for (int b = 0; b < 6; ++b)
                reply[5 + 9 * i + b] = char(memory[size_t(start + i)] >> (8 * (5 - b)));
        return reply;
    };
    QVERIFY(f.mDriver.CheckDSPProgramCode(FDSP_DELAY_UNIT, image.data()));
    const QList<QByteArray> requests = f.mDevice.Packets();
    // 26 * 56 + 16 = 1472, the whole program.
    QCOMPARE(requests.size(), 27); // 26 blocks of 56 words and one of 16
    QCOMPARE(requests[0].size(), 16 + 9 * 56);
    QCOMPARE(requests[0].mid(2, 12), Bytes({0x02, 0, 0, 0x01, 0xFE, 0x5F, 0, 0, 0x54, 0, 0x80, 0}));
    QCOMPARE(requests[26].size(), 16 + 9 * 16);

    f.mDevice.ClearPackets();
    // A single flipped bit in the first block must fail the check, yet not cut the remaining
    // requests short.
    memory[3] ^= 1;
    QVERIFY(!f.mDriver.CheckDSPProgramCode(FDSP_DELAY_UNIT, image.data()));
    QCOMPARE(f.mDevice.Packets().size(), 27); // the whole memory is still read
}

void tst_FDSP::microCode_data()
{
    QTest::addColumn<int>("processor"); // -1: the mixer's own packet
    QTest::addColumn<QByteArray>("packet");
    QTest::newRow("mixer") << -1
                           << Bytes({0x00, 0x13, 0x02, 0x00, 0x00, 0x00, 0x09, 0x5F, 0x01, 0x00, 0x01, 0x00,
                                     0xC0, 0x00, 0x03, 0x08, 0x09, 0x12, 0x07});
    // 52 bytes shared by both audio processors. With the 14 bytes in front they make 66, the 0x42
    // at the start of the packet; the two rows differ only in the select byte, 0x65 or 0xC5.
    const QByteArray tail = Bytes({0x00, 0x00, 0x02, 0x0F, 0x08, 0x07, 0x74, 0x0B, 0x20, 0x10, 0x30, 0x21, 0x00,
                                   0x01, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x47, 0x00, 0x80, 0x01, 0x00})
                            + QByteArray(16, 0) + Bytes({0x00, 0x00, 0x00, 0x0E});
    QTest::newRow("input") << 1 << Bytes({0x00, 0x42, 0x02, 0, 0, 0, 0x38, 0x5F, 0x01, 0, 0x65, 0, 0xC0, 0}) + tail;
    QTest::newRow("monitor") << 6 << Bytes({0x00, 0x42, 0x02, 0, 0, 0, 0x38, 0x5F, 0x01, 0, 0xC5, 0, 0xC0, 0}) + tail;
    // An empty packet marks a refusal: nothing is sent and the processor id is logged.
    QTest::newRow("delay refused") << 4 << QByteArray();
}

void tst_FDSP::microCode()
{
    QFETCH(int, processor);
    QFETCH(QByteArray, packet);
    cRecordingLogger logger;
    sFixture f;
    if (processor < 0)
        f.mDriver.WriteMixerMicroCode();
    else
        f.mDriver.WriteAudioProcessorMicroCode(processor);
    if (packet.isEmpty()) {
        QVERIFY(f.mDevice.Packets().isEmpty());
        QVERIFY(logger.Contains("Unhandled Audio FPGAProcessor = 4"));
    } else {
        // Comparing the whole list also rules out any extra packet.
        QCOMPARE(f.mDevice.Packets(), QList<QByteArray>{packet});
    }
}

ZRM_TEST_GUILESS_MAIN(tst_FDSP)

} // namespace ZRM_TOPIC

#include "tst_fdsp.moc"
