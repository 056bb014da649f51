// The link driver base and its status object: gain codes, defaults and
// range checks, the register transactions, the device status record, the
// status blob and the stored stereo links.
#include "ProcessingTestSupport.h"
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "expansion/cLariatDeviceManager.h"
#include "expansion/cLariatDriverBase.h"
#include "expansion/cLariatNetObject.h"
#include "TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace
{
// Builds a fresh driver on storage in a temporary directory for each test that needs one, then
// compares what comes back with fixed bytes and values. Calls go straight to the driver or as
// posted messages to its status object; results come from getters, the packets a fake USB device
// recorded, or messages a probe object received. Registry, storage and any USB objects are
// declared before the driver that uses them, so they are destroyed after it. The driver subclass
// adds only what the abstract base needs and counts digital gain updates.
class cTestLinkDriver : public cLariatDriverBase
{
public:
    cTestLinkDriver(cUSBManager* usb, cNonVolatileStorageManager& storage)
        : cLariatDriverBase(usb, "Test Link", nullptr, storage, 43)
    {
    }
    bool USBSetup() override { return false; }
    // Indexes without a check, so the base may call this only with an input below
    // NUMBER_OF_INPUTS.
    void UpdateDigitalGain(UWORD input) override { ++mDigitalGainUpdates[input]; }
    int mDigitalGainUpdates[NUMBER_OF_INPUTS] = {};
};

// The buffer is sized from the payload through a UWORD, so a payload must stay below 65536 bytes.
cTBNetMessage Message(UWORD destination, UWORD method, const QByteArray& payload, UWORD source = INVALID_HANDLE)
{
    cTBNetMessage m(UWORD(payload.size()));
    if (!payload.isEmpty())
        memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    m.mConnectionId = 0;
    m.mDestination = destination;
    m.mSource = source;
    m.mMethod = method;
    return m;
}

// Subscribes probe to parameter of object (as the same method), with sync.
void Subscribe(cNetObject& object, cProbeObject& probe, UWORD parameter, bool sync)
{
    // The parameter is passed twice: once as the thing to watch, once as the method under which
    // the probe receives it. With sync the current value arrives at once, before any change.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, object.GetHandle(), 0, probe.GetHandle(), parameter,
                                parameter, 0, sync ? 1 : 0));
}

// Byte 0 is the version and byte 1 + n is link n, so 20 links need the default 21 bytes.
QByteArray Blob(int version, const QList<int>& links, int length = 21)
{
    QByteArray blob(length, 0);
    if (length > 0)
        blob[0] = char(version);
    // Links that do not fit are dropped: with length 20, link 19 would be byte 20 and is left out.
    for (int n : links)
        if (1 + n < length)
            blob[1 + n] = 1;
    return blob;
}
} // namespace

class tst_LariatDriver : public QObject
{
    Q_OBJECT
private slots:
    void gainTables_data();
    void gainTables();
    void defaultsAndRanges();
    void transactions_data();
    void transactions();
    void neverUsedSlotRecord();
    void statusBlob_data();
    void statusBlob();
    void stereoLinksAreStored();
};

// Gains are in 1/256 dB and the row is the whole dB: 1408 / 256 is 5, and the remaining half dB
// does not reach the trim. Between index 5 and 6 the code stays the same and both trims rise by
// 256, one dB.
void tst_LariatDriver::gainTables_data()
{
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("lariatCode");
    QTest::addColumn<int>("lariatTrim");
    QTest::addColumn<int>("rivetCode");
    QTest::addColumn<int>("rivetTrim");
    QTest::newRow("0 dB") << 0 << 0x88 << -256 << 0 << 0;
    QTest::newRow("5.5 dB uses index 5") << 1408 << 0x48 << -691 << 0 << -512;
    QTest::newRow("6.99 dB uses index 6") << 1791 << 0x48 << -435 << 0 << -256;
    QTest::newRow("30 dB") << 7680 << 0x16 << 0 << 0x0610 << 0;
    QTest::newRow("51 dB") << 13056 << 0x77 << -25 << 0x9080 << 0;
    QTest::newRow("60 dB") << 15360 << 0x77 << 2278 << 0x82A8 << 0;
    // Past the end the two tables differ: the Lariat lookup keeps its 60 dB row, while the Rivet
    // lookup gives zero for code and trim.
    QTest::newRow("70 dB stays on the last row") << 17920 << 0x77 << 2278 << 0 << 0;
    QTest::newRow("-1 dB uses index 0") << -256 << 0x88 << -256 << 0 << 0;
}

void tst_LariatDriver::gainTables()
{
    QFETCH(int, gain);
    QFETCH(int, lariatCode);
    QFETCH(int, lariatTrim);
    QFETCH(int, rivetCode);
    QFETCH(int, rivetTrim);
    const sMicPreLookup lariat = cLariatDriverBase::GetLariatMicPreLookup(GAIN(gain));
    QCOMPARE(int(lariat.mCode), lariatCode);
    QCOMPARE(int(lariat.mTrim), lariatTrim);
    const sMicPreLookup rivet = cLariatDriverBase::GetRivetMicPreLookup(GAIN(gain));
    QCOMPARE(int(rivet.mCode), rivetCode);
    QCOMPARE(int(rivet.mTrim), rivetTrim);
}

void tst_LariatDriver::defaultsAndRanges()
{
    cRegistryScope registry;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, false, true);
    // With no USB manager nothing can be sent, so the setters are judged by the stored values
    // alone.
    cTestLinkDriver driver(nullptr, storage);
    for (UWORD input = 0; input < 128; ++input) {
        QVERIFY(driver.GetStoredPad(input));
        QVERIFY(!driver.GetStoredPhantomPower(input));
    }
    for (UWORD pair = 0; pair < 64; ++pair) {
        QCOMPARE(driver.GetOutputRate(pair), ULONG(3));
        QVERIFY(!driver.GetStoredSRCBypass(pair));
    }
    QCOMPARE(driver.GetProtocol(), SNAKE_NONE);

    // Gains are kept within 0 .. 60 dB.
    driver.SetGain(3, -256);
    QCOMPARE(driver.GetStoredGain(3), GAIN(0));
    driver.SetGain(4, 17920);
    QCOMPARE(driver.GetStoredGain(4), GAIN(15360));
    driver.SetGain(5, 1408);
    QCOMPARE(driver.GetStoredGain(5), GAIN(1408));
    // One accepted gain must reach the virtual update exactly once.
    QCOMPARE(driver.mDigitalGainUpdates[5], 1);
    // Without a device on the link no code is looked up.
    QCOMPARE(driver.GetMicPreCode(5), UWORD(0));

    // Out of range: ignored.
    driver.SetGain(128, 1000);
    driver.SetPad(128, false);
    driver.SetPhPwr(200, true);
    driver.SetSRCBypass(64, true);
    driver.SetSampleRate(64, OUTPUT_RATE_1);
    QCOMPARE(driver.GetStoredGain(128), GAIN(0));
    QCOMPARE(driver.GetOutputRate(63), ULONG(3));
    QVERIFY(!driver.GetStoredSRCBypass(63));
    // The same setters take effect on 63, so the limit excludes 64 and not the last pair.
    driver.SetSampleRate(63, OUTPUT_RATE_1);
    driver.SetSRCBypass(63, true);
    QCOMPARE(driver.GetOutputRate(63), ULONG(1));
    QVERIFY(driver.GetStoredSRCBypass(63));

    // The Lariat switch byte: phantom and pad of four inputs from bit 0.
    driver.SetPad(0, false);
    driver.SetPhPwr(0, true);
    driver.SetPad(2, false);
    // Input k has phantom in bit 2k and pad in bit 2k + 1. Phantom of input 0 gives 0x01; the pads
    // of inputs 1 and 3, still on by default, give 0x08 and 0x80. The cleared pads of inputs 0 and
    // 2 leave bits 1 and 5 at zero.
    QCOMPARE(int(driver.GetLariatPPAndPad(0, 1, 2, 3)), 0x01 | 0x08 | 0x80);
}

// Byte 1 is the packet length, byte 6 the number of bytes from byte 10 on, and byte 7 the bus.
// Byte 8 is 0x1C when a return is expected, otherwise 0x1D. Byte 10 is 0 or 1 for a single read or
// write, 2 or 3 for a block. A block then carries its byte count minus one; addresses go low byte
// first.
void tst_LariatDriver::transactions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("returnLength");
    QTest::newRow("receive count") << 0 << Bytes({0, 0x0E, 2, 0, 0, 0, 4, 43, 0x1C, 0, 0, 0, 0x18, 0}) << 4;
    // A count of 3 means 4 bytes from 0x1801, so byte 11 is 3. The return has 4 leading bytes
    // before the data: 4 + 4 = 8.
    QTest::newRow("read a message of count 3")
        << 1 << Bytes({0, 0x12, 2, 0, 0, 0, 8, 43, 0x1C, 0, 2, 3, 0x01, 0x18, 0, 0, 0, 0}) << 8;
    QTest::newRow("local status, 3 bytes at 0x0800")
        << 2 << Bytes({0, 0x11, 2, 0, 0, 0, 7, 43, 0x1C, 0, 2, 2, 0x00, 0x08, 0, 0, 0}) << 7;
    QTest::newRow("reset receiver") << 3 << Bytes({0, 0x0E, 2, 0, 0, 0, 4, 43, 0x1D, 0, 1, 0x03, 0x18, 1}) << 0;
    QTest::newRow("reset transmitter") << 4 << Bytes({0, 0x0E, 2, 0, 0, 0, 4, 43, 0x1C, 0, 1, 0x06, 0x17, 1}) << 4;
    // The block is capped at 25 data bytes, so the length is 14 + 25 = 39 (0x27), byte 6 is 4 + 25
    // = 29 (0x1D) and byte 11 is 24.
    QTest::newRow("message of 30 wire bytes sends 25")
        << 5
        << (Bytes({0, 0x27, 2, 0, 0, 0, 0x1D, 43, 0x1D, 0, 3, 24, 0x00, 0x17}) + QByteArray(25, char(0x5A))) << 0;
}

void tst_LariatDriver::transactions()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, packet);
    QFETCH(int, returnLength);
    cRegistryScope registry;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, false, true);
    cFakeUSBDevice device;
    cUSBManager usb("/dev/fake", "Version 1.1", &device);
    cTestLinkDriver driver(&usb, storage);
    // Drops whatever was sent during construction, so the comparison below sees just the one
    // transaction.
    device.ClearPackets();
    switch (kind) {
    case 0: driver.CheckForNewMessage(); break;
    case 1: driver.ReadLariatMessage(3); break;
    case 2: driver.ReadLocalStatus(0x0800, 3); break;
    case 3: driver.ResetLariatRx(0x1800); break;
    case 4: driver.ResetLariatTx(0x1700); break;
    default: {
        sLariatMessage m;
        memset(m.mBytes, 0x5A, sizeof m.mBytes);
        m.mLength = 30;
        driver.SendLariatMessage(m);
    }
    }
    QCOMPARE(device.Packets(), QList<QByteArray>{packet});
    // A read must stay pending exactly when a return is expected; a leftover pending state after a
    // plain write would make the driver wait for bytes that do not come.
    QCOMPARE(driver.IsReadPending(), returnLength != 0);
    QCOMPARE(int(driver.GetReturnLength()), returnLength);
}

void tst_LariatDriver::neverUsedSlotRecord()
{
    cRegistryScope registry;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, false, true);
    cTestLinkDriver driver(nullptr, storage);
    cLariatNetObject& status = *driver.GetLariatNetObject();
    cProbeObject probe("Status Probe", 40);
    Subscribe(status, probe, cLariatNetObject::PARAMETER_DEVICE_STATUS + 6, true);
    Subscribe(status, probe, cLariatNetObject::PARAMETER_LOCAL_STATUS, true);

    // Byte 0 repeats the slot number, the same 6 that is added to PARAMETER_DEVICE_STATUS. Bytes
    // not set here must be zero.
    QByteArray expected(31, 0);
    expected[0] = 6;
    expected[10] = char(0xFF);
    expected[13] = char(0xFF);
    expected[30] = 12;
    QCOMPARE(Received(probe, cLariatNetObject::PARAMETER_DEVICE_STATUS + 6), QList<QByteArray>{expected});
    QCOMPARE(Received(probe, cLariatNetObject::PARAMETER_LOCAL_STATUS), QList<QByteArray>{QByteArray(5, 0)});

    // A change is informed once, on the next tick.
    status.LariatDeviceStatusChanged(6);
    status.LariatDeviceStatusChanged(6);
    status.LariatLocalStatusChanged();
    status.ActionTick();
    status.ActionTick();
    Poll();
    QCOMPARE(Received(probe, cLariatNetObject::PARAMETER_DEVICE_STATUS + 6), (QList<QByteArray>{expected, expected}));
    QCOMPARE(Received(probe, cLariatNetObject::PARAMETER_LOCAL_STATUS).size(), 2);
}

// Rejected rows expect link 3 because the test switches it on first, which tells an untouched
// store from a cleared one. An accepted blob replaces all links, so link 3 goes off in the first
// row.
void tst_LariatDriver::statusBlob_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QList<int>>("links");
    QTest::newRow("version 1") << Blob(1, {0, 7, 19}) << QList<int>{0, 7, 19};
    QTest::newRow("version 2 changes nothing") << Blob(2, {0, 7, 19}) << QList<int>{3};
    QTest::newRow("20 bytes change nothing") << Blob(1, {0, 7}, 20) << QList<int>{3};
    QTest::newRow("empty changes nothing") << QByteArray() << QList<int>{3};
}

void tst_LariatDriver::statusBlob()
{
    QFETCH(QByteArray, blob);
    QFETCH(QList<int>, links);
    cRecordingLogger logger;
    cRegistryScope registry;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, false, true);
    cTestLinkDriver driver(nullptr, storage);
    cLariatNetObject& status = *driver.GetLariatNetObject();
    cProbeObject probe("Blob Probe", 4);
    // Set before tracking starts, so this link does not itself count as a change. In the other
    // order the rejected rows would report one.
    PostAndPoll(Message(status.GetHandle(), cLariatNetObject::PARAMETER_STEREO_LINK + 3, Bytes({1}), probe.GetHandle()));
    PostAndPoll(Message(status.GetHandle(), M_CURRENT_STORE_TRACKING_CHANGES, Bytes({1})));

    for (UWORD method : {UWORD(M_ALL_SET_CURRENT_STORE), UWORD(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED)})
        PostAndPoll(Message(status.GetHandle(), method, blob));
    QList<int> linked;
    for (UWORD pair = 0; pair < 20; ++pair)
        if (driver.GetStereoLink(pair))
            linked << pair;
    QCOMPARE(linked, links);

    // The current store, and whether it changed since tracking began.
    PostAndPoll(Message(status.GetHandle(), M_ALL_GET_CURRENT_STORE, QByteArray(), probe.GetHandle()));
    PostAndPoll(Message(status.GetHandle(), M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, QByteArray(), probe.GetHandle()));
    // The get request replies OK with the whole store; the update request replies OK only after a
    // change, otherwise FAIL. The list {3} marks a rejected row here, so an accepted row must not
    // expect exactly that list.
    QCOMPARE(Received(probe, M_REPLY_OK).size(), links == QList<int>{3} ? 1 : 2);
    QCOMPARE(Received(probe, M_REPLY_OK).first(), Blob(1, links));
    QCOMPARE(Received(probe, M_REPLY_FAIL).size(), links == QList<int>{3} ? 1 : 0);

    // Defaults: every link off.
    PostAndPoll(Message(status.GetHandle(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray()));
    for (UWORD pair = 0; pair < 20; ++pair)
        QVERIFY(!driver.GetStereoLink(pair));
    // 20 is the first pair past the end: it reads as off and logs once, while the loops above stop
    // at 19 and log nothing.
    QVERIFY(!driver.GetStereoLink(20));
    QCOMPARE(logger.Count("ChannelPair = 20 out-of-range"), 1);
}

void tst_LariatDriver::stereoLinksAreStored()
{
    cRegistryScope registry;
    QTemporaryDir dir;
    const QString path = dir.filePath("nv");
    {
        cNonVolatileStorageManager storage(path, 4096, false, true);
        cTestLinkDriver driver(nullptr, storage);
        cProbeObject listener("Link Listener", 4);
        // Without sync the listener gets no initial value, so the single message received is the
        // change itself.
        Subscribe(*driver.GetLariatNetObject(), listener, cLariatNetObject::PARAMETER_STEREO_LINK + 5, false);
        PostAndPoll(Message(driver.GetLariatNetObject()->GetHandle(), cLariatNetObject::PARAMETER_STEREO_LINK + 5,
                            Bytes({1})));
        QCOMPARE(Received(listener, cLariatNetObject::PARAMETER_STEREO_LINK + 5), QList<QByteArray>{Bytes({1})});
        // Sentinel, 20 links and sentinel, each claim on 8 bytes.
        const UBYTE* start = storage.GetStartAddress();
        // The start sentinel takes bytes 0 .. 7 and the links start at 8. They end at 28, which
        // rounds up to 32 for the end sentinel; link 5 is byte 13.
        QCOMPARE(*reinterpret_cast<const UWORD*>(start), UWORD(43862));
        QCOMPARE(start[8 + 5], UBYTE(1));
        QCOMPARE(*reinterpret_cast<const UWORD*>(start + 32), UWORD(6113));
    }
    {
        cNonVolatileStorageManager storage(path, 4096, false, true);
        cTestLinkDriver driver(nullptr, storage);
        // The first block has closed its driver and storage by now, so this value can come only
        // from the file.
        QVERIFY(driver.GetStereoLink(5));
        QVERIFY(!driver.GetStereoLink(4));
    }
    // A damaged end sentinel: the links start from off.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // File offsets match storage offsets, so this overwrites the end sentinel and leaves the
        // start sentinel and link 5 intact. The file closes with the block, before storage opens
        // it again.
        file.seek(32);
        file.write(QByteArray(2, 0));
    }
    {
        cNonVolatileStorageManager storage(path, 4096, false, true);
        cTestLinkDriver driver(nullptr, storage);
        QVERIFY(!driver.GetStereoLink(5));
        // The sentinel is written anew along with the cleared links, so the next start finds a
        // valid block.
        QCOMPARE(*reinterpret_cast<const UWORD*>(storage.GetStartAddress() + 32), UWORD(6113));
    }
}

ZRM_TEST_GUILESS_MAIN(tst_LariatDriver)

} // namespace ZRM_TOPIC

#include "tst_lariatdriver.moc"
