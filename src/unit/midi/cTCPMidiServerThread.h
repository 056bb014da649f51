#pragma once
// The thread of the TCP MIDI server. run() makes the server (plain or TLS),
// runs the event loop and deletes the server when the loop ends; the owner
// stops it with Stop().
//
// Ports: plain 51325 and TLS 51327 unless given; 0 binds any free port.
// The port actually bound can be read back once listening (BoundPort, 0
// while nothing listens).
//
// What one connection may owe its client (bytes queued for it and not yet
// handed to the kernel) is capped; a client that stops reading is closed
// once past the cap, so it cannot grow the unit without limit.
//
// Teardown: Stop() holds the dispatch lock while it waits, so no net object
// runs meanwhile. The server thread never blocks on that lock while a stop
// is pending: managers it cannot delete then are handed back here and
// deleted by the destructor, on the owner's thread, under the lock.

#include "TBNetTypes.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

class cMIDIManager;
class cUserProfileManager;

class cTCPMidiServerThread : public QThread
{
    Q_OBJECT
public:
    static constexpr quint16 PLAIN_PORT = 51325;
    static constexpr quint16 TLS_PORT = 51327;
    // The handshake from acceptance: a client's own machinery finishes it
    // within milliseconds on the LAN, and this leaves a slow link ample time
    // while keeping short what a stalled connection holds. The login from
    // the handshake's end: it may be typed by hand. Silent connections are
    // bounded in number meanwhile (cTCPMidiServer).
    static constexpr int HANDSHAKE_TIMEOUT_MS = 10000;
    static constexpr int LOGIN_TIMEOUT_MS = 90000;
    // A few MB: seconds of a full MIDI stream from every other connection,
    // far more than a reading client ever falls behind.
    static constexpr qint64 MAX_PENDING_SEND_BYTES = 4 * 1024 * 1024;

    cTCPMidiServerThread(bool useTLS, cUserProfileManager* profiles, quint16 plainPort = PLAIN_PORT,
                         quint16 tlsPort = TLS_PORT, int handshakeTimeoutMs = HANDSHAKE_TIMEOUT_MS,
                         int loginTimeoutMs = LOGIN_TIMEOUT_MS,
                         qint64 maxPendingSendBytes = MAX_PENDING_SEND_BYTES);
    ~cTCPMidiServerThread() override;

    bool UsesTLS() const { return mUseTLS; }
    // Quits the event loop and waits for the thread, holding the dispatch
    // lock (recursive: callers may already hold it).
    void Stop();
    bool IsStopping() const { return mStopping.load(); }

    // Waits until the server has tried to listen (or the thread ended);
    // answers the bound port, 0 when nothing listens.
    quint16 WaitForListening(int timeoutMs);
    quint16 BoundPort() const { return mBoundPort.load(); }

    // Server thread: a manager that could not be deleted under the dispatch
    // lock because a stop is pending. It is disabled and no longer touches
    // its port.
    void AdoptManager(cMIDIManager* manager);

    // The largest receive queue any connection has held (bytes).
    int LargestReceiveQueue() const { return mLargestReceiveQueue.load(); }

protected:
    void run() override;

private:
    void SetListening(quint16 port);

    const bool mUseTLS;
    cUserProfileManager* const mProfiles;
    const quint16 mPlainPort;
    const quint16 mTLSPort;
    const int mHandshakeTimeoutMs;
    const int mLoginTimeoutMs;
    const qint64 mMaxPendingSendBytes;
    std::atomic<bool> mStopping{false};
    std::atomic<quint16> mBoundPort{0};
    std::atomic<int> mLargestReceiveQueue{0};

    std::mutex mMutex; // guards mTriedListening and mOrphans
    std::condition_variable mListeningCondition;
    bool mTriedListening = false;
    std::vector<cMIDIManager*> mOrphans;

    friend class cTCPMidiServer;
};
