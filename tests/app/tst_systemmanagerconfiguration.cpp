// The manager object's wiring of the patch manager, labels, selection
// pop-ups and configuration archives to its backends, with the backends of
// a connection made but no unit linked (no system builder).
#include "AppTestSupport.h"
#include "MirrorTestSupport.h"
#include "cGridSelectionTabsBackend.h"
#include "cMultiUnitFinder.h"
#include "shell/RegisterMetaTypes.h"
#include "shell/cSystemManager.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

namespace {
} // namespace

// Each case builds its expectations on a fresh manager: it drives the manager by direct calls or
// through the meta-object, lets pending work settle, then checks signal counts, labels and driver
// values on the backends. The logger, registry and multi-unit finder are shared by all cases, so
// they are set up once and outlive every manager.
class tst_SystemManagerConfiguration : public QObject
{
    Q_OBJECT

private:
    // Declared before the registry and the manager, so it is destroyed after both. cleanupTestCase
    // leaves it alone.
    std::unique_ptr<cRecordingLogger> mLogger;
    std::unique_ptr<cRegistryScope> mRegistry;
    std::unique_ptr<cSystemManager> mManager;

    // The index counts from 0. An entry of another type gives null, which callers here don't
    // check.
    cInputChannelBackend* Input(int i) const
    {
        return qobject_cast<cInputChannelBackend*>(mManager->inputChannelBackends()->get(i));
    }
    cZoneChannelBackend* Zone(int i) const
    {
        return qobject_cast<cZoneChannelBackend*>(mManager->zoneChannelBackends()->get(i));
    }

private slots:
    void initTestCase()
    {
        RegisterMetaTypes();
        mLogger.reset(new cRecordingLogger);
        mRegistry.reset(new cRegistryScope(false));
        gMultiUnitFinder = new cMultiUnitFinder(nullptr, 0, 0, false);
    }
    // Runs before each case, so a patch or polarity set by one case isn't there for the next.
    void init()
    {
        mManager.reset(new cSystemManager(0));
        mManager->CreateStripsAndBanks();
        Settle();
    }
    // Qt Test also calls this after a failed check has left a case early. The models are cleared
    // while the manager still exists.
    void cleanup()
    {
        mManager->ClearModels();
        mManager.reset();
        Settle();
    }
    void cleanupTestCase()
    {
        delete gMultiUnitFinder;
        gMultiUnitFinder = nullptr;
        // Deletes at once whatever was handed to deleteLater, while the registry still exists.
        // Otherwise those objects would wait for an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mRegistry.reset();
    }

    void patchChangesReachTheChannelBackends()
    {
        cChannelMapperManager* patches = mManager->ChannelMapperManager();
        QVERIFY(patches);
        QSignalSpy input5Inserts(Input(5), &cInputChannelBackend::insertLabelsChanged);
        QSignalSpy input7Inserts(Input(7), &cInputChannelBackend::insertLabelsChanged);
        QSignalSpy input3Source(Input(3), &cInputChannelBackend::sourceStringChanged);
        QSignalSpy zone9Inserts(Zone(9), &cZoneChannelBackend::insertLabelsChanged);
        QSignalSpy zone11Inserts(Zone(11), &cZoneChannelBackend::insertLabelsChanged);
        QSignalSpy zone5Outputs(Zone(5), &cZoneChannelBackend::outputChangedSignal);
        // The first two arguments are the patch group and the position in it from 0: group 0 is
        // checked on inputs, 1 on input inserts, 3 on zone inserts and 4 on local outputs.
        QVERIFY(patches->SetSourceForPatch(0, 3, Source(PLAYBACK_SOURCE, 1)));
        QVERIFY(patches->SetSourceForPatch(1, 5, Source(MIXER_OUTPUT_SOURCE, 0)));
        QVERIFY(patches->SetSourceForPatch(3, 9, Source(MIXER_OUTPUT_SOURCE, 0)));
        QVERIFY(patches->SetSourceForPatch(4, 0, Source(INPUT_INSERT_A_SEND_SOURCE, 7)));
        // Writes the same patch point as the call before, so input 7's send loses local output 1
        // and zone 11's gains it.
        QVERIFY(patches->SetSourceForPatch(4, 0, Source(ZONE_INSERT_SEND_SOURCE, 11)));
        // The high byte is the zone and the low byte the way, both from 0: 0x0502 is zone index 5,
        // whose output signal is watched above.
        QVERIFY(patches->SetSourceForPatch(4, 1, Source(XOVER_WAY_SOURCE, 0x0502)));
        Settle();
        QCOMPARE(Input(3)->Source(), Source(PLAYBACK_SOURCE, 1));
        QCOMPARE(input3Source.count(), 1);
        QCOMPARE(input5Inserts.count(), 1);
        QCOMPARE(zone9Inserts.count(), 1);
        // The send that fed local output 1 before is refreshed as well.
        QCOMPARE(input7Inserts.count(), 2);
        QCOMPARE(zone11Inserts.count(), 1);
        QCOMPARE(zone5Outputs.count(), 1);
        // The reverse lookup. One destination uses this send, so the separator doesn't appear in
        // the result.
        QCOMPARE(patches->assignmentsForSource(Source(ZONE_INSERT_SEND_SOURCE, 11), 4, "\n"),
                 QString("Local Output 1"));
    }

    void labelsUseTheZoneOutputNames()
    {
        // Zone 3 with two ways, zone 4 with none.
        Zone(2)->SetActiveStatusAndXOvers(true, 2, false);
        QCOMPARE(mManager->LabelForAudioSource(Source(XOVER_WAY_SOURCE, 0x0201)), QString("Zone 3, High"));
        // Without ways to name, the label falls back to the way's number from 1: low byte 1 gives
        // X2.
        QCOMPARE(mManager->LabelForAudioSource(Source(XOVER_WAY_SOURCE, 0x0301)), QString("Zone 4, X2"));
        QCOMPARE(mManager->LabelForPatch(7, 0), QString("I/O Port Output 1"));
    }

    void popUpsFromTheConnectionsBackends()
    {
        // The scene grid's labels come from scenes stored and named on the
        // unit (see the Manage page's tests); with no unit every scene is
        // offered under its number.
        std::unique_ptr<cGridSelectionTabsBackend> scenes(
            mManager->createSceneGridSelection("Scene", nullptr, 2, 60, false, false, true, false));
        QCOMPARE(scenes->grids()->count(), 10);
        // With 50 scenes to a grid, item 10 of the second grid is index 50 + 10 = 60, shown from 1
        // as 61. The name after the colon is empty.
        QCOMPARE(scenes->grids()->at(1)->items()->at(10)->text(), QString("61: "));

        // The track list as the backend hands it from the syscall thread to the GUI thread.
        cAudioPlaybackBackend* playback = mManager->audioPlaybackBackend();
        emit playback->InternalTrackListChangedSignal(sPlaybackTrackList(QMap<int, QString>{{3, "Intro"}, {9, "Outro"}}));
        // Retries while events are processed, so a queued delivery of the list is waited for.
        QTRY_COMPARE(playback->trackList()->count(), 2);
        std::unique_ptr<cGridSelectionTabsBackend> tracks(mManager->createTrackGridSelection(nullptr, 1, 9));
        // Items follow the map's key order, but the label shows the key: the second item reads 9,
        // not 2.
        QCOMPARE(tracks->grids()->at(0)->items()->at(1)->text(), QString("9: Outro"));

        std::unique_ptr<cGridSelectionTabsBackend> polarity(mManager->createOutputPolaritySelection());
        // The manager itself receives the pop-up's result, which is why the call below goes to its
        // gridItemsChanged.
        QCOMPARE(polarity->resultObject(), mManager.get());
        QCOMPARE(polarity->grids()->count(), 3);
        QVERIFY(!mManager->OutputPolarityDriver(7, 0)->value());
        // Plays the pop-up's answer. The list starts with the group and position, 7 and 0, of the
        // driver checked before and after.
        QVERIFY(QMetaObject::invokeMethod(mManager.get(), "gridItemsChanged", Q_ARG(int, 0),
                                          Q_ARG(QList<int>, QList<int>({7, 0, 4})), Q_ARG(QList<bool>, {true})));
        QVERIFY(mManager->OutputPolarityDriver(7, 0)->value());
        QCOMPARE(mManager->OutputPolarityDriver(0, 0), nullptr);
    }

    void archiveFailuresReachTheMainDialog()
    {
        // Connected backends but no mixer mirror: the save cannot be complete.
        QSignalSpy dialog(mManager.get(), &cSystemManager::showMainDialogSignal);
        QTemporaryDir out;
        QSignalSpy busy(mManager.get(), &cSystemManager::isBusyChanged);
        QVERIFY(QMetaObject::invokeMethod(mManager.get(), "writeConfig",
                                          Q_ARG(QUrl, QUrl::fromLocalFile(out.filePath("x")))));
        QVERIFY(QMetaObject::invokeMethod(mManager.get(), "restoreConfig",
                                          Q_ARG(QUrl, QUrl::fromLocalFile(out.filePath("x.cfg")))));
        // Both requests fail before the manager ever turns busy, and their dialogs are counted
        // without waiting, so the failures must be told within the calls.
        QCOMPARE(busy.count(), 0);
        QCOMPARE(dialog.count(), 2);
        QCOMPARE(dialog.at(0).at(0).toString(), QString("Unable to save configuration"));
        QCOMPARE(dialog.at(1).at(0).toString(), QString("Unable to restore configuration"));
        // The failed save leaves no partial archive behind, so the restore had no file to read
        // either.
        QVERIFY(!QFileInfo::exists(out.filePath("x.cfg")));
        // A template position outside the list starts nothing.
        mManager->restoreTemplateConfig(mManager->templateConfigList().size());
        // The position passed is the list's size, one past its last entry.
        QVERIFY(!mManager->isBusy());
        QVERIFY(!mManager->ConfigurationArchive()->IsRunning());
    }

    void eventLogSaveFailureReachesTheMainDialog()
    {
        // A folder where the report would go: it cannot be replaced.
        QTemporaryDir out;
        const QString path = out.filePath("logs.txt");
        // The inner folder keeps the target from being empty, so it can't be removed like an empty
        // folder to make way for the file.
        QVERIFY(QDir().mkpath(path + "/inside"));
        QSignalSpy dialog(mManager.get(), &cSystemManager::showMainDialogSignal);
        QVERIFY(QMetaObject::invokeMethod(mManager.get(), "writeEventLogs", Q_ARG(QUrl, QUrl::fromLocalFile(path))));
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(dialog.first().at(0).toString(),
                 QString("Unable to save event logs to %1").arg(QDir::toNativeSeparators(path)));
        QCOMPARE(dialog.first().at(1).toBool(), false);
        // The failed save must leave what stood at the path untouched.
        QVERIFY(QFileInfo(path + "/inside").isDir());
    }

};

ZRM_TEST_MAIN(tst_SystemManagerConfiguration)

} // namespace ZRM_TOPIC

#include "tst_systemmanagerconfiguration.moc"
