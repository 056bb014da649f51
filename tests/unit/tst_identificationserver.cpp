// "Box Identification" served over a real loopback TBNet connection: a
// client object finds it by "127.0.0.1/Box Identification" and asks every
// enquiry a manager application asks before it builds anything.
#include "DiskUtilities.h"
#include "Syscall.h"
#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "cFileLocations.h"
#include "cNetworkConnection.h"
#include "cTBNetTCPServer.h"
#include "system/cKVIdentification.h"
#include "system/ciMX6GPIO.h"

#include <QtTest>

#include <memory>

namespace {

// Payload of the first message with method in the client's inbox, read
// under the dispatch lock; "<none>" while there is none.
QByteArray Answer(cProbeObject& client, UWORD method, size_t from)
{
    cSyscallPollLocker lock;
    for (size_t i = from; i < client.mReceived.size(); ++i) {
        const cTBNetMessage& m = client.mReceived[i];
        if (m.mMethod == method)
            return QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
    }
    return "<none>";
}

} // namespace

class tst_IdentificationServer : public QObject
{
    Q_OBJECT
private slots:
    void enquiriesOverLoopback();
};

void tst_IdentificationServer::enquiriesOverLoopback()
{
    RecursivelyRemoveDirectory(cFileLocations::PersistentDataDirectory());
    cRuntimeScope runtime;
    cNetworkScope network(runtime);
    cTBNetTCPServer server(nullptr, 0, QHostAddress(QHostAddress::LocalHost));
    QVERIFY(server.isListening());
    network.Network()->SetTCPPort(server.serverPort());

    ciMX6GPIO gpio;
    gpio.SetDIPSwitch(3, true);
    std::unique_ptr<cKVIdentification> box;
    std::unique_ptr<cProbeObject> client;
    {
        cSyscallPollLocker lock;
        box.reset(new cKVIdentification(&gpio, "Version 1.1", HARDWARE_FAILURE_NONE));
        client.reset(new cProbeObject("Test Client", 4));
    }
    runtime.Start(false);

    {
        cSyscallPollLocker lock;
        cTBNetMessage find = MakeFindMessage("127.0.0.1/Box Identification", 0, client->GetHandle());
        SyscallSendMessage(find);
    }
    QTRY_VERIFY_WITH_TIMEOUT(Answer(*client, M_REPLY_OK, 0) != "<none>", 10000);
    UWORD connection;
    UWORD handle;
    {
        cSyscallPollLocker lock;
        connection = client->mReceived.back().mConnectionId;
        handle = client->mReceived.back().GetDataBufferUWORD(0);
    }
    QVERIFY(connection != LOCAL_CONNECTION && connection != INVALID_CONNECTION);
    QCOMPARE(handle, box->GetHandle());

    const struct {
        UWORD mMethod;
        QByteArray mAnswer;
    } enquiries[] = {
        {0x100, QByteArray("ZRM-64-Unit V1.03 - Rev. 62957", 31)},
        {0x103, QByteArray("Offline").leftJustified(17, '\0')},
        {0x105, QByteArray(1, '\0') + "192.168.1.90    255.255.255.0   192.168.1.254   "},
        {0x107, QByteArray("Version 1.1").leftJustified(13, '\0')},
        {0x109, Bytes({0, 0, 0, 1})},
        {0x101, QByteArray(1, '\0')},
        {0x102, QByteArray("V1.03 - Rev. 62957", 19)},
    };
    for (const auto& e : enquiries) {
        size_t from;
        {
            cSyscallPollLocker lock;
            from = client->mReceived.size();
            cTBNetMessage m(0);
            m.mConnectionId = connection;
            m.mDestination = handle;
            m.mSource = client->GetHandle();
            m.mMethod = e.mMethod;
            SyscallSendMessage(m);
        }
        QTRY_VERIFY_WITH_TIMEOUT(Answer(*client, M_REPLY_OK, from) != "<none>", 10000);
        QCOMPARE(Answer(*client, M_REPLY_OK, from), e.mAnswer);
    }

    runtime.Stop();
    cSyscallPollLocker lock;
    client.reset();
    box.reset();
}

QTEST_MAIN(tst_IdentificationServer)
#include "tst_identificationserver.moc"
