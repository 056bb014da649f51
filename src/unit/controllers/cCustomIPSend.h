#pragma once
// "Custom IP Send": the custom IP message of the current scene, sent when a
// scene is recalled.
//
// Methods:
//   10, 14  version 1, then the record: stored, then sent
//   11      answered M_REPLY_OK with version 1 and the record (21 + length)
//   256     the record from position 0, no version: stored, not sent
//
// Each send runs on a short-lived cIPMessageSender thread, at most ten at a
// time, so a slow peer never holds the syscall thread. An address is sent
// to only when it passes the shared address rule and Qt's parser; a refused
// one is traced and nothing is sent. The stored message is not kept in
// non-volatile storage: the scenes hold it.
//
// Threads: EntrypointMessage on the syscall thread. A sender touches only
// its own copy of the message; its finished flag is atomic, and a sender is
// deleted only once its thread has returned. The destructor interrupts the
// running senders (their waits run in slices of at most 250 ms) and waits
// for them.

#include "cNetObject.h"
#include "sCustomIPMessage.h"

#include <QThread>

#include <atomic>

class cIPMessageSender : public QThread
{
public:
    static constexpr int WAIT_SLICE_MS = 250;
    static constexpr int CONNECT_TIMEOUT_MS = 30000;
    static constexpr int WRITE_TIMEOUT_MS = 30000;
    static constexpr int PAUSE_BEFORE_CLOSE_MS = 1000;
    static constexpr int CLOSE_TIMEOUT_MS = 1000;

    // Copies the message and starts the thread at once, at the priority of
    // the creating thread.
    explicit cIPMessageSender(const sCustomIPMessage& message);
    ~cIPMessageSender() override;

    // True once run has done its work and returned.
    bool IsDone() const { return mFinished.load() && isFinished(); }
    // Ends the waits of a running send at their next slice.
    void Interrupt() { mInterrupted.store(true); }

protected:
    void run() override;

private:
    void SendTCP();
    void SendUDP();

    const sCustomIPMessage mMessage;
    std::atomic<bool> mFinished{false};
    std::atomic<bool> mInterrupted{false};
};

class cCustomIPSend : public cNetObject
{
public:
    static constexpr int NUMBER_OF_SENDERS = 10;
    static constexpr UBYTE VERSION = 1;
    static constexpr UWORD SET_WITHOUT_SENDING = NON_PARAMETER_BASE; // 256

    explicit cCustomIPSend(const char* name);
    ~cCustomIPSend() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    // Starts a sender for the stored message (see the class comment).
    void SendMessage();

    const sCustomIPMessage& Message() const { return mMessage; }
    int RunningSenders() const;

    // The address rule of the unit: dotted IPv4 (three dots), accepted by
    // the shared rule and by Qt's parser.
    static bool IsAddressAccepted(const char* address);

private:
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);

    sCustomIPMessage mMessage;
    cIPMessageSender* mSenders[NUMBER_OF_SENDERS] = {};
    cTBNetMessage mReply;
};
