// The firmware update backend against a headless unit host child on
// loopback: connecting, uploading with the administrator check, the ready
// versions, confirmation, the reconnection after the (desktop: missing)
// restart and its report, and the fallback on the announced version when no
// report comes. The backend's one-second ticks are driven by the test.
#include "../unit/FirmwarePackage.h"
#include "AppTestSupport.h"
#include "RawTBNetClient.h"
#include "TBNetTestSupport.h"
#include "Syscall.h"
#include "cEncryption.h"
#include "cEventLogServer.h"
#include "cFileLocations.h"
#include "cMultiUnitFinder.h"
#include "cNetworkConnection.h"
#include "cTBNetFileTransfer.h"
#include "cTBNetTCPServer.h"
#include "cUserProfile.h"
#include "expansion/cUpdaterBackend.h"
#include "shell/RegisterMetaTypes.h"
#include "shell/cSystemManager.h"
#include "system/cUserProfileManager.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace
{
// Upper bound for a single wait, two minutes. The waits poll and end as soon as their condition
// holds, so a passing run doesn't spend this time; only a failing one does.
constexpr int NETWORK_TIMEOUT_MS = 120000;
// The version the host child reports as its own. It has to agree with the version numbers in
// Announcement(): 1, 0, 3 plus the revision " - Rev. 62957" must come out as this text, or the
// matching fallback row fails.
const QString OWN_VERSION = QStringLiteral("V1.03 - Rev. 62957");

// Builds the datagram a unit would broadcast, so a test can hand it to the finder directly. Each
// of the four fields ends in a zero byte: the tag, the product name, the unit's name and the JSON
// information. The product name is the one given to StartFindingUnits().
QByteArray Announcement(const QString& name, const QString& revision)
{
    const QString information =
        QStringLiteral("{\"V\":[\"1\",\"0\",\"3\"], \"N\":\"Unit\", \"REV\":\"%1\"}").arg(revision);
    QByteArray datagram("TB_UFV2");
    datagram.append('\0').append("Tamarind Find").append('\0');
    datagram.append(name.toLatin1()).append('\0').append(information.toLatin1()).append('\0');
    return datagram;
}
} // namespace

// Qt Test calls init() and cleanup() around each test row. The runtime, network, log server and
// finder live for the whole run, while the unit host, the system manager and its backend are made
// new for each row. A row therefore starts with an idle unit and no connections, and what one
// upload leaves behind doesn't reach the next row.
class tst_FirmwareUpdate : public QObject
{
    Q_OBJECT

    QTemporaryDir mData;
    // Kept apart from the unit's data, so cleanup() can remove the unit's home without touching
    // the packages.
    QTemporaryDir mPackages;
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cRuntimeScope> mRuntime;
    // Built on *mRuntime and so declared after it: members are destroyed in reverse order, which
    // keeps the runtime alive for the network even if cleanupTestCase() didn't reset them.
    std::unique_ptr<cNetworkScope> mNetwork;
    cEventLogServer* mLocalServer = nullptr;
    std::unique_ptr<cUnitHost> mHost;
    std::unique_ptr<cSystemManager> mManager;
    // Obtained from mManager and valid only as long as that is; set back to null wherever the
    // manager is reset.
    cUpdaterBackend* mBackend = nullptr;
    // The status texts since init() or the last clear, in order. Tests look here for passing
    // states such as "Extracting firmware...", which the current status no longer shows once the
    // upload has ended.
    QStringList mStatuses;

    // Ends in a slash, so callers append a file name directly. The host child works in another
    // process; its files here are how the tests see what it did.
    QString UnitHome() const { return mData.path() + "/Home/Unit/"; }
    // Returns the URL even when writing failed. The warning then explains the upload failure that
    // follows, as no check is made here.
    QUrl Package(const QString& name, const QList<sPackageEntry>& entries)
    {
        const QString path = mPackages.filePath(name);
        if (!WriteFirmwarePackage(path, entries))
            qWarning("could not write %s", qPrintable(name));
        return QUrl::fromLocalFile(path);
    }
    // Uploads a package carrying these versions and waits until the unit
    // is ready; false when it is not.
    bool UploadUntilReady(const QByteArray& unitVersion, const QByteArray& m4Version)
    {
        mBackend->uploadFirmware("127.0.0.1", Package("p.tar.xz", GoodPackage(unitVersion, m4Version)), "letmein");
        // finishedUpload() also becomes true when an upload fails, so the wait ends early in that
        // case instead of using up the timeout. Only readyToUpdate() tells the two outcomes apart.
        const bool ok = QTest::qWaitFor([this]() { return mBackend->finishedUpload(); }, NETWORK_TIMEOUT_MS)
               && mBackend->readyToUpdate();
        if (!ok)
            qWarning("Upload not ready; statuses: %s", qPrintable(mStatuses.join(" | ")));
        return ok;
    }
    // Ends every connection still open and waits until none is left. The
    // connections to the stand-in server are ours and the finder's, and a
    // probe that was still being set up when the first disconnect went out
    // opens after it: ending them again each half second closes those too.
    bool EndEveryConnection()
    {
        QElapsedTimer sinceLast;
        bool first = true;
        return QTest::qWaitFor(
            [this, &sinceLast, &first]() {
                // The flag is needed because elapsed() means nothing on a timer that was never
                // started. The condition runs many times during the wait, but disconnects go out
                // only on the first pass and then at least 500 ms apart.
                if (first || sinceLast.elapsed() >= 500) {
                    first = false;
                    sinceLast.start();
                    for (UWORD id = 1; id <= cNetworkConnection::MAX_CONNECTIONS; ++id)
                        mNetwork->Network()->DisconnectConnectionID(id);
                }
                return mNetwork->Network()->GetNumberOfConnections() == 0;
            },
            NETWORK_TIMEOUT_MS);
    }
    // Stands for n seconds of the backend's timer. The loop doesn't run the event loop itself, so
    // answers from the unit are taken in only by the waits that tests place after it.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            mBackend->ProgressTick();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(mData.isValid() && mPackages.isValid());
        // Must come before the paths below are asked for, so that the profile is written to the
        // temporary directory and not to the real data location.
        cFileLocations::SetUnitDataRoot(mData.path());
        RegisterMetaTypes();
        // The child reads the administrator's profile from the same root.
        QDir().mkpath(cFileLocations::UserProfilesDirectory());
        cUserProfile admin = cUserProfileManager::GetDefaultUserProfile(0);
        // The password that UploadUntilReady() passes. It is stored encrypted in profile 0, the
        // administrator's; wrongPasswordIsRefusedAndFilesGo() relies on "guess" being different.
        admin.mPasswordValue = cEncryption::EncryptPasswordText("letmein");
        QVERIFY(cUserProfileManager::WriteUserProfile(cUserProfileManager::GetUserProfileFilePath(0), admin));

        mLogger.reset(new cRecordingLogger);
        mRuntime.reset(new cRuntimeScope);
        mNetwork.reset(new cNetworkScope(*mRuntime, true));
        {
            // The servers in these tests are both made and deleted with this lock held. The block
            // releases it before the runtime starts.
            cSyscallPollLocker lock;
            mLocalServer = new cEventLogServer("Event Log Server");
        }
        mRuntime->Start();
        gMultiUnitFinder = new cMultiUnitFinder(nullptr, 0, 0, false);
        gMultiUnitFinder->StartFindingUnits(QStringLiteral("Tamarind Find"), false);
    }

    void init()
    {
        mHost.reset(new cUnitHost(ZRM_HOST_PROGRAM, mData.path()));
        QVERIFY(mHost->Port() != 0);
        // The host picks its port anew for each row, so the network has to learn it before the
        // backend connects.
        mNetwork->Network()->SetTCPPort(mHost->Port());
        mManager.reset(new cSystemManager(0));
        mBackend = mManager->updaterBackend();
        QVERIFY(mBackend);
        // With the real timer running, seconds that pass during a wait would be added to the
        // ticks, and exact checks such as 59 elapsed would fail at random.
        mBackend->SetProgressTimerEnabled(false);
        mStatuses.clear();
        connect(mBackend, &cUpdaterBackend::updateStatusChanged, this,
                [this]() { mStatuses << mBackend->updateStatus(); });
    }

    // The order matters. The manager goes first, so the backend doesn't take the end of the host
    // for an event of its own. The wait for zero connections keeps old ones out of the next row,
    // and the home is removed last, when the host is no longer there to use it.
    void cleanup()
    {
        mManager.reset();
        mBackend = nullptr;
        // Objects given to deleteLater() would otherwise stay until control returns to an event
        // loop. This deletes them now, before the host goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mHost.reset();
        QTRY_COMPARE_WITH_TIMEOUT(int(mNetwork->Network()->GetNumberOfConnections()), 0, NETWORK_TIMEOUT_MS);
        QDir(UnitHome()).removeRecursively();
    }

    // Takes down in the reverse order of initTestCase(): the finder and the log server still need
    // the network, and the network needs the runtime.
    void cleanupTestCase()
    {
        gMultiUnitFinder->StopFindingAllUnits();
        delete gMultiUnitFinder;
        gMultiUnitFinder = nullptr;
        {
            cSyscallPollLocker lock;
            delete mLocalServer;
        }
        mNetwork.reset();
        mRuntime.reset();
    }

    void withoutPackagedFirmware()
    {
        // No upload has been made at this point. A missing packaged version reads "Unknown", not
        // an empty text.
        QVERIFY(!mBackend->hasPackagedFirmware());
        QCOMPARE(mBackend->packagedUnitFirmwareVersion(), QString("Unknown"));
        QCOMPARE(mBackend->packagedM4FirmwareVersion(), QString("Unknown"));
        QVERIFY(!mBackend->unitBeingUpdatedIsDevMode());
    }

    void cannotConnect_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::newRow("name failing the check") << "Lobby/Mixer";
        QTest::newRow("address nobody answers") << "127.0.0.1";
    }
    void cannotConnect()
    {
        QFETCH(QString, unit);
        // The network keeps the port it was given in init(), so after the kill the address is
        // valid but nothing listens there. The other row leaves the host running and fails on the
        // name alone; both must end in the same status.
        if (unit == "127.0.0.1")
            mHost->Kill();
        mBackend->uploadFirmware(unit, Package("p.tar.xz", GoodPackage()), "letmein");
        QTRY_COMPARE_WITH_TIMEOUT(mBackend->updateStatus(), QString("Unable to update (Could not connect to unit)"),
                                  NETWORK_TIMEOUT_MS);
        // A failure to connect counts as finished too. UploadUntilReady() depends on this to
        // return early.
        QVERIFY(mBackend->finishedUpload());
        QVERIFY(!mBackend->readyToUpdate());
        QVERIFY(mBackend->updateFailed());
    }

    void wrongPasswordIsRefusedAndFilesGo()
    {
        mBackend->uploadFirmware("127.0.0.1", Package("p.tar.xz", GoodPackage()), "guess");
        QTRY_COMPARE_WITH_TIMEOUT(mBackend->updateStatus(), QString("Unable to update (Incorrect Admin password)"),
                                  NETWORK_TIMEOUT_MS);
        // Looked up in the history because the refusal has already replaced this text in the
        // current status.
        QVERIFY(mStatuses.contains("Connecting to Unit..."));
        QVERIFY(!mBackend->readyToUpdate());
        QVERIFY(mBackend->updateFailed());
        // The refusal cancelled the upload on the unit.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(UnitHome() + "Firmware.tar.xz"), NETWORK_TIMEOUT_MS);
        // Checked without a further wait: the directory has to be gone, or never made, by the time
        // the archive has disappeared.
        QVERIFY(!QFileInfo::exists(UnitHome() + "Firmware"));
    }

    // A package the unit cannot unpack: the status gives the unit's cause
    // once, without the blank some of its texts end in.
    void unpackingFailureIsToldOnce_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("status");
        QTest::newRow("not an archive")
            << QByteArray("text") << "Unable to update (Error: Could not extract firmware -30 Unrecognized archive format)";
        QTest::newRow("no LPC version file")
            << QByteArray("no-m4") << "Unable to update (Error: Could not locate LPC version file)";
    }
    void unpackingFailureIsToldOnce()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QString, status);
        // The empty second version gives the package without the LPC version file. That is already
        // all the "no-m4" row needs; only "text" changes the file further.
        QUrl package = Package("p.tar.xz", GoodPackage("V1.04 - Rev. 1", QByteArray()));
        if (kind == "text") {
            // Truncating replaces the whole archive with 4096 letters. The file closes at the end
            // of this block, so the bytes are on disk before the upload reads them.
            QFile file(package.toLocalFile());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(4096, 'x'));
        }
        mBackend->uploadFirmware("127.0.0.1", package, "letmein");
        QTRY_COMPARE_WITH_TIMEOUT(mBackend->updateStatus(), status, NETWORK_TIMEOUT_MS);
        QVERIFY(!mBackend->readyToUpdate());
        QVERIFY(mBackend->updateFailed());
    }

    void readyConfirmAndNoRestart()
    {
        QVERIFY(UploadUntilReady("V1.04 - Rev. 1", "M4 2.0"));
        QVERIFY(mStatuses.contains("Extracting firmware..."));
        QCOMPARE(mBackend->updateStatus(), QString("Press OK to proceed with update"));
        QCOMPARE(mBackend->currentUnitFirmwareVersion(), OWN_VERSION);
        QVERIFY(!mBackend->currentM4FirmwareVersion().isEmpty());
        QCOMPARE(mBackend->uploadedUnitFirmwareVersion(), QString("V1.04 - Rev. 1"));
        QCOMPARE(mBackend->uploadedM4FirmwareVersion(), QString("M4 2.0"));

        mBackend->confirmUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(UnitHome() + ".reboot_required"), NETWORK_TIMEOUT_MS);
        QVERIFY(QFileInfo::exists(UnitHome() + ".update_requested"));
        QVERIFY(QFileInfo::exists(UnitHome() + ".dsp_update_on_boot_requested"));
        // One tick short of the limit: 59 seconds are counted and nothing is decided yet. The 60th
        // makes the backend turn to the unit again. Here .reboot_required is still in place, so
        // the result is the demand for a manual reboot; reportAfterRestart() removes that file
        // first and gets a verdict on the versions instead.
        Ticks(59);
        QCOMPARE(mBackend->updateProgressElapsed(), 59);
        QVERIFY(!mBackend->updateSuccessful() && !mBackend->updateFailed());
        Ticks(1);
        QTRY_VERIFY_WITH_TIMEOUT(mBackend->updateFailed(), NETWORK_TIMEOUT_MS);
        QCOMPARE(mBackend->updateStatus(), QString("Unit did not reboot - manual reboot required (0)"));
        QVERIFY(!mBackend->updateSuccessful());
    }

    void reportAfterRestart_data()
    {
        QTest::addColumn<QByteArray>("unitVersion");
        QTest::addColumn<QString>("status");
        // An empty status stands for success, and the test derives the expected updateFailed()
        // from it. A null QString compares equal to an empty one.
        QTest::newRow("the unit's own versions") << OWN_VERSION.toLatin1() << QString();
        QTest::newRow("another version") << QByteArray("V1.04 - Rev. 1") << QString("Failed to update (0)");
    }
    void reportAfterRestart()
    {
        QFETCH(QByteArray, unitVersion);
        QFETCH(QString, status);
        // The unit's current microcontroller version, so only the unit
        // version can differ.
        QVERIFY(UploadUntilReady(unitVersion, "probe"));
        const QByteArray m4 = mBackend->currentM4FirmwareVersion().toLatin1();
        mBackend->cancelUpdate();
        QVERIFY(UploadUntilReady(unitVersion, m4));

        mBackend->confirmUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(UnitHome() + ".reboot_required"), NETWORK_TIMEOUT_MS);
        // As the unit's system would after installing.
        QVERIFY(QFile::remove(UnitHome() + ".reboot_required"));
        Ticks(60);
        QTRY_VERIFY_WITH_TIMEOUT(mBackend->updateSuccessful() || mBackend->updateFailed(), NETWORK_TIMEOUT_MS);
        QCOMPARE(mBackend->updateFailed(), !status.isEmpty());
        QCOMPARE(mBackend->updateStatus(), status);
        // The host installs nothing, so it still reports its own version. That is why uploading
        // V1.04 must end as a failure.
        QCOMPARE(mBackend->currentUnitFirmwareVersion(), OWN_VERSION);
    }

    // Each upload makes a new enquiry, which against the unit on loopback
    // may end before the thread that made it runs again; every one of them
    // must still lead to the upload.
    void everyUploadAfterCancelReachesReady()
    {
        // Whether the enquiry ends too early depends on thread timing, so a single pass could
        // succeed by luck. Clearing the history limits the warning of a failed round to that
        // round's statuses.
        for (int i = 0; i < 8; ++i) {
            mStatuses.clear();
            QVERIFY2(UploadUntilReady("V1.04 - Rev. 1", "M4 2.0"), qPrintable(QString("upload %1").arg(i)));
            mBackend->cancelUpdate();
        }
    }

    void fallbackComparesTheAnnouncedVersion_data()
    {
        QTest::addColumn<QString>("announcedRevision");
        QTest::addColumn<bool>("success");
        QTest::newRow("announced version equals the upload") << " - Rev. 62957" << true;
        QTest::newRow("announced version differs") << " - Rev. 62958" << false;
        // The null string, not merely an empty one, is the mark for sending no announcement; the
        // test asks isNull().
        QTest::newRow("no announcement") << QString() << false;
    }
    void fallbackComparesTheAnnouncedVersion()
    {
        QFETCH(QString, announcedRevision);
        QFETCH(bool, success);
        QVERIFY(UploadUntilReady(OWN_VERSION.toLatin1(), "M4 2.0"));
        mBackend->confirmUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(UnitHome() + ".reboot_required"), NETWORK_TIMEOUT_MS);

        // After the "restart" the address answers with an identification
        // only: no "Update Uploader", so no status report ever comes.
        mHost.reset();
        QTRY_COMPARE_WITH_TIMEOUT(int(mNetwork->Network()->GetNumberOfConnections()), 0, NETWORK_TIMEOUT_MS);
        std::unique_ptr<cTBNetTCPServer> server;
        std::unique_ptr<cIdentificationStandIn> identification;
        {
            cSyscallPollLocker lock;
            identification.reset(new cIdentificationStandIn);
            server.reset(new cTBNetTCPServer(nullptr, 0, QHostAddress(QHostAddress::LocalHost)));
        }
        QVERIFY(server->serverPort() != 0);
        mNetwork->Network()->SetTCPPort(server->serverPort());
        if (!announcedRevision.isNull())
            gMultiUnitFinder->AnnouncementReceived(Announcement("127.0.0.1", announcedRevision),
                                                   QHostAddress(QHostAddress::LocalHost));

        Ticks(60);
        QTRY_COMPARE_WITH_TIMEOUT(mBackend->CompletionCountdown(), cUpdaterBackend::REPORT_WAIT_SECONDS,
                                  NETWORK_TIMEOUT_MS);
        Ticks(cUpdaterBackend::REPORT_WAIT_SECONDS - 1);
        QVERIFY(!mBackend->updateSuccessful() && !mBackend->updateFailed());
        Ticks(1);
        QCOMPARE(mBackend->updateSuccessful(), success);
        QCOMPARE(mBackend->updateFailed(), !success);
        // Success leaves the status line as it was.
        QCOMPARE(mBackend->updateStatus() == QString("Failed to update (0)"), !success);

        // Done here instead of in cleanup(), because the backend must be gone before its server
        // is. cleanup() then finds null pointers, which it can reset again.
        mManager.reset();
        mBackend = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both ends of the connection to ourselves go before the server.
        QVERIFY(EndEveryConnection());
        {
            cSyscallPollLocker lock;
            server.reset();
            identification.reset();
        }
        gMultiUnitFinder->StopFindingAllUnits();
        gMultiUnitFinder->StartFindingUnits(QStringLiteral("Tamarind Find"), false);
    }

    // Another application's upload runs on the unit: ours ends at once
    // with the unit's cause of the refusal, and the cancel that follows it
    // leaves the other upload going.
    void refusedWhileAnotherUploadRuns()
    {
        constexpr UWORD OTHER_SOURCE = 0x0100;
        cRawClient other;
        QVERIFY(other.Connect(mHost->Port()));
        const UWORD uploader = other.Find("Update Uploader", OTHER_SOURCE);
        QVERIFY(uploader != INVALID_HANDLE);
        std::unique_ptr<cTBNetFileTransfer> transfer(
            cTBNetFileTransfer::Construct(Package("other.tar.xz", GoodPackage()).toLocalFile()));
        // Sends the next piece of the other application's package and returns the unit's reply
        // method, or -1 when no piece is left or no answer came. The answer is picked by its
        // destination, since other frames may arrive on the same connection.
        const auto sendNext = [&]() {
            cTBNetMessage m;
            if (!transfer->PackMessage(m))
                return -1;
            other.Send(uploader, OTHER_SOURCE, 0x1002,
                       QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength()));
            sFrame answer;
            const bool answered = other.Next(
                [&](const sFrame& f) {
                    return f.mDestination == OTHER_SOURCE && (f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL);
                },
                answer);
            return answered ? int(answer.mMethod) : -1;
        };
        // The accepted first piece makes the unit busy before ours begins. The call at the end
        // needs a further piece, so the package must take at least two messages.
        QCOMPARE(sendNext(), int(M_REPLY_OK));

        mBackend->uploadFirmware("127.0.0.1", Package("p.tar.xz", GoodPackage()), "letmein");
        QTRY_COMPARE_WITH_TIMEOUT(mBackend->updateStatus(), QString("Unable to update (Error: Another connection's update is in progress)"),
                                  NETWORK_TIMEOUT_MS);
        QVERIFY(mBackend->updateFailed());
        QVERIFY(!mBackend->readyToUpdate());
        QCOMPARE(sendNext(), int(M_REPLY_OK));
    }

    // Our package waits for our answer: another application's confirm,
    // cancel or upload neither ends it nor takes it over, and ours then
    // goes through.
    void readyUploadStaysOurs_data()
    {
        // The raw method numbers of the unit's "Update Uploader". Confirm and cancel go out with
        // an empty payload, while the upload carries the first piece of a real package.
        QTest::addColumn<UWORD>("method"); // what the other application sends
        QTest::newRow("confirm") << UWORD(0x1000);
        QTest::newRow("cancel") << UWORD(0x1001);
        QTest::newRow("upload") << UWORD(0x1002);
    }
    void readyUploadStaysOurs()
    {
        QFETCH(UWORD, method);
        constexpr UWORD OTHER_SOURCE = 0x0100;
        QVERIFY(UploadUntilReady("V1.04 - Rev. 1", "M4 2.0"));
        cRawClient other;
        QVERIFY(other.Connect(mHost->Port()));
        const UWORD uploader = other.Find("Update Uploader", OTHER_SOURCE);
        QVERIFY(uploader != INVALID_HANDLE);
        QByteArray payload;
        if (method == 0x1002) {
            std::unique_ptr<cTBNetFileTransfer> transfer(
                cTBNetFileTransfer::Construct(Package("other.tar.xz", GoodPackage()).toLocalFile()));
            cTBNetMessage m;
            QVERIFY(transfer->PackMessage(m));
            payload = QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        }
        other.Send(uploader, OTHER_SOURCE, method, payload);
        // Only the upload's reply is awaited and must be a refusal. For confirm and cancel, the
        // second Find() below shows that the unit has dealt with the message.
        if (method == 0x1002) {
            sFrame answer;
            QVERIFY(other.Next(
                [&](const sFrame& f) {
                    return f.mDestination == OTHER_SOURCE && (f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL);
                },
                answer));
            QCOMPARE(int(answer.mMethod), int(M_REPLY_FAIL));
        }
        // Answered after the message before it on the same connection.
        QVERIFY(other.Find("Update Uploader", OTHER_SOURCE) == uploader);
        // The archive and the unpacked directory would be missing had the foreign cancel or upload
        // taken effect, and .update_requested would exist had the foreign confirm done so.
        QVERIFY(QFileInfo::exists(UnitHome() + "Firmware.tar.xz"));
        QVERIFY(QFileInfo::exists(UnitHome() + "Firmware"));
        QVERIFY(!QFileInfo::exists(UnitHome() + ".update_requested"));

        mBackend->confirmUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(UnitHome() + ".reboot_required"), NETWORK_TIMEOUT_MS);
        // Joined first because contains() on a list compares whole entries, and here only the
        // beginning of a text is known.
        QVERIFY(!mStatuses.join("|").contains("Unable to update"));
        QVERIFY(!mBackend->updateFailed());
    }

    // The unit gives a package up when the user does not answer in time and
    // tells only the uploader: the dialog stops offering OK.
    void unitGivingUpAReadyPackageEndsIt()
    {
        QVERIFY(UploadUntilReady("V1.04 - Rev. 1", "M4 2.0"));
        // Raised by hand in place of the unit's own message, so the test needn't sit out the
        // unit's time limit.
        emit mBackend->CannotBeginSignal(QStringLiteral("Error: Update not confirmed in time"));
        QTRY_COMPARE_WITH_TIMEOUT(mBackend->updateStatus(),
                                  QString("Unable to update (Error: Update not confirmed in time)"), NETWORK_TIMEOUT_MS);
        QVERIFY(!mBackend->readyToUpdate());
        QVERIFY(mBackend->updateFailed());
    }

    void cancelAfterConfirmSendsNothing()
    {
        QVERIFY(UploadUntilReady("V1.04 - Rev. 1", "M4 2.0"));
        mBackend->confirmUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(UnitHome() + ".reboot_required"), NETWORK_TIMEOUT_MS);
        // The links went with the confirmation: nobody hears a cancel now.
        QTRY_COMPARE_WITH_TIMEOUT(int(mBackend->GetNumberOfInformListItems(0x1001)), 0, NETWORK_TIMEOUT_MS);
        mBackend->cancelUpdate();
        QVERIFY(!mBackend->updateFailed());
        QVERIFY(QFileInfo::exists(UnitHome() + "Firmware.tar.xz"));
        QVERIFY(QFileInfo::exists(UnitHome() + "Firmware"));
    }

    void statusOfProgress_data()
    {
        QTest::addColumn<float>("progress");
        QTest::addColumn<QString>("status");
        QTest::newRow("half") << 0.5f << "Uploading... 50%";
        QTest::newRow("one message of three") << float(1.0 / 3.0) << "Uploading... 33%";
        // Together with the next row this fixes the switch of text: 0.99 still shows a percentage,
        // while 0.995 already reads as extracting, so "Uploading... 100%" is not shown for it.
        QTest::newRow("just under the end") << 0.99f << "Uploading... 99%";
        QTest::newRow("above 99 %") << 0.995f << "Extracting firmware...";
    }
    void statusOfProgress()
    {
        QFETCH(float, progress);
        QFETCH(QString, status);
        QCOMPARE(cUpdaterBackend::StatusForProgress(progress), status);
    }
};

ZRM_TEST_MAIN(tst_FirmwareUpdate)

} // namespace ZRM_TOPIC

#include "tst_firmwareupdate.moc"
