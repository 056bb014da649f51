/*
 * Packs outgoing messages into frames and queues them, under a mutex, for the connection's own
 * thread to transmit. Queue wakes that thread through the queued Send signal when the queue was
 * empty; inside a deferring scope it notes the connection's id per thread instead, for
 * TakeDeferredSends to hand out. Bytes still pending are capped, and once a connection overflows
 * its later frames are dropped. Process-wide listeners can be told by TellTransmitDrained which
 * connection has drained.
 */
#include "cConnectionBaseQt.h"

#include "TBNetTrace.h"

#include <algorithm>
#include <mutex>
#include <cstring>

namespace {
// Per thread: how deep the deferring scopes are, and the connections whose
// wake-up is owed. A handful of ids per pass, so a linear look-up is enough.
thread_local int tDeferDepth = 0;
thread_local std::vector<UWORD> tDeferredIds;

// The drained listeners. Called under their mutex, so that removing one
// waits for a call in progress; the count lets connections skip the mutex
// while there are none.
struct sDrainedListeners {
    std::mutex mMutex;
    std::vector<std::pair<int, std::function<void(UWORD)>>> mListeners;
    int mNextId = 1;
    std::atomic<int> mCount{0};
};

// Never destroyed: a connection thread may still drain after static
// destruction began.
sDrainedListeners& DrainedListeners()
{
    static sDrainedListeners* const listeners = new sDrainedListeners;
    return *listeners;
}
} // namespace

int cConnectionBaseQt::AddTransmitDrainedListener(std::function<void(UWORD)> listener)
{
    sDrainedListeners& all = DrainedListeners();
    std::lock_guard<std::mutex> locker(all.mMutex);
    // Ids start at 1 and are not reused, so removing a stale id does nothing.
    const int id = all.mNextId++;
    all.mListeners.emplace_back(id, std::move(listener));
    all.mCount = int(all.mListeners.size());
    return id;
}

// Must not be called from inside a listener: the mutex is already held there and is not recursive.
void cConnectionBaseQt::RemoveTransmitDrainedListener(int listenerId)
{
    sDrainedListeners& all = DrainedListeners();
    std::lock_guard<std::mutex> locker(all.mMutex);
    all.mListeners.erase(std::remove_if(all.mListeners.begin(), all.mListeners.end(),
                                        [listenerId](const auto& entry) { return entry.first == listenerId; }),
                         all.mListeners.end());
    all.mCount = int(all.mListeners.size());
}

void cConnectionBaseQt::TellTransmitDrained()
{
    sDrainedListeners& all = DrainedListeners();
    // Read without the mutex, so a listener being added at this moment may miss this one call.
    if (all.mCount.load() == 0)
        return;
    std::lock_guard<std::mutex> locker(all.mMutex);
    // Listeners run with the mutex held: one that adds or removes a listener would deadlock, and a
    // slow one holds up other connections.
    for (const auto& entry : all.mListeners)
        entry.second(mConnectionId);
}

void cConnectionBaseQt::BeginDeferringSends()
{
    ++tDeferDepth;
}

// Only lowers the depth and wakes nobody. The noted ids wait for TakeDeferredSends on this same
// thread; if they were never taken, those queues would stay unsent, because Queue signals only for
// the first frame in an empty queue.
void cConnectionBaseQt::EndDeferringSends()
{
    if (tDeferDepth > 0)
        --tDeferDepth;
}

void cConnectionBaseQt::TakeDeferredSends(std::vector<UWORD>& ids)
{
    ids.clear();
    // The swap leaves the caller's emptied vector behind, so its capacity serves the next pass.
    ids.swap(tDeferredIds);
}

// A limit of zero or less selects the default.
cConnectionBaseQt::cConnectionBaseQt(qint64 maxPendingTransmitBytes)
    : mMaxPendingTransmitBytes(maxPendingTransmitBytes > 0 ? maxPendingTransmitBytes
                                                           : DEFAULT_MAX_PENDING_TRANSMIT_BYTES)
{
    // Queued even for a sender on the same thread, so Transmit never runs inside the sender's
    // call.
    connect(this, &cConnectionBaseQt::Send, this, &cConnectionBaseQt::Transmit,
            Qt::QueuedConnection);
}

cConnectionBaseQt::~cConnectionBaseQt()
{
    std::lock_guard<std::mutex> locker(mTransmitQueueMutex);
    // The queue owns its frames as raw arrays; those not taken out by now are freed here.
    for (auto& item : mTransmitQueue)
        delete[] item.first;
    mTransmitQueue.clear();
    mTransmitQueueBytes = 0;
}

// The caller owns the returned array; null with size 0 means the message was too long. Three data
// bytes give a size of 15: start byte at 0, words at 1 to 10, data at 11 to 13, delimiter at 14.
UBYTE* cConnectionBaseQt::PackageMessage(const cTBNetMessage& message, ULONG& size)
{
    const ULONG length = message.GetLength();
    if (length > MAX_FRAME_MESSAGE_DATA) {
        TRACE_ERR("Message of %lu bytes (method 0x%X) is too long to frame, not sent",
                  static_cast<unsigned long>(length), unsigned(message.mMethod));
        size = 0;
        return nullptr;
    }
    size = length + FRAME_MESSAGE_OVERHEAD;
    UBYTE* frame = new UBYTE[size];
    const UWORD words[5] = {message.mConnectionId, message.mDestination, message.mSource,
                            message.mMethod, UWORD(length)};
    frame[0] = FRAME_MESSAGE_START;
    for (int i = 0; i < 5; ++i) {
        frame[1 + 2 * i] = UBYTE(words[i] >> 8);
        frame[2 + 2 * i] = UBYTE(words[i]);
    }
    if (length > 0)
        memcpy(frame + 11, message.GetDataBuffer(), length);
    frame[11 + length] = FRAME_MESSAGE_END;
    return frame;
}

// Same ownership as the message overload. A payload of 3 bytes gives a frame of 7, with the
// payload at 3 to 5 and the delimiter at 6.
UBYTE* cConnectionBaseQt::PackageMessage(const UBYTE* payload, UWORD length, ULONG& size)
{
    if (length > MAX_FRAME_UTILITY_PAYLOAD) {
        TRACE_ERR("Utility payload of %d bytes is too long to frame, not sent", int(length));
        size = 0;
        return nullptr;
    }
    size = ULONG(length) + FRAME_UTILITY_OVERHEAD;
    UBYTE* frame = new UBYTE[size];
    frame[0] = FRAME_UTILITY_START;
    frame[1] = UBYTE(length >> 8);
    frame[2] = UBYTE(length);
    if (length > 0)
        memcpy(frame + 3, payload, length);
    frame[3 + length] = FRAME_UTILITY_END;
    return frame;
}

// True means the message could be framed; Queue may still have dropped it because of an overflow.
bool cConnectionBaseQt::AddMessageToTransmitQueue(const cTBNetMessage& message)
{
    ULONG size = 0;
    UBYTE* frame = PackageMessage(message, size);
    if (!frame)
        return false;
    Queue(frame, size);
    return true;
}

bool cConnectionBaseQt::AddMessageToTransmitQueue(const UBYTE* payload, UWORD length)
{
    ULONG size = 0;
    UBYTE* frame = PackageMessage(payload, length, size);
    if (!frame)
        return false;
    Queue(frame, size);
    return true;
}

// Takes ownership of the frame: it is either queued or deleted here.
void cConnectionBaseQt::Queue(UBYTE* frame, ULONG size)
{
    bool first = false;
    bool overflowNow = false;
    qint64 pending = 0;
    {
        std::lock_guard<std::mutex> locker(mTransmitQueueMutex);
        if (mTransmitOverflowed) {
            delete[] frame;
            return;
        }
        // Counts this frame too. With a limit of 1000, 600 queued and 300 at the writer, a frame
        // of 100 still fits and one of 101 overflows.
        pending = mTransmitQueueBytes + mWriterPendingBytes.load() + qint64(size);
        if (pending > mMaxPendingTransmitBytes) {
            delete[] frame;
            mTransmitOverflowed = true;
            overflowNow = true;
        } else {
            mTransmitQueue.emplace_back(frame, size);
            mTransmitQueueBytes += qint64(size);
            mTransmitQueuedTotal += qint64(size);
            // Only the step from empty to one frame needs a wake-up; later frames rely on the one
            // already owed.
            first = mTransmitQueue.size() == 1;
        }
    }
    if (overflowNow)
        TRACE_ERR("Connection %d owes its peer %lld bytes, more than %lld: it is closed",
                  int(mConnectionId), static_cast<long long>(pending),
                  static_cast<long long>(mMaxPendingTransmitBytes));
    if (overflowNow) {
        // Signalled at once, even inside a deferring scope.
        emit Send();
    } else if (first) {
        // A connection without an id cannot be named in the deferred list, so it signals directly.
        if (tDeferDepth > 0 && mConnectionId != INVALID_CONNECTION) {
            if (std::find(tDeferredIds.begin(), tDeferredIds.end(), mConnectionId) == tDeferredIds.end())
                tDeferredIds.push_back(mConnectionId);
        } else {
            emit Send();
        }
    }
}

void cConnectionBaseQt::MarkTransmitOverflow(qint64 pending)
{
    // The exchange lets only the first caller to mark the overflow trace it.
    if (mTransmitOverflowed.exchange(true))
        return;
    TRACE_ERR("Connection %d owes its peer %lld bytes, more than %lld: it is closed",
              int(mConnectionId), static_cast<long long>(pending),
              static_cast<long long>(mMaxPendingTransmitBytes));
}

// Takes no lock, so the caller must hold mTransmitQueueMutex. The frame's ownership passes to the
// caller, and its bytes leave the queue's count.
bool cConnectionBaseQt::GetNextTransmitQueueItem(sTransmitItem& item)
{
    if (mTransmitQueue.empty())
        return false;
    item = mTransmitQueue.front();
    mTransmitQueue.pop_front();
    mTransmitQueueBytes -= qint64(item.second);
    return true;
}

qint64 cConnectionBaseQt::GetTransmitQueueBytes()
{
    std::lock_guard<std::mutex> locker(mTransmitQueueMutex);
    return mTransmitQueueBytes;
}

qint64 cConnectionBaseQt::GetPendingTransmitBytes()
{
    std::lock_guard<std::mutex> locker(mTransmitQueueMutex);
    // -1 marks an overflowed connection, distinct from 0 for nothing pending.
    return mTransmitOverflowed ? -1 : mTransmitQueueBytes + mWriterPendingBytes.load();
}

bool cConnectionBaseQt::GetTransmitPosition(qint64& owed, qint64& queued)
{
    std::lock_guard<std::mutex> locker(mTransmitQueueMutex);
    if (mTransmitOverflowed)
        return false;
    // Both values are read under one lock so that they match: 5000 queued in total and 1200 owed
    // mean 3800 bytes are no longer pending. On overflow neither output is touched.
    owed = mTransmitQueueBytes + mWriterPendingBytes.load();
    queued = mTransmitQueuedTotal;
    return true;
}

size_t cConnectionBaseQt::GetTransmitQueueSize()
{
    std::lock_guard<std::mutex> locker(mTransmitQueueMutex);
    return mTransmitQueue.size();
}

QByteArray cConnectionBaseQt::GetByeMessage()
{
    // A complete utility frame, laid out as PackageMessage would build it: start byte, length 3,
    // payload, end byte.
    static const char bye[] = {char(0xE0), 0x00, 0x03, 0x42, 0x59, 0x45, char(0xE7)};
    return QByteArray(bye, sizeof bye);
}
