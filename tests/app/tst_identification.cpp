// The manager's judgement of a unit's version, over a real TCP connection on loopback to this process's own
// TBNet server, whose "Box Identification" answers as each row says.
#include "TBNetTestSupport.h"
#include "Syscall.h"
#include "cEventLogServer.h"
#include "cNetworkConnection.h"
#include "cTBNetTCPServer.h"
#include "shell/RegisterMetaTypes.h"
#include "shell/cSystemManager.h"
#include "system/cUserProfileManager.h"
#include "audio/cMixerConfigurationNonVolatile.h"
#include "cNonVolatileStorageManager.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

// Plays both ends of a connection in one process: a TBNet server on loopback answers as the unit,
// and a cSystemManager connects to it as the client. The set-up creates the unit's objects under
// the poll lock, gives the network the server's port and only then starts the runtime; the
// clean-up takes the network down first and the runtime last. Each row loads a version into the
// identification object, connects, and waits for the single dialog that ends the attempt.
class tst_Identification : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cRuntimeScope> mRuntime;
    std::unique_ptr<cNetworkScope> mNetwork;
    // The plain pointers are owned by this class and deleted in cleanupTestCase, under the same
    // lock as they were created.
    cTBNetTCPServer* mServer = nullptr;
    cEventLogServer* mEventLogServer = nullptr;
    cIdentificationStandIn* mIdentification = nullptr;
    cUserProfileManager* mProfiles = nullptr;
    // The manager mirrors the unit's mix structure as soon as the unit is
    // identified, so the unit has one to link to.
    QTemporaryDir mStorageDir;
    // Declared after the folder it writes in, so it is destroyed before the folder is removed.
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    cMixerConfigurationNonVolatile* mMixerConfiguration = nullptr;

private slots:
    void initTestCase()
    {
        RegisterMetaTypes();
        mLogger.reset(new cRecordingLogger);
        mRuntime.reset(new cRuntimeScope);
        mNetwork.reset(new cNetworkScope(*mRuntime, true));
        {
            cSyscallPollLocker lock;
            mEventLogServer = new cEventLogServer("Event Log Server");
            mIdentification = new cIdentificationStandIn;
            mProfiles = new cUserProfileManager(false);
            mStorage.reset(new cNonVolatileStorageManager(mStorageDir.filePath("nv"), 4096, true, true));
            // Works on the storage by reference, so the storage must be created before it and
            // outlive it.
            mMixerConfiguration = new cMixerConfigurationNonVolatile(*mStorage, nullptr);
            // Port 0 lets the system choose a free port, which avoids a clash with another
            // program; the real number is read back below.
            mServer = new cTBNetTCPServer(nullptr, 0, QHostAddress::LocalHost);
        }
        // Without a listening server there is no port to hand to the network.
        QVERIFY(mServer->isListening());
        mNetwork->Network()->SetTCPPort(mServer->serverPort());
        mRuntime->Start();
    }

    void cleanupTestCase()
    {
        mNetwork.reset();
        {
            cSyscallPollLocker lock;
            // The server goes first, so that no new connection arrives while the unit's objects
            // are being deleted.
            delete mServer;
            delete mProfiles;
            delete mMixerConfiguration;
            delete mIdentification;
            delete mEventLogServer;
        }
        mRuntime.reset();
    }

    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("unitType");
        QTest::addColumn<int>("bootStatus");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("identified");

        const QByteArray current("ZRM-64 V1.03 - Rev. 62957");
        // An accepted version only gets as far as the login, which refuses the user, so this row
        // ends in a dialog too, but a different one.
        QTest::newRow("V1.03 accepted (login then refused)")
            << current << 0 << "Unable to connect to 127.0.0.1 (invalid user/password)" << true;
        QTest::newRow("V1.0a") << QByteArray("ZRM-64 V1.0a - Rev. 62957") << 0
                               << "Unable to connect to 127.0.0.1 (Incompatible version)" << false;
        QTest::newRow("V1.04") << QByteArray("ZRM-64 V1.04") << 0
                               << "Unable to connect to 127.0.0.1 (Incompatible version)" << false;
        // The minor version matches the accepted 1.03 here, so the refusal comes from the major
        // version alone.
        QTest::newRow("V2.03") << QByteArray("ZRM-64 V2.03") << 0
                               << "Unable to connect to 127.0.0.1 (Incompatible version)" << false;
    }
    void outcomes()
    {
        QFETCH(QByteArray, unitType);
        QFETCH(int, bootStatus);
        QFETCH(QString, dialog);
        QFETCH(bool, identified);
        {
            // The answers are shared with the polling side, so they are changed under the lock,
            // and before the manager can ask for them.
            cSyscallPollLocker lock;
            // The text is sent with its terminating zero, which is appended explicitly to become
            // part of the data.
            mIdentification->mAnswers[0x100] = unitType + '\0';
            mIdentification->mAnswers[0x101] = QByteArray(1, char(bootStatus));
        }
        // A new manager for each row, so no connection state carries over from the row before.
        cSystemManager manager(0);
        QSignalSpy dialogs(&manager, &cSystemManager::showMainDialogSignal);
        // The name is empty again by the end of every row, so only the signal can show that it was
        // set on the way.
        QSignalSpy named(&manager, &cSystemManager::connectedUnitNameChanged);
        manager.connectToUnit("127.0.0.1", "Nobody", "");
        // Looked at before any event is processed: the manager must count as busy as soon as the
        // call returns.
        QVERIFY(manager.connectingToUnit());
        QVERIFY(manager.isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.count(), 1, 60000);
        QCOMPARE(dialogs.at(0).at(0).toString(), dialog);
        QCOMPARE(dialogs.at(0).at(1).toBool(), true);
        // By the time the dialog is seen, the failed attempt must be cleared away fully: no
        // discovery object, event log client or unit name may remain, even after an accepted
        // version.
        QCOMPARE(manager.ConnectionState(), int(cSystemManager::NOT_CONNECTED));
        QVERIFY(!manager.isBusy());
        QVERIFY(!manager.DiscoveryObject());
        QVERIFY(!manager.UnitEventLogClient());
        QCOMPARE(manager.connectedUnitName(), QString());
        // Only an accepted identification takes the name the unit reports.
        QCOMPARE(named.count() > 0, identified);
    }
};

ZRM_TEST_MAIN(tst_Identification)

} // namespace ZRM_TOPIC

#include "tst_identification.moc"
