// "Signal Generator %02d" and its driver: defaults, click-free switching by
// ticks, the level offset and its off handling, coefficient sets, status
// blobs, relaying, payload checks and the eight object names.
#include "ProcessingTestSupport.h"
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "ParameterEncodings.h"
#include "audio/cFPGAMonitorProc.h"
#include "audio/cSignalGeneratorDriver.h"
#include "audio/cSignalGeneratorManager.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "processing/cCoeffLookup.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace ZRM_TOPIC
{

namespace {

// Generator 0's coefficient addresses in the monitor processor.
constexpr UWORD OSC_COEF = 0x5E;
constexpr UWORD OSC_TAP = 0x5F;
constexpr UWORD OSC_GAIN = 0x00;
// Each section takes five consecutive addresses: 0x02 to 0x06 for the first, 0x07 to 0x0B for the
// second.
constexpr UWORD BIQUAD_1 = 0x02;
constexpr UWORD BIQUAD_2 = 0x07;
constexpr UWORD NOISE_GAIN = 0x01;

// The low four bits of a word do not carry coefficient value in these comparisons, so expected
// words are masked first. For example 0x0B780227 becomes 0x0B780220. FilterWrites then puts its
// section mark into the freed bits.
ULONG Cleared(ULONG w)
{
    return w & ~0xFu;
}

// Member order matters: members are destroyed in reverse, so the generator goes before the
// monitor, driver, storage and registry scope it was built on. Keep mGenerator last and mScope
// first.
struct sFixture {
    cRegistryScope mScope;
    QTemporaryDir mDir;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    cUSBDriverFDSP mDriver{&mManager};
    cFPGAMonitorProc mMonitor{&mDriver};
    cProbeObject mApp{"app", 8};
    cProbeObject mOther{"other", 8};
    std::unique_ptr<cSignalGeneratorDriver> mGenerator;

    // The writes of the first construction are left unread, so a test can inspect them with
    // Writes() or drop them with Settle().
    sFixture() { Build(true); }
    // A fresh unit (clear) or the same storage after a restart.
    void Build(bool clear)
    {
        // The old driver was constructed on the old storage, so it has to go before the storage
        // does.
        mGenerator.reset();
        mStorage.reset();
        mStorage.reset(new cNonVolatileStorageManager(mDir.filePath("nv"), 1 << 16, clear, true));
        // Drops whatever the previous generator wrote, so the next call of Writes() returns only
        // what the new one writes.
        Writes();
        mGenerator.reset(new cSignalGeneratorDriver(&mMonitor, *mStorage, 0));
    }
    cSignalGeneratorManager& Gen() { return *mGenerator->GetManager(); }
    std::vector<sFDSPWrite> Writes()
    {
        // Starting the USB driver comes before reading the packets, and the packets are cleared
        // afterwards. Each call therefore returns just the writes made since the previous call.
        mDriver.USBStart();
        std::vector<sFDSPWrite> w = DecodeFDSPBatches(mDevice.Packets());
        mDevice.ClearPackets();
        return w;
    }
    // Runs n ticks; the writes they made.
    std::vector<sFDSPWrite> Ticks(int n)
    {
        // Clears earlier writes first; otherwise those of a preceding Send would be counted as
        // made by the ticks.
        Writes();
        for (int i = 0; i < n; ++i)
            Gen().ActionTick();
        return Writes();
    }
    // Ends a switch in progress and forgets its writes.
    void Settle()
    {
        // A switch takes nineteen ticks: coefficients on the tenth, gains on the nineteenth.
        // Ticks() collects the writes and the result is ignored, which is what forgets them.
        Ticks(19);
        QVERIFY(!Gen().IsSwitching());
    }
    // Messages go out in the name of mApp. Since a sender is not echoed, tests that watch relaying
    // subscribe mOther instead.
    void Send(UWORD method, const QByteArray& payload) { SendTo(Gen(), mApp, method, payload); }
};

sFDSPWrite W(UWORD address, ULONG word)
{
    return {FDSP_MONITOR_PROCESSOR, address, word};
}

// The generator writes both gains together, oscillator first, even when just one of them is
// non-zero. The tests compare whole lists, so this order is part of what they check.
std::vector<sFDSPWrite> GainWrites(ULONG oscillator, ULONG noise)
{
    return {W(OSC_GAIN, Cleared(oscillator)), W(NOISE_GAIN, Cleared(noise))};
}

// The two sections as written: first word marked as a section start.
std::vector<sFDSPWrite> FilterWrites(const ULONG (&w)[10])
{
    // The array reference accepts exactly ten words: w[0] to w[4] for the first section, w[5] to
    // w[9] for the second. With ZEROS the result is 1 at 0x02 and 0x07 and 0 at the other eight
    // addresses.
    std::vector<sFDSPWrite> out;
    for (int i = 0; i < 5; ++i)
        out.push_back(W(UWORD(BIQUAD_1 + i), i == 0 ? (Cleared(w[i]) | 1) : Cleared(w[i])));
    for (int i = 0; i < 5; ++i)
        out.push_back(W(UWORD(BIQUAD_2 + i), i == 0 ? (Cleared(w[5 + i]) | 1) : Cleared(w[5 + i])));
    return out;
}

std::vector<sFDSPWrite> Concat(std::vector<sFDSPWrite> a, const std::vector<sFDSPWrite>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The oscillator words of the sine design, in range.
std::vector<sFDSPWrite> OscWrites(UWORD frequencyWord)
{
    // The words are fixed point with 1.0 at 2^30, so values must stay below 2.0 to fit a signed
    // 32-bit word. At 24000 Hz, a quarter of the sample rate, the cosine term is 0 and the tap is
    // 0x40000000. The tap is expected before the coefficient.
    const double f = UWORDToFreq(frequencyWord);
    const double pi = 3.14159265358979323846;
    const auto coef = ULONG(SLONG(2 * std::cos(2 * pi * f / 96000) * 1073741824.0));
    const auto tap = ULONG(SLONG(std::sin(2 * pi * f / 96000) * 1073741824.0));
    return {W(OSC_TAP, Cleared(tap)), W(OSC_COEF, Cleared(coef))};
}

const ULONG ZEROS[10] = {};

// Subscribes probe to parameter method of object and asks for its value
// (a link with sync).
void SubscribeSynced(cNetObject& object, cProbeObject& probe, UWORD method)
{
    // The last argument of 1 requests the current value along with the link. Polling delivers the
    // answer before this returns, so callers can read the probe straight away.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, object.GetHandle(), 0, probe.GetHandle(), method,
                                method, 0, 1));
}

} // namespace

class tst_SignalGenerator : public QObject
{
    Q_OBJECT
private slots:
    void freshUnit();
    void restartKeepsSettings();
    void typeChangeSwitchesOnTenthAndNineteenthTick();
    void sineFrequencyReloadsAtOnce();
    void unknownTypeLoadsNothing();
    void level_data();
    void level();
    void muteAndRelay();
    void noiseWords_data();
    void noiseWords();
    void frequencyAboveHalfSampleRate();
    void statusSet();
    void statusRefused_data();
    void statusRefused();
    void shortPayloadsIgnored_data();
    void shortPayloadsIgnored();
    void eightGenerators();
};

void tst_SignalGenerator::freshUnit()
{
    // The test follows one start from construction to rest without sending a setting, so each
    // value seen is a default.
    sFixture f;
    // At once: both gains and both sections to zero.
    QCOMPARE(f.Writes(), Concat(GainWrites(0, 0), FilterWrites(ZEROS)));
    // The blob is version, type, frequency word, stored level and mute, high bytes first. 0x7A11
    // is 31249, and 0xE200 is -7680, or -30 dB at 256 steps per dB.
    QCOMPARE(StatusOf(f.Gen(), f.mApp), Bytes({0x01, 0x00, 0x7A, 0x11, 0xE2, 0x00, 0x00}));
    SubscribeSynced(f.Gen(), f.mApp, 0x1002);
    // A reported level is the stored one plus 7690 plus 0x8000: -7680 + 7690 + 0x8000 = 0x800A.
    QCOMPARE(Received(f.mApp, 0x1002), QList<QByteArray>{Word(0x800A)});

    // The 440.03 Hz sine on the 10th tick, -30 dB at the oscillator on the 19th.
    QVERIFY(f.Ticks(9).empty());
    // Asking for nine silent ticks and then a single one pins the load to exactly the tenth tick.
    QCOMPARE(f.Ticks(1), OscWrites(31249));
    QVERIFY(f.Ticks(8).empty());
    QCOMPARE(f.Ticks(1), GainWrites(COEFF_LOOKUP.GetCoeffS1d23(-7680), 0));
    QVERIFY(!f.Gen().IsSwitching());
    QVERIFY(f.Ticks(40).empty());
}

void tst_SignalGenerator::restartKeepsSettings()
{
    sFixture f;
    f.Settle();
    // Type, frequency, level and mute are all moved off their defaults, so the match after the
    // restart cannot come from default values.
    f.Send(0x1000, Byte(3));
    f.Send(0x1001, Word(40000));
    f.Send(0x1002, Word(0x8000 + 256));
    f.Send(0x1003, Byte(1));
    const QByteArray before = StatusOf(f.Gen(), f.mApp);
    // The level word 0x8000 + 256 is stored as 256 - 7690 = -7434, which is 0xE2F6; 40000 is
    // 0x9C40.
    QCOMPARE(before, Bytes({0x01, 0x03, 0x9C, 0x40, 0xE2, 0xF6, 0x01}));
    // Reopens the same storage file without clearing it, with a newly constructed driver.
    f.Build(false);
    QCOMPARE(StatusOf(f.Gen(), f.mApp), before);
}

void tst_SignalGenerator::typeChangeSwitchesOnTenthAndNineteenthTick()
{
    sFixture f;
    f.Settle();
    // Subscribed through the second probe, because the sender would not be told of its own change.
    Subscribe(f.Gen(), f.mOther, 0x1000);
    f.mOther.mReceived.clear();

    f.Send(0x1000, Byte(1));
    QCOMPARE(Received(f.mOther, 0x1000), QList<QByteArray>{Byte(1)});
    // The outputs are silenced and the sections zeroed as soon as the type arrives, before any
    // tick; the new sound is built up from there.
    QCOMPARE(f.Writes(), Concat(GainWrites(0, 0), FilterWrites(ZEROS)));

    QVERIFY(f.Ticks(5).empty());
    // A level change while switching is stored, not written.
    f.Send(0x1002, Word(0x8000 - 256));
    QVERIFY(f.Writes().empty());
    QCOMPARE(int(f.Gen().GetStoredLevel()), -256 - 7690);

    // Five ticks before the level message and four after it make nine, so the next one is the
    // tenth: the message must not restart the count.
    QVERIFY(f.Ticks(4).empty());
    ULONG white[10];
    cSignalGeneratorManager::FillCoeffsWhiteNoise(white);
    QCOMPARE(f.Ticks(1), FilterWrites(white));
    QVERIFY(f.Ticks(8).empty());
    // Noise: the gain goes to the noise stage, the oscillator stays silent.
    QCOMPARE(f.Ticks(1), GainWrites(0, COEFF_LOOKUP.GetCoeffS1d23(-256 - 7690)));
    QVERIFY(f.Ticks(30).empty());
}

void tst_SignalGenerator::sineFrequencyReloadsAtOnce()
{
    sFixture f;
    f.Settle();
    f.Send(0x1001, Word(10699));
    // With the sine running, a new frequency replaces the two oscillator words alone: no muting,
    // no gain writes and no ticks to wait for.
    QCOMPARE(f.Writes(), OscWrites(10699));
    QVERIFY(!f.Gen().IsSwitching());
    QVERIFY(f.Ticks(20).empty());
}

void tst_SignalGenerator::unknownTypeLoadsNothing()
{
    sFixture f;
    f.Settle();
    // The logger has to exist before the ticks, since the unknown type is reported while they run.
    cRecordingLogger logger;
    f.Send(0x1000, Byte(7));
    QCOMPARE(f.Writes(), Concat(GainWrites(0, 0), FilterWrites(ZEROS)));
    // The tenth tick is where coefficients would be loaded. With no design for type 7, the
    // sections keep the zeros written at the start of the switch.
    QVERIFY(f.Ticks(10).empty());
    QVERIFY(logger.Contains("Unknown SignalType = 7"));
    // The gain still goes to the noise stage.
    QCOMPARE(f.Ticks(9), GainWrites(0, COEFF_LOOKUP.GetCoeffS1d23(-7680)));
    // The type is stored as received, even though nothing can be designed for it.
    QCOMPARE(StatusOf(f.Gen(), f.mApp).at(1), char(7));
}

void tst_SignalGenerator::level_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("reported");

    // The stored level is the word minus 0x8000 minus 7690, in steps of 1/256 dB. For +18 dB,
    // 0x9200 - 0x8000 = 4608 = 18 * 256, stored as -3082.
    QTest::newRow("0 dB reported") << 0x8000 << -7690 << 0x8000;
    QTest::newRow("+18 dB") << 0x9200 << 4608 - 7690 << 0x9200;
    QTest::newRow("-72 dB") << 0x3800 << -18432 - 7690 << 0x3800;
    QTest::newRow("off") << 0 << int(GAIN_OFF) << 0;
    // 2 - 0x8000 - 7690 would wrap round to about +98 dB in 16 bits.
    QTest::newRow("low word 2 is off") << 2 << int(GAIN_OFF) << 0;
    // 7692 - 32768 - 7690 = -32766, which still fits a signed 16-bit level, so the word is kept
    // and reported unchanged.
    QTest::newRow("lowest not off") << 7692 << 7692 - 0x8000 - 7690 << 7692;
    QTest::newRow("top word") << 0xFFFF << 32767 - 7690 << 0xFFFF;
}

void tst_SignalGenerator::level()
{
    QFETCH(int, word);
    QFETCH(int, stored);
    QFETCH(int, reported);
    sFixture f;
    f.Settle();
    f.Send(0x1002, Word(word));
    QCOMPARE(int(f.Gen().GetStoredLevel()), stored);
    // Off has no place in the gain table here: the expected gain word is plain zero.
    const ULONG g = stored == GAIN_OFF ? 0 : COEFF_LOOKUP.GetCoeffS1d23(SWORD(stored));
    QCOMPARE(f.Writes(), GainWrites(g, 0));
    // Linked only after the change, so the probe holds just the answer to the sync and not a
    // relayed copy. An off level answers 0, whatever low word was sent.
    SubscribeSynced(f.Gen(), f.mOther, 0x1002);
    QCOMPARE(Received(f.mOther, 0x1002), QList<QByteArray>{Word(reported)});
    // The blob carries the stored level, not the reported one: for the 0 dB row that is -7690, or
    // 0xE1F6.
    QCOMPARE(StatusOf(f.Gen(), f.mApp).mid(4, 2), Word(stored));
}

void tst_SignalGenerator::muteAndRelay()
{
    sFixture f;
    f.Settle();
    for (UWORD m : {0x1000, 0x1001, 0x1002, 0x1003})
        Subscribe(f.Gen(), f.mOther, m);
    // The sender subscribes too, so that its silence at the end shows suppressed echoes and not a
    // missing link.
    Subscribe(f.Gen(), f.mApp, 0x1003);
    f.mOther.mReceived.clear();
    f.mApp.mReceived.clear();

    f.Send(0x1003, Byte(1));
    QCOMPARE(f.Writes(), GainWrites(0, 0));
    f.Send(0x1003, Byte(0));
    // Muting leaves the stored level alone, so unmuting brings back the same -30 dB gain, at once
    // and without a switch.
    QCOMPARE(f.Writes(), GainWrites(COEFF_LOOKUP.GetCoeffS1d23(-7680), 0));
    f.Send(0x1001, Word(20000));
    f.Send(0x1002, Word(0x7000));
    QCOMPARE(ReceivedMethods(f.mOther), (QList<int>{0x1003, 0x1003, 0x1001, 0x1002}));
    // The sender hears nothing back.
    QVERIFY(f.mApp.mReceived.empty());
}

void tst_SignalGenerator::noiseWords_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<uint>>("words");
    // At index 2 of each section, 0x40000000 is 1.0 and 0x04000000 is 1/16, so white noise passes
    // unfiltered at a sixteenth of full scale. The band-pass design uses the same sixteenth as its
    // 0.0625.
    QTest::newRow("white") << 1
                           << QList<uint>{0, 0, 0x40000000, 0, 0, 0, 0, 0x04000000, 0, 0};
    QTest::newRow("pink") << 2
                          << QList<uint>{0xFF7FA845, 0x00582386, 0x00D87BBF, 0x0B780227, 0x346F189C,
                                         0x2550E240, 0xB3816B08, 0x272FBB4F, 0xFC9030E4, 0x076DC900};
}

void tst_SignalGenerator::noiseWords()
{
    QFETCH(int, type);
    QFETCH(QList<uint>, words);
    sFixture f;
    f.Settle();
    f.Send(0x1000, Byte(type));
    ULONG expected[10];
    // Copied into a plain array because FilterWrites takes a reference to exactly ten words.
    for (int i = 0; i < 10; ++i)
        expected[i] = words[i];
    // These ticks also discard the zeroing writes made when the type arrived, leaving the tenth
    // tick's load alone to compare.
    f.Ticks(9);
    QCOMPARE(f.Ticks(1), FilterWrites(expected));
}

void tst_SignalGenerator::frequencyAboveHalfSampleRate()
{
    sFixture f;
    f.Settle();
    // Band pass at 1 kHz: the design as written.
    const UWORD oneKHz = FreqToUWORD(1000.0);
    // Set while the sine is still selected, so this reloads the oscillator only. The switch, and
    // with it the tick count, begins with the type.
    f.Send(0x1001, Word(oneKHz));
    f.Send(0x1000, Byte(3));
    f.Ticks(9);
    {
        const double pi = 3.14159265358979323846;
        const double fr = UWORDToFreq(oneKHz);
        const double w = 2 * pi * fr;
        // The tangent matches the analogue design to the digital one at the centre frequency. It
        // turns negative above 48 kHz, which is why higher frequency words need a limit.
        const double k = w / std::tan(pi * fr / 96000);
        const double c = 0.22936 * w * k;
        const double d = 1 / (w * w + k * k + c);
        // The gain falls with the square root of the frequency: about 0.176 at 1 kHz and 0.557 at
        // 100 Hz.
        const double g = 0.0625 * std::pow(10.0, 1.95 - 0.5 * std::log10(fr));
        // The 127 is added after truncation and before the low bits are cleared, so a coefficient
        // computed as zero is written as 0x70. The literal 127 at index 1 stands for that case,
        // while the plain zeros stay zero.
        const auto x = [](double v) { return ULONG(SLONG(v * 1073741824.0) + 127); };
        const ULONG bp[10] = {x(-c * d), 127, x(c * d), x(-(k * k - c + w * w) * d), x(-(2 * w * w - 2 * k * k) * d),
                              0, 0, x(g), 0, 0};
        QCOMPARE(f.Ticks(1), FilterWrites(bp));
    }
    f.Settle();

    // The top frequency word (about 76 kHz) designs at 0.45 fs: finite,
    // unsaturated words and a stable section.
    f.Send(0x1001, Word(0xFFFF));
    // Band-pass noise, like the sine, reloads at once on a new frequency, so no ticks are run
    // here.
    const std::vector<sFDSPWrite> top = f.Writes();
    ULONG clamped[10];
    cSignalGeneratorManager::FillCoeffsBandPassNoise(43200.0, clamped);
    QCOMPARE(top, FilterWrites(clamped));
    // Read as unsigned, the highest positive and lowest negative words lie next to each other, so
    // one excluded range from 0x7FFFFFF0 to 0x8000000F catches saturation at both ends. The
    // section mark in the low bits does not disturb it.
    for (const sFDSPWrite& w : top)
        QVERIFY(w.mWord < 0x7FFFFFF0u || w.mWord > 0x8000000Fu);
    // Up to its sign this is the product of the section's two poles; its magnitude must stay below
    // 1 for both to lie inside the unit circle.
    const double feedback2 = double(SLONG(clamped[3])) / 1073741824.0;
    QVERIFY(std::fabs(feedback2) < 1.0);

    // The sine at the same word: the oscillator of 0.45 fs.
    f.Send(0x1000, Byte(0));
    f.Ticks(9);
    QCOMPARE(f.Ticks(1), (std::vector<sFDSPWrite>{W(OSC_TAP, Cleared(cSignalGeneratorManager::OscTapInit(43200.0))),
                                                   W(OSC_COEF, Cleared(cSignalGeneratorManager::OscCoef(43200.0)))}));
    // Twice the cosine at 0.45 of the sample rate is about -1.902, well inside the signed range,
    // so a word at the positive limit would mean a wrong design.
    QVERIFY(cSignalGeneratorManager::OscCoef(43200.0) != 0x7FFFFFFFu);
}

void tst_SignalGenerator::statusSet()
{
    sFixture f;
    f.Settle();
    for (UWORD m : {0x1000, 0x1001, 0x1002, 0x1003})
        Subscribe(f.Gen(), f.mOther, m);
    f.mOther.mReceived.clear();

    // The second pass sends the blob that is already in force. It must still relay all four
    // parameters and start a new switch.
    for (UWORD method : {UWORD(M_ALL_SET_CURRENT_STORE), UWORD(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED)}) {
        f.mOther.mReceived.clear();
        f.Send(method, Bytes({0x01, 0x02, 0x50, 0x00, 0xF0, 0x00, 0x00}));
        QCOMPARE(ReceivedMethods(f.mOther), (QList<int>{0x1000, 0x1001, 0x1002, 0x1003}));
        // 0xF000 is -4096, or -16 dB, so subscribers are told 0x8000 - 4096 + 7690 = 0x8E0A.
        QCOMPARE(Received(f.mOther, 0x1002), QList<QByteArray>{Word(0x8000 - 4096 + 7690)});
        QCOMPARE(f.Writes(), Concat(GainWrites(0, 0), FilterWrites(ZEROS)));
        QVERIFY(f.Gen().IsSwitching());
        // Runs past the coefficient load on the tenth tick. The following tick ends the switch, so
        // the next pass starts from rest.
        f.Ticks(18);
        QCOMPARE(f.Ticks(1), GainWrites(0, COEFF_LOOKUP.GetCoeffS1d23(-4096)));
    }
}

void tst_SignalGenerator::statusRefused_data()
{
    QTest::addColumn<QByteArray>("blob");
    // Type, frequency, level and mute in these blobs differ from the defaults, so a blob applied
    // even in part would show in the status.
    QTest::newRow("version 2") << Bytes({0x02, 0x01, 0x50, 0x00, 0xF0, 0x00, 0x01});
    QTest::newRow("version 0") << Bytes({0x00, 0x01, 0x50, 0x00, 0xF0, 0x00, 0x01});
    QTest::newRow("six bytes") << Bytes({0x01, 0x01, 0x50, 0x00, 0xF0, 0x00});
    QTest::newRow("empty") << QByteArray();
}

void tst_SignalGenerator::statusRefused()
{
    QFETCH(QByteArray, blob);
    sFixture f;
    f.Settle();
    Subscribe(f.Gen(), f.mOther, 0x1000);
    f.mOther.mReceived.clear();
    const QByteArray before = StatusOf(f.Gen(), f.mApp);
    f.Send(M_ALL_SET_CURRENT_STORE, blob);
    QCOMPARE(StatusOf(f.Gen(), f.mApp), before);
    // Refusal has to come before any effect: no writes, no switch begun and nothing relayed.
    QVERIFY(f.Writes().empty());
    QVERIFY(!f.Gen().IsSwitching());
    QVERIFY(f.mOther.mReceived.empty());
}

void tst_SignalGenerator::shortPayloadsIgnored_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("type empty") << 0x1000 << QByteArray();
    // A two-byte parameter with one byte present must be dropped whole, not completed with a zero
    // byte.
    QTest::newRow("frequency 1 byte") << 0x1001 << Byte(0x40);
    QTest::newRow("level 1 byte") << 0x1002 << Byte(0x80);
    QTest::newRow("mute empty") << 0x1003 << QByteArray();
}

void tst_SignalGenerator::shortPayloadsIgnored()
{
    QFETCH(int, method);
    QFETCH(QByteArray, payload);
    sFixture f;
    f.Settle();
    Subscribe(f.Gen(), f.mOther, UWORD(method));
    f.mOther.mReceived.clear();
    const QByteArray before = StatusOf(f.Gen(), f.mApp);
    f.Send(UWORD(method), payload);
    QCOMPARE(StatusOf(f.Gen(), f.mApp), before);
    QVERIFY(f.Writes().empty());
    QVERIFY(f.mOther.mReceived.empty());
}

void tst_SignalGenerator::eightGenerators()
{
    // Builds its own parts because sFixture holds a single generator. The vector is declared last,
    // so the generators are destroyed before the monitor and the storage they share.
    cRegistryScope scope;
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 1 << 16, true, true);
    cFakeUSBDevice device;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    cUSBDriverFDSP driver(&manager);
    cFPGAMonitorProc monitor(&driver);
    std::vector<std::unique_ptr<cSignalGeneratorDriver>> generators;
    for (int n = 0; n < 8; ++n)
        generators.emplace_back(new cSignalGeneratorDriver(&monitor, storage, UBYTE(n)));
    for (int n = 1; n <= 8; ++n) {
        // Names count from 01 while constructor numbers count from 0, hence generators[n - 1]. The
        // width of 2 with a zero fill gives "01", not "1".
        const QByteArray name = QString("Signal Generator %1").arg(n, 2, 10, QChar('0')).toLatin1();
        QCOMPARE(gRegistryRouter->FindObjectByName(name.constData()), generators[n - 1]->GetManager());
    }
    QVERIFY(!gRegistryRouter->FindObjectByName("Signal Generator 09"));
    // Generator 7's oscillator gain lies in its own unit.
    QCOMPARE(generators[7]->GetAddress(cSignalGeneratorDriver::OSCILLATOR_GAIN), UWORD(7 * 256));
}

ZRM_TEST_GUILESS_MAIN(tst_SignalGenerator)

} // namespace ZRM_TOPIC

#include "tst_signalgenerator.moc"
