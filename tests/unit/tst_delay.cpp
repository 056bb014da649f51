// The delay line (configuration, channel addresses, amounts), a channel's
// delay with its change timing, bypass, status and recall, the delay
// intermediate's links and "Delay Settings".
#include "ProcessingTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cUSBDriverFDSP.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "processing/cDelay.h"
#include "processing/cDelayDriver.h"
#include "processing/cDelayIntermediate.h"
#include "processing/cDelaySettings.h"
#include "processing/cFPGADelayUnit.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {

// Keeps what the delay asks of its driver, one entry per call, and writes
// through the real input driver.
class cJournalDelayDriver : public cInputDelayDriver
{
public:
    using cInputDelayDriver::cInputDelayDriver;
    ~cJournalDelayDriver() override = default;
    // Mute and unmute stop at the journal, while SetDelay() below also goes on to the base class.
    // Written() can therefore show the delay words, but a mute is seen in mJournal alone.
    void MuteDelay(SWORD level) override { mJournal << QString("mute %1").arg(level); }
    void UnMuteDelay() override { mJournal << "unmute"; }
    void SetDelay(UWORD samples) override
    {
        mJournal << QString("set %1").arg(samples);
        cInputDelayDriver::SetDelay(samples);
    }
    QStringList mJournal;
};

bool IsReadBack(const QByteArray& p)
{
    // The length test has to come first, because the later terms index up to byte 10 and a shorter
    // packet would be read past its end.
    return p.size() > 11 && p[2] == 0x02 && p[8] == 0 && UBYTE(p[10]) == 0x54;
}

// Read-back answers of a delay line holding the blank images.
QByteArray BlankReadBack(const QByteArray& p)
{
    // The answer's length follows from the request, which has 16 bytes of overhead and 9 per
    // group: a 34-byte packet holds (34 - 16) / 9 = 2 groups and gets 9 * 2 + 2 = 20 zero bytes.
    // Other packets get an empty array.
    return IsReadBack(p) ? QByteArray(9 * ((p.size() - 16) / 9) + 2, 0) : QByteArray();
}

// The order of the members matters. The storage takes its path from mDir, and each part of the USB
// chain points at the one declared before it, so construction runs from device to delay driver and
// destruction runs the other way. The registry scope comes first and so outlives the named blocks.
struct sFixture {
    cRegistryScope mScope{true};
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 1 << 16, true, true};
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    cUSBDriverFDSP mDriver{&mManager};
    std::unique_ptr<cFPGADelayUnit> mDelayUnit;
    std::unique_ptr<cJournalDelayDriver> mDelayDriver;
    cProbeObject mApp{"app"};
    cProbeObject mSubscriber{"subscriber"};

    explicit sFixture(UBYTE channel = 5)
    {
        // The responder has to be in place before the delay unit is made, because that constructor
        // already configures the line and compares what it reads back.
        mDevice.mResponder = BlankReadBack;
        mDelayUnit.reset(new cFPGADelayUnit(&mDriver));
        mDelayDriver.reset(new cJournalDelayDriver("Delay, Input Channel 06", mDelayUnit.get(), channel, mStorage));
        Poll();
        // Configuration leaves a write behind; it is sent and dropped here so that the first
        // Written() call holds only what the test itself caused.
        mDriver.USBStart();
        mDevice.ClearPackets();
    }
    cDelay& Delay() { return *mDelayDriver->GetDelay(); }
    // Runs n ticks; answers the journal entries of each tick joined by ','.
    QStringList Ticks(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i) {
            // Clearing before the tick means that anything journalled between two ticks, such as
            // while a message is handled, is not reported. A silent tick still adds an empty
            // string, so the position in the result is the tick's number.
            mDelayDriver->mJournal.clear();
            Delay().ActionTick();
            out << mDelayDriver->mJournal.join(',');
        }
        return out;
    }
    // Delay-line words written since the last call.
    std::vector<sFDSPWrite> Written()
    {
        // Words wait in the driver until USBStart() turns them into packets; without this call the
        // packets decoded below would lack the latest writes.
        mDriver.USBStart();
        std::vector<sFDSPWrite> w = DecodeFDSPBatches(mDevice.Packets());
        mDevice.ClearPackets();
        return w;
    }
};

} // namespace

class tst_Delay : public QObject
{
    Q_OBJECT
private slots:
    void configuration_data();
    void configuration();
    void channelAddresses_data();
    void channelAddresses();
    void freshDelay();
    void changeTiming_data();
    void changeTiming();
    void bypassKeepsDelay();
    void status_data();
    void status();
    void recallWaitsForFilter();
    void intermediateLinks_data();
    void intermediateLinks();
    void intermediateRelays();
    void delaySettings();
    void shortMessagesRefused_data();
    void shortMessagesRefused();
};

void tst_Delay::configuration_data()
{
    QTest::addColumn<int>("failures"); // attempts whose read-back mismatches
    QTest::addColumn<QString>("trace");
    QTest::addColumn<int>("attempts");
    QTest::newRow("first") << 0 << QString() << 1;
    QTest::newRow("second is silent") << 1 << QString() << 2;
    // The traced number counts the failed attempts, not the successful one: with 2 failures the
    // third attempt succeeds and the trace says 2. A single failure is not traced, and after the
    // fifth there is no further try.
    QTest::newRow("third") << 2 << QString("Delay control required 2 configuration attempts") << 3;
    QTest::newRow("fifth") << 4 << QString("Delay control required 4 configuration attempts") << 5;
    QTest::newRow("never") << 5 << QString("Delay control configuration failed") << 5;
}

void tst_Delay::configuration()
{
    QFETCH(int, failures);
    QFETCH(QString, trace);
    QFETCH(int, attempts);
    // The logger must exist before the delay unit, whose constructor does the tracing.
    cRecordingLogger logger;
    cFakeUSBDevice device;
    cUSBManager manager("/dev/fake", "Version 1.1", &device);
    cUSBDriverFDSP driver(&manager);
    // 29 read-back packets per attempt (27 for the sequence, 2 for the
    // init sequence); a failing attempt answers non-zero words.
    int readBacks = 0;
    device.mResponder = [&](const QByteArray& p) {
        if (!IsReadBack(p))
            return QByteArray();
        const int n = (p.size() - 16) / 9;
        // Integer division turns the running packet count into an attempt index. With failures =
        // 2, packets 0 to 57 give 0 or 1 and are answered with 0x11 bytes, while packet 58 gives 2
        // and starts the first good attempt.
        const bool fail = readBacks++ / 29 < failures;
        return QByteArray(9 * n + 2, fail ? char(0x11) : char(0));
    };
    cFPGADelayUnit unit(&driver);
    // An exact multiple of 29 shows that a failing attempt is not cut short at its first mismatch:
    // each one reads back everything before the next begins.
    QCOMPARE(readBacks, attempts * 29);
    if (trace.isEmpty())
        QVERIFY(!logger.Contains("Delay control"));
    else
        QCOMPARE(logger.Count(trace.toStdString()), 1);
    driver.USBStart();
    const std::vector<sFDSPWrite> w = DecodeFDSPBatches(device.Packets());
    // The same single write, 0 to address 0xE000, is expected in each row, including the one where
    // configuration fails for good.
    QCOMPARE(w.size(), size_t(1));
    QVERIFY((w.back() == sFDSPWrite{FDSP_DELAY_UNIT, 0xE000, 0}));
}

// Channels come in groups of 32 with a gap of 32 addresses after each group, so address = channel
// + 32 * (channel / 32). Channel 63 gives 63 + 32 = 95 and channel 127 gives 127 + 96 = 223. The
// rows sit on both sides of the group borders.
void tst_Delay::channelAddresses_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("address"); // -1: refused
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("31") << 31 << 31;
    QTest::newRow("32") << 32 << 64;
    QTest::newRow("63") << 63 << 95;
    QTest::newRow("64") << 64 << 128;
    QTest::newRow("127") << 127 << 223;
    QTest::newRow("128") << 128 << -1;
}

void tst_Delay::channelAddresses()
{
    QFETCH(int, channel);
    QFETCH(int, address);
    cRecordingLogger logger;
    sFixture f;
    // A refused channel is answered with 256, which lies above the highest valid address, 223, and
    // so cannot be mistaken for one.
    QCOMPARE(int(f.mDelayUnit->GetChannelAddress(UBYTE(channel))), address < 0 ? 256 : address);
    f.mDelayUnit->WriteDelayAmount(UWORD(channel), 1234);
    const std::vector<sFDSPWrite> w = f.Written();
    if (address < 0) {
        QVERIFY(w.empty());
        QVERIFY(logger.Contains("ChannelNumber out of range"));
    } else {
        QCOMPARE(w.size(), size_t(1));
        QVERIFY((w[0] == sFDSPWrite{FDSP_DELAY_UNIT, UWORD(address), 1234}));
    }
    // Above the block maximum nothing is written.
    f.mDelayUnit->WriteDelayAmount(0, 65536);
    QVERIFY(f.Written().empty());
}

void tst_Delay::freshDelay()
{
    sFixture f;
    QCOMPARE(f.Delay().GetDelay(), UWORD(0));
    QVERIFY(f.Delay().IsBypassed());
    // A new delay writes once without being asked, on its second tick, and is then silent. Tests
    // that look at later changes run three ticks first to get this write out of the way.
    QCOMPARE(f.Ticks(3), (QStringList{"", "set 0,unmute", ""}));
    const std::vector<sFDSPWrite> w = f.Written();
    QCOMPARE(w.size(), size_t(1));
    QVERIFY((w[0] == sFDSPWrite{FDSP_DELAY_UNIT, 5, 0}));

    // A mix delay writes to 64 + its mix number: mix 40 is delay channel 104,
    // address 104 + 96.
    cMixDelayDriver mix("Mix Delay, Zone 41", f.mDelayUnit.get(), 40, f.mStorage, true);
    // Channel 104 falls in the fourth group (104 / 32 = 3), which is where the offset of 3 * 32 =
    // 96 comes from. The word is written at once, since the driver is called directly and no tick
    // is involved.
    mix.SetDelay(77);
    const std::vector<sFDSPWrite> m = f.Written();
    QCOMPARE(m.size(), size_t(1));
    QVERIFY((m[0] == sFDSPWrite{FDSP_DELAY_UNIT, 200, 77}));
}

void tst_Delay::changeTiming_data()
{
    QTest::addColumn<bool>("muteOnChange");
    QTest::addColumn<QStringList>("ticks");
    QTest::newRow("without mute") << false << QStringList{"set 480,unmute", "", "", ""};
    QTest::newRow("with mute") << true << QStringList{"mute -16384", "", "", "set 480,unmute"};
}

void tst_Delay::changeTiming()
{
    QFETCH(bool, muteOnChange);
    QFETCH(QStringList, ticks);
    sFixture f;
    // The initial write is used up here, otherwise it would merge with the change under test.
    f.Ticks(3);
    SendTo(f.Delay(), f.mApp, 0x1002, Byte(muteOnChange));
    // A fresh delay is bypassed and would write 0 instead of 480. The three messages arrive before
    // the next tick and lead to one write between them.
    SendTo(f.Delay(), f.mApp, 0x1001, Byte(0));
    SendTo(f.Delay(), f.mApp, 0x1000, Word(480));
    QStringList expected = ticks;
    if (!muteOnChange)
        expected.prepend(""); // the write comes on the second tick
    else
        expected.append("");
    QCOMPARE(f.Ticks(5), expected);

    // A further change while waiting restarts the wait.
    if (muteOnChange) {
        // The first two ticks mute for 500 and wait. Going back to 480 mutes again and counts from
        // the start, so 500 is never written. The line already holds 480, yet the set is still
        // made, together with the unmute that ends the change.
        SendTo(f.Delay(), f.mApp, 0x1000, Word(500));
        f.Ticks(2);
        SendTo(f.Delay(), f.mApp, 0x1000, Word(480));
        QCOMPARE(f.Ticks(4), (QStringList{"mute -16384", "", "", "set 480,unmute"}));
    }
}

void tst_Delay::bypassKeepsDelay()
{
    sFixture f;
    f.Ticks(3);
    SendTo(f.Delay(), f.mApp, 0x1001, Byte(0));
    SendTo(f.Delay(), f.mApp, 0x1000, Word(960));
    // Mute on change is not switched on in this test, so the write falls on the second tick, the
    // last of the two.
    QCOMPARE(f.Ticks(2).last(), QString("set 960,unmute"));
    SendTo(f.Delay(), f.mApp, 0x1001, Byte(1));
    QCOMPARE(f.Ticks(2).last(), QString("set 0,unmute"));
    // Bypass changes what is written, not what is stored: the line gets 0 while the block still
    // holds 960, which is how the value can come back when bypass ends.
    QCOMPARE(f.Delay().GetDelay(), UWORD(960));
    SendTo(f.Delay(), f.mApp, 0x1001, Byte(0));
    QCOMPARE(f.Ticks(2).last(), QString("set 960,unmute"));
    // An unchanged value is relayed but writes nothing.
    Subscribe(f.Delay(), f.mSubscriber, 0x1000);
    SendTo(f.Delay(), f.mApp, 0x1000, Word(960));
    QCOMPARE(Received(f.mSubscriber, 0x1000), QList<QByteArray>{Word(960)});
    QCOMPARE(f.Ticks(2), (QStringList{"", ""}));
}

void tst_Delay::status_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("2") << 2 << false;
}

void tst_Delay::status()
{
    QFETCH(int, version);
    QFETCH(bool, accepted);
    cRecordingLogger logger;
    sFixture f;
    // The blob is a version byte, the delay as a big-endian word and the bypass flag. The fresh
    // state is therefore version 1, delay 0, bypassed.
    QCOMPARE(StatusOf(f.Delay(), f.mApp), QByteArray::fromHex("01000001"));
    Subscribe(f.Delay(), f.mSubscriber, 0x1000);
    Subscribe(f.Delay(), f.mSubscriber, 0x1001);
    SendTo(f.Delay(), f.mApp, M_ALL_SET_CURRENT_STORE, Byte(version) + Word(0x1234) + Byte(0));
    if (accepted) {
        // The answer carries version 1 even when the blob came in as version 0; the incoming
        // version is checked but not kept.
        QCOMPARE(StatusOf(f.Delay(), f.mApp), QByteArray::fromHex("01123400"));
        QCOMPARE(ReceivedMethods(f.mSubscriber), (QList<int>{0x1000, 0x1001}));
    } else {
        QVERIFY(logger.Contains("Invalid version number"));
        QCOMPARE(StatusOf(f.Delay(), f.mApp), QByteArray::fromHex("01000001"));
        // A refused blob must leave no trace, so neither the values change nor does a subscriber
        // hear anything. In this row the defaults sent below match the current values, which
        // covers the unchanged case.
        QVERIFY(ReceivedMethods(f.mSubscriber).isEmpty());
    }
    // Defaults inform both, changed or not.
    f.mSubscriber.mReceived.clear();
    SendTo(f.Delay(), f.mApp, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    QCOMPARE(Received(f.mSubscriber, 0x1001), QList<QByteArray>{Byte(1)});
    QCOMPARE(Received(f.mSubscriber, 0x1000), QList<QByteArray>{Word(0)});
}

void tst_Delay::recallWaitsForFilter()
{
    sFixture f;
    // 0x012C is 300 and the last byte clears bypass, so an accepted recall differs from the fresh
    // state in both values.
    const QByteArray blob = QByteArray::fromHex("01012c00");
    SendTo(f.Delay(), f.mApp, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, blob);
    QCOMPARE(f.Delay().GetDelay(), UWORD(0));
    f.mDelayDriver->SetRecallFilter(false);
    SendTo(f.Delay(), f.mApp, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, blob);
    QCOMPARE(f.Delay().GetDelay(), UWORD(300));
    QVERIFY(!f.Delay().IsBypassed());
    f.mDelayDriver->SetRecallFilter(true);
    // With the filter set again, a recall of delay 0 is dropped and 300 stays.
    SendTo(f.Delay(), f.mApp, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, QByteArray::fromHex("01000001"));
    QCOMPARE(f.Delay().GetDelay(), UWORD(300));

    // Stored values survive a rebuild on the same storage.
    f.mDelayDriver.reset();
    cNonVolatileStorageManager again(f.mDir.filePath("nv"), 1 << 16, false, true);
    // The rebuilt block needs the same name and channel to find its values. It has no delay unit
    // behind it, so it must not be ticked to the point of writing; only the stored values are
    // read.
    cInputDelayDriver rebuilt("Delay, Input Channel 06", nullptr, 5, again);
    QCOMPARE(rebuilt.GetDelay()->GetDelay(), UWORD(300));
    QVERIFY(!rebuilt.GetDelay()->IsBypassed());
}

void tst_Delay::intermediateLinks_data()
{
    QTest::addColumn<bool>("stereo");
    QTest::addColumn<QStringList>("links");
    const QString i = "Delay, ZoneChannel 03 - Intermediate";
    QTest::newRow("mono") << false
                          << QStringList{"Mix Delay, Zone 03 0x1000 > " + i + " 0x1000 sync both",
                                         "Mix Delay, Zone 03 0x1001 > " + i + " 0x1001 sync both"};
    QTest::newRow("stereo") << true
                            << QStringList{"Mix Delay, Zone 03 0x1000 > " + i + " 0x1000 sync both",
                                           "Mix Delay, Zone 03 0x1001 > " + i + " 0x1001 sync both",
                                           i + " 0x1000 > Mix Delay, Zone 04 0x1000 sync",
                                           i + " 0x1001 > Mix Delay, Zone 04 0x1001 sync"};
}

void tst_Delay::intermediateLinks()
{
    QFETCH(bool, stereo);
    QFETCH(QStringList, links);
    cRegistryScope scope(true);
    // Neither zone block exists here. The links are queued by name and stay in the queue because
    // nothing polls, which lets their text be compared.
    cDelayIntermediate intermediate("Delay, ZoneChannel 03 - Intermediate", "Mix Delay, Zone 03",
                                    stereo ? "Mix Delay, Zone 04" : nullptr);
    // The left block feeds the intermediate with "sync both", so changes travel both ways. The
    // right block hangs off the intermediate with plain "sync", and without a right name no such
    // link is made.
    QCOMPARE(QueuedLinks(), links);
}

void tst_Delay::intermediateRelays()
{
    sFixture f;
    cMixDelayDriver right("Mix Delay, Zone 04", f.mDelayUnit.get(), 3, f.mStorage, true);
    cDelayIntermediate intermediate("Delay, Input Channel 06 - Intermediate", "Delay, Input Channel 06",
                                    "Mix Delay, Zone 04");
    // Links are resolved over several polls. The loop stops as soon as the queue is empty, and the
    // limit of 20 turns a link that never resolves into a failed check instead of a hang.
    for (int i = 0; i < 20 && !QueuedLinks().isEmpty(); ++i)
        Poll();
    QVERIFY(QueuedLinks().isEmpty());
    Subscribe(intermediate, f.mSubscriber, 0x1000);
    SendTo(intermediate, f.mApp, 0x1000, Word(96));
    // Values pass along the links while the message is handled, so no tick is needed before
    // reading them.
    QCOMPARE(f.Delay().GetDelay(), UWORD(96));
    QCOMPARE(right.GetDelay()->GetDelay(), UWORD(96));
    QCOMPARE(Received(f.mSubscriber, 0x1000), QList<QByteArray>{Word(96)});
    // A change on the left block reaches the intermediate and the partner.
    SendTo(f.Delay(), f.mApp, 0x1000, Word(192));
    QCOMPARE(intermediate.GetDelay(), UWORD(192));
    QCOMPARE(right.GetDelay()->GetDelay(), UWORD(192));
}

void tst_Delay::delaySettings()
{
    cRecordingLogger logger;
    sFixture f;
    cDelaySettings settings(f.mStorage);
    QCOMPARE(StatusOf(settings, f.mApp), QByteArray::fromHex("010000009400"));
    for (UWORD p = 0x1000; p <= 0x1003; ++p)
        Subscribe(settings, f.mSubscriber, p);
    SendTo(settings, f.mApp, M_ALL_SET_CURRENT_STORE, QByteArray::fromHex("010102037800"));
    QCOMPARE(StatusOf(settings, f.mApp), QByteArray::fromHex("010102037800"));
    QCOMPARE(ReceivedMethods(f.mSubscriber), (QList<int>{0x1000, 0x1001, 0x1002, 0x1003}));
    // Version 0, which the delay's own blob accepts, counts as a mismatch for the settings.
    SendTo(settings, f.mApp, M_ALL_SET_CURRENT_STORE, QByteArray::fromHex("000000009400"));
    QVERIFY(logger.Contains("Mismatched version numbers"));
    SendTo(settings, f.mApp, 0x1003, Word(0xA000));
    QCOMPARE(settings.GetTemperature(), UWORD(0xA000));
    SendTo(settings, f.mApp, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    QCOMPARE(StatusOf(settings, f.mApp), QByteArray::fromHex("010000009400"));
    // Method 14 is not served.
    SendTo(settings, f.mApp, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, QByteArray::fromHex("010303037800"));
    QCOMPARE(StatusOf(settings, f.mApp), QByteArray::fromHex("010000009400"));
}

void tst_Delay::shortMessagesRefused_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("needed");
    QTest::newRow("delay blob") << "delay" << int(M_ALL_SET_CURRENT_STORE) << 4;
    QTest::newRow("delay recall") << "delay" << int(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED) << 4;
    QTest::newRow("delay") << "delay" << 0x1000 << 2;
    QTest::newRow("bypass") << "delay" << 0x1001 << 1;
    QTest::newRow("mute on change") << "delay" << 0x1002 << 1;
    QTest::newRow("intermediate delay") << "intermediate" << 0x1000 << 2;
    QTest::newRow("intermediate bypass") << "intermediate" << 0x1001 << 1;
    QTest::newRow("settings blob") << "settings" << int(M_ALL_SET_CURRENT_STORE) << 6;
    QTest::newRow("settings units") << "settings" << 0x1001 << 1;
    QTest::newRow("settings temperature") << "settings" << 0x1003 << 2;
}

void tst_Delay::shortMessagesRefused()
{
    QFETCH(QString, object);
    QFETCH(int, method);
    QFETCH(int, needed);
    cRecordingLogger logger;
    sFixture f;
    // The filter would drop the recall row before its length mattered, so it is opened to let the
    // message reach the length check.
    f.mDelayDriver->SetRecallFilter(false);
    cDelayIntermediate intermediate("Delay, Input Channel 06 - Intermediate", "Delay, Input Channel 06",
                                    nullptr);
    cDelaySettings settings(f.mStorage);
    // The casts are needed because the three pointer types have no common type the conditional
    // operator could pick by itself.
    cNetObject* target = object == "delay" ? static_cast<cNetObject*>(&f.Delay())
                         : object == "settings" ? static_cast<cNetObject*>(&settings)
                                                : static_cast<cNetObject*>(&intermediate);
    const QByteArray before = object == "settings" ? StatusOf(settings, f.mApp) : StatusOf(f.Delay(), f.mApp);
    Subscribe(*target, f.mSubscriber, UWORD(method >= 0x1000 ? method : 0x1000));
    f.Ticks(3);
    // Each length below the required one is tried, so a row sends exactly "needed" messages and
    // the log count at the end must match. The filler 0x01 is a valid version byte, which leaves
    // the length as the sole reason to refuse a blob.
    for (int length = 0; length < needed; ++length)
        SendTo(*target, f.mApp, UWORD(method), QByteArray(length, char(0x01)));
    QVERIFY(ReceivedMethods(f.mSubscriber).isEmpty());
    QCOMPARE(object == "settings" ? StatusOf(settings, f.mApp) : StatusOf(f.Delay(), f.mApp), before);
    QCOMPARE(intermediate.GetDelay(), UWORD(0));
    // Five ticks outlast the longest wait, the four ticks of a muted change, so a write that was
    // wrongly started would show up.
    QCOMPARE(f.Ticks(5).join(""), QString());
    QCOMPARE(logger.Count("Message too short"), needed);
}

ZRM_TEST_GUILESS_MAIN(tst_Delay)

} // namespace ZRM_TOPIC

#include "tst_delay.moc"
