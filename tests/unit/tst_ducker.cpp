// "Multi Priority Ducker": ducking on the meter with hold and release, the
// priority-1 and priority-2 rules, stereo sources, meter links following the
// zones' entries, defaults that undo every duck, status recalls with safes,
// and refused entries.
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
#include "cSystemBuilder.h"
#include "cUnitSceneSafesOrRecallFilter.h"
#include "processing/cMultiPriorityDucker.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace ZRM_TOPIC
{

namespace {

// P1 and P2 are the first of 64 methods each, one per zone: P1 + 2 sets zone 2's priority-1 input,
// and 255 means none.
constexpr UWORD P1 = 0x10C0;
constexpr UWORD P2 = 0x1100;
// The default depth in 1/256 dB: -7680 is -30 dB.
constexpr SWORD DEPTH = -7680;

// A whole mixer with its ducker, a probe in place of the "Metering Repeater", and a second probe
// as the client. Tests send meter levels to the ducker themselves and use the repeater only to see
// which meters it has linked.
struct sFixture {
    cRegistryScope mScope{true};
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 1 << 20, true, true};
    cMixerConfiguration mConfiguration;
    cUSBManager mManager{nullptr, "Version 1.1", nullptr};
    cUSBDriverFDSP mDriver{&mManager};
    cFPGAMixer mFPGAMixer{&mDriver};
    cFPGAMixProc mFPGAMixProc{&mDriver};
    cProbeObject mRepeater{"Metering Repeater", 4680 + 64};
    cProbeObject mApp{"app", 320};
    std::unique_ptr<cMixerDriver> mMixerDriver;
    // Not owned: the ducker belongs to the mixer inside mMixerDriver and goes with it.
    cMultiPriorityDucker* mDucker = nullptr;
    cUnitSceneSafesOrRecallFilter mFilters;

    // The pair index is half the first input's number, so 2 makes inputs 4 and 5 stereo, and -1
    // leaves the pairs as they are. The configuration has to be complete before the mixer driver
    // is built from it.
    explicit sFixture(int stereoInputPair = -1)
    {
        *mConfiguration.mNumberOfZones = 8;
        if (stereoInputPair >= 0)
            mConfiguration.mInputStereoPairs[stereoInputPair] = true;
        mMixerDriver.reset(new cMixerDriver(mStorage, &mFPGAMixer, &mFPGAMixProc, mConfiguration));
        mDucker = mMixerDriver->GetMixer()->GetDucker();
        Settle();
    }
    // Polls until the system builder is idle, with a cap of 400 rounds so that a builder that
    // never finishes fails the test instead of hanging it. The last poll delivers what the final
    // build step posted.
    static void Settle()
    {
        for (int i = 0; i < 400 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
            Poll();
        Poll();
    }
    void Send(UWORD method, const QByteArray& payload)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = mDucker->GetHandle();
        m.mSource = mApp.GetHandle();
        m.mMethod = method;
        PostAndPoll(m);
        Settle();
    }
    // Words travel high byte first.
    void Word(UWORD method, UWORD v) { Send(method, QByteArray() + char(v >> 8) + char(v & 0xFF)); }
    void Byte(UWORD method, int v) { Send(method, QByteArray(1, char(v))); }
    // Levels go out as plain signed words, without the offset that GainToUWORD adds to the
    // settings.
    void Meter(int input, int level) { Word(UWORD(0x100 + input), UWORD(SWORD(level))); }
    // The ducker counts as linked to a meter when the repeater's inform list for that input has an
    // entry.
    bool Linked(int input) const { return mRepeater.GetNumberOfInformListItems(UWORD(4680 + input)) > 0; }
    // Empties the client's list and takes the last message after the request as the reply. Call
    // Informed() first, since earlier messages are lost here.
    QByteArray Status()
    {
        mApp.mReceived.clear();
        Send(M_ALL_GET_CURRENT_STORE, QByteArray());
        const cTBNetMessage& m = mApp.mReceived.back();
        return QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
    }
    void Subscribe(UWORD method)
    {
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mDucker->GetHandle(), 0, mApp.GetHandle(), method,
                                    method, 0, 0));
    }
    // Settings are informed as words and priority entries as single bytes, so the length decides
    // how each is read.
    QList<int> Informed(UWORD method) const
    {
        QList<int> out;
        for (const cTBNetMessage& m : mApp.mReceived)
            if (m.mMethod == method)
                out << (m.GetLength() >= 2 ? int(m.GetDataBufferUWORD(0)) : int(m.GetDataBufferUBYTE(0)));
        return out;
    }
};

// 1 version byte, 64 inputs of 6 bytes and 64 zones of 2 entries make 513 bytes. Each input holds
// threshold 0xD000 (-12288), depth 0xE200 (-7680) and release 0x0100 (256). The entries start at
// 385 and are all 255, meaning none.
QByteArray DefaultBlob()
{
    QByteArray b(1, 1);
    for (int i = 0; i < 64; ++i)
        b += QByteArray::fromHex("d000e2000100");
    return b + QByteArray(128, char(0xFF));
}

} // namespace

class tst_Ducker : public QObject
{
    Q_OBJECT
private slots:
    void holdAndRelease();
    void priorityRules();
    void stereoSource();
    void meterLinks();
    void defaultsUndoDucks();
    void statusRecalls();
    void wireEncodings_data();
    void wireEncodings();
    void shortPayloads();
};

// The duck moves with the meter messages and not with a clock, so the test can count exact steps:
// 16 messages of hold, then 256 (1 dB) of release for each further one.
void tst_Ducker::holdAndRelease()
{
    sFixture f;
    f.Byte(P1, 5);
    // At the threshold: no duck; above it: the depth.
    f.Meter(5, -12288);
    QCOMPARE(f.mDucker->GetDuckGain(5), SWORD(0));
    // One step above the threshold is enough, because the comparison is strict.
    f.Meter(5, -12287);
    QCOMPARE(f.mDucker->GetDuckerDepth(7, 0), DEPTH);
    // The source is not ducked by itself, and zone 1 has no priority input, so neither of these
    // gains moves.
    QCOMPARE(f.mDucker->GetDuckerDepth(5, 0), SWORD(0));
    QCOMPARE(f.mDucker->GetDuckerDepth(7, 1), SWORD(0));
    // Held for 16 messages, then 1 dB per message.
    for (int i = 0; i < 16; ++i)
        f.Meter(5, -20000);
    QCOMPARE(f.mDucker->GetDuckerDepth(7, 0), DEPTH);
    f.Meter(5, -20000);
    f.Meter(5, -20000);
    // Messages 17 and 18 each release 256, so the depth goes from -7680 to -7168.
    QCOMPARE(f.mDucker->GetDuckerDepth(7, 0), SWORD(DEPTH + 512));
    // Crossing again: the depth at once, and the hold restarts.
    f.Meter(5, 0);
    QCOMPARE(f.mDucker->GetDuckerDepth(7, 0), DEPTH);
    for (int i = 0; i < 16; ++i)
        f.Meter(5, -20000);
    QCOMPARE(f.mDucker->GetDuckerDepth(7, 0), DEPTH);
    // 7680 / 256 = 30 messages bring the gain back to 0. The ten extra ones check that it stops
    // there and does not rise above 0.
    for (int i = 0; i < 40; ++i)
        f.Meter(5, -20000);
    QCOMPARE(f.mDucker->GetDuckerDepth(7, 0), SWORD(0));
}

void tst_Ducker::priorityRules()
{
    sFixture f;
    f.Byte(P1, 5);
    f.Byte(P2, 6);
    // 0x1040 is input 0's depth, so this sets 40 dB for input 6, deeper than the 30 dB of input 5.
    // The two sources can then be told apart.
    f.Word(0x1046, GainToUWORD(40 * 256));
    f.Meter(5, 0);
    f.Meter(6, 0);
    // The priority-1 source is ducked by nobody, the priority-2 source only by priority 1. Any
    // other input gets the deeper of the two depths, -40 dB, and not their sum of -70 dB.
    QCOMPARE(f.mDucker->GetDuckerDepth(5, 0), SWORD(0));
    QCOMPARE(f.mDucker->GetDuckerDepth(6, 0), DEPTH);
    QCOMPARE(f.mDucker->GetDuckerDepth(9, 0), SWORD(-40 * 256));
}

void tst_Ducker::stereoSource()
{
    // Inputs 4 and 5 are a stereo pair and zone 0's priority-1 source.
    sFixture f(2);
    f.Byte(P1, 4);
    QVERIFY(f.Linked(4));
    QVERIFY(f.Linked(5));
    // Only the right half is loud: the pair ducks.
    f.Meter(4, -30000);
    f.Meter(5, 0);
    // Input 4 itself is quiet at -30000. Its duck comes from input 5, since a pair acts on the
    // louder half.
    QCOMPARE(f.mDucker->GetDuckGain(4), DEPTH);
    QCOMPARE(f.mDucker->GetDuckerDepth(9, 0), DEPTH);
    // Neither half of the source ducks itself.
    QCOMPARE(f.mDucker->GetDuckerDepth(4, 0), SWORD(0));
    QCOMPARE(f.mDucker->GetDuckerDepth(5, 0), SWORD(0));
}

// A meter stays linked as long as at least one zone names its input, at either priority. Dropping
// the link with the first zone's entry would leave the second zone without levels.
void tst_Ducker::meterLinks()
{
    sFixture f;
    f.Byte(P1 + 0, 5);
    f.Byte(P1 + 1, 5);
    QVERIFY(f.Linked(5));
    f.Byte(P1 + 0, 255);
    QVERIFY(f.Linked(5));
    QVERIFY(f.mDucker->IsPriorityFlagged(5));
    f.Byte(P1 + 1, 255);
    QVERIFY(!f.Linked(5));
    QVERIFY(!f.mDucker->IsPriorityFlagged(5));
    f.Byte(P2 + 3, 5);
    QVERIFY(f.Linked(5));
}

void tst_Ducker::defaultsUndoDucks()
{
    sFixture f;
    f.Subscribe(P1);
    f.Subscribe(0x1005);
    f.Byte(P1, 5);
    // Any threshold other than the default will do, so that restoring the defaults has a change to
    // inform. A meter level of 0 is still above it.
    f.Word(0x1005, 0x7000);
    f.Meter(5, 0);
    QCOMPARE(f.mDucker->GetDuckerDepth(7, 0), DEPTH);
    f.mApp.mReceived.clear();
    f.Send(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    // With the link gone no further meter message would run the release, so the defaults have to
    // lift the duck themselves.
    QCOMPARE(f.mDucker->GetDuckerDepth(7, 0), SWORD(0));
    QVERIFY(!f.Linked(5));
    QCOMPARE(f.Informed(P1), QList<int>{255});
    QCOMPARE(f.Informed(0x1005), QList<int>{0x6200});
    QCOMPARE(f.Status(), DefaultBlob());
}

// A blob has two parts, the inputs' settings and the zones' entries, and each can be safe on its
// own. The test recalls the same blob under different safes and checks which part arrives.
void tst_Ducker::statusRecalls()
{
    sFixture f;
    QCOMPARE(f.Status(), DefaultBlob());
    QByteArray blob = DefaultBlob();
    // Input 0's threshold is the first word after the version. 0xC000 is -16384, distinct from the
    // default -12288.
    blob.replace(1, 2, QByteArray::fromHex("c000"));
    blob[385] = 7;      // zone 0 priority 1
    blob[385 + 2] = 8;  // zone 1 priority 1

    // A scene recall before the filters are known: ignored.
    {
        cRecordingLogger logger;
        f.Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, blob);
        QVERIFY(logger.Contains("ignored"));
        QCOMPARE(f.Status(), DefaultBlob());
    }
    // An entry outside the tables refuses the whole blob.
    QByteArray bad = blob;
    // Offset 385 + 5 is zone 2's priority-2 entry. 100 is neither an input from 0 to 63 nor 255,
    // and because of it the good entries 7 and 8 are dropped as well.
    bad[385 + 5] = 100;
    f.Send(M_ALL_SET_CURRENT_STORE, bad);
    QCOMPARE(f.Status(), DefaultBlob());
    // Settings safe (the start state): only the entries, also on method 10.
    f.Send(M_ALL_SET_CURRENT_STORE, blob);
    QCOMPARE(f.mDucker->GetPriorityInput(0, 0), UBYTE(7));
    // The blob carried -16384, so the default here shows that the settings were held back while
    // the entry 7 went in.
    QCOMPARE(f.mDucker->GetSettings(0).mThreshold, SWORD(-12288));
    QVERIFY(f.Linked(7));

    // Method 14 keeps the entries of a zone whose priority inputs are safe.
    f.Send(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, QByteArray());
    f.mFilters.mZones[0].mFlags[sMixSceneSafeRecallFilter::PRIORITY_INPUTS] = true;
    f.mFilters.mZones[1].mFlags[sMixSceneSafeRecallFilter::PRIORITY_INPUTS] = false;
    // The false marks the settings as not safe, so this time the threshold of -16384 is taken
    // over.
    f.mDucker->SetRecallFilters(f.mFilters.mZones, false);
    f.Send(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, blob);
    QCOMPARE(f.mDucker->GetPriorityInput(0, 0), UBYTE(255));
    QCOMPARE(f.mDucker->GetPriorityInput(1, 0), UBYTE(8));
    QCOMPARE(f.mDucker->GetSettings(0).mThreshold, SWORD(-16384));

    // Another version changes nothing.
    const QByteArray now = f.Status();
    // The body holds the defaults, which differ from the present state, so a blob wrongly accepted
    // would show in the status.
    f.Send(M_ALL_SET_CURRENT_STORE, QByteArray(1, 2) + DefaultBlob().mid(1));
    QCOMPARE(f.Status(), now);
}

// Each row gives a word as sent, the value stored from it, and the word informed back. Words are
// centred on 0x8000, and back differs from wire where the value was limited or rounded.
void tst_Ducker::wireEncodings_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("wire");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("back");
    // 0x6200 - 0x8000 = -7680. Thresholds are stored 4608 (18 dB) lower, which gives -12288.
    QTest::newRow("threshold -48 dB") << 0x1000 << 0x6200 << -12288 << 0x6200;
    // -32768 - 4608 would leave the 16-bit range, so it stops at -32768 and reads back 4608
    // higher.
    QTest::newRow("threshold saturates") << 0x1000 << 0x0000 << -32768 << int(GainToUWORD(-32768 + 4608));
    // The depth is sent as a positive amount and stored negated: 0x9E00 - 0x8000 = 7680 becomes
    // -7680.
    QTest::newRow("depth 30 dB") << 0x1040 << 0x9E00 << -7680 << 0x9E00;
    QTest::newRow("depth never a boost") << 0x1040 << 0x7000 << 0 << 0x8000;
    // This word is -32768, whose negation does not fit 16 bits. It has to end at 0 like other
    // negative depths and not wrap round.
    QTest::newRow("depth of the lowest word") << 0x1040 << 0x0000 << 0 << 0x8000;
    // Sent in dB per second and stored per meter message, a fiftieth of it: 12800 / 50 = 256.
    QTest::newRow("release 50 dB/s") << 0x1080 << 0xB200 << 256 << 0xB200;
    // 0x8163 - 0x8000 = 355, and 355 / 50 gives 7. Read back that is 7 * 50 = 350, so the
    // remainder is lost.
    QTest::newRow("release truncates") << 0x1080 << 0x8163 << 7 << int(GainToUWORD(350));
}

void tst_Ducker::wireEncodings()
{
    QFETCH(int, method);
    QFETCH(int, wire);
    QFETCH(int, stored);
    QFETCH(int, back);
    sFixture f;
    f.Word(UWORD(method + 3), UWORD(wire));
    const cMultiPriorityDucker::sDuckerSettings& s = f.mDucker->GetSettings(3);
    QCOMPARE(int(method == 0x1000 ? s.mThreshold : method == 0x1040 ? s.mDepth : s.mRelease), stored);
    cProbeObject other("other", 320);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, f.mDucker->GetHandle(), 0, other.GetHandle(),
                                UWORD(method + 3), UWORD(method + 3), 0, 1));
    // A second client links with the request for the current value, so its last message carries
    // the stored setting in wire form.
    QCOMPARE(int(other.mReceived.back().GetDataBufferUWORD(0)), back);

    // An entry outside the tables: refused, the sender told the stored one.
    f.mApp.mReceived.clear();
    f.Byte(P1 + 2, 100);
    QCOMPARE(f.mDucker->GetPriorityInput(2, 0), UBYTE(255));
    QCOMPARE(f.Informed(P1 + 2), QList<int>{255});
}

// Sends each method with every length below the one it needs. Each must be logged as refused,
// inform nobody and leave the state as it was.
void tst_Ducker::shortPayloads()
{
    sFixture f;
    const struct {
        UWORD mMethod;
        int mLength;
    } rows[] = {{0x1000, 2}, {0x1050, 2}, {0x10A0, 2}, {P1, 1}, {P2 + 63, 1}, {0x105, 2}, {10, 513}, {14, 513}};
    // Without known filters, method 14 would be ignored before its length was looked at, and the
    // log would not say "refused".
    f.mDucker->SetRecallFilters(f.mFilters.mZones, false);
    // Makes input 5 a live source, so that a short meter message wrongly read as a level could
    // start a duck.
    f.Byte(P1, 5);
    for (UWORD p : {UWORD(0x1000), UWORD(0x1050), UWORD(0x10A0), P1, UWORD(P2 + 63)})
        f.Subscribe(p);
    const QByteArray before = f.Status();
    for (const auto& r : rows)
        for (int n = 0; n < r.mLength; ++n) {
            cRecordingLogger logger;
            f.mApp.mReceived.clear();
            // The bytes are all 1, which is also the valid version, so a short blob is refused for
            // its length and not for its version.
            f.Send(r.mMethod, QByteArray(n, 1));
            QVERIFY2(logger.Contains("refused"), qPrintable(QString("0x%1 %2").arg(r.mMethod, 0, 16).arg(n)));
            QVERIFY(f.mApp.mReceived.empty());
        }
    QCOMPARE(f.mDucker->GetDuckGain(5), SWORD(0));
    QCOMPARE(f.Status(), before);
}

ZRM_TEST_GUILESS_MAIN(tst_Ducker)

} // namespace ZRM_TOPIC

#include "tst_ducker.moc"
