/*
 * Detects silent connections with one countdown per connection id. Opening a connection fills its
 * countdown, received messages refill it, each AgeTTL pass lowers it and closing clears it. When
 * it runs out, AgeTTL logs the loss and hands the id and serial to cNetworkConnection. The
 * controller turns calls from other threads into signals for the worker, while the report flags
 * are reached directly and so have a mutex. A connection must be announced as new before its
 * messages count.
 */
#include "cLostCommsReceiver.h"

#include "TBNetTrace.h"
#include "cNetworkConnection.h"

#include <mutex>
#include <QTimer>

cLostCommsReceiverWorker::cLostCommsReceiverWorker(bool runTimer)
    : mRunTimer(runTimer)
{
}

void cLostCommsReceiverWorker::InitOnThread()
{
    // A QTimer must be started from the thread it lives in, so it is created here and not in the
    // constructor. Without mRunTimer it stays idle and ageing is left to StepNow.
    mTimer = new QTimer(this);
    connect(mTimer, &QTimer::timeout, this, &cLostCommsReceiverWorker::AgeTTL);
    if (mRunTimer)
        mTimer->start(LOST_COMMS_PERIOD_MS);
}

void cLostCommsReceiverWorker::SetReportLostComms(UWORD id, bool report)
{
    // Ids count from 1 and records from 0: id 1 uses record 0 and id 20 record 19. Ids 0 and 21
    // are ignored.
    if (id < 1 || id > NUMBER_OF_NETWORK_CONNECTIONS)
        return;
    std::lock_guard<std::mutex> locker(mReportMutex);
    mRecords[id - 1].mReport = report ? 1 : 0;
}

bool cLostCommsReceiverWorker::GetReportLostComms(UWORD id) const
{
    if (id < 1 || id > NUMBER_OF_NETWORK_CONNECTIONS)
        return false;
    std::lock_guard<std::mutex> locker(mReportMutex);
    return mRecords[id - 1].mReport != 0;
}

UBYTE cLostCommsReceiverWorker::GetTimeToLive(UWORD id) const
{
    return id >= 1 && id <= NUMBER_OF_NETWORK_CONNECTIONS ? mRecords[id - 1].mTimeToLive : 0;
}

void cLostCommsReceiverWorker::NewUDPConnectionSlot(UWORD ConnectionId, quint64 Serial)
{
    if (ConnectionId < 1 || ConnectionId > NUMBER_OF_NETWORK_CONNECTIONS)
        return;
    sRecord& record = mRecords[ConnectionId - 1];
    // A countdown above 0 means the id is still watched. The first watch then keeps its serial and
    // remaining time.
    if (record.mTimeToLive != 0) {
        TRACE_ERR("Lost Comms Receiver Unit Already in Use, ConnectionId %d", int(ConnectionId));
        return;
    }
    record.mTimeToLive = TIME_TO_LIVE;
    record.mLow = 0;
    record.mSerial = Serial;
    // Only the report flag needs the lock here, since SetReportLostComms can write it from another
    // thread. A new watch turns reporting on again, even if it was switched off for this id
    // before.
    std::lock_guard<std::mutex> locker(mReportMutex);
    record.mReport = 1;
}

void cLostCommsReceiverWorker::ReceivedMessageSlot(UWORD LocalConnectionId)
{
    if (LocalConnectionId < 1 || LocalConnectionId > NUMBER_OF_NETWORK_CONNECTIONS)
        return;
    sRecord& record = mRecords[LocalConnectionId - 1];
    // A message that arrives after the close must not start the watch again, so a countdown of 0
    // stays 0.
    if (record.mTimeToLive != 0)
        record.mTimeToLive = TIME_TO_LIVE;
}

void cLostCommsReceiverWorker::ConnectionClosedSlot(UWORD ConnectionId)
{
    if (ConnectionId >= 1 && ConnectionId <= NUMBER_OF_NETWORK_CONNECTIONS)
        mRecords[ConnectionId - 1].mTimeToLive = 0;
}

void cLostCommsReceiverWorker::AgeTTL()
{
    for (UWORD id = 1; id <= NUMBER_OF_NETWORK_CONNECTIONS; ++id) {
        sRecord& record = mRecords[id - 1];
        if (record.mTimeToLive == 0)
            continue;
        // Starting from 30, the fifth silent pass reaches 25 and raises the warning, and mLow
        // keeps later passes from repeating it. A refill to 30 withdraws the warning only at the
        // next pass, which counts 29. The thirtieth silent pass reaches 0.
        --record.mTimeToLive;
        if (record.mTimeToLive <= LOW_TIME_TO_LIVE && !record.mLow) {
            record.mLow = 1;
            emit UnitLowTTLWarning(id, true);
        } else if (record.mTimeToLive > LOW_TIME_TO_LIVE && record.mLow) {
            record.mLow = 0;
            emit UnitLowTTLWarning(id, false);
        }
        if (record.mTimeToLive == 0) {
            // A later watch of this id starts without the warning raised.
            record.mLow = 0;
            // Logging comes before the connection is given up because it looks up the host name by
            // id. The countdown is already 0, so later passes skip this record and the loss is
            // handled once.
            LogLostComms(id);
            if (cNetworkConnection* network = cNetworkConnection::Instance())
                network->LostCommsForConnectionID(id, record.mSerial);
        }
    }
}

void cLostCommsReceiverWorker::LogLostComms(UWORD id)
{
    // A cleared flag silences only the trace; AgeTTL still gives the connection up.
    if (!GetReportLostComms(id))
        return;
    std::string description;
    if (cNetworkConnection* network = cNetworkConnection::Instance())
        description = network->GetHostStringFromConnectionID(id);
    TRACE_HISTORY("Communication lost to unit - %s", description.c_str());
}

cLostCommsReceiverController::cLostCommsReceiverController(bool runTimer)
    : cThreadController(QThread::LowestPriority)
    , mWorker(new cLostCommsReceiverWorker(runTimer))
{
    connect(this, &cLostCommsReceiverController::ReceivedMessageSignal, mWorker,
            &cLostCommsReceiverWorker::ReceivedMessageSlot);
    connect(this, &cLostCommsReceiverController::NewUDPConnectionSignal, mWorker,
            &cLostCommsReceiverWorker::NewUDPConnectionSlot);
    connect(this, &cLostCommsReceiverController::ConnectionClosedSignal, mWorker,
            &cLostCommsReceiverWorker::ConnectionClosedSlot);
    // The blocking connection makes StepNow wait until AgeTTL has returned. Calling StepNow on the
    // worker's own thread would deadlock.
    connect(this, &cLostCommsReceiverController::StepSignal, mWorker,
            &cLostCommsReceiverWorker::AgeTTL, Qt::BlockingQueuedConnection);
    connect(mWorker, &cLostCommsReceiverWorker::UnitLowTTLWarning, this,
            &cLostCommsReceiverController::UnitLowTTLWarning);
    SetThreadWorkerAndStartThread(mWorker);
}

cLostCommsReceiverController::~cLostCommsReceiverController() = default;

void cLostCommsReceiverController::StepNow()
{
    emit StepSignal();
}
