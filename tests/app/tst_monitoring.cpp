// "SM Monitoring" against a recording "Monitor Manager" that relays what
// it is sent, as the unit's does, and answers the sync with "off".
#include "AudioTestSupport.h"
#include "TBNetTestSupport.h"
#include "audio/cMonitoringNetObject.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {
// Members are built in declaration order and destroyed in reverse: the logger and registry exist
// before the two net objects, and the monitoring object goes before the unit and the manager it
// refers to.
struct sFixture {
    sFixture()
    {
        // Settling first lets the link and its sync finish. The clear then leaves the probe's
        // record empty, so a test reads only the payloads it caused itself.
        AudioSettle();
        // The unit's current point (off) arrives with the link's sync.
        unit.mReceived.clear();
    }
    cRecordingLogger logger;
    cRegistryScope registry{true};
    cFakeAudioServices manager{8};
    cProbeObject unit{"Monitor Manager", 4};
    cMonitoringNetObject monitoring{manager};
};

} // namespace

// Each test function builds its own sFixture, once per data row, so no monitoring point or
// recorded payload carries over.
class tst_Monitoring : public QObject
{
    Q_OBJECT
private slots:
    void samePointSendsOnce();
    void pointsFromTheUnit_data();
    void pointsFromTheUnit();
    void descriptions_data();
    void descriptions();
};

// Checks both directions of a local change: the payload sent to the unit and the change signal. A
// payload is the point, the channel type, then the first and second channel, one byte each; equal
// channels mean mono.
void tst_Monitoring::samePointSendsOnce()
{
    sFixture f;
    QSignalSpy changed(&f.monitoring, &cMonitoringNetObject::monitorPointChangedSignal);
    f.monitoring.SetMonitoringPoint(nMonitor::eMonitorSourcePoint(6), 0, 5, 5);
    f.monitoring.SetMonitoringPoint(nMonitor::eMonitorSourcePoint(6), 0, 5, 5);
    AudioSettle();
    // Two identical calls give one payload and one signal. TakeMethod also empties the record, so
    // the next check sees only later payloads.
    QCOMPARE(TakeMethod(f.unit, 0x1000), QList<QByteArray>({Bytes({6, 0, 5, 5})}));
    QCOMPARE(changed.count(), 1);
    // Stereo is a change of its own.
    f.monitoring.SetMonitoringPoint(nMonitor::eMonitorSourcePoint(6), 0, 5, 6);
    f.monitoring.ClearMonitoringPoint();
    f.monitoring.ClearMonitoringPoint();
    AudioSettle();
    // Clearing sends the single byte 0, and clearing again sends nothing. The signal count reaches
    // 3: the first point, the stereo change and the clear.
    QCOMPARE(TakeMethod(f.unit, 0x1000), QList<QByteArray>({Bytes({6, 0, 5, 6}), Bytes({0})}));
    QCOMPARE(changed.count(), 3);
    // Nothing outside the points and channel types leaves.
    f.monitoring.SetMonitoringPoint(nMonitor::eMonitorSourcePoint(15), 0, 5, 5);
    f.monitoring.SetMonitoringPoint(nMonitor::eMonitorSourcePoint(3), 2, 5, 5);
    // Channel 300 does not fit the payload's one byte per channel.
    f.monitoring.SetMonitoringPoint(nMonitor::eMonitorSourcePoint(3), 0, 300, 300);
    AudioSettle();
    QVERIFY(TakeMethod(f.unit, 0x1000).isEmpty());
    QCOMPARE(changed.count(), 3);
}

// Rows with taken false hold filler in the four expected columns, as the test returns before
// reading them.
void tst_Monitoring::pointsFromTheUnit_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("stereo");
    QTest::addColumn<bool>("taken");
    QTest::newRow("off") << Bytes({0}) << 0 << 2 << -1 << false << true;
    // For point 0 the bytes after the first are ignored: type reads 2 and channel -1 whatever they
    // say.
    QTest::newRow("off with channels") << Bytes({0, 1, 9, 9}) << 0 << 2 << -1 << false << true;
    // Channel reports the first of the pair, 2; the differing second channel, 3, is what makes it
    // stereo.
    QTest::newRow("zone pair") << Bytes({13, 1, 2, 3}) << 13 << 1 << 2 << true << true;
    QTest::newRow("input mono") << Bytes({1, 0, 63, 63}) << 1 << 0 << 63 << false << true;
    // Any point but off needs all four bytes, so lengths of one and three are both refused.
    QTest::newRow("point without channels") << Bytes({6}) << 0 << 0 << 0 << false << false;
    QTest::newRow("point 6, three bytes") << Bytes({6, 0, 5}) << 0 << 0 << 0 << false << false;
    QTest::newRow("point 15") << Bytes({15, 0, 5, 5}) << 0 << 0 << 0 << false << false;
    QTest::newRow("empty") << QByteArray() << 0 << 0 << 0 << false << false;
}

void tst_Monitoring::pointsFromTheUnit()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, point);
    QFETCH(int, type);
    QFETCH(int, channel);
    QFETCH(bool, stereo);
    QFETCH(bool, taken);
    sFixture f;
    // Start from a point that every row changes.
    f.monitoring.SetMonitoringPoint(nMonitor::eMonitorSourcePoint(4), 0, 0, 0);
    // The spy is made after the starting point is set, so that change is not counted.
    QSignalSpy changed(&f.monitoring, &cMonitoringNetObject::monitorPointChangedSignal);
    Deliver(f.unit, f.monitoring, 0x1000, payload);
    AudioSettle();
    QCOMPARE(changed.count(), taken ? 1 : 0);
    if (!taken) {
        // A refused payload leaves the earlier point in place and logs the drop.
        QCOMPARE(f.monitoring.Point(), 4);
        QVERIFY(f.logger.Contains("dropped"));
        return;
    }
    QCOMPARE(f.monitoring.Point(), point);
    QCOMPARE(f.monitoring.ChannelType(), type);
    QCOMPARE(f.monitoring.Channel(), channel);
    QCOMPARE(f.monitoring.IsStereo(), stereo);
}

void tst_Monitoring::descriptions_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("input6Name");
    QTest::addColumn<QString>("text");
    QTest::newRow("off") << Bytes({0}) << "Lectern" << "Off";
    // Channels count from 0 in the payload and from 1 in the text, so channel 5 reads as Ip6.
    QTest::newRow("unnamed input") << Bytes({6, 0, 5, 5}) << "" << "Ip6 Post PEQ";
    QTest::newRow("named input") << Bytes({6, 0, 5, 5}) << "Lectern" << "Ip6(Lectern) Post PEQ";
    QTest::newRow("input pair pre fader") << Bytes({13, 0, 0, 1}) << "" << "Ip1/2 Pre Fader";
    QTest::newRow("input insert") << Bytes({5, 0, 7, 7}) << "" << "Ip8 Post Insert A";
    // The same point can read differently by channel type: point 5 is "Post Insert A" on an input
    // but "Post Insert" on a zone.
    QTest::newRow("zone insert") << Bytes({5, 1, 7, 7}) << "" << "Zn8 Post Insert";
    QTest::newRow("way of a stereo zone pair") << Bytes({13, 1, 20, 21}) << "" << "Zn3/4X2 Post Fader";
    QTest::newRow("way filter") << Bytes({6, 1, 20, 20}) << "" << "Zn3X2 Post Filter";
    QTest::newRow("named zone") << Bytes({14, 1, 1, 1}) << "" << "Zn2(Bar) Post Limiter";
    QTest::newRow("no backend, no name") << Bytes({2, 0, 200, 200}) << "" << "Ip201 Post Trim";
}

void tst_Monitoring::descriptions()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, input6Name);
    QFETCH(QString, text);
    sFixture f;
    f.manager.mInputs[5]->mName = input6Name;
    f.manager.mZones[1]->mName = "Bar";
    // Mix output 20 is the second way of zone 3.
    f.manager.mXOverWays.insert(20, qMakePair(2, 1));
    // Starting from a point other than off gives the "off" row a real change to make.
    f.monitoring.SetMonitoringPoint(nMonitor::eMonitorSourcePoint(3), 0, 9, 9);
    Deliver(f.unit, f.monitoring, 0x1000, payload);
    AudioSettle();
    QCOMPARE(f.monitoring.monitoringPointInfo(), text);
}

ZRM_TEST_GUILESS_MAIN(tst_Monitoring)

} // namespace ZRM_TOPIC

#include "tst_monitoring.moc"
