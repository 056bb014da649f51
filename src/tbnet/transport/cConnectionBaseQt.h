#pragma once
// Transmit side shared by the TCP and UDP connections: frames are built on
// whatever thread sends and queued; the connection's own thread writes them
// in Transmit(), reached through the queued Send() signal. Send() is emitted
// only when the queue goes from empty to one frame: a Transmit() pass drains
// the whole queue, frames queued meanwhile included.
//
// The bytes owed to the peer (frames queued here plus what the connection's
// own writer holds) are capped: a frame that would pass the cap is dropped
// and the connection told once, through TransmitOverflowed(), so a peer
// that stops reading cannot grow this process without limit.
//
// Lock order: the queue mutex is the last lock of the program's order
// (dispatch lock, system builder, connection table, transmit queue).

#include "cConnectionBase.h"

#include <mutex>
#include <QByteArray>
#include <QObject>

#include <atomic>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class cConnectionBaseQt : public QObject, public cConnectionBase
{
    Q_OBJECT
public:
    using sTransmitItem = std::pair<UBYTE*, ULONG>;

    // A few MB: far more than a burst of informs to a reading peer needs.
    static constexpr qint64 DEFAULT_MAX_PENDING_TRANSMIT_BYTES = 4 * 1024 * 1024;

    explicit cConnectionBaseQt(qint64 maxPendingTransmitBytes = DEFAULT_MAX_PENDING_TRANSMIT_BYTES);
    ~cConnectionBaseQt() override;

    qint64 GetMaxPendingTransmitBytes() const { return mMaxPendingTransmitBytes; }
    // Set once a frame was dropped for the cap; the connection then ends.
    bool HasTransmitOverflowed() const { return mTransmitOverflowed; }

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
    // Bytes of the frames in the queue.
    qint64 GetTransmitQueueBytes();
    // Bytes owed to the peer, as the cap counts them (the queue and the
    // writer's own buffer); -1 once a frame was dropped for the cap. Any
    // thread.
    qint64 GetPendingTransmitBytes();
    // The same, and the bytes ever queued, read together; false once a
    // frame was dropped for the cap. Any thread.
    bool GetTransmitPosition(qint64& owed, qint64& queued);

    // See NetworkAddTransmitDrainedListener.
    static int AddTransmitDrainedListener(std::function<void(UWORD)> listener);
    static void RemoveTransmitDrainedListener(int listenerId);

    // E0 00 03 42 59 45 E7.
    static QByteArray GetByeMessage();

    // Wake-ups of connection threads deferred on the calling thread. While
    // a thread defers (the syscall thread during a delivery pass), a frame
    // that finds its queue empty queues as always but, instead of waking
    // the connection's thread at once, leaves the connection's id here, so
    // that one wake-up covers every frame the pass queued for it. The
    // deferring thread hands the ids to KickTransmit through the connection
    // table (NetworkFlushDeferredSends). Frames keep their queue order.
    static void BeginDeferringSends();
    static void EndDeferringSends();
    // The ids left since the last call, emptied.
    static void TakeDeferredSends(std::vector<UWORD>& ids);
    // Asks the connection's thread for a Transmit() pass. Any thread.
    void KickTransmit() { emit Send(); }

    // A new framed buffer (delete[]) and its size, or null when the message
    // data exceeds MAX_FRAME_MESSAGE_DATA / the payload MAX_FRAME_UTILITY_PAYLOAD.
    static UBYTE* PackageMessage(const cTBNetMessage& message, ULONG& size);
    static UBYTE* PackageMessage(const UBYTE* payload, UWORD length, ULONG& size);

signals:
    void Send();

public slots:
    virtual void Transmit() = 0;

protected:
    // The writer found more than the cap owed: marks the overflow, traced
    // once. On the writer's thread.
    void MarkTransmitOverflow(qint64 pending);
    // Bytes the writer holds besides the queue (a socket's write buffer),
    // kept by the writer's thread for Queue() on the senders' threads.
    void SetWriterPendingBytes(qint64 bytes) { mWriterPendingBytes = bytes; }
    // Tells the drained listeners this connection's backlog went down or
    // will go no further. With no lock held.
    void TellTransmitDrained();

private:
    void Queue(UBYTE* frame, ULONG size);

    std::deque<sTransmitItem> mTransmitQueue;
    std::mutex mTransmitQueueMutex;
    const qint64 mMaxPendingTransmitBytes;
    qint64 mTransmitQueueBytes = 0;
    qint64 mTransmitQueuedTotal = 0;
    std::atomic<bool> mTransmitOverflowed{false};
    std::atomic<qint64> mWriterPendingBytes{0};
};
