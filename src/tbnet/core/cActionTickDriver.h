#pragma once
// The action-tick driver "Action Tick Driver": a thread that posts the
// registry tick (M_REG_TICK) every 20 ms, the one clock of all periodic work.
// The tick is throttled: it is posted only while at most 4999 messages wait
// in the registry's buffer and at most one posted tick is still undelivered,
// so at most two ticks wait at any time and skipped ticks are not made up.
//
// Threads: constructed and destroyed on the main thread; the 20 ms timer
// runs on the tick thread ("ActionTickThread", HighPriority); ActionTick
// runs on the syscall thread. The ticks-in-flight counter is the only state
// shared between them and is atomic.

#include "cNetObject.h"

#include <QObject>
#include <QThread>

#include <atomic>

class QTimerEvent;
class cActionTickDriver;

// Receives every timer event of the tick thread before the posting rule.
class cActionTickParent
{
public:
    virtual ~cActionTickParent() = default;
    virtual void ActionTickTimerEvent(QTimerEvent* event) = 0;
};

// Lives on the tick thread and turns its 20 ms precise timer into calls of
// the driver's timer handler.
class cActionTickObject : public QObject
{
public:
    explicit cActionTickObject(cActionTickDriver* driver);
    ~cActionTickObject() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    cActionTickDriver* mDriver;
    int mTimerId;
};

class cActionTickDriver : public QThread, public cNetObject
{
public:
    static constexpr int TICK_PERIOD_MS = 20;
    // Ticks are skipped while this many messages or more wait.
    static constexpr ULONG MAX_MESSAGES_FOR_TICK = 4999;

    explicit cActionTickDriver(cActionTickParent* parent = nullptr);
    ~cActionTickDriver() override;

    // Starts the tick thread (it raises itself to HighPriority).
    void StartTimer();
    // The registry's tick scan: one posted tick has been delivered.
    void ActionTick() override;
    // Runs the timer handler once on the caller's thread.
    void TickMe();

    int GetTicksInFlight() const { return mTicksInFlight.load(); }

protected:
    void run() override;
    // The posting rule; event is null when not called by a real timer.
    void timerEvent(QTimerEvent* event) override;

private:
    friend class cActionTickObject;

    cTBNetMessage mTickMessage;
    cActionTickParent* mParent;
    std::atomic<int> mTicksInFlight{0};
    std::atomic<bool> mStopping{false};
    // Set as run() ends; see cSyscallThread::mRunEnded.
    std::atomic<bool> mRunEnded{false};
};
