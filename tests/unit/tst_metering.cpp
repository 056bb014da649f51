// Metering: the level-to-dB table, the FPGA read cycle of "Meters" and the
// five raw meter messages of "Metering Sources".
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cMeterLevelTodBConvertLookup.h"
#include "audio/cMeteringDriver.h"
#include "audio/cMeteringSources.h"
#include "audio/cUSBManager.h"
#include "audio/cAECMeterSource.h"
#include "TestMain.h"

#include <QtTest>

#include <cmath>
#include <thread>

namespace ZRM_TOPIC
{

namespace {

// The raw value the fake processors report for one meter: distinct per
// select byte, address and position, below 2^24.
ULONG SeededValue(UBYTE select, UWORD address, int position)
{
    // Example: select 0x68, address 0xE100 and position 0 give 823576 + 1785600 = 2609176, or
    // 0x27D018. The arithmetic is unsigned and the mask keeps the result within the three bytes a
    // reply carries.
    return (ULONG(select) * 7919u + ULONG(address) * 31u + ULONG(position) * 4099u) & 0xFFFFFFu;
}

// Answers read requests with seeded groups; bank toggles get no reply.
QByteArray MeterReply(const QByteArray& packet)
{
    // The address ends at byte 13, so a shorter packet cannot be decoded. Byte 8 is 0x00 for a
    // read and 0x01 for a bank toggle; an empty array means no reply.
    if (packet.size() < 14 || UBYTE(packet[8]) != 0x00)
        return QByteArray();
    const UBYTE select = UBYTE(packet[10]);
    // The address is big-endian. Without the UBYTE casts, a byte such as 0xE1 could be
    // sign-extended where char is signed and spoil the result.
    const UWORD address = UWORD((UBYTE(packet[12]) << 8) | UBYTE(packet[13]));
    // The reply is exactly as long as the zero area after the 14-byte request header: 2 + 6 * 64 =
    // 386 = 400 - 14, and 2 + 6 * 8 = 50 = 64 - 14.
    const int values = packet.size() == 400 ? 64 : 8;
    QByteArray reply(2 + 6 * values, '\0');
    reply[0] = char(0xAA);
    for (int v = 0; v < values; ++v) {
        const ULONG value = SeededValue(select, address, v);
        // Each value occupies a six-byte group, with its three bytes big-endian at the end. A
        // reader that takes in the group's first byte gets a visibly wrong number.
        reply[2 + 6 * v] = char(0xEE); // not part of the value
        reply[2 + 6 * v + 3] = char(value >> 16);
        reply[2 + 6 * v + 4] = char(value >> 8);
        reply[2 + 6 * v + 5] = char(value);
    }
    return reply;
}

// Members are constructed in declaration order, and that order matters: the manager takes the
// device's address, and the driver takes the manager's address and reads mAEC. Reordering them
// would hand over members not yet initialised.
struct sMeters {
    cRegistryScope mRegistry;
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    const cAECMeterSource* mAEC = nullptr;
    cMeteringDriver mDriver{"Metering Sources", &mManager, mAEC};
    cProbeObject mProbe{"Probe", 16};
    sMeters()
    {
        // Drops the packets sent while the manager was constructed, so that the tests see only
        // metering traffic. The responder is set after that, once construction is over.
        mDevice.ClearPackets();
        mDevice.mResponder = MeterReply;
    }
    cMeteringSources& Sources() { return *mDriver.GetSources(); }
    // 0x1008 is subscribed although this fixture has no echo canceller source, so that a test can
    // prove the message stays away.
    void SubscribeAll()
    {
        const UWORD methods[] = {0x1001, 0x1002, 0x1003, 0x1007, 0x1008};
        for (UWORD m : methods)
            PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, Sources().GetHandle(), 0,
                                        mProbe.GetHandle(), m, m, 0, 0));
    }
    void Tick()
    {
        // ActionTick makes the sources send; the messages reach the probe only when Poll runs.
        Sources().ActionTick();
        Poll();
    }
    // Copies the payloads of one method in order of arrival. Callers take value(0), which is an
    // empty array when nothing came, so a missing message fails the size check.
    QList<QByteArray> Received(UWORD method) const
    {
        QList<QByteArray> out;
        for (const cTBNetMessage& m : mProbe.mReceived)
            if (m.mMethod == method)
                out << QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        return out;
    }
};

SWORD WordAt(const QByteArray& payload, int offset)
{
    // Big-endian and signed: the bytes 0x80 0x01 give -32767, the reading for silence.
    return SWORD((UBYTE(payload[offset]) << 8) | UBYTE(payload[offset + 1]));
}

// What the sources should send for a table entry read from (select, address,
// position), shifted as levels (6) or gain reductions (8).
SWORD Expected(UBYTE select, UWORD address, int position, int shift)
{
    // Goes through the real lookup, so a comparison checks position, address and shift; the curve
    // itself is covered by the table tests. Full scale is 0x8000 after the shift, thus 2^21 for
    // levels and 2^23 for gain reductions.
    return gMeterTodBLookup.GetdBFromMeter(SeededValue(select, address, position) >> shift);
}

// Recomputes one entry of the curve fits exactly as the unit does.
SWORD Fit(int i)
{
    // x is the entry as a fraction of full scale. Single precision is deliberate here: the result
    // is compared exactly, and another precision could round to a neighbouring integer.
    const float x = float(i) * (1.0f / 16384.0f);
    float y;
    if (i <= 510)
        y = (((1354736384.0f - 15669583872.0f * x) * x - 44888940.0f) * x + 782648.9375f) * x - 14753.2236328125f;
    else if (i <= 4094)
        y = (((2645969.5f - 3825582.25f * x) * x - 701389.6875f) * x + 97831.1171875f) * x - 10129.40234375f;
    else
        y = ((4465.51708984375f * x - 11887.314453125f) * x + 13108.21484375f) * x - 5671.6298828125f;
    // The cast to int truncates toward zero, so -12333.7 becomes -12333. Rounding to nearest would
    // miss the exact comparison.
    return SWORD(int(y));
}

// Stands in for an echo canceller. The data starts at zero, so channels a test does not set read
// as silence.
class cAECWithData : public cAECMeterSource
{
public:
    const std::atomic<SLONG>* GetMeterDataPointer() const override { return mData; }
    std::atomic<SLONG> mData[NUMBER_OF_METERS] = {};
};

} // namespace

class tst_Metering : public QObject
{
    Q_OBJECT
private slots:
    void tableSamples_data();
    void tableSamples();
    void tableWholeCurve();
    void readCycle();
    void readCycleConcurrentWithSending();
    void badStateChangesNothing();
    void inProcessMessagesAndEnable();
    void echoCancellerMeters();
};

void tst_Metering::tableSamples_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("dB");
    QTest::newRow("off") << 0 << -32767;
    QTest::newRow("first listed") << 1 << -21551;
    QTest::newRow("last listed") << 62 << -12397;
    // Entries 63, 511 and 4095 are the first ones of the three fitted ranges, where an off-by-one
    // in a range limit would show.
    QTest::newRow("first fit") << 63 << -12333;
    QTest::newRow("second fit") << 511 << -7683;
    QTest::newRow("third fit") << 4095 << -3068;
    QTest::newRow("half scale") << 8192 << -1531;
    QTest::newRow("top") << 16383 << 14;
}

void tst_Metering::tableSamples()
{
    QFETCH(int, entry);
    QFETCH(int, dB);
    QCOMPARE(int(gMeterTodBLookup.GetEntry(entry)), dB);
    // The table has 16384 entries for meter values below 0x8000, so entry i is reached at value 2
    // * i.
    QCOMPARE(int(gMeterTodBLookup.GetdBFromMeter(ULONG(entry) * 2)), dB);
}

void tst_Metering::tableWholeCurve()
{
    // Starts where the fits start. The last entry, 16383, is left to the top row of tableSamples.
    for (int i = 63; i < 16383; ++i)
        QCOMPARE(gMeterTodBLookup.GetEntry(i), Fit(i));
    // The measured entries below 63 sit up to 0.3 dB off the ideal curve;
    // the fits keep within about 0.13 dB.
    for (int i = 1; i < 16384; ++i) {
        // Equal neighbours are allowed, but a louder signal must never read lower. The loop starts
        // at 1 because it looks back one entry and the logarithm of zero is not finite.
        QVERIFY2(gMeterTodBLookup.GetEntry(i) >= gMeterTodBLookup.GetEntry(i - 1), qPrintable(QString::number(i)));
        // 5120 is 20 * 256, the decibel formula in units of 1/256 dB. Entry 8192 gives about -1541
        // against the table's -1531, well inside the tolerance of 33.
        const double ideal = 5120.0 * std::log10(i / 16384.0);
        const double tolerance = i < 63 ? 80.0 : 33.0;
        QVERIFY2(std::fabs(gMeterTodBLookup.GetEntry(i) - ideal) <= tolerance, qPrintable(QString::number(i)));
    }
    // Full scale and beyond is 0 dB; half scale of a level after its shift.
    QCOMPARE(int(gMeterTodBLookup.GetdBFromMeter(0x8000)), 0);
    QCOMPARE(int(gMeterTodBLookup.GetdBFromMeter(0xFFFFFF)), 0);
    // 0x100000 >> 6 is 0x4000, which selects entry 8192, the half scale row of tableSamples.
    QCOMPARE(int(gMeterTodBLookup.GetdBFromMeter(0x100000 >> 6)), -1531);
    QCOMPARE(int(gMeterTodBLookup.GetdBFromMeter(0x200000 >> 6)), 0);
}

void tst_Metering::readCycle()
{
    sMeters f;
    // A single tick runs the entire cycle, with all requests and replies handled before it
    // returns.
    f.mManager.KickerTick();

    const QList<QByteArray> packets = f.mDevice.Packets(0x02);
    // Three bank toggles, then 9 input, 10 mix and 17 monitor reads: 39 packets.
    QCOMPARE(packets.size(), 3 + 9 + 10 + 17);
    const QByteArray toggleHead = Bytes({0x00, 0x12, 0x02, 0, 0, 0, 0x08, 0x5F, 0x01, 0x00});
    // The order within each address list is both the order of the requests and the order of the
    // blocks in the meter table, so the payload checks below index the same lists.
    const UWORD inputAddresses[] = {0xE100, 0xE280, 0xE400, 0xE000, 0xE080, 0xE180, 0xE300, 0xE200, 0xE380};
    const UWORD mixAddresses[] = {0xE000, 0xE080, 0xE180, 0xE200, 0xE380, 0xE400, 0xE500, 0xE280, 0xE300, 0xE480};
    struct sExpected {
        UBYTE mSelect;
        UWORD mAddress;
    };
    // The expected sequence: each bank is selected by a toggle, whose select byte ends in D,
    // before its addresses are read.
    std::vector<sExpected> order;
    order.push_back({0x6D, 0xE300});
    for (UWORD a : inputAddresses)
        order.push_back({0x68, a});
    order.push_back({0x8D, 0xE300});
    for (UWORD a : mixAddresses)
        order.push_back({0x88, a});
    order.push_back({0xCD, 0xE300});
    for (int k = 0; k < 17; ++k)
        order.push_back({0xC8, UWORD(0xE000 + 0x20 * k)});
    for (int n = 0; n < packets.size(); ++n) {
        const QByteArray& p = packets[n];
        const bool toggle = (order[n].mSelect & 0x0F) == 0x0D;
        const int length = toggle ? 18 : order[n].mSelect == 0xC8 ? 64 : 400;
        QCOMPARE(p.size(), length);
        QCOMPARE(UWORD((UBYTE(p[0]) << 8) | UBYTE(p[1])), UWORD(length));
        if (toggle)
            QCOMPARE(p.left(10), toggleHead);
        // The four-byte field at offset 3 counts what follows the first ten bytes: 400 - 10 = 390
        // for a large read, 8 for a toggle.
        QCOMPARE(ULONG((UBYTE(p[3]) << 24) | (UBYTE(p[4]) << 16) | (UBYTE(p[5]) << 8) | UBYTE(p[6])),
                 ULONG(length - 10));
        QCOMPARE(UBYTE(p[7]), UBYTE(0x5F));
        QCOMPARE(UBYTE(p[8]), UBYTE(toggle ? 0x01 : 0x00));
        QCOMPARE(UBYTE(p[10]), order[n].mSelect);
        QCOMPARE(UWORD((UBYTE(p[12]) << 8) | UBYTE(p[13])), order[n].mAddress);
        QCOMPARE(p.mid(14), QByteArray(length - 14, '\0'));
    }
    // After a full cycle the state machine is back at its start and the kick is used up, ready for
    // the next tick.
    QCOMPARE(int(f.mDriver.GetMeteringState()), 0);
    QVERIFY(!f.mDriver.GetKicked());
    // Every reply consumed: nothing is left to read.
    UBYTE spare;
    QCOMPARE(f.mDevice.Read(&spare, 1), size_t(0));

    f.SubscribeAll();
    f.Tick();
    const QByteArray in1 = f.Received(0x1001).value(0);
    const QByteArray in2 = f.Received(0x1002).value(0);
    const QByteArray mix = f.Received(0x1003).value(0);
    const QByteArray mon = f.Received(0x1007).value(0);
    // Each of the 64 channels has a fixed record: 10 bytes here, 8 in the second message and 20 in
    // the mix message. The first message carries 128 further bytes, checked below to be zero.
    QCOMPARE(in1.size(), 768);
    QCOMPARE(in2.size(), 512);
    QCOMPARE(mix.size(), 1280);
    QCOMPARE(mon.size(), 304);
    QVERIFY(f.Received(0x1008).isEmpty());

    for (int i = 0; i < 64; ++i) {
        // Table blocks 0-4 are the addresses E100, E280, E400, E000, E080.
        for (int p = 0; p < 5; ++p)
            QCOMPARE(WordAt(in1, 10 * i + 2 * p), Expected(0x68, inputAddresses[p], i, 6));
        QCOMPARE(WordAt(in2, 8 * i), Expected(0x68, 0xE180, i, 6));
        QCOMPARE(WordAt(in2, 8 * i + 2), Expected(0x68, 0xE300, i, 6));
        QCOMPARE(WordAt(in2, 8 * i + 4), Expected(0x68, 0xE200, i, 8));
        QCOMPARE(WordAt(in2, 8 * i + 6), Expected(0x68, 0xE380, i, 8));
        for (int j = 0; j < 8; ++j)
            QCOMPARE(WordAt(mix, 20 * i + 2 * j), Expected(0x88, mixAddresses[j], i, 6));
        QCOMPARE(WordAt(mix, 20 * i + 16), Expected(0x88, 0xE300, i, 8));
        QCOMPARE(WordAt(mix, 20 * i + 18), Expected(0x88, 0xE480, i, 8));
    }
    QCOMPARE(in1.mid(640), QByteArray(128, '\0'));

    // Monitor block k holds table entries 1216 + 8k ... 1223 + 8k.
    auto monitor = [](int entry, int shift) {
        // Entry 1216 is the first after the 9 + 10 blocks of 64. For example, entry 1347 gives
        // block 131 / 8 = 16, read from 0xE200, at position 3.
        const int k = (entry - 1216) / 8;
        if (k >= 17)
            return gMeterTodBLookup.GetdBFromMeter(0);
        return Expected(0xC8, UWORD(0xE000 + 0x20 * k), (entry - 1216) % 8, shift);
    };
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(WordAt(mon, 6 * k), monitor(1344 + k, 8));
        QCOMPARE(WordAt(mon, 6 * k + 2), SWORD(-32767)); // never read
        QCOMPARE(WordAt(mon, 6 * k + 4), SWORD(-32767));
    }
    // Eight records of three words fill the first 48 bytes. The rest is walked with a running
    // offset because the records for even and odd j differ in length.
    int offset = 48;
    for (int j = 0; j < 8; ++j) {
        // An even j is preceded by four words for itself and four for j + 1. For j = 2 these are
        // entries 1218, 1226, 1234, 1242 and then 1219, 1227, 1235, 1243.
        if (j % 2 == 0) {
            for (int r = 0; r < 4; ++r, offset += 2)
                QCOMPARE(WordAt(mon, offset), monitor(1216 + 8 * r + j, 6));
            for (int r = 0; r < 4; ++r, offset += 2)
                QCOMPARE(WordAt(mon, offset), monitor(1217 + 8 * r + j, 6));
        }
        for (int r = 0; r < 12; ++r, offset += 2)
            QCOMPARE(WordAt(mon, offset), monitor(1248 + 8 * r + j, 6));
    }
    // 48 + 4 * 16 + 8 * 24 = 304, so the walk has covered the message to its last byte.
    QCOMPARE(offset, 304);

    // Without a kick nothing further is exchanged.
    f.mDevice.ClearPackets();
    f.mManager.USBStart();
    QVERIFY(f.mDevice.Packets().isEmpty());
}

void tst_Metering::readCycleConcurrentWithSending()
{
    sMeters f;
    f.SubscribeAll();
    std::atomic<bool> stop{false};
    // The reader thread refills the meter table while this thread converts and sends from it, so
    // both sides use the driver at the same time.
    std::thread reader([&] {
        for (int n = 0; n < 20; ++n)
            f.mManager.KickerTick();
        stop = true;
    });
    int ticks = 0;
    // At least five ticks are made even if the reader finishes first. The messages of this phase
    // are not checked for values, as they may come from a partly filled table.
    while (!stop || ticks < 5) {
        f.Tick();
        ++ticks;
    }
    reader.join();
    // With the reader joined the table is complete. Clearing the probe makes value(0) the message
    // of the tick that follows, not an earlier one.
    f.mProbe.mReceived.clear();
    f.Tick();
    QCOMPARE(WordAt(f.Received(0x1001).value(0), 0), Expected(0x68, 0xE100, 0, 6));
}

void tst_Metering::badStateChangesNothing()
{
    cRecordingLogger log;
    sMeters f;
    f.mDriver.SetMeteringState(3);
    // With the kick set, the refusal below cannot be put down to a missing kick.
    f.mDriver.SetKicked(true);
    QVERIFY(!f.mDriver.USBSetup());
    f.mDriver.USBReturn();
    QVERIFY(log.Contains("Unhandled metering state, = 3"));
    QVERIFY(log.Contains("Unhandled mMeteringState = 3"));
    QCOMPARE(int(f.mDriver.GetMeteringState()), 3);
    QVERIFY(f.mDevice.Packets().isEmpty());
    // The table is as it started: levels silent, reductions at unity gain.
    for (int e = 0; e < cMeteringDriver::METER_TABLE_SIZE; ++e) {
        bool reduction = false;
        // Each range is a first entry and a count, so the end is exclusive.
        for (const auto& range : cMeteringDriver::REDUCTION_ENTRIES)
            reduction = reduction || (e >= range[0] && e < range[0] + range[1]);
        // Reductions rest at unity because a raw 0 would convert to -32767, which would look like
        // a signal fully turned down.
        QCOMPARE(f.mDriver.GetMeter(e), reduction ? cMeteringDriver::UNITY_GAIN_METER : ULONG(0));
    }
}

void tst_Metering::inProcessMessagesAndEnable()
{
    cRecordingLogger log;
    cRegistryScope registry;
    // No device is given, so the tick below must leave the starting values of the meter table in
    // place.
    cUSBManager manager(nullptr, "Version 1.1");
    cMeteringDriver driver("Metering Sources", &manager, nullptr);
    cProbeObject probe("Probe", 16);
    cMeteringSources& sources = *driver.GetSources();
    QCOMPARE(QString(sources.GetName()), QString("Metering Sources"));
    const UWORD methods[] = {0x1001, 0x1002, 0x1003, 0x1007, 0x1008};
    for (UWORD m : methods)
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, sources.GetHandle(), 0, probe.GetHandle(), m, m, 0, 0));
    manager.KickerTick();

    // Clears first, so the count is that of one tick; the messages stay in the probe for the
    // checks that follow.
    auto tickAndCount = [&] {
        probe.mReceived.clear();
        sources.ActionTick();
        Poll();
        return int(probe.mReceived.size());
    };
    // Four of the five subscribed messages: 0x1008 is not sent because the driver has no echo
    // canceller source.
    QCOMPARE(tickAndCount(), 4);
    // Without a device (offline) every level reads silence and every gain
    // reduction none (0 dB). The signal generators' output levels (the first
    // value of each utility record) are levels: silence too.
    const int lengths[] = {768, 512, 1280, 304};
    // The message index n follows the method list and b is a byte offset. Reductions are the last
    // two words of each 8-byte input record and of each 20-byte mix record.
    const auto isReduction = [](int n, int b) { return (n == 1 && b % 8 >= 4) || (n == 2 && b % 20 >= 16); };
    for (int n = 0; n < 4; ++n) {
        const cTBNetMessage& m = probe.mReceived[size_t(n)];
        QCOMPARE(m.mMethod, methods[n]);
        QCOMPARE(int(m.GetLength()), lengths[n]);
        // The last 128 bytes of the first message hold plain zeros rather than readings, so they
        // are left out of the silence check.
        const int meterBytes = n == 0 ? 640 : lengths[n];
        for (int b = 0; b < meterBytes; b += 2)
            QCOMPARE(m.GetDataBufferSWORD(b), SWORD(isReduction(n, b) ? 0 : -32767));
    }

    auto enable = [&](const QByteArray& payload) {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = sources.GetHandle();
        m.mSource = probe.GetHandle();
        m.mMethod = 0x1000;
        PostAndPoll(m);
    };
    enable(Bytes({0}));
    QVERIFY(!sources.GetEnabled());
    QCOMPARE(tickAndCount(), 0);
    // Sent while metering is off, so the zero count below shows that an empty payload does not
    // switch it on.
    enable(QByteArray());
    QVERIFY(log.Contains("Metering Sources enable ignored: 0 bytes"));
    QCOMPARE(tickAndCount(), 0);
    enable(Bytes({1}));
    QCOMPARE(tickAndCount(), 4);
}

void tst_Metering::echoCancellerMeters()
{
    cRegistryScope registry;
    cAECWithData aec;
    // The echo canceller meters need no USB manager: they are read through the source's data
    // pointer.
    cMeteringDriver driver("Metering Sources", nullptr, &aec);
    cProbeObject probe("Probe", 16);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, driver.GetSources()->GetHandle(), 0,
                                probe.GetHandle(), 0x1008, 0x1008, 0, 0));
    aec.mData[0] = 0x400000; // half scale of a 2^23 value
    // Above the 2^23 full scale, so channel 63 must clamp to 0 dB.
    aec.mData[63] = 0xFFFFFF;
    driver.GetSources()->ActionTick();
    Poll();
    std::vector<cTBNetMessage> aecMessages;
    for (const cTBNetMessage& received : probe.mReceived)
        if (received.mMethod == 0x1008)
            aecMessages.push_back(received);
    QCOMPARE(aecMessages.size(), size_t(1));
    const cTBNetMessage& m = aecMessages[0];
    // One word for each of the 64 channels, so offset 2 is the unset channel 1 and offset 126 is
    // channel 63.
    QCOMPARE(int(m.GetLength()), 128);
    QCOMPARE(m.GetDataBufferSWORD(0), SWORD(-1531));
    QCOMPARE(m.GetDataBufferSWORD(2), SWORD(-32767));
    QCOMPARE(m.GetDataBufferSWORD(126), SWORD(0));
}

ZRM_TEST_GUILESS_MAIN(tst_Metering)

} // namespace ZRM_TOPIC

#include "tst_metering.moc"
