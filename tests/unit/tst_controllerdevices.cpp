// The in-process unit against controller emulator children over real TBNet
// connections: each emulator is its own `zrm-host emulate-controller`
// process on 127.0.0.2, 127.0.0.3 ... at one free port, and this process's
// outgoing TBNet port is set to it, so no product port is bound. The
// syscall thread and the connection threads run; ticks are posted by hand.
// What a device receives is read from the lines its emulator prints.
#include "ParamWriteWatch.h"
#include "RawTBNetClient.h"
#include "TBNetTestSupport.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cNetworkConnection.h"
#include "cRegistryRouter.h"
#include "cSeekObject.h"
#include "cSystemBuilder.h"
#include "cTBNetTCPServer.h"
#include "controllers/cIPCtlrManager.h"
#include "controllers/cIPCtlrManagerHolderBase.h"
#include "controllers/cTestDottedIPAddress.h"
#include "scenes/cSceneManager.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QThread>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace ZRM_TOPIC
{

namespace
{
constexpr int WAIT_MS = 120000;

QByteArray Text(const char* text)
{
    return QByteArray(text, int(std::strlen(text)) + 1);
}

// One emulator child and the lines it has printed so far.
class cEmulatorChild
{
public:
    cEmulatorChild(const QString& address, quint16 port, const QStringList& options)
    {
        mProcess.setProcessChannelMode(QProcess::SeparateChannels);
        // The child is not under test here: under the race checker it
        // reports what it finds without stopping.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (environment.contains("TSAN_OPTIONS"))
            environment.insert("TSAN_OPTIONS", environment.value("TSAN_OPTIONS") + ":halt_on_error=0:exitcode=0");
        mProcess.setProcessEnvironment(environment);
        mProcess.start(ZRM_HOST_PROGRAM, QStringList{"emulate-controller", "--listen", address, "--port",
                                                     QString::number(port)}
                                             + options);
    }
    ~cEmulatorChild()
    {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(WAIT_MS);
        }
    }
    // The port of the READY line; 0 when none came within the bound.
    quint16 Ready()
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < WAIT_MS && mProcess.state() != QProcess::NotRunning) {
            for (const QString& line : Lines())
                if (line.startsWith("READY\t"))
                    return quint16(line.section('\t', 2, 2).toUInt());
            mProcess.waitForReadyRead(100);
        }
        return 0;
    }
    // Every complete line printed so far (trace lines of the object network
    // may be among them).
    QStringList Lines()
    {
        mOutput += mProcess.readAllStandardOutput();
        QStringList lines = QString::fromLatin1(mOutput).split('\n');
        lines.removeLast();
        return lines;
    }
    QStringList LinesStartingWith(const QString& prefix)
    {
        QStringList found;
        for (const QString& line : Lines())
            if (line.startsWith(prefix))
                found << line;
        return found;
    }
    void Operate(const QByteArray& line)
    {
        mProcess.write(line + '\n');
        mProcess.waitForBytesWritten(WAIT_MS);
    }

    QProcess mProcess;
    QByteArray mOutput;
};

// Looks an object up as a scene's cross-unit seek does, through the
// registry: a "host/name" path opens the link to host.
class cLinkSeeker : public cSeekObject
{
public:
    cLinkSeeker()
        : cSeekObject("Controller Devices Seeker", 0, false, 0)
    {
    }
    ~cLinkSeeker() override { Unregister(); }
    void FoundObject(const char*, UWORD connectionId, UWORD handle) override
    {
        mConnection = connectionId;
        mHandle = handle;
        mFound = true;
    }
    bool mFound = false;
    UWORD mConnection = INVALID_CONNECTION;
    UWORD mHandle = INVALID_HANDLE;
};

// Methods of the values a device object received, in order of arrival.
QStringList InformedMethods(const QStringList& lines, const QString& object)
{
    QStringList methods;
    for (const QString& line : lines)
        if (line.startsWith("INFORM\t" + object + '\t'))
            methods << line.section('\t', 2, 2);
    return methods;
}
} // namespace

class tst_ControllerDevices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void probeThenConnect();
    void pressTogglesMuteAndLED();
    void presetKeyAndFaderInOneBurst();
    void hostileDevice_data();
    void hostileDevice();
    void restoreThatUnassignsClosesTheLink();
    void releaseLeavesOthersLinks_data();
    void releaseLeavesOthersLinks();
    void sharedLinkClosedByTheLastSlot();
    void reachabilityTestMadeOnItsOwnersThread();

private:
    void Tick(int count);
    void Send(const char* object, UWORD method, const QByteArray& payload);
    // Reads a value of the unit under the dispatch lock.
    template <typename Read>
    auto Locked(Read read)
    {
        cSyscallPollLocker lock;
        return read();
    }

    std::unique_ptr<QTemporaryDir> mData;
    std::unique_ptr<QTemporaryDir> mFirmware;
    std::unique_ptr<cEmulatorChild> mWC6;
    std::unique_ptr<cRuntimeScope> mRuntime;
    std::unique_ptr<cNetworkScope> mNetwork;
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cProbeObject> mClient;
    cIPCtlrManagerHolderBase* mHolder = nullptr;
    quint16 mPort = 0;
};

void tst_ControllerDevices::initTestCase()
{
    mData.reset(new QTemporaryDir());
    mFirmware.reset(new QTemporaryDir());
    QVERIFY(mData->isValid() && mFirmware->isValid());
    cFileLocations::SetUnitDataRoot(mData->path());
    // No version file of the packaged firmware: devices connect as they are.
    cFileLocations::SetPackagedFirmwareDirectory(mFirmware->path());
    cKVBox::SetTCPMIDIPorts(0, 0);

    // The first emulator picks the port; the others share it on their own
    // addresses.
    mWC6.reset(new cEmulatorChild("127.0.0.2", 0, {"--type", "1", "--name", "Lobby"}));
    mPort = mWC6->Ready();
    QVERIFY2(mPort != 0, qPrintable(mWC6->Lines().join('\n')));

    mRuntime.reset(new cRuntimeScope);
    mNetwork.reset(new cNetworkScope(*mRuntime));
    mNetwork->Network()->SetTCPPort(mPort);
    {
        cSyscallPollLocker lock;
        mBox.reset(new cKVBox(nullptr, nullptr));
        mClient.reset(new cProbeObject("Controller Devices Client", 4));
        mHolder = dynamic_cast<cIPCtlrManagerHolderBase*>(gRegistryRouter->FindObjectByName("IP Controller Holder"));
    }
    QVERIFY(mHolder);
    mLogger.reset(new cRecordingLogger());
    mRuntime->Start(false);
    QTRY_VERIFY_WITH_TIMEOUT(Locked([] { return !gSystemBuilder->IsBusy(); }), WAIT_MS);
}

void tst_ControllerDevices::cleanupTestCase()
{
    if (mHolder)
        Send("IP Controller Holder", cIPCtlrManagerHolderBase::INHIBIT, QByteArray(1, '\1'));
    if (mRuntime) {
        mRuntime->Stop();
        cSyscallPollLocker lock;
        mClient.reset();
        mBox.reset();
    }
    mNetwork.reset();
    mRuntime.reset();
    mLogger.reset();
    mWC6.reset();
}

void tst_ControllerDevices::Tick(int count)
{
    cSyscallPollLocker lock;
    for (int i = 0; i < count; ++i) {
        cTBNetMessage tick;
        tick.mConnectionId = LOCAL_CONNECTION;
        tick.mDestination = REGISTRY_HANDLE;
        tick.mMethod = M_REG_TICK;
        SyscallSendMessage(tick);
    }
}

void tst_ControllerDevices::Send(const char* object, UWORD method, const QByteArray& payload)
{
    cSyscallPollLocker lock;
    cNetObject* target = gRegistryRouter->FindObjectByName(object);
    QVERIFY2(target, object);
    cTBNetMessage m(UWORD(payload.size()));
    if (!payload.isEmpty())
        std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    m.mConnectionId = LOCAL_CONNECTION;
    m.mDestination = target->GetHandle();
    m.mSource = mClient->GetHandle();
    m.mMethod = method;
    SyscallSendMessage(m);
}

void tst_ControllerDevices::probeThenConnect()
{
    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC6, 0);
    Send("IP Controller Holder", cIPCtlrManagerHolderBase::INHIBIT, QByteArray(1, '\0'));
    Send("IP Controller Holder", 0x1000, Text("127.0.0.2"));
    // The first attempt only probes the address: one Bye and nothing else.
    Tick(250);
    QTRY_COMPARE_WITH_TIMEOUT(mWC6->LinesStartingWith("BYE\t").size(), 1, WAIT_MS);
    QVERIFY(mWC6->LinesStartingWith("REQUEST").isEmpty());
    QCOMPARE(Locked([&] { return manager->GetConnectionState(); }), IPC_CONNECTING);

    // A later attempt finds the identity and asks its four questions in
    // order (no version file: no firmware step between them).
    QTRY_VERIFY_WITH_TIMEOUT((Tick(10), Locked([&] { return manager->GetMachineState() == 5; })), WAIT_MS);
    // The child's lines may still be on their way.
    QTRY_COMPARE_WITH_TIMEOUT(
        mWC6->LinesStartingWith("REQUEST"),
        (QStringList{"REQUEST\tUNIT-TYPE", "REQUEST\tVERSION", "REQUEST\tNAME", "REQUEST\tSETTINGS"}), WAIT_MS);
    QCOMPARE(mWC6->LinesStartingWith("BYE\t").size(), 1);
    QCOMPARE(Locked([&] { return QByteArray(manager->GetUnitName()); }), QByteArray("Lobby"));

    // The holder's status of the slot: connected, no error.
    Locked([&] {
        mClient->mReceived.clear();
        mHolder->UpdateNewObject(LOCAL_CONNECTION, mClient->GetHandle(), 0x1000, cIPCtlrManagerHolderBase::STATUS_BASE);
        return 0;
    });
    QTRY_VERIFY_WITH_TIMEOUT(Locked([&] { return !mClient->mReceived.empty(); }), WAIT_MS);
    QCOMPARE(Locked([&] { return Payload(mClient->mReceived.back()); }), QByteArray::fromHex("0300"));

    // Every device object is linked: the controls it reports from, the
    // values it shows. The brightness object gets the level of its three
    // lamps, and LCD Screen 01 the synchronised parameters of its screen.
    const QStringList sources{"IP Controller Soft Switch 01", "IP Controller Soft Switch 19",
                              "IP Controller Multi CC Switch 06", "IP Controller Continuous Ctlr 12",
                              "IP Controller Brightness Switch"};
    for (const QString& object : sources)
        QTRY_VERIFY2_WITH_TIMEOUT(!mWC6->LinesStartingWith("LINK\t" + object + '\t').isEmpty(), qPrintable(object),
                                  WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(mWC6->LinesStartingWith("LINK\tIP Controller Soft Switch").size(), 19, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(
        mWC6->Lines().contains("INFORM\tIP Controller Brightness Object\t0x1000\t040004000400"), WAIT_MS);
    const QStringList screen{"0x1000", "0x1001", "0x1002", "0x1004", "0x1005",
                             "0x1006", "0x1007", "0x1009", "0x100b", "0x100c"};
    QTRY_VERIFY_WITH_TIMEOUT(InformedMethods(mWC6->Lines(), "IP Controller LCD Screen 01").size() >= screen.size(),
                             WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(Locked([] { return !gSystemBuilder->IsBusy(); }), WAIT_MS);
    QStringList synced = InformedMethods(mWC6->Lines(), "IP Controller LCD Screen 01");
    synced.sort();
    QCOMPARE(synced, screen);
}

void tst_ControllerDevices::pressTogglesMuteAndLED()
{
    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC6, 0);
    QVERIFY(Locked([&] { return manager->GetMachineState() == 5; }));
    // Soft switch 1 presses toggle input 1's mute; soft LED 1 shows it.
    const QByteArray mute = QByteArray::fromHex("010100000000");
    const int remakes = Locked([&] { return manager->GetSoftControlRemakes(); });
    Send("WC6 Manager 01", 0x105C, mute);
    Send("WC6 Manager 01", 0x1140, mute);
    // Both controls remade, then their links made, before the first press.
    QTRY_VERIFY_WITH_TIMEOUT(Locked([&] { return manager->GetSoftControlRemakes() >= remakes + 2; }), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(Locked([] { return !gSystemBuilder->IsBusy(); }), WAIT_MS);
    cNetObject* mixer = Locked([] { return gRegistryRouter->FindObjectByName("Mixer"); });
    QVERIFY(mixer);
    Locked([&] {
        mixer->AddObjectToInformList(
            MakeLinkMessage(6, mixer->GetHandle(), LOCAL_CONNECTION, mClient->GetHandle(), 0x1000, 0x7080, 0, 0));
        mClient->mReceived.clear();
        return 0;
    });
    auto muteSeen = [&](char state) {
        return Locked([&] {
            for (const cTBNetMessage& m : mClient->mReceived)
                if (m.mMethod == 0x1000 && Payload(m) == QByteArray(1, state))
                    return true;
            return false;
        });
    };
    // The LED's last value as the device printed it (the remade LED's own
    // sync, 00, may arrive after this point, but before any press).
    const QString led = "INFORM\tIP Controller Soft LED 01\t0x1000\t";
    auto lastLED = [&] {
        const QStringList lines = mWC6->LinesStartingWith(led);
        return lines.isEmpty() ? QString() : lines.last();
    };

    mWC6->Operate("press 1");
    mWC6->Operate("release 1");
    QTRY_VERIFY_WITH_TIMEOUT((Tick(1), muteSeen('\1')), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(lastLED(), led + "01", WAIT_MS);

    Locked([&] {
        mClient->mReceived.clear();
        return 0;
    });
    mWC6->Operate("press 1");
    mWC6->Operate("release 1");
    QTRY_VERIFY_WITH_TIMEOUT((Tick(1), muteSeen('\0')), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(lastLED(), led + "00", WAIT_MS);
    Locked([&] {
        mixer->RemoveObjectFromInformList(
            MakeLinkMessage(7, mixer->GetHandle(), LOCAL_CONNECTION, mClient->GetHandle(), 0x1000, 0x7080, 0, 0));
        return 0;
    });
}

// Soft switch 1 recalls scene 1 and continuous control 1 moves input 1's
// level: the key and a fader move in one burst from the device recall the
// scene and then set the level the fader asked for.
void tst_ControllerDevices::presetKeyAndFaderInOneBurst()
{
    constexpr UWORD INPUT_1_LEVEL = 0x7000;
    // Gain words: 0x8000 is 0 dB, a step 1/256 dB.
    constexpr UWORD STORED = 0x8000 - 5 * 256;
    constexpr UWORD BEFORE = 0x8000 - 15 * 256;
    constexpr UWORD MOVED = 0x8000 - 25 * 256;
    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC6, 0);
    QVERIFY(Locked([&] { return manager->GetMachineState() == 5; }));
    auto* scenes = Locked([] { return dynamic_cast<cSceneManager*>(gRegistryRouter->FindObjectByName("Unit Scene Manager")); });
    cNetObject* mixer = Locked([] { return gRegistryRouter->FindObjectByName("Mixer"); });
    QVERIFY(scenes && mixer);
    const int remakes = Locked([&] { return manager->GetSoftControlRemakes(); });
    Locked([&] {
        cSoftControlSetting recall;
        recall.SetSceneRecallData({1});
        manager->NewSoftSwitchPressSetting(0, 0, recall);
        manager->NewContinuousControllerSetting(
            0, 0, cIPCtlrContinuousControllerSetting(CC_INPUT_LEVEL, 0, 0, 0, 0xFFFF, false, 0, false, false));
        mixer->AddObjectToInformList(MakeLinkMessage(6, mixer->GetHandle(), LOCAL_CONNECTION, mClient->GetHandle(),
                                                     0x1001, INPUT_1_LEVEL, 0, 0));
        return 0;
    });
    QTRY_VERIFY_WITH_TIMEOUT(Locked([&] { return manager->GetSoftControlRemakes() > remakes; }), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(Locked([] { return !gSystemBuilder->IsBusy(); }), WAIT_MS);
    // The levels input 1 was told, in order.
    auto levels = [&] {
        return Locked([&] {
            QList<UWORD> out;
            for (const cTBNetMessage& m : mClient->mReceived)
                if (m.mMethod == 0x1001 && m.GetLength() >= 2)
                    out << m.GetDataBufferUWORD(0);
            return out;
        });
    };
    auto turnTo = [&](UWORD value) {
        mWC6->Operate("turn 1 " + QByteArray::number(value));
        QTRY_VERIFY_WITH_TIMEOUT((Tick(1), levels().contains(value)), WAIT_MS);
    };
    // Scene 1 holds STORED, nothing of it safe.
    turnTo(STORED);
    Send("Unit Scene Manager", 258, QByteArray::fromHex("0001"));
    auto answered = [&] {
        return Locked([&] {
            for (const cTBNetMessage& m : mClient->mReceived)
                if (m.mMethod == M_REPLY_OK || m.mMethod == M_REPLY_FAIL)
                    return int(m.mMethod);
            return 0;
        });
    };
    QTRY_COMPARE_WITH_TIMEOUT((Tick(1), answered()), int(M_REPLY_OK), WAIT_MS);
    Send("Unit Scene Manager", 272, QByteArray::fromHex("0001") + QByteArray(26914, '\0'));
    turnTo(BEFORE);
    Locked([&] {
        mClient->mReceived.clear();
        return 0;
    });
    const ULONG started = Locked([&] { return scenes->GetRecallsStarted(); });
    mWC6->Operate("press 1\nturn 1 " + QByteArray::number(MOVED));
    // The recall has run and set the level, and the move came: after it.
    QTRY_VERIFY_WITH_TIMEOUT((Tick(1), Locked([&] {
                                 return scenes->GetRecallsStarted() > started
                                     && scenes->GetState() == cSceneManager::STATE_IDLE;
                             }) && levels().contains(STORED) && levels().contains(MOVED)),
                             WAIT_MS);
    QCOMPARE(levels(), QList<UWORD>({STORED, MOVED}));
    mWC6->Operate("release 1");
    Locked([&] {
        mixer->RemoveObjectFromInformList(MakeLinkMessage(7, mixer->GetHandle(), LOCAL_CONNECTION,
                                                          mClient->GetHandle(), 0x1001, INPUT_1_LEVEL, 0, 0));
        manager->NewSoftSwitchPressSetting(0, 0, cSoftControlSetting());
        manager->NewContinuousControllerSetting(0, 0, cIPCtlrContinuousControllerSetting());
        return 0;
    });
}

void tst_ControllerDevices::hostileDevice_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("name");   // taken by the unit, empty: none
    QTest::addColumn<int>("state");         // the slot's step once settled
    QTest::addColumn<QString>("trace");
    // The find answer sent again just before the name is not the name.
    QTest::newRow("stale find answer") << "127.0.0.3" << "--stale-find" << QByteArray("Emulated") << 5
                                       << "WC6 Manager 02: reply from connection";
    QTest::newRow("name with slash") << "127.0.0.4" << "--slash-name" << QByteArray() << 3
                                     << "WC6 Manager 02: device name refused";
    QTest::newRow("300-byte name") << "127.0.0.5" << "--long-name" << QByteArray() << 3
                                   << "WC6 Manager 02: device name refused";
}

void tst_ControllerDevices::hostileDevice()
{
    QFETCH(QString, address);
    QFETCH(QString, option);
    QFETCH(QByteArray, name);
    QFETCH(int, state);
    QFETCH(QString, trace);
    cEmulatorChild device(address, mPort, {"--type", "1", option});
    QVERIFY2(device.Ready() == mPort, qPrintable(device.Lines().join('\n')));
    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC6, 1);
    mLogger->Clear();
    Send("IP Controller Holder", 0x1001, Text(qPrintable(address)));
    // Probe, then connect; the name request is the step under test.
    QTRY_VERIFY_WITH_TIMEOUT((Tick(10), !device.LinesStartingWith("REQUEST\tNAME").isEmpty()), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(mLogger->Contains(trace.toStdString()), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(Locked([&] { return manager->GetMachineState(); }), state, WAIT_MS);
    QCOMPARE(Locked([&] { return QByteArray(manager->GetUnitName()); }), name);
    QCOMPARE(Locked([&] { return QByteArray(manager->GetTargetHostName()); }), address.toLatin1());

    Send("IP Controller Holder", 0x1001, QByteArray(1, '\0'));
    QTRY_COMPARE_WITH_TIMEOUT(Locked([&] { return manager->GetConnectionState(); }), IPC_NOT_CONNECTED, WAIT_MS);
}

// A configuration restored without the slot's assignment lets the device
// go: the restart goes out on the link, and the link, which nothing uses any
// more, is closed.
void tst_ControllerDevices::restoreThatUnassignsClosesTheLink()
{
    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC6, 0);
    QVERIFY(Locked([&] { return manager->GetMachineState() == 5; }));
    cNetworkConnection* network = mNetwork->Network();
    const UWORD link = network->GetConnectionIDFromHostName("127.0.0.2");
    QVERIFY(link != INVALID_CONNECTION);
    QCOMPARE(Locked([&] { return manager->GetConnectionId(); }), link);

    // The holder's store as a configuration holds it, with the slot empty.
    cTBNetMessage store;
    Locked([&] {
        mHolder->PackStatus(store);
        return 0;
    });
    QByteArray blob(reinterpret_cast<const char*>(store.GetDataBuffer()), store.GetLength());
    // WC6 slot 1's field follows the 64 WC1 fields.
    const int field = 1 + cIPCtlrManagerHolderBase::NUMBER_OF_WC1 * cIPCtlrManagerHolderBase::FIELD_SIZE;
    QCOMPARE(blob.mid(field, 10), QByteArray("127.0.0.2\0", 10));
    blob.replace(field, cIPCtlrManagerHolderBase::FIELD_SIZE, QByteArray(cIPCtlrManagerHolderBase::FIELD_SIZE, '\0'));
    QSignalSpy ends(network, &cNetworkConnection::ConnectionDisconnected);
    Send("IP Controller Holder", M_ALL_SET_CURRENT_STORE, blob);

    QTRY_COMPARE_WITH_TIMEOUT(Locked([&] { return QByteArray(manager->GetTargetHostName()); }), QByteArray(),
                              WAIT_MS);
    QCOMPARE(Locked([&] { return manager->GetConnectionState(); }), IPC_NOT_CONNECTED);
    QTRY_COMPARE_WITH_TIMEOUT(network->GetConnectionIDFromHostName("127.0.0.2"), UWORD(INVALID_CONNECTION),
                              WAIT_MS);
    // Ended by the unit, not by the device (whose watchdog would end it
    // after a while here, as a socket error).
    QList<QVariantList> deviceEnds;
    for (const QVariantList& end : ends)
        if (end.at(1).value<std::string>() == "127.0.0.2")
            deviceEnds << end;
    QCOMPARE(deviceEnds.size(), 1);
    QCOMPARE(deviceEnds.first().at(0).value<UWORD>(), link);
    QVERIFY(!deviceEnds.first().at(2).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(mWC6->Lines().contains("RESTART"), WAIT_MS);
}

void tst_ControllerDevices::releaseLeavesOthersLinks_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("incoming");
    // The device connected to this unit from its address.
    QTest::newRow("incoming connection from the device") << "127.0.0.6" << true;
    // A seek opened the link to the device's address first.
    QTest::newRow("seek's link to the device") << "127.0.0.7" << false;
}

// A slot finds its device over a link it did not open, as a find by host
// name takes any open connection of that host: when the slot lets the
// device go, that link stays up for whoever opened it.
void tst_ControllerDevices::releaseLeavesOthersLinks()
{
    QFETCH(QString, address);
    QFETCH(bool, incoming);
    cEmulatorChild device(address, mPort, {"--type", "1"});
    QVERIFY2(device.Ready() == mPort, qPrintable(device.Lines().join('\n')));
    cNetworkConnection* network = mNetwork->Network();
    const std::string host = address.toStdString();

    std::unique_ptr<cTBNetTCPServer> server;
    cRawClient client;
    std::unique_ptr<cLinkSeeker> seeker;
    UWORD link = INVALID_CONNECTION;
    if (incoming) {
        server.reset(new cTBNetTCPServer(nullptr, 0, QHostAddress(QHostAddress::LocalHost)));
        QVERIFY(server->isListening());
        QVERIFY(client.Connect(server->serverPort(), QHostAddress(QHostAddress::LocalHost), QHostAddress(address)));
        QTRY_VERIFY_WITH_TIMEOUT((link = network->GetConnectionIDFromHostName(host)) != INVALID_CONNECTION, WAIT_MS);
    } else {
        const bool refused = Locked([&] {
            seeker.reset(new cLinkSeeker);
            return seeker->SeekObject(qPrintable(address + "/IP Controller Identity"));
        });
        QVERIFY(!refused);
        QTRY_VERIFY_WITH_TIMEOUT(Locked([&] { return seeker->mFound; }), WAIT_MS);
        link = Locked([&] { return seeker->mConnection; });
        QVERIFY(link != INVALID_CONNECTION && link != LOCAL_CONNECTION);
        QCOMPARE(network->GetConnectionIDFromHostName(host), link);
    }
    // The connection's thread names its host before it sets up its TCP
    // side: under load the link is found a moment before it has one.
    std::optional<sTransmitBacklog> opened;
    QTRY_VERIFY_WITH_TIMEOUT((opened = NetworkGetTransmitBacklog(link)).has_value(), WAIT_MS);

    cIPCtlrManager* manager = mHolder->GetWallController(IPC_MANAGER_WC6, 2);
    Send("IP Controller Holder", cIPCtlrManagerHolderBase::INHIBIT, QByteArray(1, '\0'));
    Send("IP Controller Holder", 0x1002, Text(qPrintable(address)));
    if (incoming) {
        // The find goes over the device's own connection; answered as the
        // device's registry would, the slot goes on over that connection.
        sFrame find;
        auto isFind = [](const sFrame& frame) { return frame.mMethod == M_REG_FIND_OBJECT; };
        bool found = false;
        QTRY_VERIFY_WITH_TIMEOUT(found || (Tick(10), found = client.Next(isFind, find, 100)), WAIT_MS);
        QCOMPARE(find.mData, Text("IP Controller Identity"));
        client.Send(find.mSource, REGISTRY_HANDLE, M_REPLY_OK, QByteArray::fromHex("0042"));
    }
    QTRY_VERIFY_WITH_TIMEOUT((Tick(10), Locked([&] { return manager->GetConnectionId() == link; })), WAIT_MS);
    if (!incoming)
        QTRY_COMPARE_WITH_TIMEOUT(Locked([&] { return manager->GetConnectionState(); }), IPC_CONNECTED, WAIT_MS);

    QSignalSpy ends(network, &cNetworkConnection::ConnectionDisconnected);
    Send("IP Controller Holder", 0x1002, QByteArray(1, '\0'));
    QTRY_VERIFY_WITH_TIMEOUT(Locked([&] { return manager->GetTargetHostName()[0] == '\0'; }), WAIT_MS);
    QCOMPARE(Locked([&] { return manager->GetConnectionState(); }), IPC_NOT_CONNECTED);
    // A close the release queued here would run now.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(network, QEvent::MetaCall);
    if (!incoming) // the restart went out over the link
        QTRY_VERIFY_WITH_TIMEOUT(device.Lines().contains("RESTART"), WAIT_MS);

    QCOMPARE(network->GetConnectionIDFromHostName(host), link);
    const std::optional<sTransmitBacklog> still = NetworkGetTransmitBacklog(link);
    QVERIFY(still);
    QCOMPARE(still->mSerial, opened->mSerial);
    for (const QVariantList& end : ends)
        QVERIFY(end.at(1).value<std::string>() != host);

    // Its owner ends it.
    if (incoming) {
        server.reset();
    } else {
        Locked([&] {
            seeker.reset();
            return 0;
        });
        network->DisconnectConnectionID(link);
    }
    QTRY_COMPARE_WITH_TIMEOUT(network->GetConnectionIDFromHostName(host), UWORD(INVALID_CONNECTION), WAIT_MS);
}

// Two slots of one device share the link the first opened: it stays while
// either talks to the device, and the last to let go closes it.
void tst_ControllerDevices::sharedLinkClosedByTheLastSlot()
{
    const QString address = "127.0.0.8";
    const std::string host = address.toStdString();
    cEmulatorChild device(address, mPort, {"--type", "1"});
    QVERIFY2(device.Ready() == mPort, qPrintable(device.Lines().join('\n')));
    cNetworkConnection* network = mNetwork->Network();
    cIPCtlrManager* opener = mHolder->GetWallController(IPC_MANAGER_WC6, 3);
    cIPCtlrManager* sharer = mHolder->GetWallController(IPC_MANAGER_WC6, 4);
    Send("IP Controller Holder", cIPCtlrManagerHolderBase::INHIBIT, QByteArray(1, '\0'));
    Send("IP Controller Holder", 0x1003, Text(qPrintable(address)));
    QTRY_COMPARE_WITH_TIMEOUT((Tick(10), Locked([&] { return opener->GetConnectionState(); })), IPC_CONNECTED, WAIT_MS);
    const UWORD link = network->GetConnectionIDFromHostName(host);
    QVERIFY(link != INVALID_CONNECTION);
    QCOMPARE(Locked([&] { return opener->GetOwnLink(); }), link);
    Send("IP Controller Holder", 0x1004, Text(qPrintable(address)));
    QTRY_COMPARE_WITH_TIMEOUT((Tick(10), Locked([&] { return sharer->GetConnectionState(); })), IPC_CONNECTED, WAIT_MS);
    QCOMPARE(Locked([&] { return sharer->GetConnectionId(); }), link);
    QCOMPARE(Locked([&] { return sharer->GetOwnLink(); }), UWORD(INVALID_CONNECTION));
    const std::optional<sTransmitBacklog> opened = NetworkGetTransmitBacklog(link);
    QVERIFY(opened);

    QSignalSpy ends(network, &cNetworkConnection::ConnectionDisconnected);
    Send("IP Controller Holder", 0x1003, QByteArray(1, '\0'));
    QTRY_VERIFY_WITH_TIMEOUT(Locked([&] { return opener->GetTargetHostName()[0] == '\0'; }), WAIT_MS);
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(network, QEvent::MetaCall);
    const std::optional<sTransmitBacklog> still = NetworkGetTransmitBacklog(link);
    QVERIFY(still && still->mSerial == opened->mSerial);
    QCOMPARE(Locked([&] { return sharer->GetConnectionState(); }), IPC_CONNECTED);

    Send("IP Controller Holder", 0x1004, QByteArray(1, '\0'));
    QTRY_COMPARE_WITH_TIMEOUT(network->GetConnectionIDFromHostName(host), UWORD(INVALID_CONNECTION), WAIT_MS);
    QList<QVariantList> deviceEnds;
    for (const QVariantList& end : ends)
        if (end.at(1).value<std::string>() == host)
            deviceEnds << end;
    QCOMPARE(deviceEnds.size(), 1);
    QVERIFY(!deviceEnds.first().at(2).toBool()); // closed here, not by the device
}

// The reachability test is made on its owner's thread (the syscall thread
// in the unit) and runs its socket on the main thread; the owner polls it
// and hands it to deleteLater. Qt's event queue hands the start over under
// a lock the race checker does not see, and the main thread may take what
// was posted to it without first reading the wake-up that came with it, as
// it does here: nothing the checker sees leads from the tester's making to
// the main thread, and what the constructor set has to reach the main
// thread by an edge of the tester's own.
void tst_ControllerDevices::reachabilityTestMadeOnItsOwnersThread()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    enum { RUNNING, REACHED, NOT_REACHED, UNFINISHED };
    // Relaxed: no edge between the threads.
    std::atomic<bool> made{false};
    std::atomic<int> outcome{RUNNING};
    std::thread owner([port, &made, &outcome] {
        auto* tester = new cTestDottedIPAddress("127.0.0.1", port);
        made.store(true, std::memory_order_relaxed);
        QElapsedTimer timer;
        timer.start();
        while (!tester->IsFinished() && timer.elapsed() < WAIT_MS)
            QThread::msleep(5);
        const int seen = !tester->IsFinished() ? UNFINISHED : tester->IsReached() ? REACHED : NOT_REACHED;
        tester->deleteLater();
        outcome.store(seen, std::memory_order_release);
    });
    while (!made.load(std::memory_order_relaxed))
        std::this_thread::yield();
    // What was posted to the main thread, the tester's start included,
    // taken without the event loop.
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY_WITH_TIMEOUT(outcome.load(std::memory_order_acquire) != RUNNING, WAIT_MS + 10000);
    owner.join();
    QCOMPARE(outcome.load(), int(REACHED));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ZRM_TEST_GUILESS_MAIN(tst_ControllerDevices)

} // namespace ZRM_TOPIC

#include "tst_controllerdevices.moc"
