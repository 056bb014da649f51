/*
 * Sends a one-byte keep-alive each period on the connections marked active. The controller's
 * signals set and clear a flag per connection id, and SendMessages walks the flags and passes the
 * byte to cNetworkConnection. The flags have no lock, so the slots that change them must run on
 * the same thread as the sending.
 */
#include "cLostCommsSender.h"

#include "TBNetTrace.h"
#include "cNetworkConnection.h"

#include <QTimer>

#include <pthread.h>
#include <sched.h>

cLostCommsSenderWorker::cLostCommsSenderWorker(bool runTimer)
    : mRunTimer(runTimer)
{
}

void cLostCommsSenderWorker::InitOnThread()
{
    // The scheduling call acts on the calling thread, so it has to run here, on the worker's
    // thread, and not in the constructor.
    sched_param parameter {};
    parameter.sched_priority = 60;
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &parameter) != 0)
        TRACE_ERR("Unable to set LostCommsSender priority");
    mTimer = new QTimer(this);
    connect(mTimer, &QTimer::timeout, this, &cLostCommsSenderWorker::SendMessages);
    if (mRunTimer)
        mTimer->start(LOST_COMMS_PERIOD_MS);
}

bool cLostCommsSenderWorker::IsActive(UWORD connectionId) const
{
    return connectionId >= 1 && connectionId <= NUMBER_OF_NETWORK_CONNECTIONS
           && mActive[connectionId - 1];
}

void cLostCommsSenderWorker::NewUDPConnectionSlot(UWORD ConnectionId)
{
    if (ConnectionId < 1 || ConnectionId > NUMBER_OF_NETWORK_CONNECTIONS)
        return;
    // A second opening without a close in between is only traced; the id stays active and still
    // gets one keep-alive per period.
    if (mActive[ConnectionId - 1]) {
        TRACE_ERR("Lost Comms Sender already active, ConnectionId %d", int(ConnectionId));
        return;
    }
    mActive[ConnectionId - 1] = 1;
}

void cLostCommsSenderWorker::ConnectionClosedSlot(UWORD ConnectionId)
{
    if (ConnectionId >= 1 && ConnectionId <= NUMBER_OF_NETWORK_CONNECTIONS)
        mActive[ConnectionId - 1] = 0;
}

void cLostCommsSenderWorker::SendMessages()
{
    // Without a network instance the period is skipped, but the flags stay, so sending resumes
    // once there is one.
    cNetworkConnection* network = cNetworkConnection::Instance();
    if (!network)
        return;
    for (UWORD id = 1; id <= NUMBER_OF_NETWORK_CONNECTIONS; ++id)
        if (mActive[id - 1])
            network->SendNetworkDatagramMessage(&mKeepAlive, 1, id);
}

cLostCommsSenderController::cLostCommsSenderController(bool runTimer)
    : cThreadController(QThread::HighPriority)
    , mWorker(new cLostCommsSenderWorker(runTimer))
{
    connect(this, &cLostCommsSenderController::NewUDPConnectionSignal, mWorker,
            &cLostCommsSenderWorker::NewUDPConnectionSlot);
    connect(this, &cLostCommsSenderController::ConnectionClosedSignal, mWorker,
            &cLostCommsSenderWorker::ConnectionClosedSlot);
    // StepNow blocks until SendMessages has returned, so it must not be called on the worker's own
    // thread, where it would deadlock.
    connect(this, &cLostCommsSenderController::StepSignal, mWorker,
            &cLostCommsSenderWorker::SendMessages, Qt::BlockingQueuedConnection);
    SetThreadWorkerAndStartThread(mWorker);
}

cLostCommsSenderController::~cLostCommsSenderController() = default;

void cLostCommsSenderController::StepNow()
{
    emit StepSignal();
}
