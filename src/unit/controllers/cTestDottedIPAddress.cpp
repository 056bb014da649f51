#include "cTestDottedIPAddress.h"

#include "cConnectionBaseQt.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

cTestDottedIPAddress::cTestDottedIPAddress(const QString& address, quint16 port)
    : mAddress(address.left(15))
    , mPort(port)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        moveToThread(application->thread());
    // Made before the release below, as the main thread reads it after the
    // acquire in customEvent.
    QEvent* start = new QEvent(START_EVENT);
    mMade.store(true, std::memory_order_release);
    QCoreApplication::postEvent(this, start);
}

cTestDottedIPAddress::~cTestDottedIPAddress()
{
    (void)mMade.load(std::memory_order_acquire);
}

void cTestDottedIPAddress::customEvent(QEvent* event)
{
    (void)mMade.load(std::memory_order_acquire);
    if (event->type() == START_EVENT)
        Start();
}

void cTestDottedIPAddress::Start()
{
    // Made here, on the thread that runs it, as are its connections.
    mSocket = new QTcpSocket(this);
    connect(mSocket, &QTcpSocket::connected, this, &cTestDottedIPAddress::TcpPingConnected);
    connect(mSocket, &QTcpSocket::disconnected, this, &cTestDottedIPAddress::TcpPingDisconnected);
    mSocket->connectToHost(mAddress, mPort, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // Precise: a coarse timer may fire up to 5 % early.
    QTimer::singleShot(TIMEOUT_MS, Qt::PreciseTimer, this, &cTestDottedIPAddress::AbortTcpPing);
}

void cTestDottedIPAddress::TcpPingConnected()
{
    if (!mSocket)
        return;
    mSocket->write(cConnectionBaseQt::GetByeMessage());
    // Reached before the disconnection can mark the test finished.
    mReached.store(true, std::memory_order_release);
    mSocket->disconnectFromHost();
}

void cTestDottedIPAddress::TcpPingDisconnected()
{
    // A refused connection may report a disconnection without ever having
    // connected; such a test ends at the time-out.
    if (!mSocket || !mReached.load(std::memory_order_acquire))
        return;
    mSocket->deleteLater();
    mSocket = nullptr;
    Finish();
}

void cTestDottedIPAddress::AbortTcpPing()
{
    if (!mSocket)
        return;
    QTcpSocket* socket = mSocket;
    mSocket = nullptr;
    socket->disconnect(this);
    socket->abort();
    delete socket;
    Finish();
}

void cTestDottedIPAddress::Finish()
{
    mFinished.store(true, std::memory_order_release);
}
