#pragma once
// Transmit side shared by the TCP and UDP connections: frames are built on
// whatever thread sends and queued; the connection's own thread writes them
// in Transmit(), reached through the queued Send() signal. Send() is emitted
// only when the queue goes from empty to one frame: a Transmit() pass drains
// the whole queue, frames queued meanwhile included.
//
// Lock order: the queue mutex is the last lock of the program's order
// (dispatch lock, system builder, connection table, transmit queue).

#include "cConnectionBase.h"

#include <mutex>
#include <QByteArray>
#include <QObject>

#include <deque>
#include <utility>

class cConnectionBaseQt : public QObject, public cConnectionBase
{
    Q_OBJECT
public:
    using sTransmitItem = std::pair<UBYTE*, ULONG>;

    cConnectionBaseQt();
    ~cConnectionBaseQt() override;

    // Each frames into a new buffer and queues it; false (with a trace, and
    // nothing queued) when the message or payload is too long to frame.
    bool AddMessageToTransmitQueue(const cTBNetMessage& message);
    bool AddMessageToTransmitQueue(const UBYTE* payload, UWORD length);

    // Under LockTransmitQueue: the oldest frame, which the caller then owns
    // (delete[]); false when the queue is empty.
    bool GetNextTransmitQueueItem(sTransmitItem& item);
    void LockTransmitQueue() { mTransmitQueueMutex.lock(); }
    void UnlockTransmitQueue() { mTransmitQueueMutex.unlock(); }
    size_t GetTransmitQueueSize();

    // E0 00 03 42 59 45 E7.
    static QByteArray GetByeMessage();

    // A new framed buffer (delete[]) and its size, or null when the message
    // data exceeds MAX_FRAME_MESSAGE_DATA / the payload MAX_FRAME_UTILITY_PAYLOAD.
    static UBYTE* PackageMessage(const cTBNetMessage& message, ULONG& size);
    static UBYTE* PackageMessage(const UBYTE* payload, UWORD length, ULONG& size);

signals:
    void Send();

public slots:
    virtual void Transmit() = 0;

private:
    void Queue(UBYTE* frame, ULONG size);

    std::deque<sTransmitItem> mTransmitQueue;
    std::mutex mTransmitQueueMutex;
};
