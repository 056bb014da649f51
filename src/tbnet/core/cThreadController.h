#pragma once
// Owns one QThread and the priority it runs at. SetThreadWorkerAndStartThread
// hands a worker to the thread and starts it; the worker's InitOnThread runs
// first on the new thread, then the thread runs its event loop until the
// controller is destroyed.
//
// The destructor blocks its caller until the thread has ended; by then the
// worker has been deleted on its own thread (its deferred delete runs as the
// thread finishes).

#include <QObject>
#include <QThread>

#include <atomic>

class cThreadWorker;

class cThreadController : public QObject
{
    Q_OBJECT
public:
    explicit cThreadController(QThread::Priority priority = QThread::InheritPriority);
    ~cThreadController() override;

    // Call once, from the thread that owns the worker (it must have no
    // parent). Afterwards talk to the worker through queued signals only.
    void SetThreadWorkerAndStartThread(cThreadWorker* worker);

    QThread* Thread() const { return mThread; }

private:
    QThread* mThread;
    QThread::Priority mPriority;
    // Stored (release) on the worker's thread as the worker is destroyed,
    // loaded (acquire) after the wait: QThread::wait orders the two through
    // Qt's futex-based mutex, which race checkers do not see.
    std::atomic<bool> mWorkerDestroyed{false};

    cThreadController(const cThreadController&) = delete;
    cThreadController& operator=(const cThreadController&) = delete;
};
