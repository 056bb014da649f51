#pragma once
// Keep-alive watchdog: counts, per connection, the seconds left since the
// last keep-alive (30 on each). At 25 or less it raises the low warning,
// at 0 it gives the connection up, which tears it down at once on this
// thread as lost. Runs at the lowest priority; reached only through the
// controller's queued signals, except the report flags (own mutex).

#include "cLostCommsSender.h"

#include <mutex>

class cLostCommsReceiverWorker : public cThreadWorker
{
    Q_OBJECT
public:
    static constexpr UBYTE TIME_TO_LIVE = 30;
    static constexpr UBYTE LOW_TIME_TO_LIVE = 25;

    explicit cLostCommsReceiverWorker(bool runTimer);

    void SetReportLostComms(UWORD id, bool report);
    bool GetReportLostComms(UWORD id) const;
    UBYTE GetTimeToLive(UWORD id) const;

signals:
    void UnitLowTTLWarning(UWORD ConnectionId, bool Low);

public slots:
    void ReceivedMessageSlot(UWORD LocalConnectionId);
    // Serial: the watched connection's, so that a loss found after it
    // ended never tears down whoever holds its id by then.
    void NewUDPConnectionSlot(UWORD ConnectionId, quint64 Serial);
    void ConnectionClosedSlot(UWORD ConnectionId);
    // One period of ageing.
    void AgeTTL();

protected slots:
    void InitOnThread() override;

private:
    struct sRecord {
        UBYTE mTimeToLive = 0; // 0: not watched
        UBYTE mReport = 1;
        UBYTE mLow = 0;
        quint64 mSerial = 0;
    };
    void LogLostComms(UWORD id);

    sRecord mRecords[NUMBER_OF_NETWORK_CONNECTIONS];
    mutable std::mutex mReportMutex;
    QTimer* mTimer = nullptr;
    bool mRunTimer;
};

class cLostCommsReceiverController : public cThreadController
{
    Q_OBJECT
public:
    explicit cLostCommsReceiverController(bool runTimer = true);
    ~cLostCommsReceiverController() override;

    void ReceivedMessage(UWORD id) { emit ReceivedMessageSignal(id); }
    void NewUDPConnection(UWORD id, quint64 serial) { emit NewUDPConnectionSignal(id, serial); }
    void ConnectionClosed(UWORD id) { emit ConnectionClosedSignal(id); }
    void SetReportLostComms(UWORD id, bool report) { mWorker->SetReportLostComms(id, report); }
    bool GetReportLostComms(UWORD id) const { return mWorker->GetReportLostComms(id); }
    // Runs one period of ageing on the receiver thread and returns when it
    // is done (a loss found there is torn down before this returns).
    void StepNow();

signals:
    void ReceivedMessageSignal(UWORD LocalConnectionId);
    void NewUDPConnectionSignal(UWORD ConnectionId, quint64 Serial);
    void ConnectionClosedSignal(UWORD ConnectionId);
    void UnitLowTTLWarning(UWORD ConnectionId, bool Low);
    void StepSignal();

private:
    cLostCommsReceiverWorker* mWorker;
};
