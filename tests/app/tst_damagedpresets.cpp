// Presets whose scene files the unit finds damaged, on the application's own
// start-up offline against the in-process unit: what the event log gets at
// each connect, and what a wall controller's key set to recall one shows
// (through the controller simulator) and does when pressed.
#include "BuilderIdle.h"
#include "PageTestSupport.h"
#include "SignalCounter.h"
#include "Syscall.h"
#include "TraceRecorder.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cMainframeSceneHeaderGetter.h"
#include "cRegistryRouter.h"
#include "cSoftControlSetting.h"
#include "controllers/cIPCPopoutManager.h"
#include "controllers/cIPCSimulatorBackend.h"
#include "controllers/cIPCSimulatorStripBackend.h"
#include "controllers/cIPCtlrManager.h"
#include "controllers/cQtSignalSlotLCDScreenDriver.h"
#include "cQtSwitchDrivers.h"
#include "scenes/cSceneManagerBackend.h"
#include "scenes/cUnitSceneManager.h"
#include "scenes/cUnitSceneStorageManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <iterator>
#include <memory>

namespace ZRM_TOPIC
{

namespace {
constexpr int WAIT_MS = 60000;
enum eDamage { EMPTY, CUT_IN_HEADER, CUT_AFTER_HEADER, CUT_IN_DATA, UNKNOWN_VERSION };

// The presets damaged (0-based), each its own way, and what the log line
// of each says is wrong with it.
struct sDamaged {
    int scene;
    eDamage damage;
    const char* why;
};
const sDamaged DAMAGED[] = {
    {3, EMPTY, "it is empty"},
    {8, CUT_IN_HEADER, "it is cut short in its header"},
    {12, CUT_AFTER_HEADER, "it is cut short after its header"},
    {20, CUT_IN_DATA, " bytes, "},
    {41, UNKNOWN_VERSION, "its scene version 7 is unknown"},
};

// The start of a damaged preset's row: the preset as the user counts it.
QString DamagedRow(int scene)
{
    return QStringLiteral("Preset %1's file on the unit is damaged: ").arg(scene + 1);
}
} // namespace

class tst_DamagedPresets : public QObject
{
    Q_OBJECT
public:
    explicit tst_DamagedPresets(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cSceneManagerBackend* Scenes() const { return Manager()->sceneManager(); }
    cUnitSceneManager* UnitScenes() const
    {
        cKVBox* box = Manager()->UnitCore();
        return box ? box->GetUnitSceneManager() : nullptr;
    }
    // Every header fetched, by the preset list and by the controllers'
    // getter, and nothing on its way.
    bool Quiet() const
    {
        cSyscallPollLocker lock;
        auto* getter =
            dynamic_cast<cMainframeSceneHeaderGetter*>(gRegistryRouter->FindObjectByName("Scene Header Getter"));
        return Scenes() && UnitScenes() && getter
            && Scenes()->CurrentHeaders() == cSceneManagerBackend::NUMBER_OF_SCENES && Scenes()->ActiveRequest() == 0
            && UnitScenes()->IsIdle() && getter->IsFillComplete() && getter->GetQueuedChanges() == 0
            && gRegistryRouter->GetNumberOfMessagesInBuffer() == 0 && SystemBuilderIdle();
    }
    ULONG UnitRecallsStarted() const
    {
        cSyscallPollLocker lock;
        return UnitScenes()->GetRecallsStarted();
    }
    void Connect()
    {
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(Quiet(), WAIT_MS);
    }
    void Disconnect()
    {
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }
    // The file of scene damaged as asked; false when it could not be.
    bool Damage(int scene, eDamage damage)
    {
        QFile file(cUnitSceneStorageManager::SceneFilePath(UWORD(scene)));
        if (!file.open(QIODevice::ReadWrite))
            return false;
        switch (damage) {
        case EMPTY: return file.resize(0);
        case CUT_IN_HEADER: return file.resize(100);
        case CUT_AFTER_HEADER: return file.resize(1000);
        case CUT_IN_DATA: return file.resize(file.size() - 10);
        case UNKNOWN_VERSION: return file.write("\x07", 1) == 1 && file.flush();
        }
        return false;
    }

    cSystemStartup& mStartup;
    // The stored presets as the unit wrote them.
    QMap<int, QByteArray> mWhole;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Connect();
        for (const sDamaged& damaged : DAMAGED) {
            const int scene = damaged.scene;
            Scenes()->sceneBackends()->at(scene)->store();
            QTRY_VERIFY_WITH_TIMEOUT(Scenes()->sceneBackends()->at(scene)->hasData() && Quiet(), WAIT_MS);
            QFile file(cUnitSceneStorageManager::SceneFilePath(UWORD(scene)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            mWhole[scene] = file.readAll();
            QVERIFY(!mWhole[scene].isEmpty());
        }
    }
    void cleanupTestCase()
    {
        if (Manager()->connectedToUnit())
            Disconnect();
    }
    void cleanup()
    {
        // The presets whole again, as the unit wrote them.
        if (Popouts())
            Popouts()->DestroySims();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        for (auto it = mWhole.cbegin(); it != mWhole.cend(); ++it) {
            QFile file(cUnitSceneStorageManager::SceneFilePath(UWORD(it.key())));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(it.value()), qint64(it.value().size()));
            QVERIFY(file.flush());
        }
    }

    // Each connect fetches every header (the list, the controllers' getter),
    // and each damaged file then gives one line that names its preset
    // (never the file's path) and says what is wrong with it, however often
    // it is read; at each connect again.
    void oneLinePerDamagedFilePerConnect()
    {
        Disconnect();
        for (const sDamaged& damaged : DAMAGED)
            QVERIFY(Damage(damaged.scene, damaged.damage));
        for (int connect = 1; connect <= 2; ++connect) {
            auto recorder = std::make_unique<cTraceRecorder>();
            Connect();
            for (const sDamaged& damaged : DAMAGED)
                QTRY_VERIFY_WITH_TIMEOUT(Scenes()->sceneBackends()->at(damaged.scene)->damaged(), WAIT_MS);
            QTRY_VERIFY_WITH_TIMEOUT(Quiet(), WAIT_MS);
            recorder->Uninstall();
            const QStringList errors = recorder->Errors();
            const QByteArray all = ("connect " + QString::number(connect) + ":\n" + errors.join('\n')).toUtf8();
            for (const sDamaged& damaged : DAMAGED) {
                const QString line = DamagedRow(damaged.scene);
                QVERIFY2(recorder->ErrorsContaining(line) == 1, all.constData());
                for (const QString& error : errors)
                    if (error.contains(line))
                        QVERIFY2(error.contains(damaged.why), all.constData());
            }
            for (const QString& error : errors)
                QVERIFY2(!error.contains(cFileLocations::ScenesDirectory()) && !error.contains(".dat"),
                         all.constData());
            QVERIFY2(errors.size() == int(std::size(DAMAGED)), all.constData());
            Disconnect();
            // Deleted later than uninstalled: another thread may still be
            // handing it a trace.
            QCoreApplication::processEvents();
            recorder.reset();
        }
    }

    // A WC6 key set to recall a damaged preset says so, with its number as
    // the preset list shows it (the key's 11 characters hold no more), and a press of it recalls nothing and is logged once.
    void damagedPresetKey()
    {
        const int scene = DAMAGED[0].scene;
        if (Manager()->connectedToUnit())
            Disconnect();
        QVERIFY(Damage(scene, EMPTY));
        Connect();
        {
            cSoftControlSetting recall;
            recall.SetSceneRecallData({UWORD(scene)});
            cSyscallPollLocker lock;
            auto* wall = dynamic_cast<cIPCtlrManager*>(gRegistryRouter->FindObjectByName("WC6 Manager 02"));
            QVERIFY(wall);
            wall->NewSoftSwitchPressSetting(0, 7, recall);
            wall->NewSoftLEDSetting(0, 7, recall);
        }
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        cIPCSimulatorBackend* sim = Popouts()->addIPSimulator(1, nSystemManagerControllers::WC_6_TYPE);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        cIPCSimulatorStripBackend* strip = sim->strips()->at(1);
        // Key 7 is the second screen's south button.
        QTRY_COMPARE_WITH_TIMEOUT(strip->screenDriver()->southText(), QString("%1: damaged").arg(scene + 1),
                                  WAIT_MS);

        cQtBooleanSwitchDriver* key = strip->lowerSwitchDriver();
        {
            // The switch object takes its first reading as where it starts.
            const cSignalCounter reads(key, &cQtBooleanSwitchDriver::SwitchRead);
            QTRY_VERIFY_WITH_TIMEOUT(reads.count() > 0, WAIT_MS);
        }
        QTRY_VERIFY_WITH_TIMEOUT(Quiet(), WAIT_MS);
        const ULONG recalls = UnitRecallsStarted();
        auto recorder = std::make_unique<cTraceRecorder>();
        const QString refused = QString("recall of preset %1 refused").arg(scene + 1);
        key->setValue(true);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->ErrorsContaining(refused) > 0, WAIT_MS);
        key->setValue(false);
        // The clients fetch the preset's header again, refused again.
        QTRY_VERIFY_WITH_TIMEOUT(Quiet(), WAIT_MS);
        recorder->Uninstall();
        const QStringList errors = recorder->Errors();
        QVERIFY2(errors.size() == 1 && errors.first().contains(refused), qPrintable(errors.join('\n')));
        QCOMPARE(UnitRecallsStarted(), recalls);
        QCOMPARE(strip->screenDriver()->southText(), QString("%1: damaged").arg(scene + 1));
        QCoreApplication::processEvents();
        recorder.reset();

        {
            cSyscallPollLocker lock;
            auto* wall = dynamic_cast<cIPCtlrManager*>(gRegistryRouter->FindObjectByName("WC6 Manager 02"));
            QVERIFY(wall);
            wall->NewSoftSwitchPressSetting(0, 7, cSoftControlSetting());
            wall->NewSoftLEDSetting(0, 7, cSoftControlSetting());
        }
    }

    // A file damaged while every manager is connected is shown damaged by
    // each list and key as soon as the unit reads it for anyone (here
    // another manager's header fill), without a press or a reconnect; the
    // preset loaded in the unit's memory as well as another.
    void damagedWhileConnectedIsShownAtOnce_data()
    {
        QTest::addColumn<bool>("loaded");
        QTest::newRow("another preset") << false;
        QTest::newRow("the preset last stored, loaded in the unit") << true;
    }
    void damagedWhileConnectedIsShownAtOnce()
    {
        QFETCH(bool, loaded);
        const int scene = DAMAGED[0].scene;
        const int other = DAMAGED[1].scene;
        // A fresh unit and list: the files are whole again.
        if (Manager()->connectedToUnit())
            Disconnect();
        Connect();
        // The preset the unit holds in memory is the one stored last.
        Scenes()->sceneBackends()->at(loaded ? scene : other)->store();
        QTRY_VERIFY_WITH_TIMEOUT(Quiet(), WAIT_MS);
        {
            cSoftControlSetting recall;
            recall.SetSceneRecallData({UWORD(scene)});
            cSyscallPollLocker lock;
            auto* wall = dynamic_cast<cIPCtlrManager*>(gRegistryRouter->FindObjectByName("WC6 Manager 02"));
            QVERIFY(wall);
            wall->NewSoftSwitchPressSetting(0, 7, recall);
            wall->NewSoftLEDSetting(0, 7, recall);
        }
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        cIPCSimulatorBackend* sim = Popouts()->addIPSimulator(1, nSystemManagerControllers::WC_6_TYPE);
        QTRY_VERIFY_WITH_TIMEOUT(SystemBuilderIdle(), WAIT_MS);
        cIPCSimulatorStripBackend* strip = sim->strips()->at(1);
        const QString name = QString("Preset %1").arg(scene + 1);
        QTRY_COMPARE_WITH_TIMEOUT(strip->screenDriver()->southText(), name, WAIT_MS);
        QVERIFY(!Scenes()->sceneBackends()->at(scene)->damaged());

        QVERIFY(Damage(scene, EMPTY));
        // Another manager's getter, ended under the dispatch lock however
        // this function returns.
        struct sEndLocked {
            void operator()(cMainframeSceneHeaderGetter* getter) const
            {
                cSyscallPollLocker lock;
                delete getter;
            }
        };
        std::unique_ptr<cMainframeSceneHeaderGetter, sEndLocked> another;
        {
            cSyscallPollLocker lock;
            another.reset(new cMainframeSceneHeaderGetter("Another Manager's Headers", ""));
        }
        QTRY_VERIFY_WITH_TIMEOUT(Scenes()->sceneBackends()->at(scene)->damaged(), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(strip->screenDriver()->southText(), QString("%1: damaged").arg(scene + 1),
                                  WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(another->IsFillComplete() && another->IsSceneDamaged(UWORD(scene)), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(Quiet(), WAIT_MS);
        // No whole file is shown damaged.
        for (const sDamaged& damaged : DAMAGED)
            if (damaged.scene != scene)
                QVERIFY(!Scenes()->sceneBackends()->at(damaged.scene)->damaged());
        another.reset();
        {
            cSyscallPollLocker lock;
            auto* wall = dynamic_cast<cIPCtlrManager*>(gRegistryRouter->FindObjectByName("WC6 Manager 02"));
            QVERIFY(wall);
            wall->NewSoftSwitchPressSetting(0, 7, cSoftControlSetting());
            wall->NewSoftLEDSetting(0, 7, cSoftControlSetting());
        }
    }

private:
    cIPCPopoutManager* Popouts() const { return Manager() ? Manager()->ipcPopoutManager() : nullptr; }
};

ZRM_TEST_MAIN_FUNCTION
{
    QTemporaryDir unitData;
    cFileLocations::SetUnitDataRoot(unitData.path());
    return RunOnStartup<tst_DamagedPresets>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_damagedpresets.moc"
