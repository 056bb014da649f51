/*
 * Backs the object-network tests with recorders, scripted net objects and scopes that bring the
 * registry or the whole runtime up and down. A test opens a scope, builds its objects, then has
 * messages delivered by Poll or by the syscall thread; the objects record what they get and answer
 * through SyscallSendMessage. What the core hands to the network lands in the one shared
 * cRecordingNetwork, unless a cNetworkScope has put the real connection table in its place. The
 * logger and that recorder guard their data with a mutex, as other threads may write while a test
 * reads.
 */
#include "TBNetTestSupport.h"

#include "cActionTickDriver.h"
#include "cRegistryRouter.h"
#include "cSyscallThread.h"

#include <QFile>

#include <cstring>

std::vector<cRecordingLogger::sRecord> cRecordingLogger::Records() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mRecords;
}

// Leaves the locking to Count: mMutex is not recursive, so holding it here as well would deadlock.
bool cRecordingLogger::Contains(const std::string& fragment) const
{
    return Count(fragment) > 0;
}

// Counts matching records, not occurrences: a line holding the fragment twice adds one, and an
// empty fragment matches every record.
int cRecordingLogger::Count(const std::string& fragment) const
{
    std::lock_guard<std::mutex> guard(mMutex);
    int n = 0;
    for (const auto& r : mRecords)
        if (r.mText.find(fragment) != std::string::npos)
            ++n;
    return n;
}

void cRecordingLogger::Clear()
{
    std::lock_guard<std::mutex> guard(mMutex);
    mRecords.clear();
}

void cRecordingLogger::Add(int level, const char* text)
{
    std::lock_guard<std::mutex> guard(mMutex);
    mRecords.push_back({level, text});
}

cProbeObject::cProbeObject(const char* name, UWORD parameters, bool tick, bool tock)
    : cNetObject(name, parameters, tick, tock)
    , mValues(parameters, 0)
{
}

cProbeObject::~cProbeObject()
{
    Unregister();
}

// The hook runs before the message is stored, so it sees mReceived without it. With four
// parameters, PARAMETER_BASE + 2 and two payload bytes set mValues[2] and inform the subscribers;
// PARAMETER_BASE + 4, or a one-byte payload, is only recorded. Parameter methods never reach the
// base class.
void cProbeObject::EntrypointMessage(cTBNetMessage& message)
{
    if (mOnMessage)
        mOnMessage(message);
    mReceived.push_back(message);
    if (mJournal)
        mJournal->append(QString("%1:msg").arg(GetName()));
    if (message.mMethod >= PARAMETER_BASE) {
        const UWORD index = UWORD(message.mMethod - PARAMETER_BASE);
        if (index < mValues.size() && message.GetLength() >= 2) {
            mValues[index] = message.GetDataBufferUWORD(0);
            InformOtherObjects(message);
        }
        return;
    }
    cNetObject::EntrypointMessage(message);
}

// The count and the journal entry come before the callback, so mOnTick already sees its own tick
// counted.
void cProbeObject::ActionTick()
{
    ++mTicks;
    if (mJournal)
        mJournal->append(QString("%1:tick").arg(GetName()));
    if (mOnTick)
        mOnTick();
}

void cProbeObject::ActionTock()
{
    ++mTocks;
    if (mJournal)
        mJournal->append(QString("%1:tock").arg(GetName()));
    if (mOnTock)
        mOnTock();
}

void cProbeObject::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                                   UWORD sourceMethod)
{
    // A method below the base wraps round: PARAMETER_BASE - 1 gives 65535, which fails the range
    // check below and goes to the base class.
    const UWORD index = UWORD(sourceMethod - PARAMETER_BASE);
    if (index >= mValues.size()) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // mSystemMessage is a reused member, so the length and every address field are set again for
    // each send.
    mSystemMessage.SetLength(2);
    mSystemMessage.SetDataBufferUWORD(mValues[index], 0);
    mSystemMessage.mConnectionId = connectionId;
    mSystemMessage.mDestination = handle;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = destinationMethod;
    SyscallSendMessage(mSystemMessage);
}

// The index must be below mValues.size(), as it is not checked. The value is stored before anyone
// is informed, so an UpdateNewObject running afterwards sends the new one.
void cProbeObject::Change(UWORD index, UWORD value)
{
    mValues[index] = value;
    cTBNetMessage m(2);
    m.SetDataBufferUWORD(value, 0);
    m.mConnectionId = INVALID_CONNECTION;
    m.mSource = mHandle;
    m.mMethod = UWORD(PARAMETER_BASE + index);
    InformOtherObjects(m);
}

UWORD cRecordingNetwork::GetConnectionIDFromHostName(const std::string& hostName)
{
    std::lock_guard<std::mutex> guard(mMutex);
    mFindConnectionHosts.push_back(hostName);
    return mFindConnectionAnswer;
}

std::string cRecordingNetwork::GetHostNameFromConnectionID(UWORD connectionId)
{
    std::lock_guard<std::mutex> guard(mMutex);
    for (const auto& entry : mHostNames)
        if (entry.first == connectionId)
            return entry.second;
    return std::string();
}

// Without an entry in mSerials, id 5 yields serial 5 and true. An entry of 9 makes the same id
// look held by a different connection, and an entry of 0 yields false. For the two reserved ids
// serial is left untouched.
bool cRecordingNetwork::GetConnectionSerial(UWORD connectionId, unsigned long long& serial)
{
    if (connectionId == LOCAL_CONNECTION || connectionId == INVALID_CONNECTION)
        return false;
    std::lock_guard<std::mutex> guard(mMutex);
    const auto it = mSerials.find(connectionId);
    serial = it != mSerials.end() ? it->second : connectionId;
    return serial != 0;
}

void cRecordingNetwork::SendNetworkMessage(const cTBNetMessage& message)
{
    std::lock_guard<std::mutex> guard(mMutex);
    mSentMessages.push_back(message);
}

void cRecordingNetwork::SendNetworkDatagramMessage(const cTBNetMessage& message)
{
    std::lock_guard<std::mutex> guard(mMutex);
    mSentDatagrams.push_back(message);
}

void cRecordingNetwork::Reset()
{
    std::lock_guard<std::mutex> guard(mMutex);
    mFindConnectionAnswer = INVALID_CONNECTION;
    mFindConnectionHosts.clear();
    mHostNames.clear();
    mSerials.clear();
    mSentMessages.clear();
    mSentDatagrams.clear();
}

// One instance serves the whole process, so records would carry over from test to test if the
// scopes did not call Reset.
cRecordingNetwork& RecordingNetwork()
{
    static cRecordingNetwork network;
    return network;
}

cIdentificationStandIn::cIdentificationStandIn()
    : cNetObject("Box Identification", 4, false, false)
{
    QByteArray settings(49, ' ');
    settings[0] = 1;
    settings.replace(1, 12, "192.168.10.20");
    settings.replace(17, 13, "255.255.255.0");
    settings.replace(33, 11, "192.168.1.1");
    // The sizes given with the texts include the terminating zero: 25 characters here make 26
    // bytes.
    mAnswers[0x100] = QByteArray("ZRM-64 V1.03 - Rev. 62957", 26);
    mAnswers[0x103] = QByteArray("Front Of House", 15);
    mAnswers[0x105] = settings;
    mAnswers[0x107] = QByteArray("LPC 2.1", 8);
    // The size is needed because the data holds zero bytes; read as a C string it would end after
    // the first byte.
    mAnswers[0x109] = QByteArray("\x01\x00\x07\x00", 4);
    mAnswers[0x101] = QByteArray(1, '\0');
}

cIdentificationStandIn::~cIdentificationStandIn()
{
    Unregister();
}

void cIdentificationStandIn::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod < NON_PARAMETER_BASE || message.mMethod >= PARAMETER_BASE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    mJournal << message.mMethod;
    mRequests.push_back(message);
    // With mFailures[0x103] = 2 the first two enquiries fail and the third is answered. A failure
    // is used up even when the method has no answer and nothing is sent.
    const bool fail = mFailures[message.mMethod] > 0;
    if (fail)
        --mFailures[message.mMethod];
    // Tested with count, because operator[] would insert an empty answer and the method would be
    // answered from then on.
    if (!mAnswers.count(message.mMethod))
        return; // a request, not an enquiry: no answer
    const QByteArray answer = mAnswers[message.mMethod];
    cTBNetMessage reply(fail ? 0 : UWORD(answer.size()));
    if (!fail && !answer.isEmpty())
        memcpy(reply.GetDataBuffer(), answer.constData(), size_t(answer.size()));
    reply.mConnectionId = message.mConnectionId;
    reply.mDestination = message.mSource;
    reply.mSource = mHandle;
    reply.mMethod = fail ? M_REPLY_FAIL : M_REPLY_OK;
    SyscallSendMessage(reply);
}

// Makes no syscall thread; a test on this scope drives delivery itself with Poll.
cRegistryScope::cRegistryScope(
    bool withSystemBuilder,
    cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour behaviour)
{
    RecordingNetwork().Reset();
    InitialiseSyscall(behaviour, withSystemBuilder);
    SetNetworkConnection(&RecordingNetwork());
}

// The last Reset also drops whatever was recorded during the teardown.
cRegistryScope::~cRegistryScope()
{
    SetNetworkConnection(nullptr);
    cNetworkConnection::DeleteInstance();
    UninitialiseSyscall();
    RecordingNetwork().Reset();
}

cRuntimeScope::cRuntimeScope()
{
    RecordingNetwork().Reset();
    SyscallSetStartTicks(false);
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT,
                      true);
    SetNetworkConnection(&RecordingNetwork());
    mSyscallThread = new cSyscallThread;
    mTickDriver = new cActionTickDriver(nullptr);
    mTickDriver->StartTimer();
}

// Call only before Stop, which deletes the thread and leaves the pointer null.
void cRuntimeScope::Start(bool startTicks)
{
    mSyscallThread->StartSyscall();
    SyscallSetStartTicks(startTicks);
}

// May run more than once, as cNetworkScope and the destructor both call it: the pointers are
// nulled, so a later run deletes nothing.
void cRuntimeScope::Stop()
{
    SyscallSetStartTicks(false);
    delete mTickDriver;
    mTickDriver = nullptr;
    delete mSyscallThread;
    mSyscallThread = nullptr;
}

cRuntimeScope::~cRuntimeScope()
{
    Stop();
    SetNetworkConnection(nullptr);
    cNetworkConnection::DeleteInstance();
    UninitialiseSyscall();
    RecordingNetwork().Reset();
}

cNetworkScope::cNetworkScope(cRuntimeScope& runtime, bool runWatchdogTimers)
    : mRuntime(runtime)
    , mNetwork(cNetworkConnection::Instance())
{
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<UBYTE>("UBYTE");
    // Takes the place of the recorder that the runtime scope installed.
    SetNetworkConnection(mNetwork);
    mNetwork->SetUDPBasePort(0);
    mNetwork->InitialiseLostComms(runWatchdogTimers);
}

// Stops the syscall thread before the connection table it may be using goes away. The runtime
// scope must outlive this one, so declare it first.
cNetworkScope::~cNetworkScope()
{
    mRuntime.Stop();
    mNetwork->UninitialiseLostComms();
    cNetworkConnection::DeleteInstance();
}

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Fills the whole payload and only then cuts it, so a length of 8 gives a message lacking the
// datagram and sync bytes; lengths above LINK_PAYLOAD_LENGTH are clamped. The subscriber's
// connectionId travels in the payload, while the message's own is 0.
cTBNetMessage MakeLinkMessage(UWORD method, UWORD destinationHandle, UWORD connectionId,
                              UWORD subscriberHandle, UWORD destinationMethod, UWORD sourceMethod,
                              UBYTE datagram, UBYTE sync, UWORD length)
{
    cTBNetMessage m(LINK_PAYLOAD_LENGTH);
    m.SetDataBufferUWORD(connectionId, 0);
    m.SetDataBufferUWORD(subscriberHandle, 2);
    m.SetDataBufferUWORD(destinationMethod, 4);
    m.SetDataBufferUWORD(sourceMethod, 6);
    m.SetDataBufferUBYTE(datagram, 8);
    m.SetDataBufferUBYTE(sync, 9);
    m.SetLength(length <= LINK_PAYLOAD_LENGTH ? length : LINK_PAYLOAD_LENGTH);
    m.mConnectionId = 0;
    m.mDestination = destinationHandle;
    m.mSource = subscriberHandle;
    m.mMethod = method;
    return m;
}

cTBNetMessage MakeFindMessage(const char* path, UWORD connectionId, UWORD source)
{
    // One byte more for the terminating zero: "Echo" takes 5.
    cTBNetMessage m(UWORD(strlen(path) + 1));
    m.SetDataBufferString(path, 0);
    m.mConnectionId = connectionId;
    m.mDestination = REGISTRY_HANDLE;
    m.mSource = source;
    m.mMethod = M_REG_FIND_OBJECT;
    return m;
}

// Needs a live scope, since gRegistryRouter is used unchecked; delivery runs on the calling
// thread.
void PostAndPoll(const cTBNetMessage& message)
{
    gRegistryRouter->PostLocalMessage(message);
    Poll();
}

void Poll()
{
    gRegistryRouter->SyscallPoll();
}

qint64 ResidentBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The kernel reports kB, so "VmRSS: 1234 kB" becomes 1234 * 1024 = 1263616.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}
