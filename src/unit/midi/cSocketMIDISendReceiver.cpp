/*
 * Carries MIDI bytes between one TCP or TLS client and a MIDI manager made for it. Incoming bytes
 * go from the socket through TCPReadReady into the receive queue, which GetData empties; outgoing
 * bytes go from SendData into the send queue, which TCPSendReady hands to the socket. GetData and
 * SendData never touch the socket: they work on the queues under a lock and raise queued signals
 * for the socket's side. Once mFinished is set it stays set, and the transfer slots do nothing
 * more.
 */
#include "cSocketMIDISendReceiver.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cMIDIManager.h"
#include "cSystemBuilder.h"
#include "cTCPMidiServer.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
const char* const MAP_NAME = "MIDI Manager";
}

cSocketMIDISendReceiver::cSocketMIDISendReceiver(UBYTE slot, QTcpSocket* socket, qint64 maxPendingSendBytes,
                                                 cTCPMidiServer* server)
    : mSocket(socket)
    , mSlot(slot)
    , mServer(server)
    , mMaxPendingSendBytes(maxPendingSendBytes)
{
    mSocket->setParent(this);
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Qt reads no further ahead than this, so a full queue leaves the rest
    // in the kernel and the client is held back by TCP flow control.
    mSocket->setReadBufferSize(RECEIVE_LIMIT);
    connect(mSocket, &QIODevice::readyRead, this, &cSocketMIDISendReceiver::TCPReadReady);
    connect(mSocket, &QAbstractSocket::stateChanged, this, &cSocketMIDISendReceiver::SocketStateChanged);
    // The socket's share of what is owed shrinks as it writes; for TLS the
    // plain bytes are encrypted first, then the encrypted ones written.
    connect(mSocket, &QIODevice::bytesWritten, this, &cSocketMIDISendReceiver::SocketBytesWrittenSlot);
    if (auto* ssl = qobject_cast<QSslSocket*>(mSocket))
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, &cSocketMIDISendReceiver::SocketBytesWrittenSlot);
    // Queued, so the write runs later from this object's own event loop, whichever thread called
    // SendData.
    connect(this, &cSocketMIDISendReceiver::MIDIDataToSend, this, &cSocketMIDISendReceiver::TCPSendReady,
            Qt::QueuedConnection);
    // This must be queued: GetData emits it while holding mReceiveLock, and a direct call to
    // TCPReadReady would lock the same mutex again.
    connect(this, &cSocketMIDISendReceiver::ReceiveSpaceAvailable, this, &cSocketMIDISendReceiver::TCPReadReady,
            Qt::QueuedConnection);
    // The socket may have closed or received bytes before the slots were connected, and those
    // signals are not repeated. So the state and the waiting bytes are checked by hand, once the
    // manager exists.
    CreateMIDIManager();
    if (!mManager)
        Disconnect();
    else if (mSocket->state() != QAbstractSocket::ConnectedState)
        Disconnect();
    else if (mSocket->bytesAvailable() > 0)
        TCPReadReady();
}

cSocketMIDISendReceiver::~cSocketMIDISendReceiver()
{
    // The flag goes up first so that SendData turns new calls away. The manager was given a
    // pointer to this object, so it is released while the queues and locks still exist.
    mFinished.store(true);
    if (mManager) {
        mServer->ReleaseManager(mManager);
        mManager = nullptr;
    }
    // The socket goes with its parent.
}

void cSocketMIDISendReceiver::CreateMIDIManager()
{
    // Slots count from 0 and names from 1, so slot 0 is "TCP MIDI Manager 01".
    char name[32];
    std::snprintf(name, sizeof name, "TCP MIDI Manager %02d", int(mSlot) + 1);
    // When the lock is refused mManager stays null, and the constructor then marks the connection
    // finished.
    if (!mServer->LockDispatch())
        return;
    mManager = new cMIDIManager(name, this, 2);
    mManager->ReadPortOnceLinked();
    // The system builder takes the dispatch lock itself; it is held here
    // already, so queuing cannot wait on a stopping owner.
    if (gSystemBuilder) {
        // One link for each of the two streams, with the same parameter number at both ends.
        for (UWORD parameter : {cMIDIManager::STREAM_PARAMETER, cMIDIManager::STREAM_PARAMETER_2}) {
            sParameterLinkingCommand command;
            command.SetSourcePath(MAP_NAME);
            command.SetDestinationPath(name);
            command.mSourceParameter = parameter;
            command.mDestinationParameter = parameter;
            command.mSync = false;
            command.mLinkFailedCallback = [](sParameterLinkingCommand* failed) {
                // A failed removal is not traced, only a link that could not be made.
                if (failed && !failed->mRemove)
                    TRACE_ERR("TCP MIDI link \"%s\" to \"%s\" not made", failed->mSourcePath,
                              failed->mDestinationPath);
            };
            gSystemBuilder->AddLinkCommandToList(command, true);
        }
    }
    SyscallMessagesPollUnLock();
}

// Hands over at most MAX_RECEIVE bytes, which the caller's buffer must have room for. What is left
// stays queued for the next call, and 0 means there was nothing to take.
UWORD cSocketMIDISendReceiver::GetData(UBYTE* buffer)
{
    std::unique_lock<std::mutex> lock(mReceiveLock);
    if (!mDataAvailable)
        return 0;
    const int n = std::min(mReceiveQueue.size(), int(MAX_RECEIVE));
    std::memcpy(buffer, mReceiveQueue.constData(), size_t(n));
    mReceiveQueue.remove(0, n);
    mDataAvailable = !mReceiveQueue.isEmpty();
    // Bytes already waiting in the socket bring no new readyRead, so a paused reader has to be
    // woken from here. Clearing the flag first gives one signal for each pause.
    if (mReadPaused && mReceiveQueue.size() < RECEIVE_LIMIT) {
        mReadPaused = false;
        Q_EMIT ReceiveSpaceAvailable();
    }
    return UWORD(n);
}

void cSocketMIDISendReceiver::SendData(const UBYTE* data, UWORD length)
{
    if (length == 0 || mFinished.load())
        return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mSendLock);
        if (mSendOverflow > 0)
            return;
        // Counts what the socket still holds, what is queued and the new bytes. With a limit of
        // 1000, 600 in the socket and 300 queued, 100 more are accepted and 101 are an overflow.
        const qint64 owed = mSocketPendingBytes + mSendQueue.size() + qint64(length);
        if (owed > mMaxPendingSendBytes) {
            // The client has stopped reading: nothing more is queued, and
            // the server thread closes the connection.
            mSendOverflow = owed;
            mSendQueue.clear();
            wake = true;
        } else {
            // A queue that is not empty already has a wake-up on its way, and that one call takes
            // everything queued by then.
            wake = mSendQueue.isEmpty();
            mSendQueue.append(reinterpret_cast<const char*>(data), int(length));
        }
    }
    if (wake)
        Q_EMIT MIDIDataToSend();
}

void cSocketMIDISendReceiver::TCPReadReady()
{
    if (mFinished.load())
        return;
    if (mSocket->bytesAvailable() < 0) {
        Disconnect();
        return;
    }
    int queued = 0;
    {
        std::unique_lock<std::mutex> lock(mReceiveLock);
        // With 100 bytes of room and 250 available, 100 are read and the pause flag is set for the
        // other 150.
        const qint64 room = RECEIVE_LIMIT - mReceiveQueue.size();
        const qint64 available = mSocket->bytesAvailable();
        if (available > 0 && room > 0) {
            const qint64 n = std::min(room, available);
            const int at = mReceiveQueue.size();
            // The queue is grown, read into in place, then cut back to what arrived; a failed read
            // brings it back to its former size.
            mReceiveQueue.resize(at + int(n));
            const qint64 got = mSocket->read(mReceiveQueue.data() + at, n);
            mReceiveQueue.resize(at + int(std::max<qint64>(got, 0)));
            if (got < 0) {
                lock.unlock();
                Disconnect();
                return;
            }
        }
        // Paused while anything is left unread; GetData resumes.
        mReadPaused = mSocket->bytesAvailable() > 0;
        mDataAvailable = !mReceiveQueue.isEmpty();
        queued = mReceiveQueue.size();
    }
    mServer->NoteReceiveQueue(queued);
}

void cSocketMIDISendReceiver::TCPSendReady()
{
    if (mFinished.load())
        return;
    QByteArray out;
    qint64 overflow = 0;
    {
        std::lock_guard<std::mutex> lock(mSendLock);
        // The swap empties the queue in one step, so the lock is not held during the write and the
        // next SendData signals again.
        out.swap(mSendQueue);
        overflow = mSendOverflow;
        // Still owed while it is handed to the socket outside the lock.
        mSocketPendingBytes += out.size();
    }
    if (overflow > 0) {
        CloseForOverflow(overflow);
        return;
    }
    // Qt buffers a write in full, so a short count means the socket failed, not that it is busy.
    if (!out.isEmpty() && mSocket->write(out) < qint64(out.size())) {
        Disconnect();
        return;
    }
    // TLS records add a little to what was queued.
    const qint64 owed = NoteSocketPendingBytes();
    if (owed > mMaxPendingSendBytes)
        CloseForOverflow(owed);
}

void cSocketMIDISendReceiver::SocketBytesWrittenSlot()
{
    if (!mFinished.load())
        NoteSocketPendingBytes();
}

// Stores the socket's real figure over the provisional sum made in TCPSendReady. With 200 plain
// bytes, 50 encrypted ones and 100 still queued, it stores 250 and returns 350.
qint64 cSocketMIDISendReceiver::NoteSocketPendingBytes()
{
    qint64 pending = mSocket->bytesToWrite();
    if (auto* ssl = qobject_cast<QSslSocket*>(mSocket))
        pending += ssl->encryptedBytesToWrite();
    std::lock_guard<std::mutex> lock(mSendLock);
    mSocketPendingBytes = pending;
    return pending + mSendQueue.size();
}

void cSocketMIDISendReceiver::CloseForOverflow(qint64 owed)
{
    if (mFinished.load())
        return;
    TRACE_ERR("TCP MIDI connection %02d owes its peer %lld bytes, more than %lld: it is closed", int(mSlot) + 1,
              static_cast<long long>(owed), static_cast<long long>(mMaxPendingSendBytes));
    // Marking the connection finished before the queues are cleared makes later SendData calls
    // return at once. The abort at the end may report the unconnected state and call Disconnect
    // again, which only repeats the same settings.
    Disconnect();
    {
        std::lock_guard<std::mutex> lock(mSendLock);
        mSendQueue.clear();
        mSocketPendingBytes = 0;
    }
    {
        std::lock_guard<std::mutex> lock(mReceiveLock);
        mReceiveQueue.clear();
        mDataAvailable = false;
        mReadPaused = false;
    }
    // Discards what Qt still holds for the client, so nothing of it waits
    // for the slot to be reclaimed.
    mSocket->abort();
}

void cSocketMIDISendReceiver::SocketStateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::UnconnectedState)
        Disconnect();
}

bool cSocketMIDISendReceiver::GetFinished()
{
    if (mFinished.load())
        return true;
    // A write of no bytes sends nothing; a negative result shows that the socket no longer accepts
    // writes.
    return mSocket->write("", 0) < 0;
}

// Only marks the end and disables the manager; the socket and the manager stay allocated until the
// destructor. Repeated calls are expected, since several slots can notice the same failure.
void cSocketMIDISendReceiver::Disconnect()
{
    mFinished.store(true);
    if (mManager)
        mManager->SetDisabled(true);
}
