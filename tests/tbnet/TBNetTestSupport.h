#pragma once
// Shared pieces of the object-network tests: a logger that records what
// the trace functions hand it, a net object that records what it receives,
// a scope that makes and removes the registry, and message builders.

#include "Syscall.h"
#include "cEventLogger.h"
#include "cNetObject.h"
#include "cNetworkConnection.h"
#include "cTBNetMessage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Whether this is an ASan or TSan build (gcc or clang), where every step is
// several times slower and resident size tells nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED_BUILD = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED_BUILD = true;
#else
constexpr bool SANITIZED_BUILD = false;
#endif
#else
constexpr bool SANITIZED_BUILD = false;
#endif

class cRecordingLogger : public cEventLogger
{
public:
    struct sRecord {
        int mLevel;
        std::string mText;
    };
    cRecordingLogger() { cEventLogger::SetInstance(this); }
    ~cRecordingLogger() override { cEventLogger::SetInstance(nullptr); }

    void EventLoggerReportEvent(const char* text) override { Add(3, text); }
    void EventLoggerReportNotification(const char* text) override { Add(1, text); }
    void EventLoggerReportErrorEvent(const char* text) override { Add(2, text); }
    void EventLoggerReportHistory(const char* text) override { Add(0, text); }

    std::vector<sRecord> Records() const;
    bool Contains(const std::string& fragment) const;
    int Count(const std::string& fragment) const;
    void Clear();

private:
    void Add(int level, const char* text);
    mutable std::mutex mMutex;
    std::vector<sRecord> mRecords;
};

// A net object that keeps a copy of everything delivered to it and of the
// ticks and tocks it runs, and answers sync requests with a stored value.
class cProbeObject : public cNetObject
{
public:
    cProbeObject(const char* name, UWORD parameters = 4, bool tick = false, bool tock = false);
    ~cProbeObject() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void ActionTock() override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;

    // Informs every subscriber of parameter index as if the value changed here.
    void Change(UWORD index, UWORD value);

    std::vector<cTBNetMessage> mReceived;
    std::vector<UWORD> mValues;
    int mTicks = 0;
    int mTocks = 0;
    // Called first on each message delivered here, when set.
    std::function<void(const cTBNetMessage&)> mOnMessage;
    // Called from ActionTick / ActionTock when set.
    std::function<void()> mOnTick;
    std::function<void()> mOnTock;
    // A shared journal of "name:tick" / "name:tock" / "name:msg" entries.
    QStringList* mJournal = nullptr;

    using cNetObject::mInformLists;
};

// The network as the core sees it through its free functions, recording
// what it is handed: finds of a host answer mFindConnectionAnswer (and open
// nothing), host names come from mHostNames, sent messages and datagrams
// are kept. Every id is held by a connection whose serial is the id itself
// unless mSerials says otherwise (0: no connection holds it). The registry
// and runtime scopes install it; tests touch it between polls.
class cRecordingNetwork : public cNetworkConnection
{
public:
    UWORD OutgoingRemoteConnection(const std::string&, unsigned long long* = nullptr) override
    {
        return INVALID_CONNECTION;
    }
    UWORD GetConnectionIDFromHostName(const std::string& hostName) override;
    std::string GetHostNameFromConnectionID(UWORD connectionId) override;
    bool GetConnectionSerial(UWORD connectionId, unsigned long long& serial) override;
    void SendNetworkMessage(const cTBNetMessage& message) override;
    void SendNetworkDatagramMessage(const cTBNetMessage& message) override;
    void Reset();

    UWORD mFindConnectionAnswer = INVALID_CONNECTION;
    std::vector<std::string> mFindConnectionHosts;
    std::vector<std::pair<UWORD, std::string>> mHostNames;
    std::map<UWORD, unsigned long long> mSerials;
    std::vector<cTBNetMessage> mSentMessages;
    std::vector<cTBNetMessage> mSentDatagrams;

private:
    std::mutex mMutex;
};
cRecordingNetwork& RecordingNetwork();

// Stands in for a unit's "Box Identification": answers the six enquiries
// (0x100 unit type "ZRM-64 V1.03 - Rev. 62957", 0x103 name, 0x105 network
// settings, 0x107 microcontroller version, 0x109 DIP switches, 0x101 boot
// status) from mAnswers, failing a method as often as mFailures says, and
// keeps every request it gets.
class cIdentificationStandIn : public cNetObject
{
public:
    cIdentificationStandIn();
    ~cIdentificationStandIn() override;
    void EntrypointMessage(cTBNetMessage& message) override;

    std::map<UWORD, QByteArray> mAnswers;
    std::map<UWORD, int> mFailures;
    QList<UWORD> mJournal;
    std::vector<cTBNetMessage> mRequests;
};

// Makes the registry for one test and removes it; the system builder only
// when asked.
class cRegistryScope
{
public:
    explicit cRegistryScope(
        bool withSystemBuilder = false,
        cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour behaviour =
            cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT);
    ~cRegistryScope();
    cRegistryScope(const cRegistryScope&) = delete;
    cRegistryScope& operator=(const cRegistryScope&) = delete;
};

class cActionTickDriver;
class cSyscallThread;

// The runtime in the start-up and shutdown order of the program, with the
// system builder. The constructor runs InitialiseSyscall(0, true), makes the
// syscall thread and the action-tick driver and starts the tick timer; the
// test then builds its objects and calls Start (StartSyscall, then the start
// ticks flag). The destructor clears the flag, destroys the driver, then the
// syscall thread (pending links aborted) and uninitialises. While started,
// make and delete net objects under cSyscallPollLocker.
class cRuntimeScope
{
public:
    cRuntimeScope();
    ~cRuntimeScope();
    void Start(bool startTicks = true);
    // The shutdown order up to the syscall thread's destruction; the
    // registry stays until the scope ends.
    void Stop();

    cSyscallThread* mSyscallThread = nullptr;
    cActionTickDriver* mTickDriver = nullptr;

    cRuntimeScope(const cRuntimeScope&) = delete;
    cRuntimeScope& operator=(const cRuntimeScope&) = delete;
};

// The real connection table for a test on a runtime scope, in the program's
// start-up order (after InitialiseSyscall): the network singleton with the
// watchdog stepped by hand (StepLostCommsSender / StepLostCommsReceiver),
// the accepting side's UDP ports free ones, and the meta-types its queued
// signals carry. The destructor stops the runtime first, then removes the
// watchdog and the singleton, as the program's shutdown does.
class cNetworkScope
{
public:
    explicit cNetworkScope(cRuntimeScope& runtime, bool runWatchdogTimers = false);
    ~cNetworkScope();
    cNetworkConnection* Network() const { return mNetwork; }

    cNetworkScope(const cNetworkScope&) = delete;
    cNetworkScope& operator=(const cNetworkScope&) = delete;

private:
    cRuntimeScope& mRuntime;
    cNetworkConnection* mNetwork;
};

// Bytes from a list of values, for building payloads and comparing them.
QByteArray Bytes(std::initializer_list<int> values);

// A link payload (methods 6 and 7).
cTBNetMessage MakeLinkMessage(UWORD method, UWORD destinationHandle, UWORD connectionId,
                              UWORD subscriberHandle, UWORD destinationMethod, UWORD sourceMethod,
                              UBYTE datagram, UBYTE sync, UWORD length = LINK_PAYLOAD_LENGTH);
// A find request for path from (connectionId, source).
cTBNetMessage MakeFindMessage(const char* path, UWORD connectionId = 0, UWORD source = 1);
// Posts locally and delivers everything queued.
void PostAndPoll(const cTBNetMessage& message);
void Poll();
// This process's resident memory (VmRSS) in bytes; 0 when unknown.
qint64 ResidentBytes();
