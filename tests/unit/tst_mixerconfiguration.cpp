// "Mixer Configuration": storage layout and defaults, validity and the
// crossover-way numbering, the change protocol with the unit root, refusals.
#include "TBNetTestSupport.h"
#include "audio/cMixerConfigurationNonVolatile.h"
#include "cMixerConfigurationDiscovery.h"
#include "cSystemBuilder.h"
#include "cNonVolatileStorageManager.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace ZRM_TOPIC
{

namespace {

// Stands in for the unit root: records each report and, like the root,
// answers CurrentSettingsStored by committing.
class cRecordingRelay : public cMixerConfigurationRelay
{
public:
    void MixerConfigAboutToChange() override { mLog << "AboutToChange"; }
    void CurrentSettingsStored(bool flag) override
    {
        mLog << QString("Stored %1").arg(flag);
        if (mConfiguration)
            mConfiguration->CurrentSettingsStored(flag);
    }
    void MixerConfigChanged(bool flag) override { mLog << QString("Changed %1").arg(flag); }
    void InputStereoChanged(UBYTE pair) override
    {
        mLog << QString("Input %1 %2").arg(pair).arg(mConfiguration->mInputStereoPairs[pair]);
        QueueLink();
    }
    // As the root's rebuild does: links to the pair's new objects.
    void QueueLink()
    {
        if (mLinkTo && gSystemBuilder) {
            sParameterLinkingCommand command;
            command.SetSourcePath(mLinkTo);
            command.SetDestinationPath("subscriber");
            command.mSourceParameter = 0x1000;
            command.mDestinationParameter = 0x1000;
            gSystemBuilder->AddLinkCommandToList(command, false);
        }
    }
    void ZoneStereoChanged(UBYTE pair) override
    {
        mLog << QString("Zone %1 %2").arg(pair).arg(mConfiguration->mZoneStereoPairs[pair]);
        QueueLink();
    }

    cMixerConfigurationNonVolatile* mConfiguration = nullptr;
    QStringList mLog;
    const char* mLinkTo = nullptr;
};

struct sFixture {
    explicit sFixture(bool withBuilder = false) : mScope(withBuilder) { Init(); }
    cRegistryScope mScope;
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 4096, true, true};
    cRecordingRelay mRelay;
    cMixerConfigurationNonVolatile mConfiguration{mStorage, &mRelay};
    cProbeObject mApp{"app"};
    cProbeObject mSubscriber{"subscriber"};

    void Init()
    {
        mRelay.mConfiguration = &mConfiguration;
        for (UWORD method : {UWORD(0x1000), UWORD(0x1001 + 3)})
            PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mConfiguration.GetHandle(), 0,
                                        mSubscriber.GetHandle(), method, method, 0, 0));
        mSubscriber.mReceived.clear(); // the link handshake's own messages
    }
    // A configuration message from the application.
    void Send(const QByteArray& payload, UWORD method = 0x1000)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = mConfiguration.GetHandle();
        m.mSource = mApp.GetHandle();
        m.mMethod = method;
        PostAndPoll(m);
    }
    void Tick()
    {
        cTBNetMessage tick;
        tick.mConnectionId = 0;
        tick.mDestination = 0;
        tick.mSource = 0;
        tick.mMethod = M_REG_TICK;
        PostAndPoll(tick);
    }
    // The last inform of the configuration (the subscriber may also be
    // the far end of a rebuild's link).
    QByteArray LastInformed() const
    {
        for (auto m = mSubscriber.mReceived.rbegin(); m != mSubscriber.mReceived.rend(); ++m)
            if (m->mSource == mConfiguration.GetHandle())
                return QByteArray(reinterpret_cast<const char*>(m->GetDataBuffer()), m->GetLength());
        return QByteArray();
    }
};

// The 98-byte message of the defaults with the given changes.
QByteArray Message(int zones = 52, std::map<int, int> ways = {}, std::vector<int> zonePairs = {},
                   int stored = 0)
{
    QByteArray m(98, 0);
    m[0] = char(zones);
    for (auto& w : ways)
        m[1 + w.first] = char(w.second);
    for (int p : zonePairs)
        m[65 + p] = 1;
    m[97] = char(stored);
    return m;
}

class cRecordingMirror : public cMixerConfigurationDiscovery
{
public:
    using cMixerConfigurationDiscovery::cMixerConfigurationDiscovery;
    QStringList mLog;

protected:
    void NumberOfZonesChanged(UBYTE o, UBYTE n) override { mLog << QString("Zones %1 %2").arg(o).arg(n); }
    void InputStereoPairChanged(UBYTE p, bool o) override { mLog << QString("Input %1 %2").arg(p).arg(o); }
    void ZoneStereoPairChanged(UBYTE p, bool o) override { mLog << QString("Zone %1 %2").arg(p).arg(o); }
    void XOverWaysChanged() override { mLog << "Ways"; }
};

} // namespace

class tst_MixerConfiguration : public QObject
{
    Q_OBJECT
private slots:
    void freshStorage();
    void validity_data();
    void validity();
    void xoverMixNumbers();
    void zonePairsOnly();
    void structuralChange_data();
    void structuralChange();
    void inputPairFlag();
    void pairWritesMergeWhileLinksQueued_data();
    void pairWritesMergeWhileLinksQueued();
    void refusedMessages_data();
    void refusedMessages();
    void invalidStoredConfigurationLoadsDefaults();
    void mirrorFollowsTheUnit();
};

void tst_MixerConfiguration::freshStorage()
{
    sFixture f;
    const UBYTE* base = f.mStorage.GetStartAddress();
    UWORD begin, end;
    std::memcpy(&begin, base + 0, 2);
    std::memcpy(&end, base + 144, 2);
    QCOMPARE(begin, UWORD(0x1F11));
    QCOMPARE(end, UWORD(0x77AE));
    QCOMPARE(f.mConfiguration.mNumberOfZones, const_cast<UBYTE*>(base + 8));
    QCOMPARE(reinterpret_cast<UBYTE*>(f.mConfiguration.mInputStereoPairs), const_cast<UBYTE*>(base + 16));
    QCOMPARE(reinterpret_cast<UBYTE*>(f.mConfiguration.mZoneStereoPairs), const_cast<UBYTE*>(base + 48));
    QCOMPARE(f.mConfiguration.mXOverWays, const_cast<UBYTE*>(base + 80));
    // A commit with nothing pending keeps the configuration.
    f.mConfiguration.CurrentSettingsStored(false);
    QCOMPARE(f.mConfiguration.GetNumberOfZones(), UBYTE(52));
    f.mRelay.mLog.clear();

    cProbeObject late("late");
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, f.mConfiguration.GetHandle(), 0,
                                late.GetHandle(), 0x1000, 0x1000, 0, 1));
    Poll();
    QCOMPARE(int(late.mReceived.size()), 2); // the handshake, then the value
    QByteArray expected(98, 0);
    expected[0] = 52;
    QCOMPARE(late.mReceived[1].mMethod, UWORD(0x1000));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(late.mReceived[1].GetDataBuffer()),
                        late.mReceived[1].GetLength()),
             expected);
}

void tst_MixerConfiguration::validity_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<QList<int>>("ways"); // ways of zones 0, 1, 2 ...
    QTest::addColumn<QList<int>>("pairs");
    QTest::addColumn<bool>("valid");
    QTest::newRow("no zones") << 0 << QList<int>{} << QList<int>{} << true;
    QTest::newRow("64 zones") << 64 << QList<int>{} << QList<int>{} << true;
    QTest::newRow("65 zones") << 65 << QList<int>{} << QList<int>{} << false;
    QTest::newRow("63 zones, one 2-way") << 63 << QList<int>{2} << QList<int>{} << false;
    QTest::newRow("62 zones, one 2-way") << 62 << QList<int>{2} << QList<int>{} << true;
    QTest::newRow("stereo 2-way counts 4") << 60 << QList<int>{2, 2} << QList<int>{0} << true;
    QTest::newRow("stereo 2-way, 61 zones") << 61 << QList<int>{2, 2} << QList<int>{0} << false;
    QTest::newRow("5 ways") << 8 << QList<int>{5} << QList<int>{} << false;
    QTest::newRow("unequal halves") << 8 << QList<int>{2, 3} << QList<int>{0} << false;
}

void tst_MixerConfiguration::validity()
{
    QFETCH(int, zones);
    QFETCH(QList<int>, ways);
    QFETCH(QList<int>, pairs);
    QFETCH(bool, valid);
    cMixerConfiguration c;
    *c.mNumberOfZones = UBYTE(zones);
    for (int z = 0; z < ways.size(); ++z)
        c.mXOverWays[z] = UBYTE(ways[z]);
    for (int p : pairs)
        c.mZoneStereoPairs[p] = true;
    QCOMPARE(c.IsConfigValid(), valid);
}

void tst_MixerConfiguration::xoverMixNumbers()
{
    cMixerConfiguration c;
    *c.mNumberOfZones = 4;
    c.mZoneStereoPairs[0] = true;
    c.mXOverWays[0] = 2;
    c.mXOverWays[1] = 2;
    c.mXOverWays[2] = 3;
    QCOMPARE(c.GetMixNumberForXOver(0, 0), UBYTE(4));
    QCOMPARE(c.GetMixNumberForXOver(0, 1), UBYTE(5));
    QCOMPARE(c.GetMixNumberForXOver(1, 0), UBYTE(6));
    QCOMPARE(c.GetMixNumberForXOver(1, 1), UBYTE(7));
    QCOMPARE(c.GetMixNumberForXOver(2, 0), UBYTE(8));
    QCOMPARE(c.GetMixNumberForXOver(2, 2), UBYTE(10));
    // A private copy takes the contents, not the pointers.
    cMixerConfiguration copy(c);
    c.mXOverWays[2] = 0;
    QCOMPARE(copy.mXOverWays[2], UBYTE(3));
}

void tst_MixerConfiguration::zonePairsOnly()
{
    sFixture f;
    f.Send(Message(52, {}, {9, 2}));
    QCOMPARE(f.mRelay.mLog, (QStringList{"Zone 2 1", "Zone 9 1"}));
    QVERIFY(f.mConfiguration.mZoneStereoPairs[2] && f.mConfiguration.mZoneStereoPairs[9]);
    QCOMPARE(f.LastInformed(), Message(52, {}, {9, 2}, 0));
}

void tst_MixerConfiguration::structuralChange_data()
{
    QTest::addColumn<int>("stored");
    QTest::newRow("captured first") << 0;
    QTest::newRow("adopted at once") << 1;
}

void tst_MixerConfiguration::structuralChange()
{
    QFETCH(int, stored);
    sFixture f;
    f.Send(Message(40, {{3, 2}}, {}, stored));
    if (stored == 0) {
        // Nothing committed until the root has captured the settings.
        QCOMPARE(f.mRelay.mLog, QStringList{"AboutToChange"});
        QCOMPARE(f.mConfiguration.GetNumberOfZones(), UBYTE(52));
        QVERIFY(f.mSubscriber.mReceived.empty());
        f.mRelay.CurrentSettingsStored(false);
        QCOMPARE(f.mRelay.mLog, (QStringList{"AboutToChange", "Stored 0", "Changed 0"}));
    } else {
        QCOMPARE(f.mRelay.mLog, (QStringList{"Stored 1", "Changed 1"}));
    }
    QCOMPARE(f.mConfiguration.GetNumberOfZones(), UBYTE(40));
    QCOMPARE(f.mConfiguration.mXOverWays[3], UBYTE(2));
    Poll();
    QCOMPARE(f.LastInformed(), Message(40, {{3, 2}}, {}, stored));
}

void tst_MixerConfiguration::inputPairFlag()
{
    sFixture f;
    f.Send(QByteArray(1, 0), 0x1001 + 3); // unchanged: informed, not relayed
    QVERIFY(f.mRelay.mLog.isEmpty());
    QCOMPARE(int(f.mSubscriber.mReceived.size()), 1);
    f.Send(QByteArray(1, 1), 0x1001 + 3);
    QCOMPARE(f.mRelay.mLog, QStringList{"Input 3 1"});
    QVERIFY(f.mConfiguration.mInputStereoPairs[3]);
    QCOMPARE(int(f.mSubscriber.mReceived.size()), 2);
    cRecordingLogger logger;
    f.Send(QByteArray(), 0x1001 + 3); // no byte: refused
    QCOMPARE(int(f.mSubscriber.mReceived.size()), 2);
    QVERIFY(logger.Contains("empty payload"));
}

void tst_MixerConfiguration::pairWritesMergeWhileLinksQueued_data()
{
    // Flags written to input or zone pair 3 after the first (1), while the
    // links of its rebuild wait in the builder's queue.
    QTest::addColumn<bool>("zone");
    QTest::addColumn<QByteArray>("writes");
    QTest::addColumn<bool>("rebuiltAgain");
    for (bool zone : {false, true}) {
        const char* kind = zone ? "zone pair" : "input pair";
        QTest::addRow("%s back to the flag in force: no second rebuild", kind)
            << zone << QByteArray("\0\1\0\1", 4) << false;
        QTest::addRow("%s ends on the other flag: one rebuild to it", kind)
            << zone << QByteArray("\0\1\0\1\0", 5) << true;
    }
}

// A peer writing a pair's flag over and over: one rebuild at a time, the
// writes that come while its links are queued merged into the next, the
// last written flag finally in force. Subscribers are told the flag in
// force, and a new one reads it: a merged write is told only when its
// rebuild has run. Another pair's flag is rebuilt at once.
void tst_MixerConfiguration::pairWritesMergeWhileLinksQueued()
{
    QFETCH(bool, zone);
    QFETCH(QByteArray, writes);
    QFETCH(bool, rebuiltAgain);
    sFixture f(true);
    const QString kind = zone ? "Zone" : "Input";
    // What a write of pair 3's flag sends (pair 4 stereo too when asked),
    // and what it informs.
    const auto payload = [zone](char flag, bool four = false) {
        if (!zone)
            return QByteArray(1, flag);
        std::vector<int> pairs;
        if (flag)
            pairs.push_back(3);
        if (four)
            pairs.push_back(4);
        return Message(52, {}, pairs);
    };
    const auto write = [&](char flag, bool four = false) {
        f.Send(payload(flag, four), zone ? 0x1000 : UWORD(0x1001 + 3));
    };
    // The rebuild's link waits for "pair 3 object" to exist.
    f.mRelay.mLinkTo = "pair 3 object";
    write(1);
    QCOMPARE(f.mRelay.mLog, QStringList{kind + " 3 1"});
    QCOMPARE(gSystemBuilder->GetNumberOfQueuedCommands(), ULONG(1));
    for (char flag : writes)
        write(flag);
    f.Tick();
    QCOMPARE(f.mRelay.mLog, QStringList{kind + " 3 1"});
    QCOMPARE(gSystemBuilder->GetNumberOfQueuedCommands(), ULONG(1));
    // Only the writes of the flag in force are told while the others wait
    // for their rebuild; that flag is what subscribers hold and what a new
    // one reads.
    const char last = writes.back();
    QCOMPARE(int(f.mSubscriber.mReceived.size()), 1 + int(writes.count('\1')));
    QCOMPARE(f.LastInformed(), payload(1));
    cProbeObject reader("reader");
    const UWORD method = zone ? 0x1000 : UWORD(0x1001 + 3);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, f.mConfiguration.GetHandle(), 0, reader.GetHandle(),
                                0x1000, method, 0, 1));
    QVERIFY(!reader.mReceived.empty());
    const cTBNetMessage& read = reader.mReceived.back();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(read.GetDataBuffer()), read.GetLength()), payload(1));
    // Another pair's flag is rebuilt at once: only a pair's own queued
    // links hold its next rebuild back.
    if (zone)
        write(last, true);
    else
        f.Send(QByteArray(1, 1), 0x1001 + 4);
    QCOMPARE(f.mRelay.mLog, (QStringList{kind + " 3 1", kind + " 4 1"}));
    QCOMPARE(f.LastInformed(), zone ? payload(1, last == 1) : payload(1));

    // The link is made: the next tick rebuilds what waits, once.
    cProbeObject linked("pair 3 object");
    f.mRelay.mLinkTo = nullptr;
    for (int i = 0; i < 100 && gSystemBuilder->GetNumberOfQueuedCommands() > 0; ++i)
        f.Tick();
    QCOMPARE(gSystemBuilder->GetNumberOfQueuedCommands(), ULONG(0));
    f.Tick();
    f.Tick();
    QStringList expected{kind + " 3 1", kind + " 4 1"};
    if (rebuiltAgain)
        expected << kind + " 3 0";
    QCOMPARE(f.mRelay.mLog, expected);
    // Told with the rebuild that put it in force.
    QCOMPARE(f.LastInformed(), zone ? payload(last, true) : payload(last));
    const bool* inForce = zone ? f.mConfiguration.mZoneStereoPairs : f.mConfiguration.mInputStereoPairs;
    QCOMPARE(inForce[3], last == 1);
    QVERIFY(inForce[4]);
    QVERIFY(!f.mConfiguration.IsStereoRebuildWaiting());
}

void tst_MixerConfiguration::refusedMessages_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("65 zones") << Message(65);
    QTest::newRow("way count 5") << Message(40, {{0, 5}});
    QTest::newRow("unequal halves") << Message(40, {{4, 2}, {5, 3}}, {2});
    QTest::newRow("63 zones + 2 ways") << Message(63, {{10, 2}});
    QTest::newRow("97 bytes") << Message(40).left(97);
}

void tst_MixerConfiguration::refusedMessages()
{
    QFETCH(QByteArray, message);
    sFixture f;
    cRecordingLogger logger;
    f.Send(message);
    f.Send(Message(52, {}, {}, 0)); // an unchanged message: informs, commits nothing new
    QVERIFY(f.mRelay.mLog.isEmpty());
    QCOMPARE(f.mConfiguration.GetNumberOfZones(), UBYTE(52));
    QCOMPARE(f.LastInformed(), Message());
    QCOMPARE(int(f.mSubscriber.mReceived.size()), 1);
    QVERIFY(logger.Contains("refused"));
}

void tst_MixerConfiguration::invalidStoredConfigurationLoadsDefaults()
{
    cRegistryScope scope;
    QTemporaryDir dir;
    {
        cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, true, true);
        cMixerConfigurationNonVolatile c(storage, nullptr);
        *c.mNumberOfZones = 10;
        c.mXOverWays[0] = 9; // damaged: more ways than a zone holds
    }
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, false, true);
    cMixerConfigurationNonVolatile c(storage, nullptr);
    QCOMPARE(c.GetNumberOfZones(), UBYTE(52));
    QCOMPARE(c.mXOverWays[0], UBYTE(0));
}

void tst_MixerConfiguration::mirrorFollowsTheUnit()
{
    cRegistryScope scope(true);
    QTemporaryDir dir;
    cNonVolatileStorageManager storage(dir.filePath("nv"), 4096, true, true);
    cMixerConfigurationNonVolatile unit(storage, nullptr);
    cRecordingMirror mirror("", "Mixer Configuration Mirror");
    mirror.CreateAssignments("");
    for (int i = 0; i < 20 && gSystemBuilder->IsBusy(); ++i)
        Poll();
    Poll();
    // Synced on linking: the defaults.
    QCOMPARE(mirror.GetNumberOfZones(), UBYTE(52));
    mirror.mLog.clear();

    cProbeObject app("app");
    cTBNetMessage m(98);
    std::memcpy(m.GetDataBuffer(), Message(40, {{0, 2}, {1, 2}}, {0, 5}).constData(), 98);
    m.mConnectionId = 0;
    m.mDestination = unit.GetHandle();
    m.mSource = app.GetHandle();
    m.mMethod = 0x1000;
    PostAndPoll(m);
    Poll();
    QCOMPARE(mirror.mLog, (QStringList{"Zones 52 40", "Ways", "Zone 0 0", "Zone 5 0"}));
    QCOMPARE(mirror.GetMixNumberForXOver(1, 1), UBYTE(43));

    // What does not fit is refused by the mirror too.
    cRecordingLogger logger;
    m.SetDataBufferUBYTE(65, 0);
    m.mDestination = mirror.GetHandle();
    PostAndPoll(m);
    QCOMPARE(mirror.GetNumberOfZones(), UBYTE(40));
    QVERIFY(logger.Contains("refused"));
}

ZRM_TEST_GUILESS_MAIN(tst_MixerConfiguration)

} // namespace ZRM_TOPIC

#include "tst_mixerconfiguration.moc"
