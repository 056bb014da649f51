// The QML control drivers with their own net objects, driven through an
// in-process registry: polls, network writes, echoes and naming.
#include "UiTestSupport.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "cQtSignalSlotStringDriver.h"
#include "cRegistryRouter.h"
#include "cStringNetObject.h"

#include <QSignalSpy>
#include <QtTest>

class tst_QmlDrivers : public QObject
{
    Q_OBJECT
private slots:
    void continuousWrites();
    void continuousLevelTypeAndPolling();
    void continuousDeltas_data();
    void continuousDeltas();
    void stringReceiveAndEcho();
    void stringSends();
    void stringSyncSubscriber();
    void secondNameRefused();
};

namespace {
using tCC = cQtSignalSlotContinuousControllerDriver;
}

void tst_QmlDrivers::continuousWrites()
{
    cUiNetFixture net;
    tCC fader; // as QML makes it: 0..65535
    QSignalSpy ints(&fader, qOverload<int>(&tCC::ValueChanged));
    QSignalSpy floats(&fader, qOverload<float>(&tCC::ValueChanged));
    QSignalSpy property(&fader, &tCC::ValuePropertyChanged);

    QVERIFY(fader.setProperty("value", 0.5f));
    QCOMPARE(fader.networkValue(), 32768);
    QCOMPARE(floats.count(), 2);
    fader.SetValue(0.5f);
    QCOMPARE(property.count(), 1); // the same position again is silent

    fader.setProperty("networkValue", 70000);
    QCOMPARE(fader.networkValue(), 65535);
    QCOMPARE(ints.takeLast().at(0).toInt(), 70000);
    QCOMPARE(fader.value(), 1.0f);

    // From the network: stored as it comes, three signals even when equal.
    property.clear();
    ints.clear();
    fader.WriteControllerValue(65535);
    QCOMPARE(property.count(), 1);
    QCOMPARE(ints.count(), 1);
    QCOMPARE(floats.takeLast().at(0).toFloat(), 1.0f);
}

void tst_QmlDrivers::continuousLevelTypeAndPolling()
{
    cUiNetFixture net;
    tCC level("SM Level", 0x4400, 0x8A00, true, 3);
    QCOMPARE(level.property("netObjectName").toString(), QString("SM Level"));
    net.SubscribeTarget(level.NetObject()->GetHandle(), PARAMETER_BASE);
    QSignalSpy reads(&level, &tCC::ControllerValueRead);
    net.Tick(); // baseline
    level.SetValue(0.5f);
    net.Tick();
    level.SetValue(0.0f);
    QCOMPARE(level.networkValue(), 0);
    net.Tick();
    const auto sent = net.TakeParameterMessages();
    QCOMPARE(int(sent.size()), 2);
    QCOMPARE(cUiNetFixture::Payload(sent[0]), QByteArray("\x67\x00", 2));
    QCOMPARE(cUiNetFixture::Payload(sent[1]), QByteArray("\x00\x00", 2));
    QCOMPARE(level.value(), 0.0f);
    QCOMPARE(reads.count(), 1); // every third poll

    // A received value is not sent back.
    net.Send(level.NetObject()->GetHandle(), PARAMETER_BASE, QByteArray("\x80\x00", 2));
    net.Tick();
    QCOMPARE(level.networkValue(), 0x8000);
    QVERIFY(net.TakeParameterMessages().empty());
}

void tst_QmlDrivers::continuousDeltas_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("expected");
    const QList<int> nine{1, 1, 1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("range 1, nine clicks") << 1 << 0 << nine << 0;
    QTest::newRow("range 1, tenth click") << 1 << 0 << (nine + QList<int>{1}) << 1;
    QTest::newRow("range 1, back down") << 1 << 1 << QList<int>{-5, -5} << 0;
    QTest::newRow("range 50, one click") << 50 << 0 << QList<int>{1} << 0;
    QTest::newRow("range 50, two clicks") << 50 << 0 << QList<int>{1, 1} << 1;
    QTest::newRow("range 50, remainder kept") << 50 << 0 << QList<int>{3, 1} << 2;
    QTest::newRow("range 1000, +2") << 1000 << 0 << QList<int>{2} << 2;
    QTest::newRow("range 1000, +30 accelerates") << 1000 << 0 << QList<int>{30} << 226;
    QTest::newRow("range 1000, -30 from the top") << 1000 << 1000 << QList<int>{-30} << 774;
    QTest::newRow("range 1000, +3 moves at least 3") << 1000 << 0 << QList<int>{3} << 3;
    QTest::newRow("range 1000, at the top") << 1000 << 1000 << QList<int>{5, 30} << 1000;
    QTest::newRow("range 1000, at the bottom") << 1000 << 0 << QList<int>{-2} << 0;
}

void tst_QmlDrivers::continuousDeltas()
{
    QFETCH(int, max);
    QFETCH(int, start);
    QFETCH(QList<int>, deltas);
    QFETCH(int, expected);
    cUiNetFixture net;
    tCC rotary(nullptr, 0, UWORD(max), false, 50);
    rotary.WriteControllerValue(UWORD(start));
    for (int d : deltas)
        rotary.WriteControllerDelta(SWORD(d));
    QCOMPARE(rotary.networkValue(), expected);
}

void tst_QmlDrivers::stringReceiveAndEcho()
{
    cUiNetFixture net;
    cQtSignalSlotStringDriver driver("SM Text");
    cStringNetObject* object = driver.NetObject();
    QVERIFY(object);
    net.SubscribeTarget(object->GetHandle(), PARAMETER_BASE);
    QSignalSpy received(object, &cStringNetObject::StringChanged);
    QSignalSpy changed(&driver, &cQtSignalSlotStringDriver::ValueChanged);

    net.Send(object->GetHandle(), PARAMETER_BASE, QByteArray("Z\xC3\xBCrich\0tail", 11));
    net.Send(object->GetHandle(), PARAMETER_BASE, QByteArray("Z\xC3\xBCrich", 7));
    QCOMPARE(received.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(driver.value(), QString::fromUtf8("Z\xC3\xBCrich"));
    // The driver's echo of the received text goes nowhere.
    QVERIFY(net.TakeParameterMessages().empty());
    driver.SetValue(QString::fromUtf8("Z\xC3\xBCrich"));
    QVERIFY(net.TakeParameterMessages().empty());
}

void tst_QmlDrivers::stringSends()
{
    cUiNetFixture net;
    cQtSignalSlotStringDriver driver("SM Text");
    net.SubscribeTarget(driver.NetObject()->GetHandle(), PARAMETER_BASE);

    driver.setProperty("value", QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    driver.SetValue(QString());
    net.Settle();
    const auto sent = net.TakeParameterMessages();
    QCOMPARE(int(sent.size()), 2);
    // Length counts encoded bytes, so the multi-byte letters are not cut.
    QCOMPARE(cUiNetFixture::Payload(sent[0]), QByteArray("\xC3\xA9t\xC3\xA9\0", 6));
    QCOMPARE(cUiNetFixture::Payload(sent[1]), QByteArray("\0", 1));
}

void tst_QmlDrivers::stringSyncSubscriber()
{
    cUiNetFixture net;
    cQtSignalSlotStringDriver driver("SM Text");
    driver.SetValue("Lobby");
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, driver.NetObject()->GetHandle(), 0,
                                net.mTarget->GetHandle(), PARAMETER_BASE + 3, PARAMETER_BASE, 0, 1));
    net.Settle();
    const auto sent = net.TakeParameterMessages();
    QCOMPARE(int(sent.size()), 1);
    QCOMPARE(sent[0].mMethod, UWORD(PARAMETER_BASE + 3));
    QCOMPARE(cUiNetFixture::Payload(sent[0]), QByteArray("Lobby\0", 6));

    cSyscallPollLocker lock;
    driver.NetObject()->UpdateNewObject(0, net.mTarget->GetHandle(), PARAMETER_BASE,
                                        PARAMETER_BASE + 1);
    QVERIFY(net.mLogger.Contains("Method undefined at this level"));
}

void tst_QmlDrivers::secondNameRefused()
{
    cUiNetFixture net;
    cQtSignalSlotStringDriver text("SM First Text");
    text.setProperty("netObjectName", "SM Second Text");
    QCOMPARE(text.property("netObjectName").toString(), QString("SM First Text"));
    QVERIFY(!gRegistryRouter->FindObjectByName("SM Second Text"));
    tCC fader("SM First Fader", 0, 100, false, 50);
    fader.setProperty("netObjectName", "SM Second Fader");
    QCOMPARE(fader.property("netObjectName").toString(), QString("SM First Fader"));
    QVERIFY(!gRegistryRouter->FindObjectByName("SM Second Fader"));

    QCOMPARE(net.mLogger.Count("Driver already has a net object"), 2);
}

QTEST_MAIN(tst_QmlDrivers)
#include "tst_qmldrivers.moc"
