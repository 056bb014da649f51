// "Mix Mixer": the zone-to-zone gain law with crossover-way feeds and pair
// rules, parameter writes with partners, crossfades, status apply with
// safes, the blob, sync-up replies and MIDI forwarding.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "ParameterEncodings.h"
#include "audio/cMixMixer.h"
#include "audio/cMixerDriver.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "midi/cUnitMIDIManager.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

namespace {

// Index of one send: 64 destinations per source zone, so X(1, 2) is 66. The highest index, X(63,
// 63), is 4095, which lets the parameter blocks at 0x1000, 0x2000, 0x3000, 0x4000 and 0x5000 lie
// side by side without overlapping. The same index selects the send's record in the status blob.
UWORD X(int from, int to)
{
    return UWORD(from * 64 + to);
}

// A mixer built on fresh storage, with one probe that sends commands and receives replies and a
// second that subscribes to changes. The members are destroyed in reverse order, so the driver
// goes before the storage and configuration it was built on. mMixer is a plain pointer obtained
// from the driver and is not deleted here.
struct sFixture {
    cRegistryScope mScope;
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 1 << 17, true, true};
    cMixerConfiguration mConfiguration;
    std::unique_ptr<cMixMixerDriver> mDriver;
    cMixMixer* mMixer = nullptr;
    cProbeObject mApp{"app"};
    cProbeObject mSubscriber{"subscriber"};
    cUnitSceneSafesOrRecallFilter mFilters;

    // The zone count is set before the driver is constructed, so the driver meets the final count
    // from the start and needs no change notice.
    explicit sFixture(int zones = 4)
    {
        *mConfiguration.mNumberOfZones = UBYTE(zones);
        mDriver.reset(new cMixMixerDriver(mStorage, nullptr, mConfiguration));
        mMixer = mDriver->GetMixMixer();
    }
    // Posts one message from mApp to the mixer and polls, so a test can check the effect on its
    // next line. An empty payload skips the copy, which leaves a message of length 0.
    void Send(UWORD method, const QByteArray& payload)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = mMixer->GetHandle();
        m.mSource = mApp.GetHandle();
        m.mMethod = method;
        PostAndPoll(m);
    }
    // Sends a gain as a 16-bit parameter word, high byte first. GainToUWORD turns the signed gain
    // into the word used by parameters; the status blob holds its levels in a different form.
    void Gain(UWORD method, int gain)
    {
        const UWORD w = GainToUWORD(GAIN(gain));
        Send(method, QByteArray() + char(w >> 8) + char(w & 0xFF));
    }
    void Byte(UWORD method, int value) { Send(method, QByteArray(1, char(value))); }
    // Asks for the current store as mApp and returns the payload of the last message that arrived
    // there. The probe is emptied first, so anything mApp had collected before this call is lost.
    QByteArray Status()
    {
        mApp.mReceived.clear();
        Send(M_ALL_GET_CURRENT_STORE, QByteArray());
        const cTBNetMessage& m = mApp.mReceived.back();
        return QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
    }
    // Links the subscriber to a single method, since the range starts and ends at the same value.
    // Whatever the linking itself delivers is dropped, so later counts start at zero.
    void Subscribe(UWORD method)
    {
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mMixer->GetHandle(), 0, mSubscriber.GetHandle(),
                                    method, method, 0, 0));
        mSubscriber.mReceived.clear();
    }
    // Counts messages by method alone; the payload is not looked at.
    int InformedCount(UWORD method) const
    {
        int n = 0;
        for (const cTBNetMessage& m : mSubscriber.mReceived)
            n += m.mMethod == method;
        return n;
    }
};

// Runs one text step of a gain law row. A configuration change is written to the shared
// configuration first and then announced to the driver. QFAIL returns from this helper and not
// from the test, but an unknown step still marks the row as failed.
void Step(sFixture& f, const QString& step)
{
    const QStringList p = step.split(' ');
    // toInt gives 0 for text that is not a number, so the words after the step name have to be
    // plain decimal integers.
    auto n = [&p](int k) { return p[k].toInt(); };
    if (p[0] == "ways") {
        f.mConfiguration.mXOverWays[n(1)] = UBYTE(n(2));
        f.mDriver->MixerConfigurationChanged();
    } else if (p[0] == "pair") {
        f.mConfiguration.mZoneStereoPairs[n(1)] = true;
        f.mDriver->ZoneStereoChanged(UBYTE(n(1)));
    } else if (p[0] == "send") {
        // A send step sets the level and then switches the send on, because a send that is not on
        // has a raw gain of GAIN_OFF whatever its level. The mute step leaves the on switch alone.
        f.Gain(UWORD(0x2000 + X(n(1), n(2))), n(3));
        f.Byte(UWORD(0x5000 + X(n(1), n(2))), 1);
    } else if (p[0] == "mute") {
        f.Byte(UWORD(0x4000 + X(n(1), n(2))), 1);
    } else {
        QFAIL(qPrintable("unknown step " + step));
    }
}

} // namespace

class tst_MixMixer : public QObject
{
    Q_OBJECT

private slots:
    void gainLaw_data();
    void gainLaw();
    void partnersAndInforms();
    void crossfade();
    void statusApply();
    void freshBlobAndSyncUp();
    void midi();
};

void tst_MixMixer::gainLaw_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("gain");

    // With 4 zones the crossover ways take the outputs from 4 upwards, in zone order: the two ways
    // of zone 1 are 4 and 5, the three of zone 3 are 6, 7 and 8, and 9 belongs to nobody. A zone
    // feeds its own ways at 0, so the -2560 on 1 to 4 and the mute on 1 to 5 have no effect.
    const QStringList ways{"ways 1 2", "ways 3 3", "send 1 4 -2560", "mute 1 5", "send 3 1 -512"};
    QTest::newRow("zone 1 way 0") << ways << 1 << 4 << 0;
    QTest::newRow("zone 1 way 1 muted send") << ways << 1 << 5 << 0;
    QTest::newRow("zone 1 not into zone 3 ways") << ways << 1 << 6 << int(GAIN_OFF);
    QTest::newRow("zone 3 way 0") << ways << 3 << 6 << 0;
    QTest::newRow("zone 3 way 2") << ways << 3 << 8 << 0;
    QTest::newRow("zone 3 past its ways") << ways << 3 << 9 << int(GAIN_OFF);
    QTest::newRow("zone 0 without ways") << ways << 0 << 4 << int(GAIN_OFF);
    QTest::newRow("zone to zone keeps its level") << ways << 3 << 1 << -512;
    // The send is on at gain 0, so the off result comes from source 5 lying beyond the 4 zones.
    QTest::newRow("from past the zone count") << QStringList{"send 5 1 0"} << 5 << 1 << int(GAIN_OFF);
    QTest::newRow("send not on") << QStringList{} << 0 << 1 << int(GAIN_OFF);
    QTest::newRow("muted send") << QStringList{"send 0 1 -256", "mute 0 1"} << 0 << 1 << int(GAIN_OFF);

    // Pair 0 joins zones 0 and 1. Both halves feed the mono zone 2 from the level written to the
    // left one, each lowered by 1536: -1024 - 1536 = -2560.
    const QStringList mono{"pair 0", "send 0 2 -1024"};
    QTest::newRow("left into mono") << mono << 0 << 2 << -1024 - 1536;
    QTest::newRow("right into mono") << mono << 1 << 2 << -1024 - 1536;
    // With both ends paired, left feeds left and right feeds right at the full -1024, without the
    // mono cut. The crossed sends, 0 to 3 and 1 to 2, are off.
    QTest::newRow("0 to 2") << QStringList{"pair 0", "pair 1", "send 0 2 -1024"} << 0 << 2 << -1024;
    QTest::newRow("1 to 3") << QStringList{"pair 0", "pair 1", "send 0 2 -1024"} << 1 << 3 << -1024;
    QTest::newRow("0 to 3 off") << QStringList{"pair 0", "pair 1", "send 0 2 -1024"} << 0 << 3 << int(GAIN_OFF);
    QTest::newRow("1 to 2 off") << QStringList{"pair 0", "pair 1", "send 0 2 -1024"} << 1 << 2 << int(GAIN_OFF);
    // -32000 - 1536 is -33536, which does not fit a signed 16-bit gain. Wrapped round it would
    // become +32000, a very loud send, so the result has to stop at off.
    QTest::newRow("mono cut saturates") << QStringList{"pair 0", "send 0 2 -32000"} << 0 << 2 << int(GAIN_OFF);
}

// Each row gets a new mixer, so no level, pair or way count carries over from the row before. The
// steps run in order and the raw gain of one send is compared afterwards.
void tst_MixMixer::gainLaw()
{
    QFETCH(QStringList, steps);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, gain);
    sFixture f(4);
    for (const QString& s : steps)
        Step(f, s);
    QCOMPARE(int(f.mMixer->GetRawGain(from, to)), gain);
}

void tst_MixMixer::partnersAndInforms()
{
    sFixture f(4);
    // Pair 1 covers zones 2 and 3, so 0 to 2 is the left send and 0 to 3 its right partner.
    f.mConfiguration.mZoneStereoPairs[1] = true;
    f.mDriver->ZoneStereoChanged(1);
    f.Subscribe(0x2000 + X(0, 3));
    f.Subscribe(0x2000 + X(0, 2));
    f.Subscribe(0x1000 + X(0, 2));

    // A right-half write is ignored but informed as received.
    f.Gain(UWORD(0x2000 + X(0, 3)), -256);
    QCOMPARE(int(f.mMixer->GetSendGain(0, 3).mCurrentGain), int(GAIN_OFF));
    QCOMPARE(f.InformedCount(UWORD(0x2000 + X(0, 3))), 1);

    // Emptied again so that the count of 1 for the right send below comes from the left write,
    // which sets and informs both halves.
    f.mSubscriber.mReceived.clear();
    f.Gain(UWORD(0x2000 + X(0, 2)), -256);
    QCOMPARE(int(f.mMixer->GetSendGain(0, 3).mCurrentGain), -256);
    QCOMPARE(f.InformedCount(UWORD(0x2000 + X(0, 3))), 1);
    QCOMPARE(f.InformedCount(UWORD(0x2000 + X(0, 2))), 1);
    // Not on yet: the final gain stays off and is not informed.
    QCOMPARE(f.InformedCount(UWORD(0x1000 + X(0, 2))), 0);
    // Switching the send on moves the final gain from off to -256, and that change is what informs
    // the 0x1000 subscriber.
    f.Byte(UWORD(0x5000 + X(0, 2)), 1);
    QCOMPARE(f.InformedCount(UWORD(0x1000 + X(0, 2))), 1);

    // Short payloads are refused and not informed.
    f.mSubscriber.mReceived.clear();
    // A gain needs two bytes. With one byte the earlier -256 has to survive.
    f.Send(UWORD(0x2000 + X(0, 2)), QByteArray(1, 0));
    QCOMPARE(f.InformedCount(UWORD(0x2000 + X(0, 2))), 0);
    QCOMPARE(int(f.mMixer->GetSendGain(0, 2).mCurrentGain), -256);
}

// Applies a stored status that raises one send from -2560 to 0 and follows the fade: it starts at
// the old level, rises without stepping back, and moves on every fourth tick at most.
void tst_MixMixer::crossfade()
{
    sFixture f(4);
    f.mFilters.mZones[0].Reset();
    // With all flags of source zone 0 cleared, the recall filter lets the new level of send 0 to 1
    // through.
    for (bool& flag : f.mFilters.mZones[0].mFlags)
        flag = false;
    f.mDriver->SetRecallFilters(&f.mFilters);
    f.Byte(UWORD(0x5000 + X(0, 1)), 1);
    f.Gain(UWORD(0x2000 + X(0, 1)), -2560);
    // The value at 0x3000 is a 16-bit word, high byte first, here 10. It is set before the blob is
    // read, so it is in place when the level changes.
    f.Send(UWORD(0x3000 + X(0, 1)), QByteArray() + char(0) + char(10));

    QByteArray blob = f.Status();
    // One version byte, then 6 bytes per send: X(0, 1) is 1, so the record starts at byte 7. Its
    // first two bytes are the level, a signed value with the high byte first, so two zeros mean
    // gain 0. The rest of the blob goes back as it was read.
    const int at = 1 + 6 * X(0, 1);
    blob[at] = 0;
    blob[at + 1] = 0;
    cTBNetMessage m(UWORD(blob.size()));
    std::memcpy(m.GetDataBuffer(), blob.constData(), size_t(blob.size()));
    m.mConnectionId = 0;
    m.mDestination = f.mMixer->GetHandle();
    m.mSource = f.mApp.GetHandle();
    m.mMethod = M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED;
    PostAndPoll(m);
    QVERIFY(f.mMixer->IsFading());
    // Applying the status starts the fade but does not yet move the gain.
    QCOMPARE(int(f.mMixer->GetRawGain(0, 1)), -2560);
    int steps = 0;
    int last = -2560;
    // The limit of 400 ticks, enough for 100 gain changes, keeps the test from hanging if the fade
    // does not end.
    for (int tick = 0; tick < 400 && f.mMixer->IsFading(); ++tick) {
        f.mMixer->ActionTick();
        const int now = f.mMixer->GetRawGain(0, 1);
        if (now != last) {
            QVERIFY(now > last);
            // tick counts from 0, so the gain may change on the 4th, 8th, 12th call and so on.
            QCOMPARE((tick + 1) % 4, 0);
            ++steps;
            last = now;
        }
    }
    QCOMPARE(last, 0);
    // At least two steps show that the gain did not jump straight to its target.
    QVERIFY(steps >= 2 && steps <= 11);
}

void tst_MixMixer::statusApply()
{
    sFixture f(4);
    QByteArray blob = f.Status();
    // Send 0 -> 10 is inactive with 4 zones: mute applies, level and on not.
    const int at = 1 + 6 * X(0, 10);
    // 0xFF00 is a level of -256. Bytes 4 and 5 of the record are mute and on, both set here, so
    // each of the three fields differs from its fresh value and shows whether it was taken.
    blob[at] = char(0xFF);
    blob[at + 1] = 0;
    blob[at + 4] = 1;
    blob[at + 5] = 1;
    cTBNetMessage m(UWORD(blob.size()));
    std::memcpy(m.GetDataBuffer(), blob.constData(), size_t(blob.size()));
    m.mConnectionId = 0;
    m.mDestination = f.mMixer->GetHandle();
    m.mSource = f.mApp.GetHandle();
    m.mMethod = M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED;

    {
        // The logger lives for this one post, so the message it finds belongs to the apply without
        // filters.
        cRecordingLogger logger;
        PostAndPoll(m);
        QVERIFY(logger.Contains("No filters set!"));
    }
    for (auto& z : f.mFilters.mZones)
        for (bool& flag : z.mFlags)
            flag = false;
    f.mDriver->SetRecallFilters(&f.mFilters);
    PostAndPoll(m);
    const QByteArray after = f.Status();
    // Level 0x8001 and on 0 are still the fresh values; the mute byte alone has changed to 1.
    QCOMPARE(after.mid(at, 6), Bytes({0x80, 0x01, 0, 0, 1, 0}));

    // Wrong version and short blobs change nothing.
    cRecordingLogger logger;
    // Clearing the mute byte gives a wrongly accepted blob something to change: the stored 1 would
    // turn into 0.
    blob[at + 4] = 0;
    blob[0] = 2;
    std::memcpy(m.GetDataBuffer(), blob.constData(), size_t(blob.size()));
    PostAndPoll(m);
    // The record of send 0 to 10 occupies bytes 61 to 66, so it is still inside the 100 bytes and
    // a partial apply would show.
    m.SetLength(100);
    PostAndPoll(m);
    QCOMPARE(f.Status().mid(at, 6), Bytes({0x80, 0x01, 0, 0, 1, 0}));
    QVERIFY(logger.Contains("Mismatch version numbers"));
}

void tst_MixMixer::freshBlobAndSyncUp()
{
    sFixture f(4);
    const QByteArray blob = f.Status();
    // 1 version byte plus 64 * 64 records of 6 bytes: 1 + 4096 * 6 = 24577.
    QCOMPARE(blob.size(), 24577);
    QCOMPARE(blob.at(0), char(1));
    QByteArray records;
    for (int i = 0; i < 4096; ++i)
        records += Bytes({0x80, 0x01, 0, 0, 0, 0});
    QCOMPARE(blob.mid(1), records);

    // Links a whole range of methods with sync requested and looks at the reply for its first
    // method, 0x1000, which carries a single byte.
    f.mApp.mReceived.clear();
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, f.mMixer->GetHandle(), 0, f.mApp.GetHandle(), 0x1000,
                                UWORD(0x5000 + X(1, 2)), 0, 1));
    // The length check sits inside the loop and would not run without a reply, so found makes a
    // missing reply fail the test.
    bool found = false;
    for (const cTBNetMessage& r : f.mApp.mReceived)
        if (r.mMethod == 0x1000) {
            QCOMPARE(int(r.GetLength()), 1);
            found = true;
        }
    QVERIFY(found);
}

void tst_MixMixer::midi()
{
    sFixture f(4);
    // The level is set before the MIDI manager exists, so the manager can only learn it from the
    // mixer when it attaches.
    f.Gain(UWORD(0x2000 + X(1, 2)), -2560);
    cUnitMIDIManager midi("MIDI Manager", nullptr, f.mMixer, nullptr, nullptr, f.mConfiguration, nullptr);
    cProbeObject client("MIDI Client");
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, midi.GetHandle(), 0, client.GetHandle(), 0x1000, 0x1000,
                                0, 0));
    // Takes the reports collected so far and empties the probe, so each call returns what arrived
    // since the previous one.
    auto reports = [&client]() {
        QList<QByteArray> out;
        for (const cTBNetMessage& m : client.mReceived)
            if (m.mMethod == 0x1000)
                out << QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        client.mReceived.clear();
        return out;
    };
    const auto v = [](int gain) { return int(cUnitMIDIManager::CCValueToMIDIByte(GainToUWORD(GAIN(gain)))); };
    // Common start of the messages, from the SysEx start byte 0xF0 on; 0xF7 ends each of them. In
    // the bytes between, the second is the kind (2 level, 3 mute, 4 level step), the third the
    // source zone, the fifth the destination and the sixth the value.
    const QByteArray head = Bytes({0xF0, cUnitMIDIManager::MANUFACTURER_ID[0], cUnitMIDIManager::MANUFACTURER_ID[1],
                                   cUnitMIDIManager::MANUFACTURER_ID[2], 0x50, 0x12, 0x01, 0x00});

    // Attaching filled the map's send stash: a send step on zone 1 to 2
    // starts from the mixer's level.
    const QByteArray step = head + Bytes({1, 4, 1, 1, 2, 127, 0xF7});
    cTBNetMessage m(UWORD(step.size()));
    std::memcpy(m.GetDataBuffer(), step.constData(), size_t(step.size()));
    m.mConnectionId = 0;
    m.mDestination = midi.GetHandle();
    m.mSource = client.GetHandle();
    m.mMethod = 0x1000;
    PostAndPoll(m);
    // The step takes effect through the manager's tick, and the poll then delivers what the tick
    // posted to the mixer.
    midi.ActionTick();
    Poll();
    // One step up is one MIDI value: the byte for -2560 plus 1, converted back to a gain. The
    // target is compared because it holds the new level even while a fade is under way.
    QCOMPARE(int(f.mMixer->GetSendGain(1, 2).mTargetGain),
             int(UWORDToGain(cUnitMIDIManager::MIDIByteToCCValue(UBYTE(v(-2560) + 1)))));
    QVERIFY(reports().isEmpty());

    // Changes made by ordinary parameter messages are reported to MIDI clients, unlike the step
    // above that came from MIDI itself. Mute on is reported as 127.
    f.Gain(UWORD(0x2000 + X(1, 2)), -512);
    f.Byte(UWORD(0x4000 + X(1, 2)), 1);
    QCOMPARE(reports(), (QList<QByteArray>{head + Bytes({1, 2, 1, 1, 2, v(-512), 0xF7}),
                                           head + Bytes({1, 3, 1, 1, 2, 127, 0xF7})}));

    // A hook on a right half lands on the left and is not sent back.
    f.mConfiguration.mZoneStereoPairs[1] = true;
    f.mDriver->ZoneStereoChanged(1);
    f.mMixer->MIDISetZoneSendGain(0, 3, GainToUWORD(-768));
    Poll();
    QCOMPARE(int(f.mMixer->GetSendGain(0, 2).mCurrentGain), -768);
    QVERIFY(reports().isEmpty());
    // An explicit request is answered even though the change itself was not reported, and it gives
    // the level that landed on the left half.
    f.mMixer->MIDIGetZoneSendGain(0, 2);
    Poll();
    QCOMPARE(reports(), (QList<QByteArray>{head + Bytes({1, 2, 0, 1, 2, v(-768), 0xF7})}));
}

ZRM_TEST_GUILESS_MAIN(tst_MixMixer)

} // namespace ZRM_TOPIC

#include "tst_mixmixer.moc"
