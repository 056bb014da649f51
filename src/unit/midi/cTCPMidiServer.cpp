#include "cTCPMidiServer.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cEncryption.h"
#include "cFileLocations.h"
#include "cMIDIManager.h"
#include "cSocketMIDISendReceiver.h"
#include "cTCPMidiServerThread.h"
#include "cTLSCredentials.h"
#include "system/cUserProfileManager.h"

#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace
{
const char* const LOGIN_TIMER = "timerId";
const char* const HANDSHAKE_TIMER = "handshakeTimerId";
const QByteArray AUTH_OK("AuthOK");
const QByteArray NO_SPACE("NoSpace");
constexpr int PASSWORD_LENGTH = 16;
// Pending sockets freed before the heap is trimmed: a burst, not the odd
// failed login.
constexpr int TRIM_AFTER_PENDING = cTCPMidiServer::PENDING_PER_ADDRESS;
// Backlog entries refused per accept failure; the rest wait for the next.
constexpr int BACKLOG_REFUSALS = 256;

int OpenReserveDescriptor()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// The peer's IPv4 address (host order) of an accepted socket; 0 when it
// cannot be read (all such share one bound).
quint32 PeerAddress(qintptr descriptor)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.ss_family != AF_INET)
        return 0;
    return ntohl(reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr.s_addr);
}

QByteArray AddressText(quint32 address)
{
    return QHostAddress(address).toString().toLatin1();
}

// What has arrived from a pending socket's peer, as the kernel counts it:
// whether any byte has (read by the socket or still waiting), and the ms
// since the last did, or since the connection was made when none has.
// Displacement order: nothing arrived first, then the longest idle.
struct sArrival {
    bool mAny = false;
    quint32 mIdleMs = 0;
    bool operator<(const sArrival& other) const // true: goes before other
    {
        if (mAny != other.mAny)
            return !mAny;
        return mIdleMs > other.mIdleMs;
    }
    bool operator==(const sArrival& other) const { return mAny == other.mAny && mIdleMs == other.mIdleMs; }
};

sArrival ArrivalOf(qintptr descriptor)
{
    sArrival arrival;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (descriptor < 0 || ::getsockopt(int(descriptor), IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
        // Unreadable: gone or going, it goes first.
        arrival.mIdleMs = UINT32_MAX;
        return arrival;
    }
    // A kernel older than the byte count fills less of the record: then
    // only bytes still waiting to be read count.
    int waiting = 0;
    if (length >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        arrival.mAny = info.tcpi_bytes_received > 0;
    else
        arrival.mAny = ::ioctl(int(descriptor), FIONREAD, &waiting) == 0 && waiting > 0;
    arrival.mIdleMs = info.tcpi_last_data_recv;
    return arrival;
}
} // namespace

cTCPMidiServer::cTCPMidiServer(bool useTLS, cUserProfileManager* profiles, quint16 port, int handshakeTimeoutMs,
                               int loginTimeoutMs, qint64 maxPendingSendBytes, cTCPMidiServerThread* thread)
    : mUseTLS(useTLS)
    , mProfiles(profiles)
    , mHandshakeTimeoutMs(handshakeTimeoutMs)
    , mLoginTimeoutMs(loginTimeoutMs)
    , mMaxPendingSendBytes(maxPendingSendBytes)
    , mThread(thread)
{
    mReserveDescriptor = OpenReserveDescriptor();
    if (mUseTLS) {
        if (!QSslSocket::supportsSsl())
            TRACE_DIAG("MIDI Port set to use TLS security but library support not included");
        if (SetupSSLConfiguration()) {
            listen(QHostAddress::AnyIPv4, port);
            TRACE_DIAG("MIDI Listening via TLS on TCP %d", int(serverPort()));
        }
    } else {
        listen(QHostAddress::AnyIPv4, port);
        TRACE_DIAG("MIDI Listening on TCP %d", int(serverPort()));
    }
    if (isListening()) {
        // QTcpServer takes a failed accept for lack of descriptors as a
        // passing error and polls again at once, for as long as the
        // descriptors stay short. This server accepts for itself instead.
        pauseAccepting();
        mAcceptNotifier = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
        connect(mAcceptNotifier, &QSocketNotifier::activated, this, &cTCPMidiServer::AcceptPending);
    }
}

cTCPMidiServer::~cTCPMidiServer()
{
    delete mAcceptNotifier;
    mAcceptNotifier = nullptr;
    close();
    for (cSocketMIDISendReceiver*& connection : mConnections) {
        delete connection;
        connection = nullptr;
    }
    // Pending sockets are children: they go with the server, after this.
    mPending.clear();
    if (mReserveDescriptor >= 0)
        ::close(mReserveDescriptor);
}

bool cTCPMidiServer::SetupSSLConfiguration()
{
    QFile keyFile(cFileLocations::TLSKeyFilePath());
    if (!keyFile.open(QIODevice::ReadOnly)) {
        TRACE_NOTIF("Failed to Open TLS Key File");
        return false;
    }
    QFile certificateFile(cFileLocations::TLSCertificateFilePath());
    if (!certificateFile.open(QIODevice::ReadOnly)) {
        TRACE_NOTIF("Failed to Open TLS Cert File");
        return false;
    }
    // A pair that could not serve a single handshake is not listened with.
    // Neither file's content is ever traced.
    cTLSCredentials credentials;
    const cTLSCredentials::eResult checked = credentials.Check(
        certificateFile.read(cTLSCredentials::MAX_FILE_SIZE + 1), keyFile.read(cTLSCredentials::MAX_FILE_SIZE + 1));
    if (checked != cTLSCredentials::OK) {
        TRACE_NOTIF("TLS certificate and key not usable: %s", cTLSCredentials::ResultText(checked));
        return false;
    }
    mSSLConfiguration = QSslConfiguration::defaultConfiguration();
    mSSLConfiguration.setPeerVerifyMode(QSslSocket::VerifyNone);
    mSSLConfiguration.setPrivateKey(credentials.GetKey());
    mSSLConfiguration.setLocalCertificate(credentials.GetCertificate());
    return true;
}

int cTCPMidiServer::GetNextSpareConnection()
{
    for (cSocketMIDISendReceiver*& connection : mConnections) {
        if (connection && connection->GetFinished()) {
            delete connection;
            connection = nullptr;
        }
    }
    for (int slot = 0; slot < NUMBER_OF_CONNECTIONS; ++slot)
        if (!mConnections[slot])
            return slot;
    return NUMBER_OF_CONNECTIONS;
}

// ---------------------------------------------------------------- dispatch lock

bool cTCPMidiServer::LockDispatch()
{
    // The owner holds the dispatch lock while it waits for this thread to
    // end: waiting for the lock then would never return.
    while (!SyscallMessagesPollTryLock()) {
        if (mThread && mThread->IsStopping())
            return false;
        QThread::msleep(1);
    }
    return true;
}

void cTCPMidiServer::ReleaseManager(cMIDIManager* manager)
{
    if (!manager)
        return;
    manager->SetDisabled(true);
    if (LockDispatch()) {
        delete manager; // unregisters it, which removes its links
        SyscallMessagesPollUnLock();
    } else if (mThread) {
        mThread->AdoptManager(manager);
    }
}

void cTCPMidiServer::NoteReceiveQueue(int size)
{
    if (!mThread)
        return;
    int largest = mThread->mLargestReceiveQueue.load();
    while (size > largest && !mThread->mLargestReceiveQueue.compare_exchange_weak(largest, size)) {
    }
}

// ---------------------------------------------------------------- connections

void cTCPMidiServer::incomingConnection(qintptr socketDescriptor)
{
    if (mUseTLS)
        IncomingTLSConnection(socketDescriptor);
    else
        IncomingPlainConnection(socketDescriptor);
}

void cTCPMidiServer::IncomingPlainConnection(qintptr socketDescriptor)
{
    auto* socket = new QTcpSocket();
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        TRACE_ERR("Failed set socket descriptor");
        delete socket;
        return;
    }
    const int slot = GetNextSpareConnection();
    if (slot >= NUMBER_OF_CONNECTIONS) {
        TRACE_NOTIF("No available TCP-MIDI connections");
        socket->abort();
        delete socket;
        return;
    }
    mConnections[slot] = new cSocketMIDISendReceiver(UBYTE(slot), socket, mMaxPendingSendBytes, this);
}

void cTCPMidiServer::IncomingTLSConnection(qintptr socketDescriptor)
{
    const quint32 address = PeerAddress(socketDescriptor);
    const int fromAddress = mPendingPerAddress.value(address);
    if (fromAddress >= PENDING_PER_ADDRESS || mPendingInAll >= PENDING_IN_ALL) {
        // An older pending socket makes room: the bounds hold, and a
        // client's fresh login is not shut out by idle sockets of its own
        // address. One trace per run; its count when the run ends.
        QSslSocket* const displaced = PendingToDisplace(address);
        if (!displaced) {
            ::close(int(socketDescriptor));
            return;
        }
        if (mDisplacedInRun++ == 0)
            TRACE_NOTIF("TCP/MIDI: %d connections from %s and %d in all wait for their login, the most allowed: "
                        "an older one from %s closed for a new one",
                        fromAddress, AddressText(address).constData(), mPendingInAll,
                        AddressText(mPending.value(displaced).mAddress).constData());
        DropSocket(displaced);
    }
    auto* socket = new QSslSocket(this);
    sPendingSocket pending;
    pending.mAddress = address;
    pending.mOrder = mPendingAccepted++;
    mPending.insert(socket, pending);
    ++mPendingPerAddress[address];
    ++mPendingInAll;
    socket->installEventFilter(this);
    // The handshake runs on this thread's event loop; a client that stalls
    // it is closed by its own timer and holds up nobody else. The login's
    // timer starts when the handshake is done.
    const int handshakeTimer = socket->startTimer(mHandshakeTimeoutMs, Qt::CoarseTimer);
    socket->setObjectName(QStringLiteral("Socket_%1_%2").arg(socketDescriptor).arg(handshakeTimer));
    socket->setProperty(HANDSHAKE_TIMER, handshakeTimer);

    connect(socket, &QIODevice::readyRead, this, &cTCPMidiServer::SSLHandShake);
    connect(socket, &QSslSocket::encrypted, this, &cTCPMidiServer::NewSslSocketConnection);
    connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
            &cTCPMidiServer::SslSocketErrors);
    connect(socket, &QAbstractSocket::disconnected, this, &cTCPMidiServer::SslSocketDisconnected);
    connect(socket, &QObject::destroyed, this, &cTCPMidiServer::SslSocketDestroyed, Qt::DirectConnection);

    if (!socket->setSocketDescriptor(socketDescriptor)) {
        TRACE_ERR("Failed set socket descriptor");
        DropSocket(socket);
        return;
    }
    socket->setSslConfiguration(mSSLConfiguration);
    socket->startServerEncryption();
}

bool cTCPMidiServer::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() != QEvent::Timer)
        return QTcpServer::eventFilter(object, event);
    auto* socket = qobject_cast<QSslSocket*>(object);
    if (!socket)
        return QTcpServer::eventFilter(object, event);
    const int id = static_cast<QTimerEvent*>(event)->timerId();
    const QVariant handshake = socket->property(HANDSHAKE_TIMER);
    if (handshake.isValid() && id == handshake.toInt()) {
        socket->killTimer(id);
        socket->setProperty(HANDSHAKE_TIMER, QVariant());
        if (!socket->isEncrypted())
            DropSocket(socket);
        return true;
    }
    const QVariant login = socket->property(LOGIN_TIMER);
    if (login.isValid() && id == login.toInt()) {
        DropSocket(socket);
        return true;
    }
    return QTcpServer::eventFilter(object, event);
}

void cTCPMidiServer::KillSocketTimers(QSslSocket* socket)
{
    for (const char* name : {LOGIN_TIMER, HANDSHAKE_TIMER}) {
        const QVariant id = socket->property(name);
        if (id.isValid())
            socket->killTimer(id.toInt());
        socket->setProperty(name, QVariant());
    }
    socket->removeEventFilter(this);
}

void cTCPMidiServer::DropSocket(QSslSocket* socket)
{
    // Its place is free now, not when it is deleted: a displaced socket
    // makes room for the connection that displaced it.
    LeavePending(socket);
    KillSocketTimers(socket);
    disconnect(socket, &QIODevice::readyRead, this, &cTCPMidiServer::SSLHandShake);
    socket->abort();
    socket->deleteLater();
}

// ---------------------------------------------------------------- login

bool cTCPMidiServer::ParseLogin(const QByteArray& bytes, UBYTE* userId, QByteArray* password)
{
    if (bytes.size() < 2 || UBYTE(bytes[0]) > MAX_USER_ID)
        return false;
    *userId = UBYTE(bytes[0]);
    QByteArray rest = bytes.mid(1);
    const int zero = rest.indexOf('\0');
    if (zero >= 0)
        rest.truncate(zero);
    *password = rest;
    return true;
}

ULONG cTCPMidiServer::ScramblePassword(const QByteArray& password)
{
    QString text = QString::fromLatin1(password);
    if (text.size() < PASSWORD_LENGTH)
        text = text.leftJustified(PASSWORD_LENGTH, QLatin1Char(' '));
    QByteArray local = text.toLocal8Bit().left(PASSWORD_LENGTH);
    // The local encoding never gives fewer bytes than characters here, but
    // the scrambler reads exactly 16.
    local = local.leftJustified(PASSWORD_LENGTH, ' ');
    return cEncryption::EncryptPassword(local.constData());
}

void cTCPMidiServer::SSLHandShake()
{
    auto* socket = qobject_cast<QSslSocket*>(sender());
    if (!socket)
        return;
    KillSocketTimers(socket);
    disconnect(socket, &QIODevice::readyRead, this, &cTCPMidiServer::SSLHandShake);
    // Its login is decided here, whichever way.
    LeavePending(socket);

    QByteArray login = socket->readAll();
    UBYTE userId = 0;
    QByteArray password;
    const bool wellFormed = ParseLogin(login, &userId, &password);
    login.fill('\0');
    if (!wellFormed) {
        TRACE_DIAG("TCP/MIDI Malformed Authentication Attempt");
        DropSocket(socket);
        return;
    }
    const ULONG scrambled = ScramblePassword(password);
    password.fill('\0');
    bool accepted = false;
    if (mProfiles) {
        const cUserProfile profile = mProfiles->GetUserProfile(userId);
        accepted = profile.mActive && profile.mPasswordValue == scrambled;
    }
    if (!accepted) {
        TRACE_DIAG("TCP/MIDI Authentication Failed");
        DropSocket(socket);
        return;
    }

    socket->write(AUTH_OK);
    socket->flush();
    disconnect(socket, &QSslSocket::encrypted, this, &cTCPMidiServer::NewSslSocketConnection);
    disconnect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
               &cTCPMidiServer::SslSocketErrors);
    disconnect(socket, &QAbstractSocket::disconnected, this, &cTCPMidiServer::SslSocketDisconnected);

    const int slot = GetNextSpareConnection();
    if (slot >= NUMBER_OF_CONNECTIONS) {
        TRACE_DIAG("No space for new TCP/MIDI Connection");
        socket->write(NO_SPACE);
        socket->flush();
        // Closes once both replies are written, then goes.
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        return;
    }
    mConnections[slot] = new cSocketMIDISendReceiver(UBYTE(slot), socket, mMaxPendingSendBytes, this);
}

void cTCPMidiServer::NewSslSocketConnection()
{
    // Encrypted: the handshake time-out no longer applies; the login's
    // runs from now.
    auto* socket = qobject_cast<QSslSocket*>(sender());
    if (!socket || !mPending.contains(socket))
        return;
    const QVariant handshake = socket->property(HANDSHAKE_TIMER);
    if (handshake.isValid())
        socket->killTimer(handshake.toInt());
    socket->setProperty(HANDSHAKE_TIMER, QVariant());
    if (!socket->property(LOGIN_TIMER).isValid())
        socket->setProperty(LOGIN_TIMER, socket->startTimer(mLoginTimeoutMs, Qt::CoarseTimer));
}

void cTCPMidiServer::SslSocketErrors(const QList<QSslError>&)
{
    // Neither reported nor ignored: the handshake fails on its own.
}

void cTCPMidiServer::SslSocketDisconnected()
{
    auto* socket = qobject_cast<QSslSocket*>(sender());
    if (!socket)
        return;
    KillSocketTimers(socket);
    socket->deleteLater();
}

void cTCPMidiServer::SslSocketDestroyed(QObject* socket)
{
    // Only the pointer is used: the socket is being destroyed.
    LeavePending(socket);
}

QSslSocket* cTCPMidiServer::PendingToDisplace(quint32 address) const
{
    // At the address's own bound it holds the most places itself; at the
    // bound in all, a flood's address does.
    const int own = mPendingPerAddress.value(address);
    int most = own;
    for (const int count : mPendingPerAddress)
        most = std::max(most, count);
    QObject* chosen = nullptr;
    sArrival chosenArrival;
    quint64 chosenOrder = 0;
    for (auto entry = mPending.cbegin(); entry != mPending.cend(); ++entry) {
        const sPendingSocket& pending = entry.value();
        const bool candidate = own == most ? pending.mAddress == address
                                           : mPendingPerAddress.value(pending.mAddress) == most;
        if (!candidate)
            continue;
        // Asked now, not when the socket last ran: those accepted in this
        // wake have not been read yet.
        const sArrival arrival = ArrivalOf(static_cast<const QSslSocket*>(entry.key())->socketDescriptor());
        if (!chosen || arrival < chosenArrival || (arrival == chosenArrival && pending.mOrder < chosenOrder)) {
            chosen = entry.key();
            chosenArrival = arrival;
            chosenOrder = pending.mOrder;
        }
    }
    // Every key is a live QSslSocket made in IncomingTLSConnection: a
    // socket leaves this set when it is dropped or destroyed.
    return static_cast<QSslSocket*>(chosen);
}

void cTCPMidiServer::LeavePending(QObject* socket)
{
    const auto entry = mPending.find(socket);
    if (entry == mPending.end())
        return;
    const quint32 address = entry.value().mAddress;
    mPending.erase(entry);
    const auto count = mPendingPerAddress.find(address);
    if (count != mPendingPerAddress.end() && --count.value() <= 0)
        mPendingPerAddress.erase(count);
    --mPendingInAll;
    ++mPendingFreed;
    if (mPendingInAll > 0)
        return;
    if (mDisplacedInRun > 1)
        TRACE_NOTIF("TCP/MIDI: %d connections waiting for their login closed for newer ones while at the bound",
                    mDisplacedInRun);
    mDisplacedInRun = 0;
    // A burst's sockets (TLS state, buffers) lie spread over the heap;
    // glibc keeps the freed pages unless asked. Asked once the burst is
    // gone: the sockets that left pending by a failed login are deleted
    // later, so the trim waits a moment.
    if (mPendingFreed >= TRIM_AFTER_PENDING && !mTrimQueued) {
        mTrimQueued = true;
        QTimer::singleShot(ACCEPT_PAUSE_MS, this, &cTCPMidiServer::TrimHeap);
    }
}

void cTCPMidiServer::TrimHeap()
{
    mTrimQueued = false;
    mPendingFreed = 0;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// ---------------------------------------------------------------- out of descriptors

void cTCPMidiServer::AcceptPending()
{
    const int listener = int(socketDescriptor());
    for (int accepted = 0; accepted < ACCEPTS_PER_WAKE; ++accepted) {
        const int descriptor = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor >= 0) {
            incomingConnection(descriptor);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            OutOfDescriptors();
        // EAGAIN: the backlog is empty.
        return;
    }
}

void cTCPMidiServer::OutOfDescriptors()
{
    // The listening socket stays readable while accept fails: accepting
    // pauses for a moment rather than polling again at once, and what
    // waits in the backlog meanwhile is refused.
    if (mAcceptFailures++ == 0)
        TRACE_NOTIF("TCP/MIDI: out of descriptors, accepting paused for %d ms at a time", ACCEPT_PAUSE_MS);
    RefuseBacklog();
    mAcceptNotifier->setEnabled(false);
    QTimer::singleShot(ACCEPT_PAUSE_MS, this, [this] {
        if (mAcceptNotifier)
            mAcceptNotifier->setEnabled(true);
    });
}

void cTCPMidiServer::RefuseBacklog()
{
    if (mReserveDescriptor < 0)
        mReserveDescriptor = OpenReserveDescriptor();
    if (mReserveDescriptor < 0)
        return;
    ::close(mReserveDescriptor);
    mReserveDescriptor = -1;
    // The one descriptor given up takes each waiting connection in turn
    // and closes it: its client sees the close at once and may try again.
    const int listener = int(socketDescriptor());
    int refused = 0;
    for (; refused < BACKLOG_REFUSALS; ++refused) {
        const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (accepted < 0)
            break;
        ::close(accepted);
    }
    mReserveDescriptor = OpenReserveDescriptor();
    if (refused > 0)
        TRACE_NOTIF("TCP/MIDI: out of descriptors, %d waiting connections refused", refused);
}
