#include "cThreadController.h"

#include "TBNetTrace.h"
#include "cThreadWorker.h"

cThreadController::cThreadController(QThread::Priority priority)
    : QObject(nullptr)
    , mThread(new QThread)
    , mPriority(priority)
{
}

cThreadController::~cThreadController()
{
    mThread->quit();
    mThread->wait();
    mWorkerDestroyed.load(std::memory_order_acquire);
    delete mThread;
}

void cThreadController::SetThreadWorkerAndStartThread(cThreadWorker* worker)
{
    if (!worker) {
        TRACE_ERR("No thread worker given");
        return;
    }
    if (mThread->isRunning() || mThread->isFinished()) {
        TRACE_ERR("Thread already started, worker not taken");
        return;
    }
    worker->moveToThread(mThread);
    connect(mThread, &QThread::started, worker, &cThreadWorker::InitOnThread);
    // Emitted on the worker's own thread after its event loop ended; the
    // thread then runs the deferred deletes posted to it before it exits.
    connect(mThread, &QThread::finished, worker, &QObject::deleteLater);
    connect(
        worker, &QObject::destroyed, this,
        [this]() { mWorkerDestroyed.store(true, std::memory_order_release); },
        Qt::DirectConnection);
    mThread->start(mPriority);
}
