// Another peer's stream of recalls, offline on the application's own
// start-up: a second net object of the unit's registry recalls presets 1
// and 2 by turns every 20 ms (a show sequence). The manager's Logs hold
// every row the unit logged for a recall, in order (a slow unit replaces
// a waiting recall by a newer one when its queue is full, and logs only
// those it ran), and show the last preset recalled, while
// the lists, the new-entry signals and the last preset are told no more
// often than once per batch interval, not once per recall.
#include "AppTestSupport.h"
#include "PageTestSupport.h"
#include "RecallPeer.h"
#include "Syscall.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "log/cEventLogItem.h"
#include "log/cEventLogView.h"
#include "scenes/cSceneManagerBackend.h"
#include "scenes/cUnitSceneManager.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"
#include "TestMain.h"
#include "TraceRecorder.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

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

// The recall rows the unit's traces reported, oldest first: what the Logs
// must come to hold.
class cRecallRowRecorder : public cTraceRecorder
{
public:
    void EventLoggerReportHistory(const char* text) override
    {
        static constexpr char PREFIX[] = "Preset Recall: ";
        if (const char* at = std::strstr(text, PREFIX)) {
            std::lock_guard<std::mutex> guard(mRowsMutex);
            mRows << std::atoi(at + sizeof PREFIX - 1);
        }
        cTraceRecorder::EventLoggerReportHistory(text);
    }
    QList<int> Rows() const
    {
        std::lock_guard<std::mutex> guard(mRowsMutex);
        return mRows;
    }

private:
    mutable std::mutex mRowsMutex;
    QList<int> mRows;
};
} // namespace

class tst_RecallStream : public QObject
{
    Q_OBJECT
public:
    explicit tst_RecallStream(cSystemStartup& startup) : mStartup(startup) {}

private:
    cSystemManager* Manager() const { return mStartup.Manager(); }
    cSceneManagerBackend* Scenes() const { return Manager()->sceneManager(); }
    // The unit ran every recall it took: none waits or runs.
    bool UnitRecallsDone() const
    {
        cSyscallPollLocker lock;
        cKVBox* box = Manager()->UnitCore();
        cUnitSceneManager* scenes = box ? box->GetUnitSceneManager() : nullptr;
        return scenes && scenes->IsIdle() && scenes->GetQueuedRecalls() == 0;
    }

    cSystemStartup& mStartup;
    // Kept as long as the test object, well past its uninstalling: a
    // thread may still be reporting to it just then.
    std::unique_ptr<cRecallRowRecorder> mUnitRows;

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
        mUnitRows = std::make_unique<cRecallRowRecorder>();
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

        // Presets 1, 2, 1, ...: the last one asked for, preset 2 (index
        // 1), is the last one the unit runs, whatever it replaced.
        const bool done = QTest::qWaitFor(
            [&] {
                const QList<int> logged = mUnitRows->Rows();
                return sent == RECALLS && UnitRecallsDone() && !logged.isEmpty() && logged.last() == 2
                       && RecallRows(*Manager()).size() - rowsBefore >= logged.size()
                       && Scenes()->lastSceneNumberRecalled() == 1 && !lists.isEmpty() && newEntries() > 0;
            },
            WAIT_MS);
        mUnitRows->Uninstall();
        const QList<int> expected = mUnitRows->Rows();
        QVERIFY2(done, qPrintable(QStringLiteral("%1 sent, %2 of %3 rows, last preset %4, %5 list changes, %6 "
                                                 "new-entry signals")
                                      .arg(sent)
                                      .arg(RecallRows(*Manager()).size() - rowsBefore)
                                      .arg(expected.size())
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
