// The echo-canceller module's boot on a fake module behind the fake USB
// device: version check, erase, program and verify of the boot flash, the
// ready wait, the FPGA link and memory checks, fan control from the core
// sensors, and the boot watchdog on an injected clock.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cUSBManager.h"
#include "processing/cAEC16ModuleDriver.h"
#include "processing/cFPGASystemControl.h"
#include "processing/cGenericUSBSPIDriver.h"
#include "TestMain.h"

#include <QtTest>

#include <cmath>
#include <memory>

namespace ZRM_TOPIC
{

namespace {

// The module as its USB bridge shows it: a 4 MB serial flash, the module
// control command, each FPGA's control bus (GPIO word at address 0) and
// its core sensors.
struct sFakeModule {
    // Starts fully erased, all bits set, with 0x3FFFFF as its last address. That last byte holds
    // the version of the programmed image.
    std::vector<UBYTE> mFlash = std::vector<UBYTE>(0x400000, 0xFF);
    // Programming and erasing work only with this set, and each use clears it. A driver that
    // leaves out the write enable before any one of them finds the flash unchanged.
    bool mWriteEnabled = false;
    int mBusyPolls = 0;      // status reads that report busy after each erase or program
    int mBusyLeft = 0;
    long mBadAddress = -1;   // a flash cell that keeps bit 0 clear
    int mSectorErases = 0;
    QList<ULONG> mBlockErases;
    int mPrograms = 0;
    int mLastProgramLength = 0;
    int mVerifyReads = 0;
    int mStatusReads = 0;
    QList<int> mControlCodes;
    int mNotReadyPolls = 0;  // module status reads before ready
    // The low two bits are reported per FPGA, bit 0 for FPGA 0 and bit 1 for FPGA 1.
    UBYTE mStatusBits = 0x03;
    bool mResetWhileNotReady = false;
    UBYTE mFanStatus = 0;
    QList<int> mFanBytes;
    // The upper five bits are the link pattern, 0xBF >> 3 = 0x17, and the low three report the
    // memories, set meaning passed.
    ULONG mGPIO[2] = {0xBF, 0xBF};
    double mTemperature[2] = {65.0, 65.0};
    // Called on every module status read while not ready.
    std::function<void()> mOnNotReady;

    // Plays the module for one packet: byte 8 of the header picks the bus and the first payload
    // byte the target on it. Writes change the state and return an empty answer; reads return as
    // many bytes as the driver expects, with the data after the echoed command bytes.
    QByteArray Answer(const QByteArray& p)
    {
        if (p.size() < 10 || p[2] != 2 || UBYTE(p[7]) != 44)
            return QByteArray();
        const UBYTE settings = UBYTE(p[8]);
        const QByteArray d = p.mid(10);
        if (settings == 0x1C) { // sensor read: the FPGA index, then the frame
            const int fpga = UBYTE(p[10]) & 1;
            // Turns a temperature into the sensor's raw code. Rounding up keeps the decoded value
            // at or just above the one set: 65.0 gives code 2749, which reads back as about 65.09.
            const UWORD code = UWORD(std::ceil((mTemperature[fpga] + 273.15) / 0.12304077));
            QByteArray r(12, 0);
            // The 12-bit code sits at the top of a 16-bit word, high byte first: 2749 = 0xABD is
            // sent as AB D0.
            r[10] = char((code << 4) >> 8);
            r[11] = char((code << 4) & 0xFF);
            return r;
        }
        if (settings == 0x18) { // control-bus read of the GPIO word
            const int fpga = UBYTE(d[0]) & 1;
            QByteArray r(d.size(), 0);
            // The word lies behind the prefix byte, six more bytes and three further ones, so it
            // fills reply bytes 10 to 13, high byte first.
            for (int b = 0; b < 4; ++b)
                r[1 + 6 + 3 + b] = char(mGPIO[fpga] >> (8 * (3 - b)));
            return r;
        }
        if (settings != 0x14 && settings != 0x15)
            return QByteArray();
        const bool read = settings == 0x14;
        if (UBYTE(d[0]) == 5) {
            // The fan byte travels in reads and writes alike, so it is recorded before the two are
            // told apart.
            mFanBytes << UBYTE(d[1]);
            if (!read) {
                mControlCodes << UBYTE(d[2]);
                return QByteArray();
            }
            QByteArray r(3, 0);
            // Readiness is decided before the count goes down, so mNotReadyPolls = 3 gives exactly
            // three replies that are not ready.
            const bool ready = mNotReadyPolls <= 0;
            if (!ready) {
                --mNotReadyPolls;
                if (mOnNotReady)
                    mOnNotReady();
            }
            // Bit 7 means ready and bit 6 an asserted reset, which is shown only while the module
            // is not ready. The low bits come from mStatusBits.
            r[1] = char(mStatusBits | (ready ? 0x80 : 0) | (!ready && mResetWhileNotReady ? 0x40 : 0));
            r[2] = char(mFanStatus);
            return r;
        }
        if (UBYTE(d[0]) != 4)
            return QByteArray();
        const UBYTE command = UBYTE(d[1]);
        // A 24-bit address, high byte first. Commands too short to carry one, such as write
        // enable, get 0.
        const ULONG address = d.size() >= 5 ? (ULONG(UBYTE(d[2])) << 16) | (ULONG(UBYTE(d[3])) << 8) | UBYTE(d[4]) : 0;
        switch (command) {
        case 0x06:
            mWriteEnabled = true;
            return QByteArray();
        case 0x05: {
            ++mStatusReads;
            QByteArray r(3, 0);
            // Each status read uses up one busy report, so a driver has to poll until bit 0
            // clears.
            if (mBusyLeft > 0) {
                --mBusyLeft;
                r[2] = 1;
            }
            return r;
        }
        case 0x03: {
            QByteArray r(d.size(), 0);
            // 261 is 5 command bytes plus a full 256-byte page. Only such reads count as
            // verifying, which keeps the short version read out of the number.
            if (d.size() == 261)
                ++mVerifyReads;
            for (int i = 5; i < d.size(); ++i)
                r[i] = char(mFlash[(address + ULONG(i - 5)) & 0x3FFFFF]);
            return r;
        }
        case 0x02:
            if (mWriteEnabled) {
                for (int i = 5; i < d.size(); ++i) {
                    const ULONG a = (address + ULONG(i - 5)) & 0x3FFFFF;
                    // Programming can only clear bits, as on real flash: writing 0x3C over 0xF0
                    // leaves 0x30. Data is right only if the cells were erased first.
                    mFlash[a] &= UBYTE(d[i]);
                    if (long(a) == mBadAddress)
                        mFlash[a] &= 0xFE;
                }
                // The version byte at the last address is left out, so the counters describe the
                // image alone.
                if (address != 0x3FFFFF) {
                    ++mPrograms;
                    mLastProgramLength = d.size() - 5;
                }
            }
            break;
        case 0x20:
            if (mWriteEnabled) {
                // Clears the 4 KB sector around the address: for 0x3FFFFF this is 0x3FF000 to
                // 0x3FFFFF. The block erase below does the same for 64 KB.
                std::fill(mFlash.begin() + (address & ~0xFFFu), mFlash.begin() + (address & ~0xFFFu) + 0x1000, 0xFF);
                ++mSectorErases;
            }
            break;
        case 0xD8:
            if (mWriteEnabled) {
                std::fill(mFlash.begin() + (address & ~0xFFFFu), mFlash.begin() + (address & ~0xFFFFu) + 0x10000, 0xFF);
                mBlockErases << address;
            }
            break;
        default:
            break;
        }
        // Write enable, status and read commands have returned by now. What gets here uses up the
        // write enable and starts a new busy period.
        mWriteEnabled = false;
        mBusyLeft = mBusyPolls;
        return QByteArray();
    }
};

struct sFixture {
    cRegistryScope mScope;
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    sFakeModule mModule;
    double mNow = 1000.0;
    int mSleeps = 0;
    std::unique_ptr<cAEC16ModuleDriver> mDriver;

    sFixture() { mDevice.mResponder = [this](const QByteArray& p) { return mModule.Answer(p); }; }
    void Start()
    {
        // Constructing the driver runs the boot, which is why tests set up the module first and
        // call Start() afterwards. Time moves only when a test changes mNow, and sleeps are
        // counted, not waited for.
        mDriver.reset(new cAEC16ModuleDriver(&mManager, [this]() { return mNow; }, [this](int) { ++mSleeps; }));
    }
};

} // namespace

class tst_AECModule : public QObject
{
    Q_OBJECT
private slots:
    void currentVersionGoesStraightToRun();
    void programsVerifiesAndMarksTheFlash();
    void verifyMismatchFails();
    void readyWait();
    void fpgaChecks_data();
    void fpgaChecks();
    void fanFollowsHottestCore();
    void fanSpeedPercent_data();
    void fanSpeedPercent();
    void bootTimeouts();
    void controlBusFrames();
};

void tst_AECModule::currentVersionGoesStraightToRun()
{
    cRecordingLogger logger;
    sFixture f;
    // 253 is the version the driver looks for, so it leaves the flash alone: no erase, no program
    // and no verify.
    f.mModule.mFlash[0x3FFFFF] = 253;
    f.Start();
    QCOMPARE(int(f.mDriver->GetState()), int(cAEC16ModuleDriver::STATE_RUNNING));
    QCOMPARE(f.mModule.mSectorErases, 0);
    QVERIFY(f.mModule.mBlockErases.isEmpty());
    QCOMPARE(f.mModule.mPrograms, 0);
    QCOMPARE(f.mModule.mVerifyReads, 0);
    QCOMPARE(f.mModule.mControlCodes, (QList<int>{1, 0xFE}));
    QVERIFY(logger.Contains("AEC16 card quick memory test mode enabled. AEC will not work."));
    QVERIFY(logger.Contains("AEC16 card all DDR tests passed."));
    QCOMPARE(f.mSleeps, 1);
    QCOMPARE(int(f.mDriver->GetFPGAStatus(0)), 1);
    QCOMPARE(int(f.mDriver->GetFPGAStatus(1)), 1);
}

void tst_AECModule::programsVerifiesAndMarksTheFlash()
{
    sFixture f;
    f.mModule.mFlash[0x3FFFFF] = 7;
    f.mModule.mBusyPolls = 1;
    f.Start();
    QCOMPARE(int(f.mDriver->GetState()), int(cAEC16ModuleDriver::STATE_RUNNING));
    QCOMPARE(f.mModule.mSectorErases, 1);
    QList<ULONG> blocks;
    // The image is 1247164 = 0x1307BC bytes long, so it reaches into the block at 0x130000, and 20
    // blocks have to be erased.
    for (ULONG a = 0; a <= 0x130000; a += 0x10000)
        blocks << a;
    QCOMPARE(f.mModule.mBlockErases, blocks);
    // 4871 full pages hold 1246976 bytes. The remaining 188 make up one more, shorter program.
    QCOMPARE(f.mModule.mPrograms, 4872);
    QCOMPARE(f.mModule.mLastProgramLength, 188);
    // As many reads as programs, so the last page is also read back at the full 256 bytes although
    // only 188 were written.
    QCOMPARE(f.mModule.mVerifyReads, 4872);
    // The sector erase wiped the old version 7; 253 is there only because the image was programmed
    // and verified.
    QCOMPARE(int(f.mModule.mFlash[0x3FFFFF]), 253);
    const std::vector<UBYTE>& image = cAEC16ModuleDriver::QuickMemoryTestImage();
    QCOMPARE(image.size(), size_t(1247164));
    QVERIFY(std::equal(image.begin(), image.end(), f.mModule.mFlash.begin()));
    // Each erase and program (and the version byte's) is followed by a busy
    // status, then a free one; the ends of erasing and programming wait
    // once more on a free flash.
    QCOMPARE(f.mModule.mStatusReads, 2 * (1 + 20 + 4872 + 1) + 2);
    QCOMPARE(f.mModule.mControlCodes, (QList<int>{1, 0xFE}));
    // The placeholders are distinct and not uniform.
    QCOMPARE(cAEC16ModuleDriver::FlashImage().size(), size_t(1388624));
    QCOMPARE(cAEC16ModuleDriver::ThermalStressImage().size(), size_t(1364896));
    QVERIFY(image[0] != image[1] || image[1] != image[2]);
}

void tst_AECModule::verifyMismatchFails()
{
    cRecordingLogger logger;
    sFixture f;
    f.mModule.mFlash[0x3FFFFF] = 0;
    // A cell with bit 0 stuck clear, where the image wants it set.
    long bad = 0x012345;
    // The stuck bit shows only where the image has a 1. At a byte with bit 0 clear, the cell would
    // read back correctly and the verify would pass.
    while (!(cAEC16ModuleDriver::QuickMemoryTestImage()[size_t(bad)] & 1))
        ++bad;
    f.mModule.mBadAddress = bad;
    f.Start();
    QCOMPARE(int(f.mDriver->GetState()), int(cAEC16ModuleDriver::STATE_FAILED));
    QVERIFY(logger.Contains(QString("Expansion module program verify failed, address 0x%1, aborting")
                                .arg(bad, 6, 16, QChar('0'))
                                .toStdString()));
    QVERIFY(logger.Contains("Expansion module programming operation failed"));
    // The old version is erased before programming and the new one is written after a good verify.
    // A boot that breaks off in between leaves 0xFF, which does not match 253, so the image is not
    // taken for current.
    QCOMPARE(int(f.mModule.mFlash[0x3FFFFF]), 0xFF); // erased, not marked
    // The second code, 0xFE, is sent only once the flash is good. A failed driver stops before it
    // and asks for no more transfers.
    QCOMPARE(f.mModule.mControlCodes, QList<int>{1});
    QVERIFY(!f.mDriver->TransactionsPending(true));
}

void tst_AECModule::readyWait()
{
    cRecordingLogger logger;
    sFixture f;
    f.mModule.mFlash[0x3FFFFF] = 253;
    f.mModule.mNotReadyPolls = 3;
    f.mModule.mResetWhileNotReady = true;
    f.mModule.mStatusBits = 0x02;
    f.Start();
    QCOMPARE(int(f.mDriver->GetState()), int(cAEC16ModuleDriver::STATE_RUNNING));
    // Three polls report the reset, but the message comes once, not once per poll.
    QCOMPARE(logger.Count("Expansion module on-board reset asserted"), 1);
    QCOMPARE(int(f.mDriver->GetFPGAStatus(0)), 0);
    QCOMPARE(int(f.mDriver->GetFPGAStatus(1)), 1);
}

void tst_AECModule::fpgaChecks_data()
{
    QTest::addColumn<uint>("gpio0");
    QTest::addColumn<uint>("gpio1");
    QTest::addColumn<QStringList>("traces");
    QTest::newRow("all good") << 0xBFu << 0xBFu << QStringList{"AEC16 card all DDR tests passed."};
    QTest::newRow("no link") << 0x00u << 0xBFu
                             << QStringList{"AEC FPGA 0 SPI communication failed (expected 0x17. received 0x00)"};
    // 0xC7 >> 3 is 0x18, one off the expected 0x17, while the low three bits say all memories are
    // good.
    QTest::newRow("wrong pattern") << 0xBFu << 0xC7u
                                   << QStringList{"AEC FPGA 1 SPI communication failed (expected 0x17. received 0x18)"};
    // 0xB8 keeps the pattern 0x17 and clears all three memory bits, giving one message each. The
    // next row, 0xBD, clears only bit 1, the bit for fabric DDR 1.
    QTest::newRow("every memory") << 0xB8u << 0xBFu
                                  << QStringList{"AEC FPGA 0 fabric DDR 0 calibration failed.",
                                                 "AEC FPGA 0 fabric DDR 1 calibration failed.",
                                                 "AEC FPGA 0 PS DDR test failed."};
    QTest::newRow("DDR 1 only") << 0xBFu << 0xBDu << QStringList{"AEC FPGA 1 fabric DDR 1 calibration failed."};
}

void tst_AECModule::fpgaChecks()
{
    QFETCH(uint, gpio0);
    QFETCH(uint, gpio1);
    QFETCH(QStringList, traces);
    cRecordingLogger logger;
    sFixture f;
    f.mModule.mFlash[0x3FFFFF] = 253;
    f.mModule.mGPIO[0] = gpio0;
    f.mModule.mGPIO[1] = gpio1;
    f.Start();
    // A failed link or memory check is only reported; the driver still reaches the running state.
    QCOMPARE(int(f.mDriver->GetState()), int(cAEC16ModuleDriver::STATE_RUNNING));
    for (const QString& t : traces)
        QCOMPARE(logger.Count(t.toStdString()), 1);
    const bool allGood = traces.first().startsWith("AEC16");
    QCOMPARE(logger.Contains("failed"), !allGood);
    QCOMPARE(logger.Contains("AEC16 card all DDR tests passed."), allGood);
}

void tst_AECModule::fanFollowsHottestCore()
{
    cRecordingLogger logger;
    sFixture f;
    f.mModule.mFlash[0x3FFFFF] = 253;
    f.Start();
    auto steps = [&f](int n) {
        QList<int> out;
        for (int s = 0; s < n; ++s) {
            // The driver looks at the temperatures and moves the fan once in 250 ticks, so each
            // step is one decision of at most 10 percent.
            for (int t = 0; t < 250; ++t)
                f.mManager.KickerTick();
            out << f.mDriver->GetFanPercent();
        }
        return out;
    };
    f.mModule.mTemperature[0] = 50.0;
    f.mModule.mTemperature[1] = 55.0;
    // With the hottest core at 55 degrees the fan falls from 100 percent by 10 a step and stops at
    // 30, the lowest allowed speed.
    QCOMPARE(steps(9), (QList<int>{90, 80, 70, 60, 50, 40, 30, 30, 30}));
    QCOMPARE(f.mModule.mFanBytes.last(), 30 * 255 / 100);
    f.mModule.mTemperature[0] = 75.0;
    // One core at 75 degrees is enough to raise the speed, although the other is still at 55: the
    // higher reading decides.
    QCOMPARE(steps(8), (QList<int>{40, 50, 60, 70, 80, 90, 100, 100}));
    QCOMPARE(f.mModule.mFanBytes.last(), 255);
    QVERIFY(std::fabs(f.mDriver->GetHighestCurrentCoreTemperatureCelcius() - 75.0f) < 0.2f);
    // Stalls are reported on change only; a hot core is reported.
    f.mModule.mFanStatus = 255;
    f.mModule.mTemperature[1] = 96.0;
    steps(2);
    QVERIFY(f.mDriver->IsFanStalled());
    QCOMPARE(logger.Count("AEC16 Expansion Module fan stalled"), 1);
    // 96.0 decodes to about 96.1 after the rounding up, so the text is matched only as far as the
    // decimal point.
    QVERIFY(logger.Contains("AEC16 card core temperature 96."));
    QVERIFY(logger.Contains("exceeds maximum!"));
    f.mModule.mFanStatus = 0;
    steps(1);
    QCOMPARE(logger.Count("AEC16 Expansion Module fan no longer stalled"), 1);
    QCOMPARE(int(f.mDriver->GetState()), int(cAEC16ModuleDriver::STATE_RUNNING));
}

void tst_AECModule::fanSpeedPercent_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("byte");
    QTest::addColumn<bool>("traced");
    // Below 30 percent the request is not raised to the minimum: the fan goes to full speed, 255,
    // and the message is logged.
    QTest::newRow("29") << 29 << 255 << true;
    // The byte is percent x 255 / 100 rounded down: 30 gives 76.5, so 76, and 99 gives 252.45, so
    // 252.
    QTest::newRow("30") << 30 << 76 << false;
    QTest::newRow("50") << 50 << 127 << false;
    QTest::newRow("99") << 99 << 252 << false;
    QTest::newRow("100") << 100 << 255 << false;
}

void tst_AECModule::fanSpeedPercent()
{
    QFETCH(int, percent);
    QFETCH(int, byte);
    QFETCH(bool, traced);
    cRecordingLogger logger;
    sFixture f;
    f.mModule.mFlash[0x3FFFFF] = 253;
    f.Start();
    f.mDriver->SetFanSpeedPercent(UBYTE(percent));
    QCOMPARE(int(f.mDriver->GetFanByte()), byte);
    QCOMPARE(logger.Contains("Expansion module minimum fan speed is 30%"), traced);
}

void tst_AECModule::bootTimeouts()
{
    cRecordingLogger logger;
    sFixture f;
    f.mModule.mFlash[0x3FFFFF] = 253;
    // More polls than the test can use up, so the module stays not ready for all attempts.
    f.mModule.mNotReadyPolls = 1 << 30;
    // Each status poll of a module that never gets ready takes a second.
    f.mModule.mOnNotReady = [&f]() { f.mNow += 1.0; };
    f.Start();
    QCOMPARE(int(f.mDriver->GetState()), int(cAEC16ModuleDriver::STATE_FAILED));
    // The watchdog starts a new attempt after each timeout, and the fifth timeout ends in the
    // failed state with a single message.
    QCOMPARE(int(f.mDriver->GetBootTimeouts()), 5);
    QCOMPARE(int(f.mDriver->GetBootAttempts()), 5);
    QCOMPARE(logger.Count("Expansion module boot failed after 5 attempts"), 1);
    // Every new attempt starts the boot over.
    QCOMPARE(f.mModule.mControlCodes.count(1), 5);
    // About 70 polls per attempt.
    QVERIFY(f.mNow - 1000.0 >= 5 * 70.0);
    // The clock moves only in the poll callback, one second per poll, so five attempts have to
    // take between 350 and 360 seconds of test time.
    QVERIFY(f.mNow - 1000.0 <= 5 * 72.0);
}

void tst_AECModule::controlBusFrames()
{
    cRecordingLogger logger;
    cFakeUSBDevice device;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    const UBYTE prefix = 1;
    cFPGASystemControl control(2, &manager, 44, 2, 1, &prefix);
    device.ClearPackets();
    cFPGASPISlaveDriver* slave = control.GetSlave();
    const FPGAControlBus::sDataWord words[2] = {{0x1122}, {0x3344}};
    QVERIFY(slave->BurstWrite(0x0102, 2, 2, words));
    const FPGAControlBus::sAddressDataPair pairs[1] = {{0x0A0B, {0xCCDDEE}}};
    QVERIFY(slave->PatternWrite(1, 3, pairs));
    // Zero bytes per word is refused before anything is sent, which is why only two packets are
    // counted below.
    QVERIFY(!slave->BurstWrite(0, 1, 0, words));
    QVERIFY(logger.Contains("BytesPerWord must be at least 1."));
    const QList<QByteArray> p = device.Packets();
    QCOMPARE(p.size(), 2);
    // Header: 2 x 32 + (w - 1) x 4 + kind.
    QCOMPARE(p[0].mid(10), Bytes({1, 0x45, 0, 0x01, 0x02, 0x11, 0x22, 0x33, 0x44}));
    QCOMPARE(p[0].mid(8, 2), Bytes({0x19, 0x00}));
    // The header for three-byte words is 64 + 2 x 4 + 3 = 0x4B. The address 0x0A0B and the low
    // three bytes of the value follow, high byte first.
    QCOMPARE(p[1].mid(10), Bytes({1, 0x4B, 0, 0x0A, 0x0B, 0xCC, 0xDD, 0xEE}));
    // A burst read of one 4-byte word: 14 bytes out; the word after 6 + 3.
    device.ClearPackets();
    // 15 bytes, one for the prefix and 14 for the frame. The nines mark the three bytes before the
    // word, and the last byte comes after it; neither may end up in the result.
    device.QueueReply(2, Bytes({0xEE, 0, 0, 0, 0, 0, 0, 9, 9, 9, 0xDE, 0xAD, 0xBE, 0xEF, 0}));
    QCOMPARE(control.ReadGPIO(), ULONG(0xDEADBEEF));
    QCOMPARE(device.Packets().first().size(), 10 + 1 + 14);
    // A read has kind 0, so the header for four-byte words is 64 + 3 x 4 = 0x4C, followed by
    // address 0.
    QCOMPARE(device.Packets().first().mid(10, 5), Bytes({1, 0x4C, 0, 0, 0}));
}

ZRM_TEST_GUILESS_MAIN(tst_AECModule)

} // namespace ZRM_TOPIC

#include "tst_aecmodule.moc"
