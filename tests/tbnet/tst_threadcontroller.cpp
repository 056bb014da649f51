// The thread controller and its worker: set-up on the worker's thread, and
// a destructor that returns only once the worker is gone.
#include "cThreadController.h"
#include "cThreadWorker.h"
#include "TestMain.h"

#include <QTimer>
#include <QtTest>

#include <atomic>

namespace ZRM_TOPIC
{

namespace {
// Checks on which thread a worker is set up, runs its timer and is destroyed. The worker writes
// the current thread into a log owned by the test, and the test compares those entries with the
// controller's thread. The log's fields are atomic because the worker's thread writes them while
// the test's thread polls. The worker keeps only a reference, so each test deletes the controller
// before its log goes out of scope.
struct sWorkerLog {
    std::atomic<QThread*> mInitThread{nullptr};
    std::atomic<QThread*> mTimerThread{nullptr};
    std::atomic<QThread*> mDestructorThread{nullptr};
    std::atomic<int> mTimerEvents{0};
    std::atomic<bool> mDestroyed{false};
};

class cTimerWorker : public cThreadWorker
{
public:
    explicit cTimerWorker(sWorkerLog& log)
        : mLog(log)
    {
    }
    ~cTimerWorker() override
    {
        // Stored before mDestroyed, so whoever sees that flag set also finds the thread recorded.
        mLog.mDestructorThread = QThread::currentThread();
        mLog.mDestroyed = true;
    }

protected:
    void InitOnThread() override
    {
        mLog.mInitThread = QThread::currentThread();
        // A QTimer belongs to the thread that creates it and must be started from there, so it is
        // made here and not in the constructor, which runs on the test's thread.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this]() {
            mLog.mTimerThread = QThread::currentThread();
            ++mLog.mTimerEvents;
        });
        timer->start(5);
    }

private:
    sWorkerLog& mLog;
};
} // namespace

class tst_ThreadController : public QObject
{
    Q_OBJECT
private slots:
    void timerMadeInInitOnThreadFiresOnWorkerThread();
    void destructorReturnsAfterThreadEndedAndWorkerDeleted();
};

void tst_ThreadController::timerMadeInInitOnThreadFiresOnWorkerThread()
{
    sWorkerLog log;
    auto* controller = new cThreadController(QThread::NormalPriority);
    controller->SetThreadWorkerAndStartThread(new cTimerWorker(log));
    QTRY_VERIFY_WITH_TIMEOUT(log.mTimerEvents.load() >= 3, 60000);

    QThread* workerThread = controller->Thread();
    QVERIFY(workerThread != QThread::currentThread());
    QCOMPARE(log.mInitThread.load(), workerThread);
    QCOMPARE(log.mTimerThread.load(), workerThread);
    delete controller;
}

void tst_ThreadController::destructorReturnsAfterThreadEndedAndWorkerDeleted()
{
    sWorkerLog log;
    auto* controller = new cThreadController;
    std::atomic<int> finished{0};
    QThread* thread = controller->Thread();
    // Direct, so the count rises on the thread that emits the signal. A queued call would need an
    // event loop, and none runs during the delete below. Connected before the start, so the signal
    // can't be missed.
    QObject::connect(
        thread, &QThread::finished, thread, [&finished]() { ++finished; }, Qt::DirectConnection);
    controller->SetThreadWorkerAndStartThread(new cTimerWorker(log));
    QTRY_VERIFY_WITH_TIMEOUT(log.mInitThread.load() != nullptr, 60000);
    // Still alive here, so the flag seen after the delete was set by the delete.
    QVERIFY(!log.mDestroyed);

    delete controller;
    // No waiting here: both must already have happened.
    QCOMPARE(finished.load(), 1);
    QVERIFY(log.mDestroyed);
    QCOMPARE(log.mDestructorThread.load(), log.mInitThread.load());
}

ZRM_TEST_GUILESS_MAIN(tst_ThreadController)

} // namespace ZRM_TOPIC

#include "tst_threadcontroller.moc"
