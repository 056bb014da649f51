#pragma once
// One TBNet connection on a thread of its own: the worker lives on the
// thread and owns the TCP stream and the UDP side; the controller owns the
// thread and forwards calls from other threads.
//
// Locks: a forwarding call takes the worker's TCP or UDP mutex, then the
// connection's transmit-queue mutex; the connection-table mutex may be held
// by the caller (it comes before both). The worker's flags, host name and
// socket error each have a mutex of their own, since the table and the
// watchdog read or set them from other threads.

#include "TBNetNetwork.h"
#include "TBNetTypes.h"
#include "cThreadController.h"
#include "cThreadWorker.h"

#include <mutex>
#include <QAbstractSocket>
#include <QHostAddress>

#include <string>

class cTBNetMessage;
class cTCPConnection;
class cUDPConnection;

class cConnectionThreadWorkerBase : public cThreadWorker
{
    Q_OBJECT
public:
    explicit cConnectionThreadWorkerBase(UWORD connectionId);
    ~cConnectionThreadWorkerBase() override;

    UWORD GetConnectionID() const { return mConnectionId; }

    void SendNetworkMessage(const cTBNetMessage& message);
    void SendNetworkDatagramMessage(const cTBNetMessage& message);
    void SendNetworkDatagramMessage(const UBYTE* payload, UWORD length);
    // A Transmit() pass of both connections, for wake-ups a sender deferred.
    void KickTransmit();
    // The TCP connection reads on (it stopped on the registry's bound).
    void ResumeReading();
    // What the TCP connection owes its peer, its cap, its bytes ever
    // queued and this connection's serial; false when there is no TCP
    // connection or it sends no more.
    bool GetTransmitBacklog(sTransmitBacklog& backlog) const;
    unsigned long long GetSerial() const { return mSerial; }

    std::string GetHostName() const;
    void SetHostName(const std::string& hostName);
    virtual std::string GetHostDescription() const;
    QHostAddress GetRemoteAddress() const;

    void SetHasLostComms(bool lost);
    bool GetHasLostComms() const;
    void DontRegisterForLostComms();
    bool GetRegisterForLostComms() const;
    bool WasSocketErrorReported() const;
    int GetSocketError() const;

    void SetUDPSenderPort(UWORD port) { mUDPSenderPort = port; }
    UWORD GetUDPSenderPort() const { return mUDPSenderPort; }
    void SetRemoteConnectionId(UWORD id) { mRemoteConnectionId = id; }
    UWORD GetRemoteConnectionId() const { return mRemoteConnectionId; }

signals:
    // The serial names the connection that ended, whatever holds its id by
    // the time the report is taken.
    void ConnectionThreadDisconnected(UWORD ConnectionID, unsigned long long Serial);
    void CallDisconnectedSignal();
    void CreateUDPConnectionSignal();

public slots:
    void CallDisconnectedSlot();
    // The peer owes too much (it stopped reading): ended as on a socket
    // error.
    void TransmitCapExceededSlot();

protected:
    void InitTCPConnection(cTCPConnection* connection);
    void InitUDPConnection(cUDPConnection* connection);
    void DestroyTCPConnection(bool lostComms);
    void DestroyUDPConnection(bool lostComms);
    void RecordSocketError(int error);
    cTCPConnection* TCP() const { return mTCPConnection; }
    cUDPConnection* UDP() const { return mUDPConnection; }

    const UWORD mConnectionId;

private:
    const unsigned long long mSerial;

    mutable std::mutex mFlagsMutex;
    bool mHasLostComms = false;
    bool mDisconnectReported = false;
    bool mRegisterForLostComms = true;
    UWORD mUDPSenderPort = 0;
    UWORD mRemoteConnectionId = INVALID_CONNECTION;

    mutable std::mutex mHostNameMutex;
    std::string mHostName;

    mutable std::mutex mTCPMutex;
    cTCPConnection* mTCPConnection = nullptr;
    QHostAddress mRemoteAddress;
    mutable std::mutex mUDPMutex;
    cUDPConnection* mUDPConnection = nullptr;

    mutable std::mutex mErrorMutex;
    bool mSocketErrorReported = false;
    int mSocketError = -1;
};

class cConnectionThreadControllerBase : public cThreadController
{
    Q_OBJECT
public:
    cConnectionThreadControllerBase(cConnectionThreadWorkerBase* worker, QThread::Priority priority);
    ~cConnectionThreadControllerBase() override;

    void Start();
    void Quit();
    void Wait();

    UWORD GetConnectionID() const { return mWorker->GetConnectionID(); }
    void DontRegisterForLostComms() { mWorker->DontRegisterForLostComms(); }
    void SendNetworkMessage(const cTBNetMessage& message) { mWorker->SendNetworkMessage(message); }
    void KickTransmit() { mWorker->KickTransmit(); }
    void ResumeReading() { mWorker->ResumeReading(); }
    bool GetTransmitBacklog(sTransmitBacklog& backlog) const { return mWorker->GetTransmitBacklog(backlog); }
    unsigned long long GetSerial() const { return mWorker->GetSerial(); }
    void SendNetworkDatagramMessage(const cTBNetMessage& message)
    {
        mWorker->SendNetworkDatagramMessage(message);
    }
    void SendNetworkDatagramMessage(const UBYTE* payload, UWORD length)
    {
        mWorker->SendNetworkDatagramMessage(payload, length);
    }
    std::string GetHostName() const { return mWorker->GetHostName(); }
    std::string GetHostDescription() const { return mWorker->GetHostDescription(); }
    QHostAddress GetRemoteAddress() const { return mWorker->GetRemoteAddress(); }
    void SetHasLostComms(bool lost) { mWorker->SetHasLostComms(lost); }
    bool WasSocketErrorReported() const { return mWorker->WasSocketErrorReported(); }
    int GetSocketError() const { return mWorker->GetSocketError(); }

signals:
    void ConnectionThreadDisconnected(UWORD ConnectionID, unsigned long long Serial);

protected:
    // Valid until the thread has ended: the worker deletes itself there,
    // and the controller's destructor waits for that.
    cConnectionThreadWorkerBase* mWorker;
};
