#include "cSystemBuilder.h"

#include "Syscall.h"
#include "SystemBuilderLink.h"
#include "TBNetNetwork.h"
#include "TBNetTrace.h"
#include "cRegistryRouter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
// Informs of the structure that arrived, and that the mirror has told.
std::atomic<ULONG> gStructureInforms{0};
std::atomic<ULONG> gStructureInformsTold{0};
std::atomic<tStructureObjectOfPath> gObjectOfPath{nullptr};

// Moves with every inform of the structure and every telling of them.
ULONG StructureEvents()
{
    return gStructureInforms.load(std::memory_order_acquire) + gStructureInformsTold.load(std::memory_order_acquire);
}

sStructureObject ObjectOfPath(const char* path)
{
    const tStructureObjectOfPath objectOfPath = gObjectOfPath.load(std::memory_order_acquire);
    return objectOfPath && path ? objectOfPath(path) : sStructureObject();
}

// The end a failed command names first: the one the builder did not find,
// else one the structure makes, else its source.
const char* FailedEnd(const sParameterLinkingCommand& command)
{
    if (command.mAbsentEnd == sParameterLinkingCommand::ABSENT_SOURCE)
        return command.mSourcePath;
    if (command.mAbsentEnd == sParameterLinkingCommand::ABSENT_DESTINATION)
        return command.mDestinationPath;
    if (!StructureObjectOfPath(command.mSourcePath).mStructural
        && StructureObjectOfPath(command.mDestinationPath).mStructural)
        return command.mDestinationPath;
    return command.mSourcePath;
}

bool CopyPath(char* field, const char* path, const char* which)
{
    field[0] = '\0';
    const size_t length = path ? strnlen(path, sParameterLinkingCommand::PATH_SIZE)
                               : size_t(sParameterLinkingCommand::PATH_SIZE);
    if (length >= size_t(sParameterLinkingCommand::PATH_SIZE)) {
        TRACE_ERR("%s path of %d characters or more refused", which,
                  sParameterLinkingCommand::PATH_SIZE);
        return false;
    }
    memcpy(field, path, length + 1);
    return true;
}

bool PathFieldTerminated(const char* field)
{
    return memchr(field, '\0', sParameterLinkingCommand::PATH_SIZE) != nullptr;
}

// Whether the first component of path (the text before its first slash, or
// all of it) is host.
bool PathNamesHost(const char* path, const char* host)
{
    const char* slash = strchr(path, '/');
    const size_t length = slash ? size_t(slash - path) : strlen(path);
    return strlen(host) == length && memcmp(path, host, length) == 0;
}

// The link a command makes or removes: its ends and parameters.
std::string LinkKey(const sParameterLinkingCommand& command)
{
    char parameters[16];
    std::snprintf(parameters, sizeof parameters, "%04X %04X", unsigned(command.mSourceParameter),
                  unsigned(command.mDestinationParameter));
    std::string key(parameters);
    key += '\n';
    key += command.mSourcePath;
    key += '\n';
    key += command.mDestinationPath;
    return key;
}

const char* TrueFalse(bool value)
{
    return value ? "True" : "False";
}

// StructureAwareLinkFailed, and for a held failure the builder makes again
// (firstHeldTick given) a failure of it held again keeps the tick of its
// first.
tLinkFailedCallback JudgedLinkFailed(tLinkFailedCallback tell, std::optional<ULONG> firstHeldTick);

struct sTransition {
    UINT mNextState;
    int mAction;
};

// [state][event]: events found, not found, work head.
constexpr sTransition TRANSITIONS[3][3] = {
    {{0, 1}, {0, 1}, {1, 2}},
    {{2, 3}, {1, 2}, {1, 2}},
    {{0, 5}, {2, 4}, {1, 2}},
};
} // namespace

bool sParameterLinkingCommand::SetSourcePath(const char* path)
{
    return CopyPath(mSourcePath, path, "Source");
}

bool sParameterLinkingCommand::SetDestinationPath(const char* path)
{
    return CopyPath(mDestinationPath, path, "Destination");
}

cSystemBuilder::cSystemBuilder(
    const char* name, UWORD numberOfParameters, UWORD cacheSize,
    cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour behaviour,
    cConnectionTerminatedBehaviourDelegate* delegate)
    : cSeekObject(name, numberOfParameters, true, cacheSize)
    , mBehaviour(behaviour)
    , mDelegate(delegate)
    , mRemoteHandleCache(cacheSize > 0 ? new cObjectHandleCache(cacheSize) : nullptr)
{
}

cSystemBuilder::~cSystemBuilder()
{
    Unregister();
    DeleteQueue();
    delete mRemoteHandleCache;
}

void cSystemBuilder::DeleteQueue()
{
    while (mHead) {
        sCommandNode* next = mHead->mNext;
        delete mHead;
        mHead = next;
    }
    mTail = nullptr;
}

void cSystemBuilder::AddLinkCommandToList(const sParameterLinkingCommand& command, bool bidirect)
{
    if (!PathFieldTerminated(command.mSourcePath)
        || !PathFieldTerminated(command.mDestinationPath)) {
        TRACE_ERR("Link command with a path of %d characters or more refused",
                  sParameterLinkingCommand::PATH_SIZE);
        return;
    }
    // The first look-up of a burst is sent from here, on the caller's
    // thread: it needs the dispatch lock, which comes before the list mutex.
    cSyscallPollLocker dispatch;
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    ++mRequested;
    if (NamesEndedUnit(command)) {
        ++mMade;
        return;
    }
    ++mQueued;
    if (mQueued > mQueuedHighWater)
        mQueuedHighWater = mQueued;
    sCommandNode* node = new sCommandNode;
    node->mCommand = command;
    node->mCommand.mBidirect = bidirect;
    node->mCommand.mQueuedSerial = mRequested;
    node->mCommand.mAbsentEnd = sParameterLinkingCommand::ABSENT_NONE;
    // The owner asks for this link anew: a failure of it held so far is no
    // longer wanted, and one of a command queued before this is not either.
    std::string key = LinkKey(command);
    if (!mHeldFailures.empty())
        mHeldFailures.erase(std::remove_if(mHeldFailures.begin(), mHeldFailures.end(),
                                           [&key](const sHeldFailure& held) { return held.mKey == key; }),
                            mHeldFailures.end());
    mLastQueuedOfLink[std::move(key)] = mRequested;
    const bool wasEmpty = mHead == nullptr;
    if (mTail)
        mTail->mNext = node;
    else
        mHead = node;
    mTail = node;
    if (!wasEmpty)
        return;
    if (mState != STATE_IDLE) {
        TRACE_ERR("Empty linking list but not idle");
        return;
    }
    ClearObjectCache(INVALID_CONNECTION);
    EnterBusy();
    ProcessEvent(EVENT_WORK_HEAD, INVALID_CONNECTION, INVALID_HANDLE);
}

void cSystemBuilder::ProcessEvent(eSystemBuilderEvent event, UWORD connectionId, UWORD handle)
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    for (;;) {
        const sTransition transition = TRANSITIONS[mState][event];
        mState = transition.mNextState;
        switch (transition.mAction) {
        case 1:
            TRACE_ERR("ACTION_ERROR");
            return;
        case 2:
        case 3:
        case 4: {
            if (transition.mAction == 3) {
                mSourceConnectionId = connectionId;
                mSourceHandle = handle;
            }
            if (!mHead) {
                mState = STATE_IDLE;
                ExitBusy();
                return;
            }
            if (!CheckParamHeadForTerminatedUnit(connectionId)) {
                if (!mHead) {
                    ExitBusy();
                    return;
                }
                event = EVENT_WORK_HEAD;
                connectionId = INVALID_CONNECTION;
                handle = INVALID_HANDLE;
                continue;
            }
            if (DropSupersededHead()) {
                if (!mHead) {
                    ExitBusy();
                    return;
                }
                event = EVENT_WORK_HEAD;
                connectionId = INVALID_CONNECTION;
                handle = INVALID_HANDLE;
                continue;
            }
            SeekObject(transition.mAction == 2 ? mHead->mCommand.mSourcePath
                                               : mHead->mCommand.mDestinationPath);
            return;
        }
        case 5: {
            mDestinationConnectionId = connectionId;
            mDestinationHandle = handle;
            if (!mHead) {
                ExitBusy();
                return;
            }
            // Both ends found, but one may have ended since (a look-up's
            // answer can be older than the end) and another of its name
            // been made: that one links itself.
            if (!DropSupersededHead()) {
                if (mHead->mCommand.mRemove)
                    RemoveLink();
                else
                    MakeLink();
                sCommandNode* done = mHead;
                mHead = done->mNext;
                if (!mHead) {
                    mTail = nullptr;
                    QueueEmptied();
                }
                delete done;
                mReported = false;
                mRetryPending = false;
            }
            if (!mHead) {
                ExitBusy();
                return;
            }
            event = EVENT_WORK_HEAD;
            connectionId = INVALID_CONNECTION;
            handle = INVALID_HANDLE;
            continue;
        }
        default:
            TRACE_ERR("Unhandle action in system builder, %d", transition.mAction);
            return;
        }
    }
}

void cSystemBuilder::SendLinkMessages(UWORD method, UWORD length, bool withFlags)
{
    const sParameterLinkingCommand& command = mHead->mCommand;
    // Layout: subscriber connection id, subscriber handle, method under
    // which the subscriber is informed, informing parameter, DataGram, Sync.
    mSystemMessage.SetLength(length);
    mSystemMessage.SetDataBufferUWORD(mDestinationConnectionId, 0);
    mSystemMessage.SetDataBufferUWORD(mDestinationHandle, 2);
    mSystemMessage.SetDataBufferUWORD(command.mDestinationParameter, 4);
    mSystemMessage.SetDataBufferUWORD(command.mSourceParameter, 6);
    mSystemMessage.SetDataBufferUBYTE(withFlags ? UBYTE(command.mDataGram) : 0, 8);
    mSystemMessage.SetDataBufferUBYTE(withFlags ? UBYTE(command.mSync) : 0, 9);
    mSystemMessage.mConnectionId = mSourceConnectionId;
    mSystemMessage.mDestination = mSourceHandle;
    mSystemMessage.mSource = mHandle;
    mSystemMessage.mMethod = method;
    SyscallSendMessage(mSystemMessage);

    if (command.mBidirect) {
        mSystemMessage.SetLength(length);
        mSystemMessage.SetDataBufferUWORD(mSourceConnectionId, 0);
        mSystemMessage.SetDataBufferUWORD(mSourceHandle, 2);
        mSystemMessage.SetDataBufferUWORD(command.mSourceParameter, 4);
        mSystemMessage.SetDataBufferUWORD(command.mDestinationParameter, 6);
        mSystemMessage.SetDataBufferUBYTE(withFlags ? UBYTE(command.mDataGram) : 0, 8);
        mSystemMessage.SetDataBufferUBYTE(0, 9);
        mSystemMessage.mConnectionId = mDestinationConnectionId;
        mSystemMessage.mDestination = mDestinationHandle;
        mSystemMessage.mSource = mHandle;
        mSystemMessage.mMethod = method;
        SyscallSendMessage(mSystemMessage);
    }
    --mQueued;
    ++mMade;
}

void cSystemBuilder::MakeLink()
{
    SendLinkMessages(M_OBJECT_ADD_TO_INFORM_LIST, LINK_PAYLOAD_LENGTH, true);
}

void cSystemBuilder::RemoveLink()
{
    // Only the first 8 bytes count for an unsubscription.
    SendLinkMessages(M_OBJECT_REMOVE_FROM_INFORM_LIST, LINK_PAYLOAD_LENGTH, false);
}

void cSystemBuilder::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    if (handle == INVALID_HANDLE)
        ObjectNotFound(path, connectionId, INVALID_HANDLE, false);
    else
        ProcessEvent(EVENT_FOUND, connectionId, handle);
}

void cSystemBuilder::DropHead(bool callCallback)
{
    sCommandNode* head = mHead;
    mState = STATE_IDLE;
    if (!head)
        return;
    mHead = head->mNext;
    if (!mHead) {
        mTail = nullptr;
        QueueEmptied();
    }
    --mQueued;
    ++mMade;
    mReported = false;
    mRetryPending = false;
    // Off the queue first: the callback may queue or abort commands.
    if (callCallback && head->mCommand.mLinkFailedCallback)
        head->mCommand.mLinkFailedCallback(&head->mCommand);
    delete head;
}

void cSystemBuilder::ObjectNotFound(const char* path, UWORD connectionId, UWORD handle,
                                    bool giveUp)
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    if (!mHead) {
        TRACE_ERR("ACTION_ERROR");
        return;
    }
    if (DropSupersededHead()) {
        // The end that is absent was ended after the command was queued.
        if (mHead)
            ProcessEvent(EVENT_WORK_HEAD, INVALID_CONNECTION, INVALID_HANDLE);
        else
            ExitBusy();
        return;
    }
    if (mHead->mCommand.mRemove && mState == STATE_SEEKING_SOURCE && !strchr(path, '/')) {
        // Nothing subscribes to an object of this process that is gone.
        DropHead(false);
        if (mHead)
            ProcessEvent(EVENT_WORK_HEAD, INVALID_CONNECTION, INVALID_HANDLE);
        else
            ExitBusy();
        return;
    }
    if (!mHead->mCommand.mLinkFailedCallback && !giveUp) {
        if (!mReported) {
            TRACE_ERR("Can't find = \"%s\"", path);
            ReportCurrentLinkAsAnError();
            mReported = true;
            mLastReminder = std::chrono::steady_clock::now();
        }
        if (!mHead->mCommand.mRemove) {
            // The same end is sought again on the next tick, not at once: an
            // end that appears later is linked within two ticks, and the
            // syscall thread stays idle while it waits.
            mRetryPending = true;
            mRetryConnectionId = connectionId;
            mRetryHandle = handle;
            return;
        }
    }
    mHead->mCommand.mAbsentEnd = mState == STATE_SEEKING_DESTINATION ? sParameterLinkingCommand::ABSENT_DESTINATION
                                                                      : sParameterLinkingCommand::ABSENT_SOURCE;
    DropHead(true);
    if (mHead)
        ProcessEvent(EVENT_WORK_HEAD, INVALID_CONNECTION, INVALID_HANDLE);
    else
        ExitBusy();
}

bool cSystemBuilder::NamesEndedUnit(const sParameterLinkingCommand& command) const
{
    return mUnitLinksEnded && mUnitHost.mHostName[0] != '\0'
        && (PathNamesHost(command.mSourcePath, mUnitHost.mHostName)
            || PathNamesHost(command.mDestinationPath, mUnitHost.mHostName));
}

void cSystemBuilder::SetUnitHost(const char* host)
{
    cSyscallPollLocker dispatch;
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    mUnitHost = sTerminatedConnection();
    if (host)
        strncpy(mUnitHost.mHostName, host, sizeof mUnitHost.mHostName - 1);
    mUnitConnectionId = INVALID_CONNECTION;
    mUnitLinksEnded = false;
    // What was held was asked of the unit named before.
    mHeldFailures.clear();
}

void cSystemBuilder::SetUnitConnection(UWORD connectionId)
{
    cSyscallPollLocker dispatch;
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    mUnitConnectionId = connectionId;
}

void cSystemBuilder::EndUnitLinks()
{
    cSyscallPollLocker dispatch;
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    if (mUnitLinksEnded || mUnitHost.mHostName[0] == '\0')
        return;
    mUnitLinksEnded = true;
    if (mHead && !CheckParamHeadForTerminatedUnit(INVALID_CONNECTION)) {
        if (mHead)
            ProcessEvent(EVENT_WORK_HEAD, INVALID_CONNECTION, INVALID_HANDLE);
        else
            ExitBusy();
    }
}

bool cSystemBuilder::UnitLinksEnded()
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    return mUnitLinksEnded;
}

bool cSystemBuilder::CheckParamHeadForTerminatedUnit(UWORD)
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    if (mHead && NamesEndedUnit(mHead->mCommand)) {
        // Dropped without its callback: the end is reported once, by the
        // manager, not once per link.
        AbandonSeek();
        DropHead(false);
        return false;
    }
    for (const sTerminatedConnection& record : mTerminatedConnections) {
        if (record.mHostName[0] == '\0' || !mHead)
            continue;
        if (PathNamesHost(mHead->mCommand.mSourcePath, record.mHostName)
            || PathNamesHost(mHead->mCommand.mDestinationPath, record.mHostName)) {
            // The reply of a look-up over the lost connection never comes.
            AbandonSeek();
            DropHead(true);
            return false;
        }
    }
    return true;
}

void cSystemBuilder::ConnectionTerminated(UWORD connectionId, bool lostComms)
{
    const auto behaviour =
        mDelegate ? mDelegate->ConnectionTerminatedBehaviour(connectionId, lostComms) : mBehaviour;
    sTerminatedConnection record;
    if (const std::optional<std::string> host = NetworkGetHostNameFromConnId(connectionId)) {
        const size_t length = std::min(host->size(), sizeof record.mHostName - 1);
        memcpy(record.mHostName, host->data(), length);
        record.mHostName[length] = '\0';
    }

    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    mTerminatedConnections.push_back(record);
    // Only the managed connection's end is the unit's: another connection
    // to the same host may come and go while it lives.
    if (mUnitHost.mHostName[0] != '\0' && mUnitConnectionId != INVALID_CONNECTION
        && connectionId == mUnitConnectionId) {
        mUnitLinksEnded = true;
        mUnitConnectionId = INVALID_CONNECTION;
    }
    if (behaviour == cConnectionTerminatedBehaviourDelegate::ABORT_ALL_LINKS) {
        AbortAllLinksAndExitbusy();
    } else if (behaviour == cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT
               && mHead) {
        ClearObjectCache(connectionId);
        if (!CheckParamHeadForTerminatedUnit(connectionId)) {
            if (mHead)
                ProcessEvent(EVENT_WORK_HEAD, INVALID_CONNECTION, INVALID_HANDLE);
            else
                ExitBusy();
        }
    }
    mTerminatedConnections.clear();
}

void cSystemBuilder::AbortAllLinksAndExitbusy()
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    DeleteQueue();
    QueueEmptied();
    mHeldFailures.clear();
    mState = STATE_IDLE;
    mSourceConnectionId = INVALID_CONNECTION;
    mSourceHandle = INVALID_HANDLE;
    mQueued = 0;
    ExitBusy();
    AbandonSeek();
    mReported = false;
    mRetryPending = false;
    mTerminatedConnections.clear();
}

void cSystemBuilder::ReportCurrentLinkAsAnError()
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    if (!mHead)
        return;
    const sParameterLinkingCommand& c = mHead->mCommand;
    TRACE_ERR("mSourcePath = %s, mDestinationPath = %s", c.mSourcePath, c.mDestinationPath);
    TRACE_ERR("SourceParam: %d,  DestParam: %d,  Remove: %s,  Sync: %s,  Bidirect: %s,  DataGram: %s,",
              int(c.mSourceParameter), int(c.mDestinationParameter), TrueFalse(c.mRemove),
              TrueFalse(c.mSync), TrueFalse(c.mBidirect), TrueFalse(c.mDataGram));
}

void cSystemBuilder::SupersedeLinksOf(const char* name)
{
    if (!name || !name[0])
        return;
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    // Nothing queued, nothing to supersede: an end outside a burst costs a
    // look at the head only.
    if (!mHead)
        return;
    mEndedLinkOwners[name] = mRequested;
}

bool cSystemBuilder::DropSupersededHead()
{
    if (!mHead || !mHead->mCommand.mQueuedByAnEnd || mEndedLinkOwners.empty())
        return false;
    const auto endedAfter = [this](const char* path) {
        const auto ended = mEndedLinkOwners.find(path);
        return ended != mEndedLinkOwners.end() && ended->second >= mHead->mCommand.mQueuedSerial;
    };
    if (!endedAfter(mHead->mCommand.mSourcePath) && !endedAfter(mHead->mCommand.mDestinationPath))
        return false;
    DropHead(false);
    return true;
}

void cSystemBuilder::QueueEmptied()
{
    mEndedLinkOwners.clear();
    // Given back whole: a burst may have named thousands of links.
    std::unordered_map<std::string, ULONG>().swap(mLastQueuedOfLink);
}

void cSystemBuilder::HoldLinkFailure(const sParameterLinkingCommand& command, const tLinkFailedCallback& tell,
                                     std::optional<ULONG> firstHeldTick)
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    if (!tell)
        return;
    // Commands queued after this one are all still queued behind it (the
    // queue is worked in order): one of the same link supersedes it.
    std::string key = LinkKey(command);
    const auto last = mLastQueuedOfLink.find(key);
    if (last != mLastQueuedOfLink.end() && SLONG(last->second - command.mQueuedSerial) > 0) {
        TRACE("Link of %s to %s not made while the structure changed; queued again since", command.mSourcePath,
              command.mDestinationPath);
        return;
    }
    const ULONG firstHeld = firstHeldTick ? *firstHeldTick : mTicks;
    if (mTicks - firstHeld >= ULONG(TELL_HELD_AFTER_TICKS)) {
        // Made again at its bound and failed again: told now, whatever the
        // structure does next, and so only once.
        if (!HeldFailureWanted(command))
            return;
        sParameterLinkingCommand told = command;
        told.mLinkFailedCallback = nullptr;
        tell(&told);
        return;
    }
    sHeldFailure held{command, tell, key, firstHeld};
    held.mCommand.mLinkFailedCallback = nullptr;
    for (sHeldFailure& other : mHeldFailures)
        if (other.mKey == key) {
            other = std::move(held);
            return;
        }
    mHeldFailures.push_back(std::move(held));
}

ULONG cSystemBuilder::GetNumberOfHeldLinkFailures()
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    return ULONG(mHeldFailures.size());
}

bool cSystemBuilder::HeldFailureWanted(const sParameterLinkingCommand& command)
{
    if (NamesEndedUnit(command))
        return false;
    // An end of this process that the structure does not make is the
    // link's owner (a hub, a driver): gone, it wants nothing.
    const auto ownerGone = [](const char* path) {
        return !std::strchr(path, '/') && !ObjectOfPath(path).mStructural && gRegistryRouter
               && !gRegistryRouter->FindObjectByName(path);
    };
    if (ownerGone(command.mSourcePath) || ownerGone(command.mDestinationPath)) {
        TRACE("Link of %s to %s not made again: its owner has gone", command.mSourcePath, command.mDestinationPath);
        return false;
    }
    if (!ObjectOfPath(FailedEnd(command)).mExpected) {
        TRACE("Link of %s to %s not made: the unit's structure has no such object now", command.mSourcePath,
              command.mDestinationPath);
        return false;
    }
    return true;
}

void cSystemBuilder::RetryHeldFailure(sHeldFailure& failure)
{
    sParameterLinkingCommand& command = failure.mCommand;
    command.mLinkFailedCallback = JudgedLinkFailed(failure.mTell, failure.mFirstHeldTick);
    AddLinkCommandToList(command, command.mBidirect);
}

void cSystemBuilder::RetryHeldFailuresWhenQuiet()
{
    ++mTicks;
    const ULONG events = StructureEvents();
    if (events != mStructureEventsSeen || StructureRunPending()) {
        mStructureEventsSeen = events;
        mQuietTicks = 0;
    } else if (mQuietTicks < RETRY_AFTER_QUIET_TICKS) {
        ++mQuietTicks;
    }
    if (mHeldFailures.empty() || this != gSystemBuilder)
        return;
    std::vector<sHeldFailure> due;
    if (mQuietTicks >= RETRY_AFTER_QUIET_TICKS) {
        due.swap(mHeldFailures);
    } else {
        // The structure keeps changing: a failure held for its bound goes
        // now, or it would wait for as long as the changes go on.
        const auto underBound = [this](const sHeldFailure& f) {
            return mTicks - f.mFirstHeldTick < ULONG(TELL_HELD_AFTER_TICKS);
        };
        const auto held = std::stable_partition(mHeldFailures.begin(), mHeldFailures.end(), underBound);
        if (held == mHeldFailures.end())
            return;
        due.assign(std::make_move_iterator(held), std::make_move_iterator(mHeldFailures.end()));
        mHeldFailures.erase(held, mHeldFailures.end());
    }
    for (sHeldFailure& failure : due)
        if (HeldFailureWanted(failure.mCommand))
            RetryHeldFailure(failure);
}

sParameterLinkingCommand cSystemBuilder::GetHead()
{
    cSyscallPollLocker dispatch;
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    return mHead ? mHead->mCommand : sParameterLinkingCommand();
}

std::vector<sParameterLinkingCommand> cSystemBuilder::GetQueuedCommands()
{
    cSyscallPollLocker dispatch;
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    std::vector<sParameterLinkingCommand> commands;
    for (const sCommandNode* node = mHead; node; node = node->mNext)
        commands.push_back(node->mCommand);
    return commands;
}

void cSystemBuilder::EntrypointMessage(cTBNetMessage& message)
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    cSeekObject::EntrypointMessage(message);
}

// Syscall thread, under the dispatch lock (the tick walk): the list mutex
// comes after it.
void cSystemBuilder::ActionTick()
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    // A large burst worked off: what its commands took goes back to the
    // system once the registry's queue has drained as well.
    if (!mHead && mQueuedHighWater >= TRIM_AFTER_COMMANDS && gRegistryRouter) {
        mQueuedHighWater = 0;
        gRegistryRouter->ReturnFreedMemoryWhenDrained();
    }
    RetryHeldFailuresWhenQuiet();
    if (!mRetryPending)
        return;
    mRetryPending = false;
    if (!mHead)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - mLastReminder >= mReminderInterval) {
        mLastReminder = now;
        TRACE_ERR("System builder still waiting: mSourcePath = %s, mDestinationPath = %s",
                  mHead->mCommand.mSourcePath, mHead->mCommand.mDestinationPath);
    }
    ProcessEvent(EVENT_NOT_FOUND, mRetryConnectionId, mRetryHandle);
}

bool cSystemBuilder::IsWaitingForEnd()
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    return mRetryPending;
}

void cSystemBuilder::SetReminderInterval(std::chrono::milliseconds interval)
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    mReminderInterval = interval;
}

void cSystemBuilder::ClearObjectCache(UWORD connectionId)
{
    cSeekObject::ClearObjectCache(connectionId);
    if (mRemoteHandleCache)
        mRemoteHandleCache->ClearObjectCache(connectionId);
}

void cSystemBuilder::ForgetCachedObjects(UWORD connectionId)
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    ClearObjectCache(connectionId);
}

bool cSystemBuilder::TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle)
{
    if (strchr(path, '/'))
        return mRemoteHandleCache ? mRemoteHandleCache->TryCacheFind(path, connectionId, handle)
                                  : false;
    if (!cSeekObject::TryCacheFind(path, connectionId, handle))
        return false;
    // The cache is emptied only when a burst starts, and an object of this
    // process may end within one, another of its name taking its place (an
    // intermediate and its blocks rebuilt by a pair switch while the links
    // of the last were worked). A handle stands only while the object
    // registered under it still has that name; otherwise the name is looked
    // up afresh, so no link of the successor goes to the handle of the
    // object it replaced. Dispatch lock held (as every look-up).
    const cNetObject* object = gRegistryRouter ? gRegistryRouter->GetObject(handle) : nullptr;
    if (object && object->GetName() && strcmp(object->GetName(), path) == 0)
        return true;
    mCache->ForgetPath(path);
    return false;
}

void cSystemBuilder::AddObjectToCache(const char* path, UWORD connectionId, UWORD handle)
{
    if (connectionId != LOCAL_CONNECTION) {
        if (mRemoteHandleCache)
            mRemoteHandleCache->AddObjectToCache(path, connectionId, handle);
        return;
    }
    cSeekObject::AddObjectToCache(path, connectionId, handle);
}

void cSystemBuilder::EnterBusy()
{
    mBusy = true;
}

void cSystemBuilder::ExitBusy()
{
    mBusy = false;
}

bool cSystemBuilder::IsBusy()
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    return mBusy;
}

ULONG cSystemBuilder::GetNumberOfQueuedCommands()
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    return mQueued;
}

ULONG cSystemBuilder::GetNumberOfRequestedLinks()
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    return mRequested;
}

ULONG cSystemBuilder::GetNumberOfMadeLinks()
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    return mMade;
}

UINT cSystemBuilder::GetState()
{
    std::lock_guard<std::recursive_mutex> guard(mListMutex);
    return mState;
}

void cSystemBuilder::TraceState()
{
    std::unique_lock<std::recursive_mutex> lock(mListMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        TRACE_ERR("System builder is working its list; state not shown");
        return;
    }
    if (mBusy) {
        TRACE_ERR("SysBuild is busy. Current link is:");
        ReportCurrentLinkAsAnError();
    }
    TRACE_ERR("SysBuild LinkPerformance:-  Requested: %lu   Made: %lu   Queued: %lu",
              static_cast<unsigned long>(mRequested), static_cast<unsigned long>(mMade),
              static_cast<unsigned long>(mQueued));
}

void TraceAndDropUnmadeLink(sParameterLinkingCommand* command)
{
    if (!command)
        return;
    TRACE_ERR("%s \"%s\" to \"%s\" not made: an end is absent",
              command->mRemove ? "Unlink" : "Link", command->mSourcePath, command->mDestinationPath);
}

namespace {
void JudgeLinkFailure(const sParameterLinkingCommand& failed, const tLinkFailedCallback& tell, ULONG informsAtQueue,
                      bool pendingAtQueue, std::optional<ULONG> firstHeldTick)
{
    sParameterLinkingCommand command = failed;
    command.mLinkFailedCallback = nullptr;
    const sStructureObject object = StructureObjectOfPath(FailedEnd(command));
    // A removal whose end is gone has nothing left to remove.
    if (!object.mStructural || command.mRemove) {
        tell(&command);
        return;
    }
    // Judged now only when the structure the link was queued for is the
    // one told, and no later one is on its way.
    const bool quiet = !pendingAtQueue && !StructureRunPending()
                       && gStructureInforms.load(std::memory_order_acquire) == informsAtQueue;
    if (quiet) {
        if (object.mExpected)
            tell(&command);
        else
            TRACE("Link of %s to %s not made: the unit's structure has no such object now", command.mSourcePath,
                  command.mDestinationPath);
        return;
    }
    if (gSystemBuilder)
        gSystemBuilder->HoldLinkFailure(command, tell, firstHeldTick);
    else
        tell(&command);
}

tLinkFailedCallback JudgedLinkFailed(tLinkFailedCallback tell, std::optional<ULONG> firstHeldTick)
{
    if (!tell)
        return tLinkFailedCallback();
    // What the structure was when the link was queued: the told structure
    // it was queued for, or a run not told yet.
    const bool pending = StructureRunPending();
    const ULONG informs = gStructureInforms.load(std::memory_order_acquire);
    return [informs, pending, firstHeldTick, tell = std::move(tell)](sParameterLinkingCommand* command) {
        if (command)
            JudgeLinkFailure(*command, tell, informs, pending, firstHeldTick);
    };
}

// The words for a unit object: the structure owner's, else its name
// without the unit's host and the "- Intermediate" of the unit's own
// naming.
std::string WordsForObject(const char* path)
{
    sStructureObject object = StructureObjectOfPath(path);
    if (!object.mWords.empty())
        return object.mWords;
    const char* slash = std::strchr(path, '/');
    std::string name(slash ? slash + 1 : path);
    static const std::string INTERMEDIATE = " - Intermediate";
    if (name.size() > INTERMEDIATE.size()
        && name.compare(name.size() - INTERMEDIATE.size(), INTERMEDIATE.size(), INTERMEDIATE) == 0)
        name.erase(name.size() - INTERMEDIATE.size());
    return "\"" + name + "\"";
}
} // namespace

void TellLinkNotConnected(sParameterLinkingCommand* command)
{
    if (!command)
        return;
    TRACE("%s of %s parameter %d to %s parameter %d not made: an end is absent", command->mRemove ? "Unlink" : "Link",
          command->mSourcePath, int(command->mSourceParameter), command->mDestinationPath,
          int(command->mDestinationParameter));
    if (command->mRemove)
        return;
    TRACE_ERR("%s is not connected to the unit: what is shown for it may not be what the unit has",
              WordsForObject(FailedEnd(*command)).c_str());
}

void SetStructureObjectOfPath(tStructureObjectOfPath objectOfPath)
{
    gObjectOfPath.store(objectOfPath, std::memory_order_release);
}

sStructureObject StructureObjectOfPath(const char* path)
{
    return ObjectOfPath(path);
}

void NoteStructureInform()
{
    gStructureInforms.fetch_add(1, std::memory_order_acq_rel);
}

ULONG StructureInformsArrived()
{
    return gStructureInforms.load(std::memory_order_acquire);
}

void NoteStructureTold(ULONG informs)
{
    gStructureInformsTold.fetch_add(informs, std::memory_order_acq_rel);
}

bool StructureRunPending()
{
    return gStructureInforms.load(std::memory_order_acquire)
           != gStructureInformsTold.load(std::memory_order_acquire);
}

tLinkFailedCallback StructureAwareLinkFailed(tLinkFailedCallback tell)
{
    return JudgedLinkFailed(std::move(tell), std::nullopt);
}

tLinkFailedCallback LinkFailedOption(bool drop)
{
    if (!drop)
        return tLinkFailedCallback();
    return StructureAwareLinkFailed(&TellLinkNotConnected);
}

bool QueueParameterLink(const char* sourcePath, UWORD sourceParameter, const char* destinationPath,
                        UWORD destinationParameter, bool sync, bool remove, bool bidirect,
                        const tLinkFailedCallback& linkFailed, bool queuedByAnEnd)
{
    if (!sourcePath || !destinationPath)
        return false;
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder: link of \"%s\" to \"%s\" not queued", sourcePath,
                  destinationPath);
        return false;
    }
    sParameterLinkingCommand command;
    if (!command.SetSourcePath(sourcePath) || !command.SetDestinationPath(destinationPath))
        return false;
    command.mSourceParameter = sourceParameter;
    command.mDestinationParameter = destinationParameter;
    command.mSync = sync;
    command.mRemove = remove;
    command.mQueuedByAnEnd = queuedByAnEnd;
    command.mLinkFailedCallback = linkFailed;
    gSystemBuilder->AddLinkCommandToList(command, bidirect);
    return true;
}

cSystemBuilder* CreateSystemBuilder(
    cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour behaviour)
{
    return new cSystemBuilder("TBNet System Builder", 0, 5, behaviour, nullptr);
}

void DeleteSystemBuilder(cSystemBuilder* builder)
{
    delete builder;
}

void TraceSystemBuilderState()
{
    if (gSystemBuilder)
        gSystemBuilder->TraceState();
}

void AbortSystemBuilderLinks()
{
    if (gSystemBuilder)
        gSystemBuilder->AbortAllLinksAndExitbusy();
}
