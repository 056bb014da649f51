// The QML control drivers with their own net objects, driven through an
// in-process registry: polls, network writes, echoes and naming.
#include "UiTestSupport.h"
#include "cQtSignalSlotStringDriver.h"
#include "cRegistryRouter.h"
#include "cStringNetObject.h"

#include <QSignalSpy>
#include <QtTest>

class tst_QmlDrivers : public QObject
{
    Q_OBJECT
private slots:
    void stringReceiveAndEcho();
    void stringSends();
    void stringSyncSubscriber();
    void secondNameRefused();
};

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
    QCOMPARE(net.mLogger.Count("Driver already has a net object"), 1);
}

QTEST_MAIN(tst_QmlDrivers)
#include "tst_qmldrivers.moc"
