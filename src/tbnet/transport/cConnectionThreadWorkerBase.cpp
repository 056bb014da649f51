/*
 * Holds one connection's TCP and UDP objects behind a mutex each, so that a call from another
 * thread reaches a live object or does nothing. The Init methods publish a connection, the sending
 * calls forward to it under its mutex, and the Destroy methods withdraw the pointer before
 * deleting. A lost socket and a passed transmit cap both end in CallDisconnectedSlot, which
 * reports once, with id and serial. The controller relays that report and starts, stops and waits
 * for the thread.
 */
#include "cConnectionThreadWorkerBase.h"

#include "cTCPConnection.h"
#include "cUDPConnection.h"

#include <atomic>
#include <mutex>
#include <QTcpSocket>

namespace {
// Counts up for the life of the process: the first worker gets 1, and the atomic increment keeps
// workers built on different threads from sharing a number.
std::atomic<unsigned long long> gLastSerial{0};
} // namespace

cConnectionThreadWorkerBase::cConnectionThreadWorkerBase(UWORD connectionId)
    : mConnectionId(connectionId)
    , mSerial(++gLastSerial)
{
}

cConnectionThreadWorkerBase::~cConnectionThreadWorkerBase()
{
    // Normally destroyed by the derived worker already.
    DestroyTCPConnection(GetHasLostComms());
    DestroyUDPConnection(GetHasLostComms());
}

void cConnectionThreadWorkerBase::SendNetworkMessage(const cTBNetMessage& message)
{
    // Held for the whole send: DestroyTCPConnection needs this mutex to clear the pointer before
    // it deletes, so the object cannot vanish meanwhile. With no connection the message is dropped
    // without a report.
    std::lock_guard<std::mutex> locker(mTCPMutex);
    if (mTCPConnection)
        mTCPConnection->SendMessage(message);
}

void cConnectionThreadWorkerBase::SendNetworkDatagramMessage(const cTBNetMessage& message)
{
    std::lock_guard<std::mutex> locker(mUDPMutex);
    if (mUDPConnection)
        mUDPConnection->SendMessage(message);
}

void cConnectionThreadWorkerBase::SendNetworkDatagramMessage(const UBYTE* payload, UWORD length)
{
    std::lock_guard<std::mutex> locker(mUDPMutex);
    if (mUDPConnection)
        mUDPConnection->SendMessage(payload, length);
}

// The inner block releases the TCP mutex before the UDP one is taken, so the two are not held
// together here.
void cConnectionThreadWorkerBase::KickTransmit()
{
    {
        std::lock_guard<std::mutex> locker(mTCPMutex);
        if (mTCPConnection)
            mTCPConnection->KickTransmit();
    }
    std::lock_guard<std::mutex> locker(mUDPMutex);
    if (mUDPConnection)
        mUDPConnection->KickTransmit();
}

void cConnectionThreadWorkerBase::ResumeReading()
{
    std::lock_guard<std::mutex> locker(mTCPMutex);
    if (mTCPConnection)
        mTCPConnection->ResumeReading();
}

// The result is written only on success; on false the caller's struct keeps what it held.
bool cConnectionThreadWorkerBase::GetTransmitBacklog(sTransmitBacklog& backlog) const
{
    std::lock_guard<std::mutex> locker(mTCPMutex);
    qint64 owed = 0;
    qint64 queued = 0;
    if (!mTCPConnection || !mTCPConnection->GetOwedPosition(owed, queued))
        return false;
    backlog.mOwed = owed;
    backlog.mQueued = queued;
    backlog.mCap = mTCPConnection->GetMaxPendingTransmitBytes();
    backlog.mSerial = mSerial;
    return true;
}

std::string cConnectionThreadWorkerBase::GetHostName() const
{
    std::lock_guard<std::mutex> locker(mHostNameMutex);
    return mHostName;
}

void cConnectionThreadWorkerBase::SetHostName(const std::string& hostName)
{
    std::lock_guard<std::mutex> locker(mHostNameMutex);
    mHostName = hostName;
}

std::string cConnectionThreadWorkerBase::GetHostDescription() const
{
    return GetHostName();
}

// Answers from the copy InitTCPConnection took, so the calling thread does not touch the socket; a
// null address once the connection is gone.
QHostAddress cConnectionThreadWorkerBase::GetRemoteAddress() const
{
    std::lock_guard<std::mutex> locker(mTCPMutex);
    return mTCPConnection ? mRemoteAddress : QHostAddress();
}

void cConnectionThreadWorkerBase::SetHasLostComms(bool lost)
{
    std::lock_guard<std::mutex> locker(mFlagsMutex);
    mHasLostComms = lost;
}

bool cConnectionThreadWorkerBase::GetHasLostComms() const
{
    std::lock_guard<std::mutex> locker(mFlagsMutex);
    return mHasLostComms;
}

void cConnectionThreadWorkerBase::DontRegisterForLostComms()
{
    std::lock_guard<std::mutex> locker(mFlagsMutex);
    mRegisterForLostComms = false;
}

bool cConnectionThreadWorkerBase::GetRegisterForLostComms() const
{
    std::lock_guard<std::mutex> locker(mFlagsMutex);
    return mRegisterForLostComms;
}

bool cConnectionThreadWorkerBase::WasSocketErrorReported() const
{
    std::lock_guard<std::mutex> locker(mErrorMutex);
    return mSocketErrorReported;
}

int cConnectionThreadWorkerBase::GetSocketError() const
{
    std::lock_guard<std::mutex> locker(mErrorMutex);
    return mSocketError;
}

void cConnectionThreadWorkerBase::RecordSocketError(int error)
{
    std::lock_guard<std::mutex> locker(mErrorMutex);
    mSocketErrorReported = true;
    mSocketError = error;
}

void cConnectionThreadWorkerBase::InitTCPConnection(cTCPConnection* connection)
{
    // Set before the pointer is published, so no forwarding call can meet a connection without its
    // serial.
    connection->SetSerial(mSerial);
    {
        std::lock_guard<std::mutex> locker(mTCPMutex);
        mTCPConnection = connection;
        mRemoteAddress = connection->Socket().peerAddress();
    }
    // Queued, so the slot runs from the event loop once the emitting code has returned. The cap
    // signal below is direct: the socket is marked failed before that emit returns.
    connect(connection, &cTCPConnection::TCPConnectionDisconnected, this,
            &cConnectionThreadWorkerBase::CallDisconnectedSlot, Qt::QueuedConnection);
    connect(connection, &cTCPConnection::TransmitCapExceeded, this,
            &cConnectionThreadWorkerBase::TransmitCapExceededSlot, Qt::DirectConnection);
}

void cConnectionThreadWorkerBase::TransmitCapExceededSlot()
{
    if (cTCPConnection* tcp = TCP())
        tcp->SetSocketFailed();
    // Recorded before the signal goes out, so whoever handles the report finds the error. The
    // controller's queued link then brings the signal to CallDisconnectedSlot.
    RecordSocketError(int(QAbstractSocket::SocketResourceError));
    emit CallDisconnectedSignal();
}

void cConnectionThreadWorkerBase::InitUDPConnection(cUDPConnection* connection)
{
    connection->SetSerial(mSerial);
    std::lock_guard<std::mutex> locker(mUDPMutex);
    mUDPConnection = connection;
}

void cConnectionThreadWorkerBase::DestroyTCPConnection(bool lostComms)
{
    // Closed outside the mutex: an orderly close may wait for the Bye to
    // be written, and senders must not wait behind it.
    cTCPConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> locker(mTCPMutex);
        connection = mTCPConnection;
    }
    if (!connection)
        return;
    connection->TCPDisconnect(lostComms);
    {
        // Until here forwarding calls could still reach the closing connection. Taking the mutex
        // again waits out a call in progress, and later ones find null, so the delete can follow.
        std::lock_guard<std::mutex> locker(mTCPMutex);
        mTCPConnection = nullptr;
    }
    delete connection;
}

void cConnectionThreadWorkerBase::DestroyUDPConnection(bool lostComms)
{
    cUDPConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> locker(mUDPMutex);
        connection = mUDPConnection;
        // Withdrawn before the disconnect, unlike TCP: datagrams sent from here on are dropped.
        mUDPConnection = nullptr;
    }
    if (!connection)
        return;
    connection->UDPDisconnect(lostComms);
    delete connection;
}

// The flag lets only the first report through. Its mutex is released before the emit, because a
// receiver called directly may use GetHasLostComms, which locks the same non-recursive mutex.
void cConnectionThreadWorkerBase::CallDisconnectedSlot()
{
    {
        std::lock_guard<std::mutex> locker(mFlagsMutex);
        if (mDisconnectReported)
            return;
        mDisconnectReported = true;
    }
    emit ConnectionThreadDisconnected(mConnectionId, mSerial);
}

// ------------------------------------------------------------- controller

cConnectionThreadControllerBase::cConnectionThreadControllerBase(cConnectionThreadWorkerBase* worker,
                                                                 QThread::Priority priority)
    : cThreadController(priority)
    , mWorker(worker)
{
    connect(mWorker, &cConnectionThreadWorkerBase::ConnectionThreadDisconnected, this,
            &cConnectionThreadControllerBase::ConnectionThreadDisconnected);
    connect(mWorker, &cConnectionThreadWorkerBase::CallDisconnectedSignal, mWorker,
            &cConnectionThreadWorkerBase::CallDisconnectedSlot, Qt::QueuedConnection);
}

cConnectionThreadControllerBase::~cConnectionThreadControllerBase() = default;

void cConnectionThreadControllerBase::Start()
{
    SetThreadWorkerAndStartThread(mWorker);
}

// Only asks the event loop to end and returns at once; Wait() then blocks until the thread has
// finished.
void cConnectionThreadControllerBase::Quit()
{
    Thread()->quit();
}

void cConnectionThreadControllerBase::Wait()
{
    Thread()->wait();
}
