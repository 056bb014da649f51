// The application's mirror of "Mixer Configuration" against the in-process
// unit object: the mix-output map of zones and crossover ways, sending a
// new structure (and when it keeps the busy state), and Mixer.cfg written
// and read back.
#include "AppTestSupport.h"
#include "MirrorTestSupport.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "shell/cSystemManagerMixerConfigurationDiscovery.h"
#include "TestMain.h"
#include "FullVolume.h"

#include <QFile>
#include <QtTest>

#include <functional>

namespace ZRM_TOPIC
{

namespace {
// When a test's link to an object the unit lacks is queued.
enum eQueued { QUEUED_WITH_WRITE, QUEUED_BY_REBUILD, QUEUED_AT_CONNECT };

// Behaves as the manager object does with the mirror's calls: busy from a
// page's new structure until the unit's answer has been spread.
class cMixerHost : public cMixerConfigurationListener
{
public:
    void InputStereoChanged(int pair, bool stereo) override
    {
        mJournal << QString("input %1 %2").arg(pair).arg(stereo ? "S" : "m");
        if (mRebuild)
            mRebuild(pair, stereo);
    }
    void InputStereoRebuilt(int pair) override { mJournal << QString("input %1 rebuilt").arg(pair); }
    void ZonesMixConfigChanged(int previous) override
    {
        ++mConfigurations;
        mJournal << QString("config %1").arg(previous);
        if (mPending) {
            mPending = false;
            mBusy = false;
        }
    }
    void SetZoneMixConfigChangedBusy() override
    {
        mPending = true;
        mBusy = true;
        mJournal << "busy";
    }
    // What the owner's rebuild of a pair does (links for its new objects).
    std::function<void(int, bool)> mRebuild;
    QStringList mJournal;
    int mConfigurations = 0;
    bool mPending = false;
    bool mBusy = false;
};

QByteArray MixerCfg(const QByteArray& inputs, const QByteArray& zonePairs, const QByteArray& zones,
                    const QByteArray& ways)
{
    return "MixerConfigV1\n" + inputs + "\n" + zonePairs + "\n" + zones + "\n" + ways + "\n";
}

struct sFixture {
    cRecordingLogger mLogger;
    cRegistryScope mScope{true};
    sUnitObjects mUnit{false};
    cMixerHost mHost;
    cSystemManagerMixerConfigurationDiscovery* mMirror = nullptr;

    // connect false: the mirror is made later (Connect).
    explicit sFixture(bool connect = true)
    {
        if (connect) {
            Connect();
            Settle();
            Tick();
        }
    }
    ~sFixture()
    {
        if (mMirror)
            mMirror->UnregisterAndDeleteLater();
        Settle();
    }
    void Connect() { mMirror = new cSystemManagerMixerConfigurationDiscovery(mHost, "Mixer Configuration"); }
    cMixerConfigurationNonVolatile& Unit() { return *mUnit.mMixerConfiguration; }
};
} // namespace

class tst_MixerConfigurationMirror : public QObject
{
    Q_OBJECT
private slots:
    void followsTheUnitAndMapsTheWorkedExample();
    void mixNumberEdgesAndEmptyMirror();
    void setZonesConfigSendsOnlyChangesAndHoldsBusyForNewZones();
    void setZonesConfigRefusesWhatTheUnitWouldRefuse();
    void mixerCfgGoldenAndReadBack();
    void mixerCfgShortInputLineSendsOnlyThePresentFlags();
    void mixerCfgRefusedWhole_data();
    void mixerCfgRefusedWhole();
    void mixerCfgNotWrittenOnAFullDisk();
    void aRunOfInformsIsToldOnceWithItsLastValue_data();
    void aRunOfInformsIsToldOnceWithItsLastValue();
    void aLinkFailureIsToldOnlyWhenItLasts_data();
    void aLinkFailureIsToldOnlyWhenItLasts();
    void aLinkFailureIsToldWithinABoundWhilePairsKeepSwitching_data();
    void aLinkFailureIsToldWithinABoundWhilePairsKeepSwitching();
};

void tst_MixerConfigurationMirror::followsTheUnitAndMapsTheWorkedExample()
{
    sFixture f;
    // The link's sync-up brings the unit's default structure.
    QCOMPARE(f.mMirror->NumberOfZones(), 52);
    QCOMPARE(f.mHost.mJournal.filter("config").value(0), QString("config 0"));

    QVERIFY(f.mMirror->SetZonesConfig(12, Pairs({0}), Ways({{0, 3}}), false));
    QVERIFY(f.mHost.mBusy);
    Tick();
    // A run of informs is told once it has been quiet a while.
    QTRY_VERIFY_WITH_TIMEOUT(!f.mMirror->IsTellPending(), 60000);
    QVERIFY(!f.mHost.mBusy);
    QCOMPARE(int(*f.Unit().mNumberOfZones), 12);
    QCOMPARE(int(f.Unit().mXOverWays[1]), 3); // the right zone took the left's ways

    QCOMPARE(f.mMirror->NumberOfZones(), 12);
    QVERIFY(f.mMirror->IsZoneStereoLeft(0));
    QVERIFY(f.mMirror->IsZoneStereoRight(1));
    QVERIFY(!f.mMirror->IsZoneStereoLeft(2));
    QCOMPARE(f.mMirror->GetMixNumberForXOver(0, 0), 12);
    QCOMPARE(f.mMirror->GetMixNumberForXOver(0, 2), 14);
    QCOMPARE(f.mMirror->GetMixNumberForXOver(1, 0), 15);
    QCOMPARE(f.mMirror->GetMixNumberForXOver(1, 2), 17);
    int zone = -1;
    int way = -1;
    QVERIFY(f.mMirror->isZoneXOverWay(16, &zone, &way));
    QCOMPARE(zone, 1);
    QCOMPARE(way, 1);
    QVERIFY(!f.mMirror->isZoneXOverWay(11, &zone, &way));
    QVERIFY(!f.mMirror->isZoneXOverWay(18, nullptr, nullptr));
    QVERIFY(!f.mMirror->isZoneXOverWay(64, nullptr, nullptr));
    QCOMPARE(f.mMirror->NumberOfSpareChannels(), 46);
    QCOMPARE(f.mHost.mJournal.filter("config").last(), QString("config 52"));
}

void tst_MixerConfigurationMirror::mixNumberEdgesAndEmptyMirror()
{
    cRecordingLogger logger;
    cRegistryScope scope(true);
    cMixerHost host;
    // A stand-in unit object whose informs the test writes byte by byte.
    cProbeObject unit("Mixer Configuration", 33);
    auto* mirror = new cSystemManagerMixerConfigurationDiscovery(host, "Mixer Configuration");
    Settle();

    // Before the first configuration: no zones, every output spare, no mix
    // carries a way.
    QCOMPARE(mirror->NumberOfZones(), 0);
    QCOMPARE(mirror->NumberOfSpareChannels(), 64);
    for (int mix = 0; mix < 64; ++mix)
        QVERIFY(!mirror->isZoneXOverWay(mix, nullptr, nullptr));
    QCOMPARE(mirror->GetMixNumberForXOver(0, 0), 64);

    // 62 zones and zone 0 with 4 ways: ways 0 and 1 fit, 2 would be mix 64.
    cTBNetMessage inform(98);
    for (int i = 0; i < 98; ++i)
        inform.SetDataBufferUBYTE(0, i);
    inform.SetDataBufferUBYTE(62, 0);
    inform.SetDataBufferUBYTE(4, 1);
    inform.mConnectionId = LOCAL_CONNECTION;
    inform.mDestination = mirror->ReceiveHub()->GetHandle();
    inform.mSource = unit.GetHandle();
    inform.mMethod = PARAMETER_BASE;
    PostAndPoll(inform);
    Settle();
    QCOMPARE(mirror->NumberOfZones(), 62);
    QCOMPARE(mirror->GetMixNumberForXOver(0, 1), 63);
    QCOMPARE(mirror->GetMixNumberForXOver(0, 2), 64);
    QCOMPARE(mirror->GetMixNumberForXOver(0, 4), 64);  // at the zone's ways
    QCOMPARE(mirror->GetMixNumberForXOver(1, 0), 64);  // a zone without ways
    QCOMPARE(mirror->GetMixNumberForXOver(-1, 0), 64);
    QCOMPARE(mirror->GetMixNumberForXOver(64, 0), 64);
    int zone = -1;
    QVERIFY(mirror->isZoneXOverWay(63, &zone, nullptr));
    QCOMPARE(zone, 0);

    mirror->UnregisterAndDeleteLater();
    Settle();
}

void tst_MixerConfigurationMirror::setZonesConfigSendsOnlyChangesAndHoldsBusyForNewZones()
{
    sFixture f;
    const int before = f.mHost.mConfigurations;
    // The mirror's own values: nothing goes out.
    QVERIFY(!f.mMirror->SetZonesConfig(52, Pairs({}), Ways({}), false));
    Tick();
    // A run of informs is told once it has been quiet a while.
    QTRY_VERIFY_WITH_TIMEOUT(!f.mMirror->IsTellPending(), 60000);
    QCOMPARE(f.mHost.mConfigurations, before);
    QVERIFY(!f.mHost.mBusy);

    // A zone pair alone: sent without the busy state.
    QVERIFY(f.mMirror->SetZonesConfig(52, Pairs({3}), Ways({}), false));
    QVERIFY(!f.mHost.mBusy);
    Tick();
    // A run of informs is told once it has been quiet a while.
    QTRY_VERIFY_WITH_TIMEOUT(!f.mMirror->IsTellPending(), 60000);
    QCOMPARE(f.mHost.mConfigurations, before + 1);
    QVERIFY(f.mMirror->IsZoneStereoPair(3));
    QVERIFY(bool(f.Unit().mZoneStereoPairs[3]));
    QVERIFY(!f.mHost.mJournal.contains("busy"));

    // New zones from the page: busy until the unit's inform has been spread.
    QVERIFY(f.mMirror->SetZonesConfig(16, Pairs({3}), Ways({}), false));
    QVERIFY(f.mHost.mBusy);
    QCOMPARE(f.mMirror->NumberOfZones(), 52); // only the unit's answer moves the mirror
    Tick();
    // A run of informs is told once it has been quiet a while.
    QTRY_VERIFY_WITH_TIMEOUT(!f.mMirror->IsTellPending(), 60000);
    QVERIFY(!f.mHost.mBusy);
    QCOMPARE(f.mMirror->NumberOfZones(), 16);
    QCOMPARE(f.mHost.mJournal.mid(f.mHost.mJournal.indexOf("busy")), QStringList() << "busy" << "config 52");

    // The same in restore mode never asks for the busy state.
    QVERIFY(f.mMirror->SetZonesConfig(20, Pairs({}), Ways({}), true));
    QVERIFY(!f.mHost.mPending);
    Tick();
    QCOMPARE(f.mMirror->NumberOfZones(), 20);
}

void tst_MixerConfigurationMirror::setZonesConfigRefusesWhatTheUnitWouldRefuse()
{
    sFixture f;
    const int before = f.mHost.mConfigurations;
    // 40 zones whose ways add to 30, wrong counts, a way above 4, 65 zones.
    QVERIFY(!f.mMirror->SetZonesConfig(40, Pairs({}), Ways({{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4},
                                                               {5, 4}, {6, 4}, {7, 2}}), false));
    QVERIFY(!f.mMirror->SetZonesConfig(16, Pairs({}).mid(0, 31), Ways({}), false));
    QVERIFY(!f.mMirror->SetZonesConfig(16, Pairs({}), Ways({}).mid(0, 63), false));
    QVERIFY(!f.mMirror->SetZonesConfig(16, Pairs({}), Ways({{0, 5}}), false));
    QVERIFY(!f.mMirror->SetZonesConfig(65, Pairs({}), Ways({}), false));
    // A stereo pair's ways count twice: 56 zones, pair 0 with 4 ways each = 64.
    QVERIFY(!f.mMirror->SetZonesConfig(57, Pairs({0}), Ways({{0, 4}}), false));
    QVERIFY(!f.mHost.mBusy);
    Tick();
    QCOMPARE(f.mHost.mConfigurations, before);
    QVERIFY(f.mMirror->SetZonesConfig(56, Pairs({0}), Ways({{0, 4}}), false));
    Tick();
    QCOMPARE(f.mMirror->NumberOfSpareChannels(), 0);
}

void tst_MixerConfigurationMirror::mixerCfgGoldenAndReadBack()
{
    sFixture f;
    QVERIFY(f.mMirror->SetZonesConfig(16, Pairs({}), Ways({}), false));
    Tick();
    QTemporaryDir dir;
    const QString path = dir.filePath("Mixer.cfg");
    QVERIFY(f.mMirror->WriteConfig(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray golden = MixerCfg(QByteArray(32, 'm'), QByteArray(32, 'm'), "16", QByteArray(64, '0'));
    QCOMPARE(file.readAll(), golden);
    file.close();

    // Another structure with stereo inputs, then the file is restored.
    f.mMirror->SetInputsStereoConfig(Pairs({1, 31}));
    QVERIFY(f.mMirror->SetZonesConfig(24, Pairs({2}), Ways({{4, 2}}), false));
    Tick();
    QCOMPARE(f.mMirror->NumberOfZones(), 24);
    QVERIFY(f.mMirror->IsInputStereoLeft(2));
    const QString other = dir.filePath("Other.cfg");
    QVERIFY(f.mMirror->WriteConfig(other));
    bool changed = false;
    QVERIFY(f.mMirror->RestoreConfig(path, changed));
    QVERIFY(changed);
    QVERIFY(!f.mHost.mBusy); // restore mode
    Tick();
    QCOMPARE(f.mMirror->NumberOfZones(), 16);
    QCOMPARE(f.mMirror->GetInputsStereoConfig(), Pairs({}));
    QCOMPARE(f.mMirror->GetZonesXOverConfig(), Ways({}));
    QVERIFY(f.mMirror->WriteConfig(dir.filePath("Again.cfg")));
    QFile again(dir.filePath("Again.cfg"));
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), golden);

    // And the other file brings its structure back; the same file again
    // changes nothing.
    QVERIFY(f.mMirror->RestoreConfig(other, changed));
    QVERIFY(changed);
    Tick();
    QCOMPARE(f.mMirror->NumberOfZones(), 24);
    QCOMPARE(f.mMirror->GetZoneXOvers(5), 2);
    QVERIFY(f.mMirror->IsInputStereoRight(63));
    changed = true;
    QVERIFY(f.mMirror->RestoreConfig(other, changed));
    QVERIFY(!changed);
    QVERIFY(!f.mMirror->RestoreConfig(dir.filePath("missing.cfg"), changed));
    QVERIFY(f.mLogger.Contains("mixer configuration was not restored: it cannot be read"));
}

void tst_MixerConfigurationMirror::mixerCfgShortInputLineSendsOnlyThePresentFlags()
{
    sFixture f;
    f.mMirror->SetInputsStereoConfig(Pairs({5}));
    Tick();
    QVERIFY(f.mMirror->IsInputStereoPair(5));
    QTemporaryDir dir;
    QFile file(dir.filePath("Mixer.cfg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(MixerCfg("SS", QByteArray(32, 'm'), "52", QByteArray(64, '0')));
    file.close();
    bool changed = true;
    QVERIFY(f.mMirror->RestoreConfig(file.fileName(), changed));
    QVERIFY(!changed);
    Tick();
    QCOMPARE(f.mMirror->GetInputsStereoConfig(), Pairs({0, 1, 5}));
    QVERIFY(f.mHost.mJournal.contains("input 0 S"));
}

void tst_MixerConfigurationMirror::mixerCfgRefusedWhole_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("31 zone flags")
        << MixerCfg(QByteArray(32, 'S'), QByteArray(31, 'm'), "16", QByteArray(64, '0'));
    QTest::newRow("63 ways") << MixerCfg(QByteArray(32, 'S'), QByteArray(32, 'm'), "16", QByteArray(63, '0'));
    QTest::newRow("a way of 5 ends the list")
        << MixerCfg(QByteArray(32, 'S'), QByteArray(32, 'm'), "16", "5" + QByteArray(63, '0'));
    QTest::newRow("40 zones, 30 ways")
        << MixerCfg(QByteArray(32, 'S'), QByteArray(32, 'm'), "40", "44444442" + QByteArray(56, '0'));
    QTest::newRow("65 zones") << MixerCfg(QByteArray(32, 'S'), QByteArray(32, 'm'), "65", QByteArray(64, '0'));
    QTest::newRow("no number") << MixerCfg(QByteArray(32, 'S'), QByteArray(32, 'm'), "x", QByteArray(64, '0'));
    QTest::newRow("empty") << QByteArray();
}

void tst_MixerConfigurationMirror::mixerCfgRefusedWhole()
{
    QFETCH(QByteArray, text);
    sFixture f;
    const int before = f.mHost.mConfigurations;
    QTemporaryDir dir;
    QFile file(dir.filePath("Mixer.cfg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    bool changed = false;
    QVERIFY(!f.mMirror->RestoreConfig(file.fileName(), changed));
    QVERIFY(!changed);
    Tick();
    // Not even the input flags went out.
    QCOMPARE(f.mMirror->GetInputsStereoConfig(), Pairs({}));
    QCOMPARE(f.mMirror->NumberOfZones(), 52);
    QCOMPARE(f.mHost.mConfigurations, before);
    QVERIFY(f.mLogger.Contains("not restored"));
    // The row is the user's: the unpacked file's path stays on the console.
    QVERIFY(!f.mLogger.Contains(dir.path().toStdString()));
}

// A full disk fails the write and leaves the file written before as it was.
void tst_MixerConfigurationMirror::mixerCfgNotWrittenOnAFullDisk()
{
    sFixture f;
    QVERIFY(f.mMirror->SetZonesConfig(16, Pairs({}), Ways({}), false));
    Tick();
    QTemporaryDir dir;
    cFullVolume volume(dir.filePath("volume"), 64 * 1024);
    QVERIFY2(volume.Holds(), volume.Why());
    const QString path = volume.Folder() + "/Mixer.cfg";
    QVERIFY(f.mMirror->WriteConfig(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QVERIFY(!before.isEmpty());

    QVERIFY(f.mMirror->SetZonesConfig(24, Pairs({2}), Ways({{4, 2}}), false));
    Tick();
    QVERIFY(volume.Fill());
    QVERIFY(!f.mMirror->WriteConfig(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(QDir(volume.Folder()).entryList(QDir::Files), QStringList({"Mixer.cfg"}));
}

void tst_MixerConfigurationMirror::aRunOfInformsIsToldOnceWithItsLastValue_data()
{
    QTest::addColumn<bool>("zonePair");
    QTest::addColumn<int>("writes");
    QTest::addColumn<QStringList>("told");
    // Another peer flips input pair 0, or zone pair 0 of the configuration,
    // 1, 0, 1, ... as fast as it can; the unit informs every write.
    QTest::newRow("input pair, ends stereo") << false << 2001 << QStringList({"input 0 S"});
    // Nothing to show, but the unit made the pair's intermediates anew.
    QTest::newRow("input pair, ends where it began") << false << 2000 << QStringList({"input 0 rebuilt"});
    QTest::newRow("zone pair, ends stereo") << true << 2001 << QStringList({"config 52"});
}

void tst_MixerConfigurationMirror::aRunOfInformsIsToldOnceWithItsLastValue()
{
    QFETCH(bool, zonePair);
    QFETCH(int, writes);
    QFETCH(QStringList, told);
    sFixture f;
    cProbeObject writer("Fast Writer");
    Settle();
    f.mHost.mJournal.clear();

    const UWORD unit = f.Unit().GetHandle();
    for (int i = 0; i < writes; ++i) {
        const UBYTE stereo = UBYTE(i % 2 == 0 ? 1 : 0);
        cTBNetMessage write(zonePair ? 98 : 1);
        if (zonePair) {
            for (int b = 0; b < 98; ++b)
                write.SetDataBufferUBYTE(0, b);
            write.SetDataBufferUBYTE(52, 0);
            write.SetDataBufferUBYTE(stereo, 65);
        } else {
            write.SetDataBufferUBYTE(stereo, 0);
        }
        write.mConnectionId = LOCAL_CONNECTION;
        write.mDestination = unit;
        write.mSource = writer.GetHandle();
        write.mMethod = zonePair ? PARAMETER_BASE : PARAMETER_BASE + 1;
        gRegistryRouter->PostLocalMessage(write);
    }
    // Every write reaches the unit, and every inform the receive hub, before
    // the GUI thread takes the first of them.
    for (int round = 0; round < 10000 && gRegistryRouter->GetNumberOfMessagesInBuffer() > 0; ++round)
        Poll();
    QCOMPARE(gRegistryRouter->GetNumberOfMessagesInBuffer(), 0);
    Settle();

    QCOMPARE(f.mHost.mJournal, told);
    const bool stereo = writes % 2 == 1;
    QCOMPARE(zonePair ? f.mMirror->IsZoneStereoPair(0) : f.mMirror->IsInputStereoPair(0), stereo);
    QVERIFY(!f.mMirror->IsTellPending());
}

void tst_MixerConfigurationMirror::aLinkFailureIsToldOnlyWhenItLasts_data()
{
    QTest::addColumn<bool>("zonePair");
    QTest::addColumn<int>("pairFlag");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("told");
    QTest::addColumn<QString>("words");
    // Input pair 0 (inputs 1 and 2), or zone pair 0 (zones 1 and 2), is
    // mono: another peer writes it as it is, or pairs it, while a link to
    // an object the unit lacks is queued (the link's look-up goes behind
    // the write), or the owner's rebuild for the new pair queues it, or
    // the manager connects to a unit whose pair 0 is stereo as it queues
    // it. The fixture's unit has no intermediate nor block at all: the
    // failure is told, once, when the structure says the object should be
    // there, and when the object is not the structure's to make.
    const QString input1 = "Delay, Input Channel 01 - Intermediate";
    const QString input2 = "Delay, Input Channel 02 - Intermediate";
    QTest::newRow("unchanged pair inform") << false << 0 << input2 << int(QUEUED_WITH_WRITE) << 1
        << QString("Input 2 delay");
    QTest::newRow("pair changed") << false << 1 << input2 << int(QUEUED_WITH_WRITE) << 0 << QString("");
    QTest::newRow("pair changed, its left half") << false << 1 << input1 << int(QUEUED_WITH_WRITE) << 1
        << QString("Inputs 1/2 delay");
    QTest::newRow("pair changed, another pair's intermediate")
        << false << 1 << "Delay, Input Channel 03 - Intermediate" << int(QUEUED_WITH_WRITE) << 1
        << QString("Input 3 delay");
    QTest::newRow("pair changed, an absent expander's object")
        << false << 1 << "Expander 1 Input 01 Gain" << int(QUEUED_WITH_WRITE) << 1
        << QString("\"Expander 1 Input 01 Gain\"");
    QTest::newRow("pair changed, an absent option card's object")
        << false << 1 << "Option Card B Output 01 Level" << int(QUEUED_WITH_WRITE) << 1
        << QString("\"Option Card B Output 01 Level\"");
    // Queued while the telling is under way, for the structure it tells.
    QTest::newRow("the rebuild's own link") << false << 1 << input1 << int(QUEUED_BY_REBUILD) << 1
        << QString("Inputs 1/2 delay");
    // Queued while the telling is under way, for the half it ended (an
    // owner that rebuilt before the telling reached the right half).
    QTest::newRow("the rebuild's link to the right half") << false << 1 << input2 << int(QUEUED_BY_REBUILD) << 0
        << QString("");
    QTest::newRow("connecting to a stereo pair") << false << 1 << input1 << int(QUEUED_AT_CONNECT) << 1
        << QString("Inputs 1/2 delay");
    QTest::newRow("connecting to a stereo pair, its right half")
        << false << 1 << input2 << int(QUEUED_AT_CONNECT) << 0 << QString("");
    // Zone pair 0 of the unit's 52 zones: the left zone's intermediate
    // stays, the right one's goes, and an object whose name merely holds
    // "Zone" is no part of the structure.
    QTest::newRow("zone pair changed, its left zone")
        << true << 1 << "Parametric EQ, Zone Channel 01 - Intermediate" << int(QUEUED_WITH_WRITE) << 1
        << QString("Zones 1/2 PEQ");
    QTest::newRow("zone pair changed, its right zone")
        << true << 1 << "Parametric EQ, Zone Channel 02 - Intermediate" << int(QUEUED_WITH_WRITE) << 0 << QString("");
    QTest::newRow("zone pair changed, a zone's mix block")
        << true << 1 << "Limiter, Zone 05" << int(QUEUED_WITH_WRITE) << 1 << QString("Zone 5 limiter");
    QTest::newRow("zone pair changed, a mix past the zones")
        << true << 1 << "Limiter, Zone 60" << int(QUEUED_WITH_WRITE) << 0 << QString("");
    QTest::newRow("zone pair changed, an object named for zones outside the structure")
        << true << 1 << "Zone Channel Name Colour Manager" << int(QUEUED_WITH_WRITE) << 1
        << QString("\"Zone Channel Name Colour Manager\"");
}

void tst_MixerConfigurationMirror::aLinkFailureIsToldOnlyWhenItLasts()
{
    QFETCH(bool, zonePair);
    QFETCH(int, pairFlag);
    QFETCH(QString, path);
    QFETCH(int, queued);
    QFETCH(int, told);
    QFETCH(QString, words);
    sFixture f(queued != QUEUED_AT_CONNECT);
    cProbeObject writer("Pair Writer");
    Settle();
    cParamHub* hub = nullptr;
    const auto queueLink = [&hub, &path] {
        hub = new cParamHub("Absent Object Hub", path.toLatin1().constData(), 1);
        hub->SetDropFailedLinks(true);
        QVERIFY(hub->BoolDriverForParam(PARAMETER_BASE, false));
    };
    const char* const TOLD = "is not connected to the unit";
    const int before = f.mLogger.Count(TOLD);

    cTBNetMessage write(zonePair ? 98 : 1);
    if (zonePair) {
        for (int b = 0; b < 98; ++b)
            write.SetDataBufferUBYTE(0, b);
        write.SetDataBufferUBYTE(52, 0);
        write.SetDataBufferUBYTE(UBYTE(pairFlag), 65);
    } else {
        write.SetDataBufferUBYTE(UBYTE(pairFlag), 0);
    }
    write.mConnectionId = LOCAL_CONNECTION;
    write.mDestination = f.Unit().GetHandle();
    write.mSource = writer.GetHandle();
    write.mMethod = zonePair ? PARAMETER_BASE : PARAMETER_BASE + 1;
    gRegistryRouter->PostLocalMessage(write);
    if (queued == QUEUED_WITH_WRITE) {
        QVERIFY(!f.mMirror->IsInputStereoPair(0) && !f.mMirror->IsZoneStereoPair(0));
        // The write goes ahead of the link's look-up: the unit's inform
        // reaches the receive hub before the look-up's answer, and the
        // failure comes while the GUI has not told that inform yet.
        queueLink();
    } else if (queued == QUEUED_BY_REBUILD) {
        f.mHost.mRebuild = [&hub, &queueLink](int pair, bool stereo) {
            if (pair == 0 && stereo && !hub)
                queueLink();
        };
    } else {
        // The unit's pair is stereo before the manager comes; the first
        // values and the look-up's answer come in the same settling.
        Settle();
        f.Connect();
        queueLink();
    }
    Settle();
    Tick();
    QTRY_VERIFY_WITH_TIMEOUT(!f.mMirror->IsTellPending(), 60000);
    Settle();
    QCOMPARE(zonePair ? f.mMirror->IsZoneStereoPair(0) : f.mMirror->IsInputStereoPair(0), pairFlag != 0);
    QVERIFY(hub);
    // A failure held while the structure changed is made again once it
    // has been quiet for a few ticks, and judged then.
    for (int tick = 0;
         tick < 4 * cSystemBuilder::RETRY_AFTER_QUIET_TICKS && gSystemBuilder->GetNumberOfHeldLinkFailures() > 0;
         ++tick)
        Tick();
    QCOMPARE(gSystemBuilder->GetNumberOfHeldLinkFailures(), ULONG(0));
    QCOMPARE(gSystemBuilder->GetNumberOfQueuedCommands(), ULONG(0));
    QCOMPARE(f.mLogger.Count(TOLD) - before, told);
    // In the user's words: what is not connected.
    if (told)
        QCOMPARE(f.mLogger.Count(QString("%1 %2").arg(words, TOLD).toLatin1().constData()), told);
    hub->UnregisterAndDeleteLater();
    Settle();
}

void tst_MixerConfigurationMirror::aLinkFailureIsToldWithinABoundWhilePairsKeepSwitching_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("told");
    // Another peer switches input pair 0 on every tick while a link to
    // input 3's delay, which the fixture's unit lacks, fails: the
    // structure is never quiet. The failure is told once the bound has
    // passed, once; not when the view that wanted it has gone.
    QTest::newRow("the view stays") << "stays" << 1;
    QTest::newRow("the view is hidden") << "hidden" << 0;
    QTest::newRow("the view goes") << "goes" << 0;
}

void tst_MixerConfigurationMirror::aLinkFailureIsToldWithinABoundWhilePairsKeepSwitching()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, told);
    sFixture f;
    cProbeObject writer("Pair Switcher");
    Settle();
    const char* const TOLD = "is not connected to the unit";
    const char* const WORDS = "Input 3 delay is not connected to the unit";
    const int before = f.mLogger.Count(TOLD);
    int switches = 0;
    const auto postSwitch = [&f, &writer, &switches] {
        cTBNetMessage write(1);
        write.SetDataBufferUBYTE(UBYTE(++switches % 2), 0);
        write.mConnectionId = LOCAL_CONNECTION;
        write.mDestination = f.Unit().GetHandle();
        write.mSource = writer.GetHandle();
        write.mMethod = PARAMETER_BASE + 1;
        gRegistryRouter->PostLocalMessage(write);
    };
    const auto switchPair = [&postSwitch] {
        postSwitch();
        Tick();
        QCoreApplication::processEvents();
    };
    // Queued behind a switch: the look-up's answer comes after its inform.
    postSwitch();
    auto* hub = new cParamHub("Absent Object Hub", "Delay, Input Channel 03 - Intermediate", 1);
    hub->SetDropFailedLinks(true);
    QVERIFY(hub->BoolDriverForParam(PARAMETER_BASE, false));
    Settle();
    QCOMPARE(gSystemBuilder->GetNumberOfHeldLinkFailures(), ULONG(1));
    if (meanwhile == "hidden")
        hub->Retarget("", false);
    if (meanwhile == "goes") {
        hub->UnregisterAndDeleteLater();
        hub = nullptr;
    }
    Settle();
    for (int tick = 1; tick < cSystemBuilder::TELL_HELD_AFTER_TICKS; ++tick)
        switchPair();
    QCOMPARE(f.mLogger.Count(TOLD) - before, 0);
    for (int tick = 0; tick < cSystemBuilder::TELL_HELD_AFTER_TICKS
                       && (gSystemBuilder->GetNumberOfHeldLinkFailures() > 0 || gSystemBuilder->IsBusy());
         ++tick)
        switchPair();
    QCOMPARE(gSystemBuilder->GetNumberOfHeldLinkFailures(), ULONG(0));
    QCOMPARE(f.mLogger.Count(TOLD) - before, told);
    // Once, however long the switching goes on, and after it.
    for (int tick = 0; tick < cSystemBuilder::TELL_HELD_AFTER_TICKS; ++tick)
        switchPair();
    QTRY_VERIFY_WITH_TIMEOUT(!f.mMirror->IsTellPending(), 60000);
    for (int tick = 0; tick < 2 * cSystemBuilder::RETRY_AFTER_QUIET_TICKS; ++tick)
        Tick();
    QCOMPARE(gSystemBuilder->GetNumberOfHeldLinkFailures(), ULONG(0));
    QCOMPARE(f.mLogger.Count(TOLD) - before, told);
    QCOMPARE(f.mLogger.Count(WORDS), told);
    if (hub)
        hub->UnregisterAndDeleteLater();
    Settle();
}

ZRM_TEST_GUILESS_MAIN(tst_MixerConfigurationMirror)

} // namespace ZRM_TOPIC

#include "tst_mixerconfigurationmirror.moc"
