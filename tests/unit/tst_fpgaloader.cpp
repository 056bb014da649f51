// FPGA bitstream loader: the register-mode exchange, image packets with and
// without prefix, the bounded ready wait, the done bit, refusals.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cFPGALoader.h"
#include "audio/cUSBManager.h"
#include "TestMain.h"

#include <QtTest>

#include <deque>

namespace ZRM_TOPIC
{

namespace {

// i * 13 alone repeats its low byte every 256 bytes. Mixing in i >> 8 makes neighbouring blocks
// differ: byte 0 is 0 but byte 256 is 1, so a chunk taken from the wrong offset is noticed.
QByteArray Image(int size)
{
    QByteArray image;
    for (int i = 0; i < size; ++i)
        image.append(char((i * 13) ^ (i >> 8)));
    return image;
}

// A device whose status register answers from a list (the last entry
// repeats); reads are bus transfers to the control register without the
// write bit.
struct sDevice {
    cFakeUSBDevice mDevice;
    // Must hold at least one entry, since the responder reads the front without checking.
    std::deque<QByteArray> mStatus;
    sDevice(std::deque<QByteArray> status) : mStatus(std::move(status))
    {
        // The responder keeps a pointer to this object, so an sDevice must stay where it was
        // built.
        mDevice.mResponder = [this](const QByteArray& p) {
            // Byte 8 is 0x14 in a status read and 0x15 in a control write. Byte 2 is tested first
            // because the last image packet can be shorter than nine bytes.
            if (UBYTE(p[2]) != 0x02 || UBYTE(p[8]) != 0x14)
                return QByteArray();
            const QByteArray s = mStatus.front();
            // The last entry is never removed, so a list of one answers every read alike.
            if (mStatus.size() > 1)
                mStatus.pop_front();
            return s;
        };
    }
};

// The mix FPGA's arguments (first image of the mainframe programming).
bool Program(cUSBManager& manager, const QByteArray& image, bool prefix = false)
{
    // The loader does its work in the constructor and is destroyed on return, so it uses the image
    // only while the caller still holds it.
    cFPGALoader loader(&manager, 14, reinterpret_cast<const UBYTE*>(image.constData()), ULONG(image.size()),
                       prefix, 0xA7, true, 34, 15, 1, 2, 1, 1, 2, 0, 1024, 5120, 255);
    return loader.GetSuccess();
}

QList<int> Lengths(const QList<QByteArray>& packets)
{
    QList<int> out;
    for (const QByteArray& p : packets)
        out << p.size();
    return out;
}

// Asserting and releasing differ only in the lowest bit of the last byte, FE against FF.
const QByteArray ASSERT_PROGRAM = Bytes({0, 0x0B, 0x02, 0, 0, 0, 1, 34, 0x15, 0x00, 0xFE});
const QByteArray RELEASE_PROGRAM = Bytes({0, 0x0B, 0x02, 0, 0, 0, 1, 34, 0x15, 0x00, 0xFF});
const QByteArray READ_STATUS = Bytes({0, 0x0C, 0x02, 0, 0, 0, 2, 15, 0x14, 0x00, 0xFF, 0x00});

} // namespace

class tst_FPGALoader : public QObject
{
    Q_OBJECT
private slots:
    void exchangeAndImagePackets();
    void prefixedImage();
    void readyWaitRepeatsAndIsBounded();
    void successIsDoneBitOfLastByte_data();
    void successIsDoneBitOfLastByte();
    void refusals();
    void pinMode();
};

void tst_FPGALoader::exchangeAndImagePackets()
{
    // The first answer has the ready bit 0x01, which lets the image go out; the second has the
    // done bit 0x02, which decides success.
    sDevice d({Bytes({0x00, 0x01}), Bytes({0x00, 0x02})});
    cUSBManager manager("/dev/fake", "Version 1.1", &d.mDevice);
    d.mDevice.ClearPackets();
    const QByteArray image = Image(1025);
    QVERIFY(Program(manager, image));
    const QList<QByteArray> packets = d.mDevice.Packets();
    // Assert, release and one status read, then the image, then the final read. 1025 bytes split
    // into 512 + 512 + 1, behind a 10-byte header in the first packet and 4-byte headers in the
    // others: 522, 516 and 5.
    QCOMPARE(Lengths(packets), (QList<int>{11, 11, 12, 522, 516, 5, 12}));
    QCOMPARE(packets[0], ASSERT_PROGRAM);
    QCOMPARE(packets[1], RELEASE_PROGRAM);
    QCOMPARE(packets[2], READ_STATUS);
    // 04 01 is the length of the whole image, 1025, not of this packet.
    QCOMPARE(packets[3].left(10), Bytes({0x02, 0x0A, 0x02, 0, 0, 0x04, 0x01, 14, 0x05, 0x00}));
    QCOMPARE(packets[3].mid(10), image.left(512));
    QCOMPARE(packets[4].left(4), Bytes({0x02, 0x04, 0x03, 0x00}));
    QCOMPARE(packets[4].mid(4), image.mid(512, 512));
    QCOMPARE(packets[5], Bytes({0x00, 0x05, 0x03, 0x00}) + image.mid(1024));
    QCOMPARE(packets[6], READ_STATUS);
    QCOMPARE(manager.GetNumberOfDrivers(), UBYTE(0)); // gone with the loader
}

void tst_FPGALoader::prefixedImage()
{
    // Ready and done are both set, so one repeated answer serves both reads.
    sDevice d({Bytes({0x00, 0x03})});
    cUSBManager manager("/dev/fake", "Version 1.1", &d.mDevice);
    d.mDevice.ClearPackets();
    const QByteArray image = Image(1100);
    QVERIFY(Program(manager, image, true));
    const QList<QByteArray> packets = d.mDevice.Packets();
    // The prefix byte counts as data: 1101 bytes split into 512 + 512 + 77, so the last packet has
    // 81. The first holds the prefix and only 511 image bytes, which moves every later chunk by
    // one.
    QCOMPARE(Lengths(packets), (QList<int>{11, 11, 12, 522, 516, 81, 12}));
    QCOMPARE(packets[3].mid(3, 4), Bytes({0, 0, 0x04, 0x4D})); // 1101
    QCOMPARE(UBYTE(packets[3][10]), UBYTE(0xA7));
    QCOMPARE(packets[3].mid(11), image.left(511));
    QCOMPARE(packets[4].mid(4) + packets[5].mid(4), image.mid(511));
}

void tst_FPGALoader::readyWaitRepeatsAndIsBounded()
{
    cRecordingLogger logger;
    {
        sDevice d({Bytes({0, 0}), Bytes({0, 0}), Bytes({0, 0}), Bytes({0, 1}), Bytes({0, 2})});
        cUSBManager manager("/dev/fake", "Version 1.1", &d.mDevice);
        d.mDevice.ClearPackets();
        QVERIFY(Program(manager, Image(600)));
        // Three answers without the ready bit and a fourth with it give four reads. The 600 bytes
        // then go out as 512 + 88, followed by the done read.
        QCOMPARE(Lengths(d.mDevice.Packets()), (QList<int>{11, 11, 12, 12, 12, 12, 522, 92, 12}));
    }
    sDevice never({Bytes({0, 0})});
    cUSBManager manager("/dev/fake", "Version 1.1", &never.mDevice);
    never.mDevice.ClearPackets();
    QVERIFY(!Program(manager, Image(600)));
    const QList<QByteArray> packets = never.mDevice.Packets();
    // Only the two control writes and the polls: after giving up, the loader sends neither the
    // image nor a final status read.
    QCOMPARE(packets.size(), 2 + cFPGALoader::MAX_READY_POLLS);
    QCOMPARE(packets.last(), READ_STATUS); // no image sent
    QVERIFY(logger.Contains("not ready after 2000 reads"));
}

void tst_FPGALoader::successIsDoneBitOfLastByte_data()
{
    QTest::addColumn<QByteArray>("finalStatus");
    QTest::addColumn<bool>("success");
    QTest::newRow("done in last byte") << Bytes({0x00, 0x02}) << true;
    // The first byte has the done bit and the last does not, so testing the wrong byte would turn
    // this row into a success.
    QTest::newRow("done only in first byte") << Bytes({0x02, 0x01}) << false;
    QTest::newRow("no answer") << QByteArray() << false;
}

void tst_FPGALoader::successIsDoneBitOfLastByte()
{
    QFETCH(QByteArray, finalStatus);
    QFETCH(bool, success);
    sDevice d({Bytes({0x00, 0x01}), finalStatus});
    cUSBManager manager("/dev/fake", "Version 1.1", &d.mDevice);
    QCOMPARE(Program(manager, Image(512)), success);
}

void tst_FPGALoader::refusals()
{
    cRecordingLogger logger;
    {
        cUSBManager noDevice(nullptr, "Version 1.1");
        // With no device the load fails without a log record, unlike the short images below.
        QVERIFY(!Program(noDevice, Image(2000)));
        QVERIFY(logger.Records().empty());
    }
    sDevice d({Bytes({0x00, 0x03})});
    cUSBManager manager("/dev/fake", "Version 1.1", &d.mDevice);
    d.mDevice.ClearPackets();
    // The first packet must be filled with 512 bytes. 511 falls one short, and so does 510 with
    // its prefix byte.
    QVERIFY(!Program(manager, Image(511)));
    QVERIFY(!Program(manager, Image(510), true));
    QVERIFY(d.mDevice.Packets().isEmpty());
    QCOMPARE(logger.Count("shorter than one first packet"), 2);
    QVERIFY(Program(manager, Image(511), true)); // 511 is a full first payload with the prefix
}

void tst_FPGALoader::pinMode()
{
    cFakeUSBDevice device;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    // Both pins are set before the loader exists, because its constructor already polls them.
    device.SetPin(21, true); // ready
    device.SetPin(22, true); // done
    device.ClearPackets();
    const QByteArray image = Image(700);
    // Here pin 20 is driven low and then high, pin 21 is read for ready and pin 22 for done, in
    // place of the register exchange.
    cFPGALoader loader(&manager, 9, reinterpret_cast<const UBYTE*>(image.constData()), ULONG(image.size()), false,
                       0, false, 0, 0, 1, 1, 20, 21, 22, 0, 2048, 5120, 255);
    QVERIFY(loader.GetSuccess());
    const QList<QByteArray> packets = device.Packets();
    QCOMPARE(packets.mid(0, 3), (QList<QByteArray>{Bytes({0, 5, 0x0B, 20, 0}), Bytes({0, 5, 0x0B, 20, 1}),
                                                    Bytes({0, 4, 0x0A, 21})}));
    // 700 bytes go out as 512 + 188, giving packets of 522 and 192; the last 4 bytes are the read
    // of the done pin.
    QCOMPARE(Lengths(packets.mid(3)), (QList<int>{522, 192, 4}));
}

ZRM_TEST_GUILESS_MAIN(tst_FPGALoader)

} // namespace ZRM_TOPIC

#include "tst_fpgaloader.moc"
