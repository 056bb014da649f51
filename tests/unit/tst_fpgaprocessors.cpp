// FPGA processor models, the mix matrix and the mixer drivers' words, as
// they reach the device (fake device, decoded command batches).
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cFPGAMixProc.h"
#include "audio/cFPGAMixer.h"
#include "audio/cFPGAMonitorProc.h"
#include "audio/cMixerDriver.h"
#include "audio/cUSBManager.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "processing/cCoeffLookup.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace ZRM_TOPIC
{

namespace {

// Members are built in declaration order, and each takes a pointer to the one before, so the order
// must stay. The constructor drops packets already sent, so the first Writes() starts with the
// object under test.
struct sFixture {
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    cUSBDriverFDSP mDriver{&mManager};
    sFixture() { mDevice.ClearPackets(); }
    // Sends what is queued and returns the words written since the last call.
    std::vector<sFDSPWrite> Writes()
    {
        // USBStart() has to run before the packets are read, as it sends the queue. Clearing
        // afterwards is what limits the next call to new words.
        mDriver.USBStart();
        std::vector<sFDSPWrite> w = DecodeFDSPBatches(mDevice.Packets());
        mDevice.ClearPackets();
        return w;
    }
};

// Keeps order and duplicates, so comparing the result with == also fails on a reordered, extra or
// missing write.
std::vector<int> Addresses(const std::vector<sFDSPWrite>& writes)
{
    std::vector<int> out;
    for (const sFDSPWrite& w : writes)
        out.push_back(w.mAddress);
    return out;
}

// The first write to the address wins. A missing write gives 0xDEADBEEF rather than 0, so a test
// that expects 0 still proves that the word was sent.
ULONG WordAt(const std::vector<sFDSPWrite>& writes, int address)
{
    for (const sFDSPWrite& w : writes)
        if (w.mAddress == address)
            return w.mWord;
    return 0xDEADBEEF;
}

std::vector<int> Constants(std::initializer_list<int> indices)
{
    std::vector<int> out;
    for (int i : indices)
        out.push_back(0xE000 + i);
    return out;
}

// Reads the word as signed with 28 fractional bits: 0xF0000000 is -2^28 as SLONG and gives -1.0.
// Without the SLONG cast it would come out as +15.
double Fixed(ULONG word)
{
    return double(SLONG(word)) / double(1 << 28);
}

} // namespace

class tst_FPGAProcessors : public QObject
{
    Q_OBJECT
private slots:
    void inputProcessorConstants();
    void mixAndMonitorProcessorConstants();
    void mathsTable_data();
    void mathsTable();
    void directOutSource_data();
    void directOutSource();
    void biquadAndFlags();
    void mixerLayoutAndProgram();
    void mixerCoefficientAddresses();
    void driverWords_data();
    void driverWords();
};

void tst_FPGAProcessors::inputProcessorConstants()
{
    sFixture f;
    cFPGAInputProc proc(&f.mDriver);
    const std::vector<sFDSPWrite> w = f.Writes();
    // The list is in write order, not index order. Together with the two loops below it makes 67
    // words: constants 0-17 and 27-43 plus the 32 table words. Constants 18-26 are not written by
    // the constructor.
    std::vector<int> expected = Constants({0, 1, 2, 8, 4, 5, 37, 38, 39, 40, 41, 42, 43, 27, 28, 29, 30, 31,
                                           32, 33, 34, 35, 36});
    for (int i = 0; i < 32; ++i)
        expected.push_back(0xE100 + i);
    for (int c : {3, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 7})
        expected.push_back(0xE000 + c);
    QVERIFY(Addresses(w) == expected);
    for (const sFDSPWrite& x : w)
        QCOMPARE(x.mProcessor, 1);
    QCOMPARE(WordAt(w, 0xE001), ULONG(0xF0000000));
    QCOMPARE(WordAt(w, 0xE00A), ULONG(0xFFE4BDA8));
    QCOMPARE(WordAt(w, 0xE007), ULONG(0x08802392));
    // 1 ms smoothing at 96 kHz, truncated.
    QCOMPARE(WordAt(w, 0xE025), ULONG(std::trunc((1.0 - std::exp(-1.0 / 96.0)) * 268435456.0)));
    // The fixed high-pass blocks DC, the low-pass passes it: b sums over
    // (1 - (-a1) - (-a2)) for words 27-31 (b2 b1 b0 -a2 -a1) and 32-36.
    const double hpB = Fixed(WordAt(w, 0xE01B)) + Fixed(WordAt(w, 0xE01C)) + Fixed(WordAt(w, 0xE01D));
    QVERIFY(std::fabs(hpB) < 1e-6);
    const double lpB = Fixed(WordAt(w, 0xE020)) + Fixed(WordAt(w, 0xE021)) + Fixed(WordAt(w, 0xE022));
    // The a coefficients are stored negated, hence the subtraction: 1 + a1 + a2 equals 1 - (-a1) -
    // (-a2). lpB / lpA is then the gain at DC, expected to be 1.
    const double lpA = 1.0 - Fixed(WordAt(w, 0xE023)) - Fixed(WordAt(w, 0xE024));
    QVERIFY(std::fabs(lpB / lpA - 1.0) < 1e-3);
    QVERIFY(Fixed(WordAt(w, 0xE01D)) > 0.99 && Fixed(WordAt(w, 0xE01D)) < 1.0); // b0 of 150 Hz
}

void tst_FPGAProcessors::mixAndMonitorProcessorConstants()
{
    sFixture f;
    cFPGAMixProc mix(&f.mDriver);
    std::vector<sFDSPWrite> w = f.Writes();
    std::vector<int> expected = Constants({0, 1, 2, 7, 4, 16});
    for (int i = 0; i < 32; ++i)
        expected.push_back(0xE100 + i);
    for (int c : {17, 18, 3, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 216, 217})
        expected.push_back(0xE000 + c);
    QVERIFY(Addresses(w) == expected);
    QCOMPARE(WordAt(w, 0xE000 + 217), ULONG(0x0000DA6E));

    // Shares the driver with mix, whose words were already drained above, so w now holds the
    // monitor's words alone.
    cFPGAMonitorProc monitor(&f.mDriver);
    w = f.Writes();
    QVERIFY(Addresses(w) == Constants({0, 3, 4, 1, 2, 6, 5, 8, 7}));
    QCOMPARE(WordAt(w, 0xE001), ULONG(0xC0000000));
    QCOMPARE(WordAt(w, 0xE007), ULONG(512));
    QCOMPARE(monitor.GetSigGenParameterList(2)->mAddresses[0], UWORD(0x5E + 512));
    // The sum is 256 for index 1, a base of 14, and 15 for band 3, which fits five words a band.
    // The 512 and 256 in the neighbouring checks likewise fit a stride of 256 per index.
    QCOMPARE(monitor.GetRTABandCoefBaseAddress(1, 3), UWORD(256 + 14 + 15));
    QCOMPARE(mix.GetCompressorParamAddressList(1)->mAddresses[17], UWORD(256 + 0xD0));
}

// Entries grow in proportion to i, and the low four bits are cleared only at the end: entry 16 is
// 0x0B172170, not the 0x0B172100 that 16 times the cut entry 1 would give.
void tst_FPGAProcessors::mathsTable_data()
{
    QTest::addColumn<int>("i");
    QTest::addColumn<uint>("word");
    QTest::newRow("0") << 0 << 0u;
    QTest::newRow("1") << 1 << 0x00B17210u;
    QTest::newRow("2") << 2 << 0x0162E420u;
    QTest::newRow("16") << 16 << 0x0B172170u;
    QTest::newRow("31") << 31 << 0x157CD0E0u;
}

void tst_FPGAProcessors::mathsTable()
{
    QFETCH(int, i);
    QFETCH(uint, word);
    sFixture f;
    cFPGAMixProc mix(&f.mDriver);
    QCOMPARE(WordAt(f.Writes(), 0xE100 + i), ULONG(word));
}

void tst_FPGAProcessors::directOutSource_data()
{
    QTest::addColumn<int>("point");
    QTest::addColumn<uint>("word");
    QTest::addColumn<bool>("unknown");
    const int points[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Runs parallel to points. Points 1, 7 and 8 all give word 0, but only 1 and 8 are logged as
    // unknown, so the word alone cannot tell a valid source from a bad one.
    const uint words[] = {96, 0, 352, 368, 912, 1184, 1200, 0, 0};
    for (int k = 0; k < 9; ++k)
        QTest::newRow(qPrintable(QString::number(points[k]))) << points[k] << words[k] << (k == 1 || k == 8);
}

void tst_FPGAProcessors::directOutSource()
{
    QFETCH(int, point);
    QFETCH(uint, word);
    QFETCH(bool, unknown);
    sFixture f;
    cFPGAInputProc proc(&f.mDriver);
    f.Writes();
    cRecordingLogger logger;
    proc.SetDirectOutSourcePoint(eInputChannelSourcePoint(point));
    // Exactly one word goes to constant 18 (0xE012) of processor 1, even for an unknown point,
    // which writes 0 instead of leaving the old source in place.
    QVERIFY(f.Writes() == (std::vector<sFDSPWrite>{{1, 0xE012, ULONG(word)}}));
    QCOMPARE(logger.Contains("Unknown Direct Output Source"), unknown);
}

void tst_FPGAProcessors::biquadAndFlags()
{
    sFixture f;
    cFPGAMixProc proc(&f.mDriver);
    f.Writes();
    // Each word loses its low four bits by cutting, not rounding: 0x7FFFFFF8 becomes 0x7FFFFFF0.
    // The first word alone then carries a 1 there, so 0x1234567E becomes 0x12345671. The five
    // words go to consecutive addresses.
    proc.WriteOneBiquad(0x0103, 0x1234567E, 0xFFFFFFFF, 0x0000000F, 0x80000001, 0x7FFFFFF8);
    QVERIFY(f.Writes() == (std::vector<sFDSPWrite>{{2, 0x0103, 0x12345671}, {2, 0x0104, 0xFFFFFFF0},
                                                    {2, 0x0105, 0}, {2, 0x0106, 0x80000000},
                                                    {2, 0x0107, 0x7FFFFFF0}}));
    // The bit number wraps at 32, so 33 sets bit 1 and the word becomes 2. Each call sends the
    // whole shadow word to 0xE080 + 5: setting bit 4 gives 0x12, clearing it gives 2 again.
    proc.SetFlagMemory(5, 33, true);
    proc.SetFlagMemory(5, 4, true);
    proc.SetFlagMemory(5, 4, false);
    QCOMPARE(proc.GetFlagShadow(5), ULONG(2));
    QVERIFY(f.Writes() == (std::vector<sFDSPWrite>{{2, 0xE085, 2}, {2, 0xE085, 0x12}, {2, 0xE085, 2}}));

    // Without a device the shadow still follows; nothing is written.
    cUSBManager noDevice(nullptr, "Version 1.1", nullptr);
    cUSBDriverFDSP driver(&noDevice);
    cFPGAInputProc offline(&driver);
    // Word 63 is the last one and bit 31 its top bit; word 64 below is only logged.
    offline.SetFlagMemory(63, 31, true);
    QCOMPARE(offline.GetFlagShadow(63), ULONG(0x80000000));
    cRecordingLogger logger;
    offline.SetFlagMemory(64, 0, true); // no such word
    QVERIFY(logger.Contains("does not exist"));
}

void tst_FPGAProcessors::mixerLayoutAndProgram()
{
    sFixture f;
    cFPGAMixer mixer(&f.mDriver);
    // Six mixes share a block: 63 = 10 * 6 + 3 gives block 10, lane 3, and mix 6 opens block 1 at
    // lane 0.
    QCOMPARE(int(mixer.GetBlockOfMix(63)), 10);
    QCOMPARE(int(mixer.GetLaneOfMix(63)), 3);
    QCOMPARE(int(mixer.GetBlockOfMix(6)), 1);
    QCOMPARE(int(mixer.GetLaneOfMix(6)), 0);
    // Fits four leading words per block plus one store word per mix: ten blocks of 4 + 6 and a
    // last one of 4 + 4 make 108.
    QCOMPARE(int(mixer.GetNumberOfProgramWords()), 108);
    const uint64_t* program = mixer.GetProgram();
    QCOMPARE(program[0], uint64_t(2));
    QCOMPARE(program[1], uint64_t(0x4005F1));
    QCOMPARE(program[2], uint64_t(0xB00101F9));
    QCOMPARE(program[3], uint64_t(3));
    QCOMPARE(program[4], uint64_t(4));                               // store mix 0, lane 0
    QCOMPARE(program[9], uint64_t(4 | (5 << 10) | (uint64_t(5) << 34))); // mix 5, lane 5
    QCOMPARE(program[107], uint64_t(4 | (63 << 10) | (uint64_t(3) << 34)));
    for (int i = 108; i < cFPGAMixer::PROGRAM_WORDS; ++i)
        QCOMPARE(program[i], uint64_t(0));
    // Construction cleared every matrix row: 704 + 704 + 16 rows of 6 lanes.
    const std::vector<sFDSPWrite> w = f.Writes();
    QCOMPARE(int(w.size()), (704 + 704 + 16) * 6);
    for (const sFDSPWrite& x : w)
        QVERIFY(x.mProcessor == 0 && x.mWord == 0);
}

void tst_FPGAProcessors::mixerCoefficientAddresses()
{
    sFixture f;
    cFPGAMixer mixer(&f.mDriver);
    f.Writes();
    // Address is row * 8 + lane. Mix 63 is block 10, lane 3, so the row is 10 * 64 + 5 = 645 and
    // the address 5163. The coefficient is sent times 16.
    mixer.SetInputMixCoefficient(5, 63, 0x00800000, INPUT_MIX_SEND_SOURCE_DIRECT);
    // Mix sends start at row 704: 704 + 1 * 64 + 2 = 770, lane 1. Their words also carry 3 in the
    // low bits.
    mixer.SetMixMixCoefficient(2, 7, 0x00800000, MIX_MIX_SEND_SOURCE_POST_PROCESSING);
    // Clears lane 2 in three rows, 1410, 1414 and 1418, one for each group of four rows from 1408
    // on.
    mixer.SetListenOff(2);
    mixer.SetListenOn(1, LISTEN_SOURCE_2);
    // Index 64 is out of range here and in the next call. Neither adds a word to the expected
    // list.
    mixer.SetInputMixCoefficient(0, 64, 1, INPUT_MIX_SEND_SOURCE_DIRECT);
    mixer.SetMixMixCoefficient(64, 0, 1, MIX_MIX_SEND_SOURCE_POST_PROCESSING);
    const std::vector<sFDSPWrite> expected = {
        {0, 5163, 0x08000000},        {0, 770 * 8 + 1, 0x08000003}, {0, 1410 * 8 + 2, 0},
        {0, 1414 * 8 + 2, 0},         {0, 1418 * 8 + 2, 0},         {0, 1417 * 8 + 1, 0x07FFFFFC}};
    QVERIFY(f.Writes() == expected);
}

void tst_FPGAProcessors::driverWords_data()
{
    QTest::addColumn<int>("gain");
    QTest::addColumn<uint>("inputWord");
    QTest::addColumn<uint>("mixWord");
    // The coefficient is handed over shifted right by 4 and sent times 16, so the expected word
    // has its low four bits cleared.
    const ULONG atCut = (COEFF_LOOKUP.GetCoeffS4d27(-26603) >> 4) * 16;
    QTest::newRow("off") << int(GAIN_OFF) << 0u << 3u;
    QTest::newRow("-26604") << -26604 << 0u << 3u;
    QTest::newRow("-26603") << -26603 << uint(atCut) << uint(atCut + 3);
    QTest::newRow("0 dB") << 0 << 0x08000000u << 0x08000003u;
}

void tst_FPGAProcessors::driverWords()
{
    QFETCH(int, gain);
    QFETCH(uint, inputWord);
    QFETCH(uint, mixWord);
    // Guards the computed row: if the table gave 0 at -26603, the rows on either side of the cut
    // would no longer differ.
    QVERIFY(inputWord != 0 || gain < -26603);
    sFixture f;
    cFPGAMixer mixer(&f.mDriver);
    cRegistryScope scope;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 1 << 16, true, true);
    cMixerConfiguration configuration;
    cMixMixerDriver mixMixer(storage, &mixer, configuration);
    // Drains the words that clear the matrix during construction, so that the single gain word can
    // be compared exactly.
    f.Writes();
    mixMixer.SetMatrixGain(0, 0, GAIN(gain));
    QVERIFY(f.Writes() == (std::vector<sFDSPWrite>{{0, 704 * 8, ULONG(mixWord)}}));
    QCOMPARE(MatrixCoefficient(GAIN(gain)) * 16, ULONG(inputWord));
}

ZRM_TEST_GUILESS_MAIN(tst_FPGAProcessors)

} // namespace ZRM_TOPIC

#include "tst_fpgaprocessors.moc"
