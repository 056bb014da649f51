#pragma once
// One TCP MIDI connection: the socket (plain or TLS, owned as a child) and
// the connection's MIDI stream object "TCP MIDI Manager %02d", linked both
// ways on parameters 0 and 1 to "MIDI Manager".
//
// Threads: the receiver and its socket live on the TCP MIDI server thread.
// The manager runs on the syscall thread and calls only GetData and
// SendData, which meet the server thread through the two mutex-guarded
// queues below; sending crosses back through the queued MIDIDataToSend so
// that the socket is only touched on its own thread.
//
// The receive queue is bounded (RECEIVE_LIMIT). At the bound the socket is
// no longer read: Qt's own read buffer is capped to the same size, so the
// kernel's buffers fill and TCP flow control holds the client back. Nothing
// is dropped or reordered; reading resumes when GetData has made room.

#include "cAbstractMIDISendReceiver.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>

#include <atomic>
#include <mutex>

class QTcpSocket;
class cMIDIManager;
class cTCPMidiServer;

class cSocketMIDISendReceiver : public QObject, public cAbstractMIDISendReceiver
{
    Q_OBJECT
public:
    static constexpr int RECEIVE_LIMIT = 64 * 1024;

    // Takes the socket (it becomes a child) and makes the manager named
    // from slot + 1. Server thread.
    cSocketMIDISendReceiver(UBYTE slot, QTcpSocket* socket, cTCPMidiServer* server);
    ~cSocketMIDISendReceiver() override;

    // Syscall thread.
    UWORD GetData(UBYTE* buffer) override;
    void SendData(const UBYTE* data, UWORD length) override;

    // Server thread: true when the connection is gone (finished, or the
    // socket refuses a write of zero bytes).
    bool GetFinished();
    // Marks the connection finished and disables the manager.
    void Disconnect();

    UBYTE GetSlot() const { return mSlot; }
    cMIDIManager* GetManager() const { return mManager; }
    QTcpSocket* GetSocket() const { return mSocket; }

Q_SIGNALS:
    void MIDIDataToSend();
    // GetData made room in a full receive queue.
    void ReceiveSpaceAvailable();

public Q_SLOTS:
    void TCPReadReady();
    void TCPSendReady();
    void SocketStateChanged(QAbstractSocket::SocketState state);

private:
    void CreateMIDIManager();

    QTcpSocket* mSocket;
    const UBYTE mSlot;
    cTCPMidiServer* mServer;
    cMIDIManager* mManager = nullptr;
    std::atomic<bool> mFinished{false};

    std::mutex mReceiveLock; // guards mReceiveQueue, mDataAvailable, mReadPaused
    QByteArray mReceiveQueue;
    bool mDataAvailable = false;
    bool mReadPaused = false;

    std::mutex mSendLock; // guards mSendQueue
    QByteArray mSendQueue;
};
