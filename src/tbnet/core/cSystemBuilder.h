#pragma once
// The process's one link maker, "TBNet System Builder" (gSystemBuilder).
// Any thread queues sParameterLinkingCommands; the builder works them
// strictly in queue order, one at a time: it finds the source object, then
// the destination object (each by path, locally or on a unit), then sends
// the subscription (6) or unsubscription (7) to the source, and with
// Bidirect the reverse one to the destination.
//
// An end that cannot be found is reported once per command and sought again
// on the next action tick until it exists (subscriptions), or the command is
// dropped (removals) or handed to its link-failed callback. A removal whose
// local source is gone is complete without a word: the source's inform list
// went with it. While the head waits so, a reminder naming both paths is
// traced every ten seconds; the tick does nothing else here. When a
// connection ends, commands at the head of the queue that name its unit are
// dropped, or the whole queue is aborted, as the connection-terminated
// behaviour says.
//
// The managed unit (SetUnitHost, SetUnitConnection): once its connection
// has ended, every command naming it, queued or still to come, is dropped
// without a trace and without a look-up, until the unit is named again.
// The end is one event, which the manager reports; a look-up of "host/..."
// would open a new connection to a unit that is gone. Only the end of the
// managed connection counts, known by its id: other connections to the
// same host may end while it lives.
//
// Locks: the dispatch lock, then the list mutex (recursive), then the
// connection table. AddLinkCommandToList takes both itself; replies arrive
// on the syscall thread under the dispatch lock.

#include "cConnectionTerminatedBehaviourDelegate.h"
#include "cSeekObject.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct sParameterLinkingCommand;
using tLinkFailedCallback = std::function<void(sParameterLinkingCommand*)>;

struct sParameterLinkingCommand {
    // Paths are shorter than this, NUL included.
    static constexpr int PATH_SIZE = cSeekObject::PATH_SIZE;

    UWORD mSourceParameter = 0;
    UWORD mDestinationParameter = 0;
    char mSourcePath[PATH_SIZE] = {};
    char mDestinationPath[PATH_SIZE] = {};
    bool mDataGram = false;
    bool mSync = false;
    bool mRemove = false;
    bool mBidirect = false;
    // Queued by one of its ends for itself (an intermediate's links to its
    // blocks): once an object it names ends (cSystemBuilder::
    // SupersedeLinksOf), the command is dropped without a word. A
    // same-named object made again queues links of its own.
    bool mQueuedByAnEnd = false;
    tLinkFailedCallback mLinkFailedCallback;
    // Set by the builder on its queued copy, for the link-failed callback:
    // its place in the queue (GetNumberOfRequestedLinks when it was
    // queued), and the end it did not find (ABSENT_NONE when it was
    // dropped for another cause, its connection's end say).
    enum eAbsentEnd : UBYTE { ABSENT_NONE = 0, ABSENT_SOURCE = 1, ABSENT_DESTINATION = 2 };
    ULONG mQueuedSerial = 0;
    UBYTE mAbsentEnd = ABSENT_NONE;

    // Copy path in; a path that does not fit is traced, the field left
    // empty and false returned.
    bool SetSourcePath(const char* path);
    bool SetDestinationPath(const char* path);
};

class cSystemBuilder : public cSeekObject
{
public:
    enum eSystemBuilderEvent { EVENT_FOUND = 0, EVENT_NOT_FOUND = 1, EVENT_WORK_HEAD = 2 };
    enum eState { STATE_IDLE = 0, STATE_SEEKING_SOURCE = 1, STATE_SEEKING_DESTINATION = 2 };

    struct sTerminatedConnection {
        char mHostName[64] = {};
    };

    cSystemBuilder(const char* name, UWORD numberOfParameters, UWORD cacheSize,
                   cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour behaviour,
                   cConnectionTerminatedBehaviourDelegate* delegate);
    ~cSystemBuilder() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    void ClearObjectCache(UWORD connectionId) override;
    bool TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle) override;
    void AddObjectToCache(const char* path, UWORD connectionId, UWORD handle) override;
    virtual void EnterBusy();
    virtual void ExitBusy();

    // Any thread. Bidirect of the queued copy is set from bidirect. A
    // command with a path of PATH_SIZE characters or more is traced and not
    // queued.
    void AddLinkCommandToList(const sParameterLinkingCommand& command, bool bidirect);
    void AbortAllLinksAndExitbusy();
    // Any thread, dispatch lock held: the object named name ends, so the
    // commands queued so far with mQueuedByAnEnd that name it are
    // superseded. Each is dropped quietly as it reaches the head, or when
    // the look-up under way for it answers, so it is never made to the
    // object that replaces it nor told as a failure. Commands leave in
    // queue order as before.
    void SupersedeLinksOf(const char* name);
    // List mutex held (a link-failed callback): the command, whose link
    // failed while the unit's structure changed, is made again by path
    // once the structure has been quiet for RETRY_AFTER_QUIET_TICKS ticks
    // (no inform of it arrived and no run of them is waiting to be told),
    // with tell as its link-failed callback judged as
    // StructureAwareLinkFailed says. Structure that never stays quiet
    // (another peer switching pairs without a pause) holds no failure for
    // ever: one held for TELL_HELD_AFTER_TICKS ticks, counted from its
    // first failure through every retry that failed again, is made again
    // at once, and if that fails too it is told (tell) when the structure
    // as last told has its absent end, traced otherwise; never held again,
    // so told once. Dropped without a word instead when it is no longer
    // wanted: a command of the same link (the same ends and parameters, a
    // link or an unlink) was queued after it, before the retry or behind
    // it; its unit's links ended; or an end of this process that the
    // structure does not make is gone (its owner). firstHeldTick: for a
    // held failure the builder made again, the builder's tick of its first
    // failure; none for a first failure.
    void HoldLinkFailure(const sParameterLinkingCommand& command, const tLinkFailedCallback& tell,
                         std::optional<ULONG> firstHeldTick = std::nullopt);
    // Failures held for a retry (any thread).
    ULONG GetNumberOfHeldLinkFailures();
    static constexpr int RETRY_AFTER_QUIET_TICKS = 10;
    // About three seconds.
    static constexpr int TELL_HELD_AFTER_TICKS = 150;
    void ReportCurrentLinkAsAnError();
    // A copy of the head command (a default one when the queue is empty).
    sParameterLinkingCommand GetHead();
    // Copies of every waiting command, head first.
    std::vector<sParameterLinkingCommand> GetQueuedCommands();

    // Any thread. The host (the first component of "host/object") of the
    // unit this process manages; null or empty for none. Naming it lets its
    // links be made again.
    void SetUnitHost(const char* host);
    // Any thread. The connection the managed unit was found on: its end
    // ends the unit's links. Forgotten when the unit is named again.
    void SetUnitConnection(UWORD connectionId);
    // Any thread. The managed unit's connection ends (the manager's own
    // disconnection, or the end the manager was told of): its commands are
    // dropped quietly from now on.
    void EndUnitLinks();
    bool UnitLinksEnded();

    void ProcessEvent(eSystemBuilderEvent event, UWORD connectionId, UWORD handle);
    void MakeLink();
    void RemoveLink();
    void ObjectNotFound(const char* path, UWORD connectionId, UWORD handle, bool giveUp);
    // False when the head named a terminated unit and was dropped.
    bool CheckParamHeadForTerminatedUnit(UWORD connectionId);

    // Any thread, dispatch lock held: an object on connectionId has ended,
    // so the handles looked up there may name objects that are gone; the
    // next link to such a path looks it up again.
    void ForgetCachedObjects(UWORD connectionId);

    bool IsBusy();
    ULONG GetNumberOfQueuedCommands();
    ULONG GetNumberOfRequestedLinks();
    ULONG GetNumberOfMadeLinks();
    UINT GetState();
    // Whether the head waits for the next tick to seek its end again.
    bool IsWaitingForEnd();
    // How often a waiting head is traced again; ten seconds unless a test
    // shortens it.
    void SetReminderInterval(std::chrono::milliseconds interval);
    const cObjectHandleCache* RemoteCache() const { return mRemoteHandleCache; }

    // The busy state, counters and head command for the pools-full report.
    // Never waits for the list mutex (its caller holds the buffer lock).
    void TraceState();

private:
    struct sCommandNode {
        // mCommand.mQueuedSerial is mRequested once it was queued: commands
        // queued before an end have a serial no higher than the one the end
        // noted.
        sParameterLinkingCommand mCommand;
        sCommandNode* mNext = nullptr;
    };
    struct sHeldFailure {
        sParameterLinkingCommand mCommand;
        tLinkFailedCallback mTell;
        std::string mKey;
        // mTicks when the link first failed.
        ULONG mFirstHeldTick = 0;
    };

    void SendLinkMessages(UWORD method, UWORD length, bool withFlags);
    // List mutex held: whether command names the managed unit whose
    // connection has ended.
    bool NamesEndedUnit(const sParameterLinkingCommand& command) const;
    // Takes the head off the queue (its callback called first when asked)
    // and counts it made; state back to idle. Does not start the next one.
    void DropHead(bool callCallback);
    // List mutex held: whether the head was queued by an end that has
    // ended since; if so it is dropped quietly (DropHead) and true returned.
    bool DropSupersededHead();
    // List mutex held: the queue emptied, so no end noted can supersede a
    // command any more, nor a command queued behind another.
    void QueueEmptied();
    // List mutex held, on each tick: the held failures go again once the
    // structure has been quiet long enough, each one held for its bound
    // at once.
    void RetryHeldFailuresWhenQuiet();
    // List mutex held: whether a held failure is still wanted (see
    // HoldLinkFailure); false, traced unless its unit's links ended, if not.
    bool HeldFailureWanted(const sParameterLinkingCommand& command);
    // List mutex held: failure queued again, to be judged as
    // StructureAwareLinkFailed says, its first failure's tick kept.
    void RetryHeldFailure(sHeldFailure& failure);
    void DeleteQueue();

    std::recursive_mutex mListMutex;
    UINT mState = STATE_IDLE;
    sCommandNode* mHead = nullptr;
    sCommandNode* mTail = nullptr;
    UWORD mSourceConnectionId = INVALID_CONNECTION;
    UWORD mSourceHandle = INVALID_HANDLE;
    UWORD mDestinationConnectionId = INVALID_CONNECTION;
    UWORD mDestinationHandle = INVALID_HANDLE;
    cConnectionTerminatedBehaviourDelegate::eConnectionTerminatedBehaviour mBehaviour;
    cConnectionTerminatedBehaviourDelegate* mDelegate;
    bool mReported = false;
    std::vector<sTerminatedConnection> mTerminatedConnections;
    sTerminatedConnection mUnitHost;
    UWORD mUnitConnectionId = INVALID_CONNECTION;
    bool mUnitLinksEnded = false;
    cObjectHandleCache* mRemoteHandleCache;
    // Commands queued and not yet made, dropped or aborted: a hub's leave
    // compares it with mRequested, so it must hold every command queued.
    ULONG mQueued = 0;
    bool mBusy = false;
    ULONG mRequested = 0;
    ULONG mMade = 0;
    // Most commands queued at once since the heap was last given back, and
    // the size of burst (about 3 MB of commands) after which an emptied
    // queue asks the registry to give it back.
    static constexpr ULONG TRIM_AFTER_COMMANDS = 10000;
    ULONG mQueuedHighWater = 0;
    // The head's end was not found: sought again on the next tick with the
    // connection id and handle of the not-found event.
    bool mRetryPending = false;
    UWORD mRetryConnectionId = INVALID_CONNECTION;
    UWORD mRetryHandle = INVALID_HANDLE;
    std::chrono::steady_clock::time_point mLastReminder;
    // Per object named by commands with mQueuedByAnEnd, mRequested when it
    // ended; emptied with the queue, so it holds at most the names ended
    // while one burst is worked.
    std::unordered_map<std::string, ULONG> mEndedLinkOwners;
    std::chrono::milliseconds mReminderInterval{10000};
    // Per link (ends and parameters, LinkKey), the serial of the last
    // command of it queued; emptied with the queue, so it holds at most the
    // links of one burst. A failed command with a later one of its link
    // behind it is no longer wanted.
    std::unordered_map<std::string, ULONG> mLastQueuedOfLink;
    // Failures waiting for the structure to be quiet, at most one per link
    // (a newer command of a link takes its failure off).
    std::vector<sHeldFailure> mHeldFailures;
    // The structure's informs and tellings when last looked at, and the
    // ticks since they last moved.
    ULONG mStructureEventsSeen = 0;
    int mQuietTicks = 0;
    // Ticks so far, the clock of the held failures' bound.
    ULONG mTicks = 0;
};

// The link-failed callback of a link whose end may legitimately be absent
// (an expander's or option card's object, a unit's object after its
// connection ended, a right half removed by pairing): the link is traced
// and dropped instead of holding up the links behind it. Captures nothing,
// so the command may outlive whoever queued it.
void TraceAndDropUnmadeLink(sParameterLinkingCommand* command);

// The told failure of a link whose end is absent, for links the user
// relies on: a row in the user's words naming what is not connected (what
// the structure's owner calls the absent end, else its name without the
// unit's host), with the link itself on the console. A removal whose end
// is gone leaves nothing behind, and goes to the console only.
void TellLinkNotConnected(sParameterLinkingCommand* command);

// The link-failed callback for a driver's links: TellLinkNotConnected
// when the driver drops failed links (cAudioDriver::SetDropFailedLinks),
// none otherwise, judged as StructureAwareLinkFailed says.
tLinkFailedCallback LinkFailedOption(bool drop);

// The unit's structure (its pairings and zones) as this process's manager
// knows it. Informs of it arrive on the syscall thread (NoteStructureInform,
// one per inform its mirror will take, changed or not); the mirror folds
// them and tells its owner once a run of them is over, and the owner then
// rebuilds what the structure changed; afterwards the mirror counts the
// informs it took in (NoteStructureTold). A run is pending while informs
// have arrived that are not told yet. Any thread.
void NoteStructureInform();
// Informs of the structure counted so far (NoteStructureInform).
ULONG StructureInformsArrived();
// GUI thread: the mirror told informs more of them (the run so far).
void NoteStructureTold(ULONG informs);
bool StructureRunPending();

// What the owner of the mirror says of an object path (any thread, so it
// answers from a copy of the structure it keeps for this): whether the
// unit's structure makes and ends the object (a pair's intermediates, a
// zone's mix channel blocks, ...), judged by the unit's own name forms;
// if so, whether the structure as last told has it; and what a user calls
// it ("Input 22 insert B"), empty when it has no name of its own for it.
struct sStructureObject {
    bool mStructural = false;
    bool mExpected = true;
    std::string mWords;
};
using tStructureObjectOfPath = sStructureObject (*)(const char* path);
// Until one is set, no object is the structure's.
void SetStructureObjectOfPath(tStructureObjectOfPath objectOfPath);
sStructureObject StructureObjectOfPath(const char* path);

// The callback tell wrapped for a link that may fail because the unit's
// structure changes under it: the unit ends and makes a pair's or a zone's
// objects, and the owner of a link may queue it for an object that a
// telling under way, or an inform not yet told, has already ended. A
// failed removal, and a failure whose absent end the structure does not
// make, are told at once (tell). One that the structure makes is judged
// at once when no inform
// of the structure arrived since the link was queued and none was
// pending then or now: told when the structure says the object should
// exist, traced on the console only when it says it should not. Any other
// is held by gSystemBuilder (HoldLinkFailure) and made again once the
// structure is quiet, judged so again, or once it has been held for a
// bound, told then if it fails again. tell gets a copy of the command,
// and may run later on the syscall thread: it must capture nothing that
// can go away.
tLinkFailedCallback StructureAwareLinkFailed(tLinkFailedCallback tell);

// Builds one command (DataGram false) and queues it with gSystemBuilder.
// False, traced, when there is no builder or a path does not fit.
// queuedByAnEnd: the command's mQueuedByAnEnd.
bool QueueParameterLink(const char* sourcePath, UWORD sourceParameter, const char* destinationPath,
                        UWORD destinationParameter, bool sync, bool remove, bool bidirect,
                        const tLinkFailedCallback& linkFailed = tLinkFailedCallback(),
                        bool queuedByAnEnd = false);
