// MIDI over TLS end to end on the in-process unit: an RSA or EC key pair made here is
// uploaded to "Box Identification" by file transfer, the security level set
// to TLS, the unit core rebuilt over the same data folder; then two TLS
// clients log in and a data entry from one moves the mixer and reaches the
// other.
#include "TCPMIDITestSupport.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cSystemBuilder.h"
#include "cTBNetFileTransfer.h"
#include "midi/cTCPMidiServerThread.h"
#include "TestMain.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace
{
cNetObject* Find(const char* name)
{
    cSyscallPollLocker lock;
    return gRegistryRouter->FindObjectByName(name);
}

void Settle()
{
    Poll();
    for (int i = 0; i < 20000 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
        Poll();
    Poll();
}

// A port nothing listens on just now.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
} // namespace

class tst_TCPMIDITLS : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void uploadedPairServesTLSAfterARestart_data();
    void uploadedPairServesTLSAfterARestart();

private:
    void Build();
    void Destroy();
    // Sends payload to "Box Identification" from the probe; the reply's
    // method, or -1.
    int SendToIdentification(UWORD method, const cTBNetMessage& payload);

    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<cRegistryScope> mScope;
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cProbeObject> mProbe;
};

void tst_TCPMIDITLS::initTestCase()
{
    mData.reset(new QTemporaryDir());
    QVERIFY(mData->isValid());
    cFileLocations::SetUnitDataRoot(mData->filePath("unit"));
    cKVBox::SetTCPMIDIPorts(0, 0);
    mScope.reset(new cRegistryScope(true));
    mLogger.reset(new cRecordingLogger());
    mProbe.reset(new cProbeObject("Upload Probe", 8));
}

void tst_TCPMIDITLS::cleanupTestCase()
{
    Destroy();
    mProbe.reset();
    mLogger.reset();
    mScope.reset();
}

void tst_TCPMIDITLS::Build()
{
    {
        cSyscallPollLocker lock;
        mBox.reset(new cKVBox(nullptr, nullptr));
    }
    Settle();
}

void tst_TCPMIDITLS::Destroy()
{
    {
        cSyscallPollLocker lock;
        mBox.reset();
    }
    Settle();
}

int tst_TCPMIDITLS::SendToIdentification(UWORD method, const cTBNetMessage& payload)
{
    cNetObject* identification = Find("Box Identification");
    if (!identification)
        return -1;
    mProbe->mReceived.clear();
    cTBNetMessage m = payload;
    m.mConnectionId = 0;
    m.mDestination = identification->GetHandle();
    m.mSource = mProbe->GetHandle();
    m.mMethod = method;
    PostAndPoll(m);
    for (const cTBNetMessage& r : mProbe->mReceived)
        if (r.mMethod == M_REPLY_OK || r.mMethod == M_REPLY_FAIL)
            return r.mMethod;
    return -1;
}

void tst_TCPMIDITLS::uploadedPairServesTLSAfterARestart_data()
{
    QTest::addColumn<eTestKeyKind>("kind");
    QTest::newRow("RSA") << eTestKeyKind::RSA;
    QTest::newRow("EC") << eTestKeyKind::EC;
}

void tst_TCPMIDITLS::uploadedPairServesTLSAfterARestart()
{
    QFETCH(eTestKeyKind, kind);
    QTemporaryDir keys;
    const QString key = keys.filePath("unit.key");
    const QString certificate = keys.filePath("unit.pem");
    QVERIFY2(MakeTLSKeyPair(key, certificate, kind), "openssl could not make a key pair");

    // A unit of its own per row: the level and the pair of the last row
    // stay in their files.
    Destroy();
    cFileLocations::SetUnitDataRoot(mData->filePath(QStringLiteral("unit-") + QTest::currentDataTag()));
    Build();
    QVERIFY(mBox->GetTCPMIDIServerThread());
    QVERIFY(!mBox->GetTCPMIDIServerThread()->UsesTLS());

    // The certificate, then the key; the unit installs the pair after both.
    cNetObject* identification = Find("Box Identification");
    QVERIFY(identification);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, identification->GetHandle(), 0, mProbe->GetHandle(),
                                0x1003, 0x1003, 0, 0));
    for (const QString& path : {certificate, key}) {
        std::unique_ptr<cTBNetFileTransfer> transfer(cTBNetFileTransfer::Construct(path));
        QVERIFY(transfer);
        cTBNetMessage m;
        while (transfer->PackMessage(m))
            QCOMPARE(SendToIdentification(0x1005, m), int(M_REPLY_OK));
    }
    bool installed = false;
    for (const cTBNetMessage& m : mProbe->mReceived)
        installed = installed || m.mMethod == 0x1003;
    QVERIFY(installed);
    cTBNetMessage level(1);
    level.SetDataBufferUBYTE(1, 0);
    SendToIdentification(0x1002, level);

    // The level and the pair act at the next start of the unit core.
    const quint16 plainPort = FreePort();
    const quint16 tlsPort = FreePort();
    QVERIFY(plainPort && tlsPort && plainPort != tlsPort);
    cKVBox::SetTCPMIDIPorts(plainPort, tlsPort);
    Destroy();
    Build();
    cTCPMidiServerThread* server = mBox->GetTCPMIDIServerThread();
    QVERIFY(server);
    QVERIFY(server->UsesTLS());
    QCOMPARE(server->WaitForListening(60000), tlsPort);

    cProbeObject watcher("Mixer Watcher", 4);
    cNetObject* mixer = Find("Mixer");
    QVERIFY(mixer);
    PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, mixer->GetHandle(), 0, watcher.GetHandle(), 0x7005,
                                0x7005, 0, 0));

    sMIDIClient a;
    sMIDIClient b;
    for (sMIDIClient* client : {&a, &b}) {
        client->ConnectTLS(tlsPort);
        QVERIFY(PumpUntil([&] { return client->mEncrypted || client->Closed(); }));
        QVERIFY(client->mEncrypted);
        client->Write(MIDIBytes({0x00, 0x00}));
        QVERIFY(PumpUntil([&] { return client->mReceived.size() >= 6 || client->Closed(); }));
        QCOMPARE(client->Take(), QByteArray("AuthOK"));
    }
    cNetObject* map = Find("MIDI Manager");
    QVERIFY(map);
    QVERIFY(PumpUntil([&] {
        cSyscallPollLocker lock;
        return map->GetNumberOfInformListItems(0x1000) >= 2 && gRegistryRouter->FindObjectByName("TCP MIDI Manager 02");
    }));
    Settle();

    // Gain of input 5 (NRPN 0x0517), data entry 0x40.
    a.Write(MIDIBytes({0xB0, 0x63, 0x05, 0x62, 0x17, 0x06, 0x40}));
    const QByteArray relayed = MIDIBytes({0xB0, 0x63, 0x05, 0xB0, 0x62, 0x17, 0xB0, 0x06, 0x40});
    bool gain = false;
    QVERIFY(PumpUntil([&] {
        for (const cTBNetMessage& m : watcher.mReceived)
            gain = gain || (m.mMethod == 0x7005 && m.GetLength() >= 2 && m.GetDataBufferUWORD(0) == 27962);
        return gain && b.mReceived.size() >= relayed.size();
    }));
    for (int i = 0; i < 20; ++i) {
        TickUnit();
        QCoreApplication::processEvents();
    }
    QCOMPARE(b.Take(), relayed);
    QCOMPARE(a.Take(), QByteArray());

    // Only the TLS server runs.
    sMIDIClient plain;
    plain.ConnectPlain(plainPort);
    QVERIFY(PumpUntil([&] { return plain.Closed(); }));
    QCOMPARE(plain.mSocket->error(), QAbstractSocket::ConnectionRefusedError);

    a.mSocket->abort();
    b.mSocket->abort();
    cKVBox::SetTCPMIDIPorts(0, 0);
}

ZRM_TEST_GUILESS_MAIN(tst_TCPMIDITLS)

} // namespace ZRM_TOPIC

#include "tst_tcpmidi_tls.moc"
