// "XOver Levels %02d": links of each way level to its mix in "Mixer" under
// configurations and pairings, and the levels with their blob.
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cXOverLevelControl.h"
#include "cMixerConfiguration.h"
#include "cNonVolatileStorageManager.h"
#include "TestMain.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace ZRM_TOPIC
{

namespace {

// Member order matters here: the registry scope comes first, so it exists before the probe objects
// and outlives them. mLevels comes last and is destroyed first, while the storage and
// configuration it was built from still exist. It stays null until Make.
struct sFixture {
    cRegistryScope mScope{true};
    QTemporaryDir mDir;
    cNonVolatileStorageManager mStorage{mDir.filePath("nv"), 1 << 12, true, true};
    cMixerConfiguration mConfiguration;
    cProbeObject mMixer{"Mixer", 0x200};
    cProbeObject mApp{"app"};
    std::unique_ptr<cXOverLevelControl> mLevels;

    // Builds the control from mConfiguration as it stands, so a test fills in zones, ways and
    // pairs before calling this. The poll then delivers what construction posted, which Synced can
    // read.
    void Make(int zone)
    {
        mLevels.reset(new cXOverLevelControl(mStorage, mConfiguration, UBYTE(zone)));
        Poll();
    }
    // The mixer parameters that took a synced value since the last call.
    QStringList Synced()
    {
        QStringList out;
        for (const cTBNetMessage& m : mMixer.mReceived)
            if (m.mMethod >= 0x1000)
                out << QString::number(m.mMethod, 16);
        // Drops the whole journal, including the messages below 0x1000 that were filtered out, so
        // the next call starts from nothing.
        mMixer.mReceived.clear();
        return out;
    }
    // Sends one message from mApp to the level control and returns the last answer, or a default
    // message when none came. Make must have run, since the destination handle is read from
    // mLevels.
    cTBNetMessage Request(UWORD method, const QByteArray& payload)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = mLevels->GetHandle();
        m.mSource = mApp.GetHandle();
        m.mMethod = method;
        // Clears earlier answers, so a request without a reply cannot hand back an old one.
        mApp.mReceived.clear();
        PostAndPoll(m);
        return mApp.mReceived.empty() ? cTBNetMessage() : mApp.mReceived.back();
    }
};

} // namespace

class tst_XOverLevels : public QObject
{
    Q_OBJECT

private slots:
    void links_data();
    void links();
    void linksFollowChanges();
    void levelsAndBlob();
};

void tst_XOverLevels::links_data()
{
    QTest::addColumn<int>("zones");
    QTest::addColumn<int>("pair"); // zone pair made stereo, -1 none
    QTest::addColumn<QVector<int>>("ways");
    QTest::addColumn<int>("zone");
    QTest::addColumn<QStringList>("synced");

    QVector<int> fiveHasThree(64, 0);
    fiveHasThree[5] = 3;
    // The expected numbers fit 0x7100 + 2 * zone + way: zone 5 with three ways gives 0x710a,
    // 0x710b and 0x710c.
    QTest::newRow("zone 5 of 10") << 10 << -1 << fiveHasThree << 5 << QStringList{"710a", "710b", "710c"};
    QVector<int> pairWays(64, 0);
    pairWays[2] = pairWays[3] = 2;
    // Pair 1 joins zones 2 and 3. The left half links both zones way by way: way 0 to 0x7104 and
    // 0x7106, then way 1 to 0x7105 and 0x7107.
    QTest::newRow("left half") << 4 << 1 << pairWays << 2 << QStringList{"7104", "7106", "7105", "7107"};
    QTest::newRow("right half") << 4 << 1 << pairWays << 3 << QStringList{};
    QTest::newRow("no ways") << 10 << -1 << fiveHasThree << 4 << QStringList{};
    // Zone 5 has three ways configured, but with four zones it does not exist, so nothing is
    // linked.
    QTest::newRow("past the zone count") << 4 << -1 << fiveHasThree << 5 << QStringList{};
}

void tst_XOverLevels::links()
{
    QFETCH(int, zones);
    QFETCH(int, pair);
    QFETCH(QVector<int>, ways);
    QFETCH(int, zone);
    QFETCH(QStringList, synced);
    sFixture f;
    *f.mConfiguration.mNumberOfZones = UBYTE(zones);
    for (int z = 0; z < 64; ++z)
        f.mConfiguration.mXOverWays[z] = UBYTE(ways[z]);
    if (pair >= 0)
        f.mConfiguration.mZoneStereoPairs[pair] = true;
    f.Make(zone);
    QCOMPARE(f.Synced(), synced);
}

void tst_XOverLevels::linksFollowChanges()
{
    sFixture f;
    *f.mConfiguration.mNumberOfZones = 10;
    f.mConfiguration.mXOverWays[5] = 3;
    f.Make(5);
    // Parameter 0x1000 + way carries a level, so 0x1002 is the third way and is linked only while
    // the zone has three.
    QCOMPARE(f.mLevels->GetNumberOfInformListItems(0x1002), UWORD(1));

    // The announcement comes before the ways are edited and MixerConfigChanged after, so the
    // control sees both the old and the new configuration.
    f.mLevels->MixerConfigAboutToChange();
    f.mConfiguration.mXOverWays[5] = 2;
    f.mLevels->MixerConfigChanged(f.mConfiguration);
    Poll();
    // Exactly one item shows that the second way's link was not doubled by the change.
    QCOMPARE(f.mLevels->GetNumberOfInformListItems(0x1001), UWORD(1));
    QCOMPARE(f.mLevels->GetNumberOfInformListItems(0x1002), UWORD(0));

    // Pairing 4/5 makes zone 5 a right half: its links go.
    f.mConfiguration.mXOverWays[4] = 2;
    f.mConfiguration.mZoneStereoPairs[2] = true;
    f.mLevels->ZoneStereoChanged(f.mConfiguration);
    Poll();
    QCOMPARE(f.mLevels->GetNumberOfInformListItems(0x1000), UWORD(0));
}

void tst_XOverLevels::levelsAndBlob()
{
    sFixture f;
    *f.mConfiguration.mNumberOfZones = 4;
    f.Make(0);
    // The blob is a leading byte 1 followed by four levels, high byte first, each 0x8000 at the
    // start: nine bytes in all.
    cTBNetMessage reply = f.Request(M_ALL_GET_CURRENT_STORE, QByteArray());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(reply.GetDataBuffer()), reply.GetLength()),
             Bytes({1, 0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0}));

    f.Request(0x1002, Bytes({0x7F, 0x00}));
    QCOMPARE(f.mLevels->GetLevel(2), UWORD(0x7F00));
    // A level needs two bytes; this one-byte payload leaves level 1 at 0x8000.
    f.Request(0x1001, Bytes({0x7F}));
    QCOMPARE(f.mLevels->GetLevel(1), UWORD(0x8000));

    f.Request(M_ALL_SET_CURRENT_STORE, Bytes({1, 0x70, 0, 0x71, 0, 0x72, 0, 0x73, 0}));
    QCOMPARE(f.mLevels->GetLevel(3), UWORD(0x7300));
    // Neither blob may change anything: this one starts with 2 instead of 1, and the next is one
    // byte short. Level 0 therefore keeps 0x7000 from the accepted blob.
    f.Request(M_ALL_SET_CURRENT_STORE, Bytes({2, 0x60, 0, 0x61, 0, 0x62, 0, 0x63, 0}));
    f.Request(M_ALL_SET_CURRENT_STORE, Bytes({1, 0x60, 0, 0x61, 0, 0x62, 0, 0x63}));
    QCOMPARE(f.mLevels->GetLevel(0), UWORD(0x7000));

    // A recall with safes does not reach the levels.
    f.Request(M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, Bytes({1, 0x60, 0, 0x61, 0, 0x62, 0, 0x63, 0}));
    QCOMPARE(f.mLevels->GetLevel(0), UWORD(0x7000));
}

ZRM_TEST_GUILESS_MAIN(tst_XOverLevels)

} // namespace ZRM_TOPIC

#include "tst_xoverlevels.moc"
