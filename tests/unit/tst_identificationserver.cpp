// "Box Identification" served over a real loopback TBNet connection and
// asked by the application's discovery object, as a manager application
// does before it builds anything for a unit.
#include "DiskUtilities.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "cDiscoveryObject.h"
#include "cFileLocations.h"
#include "cNetworkConnection.h"
#include "cTBNetTCPServer.h"
#include "system/cKVIdentification.h"
#include "system/ciMX6GPIO.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

// Runs an identification object and a discovery object in one process and lets them talk over a
// real TCP connection on the loopback address. The test first checks what the enquiry reported,
// then sends a new name and new network settings back and checks that they reached the serving
// object. While the runtime is running, the test thread touches those objects under
// cSyscallPollLocker and releases it before each wait.
class tst_IdentificationServer : public QObject
{
    Q_OBJECT
private slots:
    void discoveryOverLoopback();
};

void tst_IdentificationServer::discoveryOverLoopback()
{
    RecursivelyRemoveDirectory(cFileLocations::DataDirectory());
    RecursivelyRemoveDirectory(cFileLocations::PersistentDataDirectory());
    cRuntimeScope runtime;
    cNetworkScope network(runtime);
    // Port 0 lets the system pick a free port; the one chosen is handed to the network below.
    cTBNetTCPServer server(nullptr, 0, QHostAddress(QHostAddress::LocalHost));
    QVERIFY(server.isListening());
    network.Network()->SetTCPPort(server.serverPort());

    ciMX6GPIO gpio;
    gpio.SetDIPSwitch(3, true);
    std::unique_ptr<cKVIdentification> box;
    {
        cSyscallPollLocker lock;
        box.reset(new cKVIdentification(&gpio, "Version 1.1", HARDWARE_FAILURE_SB_FPGA));
    }
    runtime.Start();

    cDiscoveryObject* discovery;
    {
        cSyscallPollLocker lock;
        discovery = new cDiscoveryObject("127.0.0.1", 0);
    }
    QSignalSpy complete(discovery, &cDiscoveryObject::InitialEnquiryCompleteSignal);
    QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, 60000);
    {
        cSyscallPollLocker lock;
        QVERIFY(discovery->IsFound());
        // Both ends share a process, so a connection id other than the local one shows that the
        // answers came over TCP.
        QVERIFY(discovery->GetIdentificationConnectionId() != LOCAL_CONNECTION);
        QCOMPARE(discovery->GetIdentificationHandle(), box->GetHandle());
        QCOMPARE(QByteArray(discovery->GetUnitType()), QByteArray("ZRM-64-Unit V1.03 - Rev. 62957"));
        QCOMPARE(QByteArray(discovery->GetFirmwareVersion()), QByteArray("V1.03 - Rev. 62957"));
        // V1.03 is split into 1, 0 and 3.
        QCOMPARE(int(discovery->GetFirmwareMajor()), 1);
        QCOMPARE(int(discovery->GetFirmwareMinor()), 0);
        QCOMPARE(int(discovery->GetFirmwareThirdDigit()), 3);
        QCOMPARE(QByteArray(discovery->GetUnitName()), QByteArray("Offline"));
        QVERIFY(!discovery->GetDHCP());
        QCOMPARE(QByteArray(discovery->GetIPAddress()), QByteArray("192.168.1.90"));
        QCOMPARE(QByteArray(discovery->GetSubnetMask()), QByteArray("255.255.255.0"));
        QCOMPARE(QByteArray(discovery->GetGateway()), QByteArray("192.168.1.254"));
        QCOMPARE(QByteArray(discovery->GetLPCVersion()), QByteArray("Version 1.1"));
        QVERIFY(!discovery->GetDIPSwitch(0) && !discovery->GetDIPSwitch(1) && !discovery->GetDIPSwitch(2));
        QVERIFY(discovery->GetDIPSwitch(3));
        QCOMPARE(int(discovery->GetBootStatus()), 3);

        // The set requests travel the same way.
        discovery->SetUnitName("Over Loopback");
        QVERIFY(discovery->SetNetworkSettings(false, "10.0.0.7", "255.0.0.0", "10.0.0.1"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(QFile::exists(cFileLocations::NetworkSettingsFilePath()), true, 60000);
    {
        cSyscallPollLocker lock;
        QCOMPARE(QByteArray(box->GetUnitName()), QByteArray("Over Loopback"));
        QCOMPARE(QByteArray(box->GetIPAddress()), QByteArray("10.0.0.7"));
        discovery->UnregisterAndDeleteLater();
    }
    // Delivers pending deferred deletes now, since no event loop runs after this point and they
    // must happen before the runtime stops.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    runtime.Stop();
    cSyscallPollLocker lock;
    // The box goes while the GPIO object it was given still exists.
    box.reset();
}

ZRM_TEST_MAIN(tst_IdentificationServer)

} // namespace ZRM_TOPIC

#include "tst_identificationserver.moc"
