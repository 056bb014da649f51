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
//
// The send side cannot hold the unit back the same way, so what the
// connection owes its client is capped instead: the send queue plus what
// the socket still holds (for TLS, both its plain and its encrypted
// buffers). Data that would pass the cap is dropped and the connection
// closed, traced; its slot is reclaimed by the next connection.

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
    cSocketMIDISendReceiver(UBYTE slot, QTcpSocket* socket, qint64 maxPendingSendBytes, cTCPMidiServer* server);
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
    // The send queue was empty, or the cap was just passed: one pass of
    // TCPSendReady takes everything queued by then, so a stream of sends
    // costs one wake-up per pass, not one per send.
    void MIDIDataToSend();
    // GetData made room in a full receive queue.
    void ReceiveSpaceAvailable();

public Q_SLOTS:
    void TCPReadReady();
    void TCPSendReady();
    void SocketStateChanged(QAbstractSocket::SocketState state);
    void SocketBytesWrittenSlot();

private:
    void CreateMIDIManager();
    // Server thread: what the socket still holds for the client, noted for
    // SendData's cap check; answers it.
    qint64 NoteSocketPendingBytes();
    // Server thread: drops everything held for the client and closes.
    void CloseForOverflow(qint64 owed);

    QTcpSocket* mSocket;
    const UBYTE mSlot;
    cTCPMidiServer* mServer;
    cMIDIManager* mManager = nullptr;
    std::atomic<bool> mFinished{false};

    std::mutex mReceiveLock; // guards mReceiveQueue, mDataAvailable, mReadPaused
    QByteArray mReceiveQueue;
    bool mDataAvailable = false;
    bool mReadPaused = false;

    const qint64 mMaxPendingSendBytes;
    std::mutex mSendLock; // guards the three below
    QByteArray mSendQueue;
    // The socket's part of what is owed (written on the server thread).
    qint64 mSocketPendingBytes = 0;
    // What was owed when the cap was passed; 0 while within it.
    qint64 mSendOverflow = 0;
};
