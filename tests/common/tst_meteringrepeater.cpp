// Metering repeater: ballistics, the meters each incoming message feeds,
// the computed meters, the settings and their storage, and refusals.
#include "TBNetTestSupport.h"
#include "cMeteringRepeaterBase.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cUnitMeteringRepeater.h"
#include "ParameterEncodings.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {

using tPlacedValues = QList<QPair<int, int>>; // (byte offset, SWORD)
using cRepeater = cMeteringRepeaterBase;

// A repeater and a probe that records what the repeater sends out. The registry scope comes first
// so that it exists before the two objects and outlives them.
struct sFixture {
    cRegistryScope mRegistry;
    cRepeater mRepeater{"SM Meter Repeater", true, "", cRepeater::NUMBER_OF_PARAMETERS};
    cProbeObject mProbe{"Probe", 1700};

    // The probe receives repeater parameter p as its own method p.
    void Subscribe(UWORD parameter)
    {
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mRepeater.GetHandle(), 0, mProbe.GetHandle(),
                                    parameter, parameter, 0, 0));
        // Drops anything delivered by the subscription itself, so later counts start at zero.
        mProbe.mReceived.clear();
    }
    // Sends one message to the repeater and handles it before returning, so results can be checked
    // on the next line. Pass the probe's handle as source when a reply is expected, since replies
    // go back to the sender.
    void Send(UWORD method, const QByteArray& payload, UWORD source = 0x7777)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = mRepeater.GetHandle();
        m.mSource = source;
        m.mMethod = method;
        PostAndPoll(m);
    }
    // Gives the payloads in order of arrival, so a test can check the number of messages as well
    // as their content.
    QList<QByteArray> Received(UWORD method) const
    {
        QList<QByteArray> out;
        for (const cTBNetMessage& m : mProbe.mReceived)
            if (m.mMethod == method)
                out << QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        return out;
    }
};

// Packs values as 16-bit words, high byte first: -200 becomes FF 38. Bytes without a value stay 0,
// and values beyond the length are dropped.
QByteArray Words(const QList<int>& values, int length)
{
    QByteArray out(length, '\0');
    for (int n = 0; n < values.size() && 2 * n + 1 < length; ++n) {
        out[2 * n] = char(UWORD(values[n]) >> 8);
        out[2 * n + 1] = char(UWORD(values[n]));
    }
    return out;
}
// A meter message with every value off, then the given SWORD at offsets.
QByteArray OffMessage(int length, const tPlacedValues& set = {})
{
    QList<int> values;
    for (int n = 0; n < length / 2; ++n)
        values << -32767;
    // Offsets are in bytes while the list holds words, so they must be even and below the length.
    for (const auto& s : set)
        values[s.first / 2] = s.second;
    return Words(values, length);
}
// The casts to UBYTE matter: with a signed char, a low byte of 0x80 or more would be sign-extended
// and overwrite the high byte.
SWORD WordAt(const QByteArray& payload, int offset)
{
    return SWORD((UBYTE(payload[offset]) << 8) | UBYTE(payload[offset + 1]));
}

} // namespace

// Levels and gains are in steps of 1/256 dB, so -5120 is -20 dB, and -32767 means off. Attack is
// the largest rise per update and decay the largest fall.
class tst_MeteringRepeater : public QObject
{
    Q_OBJECT
private slots:
    void ballistics_data();
    void ballistics();
    void peakHold_data();
    void peakHold();
    void postFaderInputMeter_data();
    void postFaderInputMeter();
    void messagesFeedTheirMeters();
    void analyserPeakBand_data();
    void analyserPeakBand();
    void settingsMessages();
    void statusBlob();
    void overloadSkipsBallistics();
    void shortMessagesIgnored_data();
    void shortMessagesIgnored();
    void meteringParameter_data();
    void meteringParameter();
    void unitStorage();
};

// Each row sets a start level, feeds the values one by one and lists the level expected after
// each.
void tst_MeteringRepeater::ballistics_data()
{
    QTest::addColumn<int>("attack");
    QTest::addColumn<int>("decay");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QList<int>>("levels");
    QTest::newRow("attack within one step") << 10240 << -384 << -5120 << QList<int>{0} << QList<int>{0};
    // -15360 + 10240 = -5120, and the second step would reach 5120 but stops at the value 0.
    QTest::newRow("attack in two steps") << 10240 << -384 << -15360 << QList<int>{0, 0} << QList<int>{-5120, 0};
    // -32767 + 10240 = -22527: off is an ordinary starting point for the ramp, not a special case.
    QTest::newRow("attack from off") << 10240 << -384 << -32767 << QList<int>{0} << QList<int>{-22527};
    QTest::newRow("attack at once") << 0x7FFF << -384 << -32767 << QList<int>{0} << QList<int>{0};
    QTest::newRow("decay") << 10240 << -384 << 0 << QList<int>{-7680, -7680} << QList<int>{-384, -768};
    // The full step would give -384, below the value, so the level stops at -200.
    QTest::newRow("decay lands on value") << 10240 << -384 << 0 << QList<int>{-200} << QList<int>{-200};
    QTest::newRow("decay at once") << 10240 << -0x7FFF << 0 << QList<int>{-32767} << QList<int>{-32767};
    // The distance of -65534 does not fit in 16 bits. Adding the decay to the level would give 0,
    // so this row also shows that a decay of -32767 jumps straight to the value.
    QTest::newRow("full-width sums") << 32767 << -32767 << 32767 << QList<int>{-32767} << QList<int>{-32767};
}

void tst_MeteringRepeater::ballistics()
{
    QFETCH(int, attack);
    QFETCH(int, decay);
    QFETCH(int, start);
    QFETCH(QList<int>, values);
    QFETCH(QList<int>, levels);
    sFixture f;
    // Gains travel as unsigned words offset by 0x8000, so 10240 is sent as 0xA800.
    f.Send(cRepeater::ATTACK, Words({GainToUWORD(GAIN(attack))}, 2));
    f.Send(cRepeater::DECAY, Words({GainToUWORD(GAIN(decay))}, 2));
    QCOMPARE(int(f.mRepeater.GetAttack()), attack);
    QCOMPARE(int(f.mRepeater.GetDecay()), decay == -32767 ? -32767 : decay);
    // A separate record, not one of the repeater's numbered meters. RampMeter takes only the
    // settings from the repeater, so no message has to be built.
    cRepeater::sMeteringData record;
    record.mLevel = SWORD(start);
    for (int n = 0; n < values.size(); ++n) {
        f.mRepeater.RampMeter(record, SWORD(values[n]));
        QCOMPARE(int(record.mLevel), levels[n]);
    }
}

// The hold time is counted in updates, not in milliseconds. With 25, a peak of 0 survives 24 lower
// values and the 25th replaces it.
void tst_MeteringRepeater::peakHold_data()
{
    QTest::addColumn<int>("hold");
    QTest::addColumn<int>("lowerUpdates");
    QTest::addColumn<int>("peak");
    QTest::newRow("held through 24") << 25 << 24 << 0;
    QTest::newRow("replaced on 25th") << 25 << 25 << -2560;
    // 0 means that the peak never expires, not that it expires at once.
    QTest::newRow("hold 0 keeps it") << 0 << 200 << 0;
}

void tst_MeteringRepeater::peakHold()
{
    QFETCH(int, hold);
    QFETCH(int, lowerUpdates);
    QFETCH(int, peak);
    sFixture f;
    f.Send(cRepeater::PEAK_HOLD, Words({hold}, 2));
    cRepeater::sMeteringData record;
    f.mRepeater.RampMeter(record, 0);
    for (int n = 0; n < lowerUpdates; ++n)
        f.mRepeater.RampMeter(record, -2560);
    QCOMPARE(int(record.mPeak), peak);
}

// The post-fader level is the sum of total gain and pre-fader level, and is off if either is off
// or the sum is below -96 dB.
void tst_MeteringRepeater::postFaderInputMeter_data()
{
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("preFader");
    QTest::addColumn<int>("level"); // with attack and decay at once
    // -5120 - 20480 = -25600, which is -100 dB and so becomes off.
    QTest::newRow("-20 dB + -80 dB is below -96 dB") << -5120 << -20480 << -32767;
    QTest::newRow("-20 dB + -10 dB") << -5120 << -2560 << -7680;
    QTest::newRow("pre-fader off") << 0 << -32767 << -32767;
    QTest::newRow("gain off") << -32767 << 0 << -32767;
}

void tst_MeteringRepeater::postFaderInputMeter()
{
    QFETCH(int, gain);
    QFETCH(int, preFader);
    QFETCH(int, level);
    sFixture f;
    f.Send(cRepeater::ATTACK, Words({GainToUWORD(0x7FFF)}, 2));
    f.Send(cRepeater::DECAY, Words({GainToUWORD(-0x7FFF)}, 2));
    // The gain has to be known before the input message arrives, because that message triggers the
    // calculation.
    f.Send(UWORD(cRepeater::INPUT_TOTAL_GAIN + 7), Words({GainToUWORD(GAIN(gain))}, 2));
    f.Subscribe(cRepeater::INPUT_POST_FADER + 7);
    // Each input takes 10 bytes in this message, so input 7 starts at 70, and its pre-fader level
    // is 8 bytes further on.
    f.Send(cRepeater::PARAMETER_INPUT_1, OffMessage(768, {{70 + 8, preFader}}));
    const QList<QByteArray> got = f.Received(cRepeater::INPUT_POST_FADER + 7);
    QCOMPARE(got.size(), 1);
    QCOMPARE(int(WordAt(got[0], 0)), level);
}

// Gives every watched meter its own value, so that a wrong offset or meter number shows up as a
// wrong payload. With the attack at once, level and peak both equal the value sent.
void tst_MeteringRepeater::messagesFeedTheirMeters()
{
    sFixture f;
    f.Send(cRepeater::ATTACK, Words({GainToUWORD(0x7FFF)}, 2));
    // Apart from PARAMETER_MIX, each of these needs an entry in the checks below, as the final
    // count compares the two lists.
    const UWORD watched[] = {4104 + 3, 4360 + 3, 4488 + 3, 4552 + 3, 4616 + 3, 4744 + 5, 5256 + 5,
                             5320 + 5, 5384 + 5, 5448 + 2, 5464 + 2, 5695 + 9, 5624, 5625, 5626,
                             cRepeater::PARAMETER_MIX};
    for (UWORD p : watched)
        f.Subscribe(p);
    // Input 3 starts at 3 * 10 = 30; the word at 30 feeds 4104 + 3 and the one at 38 feeds 4360 +
    // 3.
    f.Send(cRepeater::PARAMETER_INPUT_1, OffMessage(768, {{30, -100}, {38, -200}}));
    // Here an input takes 8 bytes, so input 3 starts at 24 and its words at 26, 28 and 30 feed
    // three different meters.
    f.Send(cRepeater::PARAMETER_INPUT_2, OffMessage(512, {{26, -300}, {28, -400}, {30, -500}}));
    // A zone takes 20 bytes, so zone 5 starts at 100. The -50 there is the loudest value of all
    // five messages, and is what 5626 has to report.
    f.Send(cRepeater::PARAMETER_MIX, OffMessage(1280, {{100, -50}, {114, -600}, {116, -700}, {118, -800}}));
    // Entries of 6 bytes: entry 2 starts at 12, and its second meter is 4 bytes further on.
    f.Send(cRepeater::PARAMETER_MONITOR, OffMessage(304, {{12, -900}, {16, -1000}}));
    f.Send(cRepeater::PARAMETER_AEC, OffMessage(128, {{18, -1100}}));

    // Four-byte payloads hold level and peak. Three-byte ones hold the level and one more byte:
    // -400 is FE 70, followed by 0.
    struct sCheck {
        UWORD mParameter;
        QByteArray mPayload;
    };
    const sCheck checks[] = {
        {4104 + 3, Words({-100, -100}, 4)},  {4360 + 3, Words({-200, -200}, 4)},
        {4488 + 3, Words({-300, -300}, 4)},  {4552 + 3, Bytes({0xFE, 0x70, 0})},
        {4616 + 3, Bytes({0xFE, 0x0C, 0})},  {4744 + 5, Words({-50, -50}, 4)},
        {5256 + 5, Words({-600, -600}, 4)},  {5320 + 5, Bytes({0xFD, 0x44, 0})},
        {5384 + 5, Bytes({0xFC, 0xE0, 0})},  {5448 + 2, Words({-900, -900}, 4)},
        {5464 + 2, Words({-1000, -1000}, 4)}, {5695 + 9, Words({-1100, -1100}, 4)},
        {5624, Words({-32767, -32767}, 4)},  {5625, Bytes({0})},
        // The loudest value fed to the highest meter since the last zone
        // message: input meter 4104+3 (the zone meter 5256 does not count).
        {5626, Words({-50, -50}, 4)},
    };
    for (const sCheck& c : checks) {
        // Exactly one message is expected for each meter, so a meter that is informed twice fails
        // as well.
        const QList<QByteArray> got = f.Received(c.mParameter);
        QVERIFY2(got.size() == 1, qPrintable(QString::number(c.mParameter)));
        QVERIFY2(got[0] == c.mPayload, qPrintable(QString::number(c.mParameter)));
    }
    // The received zone message itself is informed on.
    QCOMPARE(f.Received(cRepeater::PARAMETER_MIX).value(0).size(), 1280);
    // Nothing else was sent: only subscribed meters are informed.
    QCOMPARE(int(f.mProbe.mReceived.size()), int(sizeof checks / sizeof checks[0]) + 1);
}

// The left bands start at byte 48 and the right ones 64 bytes later, with 2 bytes per band. The
// peak band is the one with the loudest value on either side.
void tst_MeteringRepeater::analyserPeakBand_data()
{
    QTest::addColumn<tPlacedValues>("values");
    QTest::addColumn<int>("band");
    QTest::newRow("all off") << tPlacedValues{} << 0;
    // Right band 10 / 2 = 5 has -100, which beats left band 20 / 2 = 10 with -200.
    QTest::newRow("right side wins band 5") << tPlacedValues{{48 + 64 + 10, -100}, {48 + 20, -200}} << 5;
    // Left band 3 and right band 20 are equally loud, and the lower band is reported.
    QTest::newRow("tie goes to the first") << tPlacedValues{{48 + 6, -100}, {48 + 64 + 40, -100}} << 3;
}

void tst_MeteringRepeater::analyserPeakBand()
{
    QFETCH(tPlacedValues, values);
    QFETCH(int, band);
    sFixture f;
    f.Send(cRepeater::ATTACK, Words({GainToUWORD(0x7FFF)}, 2));
    f.Subscribe(cRepeater::ANALYSER_1_COMBINED);
    f.Subscribe(cRepeater::ANALYSER_1_PEAK_BAND);
    f.Send(cRepeater::PARAMETER_MONITOR, OffMessage(304, values));
    QCOMPARE(f.Received(cRepeater::ANALYSER_1_PEAK_BAND), QList<QByteArray>{Bytes({band})});
    const QByteArray combined = f.Received(cRepeater::ANALYSER_1_COMBINED).value(0);
    // 31 bands of 2 bytes and one byte for the peak band: 62 + 1 = 63.
    QCOMPARE(combined.size(), 63);
    QCOMPARE(int(UBYTE(combined[62])), band);
    for (int b = 0; b < 31; ++b) {
        // The right meters follow directly on the 31 left ones: 5496 + 31 = 5527. The combined
        // value is the louder of the two.
        const SWORD left = f.mRepeater.GetMeter(UWORD(5496 + b))->mLevel;
        const SWORD right = f.mRepeater.GetMeter(UWORD(5527 + b))->mLevel;
        QCOMPARE(WordAt(combined, 2 * b), qMax(left, right));
    }
}

// Checks that each setting is stored and passed on, and that peaks are cleared both by a new hold
// time and by an explicit reset.
void tst_MeteringRepeater::settingsMessages()
{
    sFixture f;
    for (UWORD p : {cRepeater::ATTACK, cRepeater::DECAY, cRepeater::PEAK_HOLD, cRepeater::PEAK_RESET})
        f.Subscribe(p);
    f.Send(cRepeater::PARAMETER_INPUT_1, OffMessage(768, {{0, 0}}));
    // One message is enough, although the default attack lifts the level only to -22527. The peak
    // takes the received value, not the ramped level.
    QVERIFY(f.mRepeater.GetMeter(4104)->mPeak == 0);

    f.Send(cRepeater::ATTACK, Words({GainToUWORD(5000)}, 2));
    f.Send(cRepeater::DECAY, Words({GainToUWORD(-1000)}, 2));
    f.Send(cRepeater::PEAK_HOLD, Words({7}, 2));
    QCOMPARE(int(f.mRepeater.GetAttack()), 5000);
    QCOMPARE(int(f.mRepeater.GetDecay()), -1000);
    QCOMPARE(int(f.mRepeater.GetPeakHold()), 7);
    QCOMPARE(int(f.mRepeater.GetMeter(4104)->mPeak), -32767); // peak hold resets the peaks
    QCOMPARE(f.Received(cRepeater::PEAK_HOLD), QList<QByteArray>{Words({7}, 2)});

    // Raises the peak to 0 again, as otherwise the reset would have nothing to clear.
    f.Send(cRepeater::PARAMETER_INPUT_1, OffMessage(768, {{0, 0}}));
    f.Send(cRepeater::PEAK_RESET, QByteArray());
    QCOMPARE(int(f.mRepeater.GetMeter(4104)->mPeak), -32767);
    QCOMPARE(f.Received(cRepeater::PEAK_RESET).size(), 1);

    // The changes above were informed as well and would be counted with the defaults below.
    f.mProbe.mReceived.clear();
    f.Send(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    QCOMPARE(int(f.mRepeater.GetAttack()), 10240);
    QCOMPARE(int(f.mRepeater.GetDecay()), -384);
    QCOMPARE(int(f.mRepeater.GetPeakHold()), 25);
    // Literal parameter numbers and bytes pin down the message format: 0x8000 + 10240 = 0xA800,
    // 0x8000 - 384 = 0x7E80, and the hold time is a plain 25.
    QCOMPARE(f.Received(5627), QList<QByteArray>{Bytes({0xA8, 0x00})});
    QCOMPARE(f.Received(5628), QList<QByteArray>{Bytes({0x7E, 0x80})});
    QCOMPARE(f.Received(5629), QList<QByteArray>{Bytes({0x00, 0x19})});
}

// The stored settings travel as 7 bytes: a version of 1, then attack, decay and peak hold as
// words. A blob is taken over whole or not at all.
void tst_MeteringRepeater::statusBlob()
{
    cRecordingLogger log;
    sFixture f;
    // Sent in the probe's name so that the reply comes back to it.
    f.Send(M_ALL_GET_CURRENT_STORE, QByteArray(), f.mProbe.GetHandle());
    QCOMPARE(f.Received(M_REPLY_OK), QList<QByteArray>{Bytes({0x01, 0xA8, 0x00, 0x7E, 0x80, 0x00, 0x19})});

    // The length is right but the version is 2, so the values are refused and the mismatch is
    // traced.
    f.Send(M_ALL_SET_CURRENT_STORE, Bytes({0x02, 0x90, 0x00, 0x70, 0x00, 0x00, 0x05}));
    QVERIFY(log.Contains("Surface Metering Repeater - Mismatch version numbers"));
    QCOMPARE(int(f.mRepeater.GetAttack()), 10240);
    // The version is right but the last byte is missing. Even the attack, which is complete, must
    // not be taken over.
    f.Send(M_ALL_SET_CURRENT_STORE, Bytes({0x01, 0x90, 0x00, 0x70, 0x00, 0x00}));
    QCOMPARE(int(f.mRepeater.GetAttack()), 10240);
    // 0x9000 - 0x8000 = 4096 and 0x7000 - 0x8000 = -4096.
    f.Send(M_ALL_SET_CURRENT_STORE, Bytes({0x01, 0x90, 0x00, 0x70, 0x00, 0x00, 0x05}));
    QCOMPARE(int(f.mRepeater.GetAttack()), 4096);
    QCOMPARE(int(f.mRepeater.GetDecay()), -4096);
    QCOMPARE(int(f.mRepeater.GetPeakHold()), 5);
}

// With more than 2000 messages waiting, the repeater still passes the raw message on but leaves
// its meters alone.
void tst_MeteringRepeater::overloadSkipsBallistics()
{
    sFixture f;
    f.Subscribe(4104);
    f.Subscribe(cRepeater::PARAMETER_INPUT_1);
    cProbeObject sink("Sink", 1);
    cTBNetMessage filler(0);
    filler.mConnectionId = 0;
    filler.mDestination = sink.GetHandle();
    filler.mSource = 0x7777;
    filler.mMethod = 0x1000;
    // Sent without polling, so that they pile up. They go to a probe of their own and do not mix
    // with what the repeater sends.
    for (int n = 0; n < 2001; ++n)
        SyscallSendMessage(filler);
    QVERIFY(SyscallGetNumberOfMessagesInBuffer() > 2000);
    const QByteArray payload = OffMessage(768, {{0, 0}});
    cTBNetMessage m(768);
    memcpy(m.GetDataBuffer(), payload.constData(), 768);
    m.mConnectionId = 0;
    m.mDestination = f.mRepeater.GetHandle();
    m.mSource = 0x7777;
    m.mMethod = cRepeater::PARAMETER_INPUT_1;
    // Called directly: a posted message would wait behind the filler and be handled when the queue
    // is no longer long.
    f.mRepeater.EntrypointMessage(m);
    Poll();
    QCOMPARE(int(f.mRepeater.GetMeter(4104)->mLevel), -32767);
    QVERIFY(f.Received(4104).isEmpty());
    QCOMPARE(f.Received(cRepeater::PARAMETER_INPUT_1).size(), 1);
}

// The lengths are one byte short of what the meters need. For input 1 that is 64 inputs of 10
// bytes, 640 in all.
void tst_MeteringRepeater::shortMessagesIgnored_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("length");
    QTest::newRow("input 1") << int(cRepeater::PARAMETER_INPUT_1) << 639;
    QTest::newRow("input 2") << int(cRepeater::PARAMETER_INPUT_2) << 511;
    QTest::newRow("zones") << int(cRepeater::PARAMETER_MIX) << 1279;
    QTest::newRow("monitor") << int(cRepeater::PARAMETER_MONITOR) << 303;
    QTest::newRow("echo canceller") << int(cRepeater::PARAMETER_AEC) << 127;
    QTest::newRow("empty") << int(cRepeater::PARAMETER_MIX) << 0;
}

void tst_MeteringRepeater::shortMessagesIgnored()
{
    QFETCH(int, method);
    QFETCH(int, length);
    cRecordingLogger log;
    sFixture f;
    f.Subscribe(UWORD(method));
    f.Subscribe(5626);
    // Zero is far louder than off, so reading even part of the payload could raise the highest
    // meter, which is watched for that reason.
    f.Send(UWORD(method), QByteArray(length, '\0'));
    QVERIFY(log.Contains("ignored"));
    QVERIFY(f.mProbe.mReceived.empty());
}

// The parameter is the base number of the metering point plus the channel, which counts from 0:
// type 1 with channel 9 gives 4104 + 9 = 4113.
void tst_MeteringRepeater::meteringParameter_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("parameter");
    // Indexed by type, with entry 0 as a filler. Types 11 and 13 share a base, and so do 16 and
    // 17.
    const int bases[] = {0, 4104, 4168, 4232, 4296, 4424, 4488, 4552, 4616, 4744,
                         4808, 5000, 4936, 5000, 5064, 5192, 5320, 5320, 5128, 5448};
    for (int t = 1; t <= 19; ++t)
        QTest::addRow("type %d", t) << t << 9 << bases[t] + 9;
    QTest::newRow("type 0") << 0 << 1 << 0;
    QTest::newRow("type 20") << 20 << 1 << 0;
}

void tst_MeteringRepeater::meteringParameter()
{
    QFETCH(int, type);
    QFETCH(int, channel);
    QFETCH(int, parameter);
    cRecordingLogger log;
    QCOMPARE(int(GetMeteringParameter(type, UBYTE(channel))), parameter);
    // The trace must appear exactly when the result is 0, so a valid type that is traced as
    // unknown fails too.
    QCOMPARE(log.Contains(QString("Unknown MeteringPoint = %1").arg(type).toStdString()), parameter == 0);
}

// Changes the settings by message, destroys everything and opens the same file again. The inner
// block makes sure that the first storage manager is gone before the second one starts.
void tst_MeteringRepeater::unitStorage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("NonVolatileRamFile");
    {
        cRegistryScope registry;
        cNonVolatileStorageManager storage(path, 4096, true, true);
        // Both runs must allocate the same 8 bytes first, or the repeater would look for its
        // settings at another offset the second time.
        storage.AllocateBBSRAM(8); // something before it, as on the unit
        cUnitMeteringRepeater repeater("Metering Repeater", "", storage);
        QCOMPARE(int(repeater.GetAttack()), 10240);
        QCOMPARE(int(repeater.GetDecay()), -384);
        QCOMPARE(int(repeater.GetPeakHold()), 25);
        const UBYTE* base = storage.GetStartAddress();
        UWORD first;
        memcpy(&first, base + 8, 2);
        QCOMPARE(first, UWORD(45395));
        // Blocks start on 8-byte boundaries: attack, decay, hold, end.
        UWORD end;
        // The opening word is at 8, attack at 16, decay at 24, hold at 32 and the closing word at
        // 8 + 4 * 8 = 40.
        memcpy(&end, base + 8 + 4 * 8, 2);
        QCOMPARE(end, UWORD(5825));
        cTBNetMessage m(7);
        const QByteArray blob = Bytes({0x01, 0x90, 0x00, 0x70, 0x00, 0x00, 0x05});
        memcpy(m.GetDataBuffer(), blob.constData(), 7);
        m.mConnectionId = 0;
        m.mDestination = repeater.GetHandle();
        m.mSource = 0x7777;
        m.mMethod = M_ALL_SET_CURRENT_STORE;
        PostAndPoll(m);
    }
    cRegistryScope registry;
    // The third argument is now false, and the settings must come from what the first run left in
    // the file.
    cNonVolatileStorageManager storage(path, 4096, false, true);
    storage.AllocateBBSRAM(8);
    cUnitMeteringRepeater repeater("Metering Repeater", "", storage);
    QCOMPARE(int(repeater.GetAttack()), 4096);
    QCOMPARE(int(repeater.GetDecay()), -4096);
    QCOMPARE(int(repeater.GetPeakHold()), 5);
}

ZRM_TEST_GUILESS_MAIN(tst_MeteringRepeater)

} // namespace ZRM_TOPIC

#include "tst_meteringrepeater.moc"
