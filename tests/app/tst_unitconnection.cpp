// The manager connecting over TCP to a unit: a headless unit host child
// ("zrm-host serve") on loopback whose profile 1 ("User 002") is the active
// user "Op" with the value of "op-pass". The login, the unit's event log,
// the recent units, the disconnection and the loss of the unit; and an
// address that does not answer.
#include "AppTestSupport.h"
#include "BuilderIdle.h"
#include "PEQTestSupport.h"
#include "TBNetTestSupport.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cDiscoveryObject.h"
#include "cEncryption.h"
#include "cEventLogServer.h"
#include "cFileEventLogger.h"
#include "cFileLocations.h"
#include "cNetworkConnection.h"
#include "cQtSignalSlotSwitchDriver.h"
#include "cSystemBuilder.h"
#include "cUserProfile.h"
#include "cQtSignalSlotContinuousControllerDriver.h"
#include "editors/cCompressorBackend.h"
#include "editors/cGateBackend.h"
#include "editors/cLimiterBackend.h"
#include "editors/cPEQBandDriverInterface.h"
#include "editors/cPEQBandDrivers.h"
#include "cParamHub.h"
#include "cParamHubDrivers.h"
#include "log/cEventLogClient.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/RegisterMetaTypes.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemManagerMixerConfigurationDiscovery.h"
#include "system/cUserProfileManager.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ZRM_TOPIC
{

namespace
{
constexpr int CONNECT_TIMEOUT_MS = 60000;

// The application's stored event log, its once-a-second writes on this
// thread's event loop.
class cStoredEventLog : public cFileEventLogger
{
public:
    using cFileEventLogger::cFileEventLogger;
    void Start()
    {
        SetBaseEventLoggerInstance(this);
        InitOnThread();
    }
    void Stop() { ClearBaseEventLoggerInstance(this); }
};

// The lines of every stored event-log file, by file name.
QMap<QString, QStringList> StoredLogLines(const QDir& folder)
{
    QMap<QString, QStringList> files;
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            files[name] = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    return files;
}
} // namespace

class tst_UnitConnection : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mData;
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cRuntimeScope> mRuntime;
    std::unique_ptr<cNetworkScope> mNetwork;
    cEventLogServer* mLocalServer = nullptr;
    std::unique_ptr<cUnitHost> mHost;
    std::unique_ptr<cSystemManager> mManager;
    std::unique_ptr<QSignalSpy> mDialogs;

    QStringList Dialogs() const
    {
        QStringList texts;
        for (const QList<QVariant>& call : *mDialogs)
            texts << call.at(0).toString();
        return texts;
    }

    // Another manager writes one parameter of a unit object: true once the
    // unit has taken it.
    static bool SetOnUnit(quint16 port, const QString& object, int parameter, const QString& value)
    {
        QProcess tool;
        tool.start(ZRM_HOST_PROGRAM, {"set", "127.0.0.1", object, QString::number(parameter), value, "--port",
                                      QString::number(port), "--seconds", "60"});
        if (!tool.waitForFinished(90000)) {
            tool.kill();
            tool.waitForFinished();
        }
        const QByteArray said = tool.readAllStandardOutput() + tool.readAllStandardError();
        const bool written = tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
        if (!written)
            qWarning("zrm-host set %s %d %s: %s", qPrintable(object), parameter, qPrintable(value), said.constData());
        return written;
    }

    bool ConnectAs(const QString& user, const QString& password)
    {
        mManager->connectToUnit("127.0.0.1", user, password);
        return QTest::qWaitFor([this]() { return mManager->ConnectionState() != cSystemManager::CONNECTING; },
                               CONNECT_TIMEOUT_MS)
               && mManager->connectedToUnit();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mData.isValid());
        // The unit's profiles live under this root, for the child and for
        // the seeding here alike.
        cFileLocations::SetUnitDataRoot(mData.path());
        RegisterMetaTypes();
        QList<bool> permissions;
        for (int i = 0; i < cUserProfile::NUMBER_OF_PERMISSIONS; ++i)
            permissions << true;
        QDir().mkpath(cFileLocations::UserProfilesDirectory());
        const QString operatorFile = cUserProfileManager::GetUserProfileFilePath(1);
        QVERIFY(operatorFile.endsWith("User 002.prof"));
        QVERIFY(cUserProfileManager::WriteUserProfile(
            operatorFile, cUserProfile("Op", "", cEncryption::EncryptPasswordText("op-pass"), permissions, true)));

        mLogger.reset(new cRecordingLogger);
        mRuntime.reset(new cRuntimeScope);
        // The unit's watchdog drops a manager that sends no keep-alives: ours
        // runs on its own timers, as in the application.
        mNetwork.reset(new cNetworkScope(*mRuntime, true));
        {
            cSyscallPollLocker lock;
            mLocalServer = new cEventLogServer("Event Log Server");
        }
        mRuntime->Start();
    }

    void init()
    {
        mHost.reset(new cUnitHost(ZRM_HOST_PROGRAM, mData.path()));
        QVERIFY(mHost->Port() != 0);
        mNetwork->Network()->SetTCPPort(mHost->Port());
        mManager.reset(new cSystemManager(0));
        mDialogs.reset(new QSignalSpy(mManager.get(), &cSystemManager::showMainDialogSignal));
    }

    void cleanup()
    {
        mDialogs.reset();
        mManager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mHost.reset();
        // The table lets go of the unit's connection once its thread ends.
        QTRY_COMPARE_WITH_TIMEOUT(int(mNetwork->Network()->GetNumberOfConnections()), 0, 60000);
    }

    void cleanupTestCase()
    {
        {
            cSyscallPollLocker lock;
            delete mLocalServer;
        }
        mNetwork.reset();
        mRuntime.reset();
    }

    void connectByAddressAndDisconnect()
    {
        const QStringList recentBefore = mManager->lastConnectedUnits();
        QVERIFY(ConnectAs("Op", "op-pass"));
        QVERIFY(!mManager->isBusy());
        QVERIFY(!mManager->isRunningOffline());
        QCOMPARE(mManager->connectedUnitNameOrAddress(), QString("127.0.0.1"));
        const QString unitName = mManager->connectedUnitName();
        QVERIFY(!unitName.isEmpty());
        QCOMPARE(QString(mManager->ConnectedUnitPath("Mixer")), QString("127.0.0.1/Mixer"));
        QVERIFY(mManager->UnitEventLogClient());
        QTRY_VERIFY_WITH_TIMEOUT(mManager->UnitEventLogClient()->PriorEventsComplete(), 60000);
        // Reached by address: the recent units stay as they were.
        QCOMPARE(mManager->lastConnectedUnits(), recentBefore);
        QCOMPARE(mManager->connectedUnitIPAddress().isEmpty(), false);

        // Twice: one disconnection and one dialog.
        mManager->disconnectFromUnit();
        mManager->disconnectFromUnit();
        QTRY_COMPARE_WITH_TIMEOUT(mManager->ConnectionState(), int(cSystemManager::NOT_CONNECTED), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(Dialogs(), QStringList{"Disconnected from " + unitName}, 60000);
        // A second dialog would follow at once: a short grace shows there is none.
        QTest::qWait(200);
        QCOMPARE(Dialogs(), QStringList{"Disconnected from " + unitName});
        QVERIFY(!mManager->UnitEventLogClient());
        QVERIFY(!mManager->DiscoveryObject());
        QCOMPARE(mManager->connectedUnitName(), QString());
    }

    void wrongPassword()
    {
        QVERIFY(!ConnectAs("Op", "wrong"));
        QCOMPARE(Dialogs(), QStringList{"Unable to connect to 127.0.0.1 (invalid user/password)"});
        QCOMPARE(mManager->ConnectionState(), int(cSystemManager::NOT_CONNECTED));
        QCOMPARE(mManager->connectedUnitName(), QString());
        QCOMPARE(mManager->connectedUnitNameOrAddress(), QString());
        QVERIFY(!mManager->isBusy());
        QVERIFY(!mManager->MixerConfiguration());
        QVERIFY(!mManager->userProfileManager());
        QVERIFY(!mManager->DiscoveryObject());
        QVERIFY(!mManager->inputChannelBackend(0));
    }

    // No route to 192.0.2.7 in the test namespace: each attempt fails at
    // once, so only the spacing of attempts keeps them from a tight loop.
    // Tries 100 ms apart, attempts at least 200 ms apart. The dialog names
    // the cause the attempts met, not a time-out.
    void unreachableAddress()
    {
        cNetworkConnection* network = mNetwork->Network();
        network->SetOutgoingAttemptSpacing(std::chrono::milliseconds(200));
        mManager->SetIdentificationRetryTicks(5);
        mLogger->Clear();
        const int attemptsBefore = network->GetOutgoingAttempts();
        const qint64 residentBefore = ResidentBytes() / 1024;
        QElapsedTimer elapsed;
        elapsed.start();

        mManager->connectToUnit("192.0.2.7", "Op", "op-pass");
        QVERIFY(mManager->connectingToUnit());
        QVERIFY(mManager->isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(Dialogs(), QStringList{"Unable to connect to 192.0.2.7 (Network unreachable)"},
                                  CONNECT_TIMEOUT_MS);
        const qint64 took = elapsed.elapsed();
        const int attempts = network->GetOutgoingAttempts() - attemptsBefore;
        QVERIFY(attempts >= 1);
        QVERIFY2(attempts <= took / 200 + 1,
                 qPrintable(QString("%1 attempts in %2 ms").arg(attempts).arg(took)));
        // Twelve tries, at most one attempt each: three traces per attempt
        // and a few for the connection itself.
        QVERIFY2(int(mLogger->Records().size()) <= 3 * 12 + 20,
                 qPrintable(QString("%1 log entries").arg(mLogger->Records().size())));
        QVERIFY(!mLogger->Contains("Can't find"));
        QVERIFY2(ResidentBytes() / 1024 - residentBefore < 32 * 1024,
                 qPrintable(QString("grew by %1 KiB").arg(ResidentBytes() / 1024 - residentBefore)));

        QCOMPARE(mManager->ConnectionState(), int(cSystemManager::NOT_CONNECTED));
        QVERIFY(!mManager->isBusy());
        QCOMPARE(mManager->connectedUnitName(), QString());
        QCOMPARE(mManager->connectedUnitNameOrAddress(), QString());
        QVERIFY(!mManager->DiscoveryObject());
        QVERIFY(!mManager->UnitEventLogClient());
        QVERIFY(!mManager->MixerConfiguration());
        QVERIFY(!mManager->userProfileManager());
        QCOMPARE(int(network->GetNumberOfConnections()), 0);
        QVERIFY(!gSystemBuilder->IsBusy());

        // Nothing keeps seeking the address once the connection has failed.
        const int attemptsAtEnd = network->GetOutgoingAttempts();
        QTest::qWait(600);
        QCOMPARE(network->GetOutgoingAttempts(), attemptsAtEnd);

        // Another connection afterwards works as ever.
        network->SetOutgoingAttemptSpacing(std::chrono::milliseconds(OUTGOING_ATTEMPT_SPACING_MS));
        mManager->SetIdentificationRetryTicks(0);
        mDialogs->clear();
        QVERIFY(ConnectAs("Op", "op-pass"));
    }

    // A host that drops every packet, as a routed LAN does for a unit that is
    // off: a listener whose accept queue is full leaves further handshakes
    // unanswered, so each attempt waits out its connect time-out (1 s here).
    // The tries still end within the sequence's time (12 tries of 0.5 s),
    // rather than taking 12 whole waits and the spacing after each.
    void silentAddress()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(listener, 0), 0);
        socklen_t length = sizeof address;
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        // A backlog of 0 still queues one connection: fill it.
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        QCOMPARE(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        QTest::qWait(100);

        cNetworkConnection* network = mNetwork->Network();
        network->SetTCPPort(ntohs(address.sin_port));
        network->SetOutgoingConnectTimeout(std::chrono::milliseconds(1000));
        network->SetOutgoingAttemptSpacing(std::chrono::milliseconds(0));
        mManager->SetIdentificationRetryTicks(25);
        const int attemptsBefore = network->GetOutgoingAttempts();
        QElapsedTimer elapsed;
        elapsed.start();

        mManager->connectToUnit("127.0.0.1", "Op", "op-pass");
        QTRY_COMPARE_WITH_TIMEOUT(Dialogs(), QStringList{"Unable to connect to 127.0.0.1 (Timed out)"},
                                  CONNECT_TIMEOUT_MS);
        const int attempts = network->GetOutgoingAttempts() - attemptsBefore;
        // 300 ticks of sequence, at least 50 used by each attempt's wait.
        QVERIFY2(attempts >= 1 && attempts <= 7,
                 qPrintable(QString("%1 attempts in %2 ms").arg(attempts).arg(elapsed.elapsed())));
        QVERIFY(!mManager->isBusy());

        ::close(filler);
        ::close(listener);
        network->SetOutgoingConnectTimeout(std::chrono::milliseconds(OUTGOING_CONNECTION_TIMEOUT_MS));
        network->SetOutgoingAttemptSpacing(std::chrono::milliseconds(OUTGOING_ATTEMPT_SPACING_MS));
        network->SetTCPPort(mHost->Port());
        mManager->SetIdentificationRetryTicks(0);
        mDialogs->clear();
        QVERIFY(ConnectAs("Op", "op-pass"));
    }

    // The Inputs list shown (every input's links made), then the end of the
    // connection: the unit killed (a reboot, a cable) or the manager's own
    // Disconnect. The end is one dialog; the links of the ended connection
    // end quietly, nothing is sought on the unit or on the manager's
    // objects that went with it, and the stored event log keeps what it
    // held (no file rotated). Then the return: a killed unit served again
    // from its data on its port, the manager connects again and the list
    // shows all its inputs again; what another manager then changes on the
    // unit reaches the list, through the manager's own links (a name) and
    // through those the list's views make (a delay bypass). The return
    // brings no dialog, and the stored log still holds all it held.
    void connectionEndKeepsStoredLog_data()
    {
        QTest::addColumn<bool>("unitGoes");
        QTest::newRow("unit goes away") << true;
        QTest::newRow("own Disconnect") << false;
    }

    void connectionEndKeepsStoredLog()
    {
        QFETCH(bool, unitGoes);
        QTemporaryDir logs;
        QVERIFY(logs.isValid());
        const QDir logFolder(logs.filePath("logs"));
        cStoredEventLog stored(logFolder, "Sys.log", QDir(logs.filePath("export")));
        stored.Start();
        // The recording logger back on every way out, a failed check's too.
        const auto restoreLogger = qScopeGuard([this, &stored] {
            stored.Stop();
            cEventLogger::SetInstance(mLogger.get());
        });
        TRACE_NOTIF("history before the connection");

        QVERIFY(ConnectAs("Op", "op-pass"));
        // Held as the list's views hold the channels they show, and let go
        // when the manager's list of them changes (the views go).
        QList<QPointer<cInputChannelBackend>> shown;
        const auto show = [this, &shown] {
            while (cInputChannelBackend* input = mManager->inputChannelBackend(shown.size())) {
                input->becameVisible(false);
                shown << input;
            }
        };
        show();
        QVERIFY(!shown.isEmpty());
        // The views of a list that changed go, and those of the list the
        // connected manager now holds come (none once the connection ended).
        QObject views;
        connect(mManager.get(), &cSystemManager::inputChannelBackendsNoRHSChanged, &views, [this, &shown, &show] {
            for (const QPointer<cInputChannelBackend>& input : shown)
                if (input)
                    input->becameHidden();
            shown.clear();
            if (mManager->connectedToUnit())
                show();
        });
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), 60000);
        TRACE_NOTIF("connection end follows");
        const int attemptsBefore = mNetwork->Network()->GetOutgoingAttempts();
        QSignalSpy released(mManager.get(), &cSystemManager::connectionObjectsReleased);

        if (unitGoes)
            mHost->Kill();
        else
            mManager->disconnectFromUnit();
        QTRY_COMPARE_WITH_TIMEOUT(mManager->ConnectionState(), int(cSystemManager::NOT_CONNECTED), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(released.count() > 0 && !gSystemBuilder->IsBusy(), 60000);
        // The stored log takes what came, in its next write.
        TRACE_NOTIF("connection ended");
        QTRY_VERIFY_WITH_TIMEOUT(StoredLogLines(logFolder).value("Sys.log").join('\n').contains("connection ended"),
                                 60000);

        QCOMPARE(Dialogs().size(), 1);
        const QMap<QString, QStringList> files = StoredLogLines(logFolder);
        const QStringList lines = files.value("Sys.log");
        QStringList afterEnd;
        bool within = false;
        for (const QString& line : lines) {
            if (line.contains("connection ended"))
                break;
            if (within)
                afterEnd << line;
            within = within || line.contains("connection end follows");
        }
        qInfo("%d lines stored between the end and the release of its objects, %d files: %s", int(afterEnd.size()),
              int(files.size()), qPrintable(afterEnd.mid(0, 3).join(" | ")));
        QCOMPARE(files.keys(), QStringList{"Sys.log"});
        QVERIFY(lines.join('\n').contains("history before the connection"));
        QVERIFY2(afterEnd.size() <= 3, qPrintable(afterEnd.join('\n')));
        QVERIFY2(!afterEnd.join('\n').contains("ERROR"), qPrintable(afterEnd.join('\n')));
        // Nothing sought the unit again.
        QCOMPARE(mNetwork->Network()->GetOutgoingAttempts(), attemptsBefore);

        const quint16 port = mHost->Port();
        if (unitGoes) {
            // Bound again at once, whatever the ended connection left behind
            // on the port.
            mHost.reset(new cUnitHost(ZRM_HOST_PROGRAM, mData.path(), port));
            QCOMPARE(mHost->Port(), port);
        }
        QVERIFY(ConnectAs("Op", "op-pass"));
        QCOMPARE(shown.size(), int(cSystemManager::NUMBER_OF_INPUTS));
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(shown.cbegin(), shown.cend(),
                                             [](const QPointer<cInputChannelBackend>& input) {
                                                 return input && input->IsInitialLinkingComplete();
                                             })
                                     && SystemBuilderIdle(),
                                 60000);

        // Input 10, set by another manager (the names manager holds one
        // name per input from parameter 0x1000).
        const QPointer<cInputChannelBackend> input = shown.at(9);
        const QString name = unitGoes ? "After reboot" : "Connected again";
        const bool bypass = !input->delayBypassDriver()->GetValue();
        QVERIFY(input->name() != name);
        QVERIFY(SetOnUnit(port, "Input Channel Name Colour Manager", 0x1000 + 9, "text:" + name));
        QVERIFY(SetOnUnit(port, "Delay, Input Channel 10 - Intermediate", 4097, bypass ? "u8:1" : "u8:0"));
        QTRY_COMPARE_WITH_TIMEOUT(input ? input->name() : QString(), name, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(input && input->delayBypassDriver()->GetValue(), bypass, 60000);

        TRACE_NOTIF("unit back");
        QTRY_VERIFY_WITH_TIMEOUT(StoredLogLines(logFolder).value("Sys.log").join('\n').contains("unit back"), 60000);
        stored.Stop();
        cEventLogger::SetInstance(mLogger.get());
        QCOMPARE(Dialogs().size(), 1);
        const QMap<QString, QStringList> filesAfterReturn = StoredLogLines(logFolder);
        QCOMPARE(filesAfterReturn.keys(), QStringList{"Sys.log"});
        QCOMPARE(filesAfterReturn.value("Sys.log").mid(0, lines.size()), lines);
    }

    // Another manager flips input pair 1/2's flag 2,001 times 1 ms apart
    // while both inputs' editors are linked: this manager rebuilds for the
    // run rather than for each write, shows the last value, and logs no
    // failure for links the run superseded.
    void fastPeerFlippingAPairIsFolded_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("every");
        QTest::addColumn<int>("rebuilds");
        // A flood, told in folded runs; and a drip, whose switches are far
        // enough apart to be told one by one. All end where they began: the
        // unit's intermediates are new, the pairing is not.
        QTest::newRow("20000 writes 1 ms apart") << 20000 << 1 << 20000 / 4;
        QTest::newRow("600 writes 100 ms apart") << 600 << 100 << 600;
        // Between the two: told nearly one by one, each relink racing the
        // next switch.
        QTest::newRow("300 writes 20 ms apart") << 300 << 20 << 300;
    }

    void fastPeerFlippingAPairIsFolded()
    {
        QFETCH(int, count);
        QFETCH(int, every);
        QFETCH(int, rebuilds);
        QVERIFY(ConnectAs("Op", "op-pass"));
        cInputChannelBackend* left = mManager->inputChannelBackend(0);
        cInputChannelBackend* right = mManager->inputChannelBackend(1);
        QVERIFY(left && right);
        QVERIFY(!right->IsStereoRHS());
        left->becameVisible(false);
        right->becameVisible(false);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), 60000);
        const auto linkFailures = [this] {
            return mLogger->Count("is not connected to the unit");
        };
        const int failures = linkFailures();
        QSignalSpy told(mManager.get(), &cSystemManager::inputStereosChanged);

        QProcess writer;
        writer.start(ZRM_HOST_PROGRAM, {"set", "127.0.0.1", "Mixer Configuration", "4097", "u8:1", "u8:0", "--count",
                                        QString::number(count), "--every", QString::number(every), "--port",
                                        QString::number(mHost->Port()), "--seconds", "240"});
        QTRY_VERIFY_WITH_TIMEOUT(writer.state() == QProcess::NotRunning, 300000);
        QCOMPARE(writer.exitCode(), 0);
        const bool stereo = count % 2 == 1;
        QVERIFY(writer.readAllStandardOutput().contains(
            QByteArray("WRITTEN\t") + QByteArray::number(count) + (stereo ? "\tu8:1" : "\tu8:0")));

        QTRY_VERIFY_WITH_TIMEOUT(right->IsStereoRHS() == stereo && !mManager->MixerConfiguration()->IsTellPending()
                                     && SystemBuilderIdle(),
                                 60000);
        QCOMPARE(left->IsStereoLHS(), stereo);
        QVERIFY2(told.count() <= rebuilds, qPrintable(QString("%1 rebuilds").arg(told.count())));
        QCOMPARE(linkFailures(), failures);

        // Input 1's PEQ band follows the unit's new intermediate both ways.
        cPEQBandDriverInterface* peq = left->bandDriverInterface();
        QVERIFY(peq && peq->BandDrivers(0));
        cParamHubCCDriver* gain = peq->BandDrivers(0)->GainDriver();
        QVERIFY(gain);
        const QString intermediate = QStringLiteral("Parametric EQ, Input Channel 01 - Intermediate");
        const int fromUnit = gain->valueUWORD() == 0x7800 ? 0x7A00 : 0x7800;
        QVERIFY(SetOnUnit(mHost->Port(), intermediate, cPEQBandDrivers::GAIN_PARAM,
                          QStringLiteral("u16:%1").arg(fromUnit)));
        QTRY_COMPARE_WITH_TIMEOUT(gain->valueUWORD(), fromUnit, 60000);
        const int fromManager = 0x8400;
        gain->setValueUWORD(UWORD(fromManager));
        // A link of its own, made now, reads what the unit's intermediate
        // holds.
        std::unique_ptr<cPEQObserver> reader;
        {
            cSyscallPollLocker lock;
            reader = std::make_unique<cPEQObserver>("Unit PEQ Reader");
        }
        const auto cleanupReader = qScopeGuard([&reader] {
            cSyscallPollLocker lock;
            reader.reset();
        });
        const auto unitGain = [&reader] {
            const QList<int> values = reader->received(cPEQBandDrivers::GAIN_PARAM);
            return values.isEmpty() ? -1 : values.last();
        };
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), 60000);
        QVERIFY(QueueParameterLink(mManager->ConnectedUnitPath(intermediate.toLatin1().constData()),
                                   cPEQBandDrivers::GAIN_PARAM, "Unit PEQ Reader", cPEQBandDrivers::GAIN_PARAM, true,
                                   false, false));
        QTRY_COMPARE_WITH_TIMEOUT(unitGain(), fromManager, 60000);
        // The hub holds the entries of its one target and no others: an
        // inform entry a parameter and a delete entry, none naming an ended
        // object, far from the bound that would refuse the unit's links.
        {
            cSyscallPollLocker lock;
            const UWORD unit = mManager->DiscoveryObject()->GetIdentificationConnectionId();
            const ULONG entries = peq->Hub()->GetLinkEntryCount(unit);
            QVERIFY2(entries <= ULONG(peq->Hub()->NumberOfParams()) + 1,
                     qPrintable(QString("%1 link entries on connection %2").arg(entries).arg(unit)));
        }
        left->becameHidden();
        right->becameHidden();
    }

    // Another manager runs input pair 1/2's flag through a burst of
    // switches, then zone pair 1/2's: afterwards every processing block of
    // input 1 and zone 1 that this manager shows follows the unit's new
    // intermediates both ways, and no link failure of this manager's was
    // told for the objects the runs replaced.
    void pairRunsLeaveEveryBlockLinkedBothWays()
    {
        QVERIFY(ConnectAs("Op", "op-pass"));
        cInputChannelBackend* input = mManager->inputChannelBackend(0);
        cZoneChannelBackend* zone = mManager->zoneChannelBackend(0);
        QVERIFY(input && zone && zone->limiterBackend());
        input->becameVisible(false);
        zone->becameVisible(false);
        const auto settled = [] {
            return SystemBuilderIdle();
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
        const int failures = mLogger->Count("is not connected to the unit");

        // An odd number of writes each, so that both pairs end stereo (the
        // stereo image exists only for a stereo input pair). whileRunning
        // runs once the run's first switch has reached this manager.
        QSignalSpy told(mManager.get(), &cSystemManager::inputStereosChanged);
        const auto run = [this, &told](const QStringList& values, const std::function<void()>& whileRunning) {
            told.clear();
            QProcess writer;
            writer.start(ZRM_HOST_PROGRAM, QStringList{"set", "127.0.0.1", "Mixer Configuration"} << values
                                               << QStringList{"--count", "201", "--every", "5", "--port",
                                                              QString::number(mHost->Port()), "--seconds", "120"});
            if (whileRunning) {
                QTRY_VERIFY_WITH_TIMEOUT(told.count() > 0 || writer.state() == QProcess::NotRunning, 60000);
                whileRunning();
            }
            QTRY_VERIFY_WITH_TIMEOUT(writer.state() == QProcess::NotRunning, 180000);
            QCOMPARE(writer.exitCode(), 0);
            QVERIFY(writer.readAllStandardOutput().contains("WRITTEN\t201\t" + values.at(1).toLatin1()));
        };
        // A link to an object the unit lacks (an expander that is not
        // there), queued while the run goes on: the run replaces nothing it
        // names, so its failure is told, once.
        const char* absent = "Expander 1 Input 01 Gain";
        cParamHub* absentHub = nullptr;
        const auto cleanupAbsent = qScopeGuard([&absentHub] {
            cSyscallPollLocker lock;
            if (absentHub)
                absentHub->UnregisterAndDeleteLater();
        });
        run({"4097", "u8:1", "u8:0"}, [this, &absentHub, absent] {
            cSyscallPollLocker lock;
            absentHub = new cParamHub("Absent Expander Hub", mManager->ConnectedUnitPath(absent), 1);
            absentHub->SetDropFailedLinks(true);
            absentHub->BoolDriverForParam(PARAMETER_BASE, false);
        });
        // The unit's default configuration (52 zones, no crossover ways),
        // zone pair 1/2 stereo or mono.
        const auto configuration = [](bool stereo) {
            QByteArray bytes(98, '\0');
            bytes[0] = char(52);
            bytes[65] = char(stereo ? 1 : 0);
            return "hex:" + QString::fromLatin1(bytes.toHex());
        };
        run({"4096", configuration(true), configuration(false)}, nullptr);
        cInputChannelBackend* right = mManager->inputChannelBackend(1);
        QVERIFY(right);
        QTRY_VERIFY_WITH_TIMEOUT(input->IsStereoLHS() && right->IsStereoRHS()
                                     && mManager->MixerConfiguration()->IsZoneStereoPair(0)
                                     && !mManager->MixerConfiguration()->IsTellPending() && settled(),
                                 60000);
        QCOMPARE(mLogger->Count(absent), 1);
        QCOMPARE(mLogger->Count("is not connected to the unit"), failures + 1);

        struct sRow {
            const char* mName;
            const char* mObject;
            UWORD mParam;
            QObject* mDriver;
            // The driver's property that holds the parameter's wire value.
            const char* mProperty;
            bool mByte;
            int mLow;
            int mHigh;
        };
        cPEQBandDriverInterface* inputPEQ = input->bandDriverInterface();
        cPEQBandDriverInterface* zonePEQ = zone->bandDriverInterface();
        QVERIFY(inputPEQ && inputPEQ->BandDrivers(0) && zonePEQ && zonePEQ->BandDrivers(0));
        const sRow rows[] = {
            {"input 1 PEQ band 1 gain", "Parametric EQ, Input Channel 01 - Intermediate", cPEQBandDrivers::GAIN_PARAM,
             inputPEQ->BandDrivers(0)->GainDriver(), "networkValue", false, 0x7800, 0x8400},
            {"input 1 gate threshold", "Gate Input Channel 01 - Intermediate", 0x1001,
             input->gateBackend()->thresholdDriver(), "networkValue", false, 0x4000, 0x7000},
            {"input 1 compressor threshold", "Compressor Input Channel 01 - Intermediate", 0x1000,
             input->compressorBackend()->thresholdDriver(), "networkValue", false, 0x5800, 0x8000},
            {"input 1 delay", "Delay, Input Channel 01 - Intermediate", 0x1000, input->delayValueDriver(),
             "networkValue", false, 480, 960},
            {"input 1 stereo image width", "Stereo Image Input Channel 01 - Intermediate", 0x1001,
             input->stereoImageWidthDriver(), "networkValue", false, 40, 70},
            {"input 1 insert 1 bypass", "Insert 1, Input Channel 01 - Intermediate", 0x1001,
             input->insertABypassDriver(), "value", true, 0, 1},
            {"zone 1 PEQ band 1 gain", "Parametric EQ, Zone Channel 01 - Intermediate", cPEQBandDrivers::GAIN_PARAM,
             zonePEQ->BandDrivers(0)->GainDriver(), "networkValue", false, 0x7800, 0x8400},
            {"zone 1 compressor threshold", "Compressor, Zone Channel 01 - Intermediate", 0x1000,
             zone->compressorBackend()->thresholdDriver(), "networkValue", false, 0x5800, 0x8000},
            {"zone 1 limiter threshold", "Limiter, ZoneChannel 01 - Intermediate", 0x1000,
             zone->limiterBackend()->thresholdDriver(), "networkValue", false, 0x7000, 0x8800},
        };

        std::unique_ptr<cPEQObserver> reader;
        {
            cSyscallPollLocker lock;
            reader = std::make_unique<cPEQObserver>("Unit Block Reader");
        }
        const auto cleanupReader = qScopeGuard([&reader] {
            cSyscallPollLocker lock;
            reader.reset();
        });
        UWORD readerParam = PARAMETER_BASE;
        for (const sRow& row : rows) {
            QVERIFY2(row.mDriver, row.mName);
            const auto shown = [&row] { return row.mDriver->property(row.mProperty).toInt(); };
            // Written on the unit, shown here.
            const int fromUnit = shown() == row.mLow ? row.mHigh : row.mLow;
            QVERIFY2(SetOnUnit(mHost->Port(), row.mObject, row.mParam,
                               QStringLiteral("%1:%2").arg(row.mByte ? "u8" : "u16").arg(fromUnit)),
                     row.mName);
            QTRY_VERIFY2_WITH_TIMEOUT(shown() == fromUnit,
                                      qPrintable(QString("%1: shows %2, the unit holds %3")
                                                     .arg(row.mName).arg(shown()).arg(fromUnit)),
                                      60000);
            // Written here, held by the unit: a link of its own, made after
            // the write, reads the unit's intermediate.
            const int fromManager = fromUnit == row.mLow ? row.mHigh : row.mLow;
            if (row.mByte)
                row.mDriver->setProperty(row.mProperty, fromManager != 0);
            else
                row.mDriver->setProperty(row.mProperty, fromManager);
            QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
            const UWORD param = readerParam++;
            QVERIFY(QueueParameterLink(mManager->ConnectedUnitPath(row.mObject), row.mParam, "Unit Block Reader",
                                       param, true, false, false));
            const auto held = [&reader, &row, param] {
                const QList<int> values = row.mByte ? reader->receivedUBYTE(param) : reader->received(param);
                return values.isEmpty() ? -1 : values.last();
            };
            QTRY_VERIFY2_WITH_TIMEOUT(held() == fromManager,
                                      qPrintable(QString("%1: the unit holds %2, written here %3")
                                                     .arg(row.mName).arg(held()).arg(fromManager)),
                                      60000);
        }
        QCOMPARE(mLogger->Count("is not connected to the unit"), failures + 1);
        input->becameHidden();
        zone->becameHidden();
    }

    void unitGoesAway()
    {
        QVERIFY(ConnectAs("Op", "op-pass"));
        mHost->Kill();
        QTRY_COMPARE_WITH_TIMEOUT(mManager->ConnectionState(), int(cSystemManager::NOT_CONNECTED), 60000);
        QCOMPARE(Dialogs().size(), 1);
        QVERIFY(Dialogs().first().startsWith("Disconnected from ") || Dialogs().first().startsWith("Lost connection to "));
        QVERIFY(!mManager->ioGrid());
        QVERIFY(!mManager->DiscoveryObject());
    }
};

ZRM_TEST_MAIN(tst_UnitConnection)

} // namespace ZRM_TOPIC

#include "tst_unitconnection.moc"
