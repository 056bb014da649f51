// The preset list (the scene-list backend) on the application's own
// start-up, offline against the in-process unit: presets whose scene files
// the unit finds damaged (emptied or cut behind its back) are shown as
// damaged, and a rename or recall of one is refused once, without a name,
// data or recall shown that the unit does not hold.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "Syscall.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cRegistryRouter.h"
#include "scenes/cSceneManagerBackend.h"
#include "scenes/cUnitSceneManager.h"
#include "scenes/cUnitSceneStorageManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {
constexpr int WAIT_MS = 60000;
// The preset damaged, and one recalled before it.
constexpr int DAMAGED = 5;
constexpr int RECALLED = 6;

enum eDamage { EMPTY_FILE, CUT_FILE };

// Waits until condition holds, once: the unit's and the list's own traffic
// may start again at once (a header change reported, then fetched), so the
// condition is not evaluated again after it held.
#define WAIT_UNTIL(condition) QVERIFY2(QTest::qWaitFor([&] { return bool(condition); }, WAIT_MS), State())
enum eAction { RENAME, RECALL, CONNECT };
} // namespace

class tst_PresetList : public QObject
{
    Q_OBJECT
public:
    explicit tst_PresetList(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cSceneManagerBackend* Scenes() const { return Manager()->sceneManager(); }
    cSceneBackend* Row(int scene) const { return Scenes()->sceneBackends()->at(scene); }
    cUnitSceneManager* UnitScenes() const
    {
        cKVBox* box = Manager()->UnitCore();
        return box ? box->GetUnitSceneManager() : nullptr;
    }
    UWORD UnitLastRecalled() const
    {
        cSyscallPollLocker lock;
        return UnitScenes()->GetCurrentScene();
    }
    ULONG UnitRecallsStarted() const
    {
        cSyscallPollLocker lock;
        return UnitScenes()->GetRecallsStarted();
    }
    std::string UnitName(int scene) const { return UnitScenes()->GetSceneName(UWORD(scene)); }
    // Every header current and no request outstanding, the unit idle and
    // no message on its way.
    bool Quiet() const
    {
        cSyscallPollLocker lock;
        return Scenes() && Scenes()->CurrentHeaders() == cSceneManagerBackend::NUMBER_OF_SCENES
            && Scenes()->ActiveRequest() == 0 && UnitScenes()->IsIdle()
            && gRegistryRouter->GetNumberOfMessagesInBuffer() == 0;
    }
    // What the waits below wait for, for a failure's message.
    QByteArray State() const
    {
        cSyscallPollLocker lock;
        QString text = QStringLiteral("unit %1, recalled %2; ").arg(UnitScenes()->IsIdle() ? "idle" : "busy")
                           .arg(UnitScenes()->GetCurrentScene());
        if (Scenes())
            text += QStringLiteral("request %1, %2 headers, row \"%3\"%4%5, unit \"%6\"")
                        .arg(Scenes()->ActiveRequest())
                        .arg(Scenes()->CurrentHeaders())
                        .arg(Row(DAMAGED)->name())
                        .arg(Row(DAMAGED)->hasData() ? " stored" : "")
                        .arg(Row(DAMAGED)->damaged() ? " damaged" : "")
                        .arg(QString::fromStdString(UnitScenes()->GetSceneName(DAMAGED)));
        return text.toUtf8();
    }
    void Connect()
    {
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        WAIT_UNTIL(Quiet());
    }
    void Disconnect()
    {
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }

    cSystemStartup& mStartup;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Connect();
        QVERIFY(UnitScenes());
    }
    void cleanupTestCase() { Disconnect(); }
    void cleanup()
    {
        // The damaged preset goes, as a delete of it does, and so does the
        // one recalled: each row stores both afresh.
        for (int scene : {DAMAGED, RECALLED})
            Scenes()->DeleteScene(UWORD(scene));
        WAIT_UNTIL(!Row(DAMAGED)->damaged() && !Row(DAMAGED)->hasData() && !Row(RECALLED)->hasData()
                                      && Quiet());
    }

    void damagedPresetIsShownDamaged_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("rename, empty file") << int(EMPTY_FILE) << int(RENAME) << QStringList{"Preset 6 was not renamed"};
        QTest::newRow("rename, cut file") << int(CUT_FILE) << int(RENAME) << QStringList{"Preset 6 was not renamed"};
        QTest::newRow("recall, empty file") << int(EMPTY_FILE) << int(RECALL)
                                            << QStringList{"Preset 6 was not recalled"};
        QTest::newRow("recall, cut file") << int(CUT_FILE) << int(RECALL) << QStringList{"Preset 6 was not recalled"};
        QTest::newRow("next connect, cut file") << int(CUT_FILE) << int(CONNECT) << QStringList();
    }
    void damagedPresetIsShownDamaged()
    {
        QFETCH(int, damage);
        QFETCH(int, action);
        QFETCH(QStringList, told);
        // Preset 7 stored and recalled; preset 6 stored and named last, so
        // that the unit holds it in memory when its file is damaged. (Each
        // store ends when the row shows its data.)
        Row(RECALLED)->store();
        WAIT_UNTIL(Row(RECALLED)->hasData() && Quiet());
        const ULONG recalls = UnitRecallsStarted();
        Row(RECALLED)->recall();
        WAIT_UNTIL(UnitRecallsStarted() > recalls && Quiet());
        QTRY_COMPARE_WITH_TIMEOUT(Scenes()->lastSceneNumberRecalled(), RECALLED, WAIT_MS);
        Row(DAMAGED)->store();
        WAIT_UNTIL(Row(DAMAGED)->hasData() && Quiet());
        Row(DAMAGED)->setNameFromUI("Five");
        WAIT_UNTIL(UnitName(DAMAGED) == "Five" && Quiet());
        QCOMPARE(Row(DAMAGED)->name(), QString("Five"));

        const QString path = cUnitSceneStorageManager::SceneFilePath(DAMAGED);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(damage == EMPTY_FILE ? 0 : file.size() - 10));
        file.close();

        if (action == CONNECT)
            Disconnect();
        QSignalSpy dialogs(Manager(), &cSystemManager::showMainDialogSignal);
        switch (action) {
        case RENAME: Row(DAMAGED)->setNameFromUI("Six"); break;
        case RECALL: Row(DAMAGED)->recall(); break;
        default: Connect(); break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(Row(DAMAGED)->damaged(), WAIT_MS);
        WAIT_UNTIL(Quiet());
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.count(), told.size(), WAIT_MS);
        QCoreApplication::processEvents();
        QStringList texts;
        for (const QList<QVariant>& dialog : dialogs)
            texts << dialog.at(0).toString();
        QCOMPARE(texts, told);

        // Nothing the unit does not hold shows, and no recall it did not make.
        const cSceneBackend* row = Row(DAMAGED);
        QCOMPARE(row->name(), QString());
        QCOMPARE(row->description(), QString());
        QVERIFY(!row->hasData());
        QVERIFY(!row->locked());
        QVERIFY(!row->hasEmbeddedRecall());
        QCOMPARE(Scenes()->SceneNames()->sceneLabelForIndex(DAMAGED), QString("6: (damaged)"));
        QCOMPARE(Scenes()->SceneNames()->sceneNameForIndex(DAMAGED), QString());
        // (Offline, a new connection starts a new unit, which has recalled
        // nothing.)
        const int recalled = action == CONNECT ? int(cSceneManagerBackend::NO_SCENE) : RECALLED;
        QCOMPARE(Scenes()->lastSceneNumberRecalled(), recalled);
        QCOMPARE(int(UnitLastRecalled()), recalled);
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    QTemporaryDir unitData;
    cFileLocations::SetUnitDataRoot(unitData.path());
    return RunOnStartup<tst_PresetList>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_presetlist.moc"
