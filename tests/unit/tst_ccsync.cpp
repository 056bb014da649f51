// The custom-controller configuration sync client between a local server in
// this process and the remote server of a `zrm-host serve` child reached on
// loopback (two servers cannot share their object name in one registry).
// Both Admin profiles carry passwords; the client gets the two login hashes
// as its creator would, and they never reach a log.
#include "TBNetTestSupport.h"
#include "cEncryption.h"
#include "cFileLocations.h"
#include "cNetworkConnection.h"
#include "midi/cConfigManagerTamarind.h"
#include "midi/cSyncClient.h"
#include "system/cUserProfileManager.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>

namespace ZRM_TOPIC
{

using namespace CustomController;

namespace
{
constexpr int WAIT_MS = 60000;
const char* const SERVER = "Custom Controller Config Manager";
const char* const REMOTE_SERVER = "127.0.0.1/Custom Controller Config Manager";

// The server's sync-client list, through a member pointer named in a
// derived class (never instantiated).
struct sPeek : cConfigManagerTamarind {
    static size_t SyncClients(const cConfigManagerTamarind& server)
    {
        return (server.*(&sPeek::mSyncClientInformList)).size();
    }
};

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray Chunk(int index, int last, const QByteArray& bytes)
{
    QByteArray payload;
    payload.append(char(index >> 8)).append(char(index)).append(char(last >> 8)).append(char(last));
    return payload + bytes;
}

// A configuration of three chunks, well-formed.
QByteArray LargeConfig()
{
    return "<?xml version=\"1.0\"?>\n<CustomControllerConfig>\n  <Layouts/>\n  <Resources>\n"
           "    <Resource id=\"1\" data=\""
           + QByteArray(70000, 'A') + "\"/>\n  </Resources>\n</CustomControllerConfig>\n";
}

const QByteArray SMALL_CONFIG = "<?xml version=\"1.0\"?>\n<CustomControllerConfig>\n  <Layouts/>\n"
                                "</CustomControllerConfig>\n";

class cSyncFixture
{
public:
    cSyncFixture()
        : mLocalValue(cEncryption::EncryptPasswordText("local secret"))
        , mRemoteValue(cEncryption::EncryptPasswordText("remote secret"))
    {
        QVERIFY(mLocalData.isValid() && mChildData.isValid());
        // The child's Admin profile and configuration file, where the child
        // will look for them.
        cFileLocations::SetUnitDataRoot(mChildData.path());
        mChildConfigPath = cFileLocations::CustomControllerConfigPath();
        cUserProfile admin;
        admin.CreateAdminProfile();
        admin.mPasswordValue = mRemoteValue;
        const QString adminPath = cUserProfileManager::GetUserProfileFilePath(0);
        QDir().mkpath(QFileInfo(adminPath).absolutePath());
        QVERIFY(cUserProfileManager::WriteUserProfile(adminPath, admin));
        cFileLocations::SetUnitDataRoot(mLocalData.path());
        mLocalConfigPath = cFileLocations::CustomControllerConfigPath();
        // The unit's data folder exists wherever a unit runs.
        QDir().mkpath(cFileLocations::DataDirectory());

        mChild.setProcessChannelMode(QProcess::MergedChannels);
        // The host child is not under test here: under the race checker it
        // reports what it finds without stopping, so the copy can go on.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (environment.contains("TSAN_OPTIONS"))
            environment.insert("TSAN_OPTIONS", environment.value("TSAN_OPTIONS") + ":halt_on_error=0:exitcode=0");
        mChild.setProcessEnvironment(environment);
        mChild.start(ZRM_HOST_PROGRAM, {"serve", "--port", "0", "--data", mChildData.path()});
        QElapsedTimer timer;
        timer.start();
        while (mPort == 0 && timer.elapsed() < WAIT_MS && mChild.state() != QProcess::NotRunning) {
            mChild.waitForReadyRead(100);
            mChildOutput += mChild.readAll();
            for (const QByteArray& line : mChildOutput.split('\n'))
                if (line.startsWith("READY\t"))
                    mPort = quint16(line.mid(6).trimmed().toUInt());
        }
        QVERIFY2(mPort != 0, mChildOutput.right(2000).constData());

        mRuntime.reset(new cRuntimeScope);
        mNetwork.reset(new cNetworkScope(*mRuntime));
        mNetwork->Network()->SetTCPPort(mPort);
        {
            cSyscallPollLocker lock;
            mProfiles.reset(new cUserProfileManager(false));
            cUserProfile localAdmin = mProfiles->GetUserProfile(0);
            localAdmin.mPasswordValue = mLocalValue;
            mProfiles->SetUserProfile(localAdmin, 0);
            cMixerConfiguration configuration;
            // No scene manager here: its links are tried again every half
            // second, which floods nothing.
            mServer.reset(new cConfigManagerTamarind(mProfiles.get(), nullptr, configuration));
            mUploader.reset(new cProbeObject("CC Remote Uploader", 0));
        }
        mRuntime->Start();
        mLocalHash = cSyncClient::GetHashedString(QString::number(mLocalValue));
        mRemoteHash = cSyncClient::GetHashedString(QString::number(mRemoteValue));
    }
    ~cSyncFixture()
    {
        if (mRuntime) {
            mRuntime->Stop();
            cSyscallPollLocker lock;
            mClient.reset();
            mUploader.reset();
            mServer.reset();
            mProfiles.reset();
        }
        mNetwork.reset();
        mRuntime.reset();
        if (mChild.state() != QProcess::NotRunning) {
            mChild.kill();
            mChild.waitForFinished(WAIT_MS);
        }
    }

    void Start(const char* local, const char* remote, const std::string& localHash, const std::string& remoteHash,
               bool sourceIsRemote)
    {
        {
            cSyscallPollLocker lock;
            mClient.reset(new cSyncClient("CC Sync Client", local, remote, localHash, remoteHash, sourceIsRemote));
            mClient->SetRequestTimeout(mRequestTimeout);
        }
        QObject::connect(mClient.get(), &cSyncClient::SyncSuccessful, &mContext, [this] { mEvents << "ok"; },
                         Qt::QueuedConnection);
        QObject::connect(mClient.get(), &cSyncClient::SyncFailed, &mContext,
                         [this](const QString& reason) { mEvents << "fail:" + reason; }, Qt::QueuedConnection);
        QObject::connect(mClient.get(), &cSyncClient::SyncProgress, &mContext,
                         [this](float fraction) { mEvents << "progress:" + QString::number(double(fraction), 'f', 3); },
                         Qt::QueuedConnection);
        cSyscallPollLocker lock;
        QVERIFY(!mClient->Start());
    }
    void Start(bool sourceIsRemote) { Start(SERVER, REMOTE_SERVER, mLocalHash, mRemoteHash, sourceIsRemote); }

    // Waits until the events end with `last`, then takes them.
    QStringList EventsUpTo(const QString& last)
    {
        QElapsedTimer timer;
        timer.start();
        while (!(mEvents.size() > 0 && mEvents.back().startsWith(last)) && timer.elapsed() < WAIT_MS)
            QTest::qWait(5);
        const QStringList events = mEvents;
        mEvents.clear();
        return events;
    }
    UWORD RemoteConnection() { return mNetwork->Network()->GetConnectionIDFromHostName("127.0.0.1"); }

    // The remote server's handle, as the registry at the other end of the
    // remote server's connection gives it.
    UWORD RemoteServerHandle()
    {
        cProbeObject& probe = *mUploader;
        {
            cSyscallPollLocker lock;
            const QByteArray path = QByteArray(SERVER) + '\0';
            cTBNetMessage message{UWORD(path.size())};
            std::memcpy(message.GetDataBuffer(), path.constData(), size_t(path.size()));
            message.mConnectionId = RemoteConnection();
            message.mDestination = REGISTRY_HANDLE;
            message.mSource = probe.GetHandle();
            message.mMethod = M_REG_FIND_OBJECT;
            probe.mReceived.clear();
            SyscallSendMessage(message);
        }
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < WAIT_MS) {
            {
                cSyscallPollLocker lock;
                if (!probe.mReceived.empty())
                    return probe.mReceived.front().mMethod == M_REPLY_OK && probe.mReceived.front().HasBytes(0, 2)
                               ? probe.mReceived.front().GetDataBufferUWORD(0)
                               : INVALID_HANDLE;
            }
            QTest::qWait(5);
        }
        return INVALID_HANDLE;
    }

    // The connection and handle of the remote or the local server.
    std::pair<UWORD, UWORD> ServerAt(bool remote)
    {
        return remote ? std::make_pair(RemoteConnection(), RemoteServerHandle())
                      : std::make_pair(LOCAL_CONNECTION, mServer->GetHandle());
    }

    // Hands the client a message as from connection and source; the caller
    // holds the dispatch lock.
    void ToClient(UWORD connection, UWORD source, UWORD method, const QByteArray& payload = QByteArray())
    {
        cTBNetMessage message{UWORD(payload.size())};
        if (!payload.isEmpty()) // an empty message has no buffer
            std::memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        message.mConnectionId = connection;
        message.mDestination = mClient->GetHandle();
        message.mSource = source;
        message.mMethod = method;
        mClient->EntrypointMessage(message);
    }

    // Sets the password of the local server's Admin profile.
    void SetLocalPassword(ULONG value)
    {
        cSyscallPollLocker lock;
        cUserProfile admin = mProfiles->GetUserProfile(0);
        admin.mPasswordValue = value;
        mProfiles->SetUserProfile(admin, 0);
    }

    // The local server reports an update to the client, as after an upload.
    void ReportLocalUpdate()
    {
        cSyscallPollLocker lock;
        cTBNetMessage updated(0);
        updated.mConnectionId = LOCAL_CONNECTION;
        updated.mDestination = mClient->GetHandle();
        updated.mSource = mServer->GetHandle();
        updated.mMethod = cConfigManager::M_CONFIG_UPDATED;
        mClient->EntrypointMessage(updated);
    }

    // Waits until the local server has answered what this process asked of
    // it so far and the signals sent meanwhile are in mEvents: its answers
    // on connection 0 go in the order they were asked for, so the answer to
    // a full-configuration request of the uploader's comes after them all.
    void AwaitLocalAnswers()
    {
        cProbeObject& probe = *mUploader;
        auto ask = [&](UWORD method, const QByteArray& payload) {
            cSyscallPollLocker lock;
            cTBNetMessage message{UWORD(payload.size())};
            if (!payload.isEmpty()) // an empty message has no buffer
                std::memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
            message.mConnectionId = LOCAL_CONNECTION;
            message.mDestination = mServer->GetHandle();
            message.mSource = probe.GetHandle();
            message.mMethod = method;
            probe.mReceived.clear();
            SyscallSendMessage(message);
        };
        auto answered = [&](bool chunk) {
            cSyscallPollLocker lock;
            for (const cTBNetMessage& message : probe.mReceived)
                if (message.mMethod == M_REPLY_OK
                    && (!chunk
                        || (message.HasBytes(0, 4) && message.GetDataBufferUWORD(0) == message.GetDataBufferUWORD(2))))
                    return true;
            return false;
        };
        ask(cConfigManager::M_AUTHENTICATE,
            cConfigManager::LoginHash("Admin") + '\0' + QByteArray::fromStdString(mLocalHash) + '\0');
        QTRY_VERIFY_WITH_TIMEOUT(answered(false), WAIT_MS);
        ask(cConfigManager::M_GET_FULL_CONFIG, QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(answered(true), WAIT_MS);
        QCoreApplication::processEvents();
    }

    // No hash, and no password value's text, in this process's log or in
    // anything the child printed.
    void CheckNoSecrets()
    {
        mChildOutput += mChild.readAll();
        QByteArray logged = mChildOutput;
        for (const auto& record : mLogger.Records())
            logged += QByteArray::fromStdString(record.mText) + '\n';
        for (const std::string& secret :
             {mLocalHash, mRemoteHash, std::to_string(mLocalValue), std::to_string(mRemoteValue)})
            QVERIFY2(!logged.contains(QByteArray::fromStdString(secret)), secret.c_str());
    }

    const ULONG mLocalValue;
    const ULONG mRemoteValue;
    std::string mLocalHash;
    std::string mRemoteHash;
    cRecordingLogger mLogger;
    QTemporaryDir mLocalData;
    QTemporaryDir mChildData;
    QString mLocalConfigPath;
    QString mChildConfigPath;
    QProcess mChild;
    QByteArray mChildOutput;
    quint16 mPort = 0;
    std::unique_ptr<cRuntimeScope> mRuntime;
    std::unique_ptr<cNetworkScope> mNetwork;
    std::unique_ptr<cUserProfileManager> mProfiles;
    std::unique_ptr<cConfigManagerTamarind> mServer;
    std::unique_ptr<cProbeObject> mUploader;
    std::unique_ptr<cSyncClient> mClient;
    std::chrono::milliseconds mRequestTimeout = cSyncClient::REQUEST_TIMEOUT;
    QObject mContext;
    QStringList mEvents;
};
} // namespace

class tst_CCSync : public QObject
{
    Q_OBJECT
private slots:
    void missingServers_data();
    void missingServers();
    void refusedLogins_data();
    void refusedLogins();
    void emptySourceIsCopied();
    void threeChunkCopy();
    void destinationRefusesTheCopy();
    void connectionEndAfterACopy();
    void connectionEndDuringACopy_data();
    void connectionEndDuringACopy();
    void updatesOfEitherServerStartACopy();
    void connectionEndDuringTheRemoteLogin();
    void updateWithoutTheRemoteServer();
    void lateChunksAfterAnotherStart();
    void unansweredLoginIsGivenUp();
    void anotherServerObjectClearsTheRequest_data();
    void anotherServerObjectClearsTheRequest();
    void statusComesFromTheDestinationOnly_data();
    void statusComesFromTheDestinationOnly();
};

void tst_CCSync::missingServers_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("reason");
    QTest::newRow("local") << "No Such Config Manager" << REMOTE_SERVER << "Failed to find local config manager";
    QTest::newRow("remote") << SERVER << "127.0.0.1/No Such Config Manager" << "Failed to find remote config manager";
}

void tst_CCSync::missingServers()
{
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QFETCH(QString, reason);
    cSyncFixture f;
    f.Start(qPrintable(local), qPrintable(remote), f.mLocalHash, f.mRemoteHash, true);
    QCOMPARE(f.EventsUpTo("fail"), QStringList{"fail:" + reason});
}

void tst_CCSync::refusedLogins_data()
{
    QTest::addColumn<bool>("localRefused");
    QTest::newRow("local") << true;
    QTest::newRow("remote") << false;
}

void tst_CCSync::refusedLogins()
{
    QFETCH(bool, localRefused);
    cSyncFixture f;
    // The hash of the password as typed is not what the servers take.
    const std::string typed = cSyncClient::GetHashedString(localRefused ? "local secret" : "remote secret");
    f.Start(SERVER, REMOTE_SERVER, localRefused ? typed : f.mLocalHash, localRefused ? f.mRemoteHash : typed, true);
    QCOMPARE(f.EventsUpTo("fail"), QStringList{"fail:Authentication failed during config sync"});
    // Registered only where the login was accepted.
    cSyscallPollLocker lock;
    QCOMPARE(int(sPeek::SyncClients(*f.mServer)), localRefused ? 0 : 1);
    f.CheckNoSecrets();
}

void tst_CCSync::emptySourceIsCopied()
{
    cSyncFixture f;
    WriteFile(f.mLocalConfigPath, SMALL_CONFIG);
    QVERIFY(!QFile::exists(f.mChildConfigPath));
    f.Start(true);
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:1.000", "ok"}));
    QCOMPARE(ReadFile(f.mLocalConfigPath), QByteArray());
    cSyscallPollLocker lock;
    QCOMPARE(int(sPeek::SyncClients(*f.mServer)), 1);
    f.CheckNoSecrets();
}

void tst_CCSync::threeChunkCopy()
{
    cSyncFixture f;
    WriteFile(f.mLocalConfigPath, LargeConfig());
    f.Start(false);
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:0.333", "progress:0.667", "progress:1.000", "ok"}));
    QCOMPARE(ReadFile(f.mChildConfigPath), LargeConfig());
    f.CheckNoSecrets();
}

void tst_CCSync::destinationRefusesTheCopy()
{
    cSyncFixture f;
    WriteFile(f.mLocalConfigPath, "<CustomControllerConfig><Layouts></CustomControllerConfig>");
    f.Start(false);
    QCOMPARE(f.EventsUpTo("fail"), (QStringList{"progress:1.000", "fail:Config manager failed to store config"}));
    QVERIFY(!QFile::exists(f.mChildConfigPath));
}

void tst_CCSync::connectionEndAfterACopy()
{
    cSyncFixture f;
    f.Start(true);
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:1.000", "ok"}));
    // After a finished copy the end of the connection says nothing.
    const UWORD remote = f.RemoteConnection();
    QVERIFY(remote != INVALID_CONNECTION);
    f.mNetwork->Network()->DisconnectConnectionID(remote);
    QTRY_VERIFY_WITH_TIMEOUT(f.RemoteConnection() == INVALID_CONNECTION, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(f.mNetwork->Network()->GetNumberOfConnections() == 0, WAIT_MS);
    {
        cSyscallPollLocker lock;
        QVERIFY(!f.mClient->IsSyncing());
    }
    QCoreApplication::processEvents();
    QCOMPARE(f.mEvents, QStringList{});
    // A copy asked for now has nowhere to go: it fails at once, and nothing
    // of the local answer follows.
    f.ReportLocalUpdate();
    {
        cSyscallPollLocker lock;
        QVERIFY(!f.mClient->IsSyncing());
    }
    f.AwaitLocalAnswers();
    QCOMPARE(f.mEvents, QStringList{"fail:Connection failed during config sync"});
}

void tst_CCSync::connectionEndDuringACopy_data()
{
    QTest::addColumn<bool>("copysOwn");
    QTest::newRow("the copy's connection") << true;
    QTest::newRow("another connection") << false;
}

void tst_CCSync::connectionEndDuringACopy()
{
    QFETCH(bool, copysOwn);
    cSyncFixture f;
    WriteFile(f.mLocalConfigPath, LargeConfig());
    f.Start(true);
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:1.000", "ok"}));
    const char* const host = copysOwn ? "127.0.0.1" : "127.0.0.2";
    const UWORD ending = copysOwn ? f.RemoteConnection() : f.mNetwork->Network()->OutgoingRemoteConnection(host);
    QVERIFY(ending != INVALID_CONNECTION);
    {
        // The local server reports an update: a copy to the remote side
        // starts, and the connection ends while the copy's request waits for
        // this lock, so the local server answers only after the end.
        cSyscallPollLocker lock;
        f.ReportLocalUpdate();
        QVERIFY(f.mClient->IsSyncing());
        f.mNetwork->Network()->DisconnectConnectionID(ending);
        QTRY_VERIFY_WITH_TIMEOUT(f.mNetwork->Network()->GetConnectionIDFromHostName(host) == INVALID_CONNECTION,
                                 WAIT_MS);
        QCOMPARE(f.mClient->IsSyncing(), !copysOwn);
    }
    if (copysOwn) {
        // The failure is the last word: the local answer that comes after
        // it is not forwarded to the ended connection's id.
        f.AwaitLocalAnswers();
        QCOMPARE(f.mEvents, QStringList{"fail:Connection failed during config sync"});
    } else {
        QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:1.000", "ok"}));
        QCOMPARE(ReadFile(f.mChildConfigPath), QByteArray());
    }
}

void tst_CCSync::updatesOfEitherServerStartACopy()
{
    cSyncFixture f;
    f.Start(false);
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:1.000", "ok"}));

    // An upload to the remote server over a connection of its own.
    const UWORD other = f.mNetwork->Network()->OutgoingRemoteConnection("127.0.0.2");
    QVERIFY(other != INVALID_CONNECTION);
    cProbeObject& uploader = *f.mUploader;
    auto sendToRemote = [&](UWORD destination, UWORD method, const QByteArray& payload) {
        cTBNetMessage message{UWORD(payload.size())};
        std::memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        message.mConnectionId = other;
        message.mDestination = destination;
        message.mSource = uploader.GetHandle();
        message.mMethod = method;
        SyscallSendMessage(message);
    };
    auto lastReceived = [&](size_t count) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            {
                cSyscallPollLocker lock;
                if (uploader.mReceived.size() >= count)
                    return uploader.mReceived[count - 1];
            }
            if (timer.elapsed() > WAIT_MS)
                return cTBNetMessage();
            QTest::qWait(5);
        }
    };
    sendToRemote(REGISTRY_HANDLE, M_REG_FIND_OBJECT, QByteArray(SERVER) + '\0');
    const cTBNetMessage found = lastReceived(1);
    QCOMPARE(int(found.mMethod), int(M_REPLY_OK));
    QVERIFY(found.HasBytes(0, 2));
    const UWORD remoteServer = found.GetDataBufferUWORD(0);
    sendToRemote(remoteServer, cConfigManager::M_AUTHENTICATE,
                 cConfigManager::LoginHash("Admin") + '\0' + QByteArray::fromStdString(f.mRemoteHash) + '\0');
    QCOMPARE(int(lastReceived(2).mMethod), int(M_REPLY_OK));
    sendToRemote(remoteServer, cConfigManager::M_STORE_CONFIG, Chunk(0, 0, SMALL_CONFIG));
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:1.000", "ok"}));
    QCOMPARE(ReadFile(f.mLocalConfigPath), SMALL_CONFIG);

    // An upload to the local server from a sender on another connection:
    // the copy now goes the other way.
    const QByteArray large = LargeConfig();
    {
        cSyscallPollLocker lock;
        auto deliver = [&](UWORD method, const QByteArray& payload) {
            cTBNetMessage message{UWORD(payload.size())};
            std::memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
            message.mConnectionId = 77; // answers to it go nowhere
            message.mDestination = f.mServer->GetHandle();
            message.mSource = 0x0400;
            message.mMethod = method;
            f.mServer->EntrypointMessage(message);
        };
        deliver(cConfigManager::M_AUTHENTICATE,
                cConfigManager::LoginHash("Admin") + '\0' + QByteArray::fromStdString(f.mLocalHash) + '\0');
        deliver(cConfigManager::M_STORE_CONFIG, Chunk(0, 1, large.left(32000)));
        deliver(cConfigManager::M_STORE_CONFIG, Chunk(1, 1, large.mid(32000)));
    }
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:0.333", "progress:0.667", "progress:1.000", "ok"}));
    QCOMPARE(ReadFile(f.mChildConfigPath), large);
    f.CheckNoSecrets();
}

void tst_CCSync::connectionEndDuringTheRemoteLogin()
{
    cSyncFixture f;
    f.Start(true);
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:1.000", "ok"}));
    const UWORD remote = f.RemoteConnection();
    QVERIFY(remote != INVALID_CONNECTION);
    const UWORD server = f.RemoteServerHandle();
    QVERIFY(server != INVALID_HANDLE);
    {
        // The look-up of a new start finds the remote server, and its
        // connection ends while the login's answer waits for this lock.
        cSyscallPollLocker lock;
        f.mClient->FoundObject(REMOTE_SERVER, remote, server);
        f.mNetwork->Network()->DisconnectConnectionID(remote);
        QTRY_VERIFY_WITH_TIMEOUT(f.RemoteConnection() == INVALID_CONNECTION, WAIT_MS);
    }
    f.AwaitLocalAnswers();
    QCOMPARE(f.mEvents, QStringList{"fail:Connection failed during config sync"});
    f.mEvents.clear();
    // Start finds the remote server again.
    {
        cSyscallPollLocker lock;
        QVERIFY(!f.mClient->Start());
    }
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:1.000", "ok"}));
}

void tst_CCSync::updateWithoutTheRemoteServer()
{
    cSyncFixture f;
    f.Start(SERVER, "127.0.0.1/No Such Config Manager", f.mLocalHash, f.mRemoteHash, false);
    QCOMPARE(f.EventsUpTo("fail"), QStringList{"fail:Failed to find remote config manager"});
    // Logged in and registered with the local server only: its update has
    // no copy to start, and nothing of its answer follows.
    f.ReportLocalUpdate();
    {
        cSyscallPollLocker lock;
        QVERIFY(!f.mClient->IsSyncing());
    }
    f.AwaitLocalAnswers();
    QCOMPARE(f.mEvents, QStringList{"fail:Connection failed during config sync"});
}

void tst_CCSync::lateChunksAfterAnotherStart()
{
    cSyncFixture f;
    WriteFile(f.mLocalConfigPath, LargeConfig());
    f.Start(false);
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:0.333", "progress:0.667", "progress:1.000", "ok"}));
    const UWORD remote = f.RemoteConnection();
    QVERIFY(remote != INVALID_CONNECTION);
    // The next login to the local server is refused: a yes from it can only
    // be another request's answer.
    const ULONG changed = cEncryption::EncryptPasswordText("changed secret");
    {
        // A copy from the local side starts, and the remote server's
        // connection ends before the local server has answered: the answer
        // (three chunks) is abandoned. The look-up of a new start finds the
        // local server while the answer is still to come, and a chunk of it
        // arrives first.
        cSyscallPollLocker lock;
        f.ReportLocalUpdate();
        f.mNetwork->Network()->DisconnectConnectionID(remote);
        QTRY_VERIFY_WITH_TIMEOUT(f.RemoteConnection() == INVALID_CONNECTION, WAIT_MS);
        f.SetLocalPassword(changed);
        f.mClient->FoundObject(SERVER, LOCAL_CONNECTION, f.mServer->GetHandle());
        cTBNetMessage late{4};
        late.SetDataBufferUWORD(0, 0);
        late.SetDataBufferUWORD(2, 2);
        late.mConnectionId = LOCAL_CONNECTION;
        late.mDestination = f.mClient->GetHandle();
        late.mSource = f.mServer->GetHandle();
        late.mMethod = M_REPLY_OK;
        f.mClient->EntrypointMessage(late);
    }
    QCOMPARE(f.EventsUpTo("fail:Authentication"), (QStringList{"fail:Connection failed during config sync",
                                                               "fail:Authentication failed during config sync"}));
    f.SetLocalPassword(f.mLocalValue);
    f.AwaitLocalAnswers();
    QCOMPARE(f.mEvents, QStringList{});
}

void tst_CCSync::unansweredLoginIsGivenUp()
{
    cSyncFixture f;
    std::unique_ptr<cProbeObject> silent;
    {
        cSyscallPollLocker lock;
        silent.reset(new cProbeObject("CC Silent Server", 0)); // answers nothing
    }
    auto logins = [&] {
        cSyscallPollLocker lock;
        return int(std::count_if(silent->mReceived.begin(), silent->mReceived.end(), [](const cTBNetMessage& m) {
            return m.mMethod == cConfigManager::M_AUTHENTICATE;
        }));
    };
    f.mRequestTimeout = std::chrono::milliseconds(300);
    f.Start("CC Silent Server", REMOTE_SERVER, f.mLocalHash, f.mRemoteHash, true);
    QCOMPARE(f.EventsUpTo("fail"), QStringList{"fail:Connection failed during config sync"});
    QCOMPARE(logins(), 1);
    // A new start logs in afresh.
    {
        cSyscallPollLocker lock;
        QVERIFY(!f.mClient->Start());
    }
    QTRY_COMPARE_WITH_TIMEOUT(logins(), 2, WAIT_MS);
    QCOMPARE(f.EventsUpTo("fail"), QStringList{"fail:Connection failed during config sync"});
    cSyscallPollLocker lock;
    silent.reset();
}

void tst_CCSync::anotherServerObjectClearsTheRequest_data()
{
    QTest::addColumn<bool>("remote");
    QTest::newRow("local") << false;
    QTest::newRow("remote") << true;
}

void tst_CCSync::anotherServerObjectClearsTheRequest()
{
    QFETCH(bool, remote);
    cSyncFixture f;
    f.Start(true);
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:1.000", "ok"}));
    const auto [connection, server] = f.ServerAt(remote);
    QVERIFY(connection != INVALID_CONNECTION && server != INVALID_HANDLE);
    {
        // A look-up finds an object that never answers its login, then the
        // server: the login waiting on the first is not waited for.
        cSyscallPollLocker lock;
        f.mClient->FoundObject(remote ? REMOTE_SERVER : SERVER, connection, 59999);
        f.mClient->FoundObject(remote ? REMOTE_SERVER : SERVER, connection, server);
    }
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:1.000", "ok"}));
}

void tst_CCSync::statusComesFromTheDestinationOnly_data()
{
    QTest::addColumn<bool>("sourceIsRemote");
    QTest::newRow("copy to the remote server") << false;
    QTest::newRow("copy from the remote server") << true;
}

void tst_CCSync::statusComesFromTheDestinationOnly()
{
    QFETCH(bool, sourceIsRemote);
    cSyncFixture f;
    WriteFile(f.mLocalConfigPath, SMALL_CONFIG);
    f.Start(false);
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:1.000", "ok"}));
    const auto [connection, server] = f.ServerAt(sourceIsRemote);
    QVERIFY(connection != INVALID_CONNECTION && server != INVALID_HANDLE);
    {
        // The source reports an update, and a refusal from it comes before
        // the copy's first chunk: it answers no upload of this copy.
        cSyscallPollLocker lock;
        f.ToClient(connection, server, cConfigManager::M_CONFIG_UPDATED);
        QVERIFY(f.mClient->IsSyncing());
        f.ToClient(connection, server, cConfigManager::M_UPLOAD_STATUS, QByteArray("\0\1", 2));
        QVERIFY(f.mClient->IsSyncing());
    }
    QCOMPARE(f.EventsUpTo("ok"), (QStringList{"progress:1.000", "ok"}));
    QCOMPARE(ReadFile(f.mChildConfigPath), SMALL_CONFIG);
    QCOMPARE(ReadFile(f.mLocalConfigPath), SMALL_CONFIG);
}

ZRM_TEST_MAIN(tst_CCSync)

} // namespace ZRM_TOPIC

#include "tst_ccsync.moc"
