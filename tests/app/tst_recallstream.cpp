// Another peer's stream of recalls, offline on the application's own
// start-up: a second net object of the unit's registry recalls presets 1
// and 2 by turns every 20 ms (a show sequence). The manager's Logs hold
// every recall's row, in order, and show the last preset recalled, while
// the lists, the new-entry signals and the last preset are told no more
// often than once per batch interval, not once per recall.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "RecallPeer.h"
#include "cFileLocations.h"
#include "log/cEventLogItem.h"
#include "log/cEventLogView.h"
#include "scenes/cSceneManagerBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace ZRM_TOPIC
{

namespace {
constexpr int WAIT_MS = 60000;
constexpr int RECALLS = 200;
constexpr int EVERY_MS = 20;


// The numbers of the recall rows in the combined log, oldest first.
QList<int> RecallRows(const cSystemManager& manager)
{
    const QString prefix = QStringLiteral("Preset Recall: ");
    QList<int> rows;
    for (QObject* entry : manager.eventLogCombined()) {
        const QString text = static_cast<cEventLogItem*>(entry)->text();
        if (text.startsWith(prefix))
            rows << text.mid(prefix.size()).toInt();
    }
    return rows;
}
} // namespace

class tst_RecallStream : public QObject
{
    Q_OBJECT
public:
    explicit tst_RecallStream(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cSceneManagerBackend* Scenes() const { return Manager()->sceneManager(); }

    cSystemStartup& mStartup;

private slots:
    void initTestCase()
    {
        QVERIFY(Manager());
        Manager()->runOffline();
        QTRY_VERIFY_WITH_TIMEOUT(Manager()->connectedToUnit(), WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->isBusy(), WAIT_MS);
        QVERIFY(Scenes());
    }
    void cleanupTestCase()
    {
        Manager()->disconnectFromUnit();
        QTRY_VERIFY_WITH_TIMEOUT(!Manager()->connectedToUnit(), WAIT_MS);
    }

    // Each row is in the lists as it comes; the pages are told in batches.
    void everyRecallIsLoggedAndToldInBatches()
    {
        cRecallPeer recaller("Test Recall Stream");
        QVERIFY(recaller.Store(0));
        QVERIFY(recaller.Store(1));
        QTRY_VERIFY_WITH_TIMEOUT(Scenes()->sceneHasData(0) && Scenes()->sceneHasData(1), WAIT_MS);
        const int rowsBefore = RecallRows(*Manager()).size();
        QSignalSpy lists(Manager(), &cSystemManager::eventLogCombinedChanged);
        // Offline, the unit's rows may come through either log.
        QSignalSpy newUnitEntries(Manager(), &cSystemManager::unitEventOccurred);
        QSignalSpy newLocalEntries(Manager(), &cSystemManager::localEventOccurred);
        const auto newEntries = [&] { return newUnitEntries.count() + newLocalEntries.count(); };
        QSignalSpy lastPreset(Scenes(), &cSceneManagerBackend::lastRecalledSceneNumberSignal);
        QElapsedTimer elapsed;
        elapsed.start();
        int sent = 0;
        QTimer every;
        every.setTimerType(Qt::PreciseTimer);
        connect(&every, &QTimer::timeout, [&] {
            if (sent < RECALLS && recaller.Recall(UWORD(sent % 2)))
                ++sent;
        });
        every.start(EVERY_MS);

        // Presets 1, 2, 1, ...: the last one recalled is preset 2 (index 1).
        QList<int> expected;
        for (int i = 0; i < RECALLS; ++i)
            expected << 1 + i % 2;
        const bool done = QTest::qWaitFor(
            [&] {
                return sent == RECALLS && RecallRows(*Manager()).size() - rowsBefore >= RECALLS
                       && Scenes()->lastSceneNumberRecalled() == 1 && !lists.isEmpty() && newEntries() > 0;
            },
            WAIT_MS);
        QVERIFY2(done, qPrintable(QStringLiteral("%1 sent, %2 rows, last preset %3, %4 list changes, %5 new-entry "
                                                 "signals")
                                      .arg(sent)
                                      .arg(RecallRows(*Manager()).size() - rowsBefore)
                                      .arg(Scenes()->lastSceneNumberRecalled())
                                      .arg(lists.count())
                                      .arg(newEntries())));
        every.stop();
        QCOMPARE(RecallRows(*Manager()).mid(rowsBefore), expected);
        const qint64 ms = elapsed.elapsed();

        // One batch per interval at most (a coarse timer may end up to 5 %
        // early), one more for the first last preset, shown at once, and one
        // for what the stores logged before: never one per recall.
        const int listBound = int(ms / (cEventLogView::NOTIFY_INTERVAL_MS * 0.9)) + 2;
        const int lastPresetBound = int(ms / (cSceneManagerBackend::LAST_RECALLED_INTERVAL_MS * 0.9)) + 2;
        QVERIFY2(lists.count() <= listBound,
                 qPrintable(QStringLiteral("%1 list changes in %2 ms").arg(lists.count()).arg(ms)));
        QVERIFY2(newUnitEntries.count() <= listBound && newLocalEntries.count() <= listBound,
                 qPrintable(QStringLiteral("%1 + %2 new-entry signals in %3 ms")
                                .arg(newUnitEntries.count())
                                .arg(newLocalEntries.count())
                                .arg(ms)));
        QVERIFY2(lastPreset.count() <= lastPresetBound,
                 qPrintable(QStringLiteral("%1 last preset changes in %2 ms").arg(lastPreset.count()).arg(ms)));
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    QTemporaryDir unitData;
    cFileLocations::SetUnitDataRoot(unitData.path());
    return RunOnStartup<tst_RecallStream>(argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_recallstream.moc"
