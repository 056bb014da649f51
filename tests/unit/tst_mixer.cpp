// "Mixer": parameter map and status blob, the gain law with groups, stereo
// pairs, balance and saturation, crossfades, status apply with safes, MIDI
// forwarding, and the words its driver writes.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "ParameterEncodings.h"
#include "audio/cFPGAMixProc.h"
#include "audio/cFPGAMixer.h"
#include "audio/cMixer.h"
#include "audio/cMixerDriver.h"
#include "audio/cUSBManager.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "midi/cUnitMIDIManager.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace ZRM_TOPIC
{

namespace {

// A whole mixer on a temporary storage file, with a fake USB device and two probes: mApp sends the
// writes and gets the status replies, mSubscriber collects what is informed. Declaration order is
// build order, so the storage, configuration and drivers exist before the mixer driver that is
// given them, and mImage before the copy made from it.
struct sFixture {
    cRegistryScope mScope;
    QTemporaryDir mDir;
    // A stored image to start from, as after a restart; empty for none.
    QString mImage;
    // The copy happens while members are being initialised, so the file is in place before
    // mStorage opens the same path. No image, or a failed copy, gives false, and the storage is
    // then told to start without one.
    bool mFromImage = !mImage.isEmpty() && QFile::copy(mImage, mDir.filePath("nv"));
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 1 << 20, !mFromImage, true};
    cMixerConfiguration mConfiguration;
    cFakeUSBDevice mDevice;
    cUSBManager mManager;
    cUSBDriverFDSP mDriver{&mManager};
    cFPGAMixer mFPGAMixer{&mDriver};
    cFPGAMixProc mFPGAMixProc{&mDriver};
    std::unique_ptr<cMixerDriver> mMixerDriver;
    cMixer* mMixer = nullptr;
    cProbeObject mApp{"app"};
    cProbeObject mSubscriber{"subscriber"};
    cUnitSceneSafesOrRecallFilter mFilters;

    // Without a device the USB manager gets null for both path and device, enough for tests that
    // look at gains alone. With one, the packets can be read back.
    explicit sFixture(int zones = 8, bool device = false, const QString& image = QString())
        : mImage(image), mManager(device ? "/dev/fake" : nullptr, "Version 1.1", device ? &mDevice : nullptr)
    {
        *mConfiguration.mNumberOfZones = UBYTE(zones);
        // The number of zones is set before this, since the mixer is built from the configuration.
        mMixerDriver.reset(new cMixerDriver(mStorage, &mFPGAMixer, &mFPGAMixProc, mConfiguration));
        mMixer = mMixerDriver->GetMixer();
        // Packets sent while the mixer was being built are thrown away, so a test decodes what
        // comes later.
        mDevice.ClearPackets();
    }
    void Subscribe(UWORD method)
    {
        // The last argument 0 asks for no sync-up, so the first value seen by the subscriber comes
        // from a later change. parameterMapEdges passes 1 to get the current value at once.
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mMixer->GetHandle(), 0, mSubscriber.GetHandle(),
                                    method, method, 0, 0));
    }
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
    // High byte first: 300 (0x012C) is sent as 01 2C.
    void Word(UWORD method, UWORD value) { Send(method, QByteArray() + char(value >> 8) + char(value & 0xFF)); }
    // Takes the signed gain the tests reason in and sends its unsigned form: gain 0 travels as
    // 0x8000.
    void Gain(UWORD method, int gain) { Word(method, GainToUWORD(GAIN(gain))); }
    void Byte(UWORD method, int value) { Send(method, QByteArray(1, char(value))); }
    // The values informed to the subscriber on method, oldest first.
    QList<int> Informed(UWORD method) const
    {
        // A payload of one byte is read as a flag, a longer one by its first two bytes. Nothing is
        // cleared, so counts grow over a test until mReceived is emptied.
        QList<int> out;
        for (const cTBNetMessage& m : mSubscriber.mReceived)
            if (m.mMethod == method)
                out << (m.GetLength() >= 2 ? int(m.GetDataBufferUWORD(0)) : int(m.GetDataBufferUBYTE(0)));
        return out;
    }
    cTBNetMessage Status()
    {
        // Emptied first, so that the last message received is the reply to this request and not an
        // older one.
        mApp.mReceived.clear();
        Send(M_ALL_GET_CURRENT_STORE, QByteArray());
        return mApp.mReceived.back();
    }
    void ApplyStatus(cTBNetMessage blob, UWORD method)
    {
        // The blob is a copy, so a test can change one status, apply it, change it again and apply
        // it once more.
        blob.mConnectionId = 0;
        blob.mDestination = mMixer->GetHandle();
        blob.mSource = mApp.GetHandle();
        blob.mMethod = method;
        PostAndPoll(blob);
    }
    // Zeroed flags safe nothing. The filters are also handed to the mixer here, because it refuses
    // a status without them. zoneLevelSafe sets a flag after this call and it still takes effect,
    // so the mixer reads this object and does not keep a copy.
    void ClearFilters()
    {
        for (auto& r : mFilters.mInputs)
            std::memset(r.mFlags, 0, sizeof(r.mFlags));
        for (auto& r : mFilters.mZones)
            std::memset(r.mFlags, 0, sizeof(r.mFlags));
        for (auto& r : mFilters.mGroups)
            std::memset(r.mFlags, 0, sizeof(r.mFlags));
        mMixer->SetRecallFilters(&mFilters);
    }
};

// Crosspoint parameters run input by input, 64 mixes each: input 1, mix 4 is 68, so its send level
// is 0x2000 + 68 = 0x2044.
UWORD X(int input, int mix)
{
    return UWORD(input * 64 + mix);
}

// Runs one step of a gain-law scenario (see gainLaw_data).
void Step(sFixture& f, const QString& step)
{
    // The first word picks the action and n(k) reads the numbers behind it: "send 0 2 -512" writes
    // gain -512 to 0x2000 + X(0, 2).
    const QStringList p = step.split(' ');
    auto n = [&p](int k) { return p[k].toInt(); };
    const QString& c = p[0];
    if (c == "inpair") {
        // The number is that of the pair, not of an input: pair 1 is inputs 2 and 3. The
        // configuration is changed first, as the mixer is then told of a change already made.
        f.mConfiguration.mInputStereoPairs[n(1)] = true;
        f.mMixer->InputStereoChanged(UBYTE(n(1)));
    } else if (c == "zonepair") {
        f.mConfiguration.mZoneStereoPairs[n(1)] = true;
        f.mMixer->ZoneStereoChanged(UBYTE(n(1)));
    } else if (c == "in") {
        f.Gain(UWORD(0x7000 + n(1)), n(2));
    } else if (c == "inmute") {
        f.Byte(UWORD(0x7080 + n(1)), 1);
    } else if (c == "send") {
        f.Gain(UWORD(0x2000 + X(n(1), n(2))), n(3));
    } else if (c == "on") {
        f.Byte(UWORD(0x5000 + X(n(1), n(2))), 1);
    } else if (c == "xmute") {
        f.Byte(UWORD(0x4000 + X(n(1), n(2))), 1);
    } else if (c == "ingroup") {
        // Input group flags are single parameters, 32 to an input: "ingroup 0 3" writes 0x72A3.
        f.Byte(UWORD(0x72A0 + n(1) * 32 + n(2)), 1);
    } else if (c == "xgroup") {
        // A crosspoint's 32 group flags are written together, so this also takes it out of any
        // other group: "xgroup 1 3 5" followed by "xgroup 1 3 6" leaves group 6.
        QByteArray flags(32, 0);
        flags[n(3)] = 1;
        f.Send(UWORD(0x82A0 + X(n(1), n(2))), flags);
    } else if (c == "xgroups") {
        QByteArray flags(32, 0);
        // Numbers 1 and 2 are the input and the mix; the groups start at 3.
        for (int k = 3; k < p.size(); ++k)
            flags[n(k)] = 1;
        f.Send(UWORD(0x82A0 + X(n(1), n(2))), flags);
    } else if (c == "recallxgroup") {
        // Crosspoint (input, mix) assigned to one group by a scene recall.
        f.ClearFilters();
        cTBNetMessage s = f.Status();
        // In the status the flags are one 32-bit word with group 0 at the top. For "recallxgroup 1
        // 3 5" the mask is 0x04000000 and the offset 1 + 3 x 678 + 38 + 1 x 10 + 6 = 2089. The
        // word replaces all groups of that crosspoint.
        s.SetDataBufferULONG(0x80000000u >> n(3), 1 + n(2) * 678 + 38 + n(1) * 10 + 6);
        f.ApplyStatus(s, M_ALL_SET_CURRENT_STORE);
    } else if (c == "fade") {
        // "fade level group...": a recall that starts each group's ramp
        // towards level, all on the same ticks.
        f.ClearFilters();
        cTBNetMessage s = f.Status();
        for (int k = 2; k < p.size(); ++k) {
            // A group takes five bytes: its level, then the fade time two bytes on. Group 3 starts
            // at 45776, so its time is at 45778.
            s.SetDataBufferSWORD(SWORD(n(1)), 45761 + n(k) * 5);
            s.SetDataBufferUWORD(16, 45761 + n(k) * 5 + 2);
        }
        f.ApplyStatus(s, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED);
        QVERIFY(f.mMixer->IsFading());
    } else if (c == "step") {
        // One crossfade step.
        for (int k = 0; k < cMixer::TICKS_PER_STEP; ++k)
            f.mMixer->ActionTick();
        Poll();
    } else if (c == "group") {
        f.Gain(UWORD(0x7240 + n(1)), n(2));
    } else if (c == "gmute") {
        // Unlike the other mute steps this one takes the value, so a row can mute a group and open
        // it again.
        f.Byte(UWORD(0x7280 + n(1)), n(2));
    } else {
        // Returns from Step alone. The calling test is marked failed but carries on with its next
        // step.
        QFAIL(qPrintable("unknown step " + step));
    }
}

constexpr int OFF = GAIN_OFF;

} // namespace

// Each test builds its own fixture, and with it its own storage file, so nothing carries over from
// one to the next unless an image is passed on purpose.
class tst_Mixer : public QObject
{
    Q_OBJECT
private slots:
    void gainLaw_data();
    void gainLaw();
    void rightHalfWriteIgnoredButInformed();
    void pairingCopiesLeftToRight();
    void balanceOnZonePair();
    void parameterMapEdges();
    void shortPayloadsIgnored_data();
    void shortPayloadsIgnored();
    void statusBlobLayout();
    void statusNeedsFiltersAndVersion();
    void crossfadeOnRecall_data();
    void crossfadeOnRecall();
    void zoneLevelSafe();
    void midiForwardingAndHooks();
    void driverWords();
    void groupChangeLeavesNothingForAFullPass_data();
    void groupChangeLeavesNothingForAFullPass();
    void groupChangeReachesStoredAssignments();
};

void tst_Mixer::gainLaw_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected"); // "input mix gain"
    // The smallest route: input 0 at 0, sent to mix 2 at -512 and switched on, for a final gain of
    // 0 - 512 = -512. Many rows add one thing to it.
    const QStringList routed = {"in 0 0", "send 0 2 -512", "on 0 2"};
    QTest::newRow("mono") << routed << QStringList{"0 2 -512", QString("0 3 %1").arg(OFF)};
    // A send level of 0 is not enough; without the on flag the crosspoint stays off.
    QTest::newRow("not on") << QStringList{"in 0 0", "send 0 2 0"} << QStringList{QString("0 2 %1").arg(OFF)};
    QTest::newRow("input muted") << (routed + QStringList{"inmute 0"}) << QStringList{QString("0 2 %1").arg(OFF)};
    QTest::newRow("crosspoint muted") << (routed + QStringList{"xmute 0 2"}) << QStringList{QString("0 2 %1").arg(OFF)};
    // Both halves meet in one mix, so each goes in 1536 lower: -256 + 0 - 1536 = -1792. Input 1
    // was never written; it follows its left partner.
    QTest::newRow("stereo input into mono zone")
        << QStringList{"inpair 0", "in 0 -256", "send 0 2 0", "on 0 2"} << QStringList{"0 2 -1792", "1 2 -1792"};
    // Zone pair 2 is mixes 4 and 5. Left feeds left and right feeds right at the full level, and
    // the crossed paths stay off.
    QTest::newRow("stereo input into zone pair")
        << QStringList{"inpair 0", "zonepair 2", "in 0 0", "send 0 4 -100", "on 0 4"}
        << QStringList{"0 4 -100", "1 5 -100", QString("0 5 %1").arg(OFF), QString("1 4 %1").arg(OFF)};
    // The send was written for mix 4 alone, yet mix 5 gets the same gain, with no reduction.
    QTest::newRow("mono input into zone pair")
        << QStringList{"zonepair 2", "in 3 0", "send 3 4 -256", "on 3 4"} << QStringList{"3 4 -256", "3 5 -256"};
    // The fixture has eight zones, so mix 9 lies beyond them and stays off although its send is up
    // and on.
    QTest::newRow("crossover-way mix takes no input")
        << QStringList{"in 0 0", "send 0 9 0", "on 0 9"} << QStringList{QString("0 9 %1").arg(OFF)};
    QTest::newRow("group muted") << (routed + QStringList{"ingroup 0 3", "gmute 3 1"})
                                 << QStringList{QString("0 2 %1").arg(OFF)};
    QTest::newRow("group unmuted") << (routed + QStringList{"ingroup 0 3", "gmute 3 1", "gmute 3 0"})
                                   << QStringList{"0 2 -512"};
    QTest::newRow("group off") << (routed + QStringList{"ingroup 0 3", QString("group 3 %1").arg(OFF)})
                               << QStringList{QString("0 2 %1").arg(OFF)};
    // The group's level is added like any other: 0 - 512 - 1024 = -1536.
    QTest::newRow("group level on input") << (routed + QStringList{"ingroup 0 3", "group 3 -1024"})
                                          << QStringList{"0 2 -1536"};
    // Here the group holds the crosspoint, not the input: -512 + 600 = 88.
    QTest::newRow("group level on crosspoint") << (routed + QStringList{"xgroup 0 2 5", "group 5 600"})
                                               << QStringList{"0 2 88"};
    // The three levels add up to 97536, far past 16 bits. The result must stop at 32767 and not
    // wrap to a negative gain.
    QTest::newRow("overflow saturates") << QStringList{"in 0 32512", "ingroup 0 3", "group 3 32512",
                                                       "send 0 1 32512", "on 0 1"}
                                        << QStringList{"0 1 32767"};
    // Neither level is off by itself, but -16384 - 16383 = -32767 must be reported as off.
    QTest::newRow("sum at off is off") << QStringList{"in 0 -16384", "send 0 1 -16383", "on 0 1"}
                                       << QStringList{QString("0 1 %1").arg(OFF)};
}

void tst_Mixer::gainLaw()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    sFixture f;
    for (const QString& s : steps)
        Step(f, s);
    for (const QString& e : expected) {
        const QStringList p = e.split(' ');
        // Compares the final gain at the crosspoint, after levels, mutes, groups and pairing have
        // been worked in.
        QCOMPARE(int(f.mMixer->GetRawGain(p[0].toInt(), p[1].toInt())), p[2].toInt());
    }
}

void tst_Mixer::rightHalfWriteIgnoredButInformed()
{
    sFixture f;
    f.mConfiguration.mInputStereoPairs[0] = true;
    f.mMixer->InputStereoChanged(0);
    f.Subscribe(UWORD(0x2000 + X(1, 4)));
    // The write goes to input 1, the right half of pair 0. Its level stays off, while the
    // subscriber is told the value that was written.
    f.Gain(UWORD(0x2000 + X(1, 4)), -300);
    QCOMPARE(int(f.mMixer->GetInputAttributes(1).mXpointGain[4].mCurrentGain), OFF);
    QCOMPARE(f.Informed(UWORD(0x2000 + X(1, 4))), QList<int>{GainToUWORD(-300)});
    // The left half's write reaches both halves; the partner is informed.
    f.Gain(UWORD(0x2000 + X(0, 4)), -300);
    QCOMPARE(int(f.mMixer->GetInputAttributes(1).mXpointGain[4].mCurrentGain), -300);
    // The earlier inform counts as the first; the second comes from the write to the left half.
    QCOMPARE(f.Informed(UWORD(0x2000 + X(1, 4))).size(), 2);
    f.Subscribe(UWORD(0x3000 + X(1, 4)));
    // Fade times are mirrored in the same way as levels: written on input 0, informed on input 1.
    f.Word(UWORD(0x3000 + X(0, 4)), 25);
    QCOMPARE(f.Informed(UWORD(0x3000 + X(1, 4))), QList<int>{25});
}

void tst_Mixer::pairingCopiesLeftToRight()
{
    sFixture f;
    // Everything is set on input 2 while it is still mono, so the values found on input 3 below
    // can only come from the pairing.
    for (const QString& s : QStringList{"in 2 -700", "inmute 2", "ingroup 2 4", "send 2 1 -50", "on 2 1", "xgroup 2 1 7"})
        Step(f, s);
    f.mConfiguration.mInputStereoPairs[1] = true;
    f.mMixer->InputStereoChanged(1);
    const sInputAttributes& right = f.mMixer->GetInputAttributes(3);
    QCOMPARE(int(right.mGain.mCurrentGain), -700);
    QCOMPARE(int(right.mMute), 1);
    QCOMPARE(int(right.mGroupAssign[4]), 1);
    QCOMPARE(int(right.mXpointGain[1].mCurrentGain), -50);
    QCOMPARE(int(right.mXpointOn[1]), 1);
    QCOMPARE(int(right.mXpointGroupAssign[1][7]), 1);
}

void tst_Mixer::balanceOnZonePair()
{
    sFixture f;
    f.mConfiguration.mZoneStereoPairs[3] = true;
    f.mMixer->ZoneStereoChanged(3);
    // Balance 0 is hard left: the left mix of pair 3 keeps its full level and the right one is
    // off.
    f.Word(0x7200 + 6, 0);
    QCOMPARE(int(f.mMixer->GetOutputAttributes(6).mBalanceLeftGain), 0);
    QCOMPARE(int(f.mMixer->GetOutputAttributes(7).mBalanceRightGain), OFF);
    QCOMPARE(int(f.mMixer->GetOutputAttributes(6).mBalance), 0);
    // Out of range: stored (never wrapped back into range), offsets kept.
    cRecordingLogger logger;
    f.Word(0x7200 + 6, 300);
    // The value is limited to 255 when stored. Keeping just the low byte of 300 would have given
    // 44.
    QCOMPARE(int(f.mMixer->GetOutputAttributes(6).mBalance), 255);
    QCOMPARE(int(f.mMixer->GetOutputAttributes(7).mBalanceRightGain), OFF);
    QVERIFY(logger.Contains("Value Out of Range = 255"));
}

void tst_Mixer::parameterMapEdges()
{
    sFixture f;
    f.Subscribe(0x70C5);
    f.Subscribe(0x929F);
    f.Subscribe(0x5000);
    // A read-only total: unchanged and not informed.
    f.Gain(0x70C5, 0);
    // 0x70C5 is the total of input 5, a result the mixer works out itself, so a write from outside
    // must leave it off.
    QCOMPARE(int(f.mMixer->GetTotalInputMainGain(5)), OFF);
    QVERIFY(f.Informed(0x70C5).isEmpty());
    // The last parameter: input 63, mix 63's group assignments.
    QByteArray flags(32, 0);
    flags[31] = 1;
    // 0x929F is 0x82A0 + X(63, 63), that is 0x82A0 + 4095.
    f.Send(0x929F, flags);
    QCOMPARE(int(f.mMixer->GetInputAttributes(63).mXpointGroupAssign[63][31]), 1);
    QCOMPARE(f.Informed(0x929F).size(), 1);
    // Beyond the map: the base object's handling, which changes nothing.
    f.Send(0x92A0, QByteArray(32, 1));
    // One past the end must not fall back on the last entry: flag 0 would be 1 if the payload of
    // ones had been taken there.
    QCOMPARE(int(f.mMixer->GetInputAttributes(63).mXpointGroupAssign[63][0]), 0);
    QCOMPARE(f.Informed(0x929F).size(), 1);

    // A new subscriber's sync-up of a flag is one byte, of a level two.
    f.mSubscriber.mReceived.clear();
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, f.mMixer->GetHandle(), 0, f.mSubscriber.GetHandle(),
                                0x5001, 0x5001, 0, 1));
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, f.mMixer->GetHandle(), 0, f.mSubscriber.GetHandle(),
                                0x7240, 0x7240, 0, 1));
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, f.mMixer->GetHandle(), 0, f.mSubscriber.GetHandle(),
                                0x82A0, 0x82A0, 0, 1));
    // Counts the sync-ups that were checked. Without it the loop would pass just as well if none
    // had arrived.
    int checked = 0;
    for (const cTBNetMessage& m : f.mSubscriber.mReceived) {
        if (m.mMethod == 0x5001) {
            QCOMPARE(int(m.GetLength()), 1);
            ++checked;
        } else if (m.mMethod == 0x7240) {
            QCOMPARE(m.GetDataBufferUWORD(0), UWORD(0x8000)); // groups start at 0 dB
            ++checked;
        } else if (m.mMethod == 0x82A0) {
            QCOMPARE(int(m.GetLength()), 32);
            ++checked;
        }
    }
    QCOMPARE(checked, 3);
}

// Each row is one byte short of what its parameter needs: two for a level or a time, one for a
// flag, 32 for group assignments.
void tst_Mixer::shortPayloadsIgnored_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("length");
    QTest::newRow("level, 1 byte") << 0x7000 << 1;
    QTest::newRow("time, 0 bytes") << 0x3000 << 0;
    QTest::newRow("flag, 0 bytes") << 0x5000 << 0;
    QTest::newRow("group assignments, 31 bytes") << 0x82A0 << 31;
}

void tst_Mixer::shortPayloadsIgnored()
{
    QFETCH(int, method);
    QFETCH(int, length);
    sFixture f;
    f.Subscribe(UWORD(method));
    // The whole status is kept for comparison, so a short write that changed some other parameter
    // would show as well.
    const cTBNetMessage before = f.Status();
    cRecordingLogger logger;
    f.Send(UWORD(method), QByteArray(length, 1));
    QVERIFY(logger.Contains("ignored"));
    QVERIFY(f.Informed(UWORD(method)).isEmpty());
    const cTBNetMessage after = f.Status();
    QVERIFY(std::memcmp(before.GetDataBuffer(), after.GetDataBuffer(), cMixer::STATUS_LENGTH) == 0);
}

void tst_Mixer::statusBlobLayout()
{
    // With 40 zones, mix 45 lies beyond them while mix 3 is a zone.
    sFixture f(40);
    f.Gain(0x7100 + 45, -10); // a crossover-way level: kept, but reported off
    f.Gain(0x7100 + 3, -20);
    f.Gain(0x7000 + 2, -30);
    f.Word(0x7260 + 4, 77);
    const cTBNetMessage s = f.Status();
    // One version byte, 64 mixes of 678 bytes (inputs then start at 43393), 64 inputs of 37
    // (groups start at 45761) and 32 groups of 5 make 45921.
    QCOMPARE(int(s.GetLength()), 45921);
    QCOMPARE(s.GetDataBufferUBYTE(0), UBYTE(1));
    QCOMPARE(int(s.GetDataBufferSWORD(1 + 3 * 678)), -20);
    QCOMPARE(int(s.GetDataBufferSWORD(1 + 45 * 678)), OFF);
    // The stored level is still -10; the status alone shows it as off.
    QCOMPARE(int(f.mMixer->GetOutputAttributes(45).mGain.mCurrentGain), -10);
    QCOMPARE(int(s.GetDataBufferUBYTE(1 + 3 * 678 + 5)), 37); // balance centred
    QCOMPARE(int(s.GetDataBufferSWORD(43393 + 2 * 37)), -30);
    QCOMPARE(int(s.GetDataBufferSWORD(45761 + 4 * 5)), 0);     // groups at 0 dB
    QCOMPARE(int(s.GetDataBufferUWORD(45761 + 4 * 5 + 2)), 77);

    // Group bits: group 0 is the top bit of the first byte.
    QByteArray flags(32, 0);
    flags[0] = 1;
    flags[31] = 1;
    f.Send(UWORD(0x82A0 + X(2, 3)), flags);
    const cTBNetMessage t = f.Status();
    // Flags 0 and 31 are the two ends of the word, so a reversed bit order would give the same
    // value with both set; the offset is that of mix 3, input 2.
    QCOMPARE(t.GetDataBufferULONG(1 + 3 * 678 + 38 + 2 * 10 + 6), ULONG(0x80000001));
}

void tst_Mixer::statusNeedsFiltersAndVersion()
{
    sFixture f;
    cTBNetMessage s = f.Status();
    s.SetDataBufferSWORD(-40, 43393); // input 0 level
    cRecordingLogger logger;
    f.ApplyStatus(s, M_ALL_SET_CURRENT_STORE);
    QVERIFY(logger.Contains("No filters set!"));
    f.ClearFilters();
    // The version byte is raised to 2 and put back to 1 further down, so the last two applies
    // differ in nothing but length.
    s.SetDataBufferUBYTE(2, 0);
    f.ApplyStatus(s, M_ALL_SET_CURRENT_STORE);
    QVERIFY(logger.Contains("Mismatch version numbers"));
    s.SetDataBufferUBYTE(1, 0);
    cTBNetMessage shortBlob = s;
    // One byte short of 45921.
    shortBlob.SetLength(45920);
    f.ApplyStatus(shortBlob, M_ALL_SET_CURRENT_STORE);
    // Checked after three refused applies: no filters, wrong version, too short. None may have
    // changed input 0 even in part.
    QCOMPARE(int(f.mMixer->GetInputAttributes(0).mGain.mCurrentGain), OFF);
    f.ApplyStatus(s, M_ALL_SET_CURRENT_STORE);
    QCOMPARE(int(f.mMixer->GetInputAttributes(0).mGain.mCurrentGain), -40);
}

void tst_Mixer::crossfadeOnRecall_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("14 fades") << int(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED);
    QTest::newRow("10 jumps") << int(M_ALL_SET_CURRENT_STORE);
}

void tst_Mixer::crossfadeOnRecall()
{
    QFETCH(int, method);
    sFixture f;
    f.ClearFilters();
    f.Gain(0x7000, -2560);
    f.Subscribe(0x7000);
    cTBNetMessage s = f.Status();
    s.SetDataBufferSWORD(0, 43393);
    // The fade time stands directly behind the level in the input's record.
    s.SetDataBufferUWORD(50, 43393 + 2);
    f.ApplyStatus(s, UWORD(method));
    // The plain recall ignores the time: the new level is informed at once, in a single message,
    // and no fade is left running.
    if (method == M_ALL_SET_CURRENT_STORE) {
        QCOMPARE(f.Informed(0x7000), QList<int>{0x8000});
        QVERIFY(!f.mMixer->IsFading());
        return;
    }
    QVERIFY(f.mMixer->IsFading());
    QVERIFY(f.Informed(0x7000).isEmpty());
    int ticks = 0;
    QList<int> informedAtTick;
    // The limit of 200 ends the loop even if the fade never does; the range check on ticks then
    // fails.
    while (f.mMixer->IsFading() && ticks < 200) {
        const int before = f.Informed(0x7000).size();
        f.mMixer->ActionTick();
        Poll();
        ++ticks;
        if (f.Informed(0x7000).size() > before)
            informedAtTick << ticks;
    }
    // 51 units a tick over 50 ticks: steps of 204 every fourth tick; about a second.
    QVERIFY(ticks >= 48 && ticks <= 60);
    // Informs may come on ticks 4, 8, 12 and so on, and on no others.
    for (int k = 0; k < informedAtTick.size(); ++k)
        QCOMPARE(informedAtTick[k], 4 * (k + 1));
    // 2560 over 50 ticks is 51 a tick in whole numbers, so the first step goes from -2560 to
    // -2356. Twelve steps cover 2448, which leaves a shorter last one to land on 0.
    QCOMPARE(f.Informed(0x7000).first(), int(GainToUWORD(-2560 + 204)));
    QCOMPARE(f.Informed(0x7000).last(), 0x8000);
    // The total has to arrive together with the level itself, not one step behind.
    QCOMPARE(int(f.mMixer->GetTotalInputMainGain(0)), 0);
}

void tst_Mixer::zoneLevelSafe()
{
    sFixture f;
    f.ClearFilters();
    // Safes the level of zone 2 alone. Zone 1 gets the same new level in the status, to show that
    // the recall did run.
    f.mFilters.mZones[2].mFlags[sMixSceneSafeRecallFilter::LEVEL] = true;
    cTBNetMessage s = f.Status();
    s.SetDataBufferSWORD(-512, 1 + 2 * 678);
    s.SetDataBufferSWORD(-512, 1 + 1 * 678);
    f.ApplyStatus(s, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED);
    QCOMPARE(int(f.mMixer->GetOutputAttributes(2).mGain.mCurrentGain), OFF);
    QCOMPARE(int(f.mMixer->GetOutputAttributes(1).mGain.mCurrentGain), -512);
    // The same status by the other method goes past the safe, so zone 2 now follows.
    f.ApplyStatus(s, M_ALL_SET_CURRENT_STORE);
    QCOMPARE(int(f.mMixer->GetOutputAttributes(2).mGain.mCurrentGain), -512);
}

void tst_Mixer::midiForwardingAndHooks()
{
    sFixture f;
    // Set before the MIDI manager exists, so the manager can know this level only from what it
    // picks up when it attaches.
    f.Gain(0x7000 + 4, -2560);
    cUnitMIDIManager midi("MIDI Manager", f.mMixer, nullptr, nullptr, nullptr, f.mConfiguration, nullptr);
    cProbeObject client("MIDI Client");
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, midi.GetHandle(), 0, client.GetHandle(), 0x1000, 0x1000,
                                0, 0));
    // The reports the map sends for what the mixer forwards.
    auto reports = [&client]() {
        QList<QByteArray> out;
        for (const cTBNetMessage& m : client.mReceived)
            if (m.mMethod == 0x1000)
                out << QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        client.mReceived.clear();
        return out;
    };
    // The 7-bit value a report is expected to carry for a gain, worked out with the manager's own
    // conversion.
    const auto v = [](int gain) { return int(cUnitMIDIManager::CCValueToMIDIByte(GainToUWORD(GAIN(gain)))); };

    // Attaching filled the map's gain stash: a step starts from input 4's level.
    cTBNetMessage step(7);
    // One status byte with three controllers in running status: 99 and 98 select a non-registered
    // parameter (4, 0x20) and 6 gives its value. With 0x20 the value 127 works as a step up, while
    // the reports below carry levels under 0x17.
    const UBYTE stepBytes[7] = {0xB0, 99, 4, 98, 0x20, 6, 127};
    std::memcpy(step.GetDataBuffer(), stepBytes, sizeof stepBytes);
    step.mConnectionId = 0;
    step.mDestination = midi.GetHandle();
    step.mSource = client.GetHandle();
    step.mMethod = 0x1000;
    PostAndPoll(step);
    midi.ActionTick();
    Poll();
    // The target is one MIDI step above the old level, converted back to a gain. A manager that
    // did not know the level would step from somewhere else.
    QCOMPARE(int(f.mMixer->GetInputAttributes(4).mGain.mTargetGain),
             int(UWORDToGain(cUnitMIDIManager::MIDIByteToCCValue(UBYTE(v(-2560) + 1)))));
    QVERIFY(reports().isEmpty());

    f.Gain(0x7100 + 2, -256);
    f.Gain(0x7100 + 20, -256); // a crossover-way level is not forwarded
    f.Byte(0x7280 + 1, 1);
    // Zone 2's level comes as one message. The mute of group 1 comes as note 1 at velocity 127,
    // then at velocity 0 in running status. Mix 20, beyond the eight zones, adds nothing.
    QCOMPARE(reports(), (QList<QByteArray>{Bytes({0xB1, 99, 2, 98, 0x17, 6, v(-256)}), Bytes({0x92, 1, 127, 1, 0})}));
    // A set hook on a right half acts on the left half and is informed,
    // without anything sent back.
    f.mConfiguration.mInputStereoPairs[2] = true;
    f.mMixer->InputStereoChanged(2);
    f.Subscribe(0x7000 + 4);
    // Input 5 is the right half of pair 2. A plain write to it would be ignored, as
    // rightHalfWriteIgnoredButInformed shows, but this hook sets both halves and informs on input
    // 4.
    f.mMixer->MIDISetInputMainGain(5, GainToUWORD(-100));
    Poll();
    QCOMPARE(int(f.mMixer->GetInputAttributes(4).mGain.mCurrentGain), -100);
    QCOMPARE(int(f.mMixer->GetInputAttributes(5).mGain.mCurrentGain), -100);
    QCOMPARE(f.Informed(0x7000 + 4), QList<int>{GainToUWORD(-100)});
    QVERIFY(reports().isEmpty());
    // Asking for the level is what sends a report; the set before it left the list empty.
    f.mMixer->MIDIGetInputGain(4);
    Poll();
    QCOMPARE(reports(), (QList<QByteArray>{Bytes({0xB0, 99, 4, 98, 0x17, 6, v(-100)})}));
}

void tst_Mixer::driverWords()
{
    sFixture f(8, true);
    for (const QString& s : QStringList{"in 0 0", "send 0 5 0", "on 0 5"})
        Step(f, s);
    f.Gain(0x7100 + 5, 0);
    // The packets are decoded after this call, so that what the gain changes left to send has gone
    // to the device.
    f.mDriver.USBStart();
    const std::vector<sFDSPWrite> w = DecodeFDSPBatches(f.mDevice.Packets());
    // Input 0 into mix 5: block 0, lane 5; the mix gain at word 5 x 256 + 214.
    QVERIFY((std::find(w.begin(), w.end(), sFDSPWrite{0, 5, 0x08000000}) != w.end()));
    // 5 x 256 + 214 is word 1494. The search takes the word wherever it stands, so the order of
    // the writes is not tested here.
    QVERIFY((std::find(w.begin(), w.end(), sFDSPWrite{2, 5 * 256 + 214, 0x04000000}) != w.end()));
}

// A group change recomputes only what the group reaches. Afterwards a full
// pass over every input, crosspoint and mix must find nothing to change,
// and what the change informed must come in the full pass's order: total
// inputs, then crosspoint by crosspoint (matrix total before final gain),
// then total mixes. The group change finds the crosspoints of a group
// through an index of their group flags, so rows also assign crosspoints
// by every path that writes those flags.
void tst_Mixer::groupChangeLeavesNothingForAFullPass_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("change");
    // Two inputs into the same two mixes, so a row can group one crosspoint and have neighbours in
    // its row and its column that must stay as they are.
    const QStringList routed = {"in 0 0",  "send 0 2 -512", "on 0 2", "send 0 3 -100", "on 0 3",
                                "in 1 -300", "send 1 2 0",    "on 1 2", "send 1 3 -700", "on 1 3"};
    QTest::newRow("input group level") << (routed + QStringList{"ingroup 0 3"}) << "group 3 -1024";
    QTest::newRow("crosspoint group level") << (routed + QStringList{"xgroup 1 3 5"}) << "group 5 600";
    QTest::newRow("input and crosspoint in one group")
        << (routed + QStringList{"ingroup 0 3", "xgroup 1 2 3"}) << "group 3 -2000";
    QTest::newRow("group mute") << (routed + QStringList{"ingroup 0 3", "xgroup 1 2 3"}) << "gmute 3 1";
    QTest::newRow("group unmute")
        << (routed + QStringList{"ingroup 1 4", "xgroup 0 3 4", "gmute 4 1"}) << "gmute 4 0";
    QTest::newRow("group off") << (routed + QStringList{"ingroup 0 3", "ingroup 1 3"})
                               << QString("group 3 %1").arg(OFF);
    QTest::newRow("stereo input in a group")
        << QStringList{"inpair 1", "in 2 -256", "send 2 4 0", "on 2 4", "send 2 5 -50", "on 2 5", "ingroup 2 6"}
        << "group 6 -300";
    // Group 9 has no members. This is the one change that must inform nothing, and the test
    // recognises it by its text.
    QTest::newRow("other group") << (routed + QStringList{"ingroup 0 3", "xgroup 1 2 3"}) << "group 9 -600";
    QTest::newRow("stereo input into a zone pair in a group")
        << QStringList{"inpair 1", "zonepair 2", "in 2 -256", "send 2 4 0", "on 2 4", "ingroup 2 6"}
        << "group 6 -300";
    QTest::newRow("muted crosspoint and crossover-way mix of an input in a group")
        << (routed + QStringList{"ingroup 0 3", "xmute 0 3", "send 0 9 0", "on 0 9"}) << "group 3 -700";
    // Group 5 shares crosspoint (1, 3) with groups 2 and 9 and also holds (0, 2), so it has to be
    // found among other flags as well as alone.
    QTest::newRow("crosspoint in several groups")
        << (routed + QStringList{"xgroups 1 3 2 5 9", "xgroups 0 2 5"}) << "group 5 -300";
    // The second write takes the crosspoint out of group 5, so the index has to drop the old entry
    // as well as add the new one.
    QTest::newRow("crosspoint moved to another group")
        << (routed + QStringList{"xgroup 1 3 5", "xgroup 1 3 6"}) << "group 6 -400";
    QTest::newRow("crosspoint group from a recall") << (routed + QStringList{"recallxgroup 1 3 5"}) << "group 5 600";
    // The recall names input 2, the left half of a pair, so input 3 has to be reachable through
    // group 5 too.
    QTest::newRow("recall onto a stereo input")
        << QStringList{"inpair 1", "in 2 -256", "send 2 4 0", "on 2 4", "recallxgroup 2 4 5"} << "group 5 -300";
    // Here the flags exist before the pairing, which copies them to input 3 without any write to
    // that input's parameter.
    QTest::newRow("input pairing copies crosspoint groups")
        << QStringList{"in 2 -256", "send 2 4 0", "on 2 4", "xgroup 2 4 5", "inpair 1"} << "group 5 -300";
    QTest::newRow("zone pairing copies crosspoint groups")
        << (routed + QStringList{"xgroup 0 2 5", "zonepair 1"}) << "group 5 -300";
    // The highest input, mix and group together, for the far end of the index.
    QTest::newRow("last crosspoint, last group")
        << QStringList{"in 63 0", "send 63 63 -100", "xgroup 63 63 31"} << "group 31 500";
    // One step of two ramps: one pass for both groups, each crosspoint once.
    QTest::newRow("two groups step together")
        << (routed + QStringList{"ingroup 0 3", "xgroups 1 2 3 5", "xgroup 1 3 5", "fade -1024 3 5"}) << "step";
}

void tst_Mixer::groupChangeLeavesNothingForAFullPass()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, change);
    sFixture f(8, true);
    for (const QString& s : setup)
        Step(f, s);
    // Subscribes to the total inputs, matrix totals and final gains of the corner the rows work
    // in, four inputs by eight mixes. The total mixes follow, and the last crosspoint for the row
    // that uses it.
    for (int i = 0; i < 4; ++i) {
        f.Subscribe(UWORD(0x70C0 + i));
        for (int m = 0; m < 8; ++m) {
            f.Subscribe(UWORD(0x6000 + X(i, m)));
            f.Subscribe(UWORD(0x1000 + X(i, m)));
        }
    }
    for (int m = 0; m < 8; ++m)
        f.Subscribe(UWORD(0x71C0 + m));
    f.Subscribe(UWORD(0x6000 + X(63, 63)));
    f.Subscribe(UWORD(0x1000 + X(63, 63)));

    // Drops what the setup informed, so that the order below is that of the change alone.
    f.mSubscriber.mReceived.clear();
    Step(f, change);
    // Gives a method its place in the full pass: total inputs from 0, crosspoints from 0x100 with
    // the matrix total even and the final gain odd, total mixes from 0x40000. Crosspoint (1, 2) is
    // number 66, so its two values rank 388 and 389; the highest crosspoint rank is 8447, well
    // below the mixes.
    auto order = [](UWORD method) {
        if (method >= 0x70C0 && method < 0x7100)
            return method - 0x70C0;
        if (method >= 0x71C0 && method < 0x7200)
            return 0x40000 + (method - 0x71C0);
        if (method >= 0x6000 && method < 0x7000)
            return 0x100 + (method - 0x6000) * 2;
        return 0x100 + (method - 0x1000) * 2 + 1;
    };
    const bool reaches = change != "group 9 -600";
    QCOMPARE(!f.mSubscriber.mReceived.empty(), reaches);
    // Strictly rising, so a value informed twice fails as well as one out of order.
    for (size_t k = 1; k < f.mSubscriber.mReceived.size(); ++k)
        QVERIFY2(order(f.mSubscriber.mReceived[k - 1].mMethod) < order(f.mSubscriber.mReceived[k].mMethod),
                 qPrintable(QString("inform %1 (0x%2) out of order").arg(k).arg(f.mSubscriber.mReceived[k].mMethod, 0, 16)));

    // Every stored total and final gain, subscribed or not.
    auto stored = [&f]() {
        // 64 inputs, 64 x 64 crosspoints with two values each and 64 mixes: 8320 values, taken
        // directly from the mixer because the subscriptions cover just a corner.
        QVector<int> out;
        for (int i = 0; i < 64; ++i) {
            out << f.mMixer->GetTotalInputMainGain(i);
            for (int m = 0; m < 64; ++m)
                out << f.mMixer->GetTotalMatrixMainGain(i, m) << f.mMixer->GetRawGain(i, m);
        }
        for (int m = 0; m < 64; ++m)
            out << f.mMixer->GetTotalOutputMainGain(m);
        return out;
    };
    const QVector<int> afterChange = stored();
    f.mSubscriber.mReceived.clear();
    // The full pass is the yardstick. If the group change had missed something, this would correct
    // it, and the correction would show as an inform or as a difference in the stored values.
    f.mMixer->CalculateAndSetGains();
    Poll();
    QCOMPARE(f.mSubscriber.mReceived.size(), size_t(0));
    QVERIFY(stored() == afterChange);
}

// Group flags kept in storage across a restart are reached by the first
// group change of the mixer built on them.
void tst_Mixer::groupChangeReachesStoredAssignments()
{
    QTemporaryDir dir;
    const QString image = dir.filePath("nv");
    {
        sFixture f;
        for (const QString& s : QStringList{"in 0 0", "send 0 2 -512", "on 0 2", "xgroup 0 2 5"})
            Step(f, s);
        // Copied while the first fixture is still alive, since its temporary directory goes with
        // it. The image lies in a directory that outlasts the block.
        QVERIFY(QFile::copy(f.mDir.filePath("nv"), image));
    }
    sFixture f(8, false, image);
    // Makes sure the copy was really used; on empty storage the checks below would say nothing
    // about a restart.
    QVERIFY(f.mFromImage);
    QCOMPARE(int(f.mMixer->GetInputAttributes(0).mXpointGroupAssign[2][5]), 1);
    // The route came back with its gain, before any write to the new mixer.
    QCOMPARE(int(f.mMixer->GetRawGain(0, 2)), -512);
    // No flag has been written since the restart, so the group can find the crosspoint only if its
    // index was filled from the stored flags: -512 + 600 = 88.
    Step(f, "group 5 600");
    QCOMPARE(int(f.mMixer->GetRawGain(0, 2)), 88);
}

ZRM_TEST_GUILESS_MAIN(tst_Mixer)

} // namespace ZRM_TOPIC

#include "tst_mixer.moc"
