#pragma once
// The engine of scenes: one scene loaded in memory (the current scene),
// object statuses captured into it (store) and sent back to their objects
// (recall), scene transfer, header edits and scene updates. All work on
// objects goes through one queue of object actions and one table-driven
// state machine; recalls that arrive while the machine is busy wait in a
// recall queue. The derived unit object supplies the object list, the
// scene buffers and the storage hooks.
//
// Scene numbers: 0-499 user scenes, 501 the transfer self-test target,
// 0xFFFB update base, 0xFFFC copy buffer, 0xFFFD undo, 0xFFFE current
// settings, 0xFFFF none.
//
// Parameters (0x1000 + n): 0 recall with undo, 1 power-up scene, 2 recall
// without undo, 3 recall complete, 4 header changed, 5 current scene, 6 last
// recall-without-undo scene, 7 queued action count (ULONG), 8 and 9 update
// scope, 10 update capability, 11 user scene recall starting.
//
// An upload is taken only once its scene is stored (the current settings:
// once handed to their recall); only then does the scene loaded in memory
// take it. From its start, the header request of its scene is refused to
// the connection that sends it until it is stored; when it is not (blocks
// dropped as malformed, a length it cannot have, storage refusing the
// file, an upload left unfinished) the next header request of that scene
// from that connection, which checks the upload, is refused too: the
// header still held can equal the one sent, and answering it would pass
// the upload off as stored. When storage refused the file, that refusal
// carries storage's cause as its text (UTF-8, no NUL, at most
// REFUSAL_CAUSE_LIMIT bytes) for the sender to tell; uploads storage
// refuses one after another (a restore into a folder that takes no file)
// are told as one row per cause for each run, logged only for the scenes
// whose cause did not reach the sender so. Later requests, and every
// other connection, read the scene as stored, which it still is. A later upload, store,
// paste or delete (or a removal of records that empties it) of that scene
// that is kept ends the refusals, as does the end of that connection or a
// restart (they are kept in memory only).
//
// The other requests that write a scene file are answered for what was
// written: a header edit (268, 269, 270), a recall filter write (272), a
// copy (265) or a paste (266) whose file storage refuses is answered
// M_REPLY_FAIL (270, 272, 265 and 266 are answered only then), leaves the
// scene in memory as it was and reports no header change. An add (256) is
// answered, and its header change reported, once the save that writes its
// scene ran (when the action queue empties, or when another scene is
// loaded); a removal (257) once its scenes were written, at the end of the
// request. A store (258) and a scene update answer M_REPLY_OK only when
// every scene they wrote was kept. A save storage refuses drops the scene
// from memory: the edits it held are gone, each request that made them is
// answered M_REPLY_FAIL, and what is asked of the scene next (a recall, a
// download, a copy, its header) reads what storage holds. A removal (257)
// that would empty a scene whose file cannot be removed leaves that scene
// whole, and the request is answered M_REPLY_FAIL; its other removals
// still apply, so sending it again is harmless. An embedded recall removal
// (267) is never answered: one not stored changes nothing.
//
// A scene whose file is damaged (storage cannot read it whole) reads as an
// empty scene that is no scene, whether or not it is the one loaded (the
// loaded copy is checked against its file when its header is asked for);
// every client is told (4 header changed) on the tick after a load first
// finds the damage: its header (260), download (261), object
// download (262), recall filters (271), copy (265) and every edit of it
// (256, 257, 267-270, 272) are refused, a recall of it sets nothing, and a
// paste from a damaged copy buffer is refused. What replaces the whole
// scene (a store, an upload, a paste into it, a delete) is taken.
//
// Only the unit's own objects are asked: an add (256) naming "host/name" is
// refused at once, and a recall skips such a record as it skips an object
// not found. Every wait on an object (its look-up, its answer to an action)
// ends after ANSWER_BOUND_TICKS ticks as a refusal does: a single add is
// answered M_REPLY_FAIL, the action is dropped and the queue goes on (a
// store or an update leaves that object out; a recall skips its record).
// An answer that comes after its wait ended is dropped, never taken for a
// later action's; while an object owes such answers, an action on it is
// taken as refused at once rather than waited for again, so that one
// silent object holds the queue for one bound, not one per action.
//
// One connection has at most MAX_QUEUED_ADDS single adds (256) queued;
// more are refused at once with M_REPLY_FAIL. The answers a request is
// owed later go to the connection it came on only while that connection
// lasts: its end drops them, and drops its single adds not yet begun
// (nobody is owed their answers; the store, update or recall it asked for
// goes on), so that nothing reaches whoever is given its id next.
//
// A recall waiting in the recall queue is announced as the current scene
// (4101) when it starts, not before. At most MAX_QUEUED_RECALLS wait: one
// that comes while the queue is full replaces the newest waiting one (the
// last recall asked for is the one whose settings stay), a recall of the
// current settings asked for by parameter too. Only the current settings'
// recall that ends their upload is never replaced. When a connection ends,
// its waiting recalls go but its newest, which a user who closed a manager
// after asking for it expects carried out.
//
// What peers and the unit's controllers ask after a recall is carried out
// after it: from the moment a recall is taken (at once or to wait) until it
// has set its objects, the registry sets aside a request that comes on a
// connection for an object the recall's preset names, or for a front end
// linked with one both ways, and for what a MIDI string the preset holds
// reaches (looked up when the recall is taken; every object a preset may
// hold, and what that waiting work names, when its records cannot be known
// then), what a controller posts for its user (a MIDI map's, a soft
// control's) and what comes for an object that acts on others, with what
// the same source or object is asked after such a request (cHoldPolicy).
// Reads, finds and requests to other objects are answered meanwhile. The
// recall has set its objects once what its statuses caused (a block's
// informs to its front ends, the settings of a MIDI string) is delivered
// too. Each is let go,
// ahead of what is queued and in the order it came, once every recall
// taken before it that it waits for has set its objects; before a store or
// the next recall starts, so that the store captures it and the next
// recall's settings come after it. Requests to this object are not held:
// it orders stores and recalls itself.
//
// A store (258) that comes while the machine works waits for the running
// store, update, recall or object action to end, and for every recall the
// unit took before it, so that it captures what they set; it goes ahead of
// the recalls asked for after it and of waiting single adds, so that no run
// of them refuses another client's store. So do a removal (257), the
// current settings' download (261 of 0xFFFE), the update scope, apply and
// cancel (278-281), and an add (256) that comes while a recall runs or the
// current settings are captured (an add behind a store or another add
// joins the action queue as ever): they wait in one list, in the order the
// unit took them, each carried out once the machine is idle and the
// recalls taken before it have run, and answered by its result. A request
// on a preset (259-272) that waiting or running work will write (a waiting
// request naming it, the running store into it, an add into it queued)
// waits behind that work too, so that nothing asked after a store is
// undone by it. A request that replaces or edits a preset's data (a
// delete, a paste into it, an embedded recall's removal, a recall filter
// write) waits likewise behind a recall of that preset taken before it,
// starting, running or waiting, so that the recall sets all it held. An
// upload (263, 264) is taken whatever waits: its blocks fill the upload
// scene only. Once it is complete, when a recall of its preset taken
// before is starting, running or waiting, or other work asked for before
// will write that preset, the whole upload is kept aside on the waiting
// list (a copy of it, at most MAX_STAGED_UPLOADS_PER_CONNECTION per
// connection and MAX_STAGED_UPLOADS in all; one over them is not stored,
// and its sender's header request says why) and stored in its turn, once
// that work has run; what is asked on the preset after it waits behind
// it, its sender's header request too. An upload kept aside is dropped
// when its sender's connection ends, as one left unfinished is. A waiting
// recall that a waiting request follows is never replaced: a recall that comes while the queue
// is full then waits behind the request, so the queue holds at most one
// recall more per waiting request. One store and one current settings'
// download per connection wait at most, its adds count against
// MAX_QUEUED_ADDS, and MAX_WAITING_PER_CONNECTION other requests of it
// wait; MAX_WAITING_REQUESTS wait in all. A request over a bound is
// refused with M_REPLY_FAIL whose payload says why as text (UTF-8, no
// NUL), as a refused header request does ("the unit is recalling preset
// 2; ..."): a peer that reads the method only sees a plain refusal. What
// waits when its connection ends is dropped, as its adds not begun are.
//
// The time one connection's single adds hold the queue waiting on objects
// that are not known to answer is bounded: ANSWER_BOUND_TICKS in any
// ADD_WAIT_WINDOW_TICKS. Once that is spent, the wait under way ends as a
// refusal and the connection's further adds naming such objects are refused
// at once until the window has passed. An object is known to answer when it
// is one a store captures (or whose records a store keeps), or once it
// answered a status request: an add naming it is served as on an idle unit
// whatever the connection added before, since it holds the queue no longer
// than its answer takes (and one that stops answering owes late answers, so
// is refused at once after one bound). A late answer from the object whose
// wait ended gives the budget back: that object is slow, not silent. The
// adds refused at once are told in one row with their count when their run
// ends: ADD_REFUSAL_RUN_QUIET_TICKS without another, the window passing,
// the budget given back, or the connection's end. A peer topping up its
// adds as each is refused would otherwise log tens of thousands of rows a
// second, each held by the logger until it is written.
//
// One upload runs at a time and belongs to its sender (connection and
// handle of its 263): only that sender's blocks are taken, and its own
// newer start replaces it. While it runs another sender's start and a
// transfer self-test (274) are refused with M_REPLY_FAIL, and another
// sender's blocks are dropped. The upload is abandoned (not stored) when
// its sender's connection ends, when no block of it came for
// UPLOAD_IDLE_TICKS, or when it is not complete UPLOAD_WHOLE_TICKS after
// its start; the next start is taken then. The current settings' upload
// changes what the clients read as the current scene only once complete.
//
// A scene update (280) needs a scope set first: without one it is refused
// with M_REPLY_FAIL and changes nothing.
//
// Threads: the syscall thread only (messages, find answers, ticks); other
// threads take the dispatch lock first.

#include "cSceneData.h"
#include "cSceneHeader.h"
#include "cSeekObject.h"

#include <bitset>
#include <deque>
#include <memory>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class cScene;
class cSceneStorageManagerBase;

struct sSceneObjectInfo {
    enum eAction : ULONG {
        ADD_OBJECT_TO_SCENE = 0,
        MANUAL_SCENE_UPDATE = 1,
        START_TRACKING = 2,
        AUTO_SCENE_UPDATE = 3,
        STOP_TRACKING = 4
    };
    UWORD replyHandle = INVALID_HANDLE;
    UWORD replyConnection = INVALID_CONNECTION;
    UWORD sceneNumber = 0xFFFF;
    char objectName[MAX_OBJECT_NAME_LENGTH + 1] = {};
    bool sendStatusOnUpdate = false;
    bool relativeUpdate = false;
    ULONG action = ADD_OBJECT_TO_SCENE;
    // Queued for every object by a store or an update, which answers its
    // requester once at the end (a single add answers itself).
    bool partOfBatch = false;
};

class cSceneManager : public cSeekObject
{
public:
    enum eEvent : ULONG {
        EVENT_REFUSED = 0,
        EVENT_ACCEPTED = 1,
        EVENT_ADD_OBJECT = 2,
        EVENT_REMOVE_OBJECTS = 3,
        EVENT_RECALL = 4,
        EVENT_CONTINUE = 5,
        NUMBER_OF_EVENTS = 6
    };
    enum eState : ULONG { STATE_IDLE = 0, STATE_FINDING = 1, STATE_WAITING = 2, STATE_RECALL_STARTING = 3,
                          STATE_RECALLING = 4, NUMBER_OF_STATES = 5 };
    enum eSceneUpdateMode : UBYTE { UPDATE_RELATIVE = 0, UPDATE_ABSOLUTE = 1, UPDATE_NONE = 2 };
    enum eSceneUpdateScope : UBYTE { SCOPE_MANUAL = 0, SCOPE_AUTOMATIC = 1, SCOPE_NONE = 2 };

    static constexpr UWORD NUMBER_OF_PARAMETERS = 12;
    // Ticks (20 ms each) an object's look-up or answer is waited for. A local
    // object answers while the message buffer passes its request, within
    // milliseconds; ticks count only as they are delivered, behind what the
    // buffer held, and none is posted while it is congested, so a loaded
    // machine stretches the bound rather than cutting a slow answer short.
    // Five seconds still leave a 2-core machine under load far more than any
    // answer needs, and keep one peer's silent object from holding every
    // other requester for longer than that.
    static constexpr int ANSWER_BOUND_TICKS = 250;
    // Ticks (60 s) the late answers an object owes are remembered after its
    // last wait ran out: long enough that a silent object costs the queue
    // one bound a minute at most, short enough that a handle given to
    // another object is served again.
    static constexpr ULONG LATE_ANSWERS_KEPT_TICKS = 3000;
    static constexpr UWORD NUMBER_OF_USER_SCENES = 500;
    static constexpr UWORD TRANSFER_TEST_SCENE = 501;
    static constexpr UWORD UPDATE_BASE_SCENE = 0xFFFB;
    static constexpr UWORD COPY_BUFFER_SCENE = 0xFFFC;
    static constexpr UWORD UNDO_SCENE = 0xFFFD;
    static constexpr UWORD CURRENT_SETTINGS_SCENE = 0xFFFE;
    static constexpr UWORD NO_SCENE = 0xFFFF;
    // 30 s in ticks of 20 ms without a block of the running upload: the
    // lost-communications limit, far more than a whole scene takes.
    static constexpr int UPLOAD_IDLE_TICKS = 1500;
    // 60 s in ticks of 20 ms from an upload's start to its last block. A
    // whole scene (at most about 427 KB in 15 messages) arrives in seconds;
    // without this bound, one block just inside the idle bound at a time
    // would hold the upload slot for months.
    static constexpr int UPLOAD_WHOLE_TICKS = 3000;
    // 1 s in ticks of 20 ms without another upload storage refused ends a
    // run of them, which is then told in one row. A restore sends its
    // uploads back to back, each answered in a few ticks.
    static constexpr ULONG UNSTORED_RUN_QUIET_TICKS = 50;
    // The longest cause a refused header request carries (bytes of text).
    static constexpr int REFUSAL_CAUSE_LIMIT = 200;
    // Single adds (256) one connection may have queued and not yet begun.
    // A client adds one object at a time and waits for its answer; a store
    // queues its objects itself and is not counted.
    static constexpr size_t MAX_QUEUED_ADDS = 16;
    // Recalls that may wait behind the running work. A user's recalls come
    // a few a second; a controller's program changes or a manager's keys
    // never need more than this in hand.
    static constexpr size_t MAX_QUEUED_RECALLS = 16;
    // Stores that may wait behind the running work (one per connection).
    static constexpr size_t MAX_WAITING_STORES = 32;
    // Requests of one connection other than stores, current settings'
    // downloads and adds that may wait behind the running work. A manager
    // asks a handful at a time (a removal, a preset's header or name, a
    // scene-update step) and waits for their answers.
    static constexpr size_t MAX_WAITING_PER_CONNECTION = 32;
    // Requests that may wait in all: each is a copy of its message (at most
    // 64 KB, most a few bytes).
    static constexpr size_t MAX_WAITING_REQUESTS = 256;
    // Complete uploads kept aside while the work on their preset asked for
    // before them runs (a recall of it, a store into it), per connection and
    // in all: each holds a copy of a whole scene (about 427 KB). A restore
    // has four presets in flight at most.
    static constexpr size_t MAX_STAGED_UPLOADS_PER_CONNECTION = 8;
    static constexpr size_t MAX_STAGED_UPLOADS = 16;
    // Ticks (60 s) over which one connection's add waits are summed.
    static constexpr ULONG ADD_WAIT_WINDOW_TICKS = 3000;
    // 1 s in ticks of 20 ms without another add refused at once ends a
    // connection's run of them, which is then told in one row.
    static constexpr ULONG ADD_REFUSAL_RUN_QUIET_TICKS = 50;

    // Requests.
    enum eMethod : UWORD {
        M_ADD_OBJECT = 256,
        M_REMOVE_OBJECTS = 257,
        M_STORE = 258,
        M_DELETE = 259,
        M_GET_HEADER = 260,
        M_DOWNLOAD_SCENE = 261,
        M_DOWNLOAD_OBJECT = 262,
        M_UPLOAD_START = 263,
        M_UPLOAD_BLOCK = 264,
        M_COPY = 265,
        M_PASTE = 266,
        M_REMOVE_EMBEDDED_RECALL = 267,
        M_SET_NAME = 268,
        M_SET_DESCRIPTION = 269,
        M_SET_LOCKED = 270,
        M_GET_RECALL_FILTERS = 271,
        M_SET_RECALL_FILTERS = 272,
        M_UNDO = 273,
        M_TRANSFER_TEST = 274,
        M_CONTINUE_RECALL = 275,
        M_UPDATE_RELATIVE = 276,
        M_UPDATE_ABSOLUTE = 277,
        M_SCOPE_MANUAL = 278,
        M_SCOPE_AUTOMATIC = 279,
        M_APPLY_UPDATE = 280,
        M_CANCEL_UPDATE = 281,
        M_FORGET_PREVIOUS = 282,
        // Sent to itself behind a recall's statuses; taken only from itself.
        M_RECALL_DELIVERED = 0x0FF0
    };
    // Parameters as methods.
    enum eParameter : UWORD {
        P_RECALL = PARAMETER_BASE + 0,
        P_POWERUP_SCENE = PARAMETER_BASE + 1,
        P_RECALL_NO_UNDO = PARAMETER_BASE + 2,
        P_RECALL_COMPLETE = PARAMETER_BASE + 3,
        P_HEADER_CHANGED = PARAMETER_BASE + 4,
        P_CURRENT_SCENE = PARAMETER_BASE + 5,
        P_LAST_NO_UNDO_SCENE = PARAMETER_BASE + 6,
        P_QUEUED_ACTIONS = PARAMETER_BASE + 7,
        P_UPDATE_SCOPE = PARAMETER_BASE + 8,
        P_UPDATE_SCOPE_2 = PARAMETER_BASE + 9,
        P_UPDATE_CAPABILITY = PARAMETER_BASE + 10,
        P_RECALL_STARTING = PARAMETER_BASE + 11
    };

    // The (next state, action) pairs, state by event.
    static const ULONG FSM[NUMBER_OF_STATES][NUMBER_OF_EVENTS][2];

    // current and upload: scenes owned by the derived object (they may not
    // be constructed yet; only their addresses are kept).
    cSceneManager(const char* name, cSceneStorageManagerBase* storage, cScene* current, cScene* upload,
                  UWORD cacheSize);
    ~cSceneManager() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod,
                         UWORD sourceMethod) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    // Counts the look-ups the handle cache answers and those it sends on.
    bool TryCacheFind(const char* path, UWORD& connectionId, UWORD& handle) override;

    void ProcessEvent(ULONG event, const cTBNetMessage* message);
    // undo: the recall of the undo scene, which leaves the last recalled
    // scene as it is.
    // connection: who asked (LOCAL_CONNECTION for the unit's own objects).
    // kept: never replaced in the recall queue (the current settings'
    // recall at the end of their upload).
    void SceneRecall(UWORD scene, bool undo = false, UWORD connection = LOCAL_CONNECTION, bool kept = false,
                     bool storeUndo = false);
    // A recall with undo: the settings are first stored into the undo
    // scene when the recall starts, at once or after waiting its turn (not
    // for a recall of the current settings).
    void StoreUndoAndRecall(UWORD scene, UWORD connection = LOCAL_CONNECTION);

    // Read-outs for tests and the unit root.
    ULONG GetState() const { return mState; }
    UWORD GetCurrentSceneNumber() const { return mCurrentSceneNumber; }
    UWORD GetLastRecalledScene() const { return mLastRecalledScene; }
    bool IsModified() const { return mModified; }
    bool IsUploading() const { return mUploading; }
    UBYTE GetUploadStep() const { return mUploadStep; }
    size_t GetQueuedActions() const { return mActionQueue.size(); }
    size_t GetQueuedRecalls() const { return mRecallQueue.size(); }
    // Requests waiting for the machine or for the work on their preset.
    size_t GetWaitingRequests() const { return mWaitingRequests.size(); }
    UBYTE GetUpdateMode() const { return mUpdateMode; }
    UBYTE GetUpdateScope() const { return mUpdateScope; }
    bool IsUpdateRunning() const { return mUpdateRunning; }
    bool IsIdle() const { return mState == STATE_IDLE; }
    // Recalls of the current settings started so far (an upload of them, or
    // the settings carried across a mixer configuration change).
    ULONG GetCurrentSettingsRecalls() const { return mCurrentSettingsRecalls; }
    // Recalls of any scene started so far (a queued recall counts when it
    // starts).
    ULONG GetRecallsStarted() const { return mRecallsStarted; }
    ULONG GetCachedFinds() const { return mCachedFinds; }
    ULONG GetRegistryFinds() const { return mRegistryFinds; }

    // The object names whose records a store keeps, in their order.
    static bool IsKeptOnStore(const char* name);
    static constexpr const char* EMBEDDED_RECALL_NAME = "Embedded Scene Recall";
    static constexpr const char* CUSTOM_MIDI_NAME = "Scene Custom MIDI";
    // In a list of objects a recall sets (AddObjectsNamed), in place of a
    // handle: a record holds a MIDI string, which reaches what the MIDI map
    // sets (WithWhatReaches). No object has it.
    static constexpr UWORD REACHES_WHAT_THE_MIDI_MAP_SETS = INVALID_HANDLE;

    // Record walking over scene data: true when a whole record starts at
    // offset (length word, a NUL-terminated name within it); name and
    // status are then set, next is the following record's offset.
    static bool ReadRecord(const cSceneData& data, ULONG offset, const char*& name, const UBYTE*& status,
                           ULONG& statusLength, ULONG& next);
    // Offset of the first record of name at or after offset, or -1.
    static long FindRecord(const cSceneData& data, const char* name, ULONG offset = 0);
    // Removes every record of name; true when any was removed.
    static bool RemoveRecords(cSceneData& data, const char* name);

protected:
    // ObjectsARecallSets for the stored scene (its file as it is now,
    // loaded aside); null when it is damaged or cannot be read aside.
    virtual std::shared_ptr<const std::vector<UWORD>> ObjectsOfStoredScene(UWORD scene)
    {
        (void)scene;
        return nullptr;
    }
    // Adds the handles of the objects of this unit that data's records
    // name, as a recall walk finds them, sorted and each once; for a MIDI
    // string record that holds a string, REACHES_WHAT_THE_MIDI_MAP_SETS.
    static void AddObjectsNamed(const cSceneData& data, std::vector<UWORD>& handles);
    // Supplied by the unit object.
    virtual void AddAllObjectsToSceneQueue(const sSceneObjectInfo& objectTemplate) = 0;
    virtual void SetRecallFilters() = 0;
    virtual void UpdatemScene(UWORD scene) = 0;
    // True when the scene was written.
    virtual bool SavemScene() = 0;
    virtual void ResetmScene() = 0;
    virtual void CopymSceneToUndoScene() = 0;
    virtual void CopymSceneToUpdateScene() = 0;
    // Storage's failure is not traced: the caller tells a run of them.
    virtual bool SavemUploadScene(UWORD scene) = 0;
    virtual bool DoPreRecallWork();
    virtual void ContinuePreRecallWork();
    virtual void RemoveEmbeddedSceneRecall(const cTBNetMessage& message);
    virtual void SceneDownload(const cTBNetMessage& message) = 0;
    // False, with the data empty, for a damaged scene.
    virtual bool DownloadSceneData(UWORD scene, cSceneData& data) = 0;
    virtual void SendCurrentSettings() = 0;
    // Header edits: true when the scene's file was written; the scene in
    // memory takes the edit only then.
    virtual bool SceneSetName(UWORD scene, const char* name) = 0;
    virtual bool SceneSetDescription(UWORD scene, const char* description) = 0;
    virtual bool SceneSetLocked(UWORD scene, bool locked) = 0;
    // Each answers the requester itself.
    virtual void CopyScene(const cTBNetMessage& message) = 0;
    virtual void PasteScene(const cTBNetMessage& message) = 0;
    virtual void ExtractSceneRecallFilters(const cTBNetMessage& message) = 0;
    virtual void StoreUpdateSceneBase() = 0;
    virtual void LogRecallScene(UWORD scene) = 0;
    // Called when the upload scene is complete, before it is saved; the
    // derived object copies it where it belongs.
    virtual void CopyUploadSceneToCurrentScene() = 0;
    // A complete upload kept aside until its turn: a copy of the upload
    // scene under id, written into scene (storage's failure not traced),
    // taken by the loaded scene, and dropped.
    virtual void StageUploadScene(ULONG id) = 0;
    virtual bool SaveStagedScene(ULONG id, UWORD scene) = 0;
    virtual void CopyStagedSceneToCurrentScene(ULONG id) = 0;
    virtual void DropStagedScene(ULONG id) = 0;
    // The names of every object a store of the current settings captures
    // under the present configuration.
    virtual std::vector<std::string> SceneObjectNames() { return {}; }
    // The configuration changed: the objects a store captures are listed
    // again when next needed.
    void ForgetSceneObjectNames() { mSceneObjectsListed = false; }

    // Helpers for the derived object.
    // What the machine works on, in words ("the unit is recalling preset
    // 2"), for a refusal's cause.
    std::string BusyCause() const;
    // Answers a refusal whose payload is why (text).
    void RefuseWithCause(const cTBNetMessage& message, const std::string& why);
    // The machine runs a recall, a store, an update or an action.
    bool MachineWorks() const
    {
        return mState != STATE_IDLE || mStoringAll || mUpdateRunning;
    }
    // Called first for every request. True when message must wait its
    // turn: then it was put on the waiting list, or refused with its cause
    // over a bound.
    bool WaitsItsTurn(const cTBNetMessage& message);
    void SendReply(UWORD connectionId, UWORD handle, UWORD method);
    void SendReply(UWORD connectionId, UWORD handle, UWORD method, const UBYTE* payload, ULONG length);
    void InformParameter(UWORD method, UWORD value);
    void InformHeaderChanged(UWORD scene);
    // Writes the loaded scene's edits where it lives (its file, or its
    // buffer in memory; the current settings go to the stored requester
    // only when sent is set) and clears the modified flag. The requests
    // whose edits these are hear the result; a file storage refused drops
    // the scene from memory. True when the edits were kept.
    bool SaveModifiedScene(bool sent);
    // The loaded scene's unsaved edits were written by other means (true)
    // or are replaced and gone (false): their requests hear it.
    void SettleUnsavedEdits(bool written);
    // A kept upload, store, paste or delete of the whole scene: its header
    // request is answered again.
    void SceneReplaced(UWORD scene);
    static bool IsMemoryScene(UWORD scene)
    {
        return scene == UPDATE_BASE_SCENE || scene == UNDO_SCENE || scene == CURRENT_SETTINGS_SCENE;
    }
    // The header of a scene: the loaded one, else from storage. False, with
    // the header empty, for a damaged scene.
    bool ReadHeader(UWORD scene, cSceneHeader& header);
    // True, traced and reported as a header change, when scene is a user
    // scene whose file is damaged: its recall is refused.
    bool RefuseDamagedRecall(UWORD scene);
    // scene's file is found damaged: when it is the loaded scene, idle and
    // unmodified, the copy in memory is dropped.
    void ForgetDamagedCopy(UWORD scene);
    // start: set the machine going when it is idle (false when the caller
    // goes on with the action queue itself).
    void StoreAllObjects(UWORD scene, bool start = true);
    bool IsStoredRequesterValid() const
    {
        return mStoredRequesterHandle != INVALID_HANDLE && mStoredRequesterConnection != INVALID_CONNECTION;
    }
    void ClearStoredRequester()
    {
        mStoredRequesterConnection = INVALID_CONNECTION;
        mStoredRequesterHandle = INVALID_HANDLE;
    }
    void ContinueRecallAfterPreRecallWork();
    // Ends a wait on an object that outlasted ANSWER_BOUND_TICKS, as a
    // refusal; called from ActionTick.
    void CheckAnswerBound();

    cSceneStorageManagerBase* mStorage;
    cScene* mCurrent;
    cScene* mUploadScene;
    ULONG mState = STATE_IDLE;
    UWORD mCurrentSceneNumber = NO_SCENE;
    bool mModified = false;
    // The loaded scene's file is damaged: it was loaded empty.
    bool mCurrentDamaged = false;
    UWORD mLastRecalledScene = NO_SCENE;
    UWORD mPreviousRecalledScene = NO_SCENE;
    UWORD mLastNoUndoScene = NO_SCENE;
    UWORD mStoredRequesterConnection = INVALID_CONNECTION;
    UWORD mStoredRequesterHandle = INVALID_HANDLE;
    bool mStoringAll = false;
    // The scene a store of all objects fills, and whether every scene the
    // running store or update wrote was kept.
    UWORD mBatchScene = NO_SCENE;
    bool mBatchSaved = true;
    // The loaded scene holds edits of the running store or update.
    bool mBatchEdits = false;
    // Scenes of the running store or update whose save storage refused: the
    // answers still to come for them are dropped, never added to the
    // stored scene that is loaded again.
    std::bitset<0x10000> mBatchFailed;
    bool mUpdateRunning = false;
    bool mRecallAnnounce = false;
    // The scene the last recall that ended had loaded, for its recall
    // complete (4099): a store waiting behind it loads another scene first.
    UWORD mCompletedRecall = NO_SCENE;
    // The id of the last upload kept aside.
    ULONG mStageIds = 0;
    ULONG mCurrentSettingsRecalls = 0;
    ULONG mRecallsStarted = 0;
    bool mPreRecallPending = false;
    ULONG mReadPosition = 0;
    char mSeekName[MAX_OBJECT_NAME_LENGTH + 1] = {};
    UWORD mFoundConnection = INVALID_CONNECTION;
    UWORD mFoundHandle = INVALID_HANDLE;
    // Ticks the current look-up or answer has been waited for.
    int mWaitTicks = 0;
    // Per object handle, the answers still owed to actions whose wait
    // ended: an object answers in order, so its next answers up to that
    // number are these. One entry per handle at most, each count saturating.
    // An entry is forgotten LATE_ANSWERS_KEPT_TICKS after the last wait it
    // counts ended: the object may have ended meanwhile, and its handle may
    // be another object's by then, which must not be refused for ever.
    struct sLateAnswers {
        UBYTE owed = 0;
        ULONG lastGivenUp = 0;
        // The connection whose single add was given up last: an object that
        // answers late is slow, not silent, and its wait is not held
        // against that connection's budget.
        UWORD addConnection = INVALID_CONNECTION;
    };
    std::map<UWORD, sLateAnswers> mLateAnswers;
    // Ticks since the manager started, for the late answers' expiry.
    ULONG mTicks = 0;
    UBYTE mUpdateMode = UPDATE_NONE;
    UBYTE mUpdateScope = SCOPE_NONE;
    UWORD mScopeConnection = INVALID_CONNECTION;
    UWORD mUploadTarget = NO_SCENE;
    UBYTE mUploadStep = 0;
    ULONG mUploadOffset = 0;
    bool mUploading = false;
    // The sender of the running upload, and the ticks since its last block.
    UWORD mUploadConnection = INVALID_CONNECTION;
    UWORD mUploadSource = INVALID_HANDLE;
    int mUploadIdleTicks = 0;
    // Ticks since the running upload's start.
    int mUploadTicks = 0;
    bool mLoopbackTest = false;
    // Per connection, the scenes whose last upload from it was not stored;
    // one bit for every scene number, so that no peer can make it grow
    // beyond 8 KB. An entry goes with its connection.
    std::map<UWORD, std::bitset<0x10000>> mUnstoredUploads;
    // Per connection, those of them that storage refused, and why (the
    // last cause storage gave): a refused header request of one of them
    // carries the cause. Bounded and dropped as above.
    struct sStorageRefusals {
        std::bitset<0x10000> mScenes;
        std::string mWhy;
    };
    std::map<UWORD, sStorageRefusals> mStorageRefusals;
    // Per connection, the run of uploads storage refused that is not told
    // yet, gathered by cause in the order the causes came, whatever order
    // the scenes came in. A run is told, one row per cause, when an upload
    // of that connection is stored, the connection ends, or
    // UNSTORED_RUN_QUIET_TICKS pass without another; at most one entry per
    // scene number. The scenes whose refused header request carried the
    // cause to the connection (a restore asks for each header right behind
    // its blocks) are the sender's to tell: their row goes to the console
    // only, so that the user reads the failure once, in the restoring
    // manager's words; the rest are logged.
    struct sUnstoredRun {
        std::vector<std::pair<std::string, std::vector<UWORD>>> mCauses;
        std::bitset<0x10000> mListed;
        std::bitset<0x10000> mPassedOn;
        ULONG mLastTick = 0;
    };
    std::map<UWORD, sUnstoredRun> mUnstoredRuns;
    void TellUnstoredRun(UWORD connection);
    // The run of deletes (259) storage refused that is not told yet: one
    // connection's, one cause's; told as the uploads' runs are, and when
    // another connection's or cause's is refused. A refused delete carries
    // its cause to its sender, who tells it: the row goes to the console.
    struct sUndeletedRun {
        UWORD mConnection = INVALID_CONNECTION;
        std::string mWhy;
        std::vector<UWORD> mScenes;
        ULONG mLastTick = 0;
    };
    sUndeletedRun mUndeletedRun;
    void TellUndeletedRun();
    // The run of upload starts refused to one sender (connection and
    // handle) while one other sender's upload runs, not told yet, and the
    // blocks of that sender dropped meanwhile (a refused upload's blocks
    // come all the same). A restore beside another client's upload meets
    // it for every preset: the run is told in one row when another
    // sender's start or another running upload's refusal comes, when that
    // sender's start is taken, its connection ends, or
    // UNSTORED_RUN_QUIET_TICKS pass without another; at most one entry per
    // scene number.
    struct sRefusedStartRun {
        UWORD mConnection = INVALID_CONNECTION;
        UWORD mSource = INVALID_HANDLE;
        UWORD mRunningConnection = INVALID_CONNECTION;
        UWORD mRunningSource = INVALID_HANDLE;
        std::vector<UWORD> mScenes;
        ULONG mBlocks = 0;
        ULONG mLastTick = 0;
    };
    sRefusedStartRun mRefusedStartRun;
    void TellRefusedStartRun();
    // A block from the sender of the refused run: counted in it.
    bool CountRefusedBlock(const cTBNetMessage& message);
    // The answers owed for the edits of the loaded (stored) scene that are
    // not written yet, and whether they changed its header. A save is made
    // at once when MAX_UNSAVED_ANSWERS wait, so that no peer can make the
    // list grow.
    struct sAnswer {
        UWORD mConnection;
        UWORD mHandle;
    };
    static constexpr size_t MAX_UNSAVED_ANSWERS = 256;
    std::vector<sAnswer> mUnsavedAnswers;
    bool mUnsavedHeaderChange = false;
    std::deque<sSceneObjectInfo> mActionQueue;
    // Every recall, waiting or not, takes the next order number when it is
    // taken; a waiting store notes the number of the last recall taken
    // before it, and starts only once no waiting recall has that number or
    // a lower one. mStoreUndo: the undo scene is stored just before the
    // recall starts, as for a recall that finds the machine idle.
    struct sQueuedRecall {
        UWORD mScene;
        bool mUndo;
        UWORD mConnection;
        ULONG mOrder;
        bool mKept;
        bool mStoreUndo;
    };
    std::deque<sQueuedRecall> mRecallQueue;
    ULONG mRecallOrder = 0;
    // The number of the recall starting or running now.
    ULONG mRunningRecall = 0;
    // A request that waits its turn: a copy of its message, and the order
    // number of the last recall taken before it.
    // mStaged: not a request but a complete upload kept aside (the id of
    // its copy), stored in its turn; mMessage is then a copy of its start.
    struct sWaitingRequest {
        cTBNetMessage mMessage;
        ULONG mAfterRecall;
        ULONG mStaged = 0;
    };
    std::deque<sWaitingRequest> mWaitingRequests;
    // A waiting request is being carried out: it does not wait again.
    bool mTakingWaiting = false;
    // Per connection, the ticks its single adds were waited on in the
    // window that started at windowStart, and the run of its adds refused
    // at once that is not told yet (how many, the first one's object, the
    // tick of the last). An entry goes with its connection, its run told.
    struct sAddWaits {
        ULONG spent = 0;
        ULONG windowStart = 0;
        ULONG refused = 0;
        ULONG lastRefused = 0;
        std::string firstRefused;
    };
    std::map<UWORD, sAddWaits> mAddWaits;
    // Tells connection's run of adds refused at once in one row and ends it.
    void TellAddRefusals(UWORD connection, sAddWaits& waits);
    // Tells connection's run, then drops its entry: its budget is whole.
    void ForgetAddWaits(UWORD connection);
    // Names of the objects known to answer a status request; only the
    // unit's own objects are ever added (listed, or answering under a name
    // the local registry found), so its size is the unit's.
    std::unordered_set<std::string> mAnsweringObjects;
    bool mSceneObjectsListed = false;
    std::vector<UWORD> mUpdateList;
    ULONG mAnnouncedActions = 0;
    ULONG mCachedFinds = 0;
    ULONG mRegistryFinds = 0;
    int mTickCounter = 0;
    cTBNetMessage mMessage;
    // Object downloads read a stored scene here.
    cSceneData mScratchData;

private:
    void ProcessOneEvent(ULONG event, const cTBNetMessage* message);
    // An event to run once the event under way has run (at once when none
    // runs); reply, when given, must stay as it is until then.
    void RaiseEvent(ULONG event, const cTBNetMessage* reply);
    // The head action's or the recalled record's object is one of the
    // unit's own and its handle cached: found at once (the event raised).
    bool FindFromCache(const char* name);
    // The awaited object's answer to the head action.
    void TakeAnswer(const cTBNetMessage& answer, bool raised);
    void RunAction(ULONG action, const cTBNetMessage* message);
    void Refuse(ULONG event, ULONG oldState, const cTBNetMessage* message);
    void SendHeadAction();
    // start: set the machine going when it is idle.
    void QueueAddObject(const cTBNetMessage& message, bool start = true);
    // False when a removal was refused (its scene's file stays).
    bool RemoveObjectsFromScenes(const cTBNetMessage& message);
    // True when data is one or more whole records, all of name.
    static bool HoldsOnlyRecordsOf(const cSceneData& data, const char* name);
    void CheckActionQueue();
    void CheckRecallQueue();
    // Carries out the waiting requests in turn while no recall taken before
    // the first still waits. start: the machine is idle and is set going by
    // what needs it; true then when the machine works afterwards (what was
    // carried out, or a recall it let run). Without start the call comes
    // between two actions of the queue, which goes on by itself: only a
    // store (when no store or update runs) or an add goes then, their
    // objects queued behind what is queued; true when a store started.
    bool StartWaitingStore(bool start);
    // The user scenes (0-499) message names, for the order of requests on
    // a preset.
    static std::vector<UWORD> ScenesNamed(const cTBNetMessage& message);
    // Work waiting or running will write scene.
    bool PresetWorkPending(UWORD scene) const;
    // A request of method replaces or edits the data a recall of its
    // scene walks (a delete, a paste, an embedded recall's removal, a
    // recall filter write).
    static bool ChangesPresetData(UWORD method);
    // A recall of scene is starting, running or waiting.
    bool RecallOfPending(UWORD scene) const;
    // Puts message on the waiting list, or refuses it with its cause when
    // a bound is reached.
    void PutWaiting(const cTBNetMessage& message);
    // A waiting recall has order or a lower one.
    bool RecallWaitsUpTo(ULONG order) const;
    // The head action is a single add whose connection has spent its wait
    // budget of the current window.
    bool HeadAddOverBudget();
    // Counts one tick waited on the head action; true when it is a single
    // add whose connection has now spent its budget.
    bool ChargeHeadAddWait();
    // name is an object a store captures or keeps, or one that answered a
    // status request.
    bool IsKnownToAnswer(const char* name);
    void StartRecall(UWORD scene, bool undo);
    // Starts the first waiting recall, its undo store first when it asked
    // for one.
    void StartQueuedRecall();
    // The next recall number, for a recall of scene; what peers and
    // controllers ask from now on of the objects it sets waits for it.
    ULONG TakeRecallTicket(UWORD scene);
    // The handles (sorted) of the objects a recall of scene may set: every
    // object of this unit its records name now (its recall filters left
    // aside, so that a filter changed before it runs is covered too), with
    // what reaches them and what they reach (WithWhatReaches). Where the
    // records cannot be known before it runs (not a user scene, its file
    // damaged, work waiting or running that writes it), every object a
    // preset may hold and what that work names.
    std::shared_ptr<const std::vector<UWORD>> ObjectsARecallSets(UWORD scene);
    // The objects any preset may hold: those a store captures or keeps,
    // and those that answered a status request. Sorted handles.
    const std::vector<UWORD>& ObjectsAPresetMayHold();
    // handles (sorted, each once) with the objects linked with each of them
    // both ways: a block's front ends, which forward a manager's edit to it
    // and which the block informs of what a recall sets. Where handles hold
    // REACHES_WHAT_THE_MIDI_MAP_SETS, every object a preset may hold (and
    // the MIDI map) joins them first.
    std::shared_ptr<const std::vector<UWORD>> WithWhatReaches(std::vector<UWORD> handles);
    // Adds what a store, add, paste or upload waiting or running for scene
    // names, beyond every object a preset may hold.
    void AddObjectsOfPendingWork(UWORD scene, std::vector<UWORD>& handles);
    // Lets go what peers asked after the recalls that have set their
    // objects by now: before a store or a recall starts, so that a store
    // captures it and a later recall comes after it.
    void LetHeldMessagesGo();
    // Tells the clients the scene whose recall starts now.
    void AnnounceRecall(UWORD scene, bool undo);
    void AddReplyToScene(const cTBNetMessage& reply);
    void SetFoundObjectStatus();
    void FindRecallRecord();
    // Posts M_RECALL_DELIVERED to itself, behind what is queued now.
    void PostRecallDelivered();
    void SkipRecallRecord();
    void DropHeadAction();
    void StartBatch();
    // Answers an add once its scene is written (a scene kept in memory
    // at once).
    void AnswerWhenSaved(const sSceneObjectInfo& action);

    void HandleRequest(cTBNetMessage& message);
    void HandleParameter(cTBNetMessage& message);
    void HeaderDownload(const cTBNetMessage& message);
    void ObjectDownload(const cTBNetMessage& message);
    void DeleteSceneRequest(const cTBNetMessage& message);
    void SetTextRequest(const cTBNetMessage& message, bool name);
    void UploadStart(const cTBNetMessage& message);
    // True when message comes from the sender of the running upload.
    bool IsUploadSender(const cTBNetMessage& message) const
    {
        return message.mConnectionId == mUploadConnection && message.mSource == mUploadSource;
    }
    void UploadBlock(const cTBNetMessage& message);
    void AbortUpload(const char* reason);
    void CompleteUpload();
    // Keeps the complete upload aside on the waiting list, or leaves it
    // not stored, with its cause, over a bound.
    void StageUpload(UWORD target, UWORD connection, UWORD source);
    // Writes the upload scene (staged 0) or the one kept aside into target
    // and tells the clients, or tells its sender's connection storage's
    // refusal.
    void StoreUpload(UWORD target, UWORD connection, ULONG staged);
    // An upload from connection into target is stored (the current
    // settings: handed to their recall): its header is answered again.
    void UploadTaken(UWORD target, UWORD connection);
    void TransferTest();

    void SetUpdateScope(const cTBNetMessage& message, bool automatic);
    void ApplySceneUpdate(const cTBNetMessage& message);
    void CancelSceneUpdate(UWORD connectionId, UWORD handle, bool fromRequest);
    void InformScope();
    void QueueForEveryObject(ULONG action, UWORD scene, UWORD replyConnection, UWORD replyHandle);
    // The status bytes of name in scene (loaded for the purpose).
    bool StatusFromScene(UWORD scene, const char* name, std::vector<UBYTE>& status);

    cTBNetMessage mActionMessage;
    // The recall walk has sent every status and waits for M_RECALL_DELIVERED.
    bool mAwaitingRecallDelivery = false;
    // The marker went round again behind what the recall's statuses caused
    // (a block's informs to its front ends, a MIDI string's bytes to the
    // MIDI map) this many times. A link goes one step a round; the bound
    // ends a recall whose objects inform each other in a ring.
    static constexpr int MAX_DELIVERY_ROUNDS = 32;
    int mDeliveryRounds = 0;
    // WithWhatReaches of the last few sets, while no object came or went and
    // no link between two objects of this process was made or ended: a
    // stream of recalls goes round a few presets, and each would walk the
    // links of every object its preset names.
    struct sReach {
        std::vector<UWORD> mNamed;
        std::shared_ptr<const std::vector<UWORD>> mReached;
        ULONG mRegistrations;
        unsigned long mLinkChanges;
    };
    static constexpr size_t REACHES_KEPT = 4;
    std::deque<sReach> mReaches;
    // ObjectsAPresetMayHold, while no object came or went.
    std::vector<UWORD> mPresetObjects;
    ULONG mPresetObjectsRegistrations = 0;
    size_t mPresetObjectsNames = 0;
    bool mPresetObjectsListed = false;
    // Events raised while another runs; answers taken while their request
    // was delivered, in turn (one is read while the next comes).
    int mEventDepth = 0;
    bool mEventRaised = false;
    ULONG mRaisedEvent = 0;
    const cTBNetMessage* mRaisedReply = nullptr;
    cTBNetMessage mDirectReplies[2];
    int mDirectReplySlot = 0;
};
