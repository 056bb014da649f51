// Configuration archives through the manager object on the application's
// own start-up, offline against the in-process unit core: save, change the
// zones, restore (waiting for the unit's rebuild, busy until the end), save
// again to the same Mixer.cfg, an archive of another version refused, and
// the factory-default template the build writes restored from the list.
#include "AppTestSupport.h"
#include "cArchiveManager.h"
#include "PageTestSupport.h"
#include "Syscall.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cSystemBuilder.h"
#include "scenes/cUnitSceneManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "UnitSettled.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {
constexpr int WAIT_MS = 60000;

QByteArray MixerCfgOf(const QString& cfgPath)
{
    QTemporaryDir dir;
    if (!cArchiveManager::Extract(cfgPath, dir.path()))
        return QByteArray();
    QFile file(dir.filePath("archive/Mixer.cfg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList TempEntries(const QString& except)
{
    QStringList entries;
    QDirIterator it(QDir::tempPath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.startsWith(except))
            entries << path;
    }
    entries.sort();
    return entries;
}
} // namespace

class tst_OfflineConfiguration : public QObject
{
    Q_OBJECT
public:
    explicit tst_OfflineConfiguration(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    // The unit's scene manager has finished carrying the current settings
    // across a configuration change, or recalling those a restore sent it:
    // until then it refuses a save's download of the current settings.
    bool UnitScenesIdle() const
    {
        cSyscallPollLocker lock;
        cKVBox* box = Manager()->UnitCore();
        return box && box->GetUnitSceneManager() && box->GetUnitSceneManager()->IsIdle();
    }
    cSystemStartup& mStartup;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
    }
    void cleanupTestCase()
    {
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }

    void saveChangeRestoreSaveAgain()
    {
        cSystemManager* m = Manager();
        QSignalSpy dialogs(m, &cSystemManager::showMainDialogSignal);
        sCarryMark mark = MarkSettingsCarry(*m);
        m->setZonesConfig(24, Pairs({1}), Ways({{2, 2}}));
        QTRY_COMPARE_WITH_TIMEOUT(m->numberOfZones(), 24, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*m, mark));
        QCOMPARE(m->zonesXOverConfig().value(3), 2); // the stereo pair's right zone

        QTemporaryDir out;
        const QStringList before = TempEntries(out.path());
        QTRY_VERIFY_WITH_TIMEOUT(UnitScenesIdle(), WAIT_MS);
        m->writeConfig(QUrl::fromLocalFile(out.filePath("A")));
        QVERIFY(m->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
        const QByteArray mixerA = MixerCfgOf(out.filePath("A.cfg"));
        QVERIFY2(mixerA.contains("\n24\n0022"), mixerA.constData());

        mark = MarkSettingsCarry(*m);
        m->setZonesConfig(16, Pairs({}), Ways({}));
        QTRY_COMPARE_WITH_TIMEOUT(m->numberOfZones(), 16, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
        // The restore starts once the change's carried settings are back.
        QVERIFY(WaitForSettingsCarried(*m, mark));

        // The zones come back while the restore still holds the busy state.
        QList<bool> busyWhenZonesChanged;
        auto watch = connect(m, &cSystemManager::numberOfZonesChanged, this,
                             [&]() { busyWhenZonesChanged << m->isBusy(); });
        m->restoreConfig(QUrl::fromLocalFile(out.filePath("A.cfg")));
        QVERIFY(m->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
        disconnect(watch);
        QCOMPARE(busyWhenZonesChanged, QList<bool>() << true);
        QCOMPARE(m->numberOfZones(), 24);
        QCOMPARE(m->zonesStereoConfig(), Pairs({1}));

        QTRY_VERIFY_WITH_TIMEOUT(UnitScenesIdle(), WAIT_MS);
        m->writeConfig(QUrl::fromLocalFile(out.filePath("B.cfg")));
        QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
        QCOMPARE(MixerCfgOf(out.filePath("B.cfg")), mixerA);
        QCOMPARE(dialogs.count(), 0);
        QCOMPARE(TempEntries(out.path()), before);
    }

    // The build's factory template is in the list, and restoring it leaves
    // the unit with the template's mixer configuration, as a file would.
    void factoryTemplateRestores()
    {
        cSystemManager* m = Manager();
        const int index = m->templateConfigList().indexOf("Factory Default.cfg");
        QVERIFY2(index >= 0, qPrintable(m->templateConfigList().join(", ")));
        const QByteArray factory = MixerCfgOf(ZRM_FACTORY_TEMPLATE);
        QVERIFY(!factory.isEmpty());

        const sCarryMark mark = MarkSettingsCarry(*m);
        m->setZonesConfig(20, Pairs({2}), Ways({{4, 3}}));
        QTRY_COMPARE_WITH_TIMEOUT(m->numberOfZones(), 20, WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
        QVERIFY(WaitForSettingsCarried(*m, mark));
        // The new crossover's links are made before the restore changes the
        // configuration again.
        QTRY_VERIFY_WITH_TIMEOUT(!gSystemBuilder->IsBusy(), WAIT_MS);

        QSignalSpy dialogs(m, &cSystemManager::showMainDialogSignal);
        m->restoreTemplateConfig(index);
        QVERIFY(m->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
        QCOMPARE(dialogs.count(), 0);
        QVERIFY(m->numberOfZones() != 20);

        QTemporaryDir out;
        QTRY_VERIFY_WITH_TIMEOUT(UnitScenesIdle(), WAIT_MS);
        m->writeConfig(QUrl::fromLocalFile(out.filePath("after.cfg")));
        QTRY_VERIFY_WITH_TIMEOUT(!m->isBusy(), WAIT_MS);
        QCOMPARE(MixerCfgOf(out.filePath("after.cfg")), factory);
    }

    void anotherVersionIsRefused()
    {
        cSystemManager* m = Manager();
        QTemporaryDir in;
        QVERIFY(QDir().mkpath(in.filePath("archive")));
        QFile version(in.filePath("archive/Version.txt"));
        QVERIFY(version.open(QIODevice::WriteOnly));
        version.write("2\nx\n");
        version.close();
        QVERIFY(cArchiveManager::ArchiveDirectory(in.filePath("archive"), in.filePath("old.tar"),
                                                  cArchiveManager::COMPRESSION_GZIP));
        const int zones = m->numberOfZones();
        QSignalSpy dialogs(m, &cSystemManager::showMainDialogSignal);
        m->restoreConfig(QUrl::fromLocalFile(in.filePath("old.tar.gz")));
        QVERIFY(!m->isBusy());
        QCOMPARE(dialogs.count(), 1);
        QCOMPARE(dialogs.at(0).at(0).toString(),
                 QString("Unable to restore configuration: the file was saved by a newer version of the application"));
        QCOMPARE(m->numberOfZones(), zones);
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    // The manager lists the templates when it is made: the build's factory
    // template goes into this program's template folder first.
    QDir().mkpath(cFileLocations::TemplateShowPath());
    QFile::remove(cFileLocations::TemplateShowPath() + "Factory Default.cfg");
    QFile::copy(ZRM_FACTORY_TEMPLATE, cFileLocations::TemplateShowPath() + "Factory Default.cfg");
    return RunOnStartup<tst_OfflineConfiguration>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_offlineconfiguration.moc"
