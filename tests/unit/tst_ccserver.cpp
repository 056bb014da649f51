// The custom-controller configuration server, reached by net objects over
// two loopback TBNet connections to a server of this process bound to a
// free port: logins, uploads, runner lists, request-path subscriptions and
// scene notices. A small derived server supplies fixed users, scene names
// and request paths.
#include "FullVolume.h"
#include "ReadOnlyMount.h"
#include "RawTBNetClient.h"
#include "TBNetNetwork.h"
#include "TBNetTestSupport.h"
#include "cConnectionBaseQt.h"
#include "cNetworkConnection.h"
#include "cTBNetTCPServer.h"
#include "midi/cConfigManager.h"
#include "TestMain.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <unistd.h>

namespace ZRM_TOPIC
{

using namespace CustomController;

namespace {

constexpr int WAIT_MS = 60000;

struct sUser {
    std::string mName;
    std::string mPassword;
    bool mHasPassword;
    bool mActive;
};

// Users: 0 Admin/secret, 1 Guest without password, 2 and 3 both Twin/same,
// 4 Dormant (inactive), 5 Bob/pass. Paths: never/... resolves under no
// configuration, later/... not now but maybe under another; moves/...
// resolves to a parameter mMoved above the others'.
class cTestServer : public cConfigManager
{
public:
    cTestServer(UWORD scene, const QString& path)
        : cConfigManager("CC Test Server", scene, 500, path)
    {
    }

    std::vector<sUser> mUsers = {{"Admin", "secret", true, true}, {"Guest", "", false, true},
                                 {"Twin", "same", true, true},    {"Twin", "same", true, true},
                                 {"Dormant", "x", true, false},   {"Bob", "pass", true, true}};
    std::map<UWORD, std::string> mSceneNames = {{1, "One"}, {3, "Intro 2"}, {4, "Four"}};
    std::vector<UWORD> mSceneNameCalls;
    std::vector<std::string> mResolved;

    // The user a handle is logged in as on any connection, or -1.
    int LoggedInUser(UWORD handle) const
    {
        for (const auto& entry : mAuthenticationLookup)
            if (entry.first.second == handle)
                return entry.second;
        return -1;
    }
    std::vector<sParamChangeInformItem> Subscriptions() const
    {
        return std::vector<sParamChangeInformItem>(mParamChangeInformList.begin(), mParamChangeInformList.end());
    }
    std::list<sRunnerInformItem> Runners() const { return mRunnerInformList; }
    cReplyWorkerThread* Worker() const { return mReplyWorkerThread; }
    size_t Remembered(UWORD connection) const
    {
        return size_t(std::count_if(mParamChangeInformList.begin(), mParamChangeInformList.end(),
                                    [connection](const sParamChangeInformItem& item) {
                                        return item.mConnectionId == connection;
                                    }));
    }
    size_t RememberedInAll() const { return mParamChangeInformList.size(); }
    void Changed() { MappingsMayHaveChanged(); }
    UWORD mMoved = 0;

protected:
    void GetNetObjectNameAndParameter(const std::string& request, UWORD& status, tNameParamList& pairs) override
    {
        mResolved.push_back(request);
        if (request.rfind("never/", 0) == 0 || request.rfind("later/", 0) == 0) {
            status = 1;
            pairs = {{"", 0}};
            return;
        }
        status = 0;
        pairs = {{"Mixer", UWORD(0x1000 + (request.rfind("moves/", 0) == 0 ? mMoved : 0))},
                 {"Input Channel 01", 0x1003}};
    }
    bool MayResolveLater(const std::string& request) override { return request.rfind("later/", 0) == 0; }
    std::string UserName(UWORD id) override { return mUsers.at(id).mName; }
    std::string UserPassword(UWORD id) override { return mUsers.at(id).mPassword; }
    bool UserHasPassword(UWORD id) override { return mUsers.at(id).mHasPassword; }
    bool UserIsActive(UWORD id) override { return mUsers.at(id).mActive; }
    int NumberOfUserProfiles() const override { return int(mUsers.size()); }
    std::string GetSceneName(UWORD scene) const override
    {
        const_cast<cTestServer*>(this)->mSceneNameCalls.push_back(scene);
        const auto it = mSceneNames.find(scene);
        return it == mSceneNames.end() ? std::string() : it->second;
    }
};

QByteArray Hash(const std::string& text)
{
    return cConfigManager::LoginHash(text);
}

QByteArray LoginPayload(const QByteArray& name, const QByteArray& password)
{
    return name + '\0' + password + '\0';
}

QByteArray Chunk(int index, int last, const QByteArray& bytes)
{
    QByteArray payload;
    payload.append(char(index >> 8)).append(char(index)).append(char(last >> 8)).append(char(last));
    return payload + bytes;
}

QByteArray PathRequest(quint32 id, const QByteArray& path)
{
    QByteArray payload;
    for (int shift = 24; shift >= 0; shift -= 8)
        payload.append(char(id >> shift));
    return payload + path + '\0';
}

const QByteArray GOOD_CONFIG = "<?xml version=\"1.0\"?>\n<CustomControllerConfig>\n  <Layouts>\n"
                               "    <Layout name=\"A\" desktop=\"1\" allUsers=\"1\" allScenes=\"1\"/>\n"
                               "  </Layouts>\n  <Resources>\n  </Resources>\n</CustomControllerConfig>\n";

// A valid configuration of about 16 MB, four times what a connection may
// owe its peer: one layout for everyone, which uses no resource, and
// resources of 64 KB each. A runner's document is small; the whole file
// fills a reader that takes nothing, with what the kernel holds besides.
QByteArray LargeConfig()
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<CustomControllerConfig>\n  <Layouts>\n"
                      "    <Layout name=\"A\" desktop=\"1\" allUsers=\"1\" allScenes=\"1\"/>\n"
                      "  </Layouts>\n  <Resources>\n";
    for (int id = 1; id <= 256; ++id)
        text += "    <Resource id=\"" + QByteArray::number(id) + "\" data=\"" + QByteArray(65536, char('a' + id % 26))
                + "\"/>\n";
    return text + "  </Resources>\n</CustomControllerConfig>\n";
}

const QByteArray DESKTOP_RUNNER("\0\0\0", 3); // device 0, no resource held

bool IsLastChunk(const sFrame& frame)
{
    return frame.mMethod == M_REPLY_OK && frame.mData.size() >= 4 && Word(frame.mData, 0) == Word(frame.mData, 2);
}

// What a sender saw, as "method" or "method:word" for status and progress.
QStringList Seen(const std::vector<cTBNetMessage>& messages)
{
    QStringList seen;
    for (const cTBNetMessage& m : messages) {
        if (m.mMethod == cConfigManager::M_UPLOAD_STATUS && m.GetLength() == 2)
            seen << QString("256:%1").arg(m.GetDataBufferUWORD(0));
        else if (m.mMethod == cConfigManager::M_UPLOAD_PROGRESS && m.GetLength() == 4)
            seen << QString("261:%1,%2").arg(m.GetDataBufferUWORD(0)).arg(m.GetDataBufferUWORD(2));
        else
            seen << QString::number(m.mMethod);
    }
    return seen;
}

class cServerFixture
{
public:
    explicit cServerFixture(UWORD scene = 0)
        : mNetwork(mRuntime)
    {
        QVERIFY(mDir.isValid());
        mPath = mDir.filePath("CustomControllerConfig.xml");
        // Two loopback addresses on one port give two connections.
        mFirst.reset(new cTBNetTCPServer(nullptr, 0, QHostAddress("127.0.0.1")));
        QVERIFY(mFirst->isListening());
        mSecond.reset(new cTBNetTCPServer(nullptr, mFirst->serverPort(), QHostAddress("127.0.0.2")));
        QVERIFY(mSecond->isListening());
        mNetwork.Network()->SetTCPPort(mFirst->serverPort());
        {
            cSyscallPollLocker lock;
            mServer.reset(new cTestServer(scene, mPath));
            mU.reset(new cProbeObject("CC Uploader", 0));
            mV.reset(new cProbeObject("CC Other", 0));
            mW.reset(new cProbeObject("CC Third", 0));
        }
        mRuntime.Start(false); // ticks are given by hand
        mA = mNetwork.Network()->OutgoingRemoteConnection("127.0.0.1");
        mB = mNetwork.Network()->OutgoingRemoteConnection("127.0.0.2");
        QVERIFY(mA != INVALID_CONNECTION && mB != INVALID_CONNECTION);
        QTRY_COMPARE_WITH_TIMEOUT(int(mNetwork.Network()->GetNumberOfConnections()), 4, WAIT_MS);
    }
    ~cServerFixture()
    {
        mRuntime.Stop();
        cSyscallPollLocker lock;
        mU.reset();
        mV.reset();
        mW.reset();
        mServer.reset();
    }

    void Send(cProbeObject& from, UWORD connection, UWORD method, const QByteArray& payload = QByteArray())
    {
        cTBNetMessage message{UWORD(payload.size())};
        if (!payload.isEmpty())
            std::memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        message.mConnectionId = connection;
        message.mDestination = mServer->GetHandle();
        message.mSource = from.GetHandle();
        message.mMethod = method;
        SyscallSendMessage(message);
    }
    std::vector<cTBNetMessage> Received(cProbeObject& probe)
    {
        cSyscallPollLocker lock;
        return probe.mReceived;
    }
    QStringList SeenBy(cProbeObject& probe) { return Seen(Received(probe)); }
    void Clear(cProbeObject& probe)
    {
        cSyscallPollLocker lock;
        probe.mReceived.clear();
    }
    // Waits until `count` messages in all reached the probe.
    bool WaitFor(cProbeObject& probe, int count)
    {
        return WaitUntil([&] { return int(Received(probe).size()) >= count; });
    }
    // Waits until `done` holds (at most WAIT_MS) and says whether it does.
    bool WaitUntil(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < WAIT_MS)
            QTest::qWait(2);
        return done();
    }
    // A login whose answer marks that everything sent before it on the
    // same connection was handled.
    void Barrier(cProbeObject& probe, UWORD connection, const std::string& user = "Guest")
    {
        const int before = int(Received(probe).size());
        Send(probe, connection, cConfigManager::M_AUTHENTICATE, LoginPayload(Hash(user), "x"));
        QVERIFY(WaitFor(probe, before + 1));
    }
    bool Login(cProbeObject& probe, UWORD connection, const std::string& user, const std::string& password)
    {
        const int before = int(Received(probe).size());
        Send(probe, connection, cConfigManager::M_AUTHENTICATE, LoginPayload(Hash(user), Hash(password)));
        if (!WaitFor(probe, before + 1))
            return false;
        return Received(probe).back().mMethod == M_REPLY_OK;
    }
    // U logs in as Admin on the first connection and V as Bob on the
    // second; with `runner` V asks for its document, so it hears of
    // updates. What they saw so far is cleared.
    bool LogInUploaderAndOther(bool runner)
    {
        if (!Login(*mU, mA, "Admin", "secret") || !Login(*mV, mB, "Bob", "pass"))
            return false;
        if (runner) {
            Send(*mV, mB, cConfigManager::M_GET_RUNNER_CONFIG, DESKTOP_RUNNER);
            if (!WaitFor(*mV, 2)) // its login and its document (or a refusal)
                return false;
        }
        Clear(*mU);
        Clear(*mV);
        return true;
    }
    // A client written from the wire format on a TBNet connection of its
    // own to the first server, logged in as Guest under handle source;
    // connection takes the server's id of the connection.
    bool ConnectRaw(cRawClient& client, UWORD source, UWORD* connection = nullptr)
    {
        const int before = mNetwork.Network()->GetNumberOfConnections();
        if (!client.Connect(mFirst->serverPort()))
            return false;
        // The server takes the connection on this thread's event loop.
        if (!WaitUntil([&] { return mNetwork.Network()->GetNumberOfConnections() > before; }))
            return false;
        client.Send(mServer->GetHandle(), source, cConfigManager::M_AUTHENTICATE,
                    LoginPayload(Hash("Guest"), "x"));
        sFrame answer;
        if (!client.Next([source](const sFrame& frame) { return frame.mDestination == source; }, answer))
            return false;
        if (connection)
            *connection = answer.mConnectionId;
        return answer.mMethod == M_REPLY_OK;
    }
    void WriteConfig(const QByteArray& bytes)
    {
        QFile file(mPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray ReadConfig() const
    {
        QFile file(mPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    template <typename T> T Locked(const std::function<T()>& read)
    {
        cSyscallPollLocker lock;
        return read();
    }
    void Tick(int count)
    {
        cSyscallPollLocker lock;
        for (int i = 0; i < count; ++i)
            mServer->ActionTick();
    }
    void Parameter(UWORD index, UWORD value)
    {
        cTBNetMessage message(2);
        message.SetDataBufferUWORD(value, 0);
        message.mConnectionId = LOCAL_CONNECTION;
        message.mDestination = mServer->GetHandle();
        message.mSource = 0x7777;
        message.mMethod = UWORD(PARAMETER_BASE + index);
        cSyscallPollLocker lock;
        mServer->EntrypointMessage(message);
    }

    cRecordingLogger mLogger;
    QTemporaryDir mDir;
    QString mPath;
    cRuntimeScope mRuntime;
    cNetworkScope mNetwork;
    std::unique_ptr<cTBNetTCPServer> mFirst;
    std::unique_ptr<cTBNetTCPServer> mSecond;
    std::unique_ptr<cTestServer> mServer;
    // Senders: U usually uploads; V and W are other runners or clients.
    std::unique_ptr<cProbeObject> mU;
    std::unique_ptr<cProbeObject> mV;
    std::unique_ptr<cProbeObject> mW;
    UWORD mA = INVALID_CONNECTION;
    UWORD mB = INVALID_CONNECTION;
};

} // namespace

class tst_CCServer : public QObject
{
    Q_OBJECT
private slots:
    void keccakGoldenRow();
    void logins_data();
    void logins();
    void loginIsKeptOrReplaced();
    void uploadInformsEveryClientButTheUploader();
    void uploadBusyAndSequence();
    void uploadFromAnotherConnectionIsDropped();
    void quietUploadIsAbandoned_data();
    void quietUploadIsAbandoned();
    void uploaderConnectionEndDeletesTempFile();
    void refusedDocumentsKeepTheOldFile_data();
    void refusedDocumentsKeepTheOldFile();
    void refusingStorageKeepsTheStoredFile_data();
    void refusingStorageKeepsTheStoredFile();
    void requestPathsAndSubscriptions();
    void runnerKeepsItsFirstRequest();
    void sceneNoticesAreDebounced();
    void sceneHeaderChanges();
    void wholeFileIsPacedToItsReader();
    void aStalledReaderHoldsUpNoOtherReply();
    void requestsPastTheWaitingBoundAreRefusedAtOnce();
    void replyBehindOtherTraffic_data();
    void replyBehindOtherTraffic();
    void repliesToAnEndedConnectionReachNoNewcomer();
    void rememberedPathsAreBounded_data();
    void rememberedPathsAreBounded();
    void mappingChangesAreToldInSlices();
};

void tst_CCServer::keccakGoldenRow()
{
    const QByteArray hash = Hash("");
    QCOMPARE(hash.size(), 88);
    // The original Keccak-512 of no bytes, not SHA3-512's a6 9f 73 cc.
    QCOMPARE(QByteArray::fromBase64(hash).left(4).toHex(), QByteArray("0eab42de"));
}

void tst_CCServer::logins_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("user");
    QTest::newRow("right name and password") << LoginPayload(Hash("Admin"), Hash("secret")) << 2 << 0;
    QTest::newRow("wrong password") << LoginPayload(Hash("Admin"), Hash("Secret")) << 3 << -1;
    QTest::newRow("no password: any password hash") << LoginPayload(Hash("Guest"), "anything") << 2 << 1;
    QTest::newRow("wrong name hash, right password") << LoginPayload(Hash("admin"), Hash("secret")) << 3 << -1;
    QTest::newRow("two users of one name: lower id") << LoginPayload(Hash("Twin"), Hash("same")) << 2 << 2;
    QTest::newRow("inactive user") << LoginPayload(Hash("Dormant"), Hash("x")) << 3 << -1;
    QTest::newRow("SHA3 hashes are not taken")
        << LoginPayload(QCryptographicHash::hash("Admin", QCryptographicHash::Sha3_512).toBase64(),
                        QCryptographicHash::hash("secret", QCryptographicHash::Sha3_512).toBase64())
        << 3 << -1;
    QTest::newRow("empty payload") << QByteArray() << 3 << -1;
    QTest::newRow("name hash without its zero") << Hash("Guest") << 3 << -1;
    QTest::newRow("password hash without its zero") << Hash("Guest") + '\0' + "abc" << 3 << -1;
}

void tst_CCServer::logins()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, method);
    QFETCH(int, user);
    cServerFixture f;
    f.Send(*f.mU, f.mA, cConfigManager::M_AUTHENTICATE, payload);
    QVERIFY(f.WaitFor(*f.mU, 1));
    const std::vector<cTBNetMessage> received = f.Received(*f.mU);
    QCOMPARE(int(received.size()), 1);
    QCOMPARE(int(received[0].mMethod), method);
    QCOMPARE(int(received[0].GetLength()), 0);
    QCOMPARE(received[0].mSource, f.mServer->GetHandle());
    QCOMPARE(f.Locked<int>([&] { return f.mServer->LoggedInUser(f.mU->GetHandle()); }), user);
    // Hashes never reach the log.
    for (const auto& record : f.mLogger.Records())
        QVERIFY(!QByteArray::fromStdString(record.mText).contains(Hash("Guest").left(20)));
}

void tst_CCServer::loginIsKeptOrReplaced()
{
    cServerFixture f;
    auto user = [&] { return f.Locked<int>([&] { return f.mServer->LoggedInUser(f.mU->GetHandle()); }); };
    QVERIFY(f.Login(*f.mU, f.mA, "Admin", "secret"));
    QCOMPARE(user(), 0);
    QVERIFY(!f.Login(*f.mU, f.mA, "Admin", "wrong"));
    QCOMPARE(user(), 0);
    QVERIFY(f.Login(*f.mU, f.mA, "Bob", "pass"));
    QCOMPARE(user(), 5);
}

void tst_CCServer::uploadInformsEveryClientButTheUploader()
{
    cServerFixture f;
    std::unique_ptr<cProbeObject> shared;
    {
        cSyscallPollLocker lock;
        shared.reset(new cProbeObject("CC Same Connection", 0));
    }
    // Without a login, no upload.
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(0, 0, GOOD_CONFIG));
    QVERIFY(f.WaitFor(*f.mU, 1));
    QCOMPARE(f.SeenBy(*f.mU), QStringList{"256:3"});
    f.Clear(*f.mU);

    QVERIFY(f.Login(*f.mU, f.mA, "Admin", "secret"));
    QVERIFY(f.Login(*f.mU, f.mB, "Admin", "secret"));
    QVERIFY(f.Login(*f.mV, f.mB, "Bob", "pass"));
    QVERIFY(f.Login(*f.mW, f.mB, "Guest", ""));
    QVERIFY(f.Login(*shared, f.mA, "Guest", ""));
    // V is a runner; W a sync client elsewhere; `shared` a sync client on
    // the uploader's connection; U a sync client both as the uploader
    // itself and on the other connection (the uploader's handle, another
    // client there).
    f.Send(*f.mV, f.mB, cConfigManager::M_GET_RUNNER_CONFIG, QByteArray("\0\0\0", 3));
    f.Send(*f.mW, f.mB, cConfigManager::M_ADD_SYNC_CLIENT);
    f.Send(*shared, f.mA, cConfigManager::M_ADD_SYNC_CLIENT);
    f.Send(*f.mU, f.mA, cConfigManager::M_ADD_SYNC_CLIENT);
    f.Send(*f.mU, f.mB, cConfigManager::M_ADD_SYNC_CLIENT);
    f.Barrier(*f.mW, f.mB);
    f.Barrier(*f.mU, f.mA);
    f.Barrier(*shared, f.mA);
    QVERIFY(f.WaitFor(*f.mV, 2)); // its login and the empty document
    f.Clear(*f.mU);
    f.Clear(*f.mV);
    f.Clear(*f.mW);
    f.Clear(*shared);

    // U hears of an upload once, as the client on the other connection:
    // what it saw, the notice taken out, once it has both the final status
    // and the notice (which come on different connections, in either order).
    auto uploaderSaw = [&]() -> QStringList {
        if (!f.WaitUntil([&] {
                const QStringList seen = f.SeenBy(*f.mU);
                return seen.contains("256:0") && seen.contains("259");
            }))
            return QStringList{"(no status or no notice)"};
        QStringList seen = f.SeenBy(*f.mU);
        if (seen.removeAll("259") != 1)
            seen << "(more than one notice)";
        return seen;
    };
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(0, 0, GOOD_CONFIG));
    QCOMPARE(uploaderSaw(), (QStringList{"261:0,0", "256:0"}));
    QVERIFY(f.WaitFor(*f.mV, 1));
    QVERIFY(f.WaitFor(*f.mW, 1));
    f.Barrier(*shared, f.mA);
    f.Barrier(*f.mU, f.mA);
    QCOMPARE(uploaderSaw(), (QStringList{"261:0,0", "256:0", "2"}));
    QCOMPARE(f.SeenBy(*f.mV), QStringList{"259"});
    QCOMPARE(f.SeenBy(*f.mW), QStringList{"259"});
    QCOMPARE(f.SeenBy(*shared), (QStringList{"259", "2"}));
    QCOMPARE(f.ReadConfig(), GOOD_CONFIG);
    QVERIFY(!QFile::exists(f.mPath + "_tmp"));

    // An empty upload commits an empty file.
    f.Clear(*f.mU);
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(0, 0, QByteArray()));
    QCOMPARE(uploaderSaw(), (QStringList{"261:0,0", "256:0"}));
    QCOMPARE(f.ReadConfig(), QByteArray());

    // A chunk too short for its indices is dropped with a trace.
    f.Clear(*f.mU);
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, QByteArray("\0\0\0", 3));
    f.Barrier(*f.mU, f.mA);
    QCOMPARE(f.SeenBy(*f.mU), QStringList{"2"});
    QVERIFY(f.mLogger.Contains("Unexpected message size"));

    cSyscallPollLocker lock;
    shared.reset();
}

void tst_CCServer::uploadBusyAndSequence()
{
    cServerFixture f;
    QVERIFY(f.LogInUploaderAndOther(false));
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(0, 2, "<CustomControllerConfig>"));
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(0, 2, "<busy/>"));
    QVERIFY(f.WaitFor(*f.mU, 2));
    f.Send(*f.mV, f.mB, cConfigManager::M_STORE_CONFIG, Chunk(0, 0, "<other/>"));
    QVERIFY(f.WaitFor(*f.mV, 1));
    // Above the last index: written, refused, and the upload stays open.
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(7, 2, "<late/>"));
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(1, 2, "<a/>"));
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(2, 2, "</CustomControllerConfig>"));
    QVERIFY(f.WaitFor(*f.mU, 6));
    QVERIFY(f.WaitFor(*f.mV, 1));
    QCOMPARE(f.SeenBy(*f.mU), (QStringList{"261:0,2", "256:4", "256:2", "261:1,2", "261:2,2", "256:0"}));
    QCOMPARE(f.SeenBy(*f.mV), QStringList{"256:4"});
    QCOMPARE(f.ReadConfig(), QByteArray("<CustomControllerConfig><late/><a/></CustomControllerConfig>"));
    QVERIFY(f.mLogger.Contains("Unexpected sequence number 7 2"));
}

void tst_CCServer::uploadFromAnotherConnectionIsDropped()
{
    cServerFixture f;
    f.WriteConfig(GOOD_CONFIG);
    QVERIFY(f.LogInUploaderAndOther(false));
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(0, 1, "<CustomControllerConfig>"));
    QVERIFY(f.WaitFor(*f.mU, 1));
    f.Send(*f.mV, f.mB, cConfigManager::M_STORE_CONFIG, Chunk(1, 1, "<intruder/></CustomControllerConfig>"));
    f.Barrier(*f.mV, f.mB);
    QCOMPARE(f.SeenBy(*f.mV), QStringList{"2"});
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(1, 1, "</CustomControllerConfig>"));
    QVERIFY(f.WaitFor(*f.mU, 3));
    QCOMPARE(f.SeenBy(*f.mU), (QStringList{"261:0,1", "261:1,1", "256:0"}));
    QCOMPARE(f.ReadConfig(), QByteArray("<CustomControllerConfig></CustomControllerConfig>"));
}

void tst_CCServer::quietUploadIsAbandoned_data()
{
    QTest::addColumn<bool>("trickles"); // else U says no more
    QTest::newRow("U falls silent") << false;
    QTest::newRow("U sends a chunk just within each idle bound") << true;
}

void tst_CCServer::quietUploadIsAbandoned()
{
    QFETCH(bool, trickles);
    cServerFixture f;
    f.WriteConfig(GOOD_CONFIG);
    QVERIFY(f.LogInUploaderAndOther(false));
    // U starts an upload and, while its connection lasts, says no more or
    // sends a chunk now and then.
    const UWORD last = trickles ? 100 : 1;
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(0, last, "<CustomControllerConfig>"));
    QVERIFY(f.WaitFor(*f.mU, 1));
    QStringList toU{QStringLiteral("261:0,%1").arg(last)};
    if (trickles) {
        for (int ticks = 0;;) {
            f.Tick(cConfigManager::UPLOAD_IDLE_TICKS - 1);
            ticks += cConfigManager::UPLOAD_IDLE_TICKS - 1;
            if (ticks >= cConfigManager::UPLOAD_WHOLE_TICKS)
                break;
            f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(UWORD(toU.size()), last, "<a/>"));
            toU << QStringLiteral("261:%1,%2").arg(toU.size()).arg(last);
            QVERIFY(f.WaitFor(*f.mU, toU.size()));
            f.Clear(*f.mV);
            f.Send(*f.mV, f.mB, cConfigManager::M_STORE_CONFIG, Chunk(0, 0, "<busy/>"));
            QVERIFY(f.WaitFor(*f.mV, 1));
            QCOMPARE(f.SeenBy(*f.mV), QStringList{"256:4"});
        }
        QCOMPARE(f.SeenBy(*f.mU), toU);
    } else {
        f.Tick(cConfigManager::UPLOAD_IDLE_TICKS - 1);
        f.Send(*f.mV, f.mB, cConfigManager::M_STORE_CONFIG, Chunk(0, 0, "<busy/>"));
        QVERIFY(f.WaitFor(*f.mV, 1));
        QCOMPARE(f.SeenBy(*f.mV), QStringList{"256:4"});
        QVERIFY(QFile::exists(f.mPath + "_tmp"));
        f.Tick(1);
    }
    QVERIFY(!QFile::exists(f.mPath + "_tmp"));
    QVERIFY(f.mLogger.Contains(trickles ? "not complete within" : "Upload from connection"));

    // Others may upload again; U's late chunk belongs to no upload.
    f.Clear(*f.mV);
    f.Send(*f.mV, f.mB, cConfigManager::M_STORE_CONFIG, Chunk(0, 0, "<CustomControllerConfig/>"));
    QVERIFY(f.WaitFor(*f.mV, 2));
    QCOMPARE(f.SeenBy(*f.mV), (QStringList{"261:0,0", "256:0"}));
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(last, last, "</CustomControllerConfig>"));
    f.Barrier(*f.mU, f.mA);
    QCOMPARE(f.SeenBy(*f.mU), toU + QStringList{"2"});
    QCOMPARE(f.ReadConfig(), QByteArray("<CustomControllerConfig/>"));
}

void tst_CCServer::uploaderConnectionEndDeletesTempFile()
{
    cServerFixture f;
    QVERIFY(f.Login(*f.mU, f.mA, "Admin", "secret"));
    QVERIFY(f.Login(*f.mV, f.mB, "Bob", "pass"));
    f.Send(*f.mU, f.mA, cConfigManager::M_REQUEST_NAME_PARAM, PathRequest(1, "mix/0"));
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(0, 1, "<CustomControllerConfig>"));
    QVERIFY(f.WaitFor(*f.mU, 3));
    QVERIFY(QFile::exists(f.mPath + "_tmp"));
    QCOMPARE(f.Locked<int>([&] { return int(f.mServer->Subscriptions().size()); }), 1);

    f.mNetwork.Network()->DisconnectConnectionID(f.mA);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(f.mPath + "_tmp"), WAIT_MS);
    // Its login and subscription went with it, and the upload is free.
    QTRY_COMPARE_WITH_TIMEOUT(f.Locked<int>([&] { return f.mServer->LoggedInUser(f.mU->GetHandle()); }), -1,
                              WAIT_MS);
    QCOMPARE(f.Locked<int>([&] { return int(f.mServer->Subscriptions().size()); }), 0);
    f.Clear(*f.mV);
    f.Send(*f.mV, f.mB, cConfigManager::M_STORE_CONFIG, Chunk(0, 0, GOOD_CONFIG));
    QVERIFY(f.WaitFor(*f.mV, 2));
    QCOMPARE(f.SeenBy(*f.mV), (QStringList{"261:0,0", "256:0"}));
}

void tst_CCServer::refusedDocumentsKeepTheOldFile_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("not well-formed") << QByteArray("<CustomControllerConfig><Layouts></CustomControllerConfig>");
    QTest::newRow("entity-laden DTD") << QByteArray(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE CustomControllerConfig [\n <!ENTITY a \"aaaaaaaaaa\">\n"
        " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n]>\n<CustomControllerConfig>&b;</CustomControllerConfig>\n");
    QTest::newRow("another root") << QByteArray("<Config><Layouts/></Config>");
    QTest::newRow("text only") << QByteArray("hello");
}

void tst_CCServer::refusedDocumentsKeepTheOldFile()
{
    QFETCH(QByteArray, document);
    cServerFixture f;
    f.WriteConfig(GOOD_CONFIG);
    QVERIFY(f.LogInUploaderAndOther(true));
    const int half = document.size() / 2;
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(0, 1, document.left(half)));
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(1, 1, document.mid(half)));
    QVERIFY(f.WaitFor(*f.mU, 3));
    f.Barrier(*f.mV, f.mB);
    QCOMPARE(f.SeenBy(*f.mU), (QStringList{"261:0,1", "261:1,1", "256:1"}));
    QCOMPARE(f.SeenBy(*f.mV), QStringList{"2"}); // no 259
    QCOMPARE(f.ReadConfig(), GOOD_CONFIG);
    QVERIFY(!QFile::exists(f.mPath + "_tmp"));
}

void tst_CCServer::refusingStorageKeepsTheStoredFile_data()
{
    QTest::addColumn<QString>("storage");
    QTest::addColumn<qint64>("room"); // free bytes left on the full volume
    QTest::addColumn<int>("chunks");
    QTest::addColumn<QStringList>("answers");
    // A small upload stays in the file layer's buffer until its flush.
    QTest::newRow("full volume, small upload") << "full" << qint64(0) << 1 << QStringList{"261:0,0", "256:1"};
    QTest::newRow("full volume, cut part way")
        << "full" << qint64(40960) << 2 << QStringList{"261:0,1", "256:1"};
    QTest::newRow("folder in the file's place") << "folder" << qint64(0) << 1 << QStringList{"261:0,0", "256:1"};
    QTest::newRow("read-only file") << "read-only" << qint64(0) << 1 << QStringList{"261:0,0", "256:1"};
}

void tst_CCServer::refusingStorageKeepsTheStoredFile()
{
    QFETCH(QString, storage);
    QFETCH(qint64, room);
    QFETCH(int, chunks);
    QFETCH(QStringList, answers);
    cServerFixture f;
    std::unique_ptr<cFullVolume> volume;
    if (storage == "full") {
        volume.reset(new cFullVolume(QFileInfo(f.mPath).path(), 256 * 1024));
        QVERIFY2(volume->Holds(), volume->Why());
    }
    if (storage == "folder")
        QVERIFY(QDir().mkdir(f.mPath));
    else
        f.WriteConfig(GOOD_CONFIG);
    std::unique_ptr<cReadOnlyMount> readOnly;
    if (storage == "read-only") {
        readOnly.reset(new cReadOnlyMount(f.mPath));
        QVERIFY2(readOnly->Holds(), readOnly->Why());
    }
    if (volume)
        QVERIFY(volume->Fill(room));

    QVERIFY(f.LogInUploaderAndOther(true));

    // A well-formed document: small, or 32000 bytes a chunk.
    const QByteArray begin = "<CustomControllerConfig>";
    const QByteArray end = "</CustomControllerConfig>";
    const QByteArray upload =
        begin + (chunks == 1 ? QByteArray("<Layouts/>") : QByteArray(32000 * chunks - 100, ' ')) + end;
    for (int i = 0; i < chunks; ++i)
        f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG,
               Chunk(i, chunks - 1, upload.mid(i * 32000, i + 1 == chunks ? -1 : 32000)));
    QVERIFY(f.WaitUntil([&] {
        const QStringList seen = f.SeenBy(*f.mU);
        return !seen.isEmpty() && seen.last().startsWith("256:");
    }));
    f.Barrier(*f.mV, f.mB);
    QCOMPARE(f.SeenBy(*f.mU), answers);
    QCOMPARE(f.SeenBy(*f.mV), QStringList{"2"}); // runners are not told
    if (storage == "folder")
        QVERIFY(QFileInfo(f.mPath).isDir());
    else
        QCOMPARE(f.ReadConfig(), GOOD_CONFIG);
    QVERIFY(!QFile::exists(f.mPath + "_tmp")); // nothing cut is kept

    // With the storage working again the next upload is taken.
    if (volume)
        volume->Empty();
    if (storage == "folder")
        QVERIFY(QDir().rmdir(f.mPath));
    readOnly.reset();
    f.Clear(*f.mU);
    f.Send(*f.mU, f.mA, cConfigManager::M_STORE_CONFIG, Chunk(0, 0, begin + end));
    QVERIFY(f.WaitFor(*f.mU, 2));
    QCOMPARE(f.SeenBy(*f.mU), (QStringList{"261:0,0", "256:0"}));
    QCOMPARE(f.ReadConfig(), begin + end);
    QVERIFY(f.WaitFor(*f.mV, 2));
    QCOMPARE(f.SeenBy(*f.mV), (QStringList{"2", "259"}));
}

void tst_CCServer::requestPathsAndSubscriptions()
{
    cServerFixture f;
    auto subscriptions = [&] {
        return f.Locked<QStringList>([&] {
            QStringList list;
            for (const sParamChangeInformItem& item : f.mServer->Subscriptions())
                list << QString("%1 %2").arg(item.mHandle).arg(QString::fromStdString(item.mRequest));
            return list;
        });
    };
    // Without a login: status 1, one empty pair, nothing resolved or kept.
    f.Send(*f.mU, f.mA, cConfigManager::M_REQUEST_NAME_PARAM, PathRequest(0x01020304, "mix/0"));
    QVERIFY(f.WaitFor(*f.mU, 1));
    {
        const cTBNetMessage answer = f.Received(*f.mU).back();
        QCOMPARE(int(answer.mMethod), int(cConfigManager::M_NAME_PARAM_ANSWER));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(answer.GetDataBuffer()), answer.GetLength()),
                 QByteArray("\x01\x02\x03\x04\0\x01\0\x01\0\0\0", 11));
    }
    QCOMPARE(subscriptions(), QStringList{});
    QVERIFY(f.Locked<bool>([&] { return f.mServer->mResolved.empty(); }));
    // A sync client without a login is ignored too.
    f.Send(*f.mU, f.mA, cConfigManager::M_ADD_SYNC_CLIENT);

    QVERIFY(f.Login(*f.mU, f.mA, "Admin", "secret"));
    f.Clear(*f.mU);
    f.Send(*f.mU, f.mA, cConfigManager::M_REQUEST_NAME_PARAM, PathRequest(7, "mix/0"));
    f.Send(*f.mU, f.mA, cConfigManager::M_REQUEST_NAME_PARAM, PathRequest(8, "mix/1"));
    QVERIFY(f.WaitFor(*f.mU, 2));
    {
        const cTBNetMessage answer = f.Received(*f.mU).front();
        QCOMPARE(int(answer.mMethod), int(cConfigManager::M_NAME_PARAM_ANSWER));
        // 8 + ("Mixer" + 3) + ("Input Channel 01" + 3)
        QCOMPARE(int(answer.GetLength()), 8 + 8 + 19);
        QCOMPARE(answer.GetDataBufferULONG(0), ULONG(7));
        QCOMPARE(int(answer.GetDataBufferUWORD(6)), 2);
        QCOMPARE(QByteArray(answer.GetBoundedString(8)), QByteArray("Mixer"));
        QCOMPARE(int(answer.GetDataBufferUWORD(14)), 0x1000);
        QCOMPARE(QByteArray(answer.GetBoundedString(16)), QByteArray("Input Channel 01"));
        QCOMPARE(int(answer.GetDataBufferUWORD(33)), 0x1003);
    }
    const QString u = QString::number(f.mU->GetHandle());
    QCOMPARE(subscriptions(), (QStringList{u + " mix/0", u + " mix/1"}));

    // A mapping change reaches the subscriber.
    f.Clear(*f.mU);
    {
        cSyscallPollLocker lock;
        f.mServer->SendNameParamChangeMessage(f.mServer->Subscriptions().front(), 0, {{"Zone", 0x1002}});
    }
    QVERIFY(f.WaitFor(*f.mU, 1));
    {
        const cTBNetMessage change = f.Received(*f.mU).back();
        QCOMPARE(int(change.mMethod), int(cConfigManager::M_NAME_PARAM_CHANGE));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(change.GetDataBuffer()), change.GetLength()),
                 QByteArray("mix/0\0\0\0\0\x01Zone\0\x10\x02", 17));
    }

    // Forgetting removes exactly the path named; malformed requests are
    // traced and dropped.
    f.Clear(*f.mU);
    f.Send(*f.mU, f.mA, cConfigManager::M_FORGET_NAME_PARAM, QByteArray("mix/0\0", 6));
    f.Send(*f.mU, f.mA, cConfigManager::M_FORGET_NAME_PARAM, QByteArray("mix/1"));
    f.Send(*f.mU, f.mA, cConfigManager::M_REQUEST_NAME_PARAM, PathRequest(9, "mix/2").chopped(1));
    f.Send(*f.mU, f.mA, cConfigManager::M_REQUEST_NAME_PARAM, PathRequest(9, "mix/2") + "junk");
    f.Barrier(*f.mU, f.mA, "Admin");
    QCOMPARE(f.SeenBy(*f.mU), QStringList{"3"});
    QCOMPARE(subscriptions(), QStringList{u + " mix/1"});
    QVERIFY(f.mLogger.Contains("Unexpected message size"));
}

void tst_CCServer::runnerKeepsItsFirstRequest()
{
    cServerFixture f;
    QVERIFY(f.Login(*f.mV, f.mB, "Bob", "pass"));
    f.Clear(*f.mV);
    f.Send(*f.mV, f.mB, cConfigManager::M_GET_RUNNER_CONFIG, QByteArray("\0\0\0", 3));
    f.Send(*f.mV, f.mB, cConfigManager::M_GET_RUNNER_CONFIG, QByteArray("\x01\0\x01\0\x05", 5));
    // Wrong lengths are refused.
    f.Send(*f.mV, f.mB, cConfigManager::M_GET_RUNNER_CONFIG, QByteArray("\x01\0\x02\0\x05", 5));
    f.Send(*f.mV, f.mB, cConfigManager::M_GET_RUNNER_CONFIG, QByteArray("\x01\0", 2));
    f.Send(*f.mV, f.mB, cConfigManager::M_GET_FULL_CONFIG, QByteArray("x"));
    QVERIFY(f.WaitFor(*f.mV, 5));
    // The refusals come from the syscall thread, the documents from the
    // reply thread: their order is not fixed.
    QStringList seen = f.SeenBy(*f.mV);
    seen.sort();
    QCOMPARE(seen, (QStringList{"2", "2", "3", "3", "3"}));
    const std::list<sRunnerInformItem> runners = f.Locked<std::list<sRunnerInformItem>>([&] {
        return f.mServer->Runners();
    });
    QCOMPARE(int(runners.size()), 1);
    QCOMPARE(int(runners.front().mDeviceType), 0);
    QCOMPARE(runners.front().mUserName, std::string("Bob"));
    QCOMPARE(runners.front().mHandle, f.mV->GetHandle());
}

void tst_CCServer::sceneNoticesAreDebounced()
{
    cServerFixture f(1);
    auto nameCalls = [&] {
        return f.Locked<std::vector<UWORD>>([&] { return f.mServer->mSceneNameCalls; });
    };
    f.Parameter(0, 3);
    f.Tick(20);
    f.Parameter(0, 4);
    f.Tick(20);
    f.Parameter(0, 3);
    f.Tick(50);
    QCOMPARE(nameCalls(), std::vector<UWORD>{});
    f.Tick(1);
    QCOMPARE(nameCalls(), std::vector<UWORD>{3});
    QCOMPARE(f.mServer->Worker()->GetCurrentSceneNumber(), UWORD(3));
    QCOMPARE(f.mServer->Worker()->GetCurrentSceneName(), std::string("Intro 2"));
    // The current scene again passes nothing.
    f.Parameter(0, 3);
    f.Tick(120);
    QCOMPARE(nameCalls(), std::vector<UWORD>{3});
}

void tst_CCServer::sceneHeaderChanges()
{
    cServerFixture f(1);
    // A runner whose record is empty (no file yet) and for whom a layout
    // matches now: every scene change that reaches the worker notifies it.
    QVERIFY(f.Login(*f.mV, f.mB, "Bob", "pass"));
    f.Send(*f.mV, f.mB, cConfigManager::M_GET_RUNNER_CONFIG, QByteArray("\0\0\0", 3));
    QVERIFY(f.WaitFor(*f.mV, 2));
    f.WriteConfig(GOOD_CONFIG);
    f.Clear(*f.mV);
    auto notices = [&] {
        // A whole-file request queued behind any change marks its end: its
        // answer comes after every notice of the changes before it (a
        // notice alone may arrive first, so counting messages would not do).
        f.Send(*f.mV, f.mB, cConfigManager::M_GET_FULL_CONFIG);
        const bool answered = f.WaitUntil([&] {
            for (const cTBNetMessage& m : f.Received(*f.mV))
                if (m.mMethod == M_REPLY_OK)
                    return true;
            return false;
        });
        if (!answered)
            return -1;
        int count = 0;
        for (const cTBNetMessage& m : f.Received(*f.mV))
            count += m.mMethod == cConfigManager::M_SCENE_CHANGED;
        f.Clear(*f.mV);
        return count;
    };

    f.Parameter(1, 4); // not the current scene
    QCOMPARE(notices(), 0);
    QVERIFY(f.Locked<bool>([&] { return f.mServer->mSceneNameCalls.empty(); }));

    f.Parameter(1, 1); // current scene, new name "One"
    QCOMPARE(notices(), 1);
    QCOMPARE(f.mServer->Worker()->GetCurrentSceneName(), std::string("One"));

    f.Parameter(1, 1); // name kept
    QCOMPARE(notices(), 0);

    {
        cSyscallPollLocker lock;
        f.mServer->mSceneNames[1] = "Renamed";
    }
    f.Parameter(1, 1);
    QCOMPARE(notices(), 1);
    QCOMPARE(f.mServer->Worker()->GetCurrentSceneName(), std::string("Renamed"));
}

void tst_CCServer::wholeFileIsPacedToItsReader()
{
    cServerFixture f;
    // Four times what a connection may owe its peer before it is closed:
    // more than that and what the kernel's socket buffers can hold besides.
    const qint64 cap = cConnectionBaseQt::DEFAULT_MAX_PENDING_TRANSMIT_BYTES;
    QByteArray file(int(4 * cap), Qt::Uninitialized);
    for (int i = 0; i < file.size(); ++i)
        file[i] = char('a' + (i + i / 4099) % 26);
    f.WriteConfig(file);
    const int lastIndex = (file.size() - 1) / cReplyWorkerThread::CHUNK_SIZE;
    constexpr UWORD READER = 0x6001;
    constexpr UWORD STALLED = 0x6002;

    // A reader of 100 KB every 10 ms (a 100 Mbit link) gets every chunk in
    // order, every byte intact, and the server holds little for it.
    cRawClient reader;
    QVERIFY(f.ConnectRaw(reader, READER));
    const int connections = f.mNetwork.Network()->GetNumberOfConnections();
    reader.ThrottleReads(100 * 1000, 10);
    const qint64 before = ResidentBytes();
    qint64 peak = before;
    reader.Send(f.mServer->GetHandle(), READER, cConfigManager::M_GET_FULL_CONFIG, QByteArray());
    int offset = 0;
    for (int index = 0; index <= lastIndex; ++index) {
        sFrame chunk;
        QVERIFY2(reader.Next([](const sFrame& frame) { return frame.mDestination == READER; }, chunk),
                 qPrintable(QString("chunk %1 of %2 missing").arg(index).arg(lastIndex)));
        peak = std::max(peak, ResidentBytes());
        QCOMPARE(int(chunk.mMethod), int(M_REPLY_OK));
        QVERIFY(chunk.mData.size() > 4);
        QCOMPARE(int(Word(chunk.mData, 0)), index);
        QCOMPARE(int(Word(chunk.mData, 2)), lastIndex);
        const QByteArray bytes = chunk.mData.mid(4);
        QVERIFY2(bytes == file.mid(offset, bytes.size()), qPrintable(QString("chunk %1 differs").arg(index)));
        offset += bytes.size();
    }
    QCOMPARE(offset, file.size());
    // A sanitizer's shadow memory grows with every allocation: resident
    // size tells nothing there.
    if (!SANITIZED_BUILD)
        QVERIFY2(peak - before <= cap + 1024 * 1024,
                 qPrintable(QString("resident memory grew by %1 bytes").arg(peak - before)));
    QVERIFY(!f.mLogger.Contains("owes its peer"));
    QCOMPARE(int(f.mNetwork.Network()->GetNumberOfConnections()), connections);

    // A reader that takes nothing: once the kernel holds what it can, the
    // reply's own bytes move no further, and after the bound the reply is
    // dropped and refused. The connection stays. (Its socket takes no more
    // than it buffers, while the waits below run this thread's event loop.)
    f.mServer->Worker()->SetStallTimeout(std::chrono::milliseconds(500));
    cRawClient stalled;
    QVERIFY(f.ConnectRaw(stalled, STALLED));
    stalled.ThrottleReads(64 * 1024, 10);
    stalled.Send(f.mServer->GetHandle(), STALLED, cConfigManager::M_GET_FULL_CONFIG, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(f.mLogger.Contains("made no progress"), WAIT_MS);
    int chunks = 0;
    for (;;) {
        sFrame frame;
        QVERIFY(stalled.Next([](const sFrame& frame) { return frame.mDestination == STALLED; }, frame));
        if (frame.mMethod == M_REPLY_FAIL)
            break;
        QCOMPARE(int(frame.mMethod), int(M_REPLY_OK));
        QCOMPARE(int(Word(frame.mData, 0)), chunks++);
    }
    QVERIFY(chunks > 0 && chunks <= lastIndex);
    QVERIFY(!f.mLogger.Contains("owes its peer"));
    QCOMPARE(int(f.mNetwork.Network()->GetNumberOfConnections()), connections + 1);
    // The dropped reply holds up nothing behind it.
    reader.Send(f.mServer->GetHandle(), READER, cConfigManager::M_GET_FULL_CONFIG, QByteArray());
    sFrame first;
    QVERIFY(reader.Next([](const sFrame& frame) { return frame.mDestination == READER; }, first));
    QCOMPARE(first.mData.mid(4), file.left(cReplyWorkerThread::CHUNK_SIZE));
}

void tst_CCServer::aStalledReaderHoldsUpNoOtherReply()
{
    cServerFixture f;
    f.WriteConfig(LargeConfig());
    f.mServer->Worker()->SetStallTimeout(std::chrono::minutes(10));
    constexpr UWORD STALLED = 0x6002;
    cRawClient stalled;
    QVERIFY(f.ConnectRaw(stalled, STALLED));
    stalled.ThrottleReads(64 * 1024, 10);
    stalled.Send(f.mServer->GetHandle(), STALLED, cConfigManager::M_GET_FULL_CONFIG, QByteArray());
    // Its first chunk shows its reply under way; it reads no more.
    sFrame first;
    QVERIFY(stalled.Next([](const sFrame& frame) { return frame.mDestination == STALLED; }, first));

    f.Barrier(*f.mV, f.mB);
    f.Clear(*f.mV);
    f.Send(*f.mV, f.mB, cConfigManager::M_GET_RUNNER_CONFIG, DESKTOP_RUNNER);
    QVERIFY(f.WaitUntil([&] {
        for (const cTBNetMessage& m : f.Received(*f.mV))
            if (m.mMethod == M_REPLY_OK && m.GetLength() >= 4 && m.GetDataBufferUWORD(0) == m.GetDataBufferUWORD(2))
                return true;
        return false;
    }));
    const std::vector<cTBNetMessage> document = f.Received(*f.mV);
    QCOMPARE(int(document.size()), 1);
    QVERIFY(QByteArray(reinterpret_cast<const char*>(document.front().GetDataBuffer()) + 4,
                       document.front().GetLength() - 4)
                .contains("<Layout name=\"A\""));
}

// A connection whose reader is slow has MAX_WAITING_REPLIES requests
// waiting behind the document under way; the ones past them are refused at
// once, before that document is through, and the waiting ones are answered.
// Refusals with requests taken between them are one run, told once at its
// start and once with its count when it has been quiet a while.
void tst_CCServer::requestsPastTheWaitingBoundAreRefusedAtOnce()
{
    cServerFixture f;
    f.WriteConfig(LargeConfig());
    f.mServer->Worker()->SetStallTimeout(std::chrono::minutes(10));
    constexpr UWORD SLOW = 0x6002;
    const auto toSlow = [](const sFrame& frame) { return frame.mDestination == SLOW; };
    cRawClient slow;
    UWORD connection = 0;
    QVERIFY(f.ConnectRaw(slow, SLOW, &connection));
    sFrame frame;
    const int waiting = int(cReplyWorkerThread::MAX_WAITING_REPLIES);
    // The first document under way to a slow reader, the bound's worth
    // waiting behind it, and two refused.
    const auto pastTheBound = [&] {
        slow.ThrottleReads(64 * 1024, 10);
        slow.Send(f.mServer->GetHandle(), SLOW, cConfigManager::M_GET_FULL_CONFIG, QByteArray());
        QVERIFY(slow.Next(toSlow, frame));
        QCOMPARE(int(frame.mMethod), int(M_REPLY_OK));
        slow.Send(f.mServer->GetHandle(), SLOW, cConfigManager::M_GET_FULL_CONFIG, QByteArray(), waiting + 2);
        for (int refusals = 0; refusals < 2;) {
            QVERIFY(slow.Next(toSlow, frame));
            if (frame.mMethod == M_REPLY_FAIL)
                ++refusals;
            else
                QVERIFY(!IsLastChunk(frame));
        }
    };
    pastTheBound();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(f.mLogger.Contains("refused: 16 replies waiting"));

    // The waiting requests read a small file, put in place by a rename: the
    // document under way reads on from the one it opened.
    const QString small = f.mPath + ".new";
    {
        QFile file(small);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(GOOD_CONFIG) == GOOD_CONFIG.size());
    }
    QVERIFY(std::rename(QFile::encodeName(small).constData(), QFile::encodeName(f.mPath).constData()) == 0);
    const auto roundOfDocuments = [&] {
        for (int documents = 0; documents < 1 + waiting;) {
            QVERIFY2(slow.Next(toSlow, frame), qPrintable(QString("%1 documents").arg(documents)));
            QCOMPARE(int(frame.mMethod), int(M_REPLY_OK));
            if (IsLastChunk(frame))
                ++documents;
        }
    };
    slow.ThrottleReads(0, 0);
    roundOfDocuments();
    if (QTest::currentTestFailed())
        return;

    // A second round: taken, then refused past the bound again, with no
    // quiet time between.
    f.WriteConfig(LargeConfig());
    pastTheBound();
    if (QTest::currentTestFailed())
        return;
    const std::string from = "requests from connection " + std::to_string(connection);
    QCOMPARE(f.mLogger.Count(from + " refused: 16 replies waiting"), 1);
    QVERIFY(!f.mLogger.Contains(from + ": 2 refused"));
    f.Tick(cConfigManager::REPLY_REFUSALS_QUIET_TICKS - 1);
    QVERIFY(!f.mLogger.Contains(from + ": 4 refused"));
    f.Tick(1);
    QCOMPARE(f.mLogger.Count(from + ": 4 refused"), 1);
    slow.ThrottleReads(0, 0);
    roundOfDocuments();
}

void tst_CCServer::replyBehindOtherTraffic_data()
{
    QTest::addColumn<bool>("reading");
    QTest::newRow("reader takes the other traffic") << true;
    QTest::newRow("reader stopped") << false;
}

// Other traffic of the reader's connection (informs of a scene recall, say)
// keeps it owing most of its cap for several stall bounds, so the reply may
// queue nothing: it waits while the reader takes that traffic, then goes
// whole. A reader that takes nothing has it refused.
void tst_CCServer::replyBehindOtherTraffic()
{
    QFETCH(bool, reading);
    cServerFixture f;
    QByteArray file(256 * 1024, Qt::Uninitialized);
    for (int i = 0; i < file.size(); ++i)
        file[i] = char('a' + (i + i / 4099) % 26);
    f.WriteConfig(file);
    const int lastIndex = (file.size() - 1) / cReplyWorkerThread::CHUNK_SIZE;
    constexpr int STALL_MS = 1500;
    f.mServer->Worker()->SetStallTimeout(std::chrono::milliseconds(STALL_MS));
    constexpr UWORD READER = 0x6001;
    constexpr UWORD ELSEWHERE = 0x6FFF; // the other traffic's addressee at the reader
    const long long cap = cConnectionBaseQt::DEFAULT_MAX_PENDING_TRANSMIT_BYTES;

    // Its kernel takes bytes as the reader reads, a few at a time.
    cRawClient reader;
    reader.SetKernelReceiveBuffer(64 * 1024);
    UWORD connection = INVALID_CONNECTION;
    QVERIFY(f.ConnectRaw(reader, READER, &connection));
    const int connections = f.mNetwork.Network()->GetNumberOfConnections();
    reader.ThrottleReads(64 * 1024, 10);
    const auto owed = [&] {
        const std::optional<sTransmitBacklog> backlog = NetworkGetTransmitBacklog(connection);
        return backlog ? backlog->mOwed : 0;
    };
    // Tops the connection's debt up to 90 % of its cap: well below the cap,
    // at which the connection would be closed, and far above the half below
    // which the reply may queue a chunk.
    cTBNetMessage other(32000);
    other.mConnectionId = connection;
    other.mDestination = ELSEWHERE;
    other.mSource = f.mW->GetHandle();
    other.mMethod = PARAMETER_BASE;
    const auto topUp = [&] {
        while (owed() + other.GetLength() + 12 <= cap * 9 / 10)
            SyscallSendMessage(other);
    };
    // The kernel's buffers take what they hold first.
    QVERIFY(f.WaitUntil([&] {
        topUp();
        QThread::msleep(50);
        return owed() > cap * 3 / 4;
    }));
    reader.Send(f.mServer->GetHandle(), READER, cConfigManager::M_GET_FULL_CONFIG, QByteArray());

    std::vector<sFrame> replies;
    const auto toReader = [&](const sFrame& frame) {
        if (frame.mDestination == READER)
            replies.push_back(frame);
        return true;
    };
    if (reading) {
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 4 * STALL_MS) {
            sFrame frame;
            reader.Next(toReader, frame, 100);
            topUp();
        }
        // Held back all along, and not refused.
        QCOMPARE(int(replies.size()), 0);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(f.mLogger.Contains("made no progress"), WAIT_MS);
    }
    // The rest at full speed.
    reader.ThrottleReads(1024 * 1024, 1);
    const auto replyEnded = [&] {
        return !replies.empty() && (replies.back().mMethod == M_REPLY_FAIL || IsLastChunk(replies.back()));
    };
    QElapsedTimer draining;
    draining.start();
    while (!replyEnded() && draining.elapsed() < WAIT_MS) {
        sFrame frame;
        reader.Next(toReader, frame, 100);
    }
    QVERIFY(replyEnded());
    if (reading) {
        QVERIFY(!f.mLogger.Contains("made no progress"));
        QCOMPARE(int(replies.size()), lastIndex + 1);
        QByteArray received;
        for (int index = 0; index <= lastIndex; ++index) {
            QCOMPARE(int(replies[size_t(index)].mMethod), int(M_REPLY_OK));
            QCOMPARE(int(Word(replies[size_t(index)].mData, 0)), index);
            received += replies[size_t(index)].mData.mid(4);
        }
        QVERIFY(received == file);
    } else {
        QCOMPARE(int(replies.back().mMethod), int(M_REPLY_FAIL));
    }
    QVERIFY(!f.mLogger.Contains("owes its peer"));
    QCOMPARE(int(f.mNetwork.Network()->GetNumberOfConnections()), connections);
}

void tst_CCServer::repliesToAnEndedConnectionReachNoNewcomer()
{
    cServerFixture f;
    f.WriteConfig(LargeConfig());
    f.mServer->Worker()->SetStallTimeout(std::chrono::minutes(10));
    constexpr UWORD HOLDER = 0x6002;
    constexpr UWORD ENDED = 0x6003;
    constexpr UWORD NEWCOMER = 0x6004;
    auto connections = [&] { return int(f.mNetwork.Network()->GetNumberOfConnections()); };
    auto to = [](UWORD handle) { return [handle](const sFrame& frame) { return frame.mDestination == handle; }; };

    // A reader that stops after its first chunk holds a reply under way.
    auto holder = std::make_unique<cRawClient>();
    QVERIFY(f.ConnectRaw(*holder, HOLDER));
    holder->ThrottleReads(64 * 1024, 10);
    holder->Send(f.mServer->GetHandle(), HOLDER, cConfigManager::M_GET_FULL_CONFIG, QByteArray());
    sFrame first;
    QVERIFY(holder->Next(to(HOLDER), first));

    // A client asks for the whole file, which it does not read, and for its
    // runner document, and ends with both still owed.
    auto ended = std::make_unique<cRawClient>();
    UWORD endedConnection = INVALID_CONNECTION;
    QVERIFY(f.ConnectRaw(*ended, ENDED, &endedConnection));
    ended->ThrottleReads(64 * 1024, 10);
    ended->Send(f.mServer->GetHandle(), ENDED, cConfigManager::M_GET_FULL_CONFIG, QByteArray());
    ended->Send(f.mServer->GetHandle(), ENDED, cConfigManager::M_GET_RUNNER_CONFIG, DESKTOP_RUNNER);
    QVERIFY(f.WaitUntil([&] {
        return f.Locked<bool>([&] {
            for (const sRunnerInformItem& runner : f.mServer->Runners())
                if (runner.mHandle == ENDED)
                    return true;
            return false;
        });
    }));
    const int all = connections();
    ended.reset();
    QVERIFY(f.WaitUntil([&] { return connections() == all - 1; }));

    // The next client is given the ended connection's id; once the holder
    // ends too, nothing waits for anyone.
    cRawClient newcomer;
    UWORD newcomerConnection = INVALID_CONNECTION;
    QVERIFY(f.ConnectRaw(newcomer, NEWCOMER, &newcomerConnection));
    QCOMPARE(newcomerConnection, endedConnection);
    holder.reset();
    QVERIFY(f.WaitUntil([&] { return connections() == all - 1; }));

    // Its own document is all it receives.
    newcomer.Send(f.mServer->GetHandle(), NEWCOMER, cConfigManager::M_GET_RUNNER_CONFIG, DESKTOP_RUNNER);
    for (;;) {
        sFrame frame;
        QVERIFY(newcomer.Next([](const sFrame& frame) { return frame.mDestination != 0; }, frame));
        QVERIFY2(frame.mDestination == NEWCOMER,
                 qPrintable(QString("method %1 for handle %2 reached the newcomer")
                                .arg(frame.mMethod)
                                .arg(frame.mDestination, 0, 16)));
        if (IsLastChunk(frame))
            break;
    }
}

namespace
{
// Waits until the client has been handed `count` frames in all, keeping
// this thread's event loop running; false when none came for the bound (a
// sanitizer's build answers tens of thousands slowly, but steadily).
bool Take(cRawClient& client, const std::function<void(const sFrame&)>& seen, int& taken, int count)
{
    QElapsedTimer quiet;
    quiet.start();
    while (taken < count && quiet.elapsed() < WAIT_MS) {
        const int more = client.Discard(seen);
        taken += more;
        if (more > 0)
            quiet.restart();
        else if (taken < count)
            QTest::qWait(2);
    }
    return taken >= count;
}

// The payloads of 259 requests for prefix + n, n from first, padded with
// "/x..." to length bytes when length is longer.
QList<QByteArray> Paths(const QByteArray& prefix, int first, int count, int length = 0)
{
    QList<QByteArray> payloads;
    for (int n = first; n < first + count; ++n) {
        QByteArray path = prefix + QByteArray::number(n);
        if (length > path.size())
            path += '/' + QByteArray(length - path.size() - 1, 'x');
        payloads << PathRequest(quint32(n), path);
    }
    return payloads;
}
} // namespace

void tst_CCServer::rememberedPathsAreBounded_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("short paths: the count bound") << 0;
    QTest::newRow("longest paths: the byte bound") << int(cConfigManager::MAX_REMEMBERED_PATH_LENGTH);
}

// What a logged-in connection has remembered of request paths: what never
// resolves is answered and not remembered, a repeat replaces its entry,
// past the bounds a new path is refused, traced once a run and counted
// when the run ends, and other connections go on as before.
void tst_CCServer::rememberedPathsAreBounded()
{
    QFETCH(int, length);
    cServerFixture f;
    constexpr UWORD SOURCE = 0x6100;
    cRawClient client;
    UWORD connection = INVALID_CONNECTION;
    QVERIFY(f.ConnectRaw(client, SOURCE, &connection));
    const UWORD server = f.mServer->GetHandle();
    auto remembered = [&](UWORD on) { return int(f.Locked<size_t>([&] { return f.mServer->Remembered(on); })); };
    // Of the other connections (the fixture's, whose ids the server gives
    // them on its side).
    auto rememberedElsewhere = [&] {
        return int(f.Locked<size_t>([&] { return f.mServer->RememberedInAll() - f.mServer->Remembered(connection); }));
    };
    std::vector<sFrame> frames;
    int taken = 0;
    const auto keep = [&frames](const sFrame& frame) { frames.push_back(frame); };
    auto ask = [&](const QByteArray& path) {
        frames.clear();
        taken = 0;
        client.Send(server, SOURCE, cConfigManager::M_REQUEST_NAME_PARAM, PathRequest(1, path));
        return Take(client, keep, taken, 1) ? frames.back() : sFrame();
    };
    auto status = [](const sFrame& frame) {
        return frame.mMethod == cConfigManager::M_NAME_PARAM_ANSWER && frame.mData.size() >= 8
                   ? int(Word(frame.mData, 4))
                   : -1;
    };

    // Never resolving: answered as before, not remembered. Resolving later,
    // or now: remembered, a repeat once.
    QCOMPARE(status(ask("never/1")), 1);
    QCOMPARE(remembered(connection), 0);
    QCOMPARE(status(ask("later/1")), 1);
    QCOMPARE(status(ask("mix/0")), 0);
    QCOMPARE(status(ask("mix/0")), 0);
    QCOMPARE(remembered(connection), 2);

    // A path longer than the longest remembered is refused; the run of
    // refusals ends once they stop for a while.
    const std::string from = "request paths from connection " + std::to_string(connection);
    const QByteArray tooLong = "mix/" + QByteArray(int(cConfigManager::MAX_REMEMBERED_PATH_LENGTH) - 3, 'x');
    QCOMPARE(int(ask(tooLong).mMethod), int(M_REPLY_FAIL));
    QCOMPARE(int(ask(tooLong).mMethod), int(M_REPLY_FAIL));
    QCOMPARE(f.mLogger.Count(from + " refused: a path of 513 bytes"), 1);
    QCOMPARE(status(ask("mix/1")), 0);
    f.Tick(cConfigManager::PATH_REFUSALS_QUIET_TICKS - 1);
    QVERIFY(!f.mLogger.Contains(from + ": 2 refused"));
    f.Tick(1);
    QCOMPARE(f.mLogger.Count(from + ": 2 refused"), 1);
    QCOMPARE(remembered(connection), 3);

    // Up to the bound in one write, then 100 more: each of those refused,
    // the run traced once. The three paths so far hold 17 bytes.
    const int bound = length == 0 ? int(cConfigManager::MAX_REMEMBERED_PATHS)
                                  : 3 + int((cConfigManager::MAX_REMEMBERED_PATH_BYTES - 17) / size_t(length));
    QVERIFY(bound <= int(cConfigManager::MAX_REMEMBERED_PATHS));
    f.mLogger.Clear();
    const int room = bound - 3;
    int answers = 0, refusals = 0;
    const auto count = [&](const sFrame& frame) {
        if (frame.mMethod == cConfigManager::M_NAME_PARAM_ANSWER)
            ++answers;
        else if (frame.mMethod == M_REPLY_FAIL)
            ++refusals;
    };
    taken = 0;
    client.SendInTurn(server, SOURCE, cConfigManager::M_REQUEST_NAME_PARAM, Paths("mix/p", 0, room, length), room);
    QVERIFY(Take(client, count, taken, room));
    QCOMPARE(answers, room);
    QCOMPARE(remembered(connection), bound);
    client.SendInTurn(server, SOURCE, cConfigManager::M_REQUEST_NAME_PARAM, Paths("mix/q", 0, 100, length), 100);
    QVERIFY(Take(client, count, taken, room + 100));
    QCOMPARE(refusals, 100);
    QCOMPARE(remembered(connection), bound);
    QCOMPARE(f.mLogger.Count(from + " refused"), 1);
    // A repeat is no new path: answered, the bound as it was.
    QCOMPARE(status(ask("mix/0")), 0);
    QCOMPARE(remembered(connection), bound);
    const QByteArray another = Paths("mix/r", 0, 1, length).front().mid(4).chopped(1);
    QCOMPARE(int(ask(another).mMethod), int(M_REPLY_FAIL));
    QCOMPARE(f.mLogger.Count(from + " refused"), 1);
    f.Tick(cConfigManager::PATH_REFUSALS_QUIET_TICKS);
    QCOMPARE(f.mLogger.Count(from + ": 101 refused"), 1);

    // Another connection's paths are remembered as ever.
    QVERIFY(f.Login(*f.mV, f.mB, "Bob", "pass"));
    f.Clear(*f.mV);
    f.Send(*f.mV, f.mB, cConfigManager::M_REQUEST_NAME_PARAM, PathRequest(2, "mix/0"));
    QVERIFY(f.WaitFor(*f.mV, 1));
    QCOMPARE(int(f.Received(*f.mV).back().mMethod), int(cConfigManager::M_NAME_PARAM_ANSWER));
    QCOMPARE(rememberedElsewhere(), 1);

    // Room made by forgetting takes a new path.
    client.Send(server, SOURCE, cConfigManager::M_FORGET_NAME_PARAM, QByteArray("mix/1") + '\0');
    QCOMPARE(status(ask("mix/2")), 0);
    QCOMPARE(remembered(connection), bound);

    // Its end forgets all it remembered, and ends a run of refusals.
    QCOMPARE(int(ask(another).mMethod), int(M_REPLY_FAIL));
    client.Abort();
    QVERIFY(f.WaitUntil([&] { return remembered(connection) == 0; }));
    QCOMPARE(rememberedElsewhere(), 1);
    QCOMPARE(f.mLogger.Count(from + ": 1 refused"), 1);
}

// After a change of configuration each remembered path is resolved once,
// a slice at once and the rest a slice a tick, and told when its answer
// differs from the one last told. A change while a walk is under way goes
// on from where it stands, under the newest configuration.
void tst_CCServer::mappingChangesAreToldInSlices()
{
    cServerFixture f;
    constexpr UWORD SOURCE = 0x6200;
    constexpr int SLICE = int(cConfigManager::PATHS_RESOLVED_PER_SLICE);
    constexpr int MOVES = 2 * SLICE + 100;
    constexpr int STAYS = 10;
    cRawClient client;
    UWORD connection = INVALID_CONNECTION;
    QVERIFY(f.ConnectRaw(client, SOURCE, &connection));
    const UWORD server = f.mServer->GetHandle();
    int taken = 0;
    client.SendInTurn(server, SOURCE, cConfigManager::M_REQUEST_NAME_PARAM, Paths("moves/", 0, MOVES), MOVES);
    client.SendInTurn(server, SOURCE, cConfigManager::M_REQUEST_NAME_PARAM, Paths("stays/", 0, STAYS), STAYS);
    QVERIFY(Take(client, {}, taken, MOVES + STAYS));
    QCOMPARE(int(f.Locked<size_t>([&] { return f.mServer->Remembered(connection); })), MOVES + STAYS);

    // What the client is told: path to the parameter of its last change.
    std::map<QByteArray, int> told;
    int changes = 0;
    const auto change = [&](const sFrame& frame) {
        if (frame.mMethod != cConfigManager::M_NAME_PARAM_CHANGE)
            return;
        ++changes;
        const QByteArray path = frame.mData.left(frame.mData.indexOf('\0'));
        const int at = path.size() + 1 + 4 + 6; // status, count, "Mixer\0"
        told[path] = frame.mData.size() >= at + 2 ? Word(frame.mData, at) : -1;
    };
    auto resolved = [&] { return int(f.Locked<size_t>([&] { return f.mServer->mResolved.size(); })); };
    // A barrier on the connection: everything sent before its answer has
    // been taken.
    auto settle = [&] {
        const int before = changes;
        taken = 0;
        client.Send(server, SOURCE, cConfigManager::M_REQUEST_NAME_PARAM, PathRequest(9, "never/barrier"));
        int answers = 0;
        const auto seen = [&](const sFrame& frame) {
            change(frame);
            if (frame.mMethod == cConfigManager::M_NAME_PARAM_ANSWER)
                ++answers;
        };
        QElapsedTimer timer;
        timer.start();
        while (answers == 0 && timer.elapsed() < WAIT_MS) {
            client.Discard(seen);
            QTest::qWait(2);
        }
        return changes - before;
    };
    const int base = resolved();

    {
        cSyscallPollLocker lock;
        f.mServer->mMoved = 1;
        f.mServer->Changed();
    }
    QCOMPARE(settle(), SLICE);
    QCOMPARE(resolved() - base, SLICE + 1); // and the barrier
    // A second change mid-walk: no slice at once, the walk goes on.
    {
        cSyscallPollLocker lock;
        f.mServer->mMoved = 2;
        f.mServer->Changed();
    }
    QCOMPARE(settle(), 0);
    f.Tick(1);
    QCOMPARE(settle(), SLICE);
    f.Tick(10);
    settle();
    // Every path resolved once under the first change's slice and once
    // under the second change, and every one that moved told its last
    // mapping; the others told nothing.
    QCOMPARE(resolved() - base, SLICE + MOVES + STAYS + 4);
    QCOMPARE(changes, SLICE + MOVES);
    QCOMPARE(int(told.size()), MOVES);
    QVERIFY(std::all_of(told.begin(), told.end(), [](const auto& entry) {
        return entry.first.startsWith("moves/") && entry.second == 0x1002;
    }));
    // Nothing more to do on ticks.
    f.Tick(5);
    QCOMPARE(resolved() - base, SLICE + MOVES + STAYS + 4);
}

ZRM_TEST_MAIN(tst_CCServer)

} // namespace ZRM_TOPIC

#include "tst_ccserver.moc"
