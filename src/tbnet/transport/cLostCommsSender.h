#pragma once
// Keep-alive sender: every second, the one-byte payload 03 by UDP on each
// connection whose peer's UDP port is known. Runs on a high-priority thread,
// asking for SCHED_RR at priority 60 (refusal is traced and tolerated).
// Reached only through the controller's queued signals.

#include "TBNetTypes.h"
#include "cThreadController.h"
#include "cThreadWorker.h"

class QTimer;

constexpr int NUMBER_OF_NETWORK_CONNECTIONS = 20;
constexpr int LOST_COMMS_PERIOD_MS = 1000;

class cLostCommsSenderWorker : public cThreadWorker
{
    Q_OBJECT
public:
    explicit cLostCommsSenderWorker(bool runTimer);
    bool IsActive(UWORD connectionId) const;

public slots:
    void NewUDPConnectionSlot(UWORD ConnectionId);
    void ConnectionClosedSlot(UWORD ConnectionId);
    // One period's keep-alives.
    void SendMessages();

protected slots:
    void InitOnThread() override;

private:
    UBYTE mActive[NUMBER_OF_NETWORK_CONNECTIONS] = {};
    const UBYTE mKeepAlive = 3;
    QTimer* mTimer = nullptr;
    bool mRunTimer;
};

class cLostCommsSenderController : public cThreadController
{
    Q_OBJECT
public:
    // runTimer false leaves the periods to StepNow (tests).
    explicit cLostCommsSenderController(bool runTimer = true);
    ~cLostCommsSenderController() override;

    void NewUDPConnection(UWORD id) { emit NewUDPConnectionSignal(id); }
    void ConnectionClosed(UWORD id) { emit ConnectionClosedSignal(id); }
    // Runs one period on the sender thread and returns when it is done.
    void StepNow();

signals:
    void NewUDPConnectionSignal(UWORD ConnectionId);
    void ConnectionClosedSignal(UWORD ConnectionId);
    void StepSignal();

private:
    cLostCommsSenderWorker* mWorker;
};
