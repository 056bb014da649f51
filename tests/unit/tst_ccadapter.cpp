// The unit's custom-controller server in the in-process unit: runner
// doubles on loopback TBNet connections to a server of this process bound
// to a free port log in as the unit's user profiles and subscribe to
// request paths; mixer-configuration changes push fresh answers; the scene
// manager's recall and header parameters reach the server; and "Custom
// Controller Scene Names" publishes scene names.
#include "TBNetTestSupport.h"
#include "cEncryption.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "cTBNetTCPServer.h"
#include "cScene.h"
#include "scenes/cUnitSceneManager.h"
#include "audio/cMixerConfigurationNonVolatile.h"
#include "midi/cConfigManagerTamarind.h"
#include "midi/cSceneNames.h"
#include "scenes/cUnitSceneStorageManager.h"
#include "system/cUserProfileManager.h"
#include "TestMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace ZRM_TOPIC
{

using namespace CustomController;

namespace
{
constexpr int WAIT_MS = 60000;

// Reaches the server's own state from outside through member pointers
// named in a derived class (never instantiated).
struct sPeek : cConfigManagerTamarind {
    static UWORD CurrentScene(const cConfigManagerTamarind& server)
    {
        return server.*(&sPeek::mCurrentSceneNumber);
    }
    static UWORD WorkerScene(const cConfigManagerTamarind& server)
    {
        return (server.*(&sPeek::mReplyWorkerThread))->GetCurrentSceneNumber();
    }
    static std::string Password(cConfigManagerTamarind& server, UWORD id)
    {
        return (server.*(&sPeek::UserPassword))(id);
    }
    static QStringList Remembered(const cConfigManagerTamarind& server)
    {
        QStringList paths;
        for (const sParamChangeInformItem& item : server.*(&sPeek::mParamChangeInformList))
            paths << QString::fromStdString(item.mRequest);
        return paths;
    }
};

QByteArray Hash(const std::string& text)
{
    return cConfigManager::LoginHash(text);
}

QByteArray PathRequest(quint32 id, const QByteArray& path)
{
    QByteArray payload;
    for (int shift = 24; shift >= 0; shift -= 8)
        payload.append(char(id >> shift));
    return payload + path + '\0';
}

// The 98-byte configuration message: zones, no crossover ways, zone pairs.
QByteArray Configuration(int zones, const QList<int>& zonePairs = {})
{
    QByteArray m(98, 0);
    m[0] = char(zones);
    for (int pair : zonePairs)
        m[65 + pair] = 1;
    return m;
}

QByteArray Word(UWORD value)
{
    return QByteArray() + char(value >> 8) + char(value & 0xFF);
}

// A 258 as "path|status|name:0xNNNN,...".
QString Change(const cTBNetMessage& m)
{
    const char* path = m.GetBoundedString(0);
    if (!path)
        return "bad";
    int at = int(std::strlen(path)) + 1;
    if (!m.HasBytes(at, 4))
        return "bad";
    QString shown = QString("%1|%2|").arg(path).arg(m.GetDataBufferUWORD(at));
    const int count = m.GetDataBufferUWORD(at + 2);
    at += 4;
    QStringList pairs;
    for (int i = 0; i < count; ++i) {
        const char* name = m.GetBoundedString(at);
        if (!name)
            return "bad";
        at += int(std::strlen(name)) + 1;
        if (!m.HasBytes(at, 2))
            return "bad";
        pairs << QString("%1:0x%2").arg(name).arg(QString::number(m.GetDataBufferUWORD(at), 16).toUpper());
        at += 2;
    }
    return shown + pairs.join(',');
}

class cUnitFixture
{
public:
    cUnitFixture()
        : mNetwork(mRuntime)
    {
        QDir(cFileLocations::DataDirectory()).removeRecursively();
        QDir(cFileLocations::PersistentDataDirectory()).removeRecursively();
        mServer.reset(new cTBNetTCPServer(nullptr, 0, QHostAddress("127.0.0.1")));
        QVERIFY(mServer->isListening());
        mNetwork.Network()->SetTCPPort(mServer->serverPort());
        {
            cSyscallPollLocker lock;
            mBox.reset(new cKVBox(nullptr));
            mLocal.reset(new cProbeObject("CC Local Probe", 4));
            for (int i = 0; i < 4; ++i)
                mRunners.emplace_back(new cProbeObject(qPrintable(QString("CC Runner %1").arg(i)), 0));
        }
        mAdapter = mBox->GetCustomControllerConfig();
        mScenes = mBox->GetUnitSceneManager();
        QVERIFY(mAdapter && mScenes);
        mRuntime.Start(false); // the server's ticks are given by hand
        QTRY_VERIFY_WITH_TIMEOUT(!gSystemBuilder->IsBusy(), WAIT_MS);
        mConnection = mNetwork.Network()->OutgoingRemoteConnection("127.0.0.1");
        QVERIFY(mConnection != INVALID_CONNECTION);
        QTRY_COMPARE_WITH_TIMEOUT(int(mNetwork.Network()->GetNumberOfConnections()), 2, WAIT_MS);
    }
    ~cUnitFixture()
    {
        mRuntime.Stop();
        cSyscallPollLocker lock;
        mRunners.clear();
        mLocal.reset();
        mBox.reset();
    }

    cProbeObject& Runner(int i) { return *mRunners[size_t(i)]; }

    // From a runner over the loopback connection to the server.
    void Send(cProbeObject& from, UWORD method, const QByteArray& payload = QByteArray())
    {
        cTBNetMessage message{UWORD(payload.size())};
        if (!payload.isEmpty())
            std::memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        message.mConnectionId = mConnection;
        message.mDestination = mAdapter->GetHandle();
        message.mSource = from.GetHandle();
        message.mMethod = method;
        SyscallSendMessage(message);
    }
    // Locally from the probe to a unit object.
    void Write(const char* object, UWORD method, const QByteArray& payload)
    {
        cNetObject* target = gRegistryRouter->FindObjectByName(object);
        QVERIFY2(target, object);
        cTBNetMessage message{UWORD(payload.size())};
        std::memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        message.mConnectionId = LOCAL_CONNECTION;
        message.mDestination = target->GetHandle();
        message.mSource = mLocal->GetHandle();
        message.mMethod = method;
        SyscallSendMessage(message);
        Drain();
    }
    // Everything posted locally so far, and what it posted in turn, has
    // been delivered: a message to ourselves goes behind it, three times.
    void Drain()
    {
        for (int round = 0; round < 3; ++round)
            QVERIFY(Delivered());
        cSyscallPollLocker lock;
        mLocal->mReceived.clear();
    }
    // A configuration change commits once the scene manager has given the
    // current settings back: waits until the unit's configuration reads as
    // asked and the scene machine has recalled them, then until everything
    // it sent on is delivered. A probe on a connection is a peer: what it
    // asks while that recall runs waits for the recall's settings and is
    // answered ahead of the informs that follow from them, so a barrier
    // asked earlier would not stand behind those informs.
    void Configure(const char* what, UWORD method, const QByteArray& payload,
                   const std::function<bool(const cMixerConfigurationBase&)>& committed)
    {
        Write(what, method, payload);
        // The scene manager's side retries on ticks, which this fixture gives
        // by hand, as the unit's tick driver does: one every 20 ms, the next
        // only once the last has been delivered. Ticks sent faster, or piled
        // up while the unit is busy and then delivered at once, would run
        // out the side's give-up count in a fraction of its time.
        const auto done = [&] {
            return Locked<bool>([&] {
                const cUnitSceneManager* scenes = mBox->GetUnitSceneManager();
                return committed(*mBox->GetMixerConfiguration())
                       && (!scenes || (scenes->IsIdle() && scenes->GetQueuedRecalls() == 0));
            });
        };
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < WAIT_MS) {
            cTBNetMessage tick(0);
            tick.mConnectionId = LOCAL_CONNECTION;
            tick.mDestination = REGISTRY_HANDLE;
            tick.mSource = REGISTRY_HANDLE;
            tick.mMethod = M_REG_TICK;
            SyscallSendMessage(tick);
            QVERIFY(Delivered());
            QTest::qWait(20);
        }
        QVERIFY(done());
        Drain();
    }
    // Everything posted locally so far has been delivered: a message to
    // ourselves goes behind it.
    bool Delivered()
    {
        const size_t before = Received(*mLocal).size();
        cTBNetMessage marker(0);
        marker.mConnectionId = LOCAL_CONNECTION;
        marker.mDestination = mLocal->GetHandle();
        marker.mSource = mLocal->GetHandle();
        marker.mMethod = 0x0155;
        SyscallSendMessage(marker);
        return WaitFor(*mLocal, before + 1);
    }
    std::vector<cTBNetMessage> Received(cProbeObject& probe)
    {
        cSyscallPollLocker lock;
        return probe.mReceived;
    }
    void Clear(cProbeObject& probe)
    {
        cSyscallPollLocker lock;
        probe.mReceived.clear();
    }
    bool WaitUntil(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < WAIT_MS)
            QTest::qWait(2);
        return done();
    }
    bool WaitFor(cProbeObject& probe, size_t count)
    {
        QElapsedTimer timer;
        timer.start();
        while (Received(probe).size() < count && timer.elapsed() < WAIT_MS)
            QTest::qWait(2);
        return Received(probe).size() >= count;
    }
    // Method of the answer to a request, once everything the unit sent the
    // runner before it has arrived: the answer comes behind it on the
    // connection. What the unit tells unasked (a path's change, a new
    // configuration or scene) may still be on its way when the request
    // leaves, so only an answer counts.
    int Ask(cProbeObject& probe, UWORD method, const QByteArray& payload)
    {
        const size_t before = Received(probe).size();
        Send(probe, method, payload);
        const auto answer = [&]() -> int {
            const std::vector<cTBNetMessage> received = Received(probe);
            for (size_t i = before; i < received.size(); ++i) {
                const UWORD m = received[i].mMethod;
                if (m != cConfigManager::M_NAME_PARAM_CHANGE && m != cConfigManager::M_CONFIG_UPDATED
                    && m != cConfigManager::M_SCENE_CHANGED)
                    return m;
            }
            return -1;
        };
        WaitUntil([&] { return answer() >= 0; });
        return answer();
    }
    // What reached the runner apart from the barrier's own answer.
    QStringList ChangesSince(cProbeObject& probe)
    {
        Ask(probe, cConfigManager::M_REQUEST_NAME_PARAM, PathRequest(0, "barrier"));
        QStringList changes;
        for (const cTBNetMessage& m : Received(probe))
            if (m.mMethod == cConfigManager::M_NAME_PARAM_CHANGE)
                changes << Change(m);
        Clear(probe);
        return changes;
    }
    bool Login(cProbeObject& probe, const std::string& user, const QByteArray& passwordHash)
    {
        return Ask(probe, cConfigManager::M_AUTHENTICATE, Hash(user) + '\0' + passwordHash + '\0') == M_REPLY_OK;
    }
    void Subscribe(cProbeObject& probe, const QByteArray& path)
    {
        QCOMPARE(Ask(probe, cConfigManager::M_REQUEST_NAME_PARAM, PathRequest(1, path)),
                 int(cConfigManager::M_NAME_PARAM_ANSWER));
        Clear(probe);
    }
    void SetProfile(UWORD id, const QString& name, ULONG passwordValue, bool active)
    {
        cSyscallPollLocker lock;
        mBox->GetUserProfiles()->SetUserProfile(cUserProfile(name, QString(), passwordValue, {true}, active), id);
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
            mAdapter->ActionTick();
    }

    cRecordingLogger mLogger;
    cRuntimeScope mRuntime;
    cNetworkScope mNetwork;
    std::unique_ptr<cTBNetTCPServer> mServer;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cProbeObject> mLocal;
    std::vector<std::unique_ptr<cProbeObject>> mRunners;
    cConfigManagerTamarind* mAdapter = nullptr;
    cUnitSceneManager* mScenes = nullptr;
    UWORD mConnection = INVALID_CONNECTION;
};
} // namespace

class tst_CCAdapter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void logins_data();
    void logins();
    void mappingUpdates();
    void pathsRememberedByWhetherTheyCanResolve();
    void aPairFlagChangeTellsEveryRememberedPathOnce();
    void recallReachesTheServerOnce();
    void sceneNames();

private:
    std::unique_ptr<QTemporaryDir> mData;
};

void tst_CCAdapter::initTestCase()
{
    mData.reset(new QTemporaryDir());
    QVERIFY(mData->isValid());
    cFileLocations::SetUnitDataRoot(mData->path());
}

void tst_CCAdapter::logins_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password"); // "value" stands for the decimal text of the stored value
    QTest::addColumn<bool>("accepted");
    QTest::newRow("blank password: any hash") << "Admin" << "anything" << true;
    QTest::newRow("password: hash of its value's decimal text") << "Alice" << "value" << true;
    QTest::newRow("password: hash of the typed password refused") << "Alice" << "open sesame" << false;
    QTest::newRow("inactive with the right hashes") << "Carol" << "value" << false;
    QTest::newRow("unknown user") << "Mallory" << "value" << false;
}

void tst_CCAdapter::logins()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    cUnitFixture f;
    const ULONG alice = cEncryption::EncryptPasswordText("open sesame");
    f.SetProfile(1, "Alice", alice, true);
    f.SetProfile(2, "Carol", cEncryption::EncryptPasswordText("x"), false);
    // The blank value gives its decimal text all the same.
    QCOMPARE(f.Locked<std::string>([&] { return sPeek::Password(*f.mAdapter, 0); }),
             std::to_string(cEncryption::BlankPasswordValue()));
    QCOMPARE(f.Locked<std::string>([&] { return sPeek::Password(*f.mAdapter, 1); }), std::to_string(alice));

    const std::string value =
        f.Locked<std::string>([&] { return sPeek::Password(*f.mAdapter, user == "Carol" ? 2 : 1); });
    const QByteArray hash = password == "value" ? Hash(value) : Hash(password.toStdString());
    f.mLogger.Clear();
    QCOMPARE(f.Login(f.Runner(0), user.toStdString(), hash), accepted);
    // Every id from 0 to 31 and none beyond: the profiles trace ids above.
    QVERIFY(!f.mLogger.Contains("Invalid User ID"));
    // Neither the value's text nor a hash reaches the log.
    for (const auto& record : f.mLogger.Records()) {
        QVERIFY(record.mText.find(value) == std::string::npos);
        QVERIFY(!QByteArray::fromStdString(record.mText).contains(hash.left(16)));
    }
}

void tst_CCAdapter::mappingUpdates()
{
    cUnitFixture f;
    auto zones = [](int n, int pairedZone = -1) {
        return [n, pairedZone](const cMixerConfigurationBase& c) {
            return c.GetNumberOfZones() == n && (pairedZone < 0 || c.IsZoneStereo(pairedZone));
        };
    };
    f.Configure("Mixer Configuration", 0x1000, Configuration(16), zones(16));
    cProbeObject& zone10 = f.Runner(0);
    cProbeObject& input5 = f.Runner(1);
    cProbeObject& input4 = f.Runner(2);
    cProbeObject& stranger = f.Runner(3); // never logs in
    for (cProbeObject* runner : {&zone10, &input5, &input4})
        QVERIFY(f.Login(*runner, "Admin", "x"));
    f.Subscribe(zone10, "mute/zone/10");
    f.Subscribe(input5, "mute/ip/5");
    f.Subscribe(input4, "mute/ip/4");
    f.Subscribe(stranger, "mute/zone/10");
    f.Subscribe(stranger, "mute/ip/5");

    f.Configure("Mixer Configuration", 0x1000, Configuration(8), zones(8));
    QCOMPARE(f.ChangesSince(zone10), QStringList{"mute/zone/10|1|:0x0"});
    QCOMPARE(f.ChangesSince(input5), QStringList{});
    QCOMPARE(f.ChangesSince(stranger), QStringList{});

    f.Configure("Mixer Configuration", 0x1000, Configuration(16), zones(16));
    QCOMPARE(f.ChangesSince(zone10), QStringList{"mute/zone/10|0|Mixer:0x718A"});
    QCOMPARE(f.ChangesSince(stranger), QStringList{});

    // Inputs 4 and 5 paired: only the right half's mapping moves.
    f.Configure("Mixer Configuration", 0x1001 + 2, QByteArray(1, 1),
                [](const cMixerConfigurationBase& c) { return c.IsInputStereo(4); });
    QCOMPARE(f.ChangesSince(input5), QStringList{"mute/ip/5|0|Mixer:0x7084"});
    QCOMPARE(f.ChangesSince(input4), QStringList{});
    QCOMPARE(f.ChangesSince(zone10), QStringList{});
    QCOMPARE(f.ChangesSince(stranger), QStringList{});

    // A zone pair that leaves zone 10 alone sends nothing to it.
    f.Configure("Mixer Configuration", 0x1000, Configuration(16, {0}), zones(16, 0));
    QCOMPARE(f.ChangesSince(zone10), QStringList{});
    QCOMPARE(f.ChangesSince(input5), QStringList{});
}

// What never resolves is answered and forgotten; what does not resolve under
// this configuration but may under another is remembered, and told once it
// resolves.
void tst_CCAdapter::pathsRememberedByWhetherTheyCanResolve()
{
    cUnitFixture f;
    f.Configure("Mixer Configuration", 0x1000, Configuration(8),
                [](const cMixerConfigurationBase& c) { return c.GetNumberOfZones() == 8; });
    cProbeObject& runner = f.Runner(0);
    QVERIFY(f.Login(runner, "Admin", "x"));
    for (const char* path : {"mute/zone/10", "mute/ip/64", "outputBal/main/zone/3", "nope", "mute/ip/5"})
        f.Subscribe(runner, path);
    f.Subscribe(runner, "mute/ip/5");
    auto remembered = [&] {
        QStringList paths = f.Locked<QStringList>([&] { return sPeek::Remembered(*f.mAdapter); });
        paths.sort();
        return paths;
    };
    QCOMPARE(remembered(), (QStringList{"mute/ip/5", "mute/zone/10", "outputBal/main/zone/3"}));

    f.Configure("Mixer Configuration", 0x1000, Configuration(16, {1}),
                [](const cMixerConfigurationBase& c) { return c.GetNumberOfZones() == 16 && c.IsZoneStereo(2); });
    QStringList changes = f.ChangesSince(runner);
    changes.sort();
    QCOMPARE(changes, (QStringList{"mute/zone/10|0|Mixer:0x718A", "outputBal/main/zone/3|0|Mixer:0x7202"}));
}

// More paths than one slice: a pairing tells each of them once, the first
// slice at once and the rest on the server's ticks.
void tst_CCAdapter::aPairFlagChangeTellsEveryRememberedPathOnce()
{
    cUnitFixture f;
    constexpr int PATHS = int(cConfigManager::PATHS_RESOLVED_PER_SLICE) + 500;
    cProbeObject& runner = f.Runner(0);
    QVERIFY(f.Login(runner, "Admin", "x"));
    for (int n = 0; n < PATHS; ++n)
        f.Send(runner, cConfigManager::M_REQUEST_NAME_PARAM, PathRequest(quint32(n), "mute/ip/5/" + QByteArray::number(n)));
    QVERIFY(f.WaitFor(runner, size_t(PATHS + 1)));
    f.Clear(runner);
    f.Configure("Mixer Configuration", 0x1001 + 2, QByteArray(1, 1),
                [](const cMixerConfigurationBase& c) { return c.IsInputStereo(4); });
    f.Tick(2);
    // Everything told before the answer to a last request has come.
    f.Send(runner, cConfigManager::M_REQUEST_NAME_PARAM, PathRequest(0xBA77, "barrier"));
    QVERIFY(f.WaitUntil([&] {
        const std::vector<cTBNetMessage> received = f.Received(runner);
        return std::any_of(received.begin(), received.end(), [](const cTBNetMessage& m) {
            return m.mMethod == cConfigManager::M_NAME_PARAM_ANSWER && m.GetDataBufferULONG(0) == 0xBA77;
        });
    }));
    QStringList changes = f.ChangesSince(runner);
    QCOMPARE(changes.size(), PATHS);
    changes.removeDuplicates();
    QCOMPARE(changes.size(), PATHS);
    QVERIFY(std::all_of(changes.begin(), changes.end(), [](const QString& change) {
        return change.startsWith("mute/ip/5/") && change.endsWith("|0|Mixer:0x7084");
    }));
    f.Tick(2);
    QCOMPARE(f.ChangesSince(runner), QStringList{});
}

void tst_CCAdapter::recallReachesTheServerOnce()
{
    cUnitFixture f;
    QCOMPARE(f.Locked<int>([&] { return sPeek::CurrentScene(*f.mAdapter); }), 0xFFFF);
    // What the scene manager's two recall links deliver: the recall asked
    // for first, then the recall done: the same scene twice.
    f.Write(cConfigManagerTamarind::OBJECT_NAME, 0x1000, Word(7));
    QCOMPARE(f.Locked<int>([&] { return sPeek::CurrentScene(*f.mAdapter); }), 7);
    f.Tick(30);
    f.Write(cConfigManagerTamarind::OBJECT_NAME, 0x1000, Word(7));
    f.Tick(20);
    QCOMPARE(int(f.Locked<UWORD>([&] { return sPeek::WorkerScene(*f.mAdapter); })), 0xFFFF);
    // The 51st tick after the first: the second was taken as unchanged.
    f.Tick(1);
    QCOMPARE(int(f.Locked<UWORD>([&] { return sPeek::WorkerScene(*f.mAdapter); })), 7);
}

void tst_CCAdapter::sceneNames()
{
    cUnitFixture f;
    cProbeObject& runner = f.Runner(0);
    // Names as stored scene headers: the scene manager reads a scene's name
    // from its file when the scene is not the loaded one.
    auto name = [](UWORD scene, const char* text) {
        cSyscallPollLocker lock;
        cUnitScene stored;
        stored.mHeader.SetName(text);
        QVERIFY(cUnitSceneStorageManager().SaveScene(scene, stored));
    };
    name(7, "Seven");
    name(8, "Eight");
    auto names = [&] {
        QStringList seen;
        // The link's own bookkeeping (delete list) is left out.
        for (const cTBNetMessage& m : f.Received(runner))
            if (m.mMethod >= PARAMETER_BASE)
                seen << QString("%1=%2").arg(m.mMethod, 0, 16).arg(m.GetBoundedString(0) ? m.GetBoundedString(0) : "bad");
        f.Clear(runner);
        return seen;
    };
    sParameterLinkingCommand link;
    link.SetSourcePath(cSceneNames::OBJECT_NAME);
    link.SetDestinationPath(runner.GetName());
    link.mSourceParameter = cSceneNames::FIRST_NAME_METHOD + 7;
    link.mDestinationParameter = 0x1003;
    link.mSync = true;
    gSystemBuilder->AddLinkCommandToList(link, false);
    // The link's bookkeeping may reach the runner before the name it syncs.
    const auto nameTold = [&] {
        for (const cTBNetMessage& m : f.Received(runner))
            if (m.mMethod >= PARAMETER_BASE)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(nameTold(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!gSystemBuilder->IsBusy(), WAIT_MS);
    QCOMPARE(names(), QStringList{"1003=Seven"});

    // Renamed behind the scene manager's back; the header-changed link
    // delivers the scene number.
    name(7, "Seventh");
    name(8, "Eighth");
    f.Write(cSceneNames::OBJECT_NAME, 0x1000, Word(7));
    QCOMPARE(names(), QStringList{"1003=Seventh"});
    f.Write(cSceneNames::OBJECT_NAME, 0x1000, Word(8)); // nobody asked for scene 8
    f.Write(cSceneNames::OBJECT_NAME, 0x1000, Word(7)); // name kept
    QCOMPARE(names(), QStringList{});

    name(7, "Renamed");
    f.Write(cSceneNames::OBJECT_NAME, 0x1000, Word(7) + 'x');
    QCOMPARE(names(), QStringList{});
    f.Write(cSceneNames::OBJECT_NAME, 0x1000, Word(7));
    QCOMPARE(names(), QStringList{"1003=Renamed"});
}

ZRM_TEST_MAIN(tst_CCAdapter)

} // namespace ZRM_TOPIC

#include "tst_ccadapter.moc"
