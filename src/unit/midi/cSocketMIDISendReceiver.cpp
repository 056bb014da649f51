#include "cSocketMIDISendReceiver.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cMIDIManager.h"
#include "cSystemBuilder.h"
#include "cTCPMidiServer.h"

#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
const char* const MAP_NAME = "MIDI Manager";
}

cSocketMIDISendReceiver::cSocketMIDISendReceiver(UBYTE slot, QTcpSocket* socket, cTCPMidiServer* server)
    : mSocket(socket)
    , mSlot(slot)
    , mServer(server)
{
    mSocket->setParent(this);
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Qt reads no further ahead than this, so a full queue leaves the rest
    // in the kernel and the client is held back by TCP flow control.
    mSocket->setReadBufferSize(RECEIVE_LIMIT);
    connect(mSocket, &QIODevice::readyRead, this, &cSocketMIDISendReceiver::TCPReadReady);
    connect(mSocket, &QAbstractSocket::stateChanged, this, &cSocketMIDISendReceiver::SocketStateChanged);
    connect(this, &cSocketMIDISendReceiver::MIDIDataToSend, this, &cSocketMIDISendReceiver::TCPSendReady,
            Qt::QueuedConnection);
    connect(this, &cSocketMIDISendReceiver::ReceiveSpaceAvailable, this, &cSocketMIDISendReceiver::TCPReadReady,
            Qt::QueuedConnection);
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
    mFinished.store(true);
    if (mManager) {
        mServer->ReleaseManager(mManager);
        mManager = nullptr;
    }
    // The socket goes with its parent.
}

void cSocketMIDISendReceiver::CreateMIDIManager()
{
    char name[32];
    std::snprintf(name, sizeof name, "TCP MIDI Manager %02d", int(mSlot) + 1);
    if (!mServer->LockDispatch())
        return;
    mManager = new cMIDIManager(name, this, 2);
    // The system builder takes the dispatch lock itself; it is held here
    // already, so queuing cannot wait on a stopping owner.
    if (gSystemBuilder) {
        for (UWORD parameter : {cMIDIManager::STREAM_PARAMETER, cMIDIManager::STREAM_PARAMETER_2}) {
            sParameterLinkingCommand command;
            command.SetSourcePath(MAP_NAME);
            command.SetDestinationPath(name);
            command.mSourceParameter = parameter;
            command.mDestinationParameter = parameter;
            command.mSync = false;
            command.mLinkFailedCallback = [](sParameterLinkingCommand* failed) {
                if (failed && !failed->mRemove)
                    TRACE_ERR("TCP MIDI link \"%s\" to \"%s\" not made", failed->mSourcePath,
                              failed->mDestinationPath);
            };
            gSystemBuilder->AddLinkCommandToList(command, true);
        }
    }
    SyscallMessagesPollUnLock();
}

UWORD cSocketMIDISendReceiver::GetData(UBYTE* buffer)
{
    std::unique_lock<std::mutex> lock(mReceiveLock);
    if (!mDataAvailable)
        return 0;
    const int n = std::min(mReceiveQueue.size(), int(MAX_RECEIVE));
    std::memcpy(buffer, mReceiveQueue.constData(), size_t(n));
    mReceiveQueue.remove(0, n);
    mDataAvailable = !mReceiveQueue.isEmpty();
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
    {
        std::unique_lock<std::mutex> lock(mSendLock);
        mSendQueue.append(reinterpret_cast<const char*>(data), int(length));
    }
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
        const qint64 room = RECEIVE_LIMIT - mReceiveQueue.size();
        const qint64 available = mSocket->bytesAvailable();
        if (available > 0 && room > 0) {
            const qint64 n = std::min(room, available);
            const int at = mReceiveQueue.size();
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
    std::unique_lock<std::mutex> lock(mSendLock);
    if (mSendQueue.isEmpty())
        return;
    const qint64 written = mSocket->write(mSendQueue);
    const bool shortWrite = written < qint64(mSendQueue.size());
    mSendQueue.clear();
    lock.unlock();
    if (shortWrite)
        Disconnect();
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
    return mSocket->write("", 0) < 0;
}

void cSocketMIDISendReceiver::Disconnect()
{
    mFinished.store(true);
    if (mManager)
        mManager->SetDisabled(true);
}
