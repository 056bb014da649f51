// Ambient noise compensator: defaults and blob, the wire encodings with
// their saturation, gap sensing and the gain steps, minimum and maximum,
// the off state, its links to the meters and the mixer, and refusals.
#include "ProcessingTestSupport.h"
#include "ParameterEncodings.h"
#include "cNonVolatileStorageManager.h"
#include "processing/cAmbientNoiseCompensator.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {

// Number 03 goes with the zone index 2 passed to the constructor; the same 2 appears in the link
// targets 0x140A and 0x7102.
const char* const NAME = "Ambient Noise Compensator 03";

// The storage is declared before mAnc and so outlives it. mAnc itself stays empty until the
// constructor body, because the two link partners are declared after it.
struct sFixture {
    cRegistryScope mScope{true};
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 1 << 16, true, true};
    std::unique_ptr<cAmbientNoiseCompensator> mAnc;
    cProbeObject mApp{"app"};
    cProbeObject mSubscriber{"subscriber"};
    // Both ends exist, so the builder can make every link it is given.
    cProbeObject mMixer{"Mixer", 0x7200 - 0x1000};
    // The sizes are parameter counts from 0x1000 up: this probe reaches 0x15FF and so covers the
    // meters 0x1008 and 0x140A, while the mixer probe covers 0x7102.
    cProbeObject mMeters{"Metering Repeater", 0x1600 - 0x1000};

    explicit sFixture(bool disabled = false)
    {
        // Built here and not in the initialiser list, so the mixer and the meters are already
        // registered when it looks for them.
        mAnc.reset(new cAmbientNoiseCompensator(NAME, mStorage, 2, disabled));
        Poll();
    }
    cAmbientNoiseCompensator& Anc() { return *mAnc; }
    void Send(UWORD method, const QByteArray& payload) { SendTo(Anc(), mApp, method, payload); }
    // Delivers without polling, so the link commands it queues wait.
    void Direct(UWORD method, const QByteArray& payload)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = Anc().GetHandle();
        m.mSource = mApp.GetHandle();
        m.mMethod = method;
        // Calling the entry point directly leaves the builder's queue untouched until the next
        // Poll(), which is what lets a test read QueuedLinks().
        Anc().EntrypointMessage(m);
    }
    // Level and peak are signed words in 1/256 dB, so -9728 is -38 dB. Both travel in one 4-byte
    // payload.
    void Meter(UWORD method, int level, int peak = -100) { Send(method, Word(level) + Word(peak)); }
    void SubscribeAll()
    {
        for (UWORD p = 0x1000; p <= 0x100C; ++p)
            Subscribe(Anc(), mSubscriber, p);
    }
    // Turns on and clears the link queue and what was received.
    void On()
    {
        Send(0x1008, Byte(1));
        // Switching on informs subscribers and shows the meters empty; clearing here lets a test
        // count from zero.
        mSubscriber.mReceived.clear();
    }
    QList<int> Gains() const
    {
        QList<int> out;
        // The gain is an unsigned word, high byte first. The UBYTE casts stop bytes from 0x80 up
        // being sign-extended: 0x58, 0x33 gives 22579.
        for (const QByteArray& b : Received(mSubscriber, 0x1009))
            out << ((UBYTE(b[0]) << 8) | UBYTE(b[1]));
        return out;
    }
};

// Sixteen bytes: version, ambient type, ambient channel, then words for reference, gap threshold,
// gap time, minimum, maximum and rate step, and last the on flag. The words hold stored values,
// not wire values: the rate step is 0x0033, or 51, where the wire carries 0x89F6.
QByteArray DefaultBlob()
{
    return QByteArray::fromHex("010100e400bc00000c5800850000" "3300");
}

} // namespace

class tst_NoiseCompensator : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void wireEncodings_data();
    void wireEncodings();
    void gapSensing();
    void minimumAndMaximum();
    void offState();
    void links();
    void linksMadeSendGain();
    void disabledZone();
    void channelLimit();
    void status();
    void shortMessagesRefused_data();
    void shortMessagesRefused();
};

void tst_NoiseCompensator::defaults()
{
    sFixture f;
    QCOMPARE(StatusOf(f.Anc(), f.mApp), DefaultBlob());
    QVERIFY(QueuedLinks().isEmpty()); // off: no links
    f.SubscribeAll();
    f.Send(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    // The informs do not come in numeric order: the rate and the on flag precede minimum and
    // maximum.
    QCOMPARE(ReceivedMethods(f.mSubscriber),
             (QList<int>{0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1007, 0x1008, 0x1005, 0x1006}));
    // Subscribers get wire values, converted back from what is stored: -7168 goes out as 0x8A00,
    // and a step of 51 as 0x8000 + 51 * 50 = 0x89F6.
    QCOMPARE(Received(f.mSubscriber, 0x1002).first(), Word(0x8A00));
    QCOMPARE(Received(f.mSubscriber, 0x1003).first(), Word(0x4E00));
    QCOMPARE(Received(f.mSubscriber, 0x1004).first(), Word(12));
    QCOMPARE(Received(f.mSubscriber, 0x1007).first(), Word(0x89F6));
    // The gain begins at the minimum.
    QCOMPARE(f.Anc().GetCurrentGain(), UWORD(0x5800));
}

void tst_NoiseCompensator::wireEncodings_data()
{
    QTest::addColumn<int>("parameter");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("stored");
    // On the wire 0x8000 is 0 dB with 256 units per dB, so 0x8A00 is +10 dB. The reference is
    // stored as -18 dB less the differential: -4608 - 2560 = -7168. For 0xFFFF that would be
    // -37375, which saturates.
    QTest::newRow("differential +10 dB") << 0x1002 << 0x8A00 << -7168;
    QTest::newRow("differential saturates") << 0x1002 << 0xFFFF << -32768;
    // The threshold is shifted by the same 18 dB, but keeps its sign: -12800 - 4608 = -17408. Wire
    // value 0 would fall below a signed word and stops at -32768.
    QTest::newRow("threshold -50 dB") << 0x1003 << 0x4E00 << -17408;
    QTest::newRow("threshold off saturates") << 0x1003 << 0x0000 << -32768;
    // The gap time arrives as a word but is capped at 255.
    QTest::newRow("gap time 300") << 0x1004 << 300 << 255;
    // The step is the rate divided by 50 with the fraction dropped: 2550 / 50 = 51, and 7680 / 50
    // = 153.6 gives 153. Results below 1, negative rates included, become 1, so the gain can still
    // move.
    QTest::newRow("rate 9.96 dB/s") << 0x1007 << 0x89F6 << 51;
    QTest::newRow("rate 30 dB/s") << 0x1007 << 0x9E00 << 153;
    QTest::newRow("rate GAIN 49") << 0x1007 << 0x8031 << 1;
    QTest::newRow("rate GAIN -49") << 0x1007 << 0x7FCF << 1;
    QTest::newRow("rate GAIN 100") << 0x1007 << 0x8064 << 2;
    QTest::newRow("rate -10 dB/s") << 0x1007 << 0x7600 << 1;
    QTest::newRow("rate off") << 0x1007 << 0 << 1;
}

void tst_NoiseCompensator::wireEncodings()
{
    QFETCH(int, parameter);
    QFETCH(int, word);
    QFETCH(int, stored);
    sFixture f;
    Subscribe(f.Anc(), f.mSubscriber, UWORD(parameter));
    f.Send(UWORD(parameter), Word(word));
    const int value = parameter == 0x1002   ? f.Anc().GetReference()
                      : parameter == 0x1003 ? f.Anc().GetGapThreshold()
                      : parameter == 0x1004 ? f.Anc().GetGapTime()
                                            : f.Anc().GetRateStep();
    QCOMPARE(value, stored);
    // The subscriber gets the word as it was sent, not the value after saturation: a gap time of
    // 300 is informed as 300 although 255 is stored.
    QCOMPARE(Received(f.mSubscriber, UWORD(parameter)), QList<QByteArray>{Word(word)});
}

void tst_NoiseCompensator::gapSensing()
{
    sFixture f;
    f.SubscribeAll();
    f.On();
    // Ambient -38 dB on the meter scale: target -38 + 28 = -10 dB.
    f.Meter(0x100B, -9728);
    // With the default gap time of 12, twelve quiet messages are still too few; the thirteenth
    // starts the sampling.
    for (int i = 0; i < 12; ++i)
        f.Meter(0x100A, -17408); // equal to the threshold: a gap
    QVERIFY(f.Gains().isEmpty());
    QVERIFY(!f.Anc().IsSampling());
    f.Meter(0x100A, -17408);
    QCOMPARE(Received(f.mSubscriber, 0x100C), QList<QByteArray>{Byte(1)});
    // The message that starts the sampling also makes the first step of 51.
    QCOMPARE(f.Gains(), QList<int>{0x5800 + 51});
    f.Meter(0x100A, -20000);
    QCOMPARE(f.Gains().last(), 0x5800 + 102);
    // Louder: sampling off, informed, and the count starts again.
    f.Meter(0x100A, -17407);
    QCOMPARE(Received(f.mSubscriber, 0x100C), (QList<QByteArray>{Byte(1), Byte(0)}));
    for (int i = 0; i < 12; ++i)
        f.Meter(0x100A, -30000);
    // Twelve quiet messages after the interruption bring no step, so the two gains from before
    // remain the only ones.
    QCOMPARE(f.Gains().size(), 2);
    // Meter messages are relayed as they came.
    QCOMPARE(Received(f.mSubscriber, 0x100A).last(), Word(-30000) + Word(-100));
    // The gain stops on the target.
    for (int i = 0; i < 200; ++i)
        f.Meter(0x100A, -30000);
    // From 0x5800 to 0x7600 (-10 dB) is 7680 units, or 150 steps of 51 and a rest of 30. The last
    // step is cut short so the gain lands on the target, and 200 messages are more than enough.
    QCOMPARE(f.Gains().last(), 0x7600);
    // On the target there is no change to report, so another quiet message sends nothing.
    const int sent = f.Gains().size();
    f.Meter(0x100A, -30000);
    QCOMPARE(f.Gains().size(), sent);
    // A room far quieter than the minimum: the gain falls to the minimum.
    f.Meter(0x100B, -32767);
    for (int i = 0; i < 300; ++i)
        f.Meter(0x100A, -30000);
    QCOMPARE(f.Gains().last(), 0x5800);
}

void tst_NoiseCompensator::minimumAndMaximum()
{
    sFixture f;
    f.SubscribeAll();
    // Off: the gain follows the limits but is not sent.
    f.Send(0x1005, Word(0x5900));
    // Raising the minimum lifts the gain at once, from 0x5800 to 0x5900, without waiting for a
    // gap.
    QCOMPARE(f.Anc().GetCurrentGain(), UWORD(0x5900));
    QVERIFY(f.Gains().isEmpty());
    f.On();
    f.Send(0x1005, Word(0x6000));
    QCOMPARE(f.Gains(), QList<int>{0x6000});
    f.Send(0x1006, Word(0x5000));
    // Lowering the maximum pulls the gain down at once, even below the minimum of 0x6000.
    QCOMPARE(f.Gains(), (QList<int>{0x6000, 0x5000}));
    // Minimum above maximum: the maximum wins in the steps.
    f.Meter(0x100B, 0);
    // Ambient 0 dB asks for +28 dB, and 13 messages are just enough for one step; the maximum
    // still holds the gain at 0x5000.
    for (int i = 0; i < 13; ++i)
        f.Meter(0x100A, -30000);
    QCOMPARE(f.Gains().last(), 0x5000);
}

void tst_NoiseCompensator::offState()
{
    sFixture f;
    f.SubscribeAll();
    f.Meter(0x100B, -1000, -500);
    // While off, the ambient meter is shown empty whatever arrives, but the gap meter below is
    // passed on unchanged.
    QCOMPARE(Received(f.mSubscriber, 0x100B), QList<QByteArray>{Word(-32767) + Word(-32767)});
    for (int i = 0; i < 20; ++i)
        f.Meter(0x100A, -30000, -20000);
    // Twenty quiet messages would be enough to start sampling if the compensator were on.
    QCOMPARE(Received(f.mSubscriber, 0x100A).size(), 20);
    QCOMPARE(Received(f.mSubscriber, 0x100A).first(), Word(-30000) + Word(-20000));
    QVERIFY(f.Gains().isEmpty());
    QVERIFY(Received(f.mSubscriber, 0x100C).isEmpty());
    // No sync answer for the gain while off.
    f.mApp.mReceived.clear();
    // The final 1 asks for the current value on linking. A subscriber would normally get it at
    // once.
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, f.Anc().GetHandle(), 0, f.mApp.GetHandle(), 0x1009,
                                0x1009, 0, 1));
    QVERIFY(Received(f.mApp, 0x1009).isEmpty());
}

void tst_NoiseCompensator::links()
{
    cRecordingLogger logger;
    sFixture f;
    f.SubscribeAll();
    const QString anc = NAME;
    // Input 0 post-trim meter 4104, zone 3 post-limiter 5128 + 2.
    const QStringList on{"Metering Repeater 0x1008 > " + anc + " 0x100b", "Metering Repeater 0x140a > " + anc + " 0x100a",
                         anc + " 0x1009 > Mixer 0x7102 sync"};
    // Sent with Direct(), so the three links are still queued when they are compared.
    f.Direct(0x1008, Byte(1));
    QCOMPARE(QueuedLinks(), on);
    Poll();
    // The meters are shown empty: ambient, then gap.
    QCOMPARE(ReceivedMethods(f.mSubscriber).mid(0, 2), (QList<int>{0x100B, 0x100A}));
    QCOMPARE(Received(f.mSubscriber, 0x100A).first(), Word(-32767) + Word(-32767));

    // A new ambient channel relinks the meters only.
    f.Direct(0x1001, Byte(5));
    // Both meter links are taken down before new ones are made, even the unchanged gap meter. The
    // gain link to the mixer is left alone, so its sync does not run again. Channel 5 moves the
    // ambient meter from 0x1008 to 0x100D.
    QCOMPARE(QueuedLinks(), (QStringList{"Metering Repeater 0x1008 > " + anc + " 0x100b remove",
                                         "Metering Repeater 0x140a > " + anc + " 0x100a remove",
                                         "Metering Repeater 0x100d > " + anc + " 0x100b",
                                         "Metering Repeater 0x140a > " + anc + " 0x100a"}));
    Poll();
    QCOMPARE(f.mMeters.GetNumberOfInformListItems(0x100D), UWORD(1));
    QCOMPARE(f.mMeters.GetNumberOfInformListItems(0x1008), UWORD(0));
    // A type without a meter links only the gap meter.
    f.Direct(0x1000, Byte(0));
    QVERIFY(logger.Contains("Unknown MeteringPoint = 0"));
    QCOMPARE(QueuedLinks().last(), "Metering Repeater 0x140a > " + anc + " 0x100a");
    Poll();
    // Type 18 with channel 5 gives meter 0x140D, 0x1408 + 5, as the removal below shows.
    f.Send(0x1000, Byte(18));

    f.Direct(0x1008, Byte(0));
    QCOMPARE(QueuedLinks(), (QStringList{"Metering Repeater 0x140d > " + anc + " 0x100b remove",
                                         "Metering Repeater 0x140a > " + anc + " 0x100a remove",
                                         anc + " 0x1009 > Mixer 0x7102 sync remove"}));
    Poll();
    // Off: parameter changes queue nothing; defaults leave the links alone.
    f.Send(0x1001, Byte(7));
    f.Send(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    QVERIFY(QueuedLinks().isEmpty());
}

void tst_NoiseCompensator::linksMadeSendGain()
{
    sFixture f;
    cProbeObject& mixer = f.mMixer;
    cProbeObject& meters = f.mMeters;
    // A minimum other than the default, so the value reaching the mixer can be told from 0x5800.
    f.Send(0x1005, Word(0x6000));
    f.Send(0x1008, Byte(1));
    // The builder may need several polls to work through its queue; the bound of 50 keeps a stuck
    // queue from hanging the test.
    for (int i = 0; i < 50 && !QueuedLinks().isEmpty(); ++i)
        Poll();
    QVERIFY(QueuedLinks().isEmpty());
    // The gain arrives once, through the sync of the new link, with no gap having been sampled.
    QCOMPARE(Received(mixer, 0x7102), QList<QByteArray>{Word(0x6000)});
    QCOMPARE(meters.GetNumberOfInformListItems(0x1008), UWORD(1));
    QCOMPARE(meters.GetNumberOfInformListItems(0x140A), UWORD(1));
    // Off keeps the mixer's gain where it was.
    f.Send(0x1008, Byte(0));
    for (int i = 0; i < 50 && !QueuedLinks().isEmpty(); ++i)
        Poll();
    QCOMPARE(Received(mixer, 0x7102).size(), 1);
    QCOMPARE(meters.GetNumberOfInformListItems(0x1008), UWORD(0));
}

void tst_NoiseCompensator::disabledZone()
{
    sFixture f;
    f.On();
    // Disabling takes down the two meter links and the gain link while the on flag stays set.
    f.Anc().SetDisabled(true);
    QCOMPARE(QueuedLinks().size(), 3);
    for (const QString& l : QueuedLinks())
        QVERIFY(l.endsWith("remove"));
    Poll();
    // Disabling twice queues no second removal.
    f.Anc().SetDisabled(true);
    f.Direct(0x1008, Byte(1)); // settings still kept, no links
    f.Direct(0x1001, Byte(3));
    QVERIFY(QueuedLinks().isEmpty());
    QCOMPARE(f.Anc().GetAmbientChannel(), UBYTE(3));
    f.Anc().SetDisabled(false);
    // Enabling builds the links from the settings made meanwhile, so it needs no further on
    // message.
    QCOMPARE(QueuedLinks().size(), 3);
    QVERIFY(!QueuedLinks().first().endsWith("remove"));
    Poll();

    // A disabled compensator built on: no links at construction either.
    f.mAnc.reset();
    // Opens the same file without clearing it, so the new object finds the stored on flag.
    cNonVolatileStorageManager again(f.mDir.filePath("nv"), 1 << 16, false, true);
    cAmbientNoiseCompensator right(NAME, again, 2, true);
    QVERIFY(right.IsOn());
    QVERIFY(QueuedLinks().isEmpty());
}

void tst_NoiseCompensator::channelLimit()
{
    cRecordingLogger logger;
    sFixture f;
    f.Send(0x1001, Byte(9));
    Subscribe(f.Anc(), f.mSubscriber, 0x1001);
    f.mApp.mReceived.clear();
    f.Send(0x1001, Byte(64));
    QCOMPARE(f.Anc().GetAmbientChannel(), UBYTE(9));
    // The sender gets the channel still in force, so its display can fall back to 9; subscribers
    // hear nothing.
    QCOMPARE(Received(f.mApp, 0x1001), QList<QByteArray>{Byte(9)});
    QVERIFY(ReceivedMethods(f.mSubscriber).isEmpty());
    QVERIFY(logger.Contains("ambient channel 64 refused"));
    QByteArray blob = DefaultBlob();
    blob[2] = 64;
    blob[15] = 1;
    f.Send(M_ALL_SET_CURRENT_STORE, blob);
    // One bad field refuses the whole blob: the on flag behind it is not taken either.
    QVERIFY(!f.Anc().IsOn());
    QCOMPARE(f.Anc().GetAmbientChannel(), UBYTE(9));
}

void tst_NoiseCompensator::status()
{
    cRecordingLogger logger;
    sFixture f;
    f.SubscribeAll();
    const QByteArray blob = QByteArray::fromHex("010b05f000c00000145a0084000000" "01");
    QCOMPARE(blob.size(), 16);
    f.Direct(M_ALL_SET_CURRENT_STORE, blob);
    QByteArray expected = blob;
    expected[14] = 1; // a rate step of 0 is stored as 1
    // The blob turns the compensator on, and its three links are queued at once.
    QCOMPARE(QueuedLinks().size(), 3);
    Poll();
    QCOMPARE(StatusOf(f.Anc(), f.mApp), expected);
    QCOMPARE(f.Anc().GetCurrentGain(), UWORD(0x5A00)); // raised to the minimum, not informed
    QCOMPARE(Received(f.mMixer, 0x7102), QList<QByteArray>{Word(0x5A00)}); // through the link's sync
    QVERIFY(f.Gains().isEmpty());
    // Only the first nine are compared, since linking the meters adds informs after them.
    QCOMPARE(ReceivedMethods(f.mSubscriber).mid(0, 9),
             (QList<int>{0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1007, 0x1008, 0x1005, 0x1006}));

    // Wrong version: nothing changes, links stay.
    QByteArray wrong = DefaultBlob();
    // The version byte comes first and is checked before a field is taken.
    wrong[0] = 2;
    f.Send(M_ALL_SET_CURRENT_STORE, wrong);
    QVERIFY(logger.Contains("Mismatched version numbers"));
    QCOMPARE(StatusOf(f.Anc(), f.mApp), expected);
    QVERIFY(QueuedLinks().isEmpty());

    // Recall with safes honours the flag.
    f.Anc().SetSceneSafe(true);
    f.Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, DefaultBlob());
    QCOMPARE(StatusOf(f.Anc(), f.mApp), expected);
    f.Anc().SetSceneSafe(false);
    f.Direct(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, DefaultBlob());
    // The defaults are off, so the three commands waiting here are removals.
    QCOMPARE(QueuedLinks().size(), 3); // the old links taken down
    Poll();
    QCOMPARE(StatusOf(f.Anc(), f.mApp), DefaultBlob());
}

void tst_NoiseCompensator::shortMessagesRefused_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("needed");
    QTest::newRow("blob") << int(M_ALL_SET_CURRENT_STORE) << 16;
    QTest::newRow("recall") << int(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED) << 16;
    // Type, channel and on flag are single bytes, the other parameters words; each meter message
    // needs two words.
    for (int p = 0x1000; p <= 0x1008; ++p)
        QTest::newRow(qPrintable(QString("0x%1").arg(p, 0, 16))) << p << (p == 0x1000 || p == 0x1001 || p == 0x1008 ? 1 : 2);
    QTest::newRow("gap meter") << 0x100A << 4;
    QTest::newRow("ambient meter") << 0x100B << 4;
}

void tst_NoiseCompensator::shortMessagesRefused()
{
    QFETCH(int, method);
    QFETCH(int, needed);
    cRecordingLogger logger;
    sFixture f;
    f.SubscribeAll();
    f.On();
    f.Meter(0x100B, 0);
    f.mSubscriber.mReceived.clear();
    const QByteArray before = StatusOf(f.Anc(), f.mApp);
    // Tries each length below the needed one. A word parameter gets 0 and 1 bytes, so it must log
    // exactly two refusals, which is why the count equals the needed length.
    for (int length = 0; length < needed; ++length)
        SendTo(f.Anc(), f.mApp, UWORD(method), QByteArray(length, char(0x01)));
    QVERIFY(ReceivedMethods(f.mSubscriber).isEmpty());
    QVERIFY(QueuedLinks().isEmpty());
    QCOMPARE(StatusOf(f.Anc(), f.mApp), before);
    QCOMPARE(logger.Count("Message too short"), needed);
}

ZRM_TEST_GUILESS_MAIN(tst_NoiseCompensator)

} // namespace ZRM_TOPIC

#include "tst_noisecompensator.moc"
