// The TCP MIDI server on loopback around the unit's real MIDI map: relaying
// between plain clients, the 20 slots and their reuse, the bounded receive
// queue, the cap on what a client that stops reading is owed, and the TLS
// login with its time-outs and its bound on connections of one address.
#include "TCPMIDITestSupport.h"
#include "cEncryption.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cSystemBuilder.h"
#include "cUserProfile.h"
#include "midi/cMIDIManager.h"
#include "midi/cSocketMIDISendReceiver.h"
#include "midi/cTCPMidiServer.h"
#include "midi/cTCPMidiServerThread.h"
#include "system/cUserProfileManager.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace ZRM_TOPIC
{

namespace
{
QString ManagerName(int slot)
{
    return QString::asprintf("TCP MIDI Manager %02d", slot + 1);
}

// The connection manager of a slot, if registered and still enabled.
bool LiveManager(int slot)
{
    cSyscallPollLocker lock;
    auto* manager =
        dynamic_cast<cMIDIManager*>(gRegistryRouter->FindObjectByName(ManagerName(slot).toLatin1().constData()));
    return manager && !manager->IsDisabled() && manager->GetNumberOfInformListItems(0x1000) > 0;
}

bool Registered(const QString& name)
{
    cSyscallPollLocker lock;
    return gRegistryRouter->FindObjectByName(name.toLatin1().constData()) != nullptr;
}

int MapSubscribers()
{
    cSyscallPollLocker lock;
    cNetObject* map = gRegistryRouter->FindObjectByName("MIDI Manager");
    return map ? map->GetNumberOfInformListItems(0x1000) : -1;
}

const char* const PASSWORD_16 = "Sixteen-Chars-Pw";
const char* const PASSWORD_17 = "Seventeen-Chars-P";
} // namespace

class tst_TCPMIDI : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void loginParsing_data();
    void loginParsing();

    void plainRelay_data();
    void plainRelay();
    void undefinedStatusDoesNotStallTheStream();
    void twentySlotsThenRefusalThenReuse();
    void receiveQueueStaysBounded();
    void clientsThatStopReadingAreClosedAtTheCap_data();
    void clientsThatStopReadingAreClosedAtTheCap();

    void tlsLogins_data();
    void tlsLogins();
    void loginSplitOverTwoWritesIsMalformed();
    void bytesAfterTheLoginAreLost();
    void fullServerAnswersNoSpace();
    void silentClientDroppedAfterTheLoginTimeOut();
    void stalledHandshakeDelaysNobody();
    void pairThatDoesNotMatchIsNotServed();
    void loginFromTheAddressOfAHeldFlood();
    void twentyLoginsFromOneAddressAtOnce();
    void loginLongAfterTheHandshakeIsAnswered();

private:
    void StartServer(bool tls, int handshakeMs = cTCPMidiServerThread::HANDSHAKE_TIMEOUT_MS,
                     int loginMs = cTCPMidiServerThread::LOGIN_TIMEOUT_MS,
                     qint64 maxPendingSendBytes = cTCPMidiServerThread::MAX_PENDING_SEND_BYTES);
    void StopServer();
    sMIDIClient& NewClient();
    // Connects n clients (TLS ones log in as the administrator) and waits
    // until each has its linked manager.
    void Connect(int n, bool tls = false);
    // Connects one more client and waits until it is connected (logged in)
    // and the manager of slot has linked; false when that does not come.
    bool ConnectOne(bool tls, int slot);
    // Connects over TLS and sends login in one write.
    sMIDIClient& LoginTLS(const QByteArray& login);
    // Logs one client in while this thread holds the dispatch lock: the
    // server thread then waits for the lock to make the client's manager,
    // and takes what connects meanwhile in one wake once it is let go. The
    // lock stays held by the locker given.
    bool FreezeServer(std::unique_ptr<cSyscallPollLocker>& lock);
    // A TLS client that stops after its handshake; marks when its first
    // bytes (the hello) have been handed to the kernel.
    sMIDIClient& SilentTLS();
    bool HellosSent() const
    {
        return std::all_of(mHellos.begin(), mHellos.end(), [](char sent) { return sent != 0; });
    }
    static QByteArray Login(int id, const QByteArray& password)
    {
        return QByteArray(1, char(id)) + password + QByteArray(1, '\0');
    }

    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<cRegistryScope> mScope;
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cTCPMidiServerThread> mServer;
    quint16 mPort = 0;
    int mBaseSubscribers = 0;
    std::vector<std::unique_ptr<sMIDIClient>> mClients;
    // Per silent TLS client: its hello has been sent.
    std::vector<char> mHellos;
};

void tst_TCPMIDI::initTestCase()
{
    mData.reset(new QTemporaryDir());
    QVERIFY(mData->isValid());
    cFileLocations::SetUnitDataRoot(mData->path());
    cKVBox::SetTCPMIDIPorts(0, 0);
    QDir().mkpath(QFileInfo(cFileLocations::TLSKeyFilePath()).absolutePath());
    QVERIFY2(MakeTLSKeyPair(cFileLocations::TLSKeyFilePath(), cFileLocations::TLSCertificateFilePath()),
             "openssl could not make a key pair");

    mScope.reset(new cRegistryScope(true));
    mLogger.reset(new cRecordingLogger());
    {
        cSyscallPollLocker lock;
        mBox.reset(new cKVBox(nullptr, nullptr));
    }
    Poll();
    while (gSystemBuilder->IsBusy())
        Poll();
    // The tests run servers of their own around the unit's map.
    mBox->DestroyTCPMIDIServerThread();
    mBaseSubscribers = MapSubscribers();
    QVERIFY(mBaseSubscribers >= 0);

    // Profiles for the logins; the administrator keeps the blank password.
    cUserProfileManager* profiles = mBox->GetUserProfiles();
    QVERIFY(profiles);
    cSyscallPollLocker lock;
    const QList<bool> permissions{false};
    profiles->SetUserProfile(cUserProfile("Sixteen", "", cEncryption::EncryptPasswordText(PASSWORD_16), permissions, true), 1);
    profiles->SetUserProfile(cUserProfile("Seventeen", "", cEncryption::EncryptPasswordText(QString(PASSWORD_17).left(16)),
                                          permissions, true), 2);
    profiles->SetUserProfile(cUserProfile("Short", "", cEncryption::EncryptPasswordText("abc"), permissions, true), 3);
    profiles->SetUserProfile(cUserProfile("Inactive", "", cEncryption::BlankPasswordValue(), permissions, false), 4);
}

void tst_TCPMIDI::cleanupTestCase()
{
    mClients.clear();
    StopServer();
    {
        cSyscallPollLocker lock;
        mBox.reset();
    }
    Poll();
    mLogger.reset();
    mScope.reset();
}

void tst_TCPMIDI::cleanup()
{
    mClients.clear();
    mHellos.clear();
    StopServer();
    mLogger->Clear();
}

void tst_TCPMIDI::StartServer(bool tls, int handshakeMs, int loginMs, qint64 maxPendingSendBytes)
{
    StopServer();
    mServer.reset(
        new cTCPMidiServerThread(tls, mBox->GetUserProfiles(), 0, 0, handshakeMs, loginMs, maxPendingSendBytes));
    mServer->start();
    mPort = mServer->WaitForListening(60000);
    QVERIFY(mPort != 0);
}

void tst_TCPMIDI::StopServer()
{
    if (!mServer)
        return;
    mServer.reset();
    // The managers' links go with them.
    PumpUntil([this] { return MapSubscribers() == mBaseSubscribers; });
    QCOMPARE(MapSubscribers(), mBaseSubscribers);
}

sMIDIClient& tst_TCPMIDI::NewClient()
{
    mClients.emplace_back(new sMIDIClient());
    return *mClients.back();
}

void tst_TCPMIDI::Connect(int n, bool tls)
{
    // One at a time, so that client i holds slot i.
    const int first = int(mClients.size());
    for (int i = first; i < first + n; ++i)
        QVERIFY(ConnectOne(tls, i));
    QVERIFY(PumpUntil([&] { return MapSubscribers() == mBaseSubscribers + first + n; }));
}

bool tst_TCPMIDI::ConnectOne(bool tls, int slot)
{
    if (tls) {
        sMIDIClient& client = LoginTLS(MIDIBytes({0x00, 0x00}));
        const bool linked = PumpUntil([&] { return client.mReceived == "AuthOK" && LiveManager(slot); });
        client.Take();
        return linked;
    }
    sMIDIClient& client = NewClient();
    client.ConnectPlain(mPort);
    return PumpUntil([&] { return client.Connected() && LiveManager(slot); });
}

sMIDIClient& tst_TCPMIDI::LoginTLS(const QByteArray& login)
{
    sMIDIClient& client = NewClient();
    client.ConnectTLS(mPort);
    const bool encrypted = PumpUntil([&] { return client.mEncrypted || client.Closed(); });
    if (encrypted && client.mEncrypted)
        client.Write(login);
    return client;
}

bool tst_TCPMIDI::FreezeServer(std::unique_ptr<cSyscallPollLocker>& lock)
{
    lock.reset(new cSyscallPollLocker());
    // AuthOK is flushed just before the server makes the manager, with no
    // return to its event loop between.
    sMIDIClient& freezer = LoginTLS(MIDIBytes({0x00, 0x00}));
    return PumpUntil([&] { return freezer.mReceived == "AuthOK" || freezer.Closed(); }) &&
           freezer.mReceived == "AuthOK";
}

sMIDIClient& tst_TCPMIDI::SilentTLS()
{
    const size_t index = mHellos.size();
    mHellos.push_back(0);
    sMIDIClient& client = NewClient();
    client.ConnectTLS(mPort);
    QObject::connect(static_cast<QSslSocket*>(client.mSocket.get()), &QSslSocket::encryptedBytesWritten,
                     [this, index] { mHellos[index] = 1; });
    return client;
}

// ---------------------------------------------------------------- login parser

void tst_TCPMIDI::loginParsing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("empty") << QByteArray() << false << 0 << QByteArray();
    QTest::newRow("id only") << QByteArray(1, '\0') << false << 0 << QByteArray();
    QTest::newRow("id 32") << QByteArray("\x20pw", 3) << false << 0 << QByteArray();
    QTest::newRow("id 255") << QByteArray("\xFFpw", 3) << false << 0 << QByteArray();
    QTest::newRow("blank") << QByteArray(2, '\0') << true << 0 << QByteArray();
    QTest::newRow("id 31, no terminator") << QByteArray("\x1Fpass", 5) << true << 31 << QByteArray("pass");
    QTest::newRow("tail after zero") << QByteArray("\x01pw\0\x90\x3C\x7F", 7) << true << 1 << QByteArray("pw");
}

void tst_TCPMIDI::loginParsing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(int, id);
    QFETCH(QByteArray, password);
    UBYTE parsedId = 0xEE;
    QByteArray parsedPassword("unchanged");
    QCOMPARE(cTCPMidiServer::ParseLogin(bytes, &parsedId, &parsedPassword), valid);
    if (valid) {
        QCOMPARE(int(parsedId), id);
        QCOMPARE(parsedPassword, password);
    }
}

// ---------------------------------------------------------------- plain mode

void tst_TCPMIDI::plainRelay_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("relayed");
    // The map takes neither; real-time bytes leave first, running status is
    // written out in full.
    QTest::newRow("running status around a clock")
        << MIDIBytes({0x90, 0x3C, 0x7F, 0xF8, 0x3D, 0x7F}) << MIDIBytes({0xF8, 0x90, 0x3C, 0x7F, 0x90, 0x3D, 0x7F});
    QTest::newRow("system exclusive") << MIDIBytes({0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7})
                                      << MIDIBytes({0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7});
}

void tst_TCPMIDI::plainRelay()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, relayed);
    StartServer(false);
    Connect(3);
    sMIDIClient& a = *mClients[0];
    mClients[0]->Write(sent);
    for (size_t i = 1; i < 3; ++i) {
        sMIDIClient& other = *mClients[i];
        QVERIFY(PumpUntil([&] { return other.mReceived.size() >= relayed.size(); }));
    }
    // A round of ticks more: nothing else arrives, and nothing comes back.
    for (int i = 0; i < 20; ++i) {
        TickUnit();
        QCoreApplication::processEvents();
    }
    QCOMPARE(mClients[1]->Take(), relayed);
    QCOMPARE(mClients[2]->Take(), relayed);
    QCOMPARE(a.Take(), QByteArray());
}

void tst_TCPMIDI::undefinedStatusDoesNotStallTheStream()
{
    StartServer(false);
    Connect(2);
    mClients[0]->Write(MIDIBytes({0xF4}));
    // Read by the server, then taken and passed on by the connection's
    // manager on the next tick, alone: the map drops what follows an
    // undefined status byte within the same message.
    QVERIFY(PumpUntil([this] { return mServer->LargestReceiveQueue() >= 1; }));
    TickUnit();
    TickUnit();
    mClients[0]->Write(MIDIBytes({0x90, 0x01, 0x00}));
    QVERIFY(PumpUntil([&] { return mClients[1]->mReceived.endsWith(MIDIBytes({0x90, 0x01, 0x00})); }));
    QCOMPARE(mClients[1]->Take(), MIDIBytes({0x90, 0x01, 0x00}));
}

void tst_TCPMIDI::twentySlotsThenRefusalThenReuse()
{
    StartServer(false);
    Connect(cTCPMidiServer::NUMBER_OF_CONNECTIONS);

    sMIDIClient& refused = NewClient();
    refused.ConnectPlain(mPort);
    QVERIFY(PumpUntil([&] { return refused.Closed(); }));
    QVERIFY(refused.mReceived.isEmpty());
    QVERIFY(PumpUntil([&] { return mLogger->Contains("No available TCP-MIDI connections"); }));
    QVERIFY(!Registered(ManagerName(20)));

    // Slot 5 (manager 06) frees when its client leaves; the next client gets
    // it, with a manager of the same name that works.
    mClients[5]->mSocket->disconnectFromHost();
    QVERIFY(PumpUntil([] { return !LiveManager(5); }));
    QVERIFY(Registered(ManagerName(5))); // disabled until reclaimed
    QVERIFY(ConnectOne(false, 5));
    sMIDIClient& next = *mClients.back();
    QVERIFY(!Registered(ManagerName(20)));
    QVERIFY(PumpUntil([&] { return MapSubscribers() == mBaseSubscribers + cTCPMidiServer::NUMBER_OF_CONNECTIONS; }));
    next.Write(MIDIBytes({0x90, 0x40, 0x10}));
    QVERIFY(PumpUntil([&] { return mClients[0]->mReceived == MIDIBytes({0x90, 0x40, 0x10}); }));
}

void tst_TCPMIDI::receiveQueueStaysBounded()
{
    StartServer(false);
    Connect(2);
    QByteArray stream;
    for (int i = 0; stream.size() < 256 * 1024; ++i)
        stream += MIDIBytes({0xA0, i & 0x7F, (i >> 7) & 0x7F});
    mClients[0]->Write(stream);
    QVERIFY(PumpUntil([&] { return mClients[1]->mReceived.size() >= stream.size(); }, 240000));
    QCOMPARE(mClients[1]->mReceived.size(), stream.size());
    QVERIFY(mClients[1]->mReceived == stream);
    QVERIFY(mServer->LargestReceiveQueue() > 0);
    QVERIFY2(mServer->LargestReceiveQueue() <= cSocketMIDISendReceiver::RECEIVE_LIMIT,
             qPrintable(QString::number(mServer->LargestReceiveQueue())));
}

void tst_TCPMIDI::clientsThatStopReadingAreClosedAtTheCap_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("TLS") << true;
}

void tst_TCPMIDI::clientsThatStopReadingAreClosedAtTheCap()
{
    QFETCH(bool, tls);
    constexpr qint64 CAP = 256 * 1024;
    constexpr int STALLED = 4;
    StartServer(tls, cTCPMidiServerThread::HANDSHAKE_TIMEOUT_MS, cTCPMidiServerThread::LOGIN_TIMEOUT_MS, CAP);
    // Slots 0 to 3 stop reading; slot 4 reads all along. Every client
    // streams, so each stalled one is owed the others' streams.
    Connect(STALLED + 1, tls);
    sMIDIClient& reader = *mClients[STALLED];
    for (int i = 0; i < STALLED; ++i) {
        QTcpSocket* socket = mClients[size_t(i)]->mSocket.get();
        QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
        socket->setReadBufferSize(1);
    }
    QByteArray chunk;
    for (int i = 0; chunk.size() < 4096; ++i)
        chunk += MIDIBytes({0xA0, i & 0x7F, 0x40});
    // What a client has not yet handed to its kernel: each writes only as
    // fast as the server takes its stream in.
    const auto unsent = [](const sMIDIClient& client) {
        auto* ssl = qobject_cast<QSslSocket*>(client.mSocket.get());
        return client.mSocket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
    };

    const qint64 bound = STALLED * CAP + 16 * 1024 * 1024;
    const qint64 residentBefore = ResidentBytes();
    qint64 residentPeak = residentBefore;
    qint64 stalledSent = 0;
    qint64 readerBytes = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    // Until the server has closed every stalled connection; past the bound
    // on resident size the stream stops at once, the check below failing.
    while (mLogger->Count("owes its peer") < STALLED && elapsed.elapsed() < 120000 &&
           (SANITIZED_BUILD || residentPeak - residentBefore <= bound)) {
        // The stalled clients' streams reach the reader too, whose
        // connection has the same cap: they keep only a little ahead of
        // what it has read, however the threads are scheduled. Its own
        // stream, owed to every stalled client, flows freely.
        for (int i = 0; i < STALLED; ++i) {
            sMIDIClient& client = *mClients[size_t(i)];
            if (client.Connected() && unsent(client) < 16 * 1024 && stalledSent - readerBytes < CAP / 4) {
                client.Write(chunk);
                stalledSent += chunk.size();
            }
        }
        if (unsent(reader) < 16 * 1024)
            reader.Write(chunk);
        TickUnit();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        readerBytes += reader.Take().size();
        residentPeak = std::max(residentPeak, ResidentBytes());
    }
    // A sanitizer's shadow memory grows with every allocation: resident
    // size tells nothing there.
    if (!SANITIZED_BUILD)
        QVERIFY2(residentPeak - residentBefore <= bound,
                 qPrintable(QString("grew by %1 bytes").arg(residentPeak - residentBefore)));
    QCOMPARE(mLogger->Count("owes its peer"), STALLED);
    for (int i = 0; i < STALLED; ++i) {
        QVERIFY(mLogger->Contains(QString("connection %1 owes its peer").arg(i + 1, 2, 10, QChar('0')).toStdString()));
        QVERIFY(PumpUntil([i] { return !LiveManager(i); }));
        // Reading again, the client sees the close.
        sMIDIClient& stalled = *mClients[size_t(i)];
        stalled.mSocket->setReadBufferSize(0);
        QVERIFY(PumpUntil([&] {
            if (stalled.mSocket->isOpen())
                stalled.mSocket->readAll();
            return stalled.Closed();
        }));
    }
    QVERIFY2(reader.Connected(), qPrintable(reader.mSocket->errorString()));
    QVERIFY(LiveManager(STALLED));

    // The lowest slot is free again for a new client, which is served, and
    // so is the reader.
    reader.Take();
    QVERIFY(ConnectOne(tls, 0));
    sMIDIClient& next = *mClients.back();
    // Taking a slot reclaims every closed one: the new client's manager and
    // the reader's are left.
    QVERIFY(PumpUntil([&] { return MapSubscribers() == mBaseSubscribers + 2; }));
    next.Write(MIDIBytes({0x90, 0x40, 0x10}));
    QVERIFY(PumpUntil([&] { return reader.mReceived.endsWith(MIDIBytes({0x90, 0x40, 0x10})); }));
    reader.Write(MIDIBytes({0x80, 0x40, 0x00}));
    QVERIFY(PumpUntil([&] { return next.mReceived.endsWith(MIDIBytes({0x80, 0x40, 0x00})); }));
    QCOMPARE(mLogger->Count("owes its peer"), STALLED);
}

// ---------------------------------------------------------------- TLS logins

void tst_TCPMIDI::tlsLogins_data()
{
    QTest::addColumn<QByteArray>("login");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("administrator, blank") << MIDIBytes({0x00, 0x00}) << true;
    QTest::newRow("16 characters as they are") << Login(1, PASSWORD_16) << true;
    QTest::newRow("17 characters, first 16 match") << Login(2, PASSWORD_17) << true;
    QTest::newRow("3 characters padded") << Login(3, "abc") << true;
    QTest::newRow("3 characters, no terminator") << QByteArray("\x03" "abc") << true;
    QTest::newRow("id 32") << Login(32, "") << false;
    QTest::newRow("no password byte") << MIDIBytes({0x00}) << false;
    QTest::newRow("inactive profile") << Login(4, "") << false;
    QTest::newRow("wrong password") << Login(1, "Sixteen-Chars-PX") << false;
}

void tst_TCPMIDI::tlsLogins()
{
    QFETCH(QByteArray, login);
    QFETCH(bool, accepted);
    StartServer(true);
    sMIDIClient& client = LoginTLS(login);
    QVERIFY(client.mEncrypted);
    if (accepted) {
        QVERIFY(PumpUntil([&] { return client.mReceived.size() >= 6 || client.Closed(); }));
        QCOMPARE(client.mReceived, QByteArray("AuthOK"));
        QVERIFY(PumpUntil([] { return LiveManager(0); }));
        QVERIFY(client.Connected());
    } else {
        QVERIFY(PumpUntil([&] { return client.Closed(); }));
        QCOMPARE(client.mReceived, QByteArray());
        QVERIFY(!Registered(ManagerName(0)));
    }
}

void tst_TCPMIDI::loginSplitOverTwoWritesIsMalformed()
{
    StartServer(true);
    sMIDIClient& client = LoginTLS(MIDIBytes({0x01}));
    QVERIFY(PumpUntil([&] { return client.Closed(); }));
    QCOMPARE(client.mReceived, QByteArray());
    QVERIFY(mLogger->Contains("TCP/MIDI Malformed Authentication Attempt"));
}

void tst_TCPMIDI::bytesAfterTheLoginAreLost()
{
    StartServer(true);
    sMIDIClient& b = LoginTLS(MIDIBytes({0x00, 0x00}));
    QVERIFY(PumpUntil([&] { return b.mReceived == "AuthOK"; }));
    b.Take();
    sMIDIClient& a = LoginTLS(MIDIBytes({0x00, 0x00, 0x90, 0x3C, 0x7F}));
    QVERIFY(PumpUntil([&] { return a.mReceived == "AuthOK" && LiveManager(1); }));
    QVERIFY(PumpUntil([&] { return MapSubscribers() == mBaseSubscribers + 2; }));
    a.Write(MIDIBytes({0x90, 0x3D, 0x7F}));
    QVERIFY(PumpUntil([&] { return b.mReceived.size() >= 3; }));
    QCOMPARE(b.Take(), MIDIBytes({0x90, 0x3D, 0x7F}));
}

void tst_TCPMIDI::fullServerAnswersNoSpace()
{
    StartServer(true);
    for (int i = 0; i < cTCPMidiServer::NUMBER_OF_CONNECTIONS; ++i) {
        sMIDIClient& client = LoginTLS(MIDIBytes({0x00, 0x00}));
        QVERIFY(PumpUntil([&] { return client.mReceived == "AuthOK"; }));
    }
    sMIDIClient& late = LoginTLS(MIDIBytes({0x00, 0x00}));
    QVERIFY(PumpUntil([&] { return late.Closed(); }));
    QCOMPARE(late.mReceived, QByteArray("AuthOKNoSpace"));
    QVERIFY(mLogger->Contains("No space for new TCP/MIDI Connection"));
    for (int i = 0; i < cTCPMidiServer::NUMBER_OF_CONNECTIONS; ++i)
        QVERIFY(mClients[size_t(i)]->Connected());
}

void tst_TCPMIDI::silentClientDroppedAfterTheLoginTimeOut()
{
    StartServer(true, cTCPMidiServerThread::HANDSHAKE_TIMEOUT_MS, 1500);
    sMIDIClient& client = NewClient();
    client.ConnectTLS(mPort);
    QVERIFY(PumpUntil([&] { return client.mEncrypted; }));
    QVERIFY(PumpUntil([&] { return client.Closed(); }));
    QCOMPARE(client.mReceived, QByteArray());
}

void tst_TCPMIDI::stalledHandshakeDelaysNobody()
{
    const int handshakeMs = 4000;
    StartServer(true, handshakeMs);
    sMIDIClient& raw = NewClient();
    raw.ConnectPlain(mPort);
    QVERIFY(PumpUntil([&] { return raw.Connected(); }));

    QElapsedTimer elapsed;
    elapsed.start();
    sMIDIClient& client = LoginTLS(MIDIBytes({0x00, 0x00}));
    QVERIFY(PumpUntil([&] { return client.mReceived == "AuthOK"; }));
    const qint64 took = elapsed.elapsed();
    // The silent client is still waiting for its handshake.
    QVERIFY(raw.Connected());
    if (!SANITIZED_BUILD)
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));
    QVERIFY(PumpUntil([&] { return raw.Closed(); }));
    QVERIFY(elapsed.elapsed() >= handshakeMs - 1000);
    QVERIFY(client.Connected());
}

void tst_TCPMIDI::pairThatDoesNotMatchIsNotServed()
{
    QTemporaryDir other;
    QVERIFY2(MakeTLSKeyPair(other.filePath("other.key"), other.filePath("other.pem")),
             "openssl could not make a key pair");
    const QString key = cFileLocations::TLSKeyFilePath();
    const QString kept = other.filePath("kept.key");
    QVERIFY(QFile::copy(key, kept));
    // The other tests serve the pair made at the start.
    struct sRestore {
        QString mFrom, mTo;
        ~sRestore()
        {
            QFile::remove(mTo);
            QFile::copy(mFrom, mTo);
        }
    } restore{kept, key};
    QVERIFY(QFile::remove(key) && QFile::copy(other.filePath("other.key"), key));

    cTCPMidiServerThread server(true, mBox->GetUserProfiles(), 0, 0, cTCPMidiServerThread::HANDSHAKE_TIMEOUT_MS,
                                cTCPMidiServerThread::LOGIN_TIMEOUT_MS);
    server.start();
    QCOMPARE(server.WaitForListening(60000), quint16(0));
    QVERIFY(mLogger->Contains("TLS certificate and key not usable: Key refused: it does not belong to the certificate"));
}

// ---------------------------------------------------------------- pending bound

void tst_TCPMIDI::loginFromTheAddressOfAHeldFlood()
{
    // Every client here is on 127.0.0.1: a site behind one NAT router, or a
    // flood from the client's own address.
    const int BOUND = cTCPMidiServer::PENDING_PER_ADDRESS;
    StartServer(true);
    // The flood holds every pending place with handshakes that then say
    // nothing.
    for (int i = 0; i < BOUND; ++i)
        SilentTLS();
    QVERIFY(PumpUntil([&] {
        return std::all_of(mClients.begin(), mClients.end(), [](const auto& c) { return c->mEncrypted; });
    }));
    // One more login stops the server thread; the client and a second wave
    // of the flood (one for each silent place but one left) connect and send
    // their hellos meanwhile, the client first, and the server takes them
    // all in one wake.
    std::unique_ptr<cSyscallPollLocker> frozen;
    QVERIFY(FreezeServer(frozen));
    sMIDIClient& client = SilentTLS();
    QVERIFY(PumpUntil([&] { return HellosSent(); }));
    for (int i = 0; i < BOUND - 1; ++i)
        SilentTLS();
    QVERIFY(PumpUntil([&] { return HellosSent(); }));
    frozen.reset();
    // The wave displaces the flood's idle handshakes, not the client whose
    // hello has arrived: it logs in at the first attempt.
    QVERIFY(PumpUntil([&] { return client.mEncrypted || client.Closed(); }));
    QVERIFY2(client.mEncrypted, "cut in its handshake");
    client.Write(MIDIBytes({0x00, 0x00}));
    QVERIFY(PumpUntil([&] { return client.mReceived.size() >= 6 || client.Closed(); }));
    QCOMPARE(client.mReceived, QByteArray("AuthOK"));
    QVERIFY(client.Connected());
}

void tst_TCPMIDI::twentyLoginsFromOneAddressAtOnce()
{
    // A site's clients after a restart of the unit: all connect together
    // from one address, and the server accepts them in one wake.
    const int N = cTCPMidiServer::NUMBER_OF_CONNECTIONS;
    StartServer(true);
    std::unique_ptr<cSyscallPollLocker> frozen;
    QVERIFY(FreezeServer(frozen));
    sMIDIClient* freezer = mClients.back().get();
    for (int i = 0; i < N; ++i)
        SilentTLS();
    QVERIFY(PumpUntil([&] { return HellosSent(); }));
    frozen.reset();
    // The freezing client leaves its slot to the twenty.
    freezer->mSocket->abort();
    QVERIFY(PumpUntil([] { return !LiveManager(0); }));
    auto site = [&](const std::function<bool(const sMIDIClient&)>& each) {
        return std::all_of(mClients.begin() + 1, mClients.end(), [&](const auto& c) { return each(*c); });
    };
    QVERIFY(PumpUntil([&] { return site([](const sMIDIClient& c) { return c.mEncrypted || c.Closed(); }); }));
    int cut = 0;
    for (size_t i = 1; i < mClients.size(); ++i)
        cut += mClients[i]->mEncrypted ? 0 : 1;
    QCOMPARE(cut, 0);
    for (size_t i = 1; i < mClients.size(); ++i)
        mClients[i]->Write(MIDIBytes({0x00, 0x00}));
    QVERIFY(PumpUntil([&] { return site([](const sMIDIClient& c) { return c.mReceived.size() >= 6 || c.Closed(); }); }));
    for (size_t i = 1; i < mClients.size(); ++i)
        QCOMPARE(mClients[i]->mReceived, QByteArray("AuthOK"));
    QVERIFY(PumpUntil([&] { return MapSubscribers() == mBaseSubscribers + N; }));
    QVERIFY(site([](const sMIDIClient& c) { return c.Connected(); }));
}

void tst_TCPMIDI::loginLongAfterTheHandshakeIsAnswered()
{
    // The server's login bound a tenth as long: a login 30 s after the
    // handshake, typed by hand, comes after 3 s here. The handshake keeps
    // its own bound, which a loaded machine must not reach.
    constexpr int SCALE = 10;
    StartServer(true, cTCPMidiServerThread::HANDSHAKE_TIMEOUT_MS, cTCPMidiServerThread::LOGIN_TIMEOUT_MS / SCALE);
    sMIDIClient& client = NewClient();
    client.ConnectTLS(mPort);
    QVERIFY(PumpUntil([&] { return client.mEncrypted || client.Closed(); }));
    QVERIFY(client.mEncrypted);
    QElapsedTimer sinceHandshake;
    sinceHandshake.start();
    QVERIFY(PumpUntil([&] { return sinceHandshake.elapsed() >= 30000 / SCALE || client.Closed(); }));
    QVERIFY2(client.Connected(), "closed before its login");
    client.Write(MIDIBytes({0x00, 0x00}));
    QVERIFY(PumpUntil([&] { return client.mReceived.size() >= 6 || client.Closed(); }));
    QCOMPARE(client.mReceived, QByteArray("AuthOK"));
}

ZRM_TEST_GUILESS_MAIN(tst_TCPMIDI)

} // namespace ZRM_TOPIC

#include "tst_tcpmidi.moc"
