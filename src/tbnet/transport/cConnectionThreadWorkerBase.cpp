#include "cConnectionThreadWorkerBase.h"

#include "cTCPConnection.h"
#include "cUDPConnection.h"

#include <QTcpSocket>

cConnectionThreadWorkerBase::cConnectionThreadWorkerBase(UWORD connectionId)
    : mConnectionId(connectionId)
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
    QMutexLocker locker(&mTCPMutex);
    if (mTCPConnection)
        mTCPConnection->SendMessage(message);
}

void cConnectionThreadWorkerBase::SendNetworkDatagramMessage(const cTBNetMessage& message)
{
    QMutexLocker locker(&mUDPMutex);
    if (mUDPConnection)
        mUDPConnection->SendMessage(message);
}

void cConnectionThreadWorkerBase::SendNetworkDatagramMessage(const UBYTE* payload, UWORD length)
{
    QMutexLocker locker(&mUDPMutex);
    if (mUDPConnection)
        mUDPConnection->SendMessage(payload, length);
}

std::string cConnectionThreadWorkerBase::GetHostName() const
{
    QMutexLocker locker(&mHostNameMutex);
    return mHostName;
}

void cConnectionThreadWorkerBase::SetHostName(const std::string& hostName)
{
    QMutexLocker locker(&mHostNameMutex);
    mHostName = hostName;
}

std::string cConnectionThreadWorkerBase::GetHostDescription() const
{
    return GetHostName();
}

QHostAddress cConnectionThreadWorkerBase::GetRemoteAddress() const
{
    QMutexLocker locker(&mTCPMutex);
    return mTCPConnection ? mRemoteAddress : QHostAddress();
}

void cConnectionThreadWorkerBase::SetHasLostComms(bool lost)
{
    QMutexLocker locker(&mFlagsMutex);
    mHasLostComms = lost;
}

bool cConnectionThreadWorkerBase::GetHasLostComms() const
{
    QMutexLocker locker(&mFlagsMutex);
    return mHasLostComms;
}

void cConnectionThreadWorkerBase::DontRegisterForLostComms()
{
    QMutexLocker locker(&mFlagsMutex);
    mRegisterForLostComms = false;
}

bool cConnectionThreadWorkerBase::GetRegisterForLostComms() const
{
    QMutexLocker locker(&mFlagsMutex);
    return mRegisterForLostComms;
}

bool cConnectionThreadWorkerBase::WasSocketErrorReported() const
{
    QMutexLocker locker(&mErrorMutex);
    return mSocketErrorReported;
}

int cConnectionThreadWorkerBase::GetSocketError() const
{
    QMutexLocker locker(&mErrorMutex);
    return mSocketError;
}

void cConnectionThreadWorkerBase::RecordSocketError(int error)
{
    QMutexLocker locker(&mErrorMutex);
    mSocketErrorReported = true;
    mSocketError = error;
}

void cConnectionThreadWorkerBase::InitTCPConnection(cTCPConnection* connection)
{
    {
        QMutexLocker locker(&mTCPMutex);
        mTCPConnection = connection;
        mRemoteAddress = connection->Socket().peerAddress();
    }
    connect(connection, &cTCPConnection::TCPConnectionDisconnected, this,
            &cConnectionThreadWorkerBase::CallDisconnectedSlot, Qt::QueuedConnection);
}

void cConnectionThreadWorkerBase::InitUDPConnection(cUDPConnection* connection)
{
    QMutexLocker locker(&mUDPMutex);
    mUDPConnection = connection;
}

void cConnectionThreadWorkerBase::DestroyTCPConnection(bool lostComms)
{
    // Closed outside the mutex: an orderly close may wait for the Bye to
    // be written, and senders must not wait behind it.
    cTCPConnection* connection = nullptr;
    {
        QMutexLocker locker(&mTCPMutex);
        connection = mTCPConnection;
    }
    if (!connection)
        return;
    connection->TCPDisconnect(lostComms);
    QMutexLocker locker(&mTCPMutex);
    mTCPConnection = nullptr;
    locker.unlock();
    delete connection;
}

void cConnectionThreadWorkerBase::DestroyUDPConnection(bool lostComms)
{
    cUDPConnection* connection = nullptr;
    {
        QMutexLocker locker(&mUDPMutex);
        connection = mUDPConnection;
        mUDPConnection = nullptr;
    }
    if (!connection)
        return;
    connection->UDPDisconnect(lostComms);
    delete connection;
}

void cConnectionThreadWorkerBase::CallDisconnectedSlot()
{
    {
        QMutexLocker locker(&mFlagsMutex);
        if (mDisconnectReported)
            return;
        mDisconnectReported = true;
    }
    emit ConnectionThreadDisconnected(mConnectionId);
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

void cConnectionThreadControllerBase::Quit()
{
    Thread()->quit();
}

void cConnectionThreadControllerBase::Wait()
{
    Thread()->wait();
}
