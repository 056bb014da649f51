/*
 * Keeps the GUI's list of presets in step with a unit's scene manager and carries the user's edits
 * back to it. A request machine sends one fetch or per-scene store at a time, stale headers first,
 * while edits, whole-scene stores, locks and recalls go out directly through senders of their own.
 * Answers are matched under mRequestMutex and reach the GUI thread through queued signals. A
 * refused edit has the scene's header fetched again, so that the row returns to the unit's value,
 * and a timer gives up overdue requests. Code that needs both locks takes the dispatch lock
 * (cSyscallPollLocker) before mRequestMutex. The machine starts only when the look-up of the last
 * unit object has been answered.
 */
#include "cSceneManagerBackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cGridSelectionTabsBackend.h"
#include "cRecallScopeEditors.h"
#include "cScenesArchiverRestorer.h"
#include "cSystemBuilder.h"
#include "routing/cGroupBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cGridSelectionFactory.h"
#include "shell/cSystemManager.h"

#include <QTimer>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace {
// Indexed by eUnitObject, and looked up in this order by FoundObject. The same texts go to the
// unit as object names in SendRequest and SendStoreObject, so a changed spelling or order affects
// the look-up, the addresses and the payloads together.
const char* const OBJECT_NAMES[] = {"Unit Scene Manager", "Scene Custom MIDI", "Playback Manager", "Custom IP Send"};
// The request machine's sender takes whichever of the two the sender of a
// header fetch given up does not hold (a name is free only once its object
// is unregistered).
const char* const FETCHES_NAMES[] = {"SM Scene Manager Fetches", "SM Scene Manager Fetches 2"};

// The name text of a header edit: the local 8-bit encoding, NUL-terminated.
QByteArray HeaderText(const QString& text)
{
    return text.toLocal8Bit();
}

// The recall-scope grids' view of the connection's channel backends.
class cManagerMixerState : public cRecallScopeMixerState
{
public:
    explicit cManagerMixerState(const cSystemManager& manager) : mManager(manager) {}
    int NumberOfZones() const override { return mManager.numberOfZones(); }
    bool IsInputStereoRHS(int input) const override
    {
        // A channel without a backend counts as not stereo here and gets an empty name below, so
        // the grids can ask about an index the connection does not have.
        const cInputChannelBackend* backend = mManager.inputChannelBackend(input);
        return backend && backend->IsStereoRHS();
    }
    bool IsZoneStereoRHS(int zone) const override
    {
        const cZoneChannelBackend* backend = mManager.zoneChannelBackend(zone);
        return backend && backend->IsStereoRHS();
    }
    QString InputName(int input) const override
    {
        const cInputChannelBackend* backend = mManager.inputChannelBackend(input);
        return backend ? backend->name() : QString();
    }
    QString ZoneName(int zone) const override
    {
        const cZoneChannelBackend* backend = mManager.zoneChannelBackend(zone);
        return backend ? backend->name() : QString();
    }
    QString GroupName(int group) const override
    {
        const cGroupBackend* backend = mManager.groupBackend(group);
        return backend ? backend->name() : QString();
    }

private:
    // Held by reference: gotRecallFilterSlot and ApplyAllFilters each build this view on the stack
    // for a single call.
    const cSystemManager& mManager;
};
} // namespace

// --------------------------------------------------------------- cSceneBackend

cSceneBackend::cSceneBackend(cSceneManagerBackend& backend, int sceneNumber, QObject* parent)
    : QObject(parent)
    , mBackend(backend)
    , mSceneNumber(sceneNumber)
{
}

// The row takes the new name before the unit has confirmed it. If the unit refuses,
// DirectRequestRefused has the header fetched again and Update puts the unit's name back.
void cSceneBackend::setNameFromUI(const QString& name)
{
    if (name == mName)
        return;
    // Set before NameChanged, because its listeners read the name back through NameOfRow.
    mName = name;
    mBackend.SetSceneName(UWORD(mSceneNumber), name);
    mBackend.NameChanged(mSceneNumber);
    emit nameChanged();
}

void cSceneBackend::setDescriptionFromUI(const QString& description)
{
    if (description == mDescription)
        return;
    mDescription = description;
    mBackend.SetSceneDescription(UWORD(mSceneNumber), description);
    emit descriptionChanged();
}

// Unlike the name and description, mLocked is left alone here: it changes only when a fetched
// header arrives through Update.
void cSceneBackend::setLockedFromUI(bool locked)
{
    mBackend.SetLocked(UWORD(mSceneNumber), locked);
}

void cSceneBackend::store()
{
    mBackend.SceneStoreAll(UWORD(mSceneNumber));
}

void cSceneBackend::recall()
{
    mBackend.Recall(UWORD(mSceneNumber));
}

void cSceneBackend::deleteScene()
{
    mBackend.DeleteScene(UWORD(mSceneNumber));
}

// Applies one fetched header to the row. Each property is compared first and signalled on a
// change, so a fetch that brings nothing new causes no notification; the lock is the exception
// when restore is set.
void cSceneBackend::Update(const QString& name, const QString& description, bool locked, bool hasData,
                           bool hasEmbeddedRecall, bool restore, bool damaged)
{
    // Worked out before the members are overwritten below, as the comparison would find no
    // difference afterwards.
    const bool labelChanged = name != mName || damaged != mDamaged;
    if (damaged != mDamaged) {
        mDamaged = damaged;
        emit damagedChanged();
    }
    if (name != mName) {
        mName = name;
        emit nameChanged();
    }
    // Sent once for both changes and after both fields are set, since sceneLabelForIndex builds
    // its text from the damaged flag and the name together.
    if (labelChanged)
        mBackend.NameChanged(mSceneNumber);
    if (description != mDescription) {
        mDescription = description;
        emit descriptionChanged();
    }
    // The lock box toggles itself when clicked, while the row keeps the
    // unit's value until the unit takes it: after a refusal only a
    // notification brings the box back. (A refused name or description
    // differs from the one the row took from the page, and comes back as
    // any change does.)
    if (locked != mLocked || restore) {
        mLocked = locked;
        emit lockedChanged();
    }
    if (hasData != mHasData) {
        mHasData = hasData;
        emit hasDataChanged();
    }
    if (hasEmbeddedRecall != mHasEmbeddedRecall) {
        mHasEmbeddedRecall = hasEmbeddedRecall;
        emit hasEmbeddedRecallChanged();
    }
}

// ----------------------------------------------------------- cSceneNameBackend

cSceneNameBackend::cSceneNameBackend(cSceneManagerBackend& backend, QObject* parent)
    : QObject(parent)
    , mBackend(backend)
{
}

// Indexes count from 0 and labels from 1: index 4 of a scene named Encore gives "5: Encore". An
// index outside the list, such as -1, gives just the number part, "0: ".
QString cSceneNameBackend::sceneLabelForIndex(int Index) const
{
    const QString label = QStringLiteral("%1: ").arg(Index + 1);
    if (Index < 0 || Index >= cSceneManagerBackend::NUMBER_OF_SCENES)
        return label;
    const cSceneBackend* row = mBackend.sceneBackends()->at(Index);
    if (row && row->damaged())
        return label + QLatin1String(cSceneBackend::DAMAGED_TEXT);
    return label + mBackend.NameOfRow(Index);
}

QString cSceneNameBackend::sceneNameForIndex(int Index) const
{
    // sceneHasData also checks the range, so NameOfRow is not reached with an index outside the
    // list.
    return mBackend.sceneHasData(Index) ? mBackend.NameOfRow(Index) : QString();
}

// ------------------------------------------------------------- request sender

// Sends requests to the unit's scene manager and hands its answers on by
// kind. The unit answers a delete or a header text at once, a store only
// once its capture is written, and a lock or a recall filter only when it
// refuses it: each of these kinds goes through a sender of its own, so that
// an answer is matched to a request of its own kind, and the request
// machine has one of its own. A machine sender whose header fetch was given
// up waits for that fetch's answer only (LATE_HEADER).
class cSceneManagerBackend::cRequestSender : public cNetObject
{
public:
    enum eKind { ANSWERED_AT_ONCE, STORES, LOCKS, FILTERS, MACHINE, LATE_HEADER };
    cRequestSender(const char* name, cSceneManagerBackend& backend, eKind kind)
        : cNetObject(name, 0, false, false)
        , mBackend(backend)
        , mKind(kind)
    {
    }
    ~cRequestSender() override { Unregister(); }
    // Sorts replies by the kind of this sender, as the reply itself is not asked which request it
    // belongs to. MACHINE and LATE_HEADER hand the message on whole, because their handlers need
    // its payload and check its origin themselves under mRequestMutex.
    void EntrypointMessage(cTBNetMessage& message) override
    {
        switch (message.mMethod) {
        case M_REPLY_OK:
        case M_REPLY_FAIL: {
            if (mKind == MACHINE) {
                mBackend.HandleReply(message);
                return;
            }
            if (mKind == LATE_HEADER) {
                mBackend.HandleLateHeader(message);
                return;
            }
            // A reply that does not come from the scene manager's address would otherwise take the
            // oldest waiting request off its queue and shift each later answer to the wrong one.
            const sObjectAddress& manager = mBackend.mObjects[SCENE_MANAGER];
            if (message.mConnectionId != manager.mConnection || message.mSource != manager.mHandle) {
                TRACE_ERR("%s: reply %d from handle %d on connection %d dropped", GetName(), int(message.mMethod),
                          int(message.mSource), int(message.mConnectionId));
                return;
            }
            const bool ok = message.mMethod == M_REPLY_OK;
            const QString cause = ok ? QString() : cScenesArchiverRestorer::CauseOf(message);
            switch (mKind) {
            case LOCKS: mBackend.LockRefused(cause); break;
            case STORES: mBackend.StoreAnswered(ok, cause); break;
            case FILTERS:
                // Sent to no scene the answer names: no row shows it.
                TRACE_ERR("%s: a recall filter was %s", GetName(),
                          message.mMethod == M_REPLY_OK ? "answered OK, which none awaits" : "refused");
                break;
            // Reached by ANSWERED_AT_ONCE alone, since MACHINE and LATE_HEADER have returned
            // above.
            default: mBackend.DirectRequestAnswered(ok, cause); break;
            }
            return;
        }
        default:
            cNetObject::EntrypointMessage(message);
            return;
        }
    }
    eKind Kind() const { return mKind; }
    // Dispatch lock held (the kind is read on the syscall thread).
    void SetKind(eKind kind) { mKind = kind; }
    // Writes the address into the caller's message, which is why SendDirect passes a copy. The
    // source is this sender's own handle, so the answer comes back to the sender of that kind.
    void Send(cTBNetMessage& message, UWORD connection, UWORD handle, UWORD method)
    {
        message.mConnectionId = connection;
        message.mDestination = handle;
        message.mSource = mHandle;
        message.mMethod = method;
        SyscallSendMessage(message);
    }

private:
    cSceneManagerBackend& mBackend;
    // Changes once at most in a sender's life: SetAsideHeaderSender turns a MACHINE sender into a
    // LATE_HEADER one.
    eKind mKind;
};

// -------------------------------------------------------- cSceneManagerBackend

cSceneManagerBackend::cSceneManagerBackend(cSystemManager& manager, int answerBoundMs)
    : QObject(nullptr)
    , cSeekObject("SM Scene Manager", NUMBER_OF_PARAMETERS, false, 0)
    , mManager(manager)
    , mAnswerBound(answerBoundMs)
{
    // Queued connections copy their arguments into an event, which needs these types registered by
    // name with Qt.
    qRegisterMetaType<QList<int>>("QList<int>");
    qRegisterMetaType<sSceneCustomBytes>("sSceneCustomBytes");
    // With no header current, the machine fetches the header of each scene in turn once it is
    // started, and so fills the list.
    for (bool& current : mHeaderCurrent)
        current = false;
    mSceneBackends = new QQmlObjectListModel<cSceneBackend>(this);
    QList<cSceneBackend*> rows;
    // Rows are appended in scene order, so a row's index in the model is its scene number; the
    // slots and the name functions index the model on that basis.
    for (int scene = 0; scene < NUMBER_OF_SCENES; ++scene)
        rows.append(new cSceneBackend(*this, scene, nullptr));
    mSceneBackends->append(rows);
    mEmbeddedRecall = new cEmbeddedRecallFormBackend(mManager, this);

    // Queued, because these signals are emitted from message handling, in part with mRequestMutex
    // held. A direct call would run row and page code on that thread, and a page that sent a
    // request in return would lock the same mutex twice.
    connect(this, &cSceneManagerBackend::UpdateSceneInternalSignal, this,
            &cSceneManagerBackend::UpdateSceneInternalSlot, Qt::QueuedConnection);
    connect(this, &cSceneManagerBackend::PowerUpSceneNumberInternalSignal, this,
            &cSceneManagerBackend::PowerUpSceneNumberInternalSlot, Qt::QueuedConnection);
    connect(this, &cSceneManagerBackend::LastRecalledSceneNumberInternalSignal, this,
            &cSceneManagerBackend::LastRecalledSceneNumberInternalSlot, Qt::QueuedConnection);
    mLastRecalledTimer.setSingleShot(true);
    mLastRecalledTimer.setInterval(LAST_RECALLED_INTERVAL_MS);
    connect(&mLastRecalledTimer, &QTimer::timeout, this, &cSceneManagerBackend::ShowLastRecalled);
    connect(this, &cSceneManagerBackend::gotRecallFilterSignal, this, &cSceneManagerBackend::gotRecallFilterSlot,
            Qt::QueuedConnection);
    connect(this, &cSceneManagerBackend::customMIDIReceivedSignal, this,
            &cSceneManagerBackend::customMIDIReceivedSlot, Qt::QueuedConnection);
    connect(this, &cSceneManagerBackend::playbackInfoReceivedSignal, this,
            &cSceneManagerBackend::playbackInfoReceivedSlot, Qt::QueuedConnection);
    connect(this, &cSceneManagerBackend::customIPReceivedSignal, this, &cSceneManagerBackend::customIPReceivedSlot,
            Qt::QueuedConnection);

    auto* overdue = new QTimer(this);
    // A quarter of the bound, kept between 1 and 1000 ms: a bound of 200 gives 50, one of 8000
    // gives 1000 rather than 2000, and one of 3 gives 1 rather than 0. A request is thus given up
    // roughly one interval after its deadline at the latest.
    overdue->setInterval(std::max(1, std::min(1000, answerBoundMs / 4)));
    connect(overdue, &QTimer::timeout, this, &cSceneManagerBackend::ExpireOverdueSlot);
    overdue->start();

    {
        cSyscallPollLocker lock;
        // The senders come before the look-up, because the last look-up answer starts the machine
        // and its first fetch needs mMachineRequests.
        MakeSenders();
        char path[cSystemManagerServices::PATH_SIZE] = {};
        mManager.SetConnectedUnitPath(path, OBJECT_NAMES[SCENE_MANAGER]);
        SeekObject(path);
        CreateAssignments();
    }
    mSceneNames = new cSceneNameBackend(*this, this);
}

cSceneManagerBackend::~cSceneManagerBackend()
{
    // Held over the unregistering, so that no message is being dispatched to this object or its
    // senders while they go.
    cSyscallPollLocker lock;
    Unregister();
    DeleteSenders();
    // Before the grids, which are children of this backend as well.
    delete mCombined.data();
}

// Ends the network side at once and leaves the QObjects to the event loop, so that a page still
// handling a signal of theirs does not lose them under its feet. The destructor runs DeleteSenders
// a second time, which does nothing to pointers already empty.
void cSceneManagerBackend::UnregisterAndDeleteLater()
{
    if (mEmbeddedRecall)
        mEmbeddedRecall->DeleteNetObjects();
    {
        // In a scope of its own, so the dispatch lock is free again before the GUI objects are
        // dealt with.
        cSyscallPollLocker lock;
        Unregister();
        DeleteSenders();
    }
    if (mCombined)
        mCombined->deleteLater();
    deleteLater();
}

void cSceneManagerBackend::MakeSenders()
{
    mRequests.reset(new cRequestSender("SM Scene Manager Requests", *this, cRequestSender::ANSWERED_AT_ONCE));
    mStoreRequests.reset(new cRequestSender("SM Scene Manager Store Requests", *this, cRequestSender::STORES));
    mLockRequests.reset(new cRequestSender("SM Scene Manager Lock Requests", *this, cRequestSender::LOCKS));
    mFilterRequests.reset(new cRequestSender("SM Scene Manager Filter Requests", *this, cRequestSender::FILTERS));
    mMachineRequests.reset(new cRequestSender(FETCHES_NAMES[0], *this, cRequestSender::MACHINE));
}

// Call with the dispatch lock held. The code that sends checks these pointers under the same lock,
// so after this a late click finds them null and sends nothing.
void cSceneManagerBackend::DeleteSenders()
{
    mRequests.reset();
    mStoreRequests.reset();
    mLockRequests.reset();
    mFilterRequests.reset();
    mMachineRequests.reset();
    mLateHeaderRequests.reset();
}

// Gives up a sender that still owes an answer and puts a new object of the same name and kind in
// its place, so that the request given up and the next one do not share a net object. Call with
// the dispatch lock held.
void cSceneManagerBackend::ReplaceSender(std::unique_ptr<cRequestSender>& sender)
{
    if (!sender)
        return;
    // The name is free again only once the old object is unregistered.
    const std::string name = sender->GetName();
    const cRequestSender::eKind kind = sender->Kind();
    // Two steps are needed: reset(new ...) alone would construct the new object while the old one
    // still held the name. The name was copied into a string because GetName's text belongs to the
    // object destroyed here.
    sender.reset();
    sender.reset(new cRequestSender(name.c_str(), *this, kind));
}

// Links three parameters of the unit's scene manager to methods of this object, which then arrive
// in EntrypointMessage as HEADER_CHANGED, POWER_UP_SCENE and LAST_RECALLED. Without a system
// builder no link is made and the list would hear of no change.
void cSceneManagerBackend::CreateAssignments()
{
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder to link %s", GetName());
        return;
    }
    char unitPath[cSystemManagerServices::PATH_SIZE] = {};
    mManager.SetConnectedUnitPath(unitPath, OBJECT_NAMES[SCENE_MANAGER]);
    sParameterLinkingCommand command;
    if (!command.SetSourcePath(unitPath) || !command.SetDestinationPath(GetName()))
        return;
    // Only the power-up scene is linked both ways, as setPowerUpSceneNumber also sends it from
    // this side; the other two are just received.
    const struct {
        UWORD mSource;
        UWORD mDestination;
        bool mSync;
        bool mBidirect;
    } links[] = {{0x1004, HEADER_CHANGED, false, false},
                 {0x1001, POWER_UP_SCENE, true, true},
                 {0x1005, LAST_RECALLED, true, false}};
    // One command serves all three links: the paths stay as set above and only the parameters and
    // the sync flag change.
    for (const auto& link : links) {
        command.mSourceParameter = link.mSource;
        command.mDestinationParameter = link.mDestination;
        command.mSync = link.mSync;
        gSystemBuilder->AddLinkCommandToList(command, link.mBidirect);
    }
}

// Takes the answers of a look-up that goes one object at a time. The answer is assigned by order
// and not by path: with only mObjects[0] found, this one belongs to index 1, the "Scene Custom
// MIDI" object. Once all are found, a further call changes nothing.
void cSceneManagerBackend::FoundObject(const char* path, UWORD connectionId, UWORD handle)
{
    int index = NUMBER_OF_OBJECTS;
    for (int i = 0; i < NUMBER_OF_OBJECTS; ++i)
        if (!mObjects[i].mFound) {
            index = i;
            break;
        }
    if (index == NUMBER_OF_OBJECTS)
        return;
    // An object that is not there is still marked as found, with its invalid address, so the
    // look-up goes on to the next. SendToObject later refuses to send to such an address, except
    // for the scene manager itself.
    if (connectionId == INVALID_CONNECTION || handle == INVALID_HANDLE)
        TRACE_ERR("%s: %s not found", GetName(), path);
    {
        // Released before the next SeekObject: the mutex guards the addresses and the machine, not
        // the look-up.
        std::lock_guard<std::mutex> locker(mRequestMutex);
        mObjects[index].mConnection = connectionId;
        mObjects[index].mHandle = handle;
        mObjects[index].mFound = true;
    }
    if (index + 1 < NUMBER_OF_OBJECTS) {
        char next[cSystemManagerServices::PATH_SIZE] = {};
        mManager.SetConnectedUnitPath(next, OBJECT_NAMES[index + 1]);
        SeekObject(next);
        return;
    }
    // The last answer opens the machine. Requests made earlier are only marked as pending, and the
    // first of them can go from here.
    std::lock_guard<std::mutex> locker(mRequestMutex);
    mMachineStarted = true;
    UpdateActiveRequest();
}

// ---------------------------------------------------------- request machine

void cSceneManagerBackend::UpdateActiveRequest()
{
    // Call with mRequestMutex held. Starts the next request if none is active, and otherwise
    // leaves the marks for EndRequest, which calls here again. This makes one answer at a time
    // enough to know what it answers. The order below is the priority: headers, filter, the
    // fetches of the dialogs, then the stores.
    if (!mMachineStarted || mActiveRequest != NONE)
        return;
    // For the request started below, if any.
    mActiveDeadline = tClock::now() + mAnswerBound;
    // The lowest stale scene goes first. Its flag stays false until TakeAnswer or
    // ExpireOverdueSlot sets it, so a scene marked again later is simply found by this loop once
    // more.
    for (int scene = 0; scene < NUMBER_OF_SCENES; ++scene)
        if (!mHeaderCurrent[scene]) {
            mActiveRequest = HEADER_FETCH;
            mActiveScene = scene;
            mRequest.SetLength(2);
            mRequest.SetDataBufferUWORD(UWORD(scene), 0);
            SendToObject(SCENE_MANAGER, M_GET_HEADER, mRequest);
            return;
        }
    // Moves a pending request into the active fields and clears its mark. Each kind has one slot,
    // so a newer request of a kind that has not been sent yet replaces the older one instead of
    // queueing behind it.
    const auto take = [this](sPending& pending, eRequest kind) {
        if (!pending.mPending)
            return false;
        pending.mPending = false;
        mActiveRequest = kind;
        mActiveScene = pending.mScene;
        mActiveOK = pending.mOK;
        return true;
    };
    if (take(mFilterFetch, FILTER_FETCH)) {
        mRequest.SetLength(2);
        mRequest.SetDataBufferUWORD(UWORD(mActiveScene), 0);
        SendToObject(SCENE_MANAGER, M_GET_RECALL_FILTERS, mRequest);
        return;
    }
    if (take(mMIDIFetch, MIDI_FETCH))
        return SendRequest(M_DOWNLOAD_OBJECT, UWORD(mActiveScene), OBJECT_NAMES[CUSTOM_MIDI]);
    if (take(mIPFetch, IP_FETCH))
        return SendRequest(M_DOWNLOAD_OBJECT, UWORD(mActiveScene), OBJECT_NAMES[CUSTOM_IP]);
    if (take(mPlaybackFetch, PLAYBACK_FETCH))
        return SendRequest(M_DOWNLOAD_OBJECT, UWORD(mActiveScene), OBJECT_NAMES[PLAYBACK]);
    // A store takes two messages: the first gives the custom MIDI object its new content, the
    // second asks the scene manager to add that object to the scene. The order matters, as the add
    // names the object and carries none of its content. The answer that ends the request is the
    // scene manager's, since HandleReply drops replies from other addresses.
    if (take(mMIDIStore, MIDI_STORE)) {
        int length = mMIDIStoreBytes.size();
        if (length > MAX_STRING_BYTES) {
            TRACE_ERR("External control string too long (%d), truncating", length);
            length = MAX_STRING_BYTES;
        }
        // One length byte, then the bytes: a string of 3 bytes makes a message of 4. The length
        // was cut above, before it goes into that single byte.
        mRequest.SetLength(UWORD(1 + length));
        mRequest.SetDataBufferUBYTE(UBYTE(length), 0);
        for (int i = 0; i < length; ++i)
            mRequest.SetDataBufferUBYTE(UBYTE(mMIDIStoreBytes.at(i)), 1 + i);
        SendToObject(CUSTOM_MIDI, NON_PARAMETER_BASE, mRequest);
        return SendStoreObject(UWORD(mActiveScene), OBJECT_NAMES[CUSTOM_MIDI]);
    }
    // The same two steps as for the MIDI string, with the record packing itself into the message
    // from position 0.
    if (take(mIPStore, IP_STORE)) {
        mRequest.SetLength(UWORD(mIPStoreRecord.GetMessageLength()));
        int position = 0;
        mIPStoreRecord.PackMessage(mRequest, position);
        SendToObject(CUSTOM_IP, NON_PARAMETER_BASE, mRequest);
        return SendStoreObject(UWORD(mActiveScene), OBJECT_NAMES[CUSTOM_IP]);
    }
    if (take(mPlaybackStore, PLAYBACK_STORE)) {
        // UWORD track at offset 0 and UBYTE mode at offset 2, which makes 3 bytes.
        mRequest.SetLength(3);
        mRequest.SetDataBufferUWORD(UWORD(mPlaybackStoreTrack), 0);
        mRequest.SetDataBufferUBYTE(UBYTE(mPlaybackStoreMode), 2);
        SendToObject(PLAYBACK, P_PLAYBACK_SCENE_TRACK, mRequest);
        return SendStoreObject(UWORD(mActiveScene), OBJECT_NAMES[PLAYBACK]);
    }
}

// Call with mRequestMutex held. The next request may be sent before this returns, and it
// overwrites mActiveRequest, mActiveScene and mActiveOK, so whatever still needs them has to run
// first or keep a copy.
void cSceneManagerBackend::EndRequest()
{
    mActiveRequest = NONE;
    UpdateActiveRequest();
}

void cSceneManagerBackend::SendToObject(eUnitObject object, UWORD method, const cTBNetMessage& payload)
{
    // Callers that come from the GUI hold this lock already, so the code relies on the same thread
    // being able to take it again.
    cSyscallPollLocker lock;
    // Most callers build their payload in mRequest itself, and then there is nothing to copy.
    if (&payload != &mRequest)
        mRequest = payload;
    const sObjectAddress& address = mObjects[object];
    if (object != SCENE_MANAGER && (address.mConnection == INVALID_CONNECTION || address.mHandle == INVALID_HANDLE)) {
        TRACE_ERR("%s: %s not found, method %d not sent", GetName(), OBJECT_NAMES[object], int(method));
        return;
    }
    // Null once DeleteSenders has run.
    if (!mMachineRequests)
        return;
    mMachineRequests->Send(mRequest, address.mConnection, address.mHandle, method);
}

// Names an object by a counted text: UWORD scene, UBYTE length, then the characters without a
// terminator. "Custom IP Send" has 14 characters and makes a message of 3 + 14 = 17 bytes. Uses
// mRequest as its buffer, so call with mRequestMutex held.
void cSceneManagerBackend::SendRequest(UWORD method, UWORD scene, const char* objectName)
{
    const int n = int(std::strlen(objectName));
    mRequest.SetLength(UWORD(3 + n));
    mRequest.SetDataBufferUWORD(scene, 0);
    mRequest.SetDataBufferUBYTE(UBYTE(n), 2);
    std::memcpy(mRequest.GetDataBuffer() + 3, objectName, size_t(n));
    SendToObject(SCENE_MANAGER, method, mRequest);
}

// The add takes the name in another form than SendRequest does, terminated and not counted:
// "Custom IP Send" makes 2 + 14 + 1 + 2 = 19 bytes.
void cSceneManagerBackend::SendStoreObject(UWORD scene, const char* objectName)
{
    // UWORD scene, the name NUL-terminated, then two zero bytes.
    const int n = int(std::strlen(objectName));
    mRequest.SetLength(UWORD(2 + n + 1 + 2));
    // Clearing the whole message supplies the terminator and the two trailing zeros, which are not
    // written again below. It has to follow SetLength, which decides how much is cleared, and
    // precede the scene and name.
    std::memset(mRequest.GetDataBuffer(), 0, mRequest.GetLength());
    mRequest.SetDataBufferUWORD(scene, 0);
    std::memcpy(mRequest.GetDataBuffer() + 2, objectName, size_t(n));
    SendToObject(SCENE_MANAGER, M_ADD_OBJECT, mRequest);
}

// ----------------------------------------------------------- from the unit

void cSceneManagerBackend::EntrypointMessage(cTBNetMessage& message)
{
    // Handles what is addressed to this object itself: look-up replies and the three linked
    // parameters. Payload lengths are checked before they are read, and a message that is too
    // short is logged and dropped.
    switch (message.mMethod) {
    case M_REPLY_OK:
    case M_REPLY_FAIL:
        // While a look-up runs, a reply is its answer and belongs to the base class, which reports
        // it through FoundObject.
        if (IsSeeking()) {
            cSeekObject::EntrypointMessage(message);
            return;
        }
        // The requests go from the senders: nothing else is answered here.
        TRACE_ERR("%s: reply %d from handle %d on connection %d dropped", GetName(), int(message.mMethod),
                  int(message.mSource), int(message.mConnectionId));
        return;
    case HEADER_CHANGED: {
        if (!message.HasBytes(0, 2)) {
            TRACE_ERR("%s: header change of %d bytes dropped", GetName(), int(message.GetLength()));
            return;
        }
        const UWORD scene = message.GetDataBufferUWORD(0);
        // The number comes from the network and indexes the flag arrays below, so a scene outside
        // the list stops here.
        if (scene >= NUMBER_OF_SCENES)
            return;
        std::lock_guard<std::mutex> locker(mRequestMutex);
        mHeaderCurrent[scene] = false;
        // The fetch that follows reaches the unit after any edit sent so
        // far, so it tells whether that edit was taken; the row shows it in
        // any case, as after a refusal.
        if (mEditsAwaited.test(size_t(scene))) {
            mEditsAwaited.reset(size_t(scene));
            mRestoreRows.set(size_t(scene));
        }
        // The oldest lock of the scene was taken.
        for (auto lock = mLocksAwaited.begin(); lock != mLocksAwaited.end(); ++lock)
            if (lock->mScene == scene) {
                mLocksAwaited.erase(lock);
                break;
            }
        // Does nothing while another request is active; the stale mark is then picked up when that
        // request ends.
        UpdateActiveRequest();
        return;
    }
    case POWER_UP_SCENE: {
        if (!message.HasBytes(0, 2)) {
            TRACE_ERR("%s: power-up scene of %d bytes dropped", GetName(), int(message.GetLength()));
            return;
        }
        const UWORD scene = message.GetDataBufferUWORD(0);
        // The GUI side uses -1 for no power-up scene and the network side NO_SCENE;
        // setPowerUpSceneNumber makes the opposite conversion.
        emit PowerUpSceneNumberInternalSignal(scene == NO_SCENE ? -1 : int(scene));
        return;
    }
    case LAST_RECALLED: {
        if (!message.HasBytes(0, 2)) {
            TRACE_ERR("%s: last recalled scene of %d bytes dropped", GetName(), int(message.GetLength()));
            return;
        }
        const UWORD scene = message.GetDataBufferUWORD(0);
        if (scene < NUMBER_OF_SCENES) {
            // The unit made the recall.
            std::lock_guard<std::mutex> locker(mRequestMutex);
            // Clears the mark SendDirect set for the recall. If it stayed, a later damaged header
            // of this scene would be told to the user as a recall that did not happen.
            mRecallsAwaited.reset(scene);
        }
        emit LastRecalledSceneNumberInternalSignal(int(scene));
        return;
    }
    default:
        cSeekObject::EntrypointMessage(message);
        return;
    }
}

// Takes replies to the machine's sender. As a single request is active at a time, the origin check
// and mActiveRequest are enough to tell what was answered.
void cSceneManagerBackend::HandleReply(const cTBNetMessage& message)
{
    std::lock_guard<std::mutex> locker(mRequestMutex);
    const sObjectAddress& manager = mObjects[SCENE_MANAGER];
    if (message.mConnectionId != manager.mConnection || message.mSource != manager.mHandle) {
        TRACE_ERR("%s: reply %d from handle %d on connection %d dropped", GetName(), int(message.mMethod),
                  int(message.mSource), int(message.mConnectionId));
        return;
    }
    // Without this check a surplus reply would go through TakeAnswer with the fields of a request
    // already ended.
    if (mActiveRequest == NONE) {
        TRACE_ERR("%s: reply %d with no request dropped", GetName(), int(message.mMethod));
        return;
    }
    TakeAnswer(message.mMethod == M_REPLY_OK, message);
}

// Stores a header answer and passes it to the row. Shared by the normal fetch and the late one, so
// the scene is a parameter and the active request is not touched. Call with mRequestMutex held.
void cSceneManagerBackend::TakeHeader(int scene, bool ok, const cTBNetMessage& message)
{
    // Taken and cleared together, so that one refusal forces one notification of the lock box,
    // whether the header turns out readable or not.
    const bool restore = mRestoreRows.test(size_t(scene));
    mRestoreRows.reset(size_t(scene));
    // The length has to match exactly before anything is unpacked; a header of another size is
    // treated like a refusal, and the row shows as damaged.
    if (ok && message.GetLength() == cSceneHeader::MESSAGE_LENGTH && mHeaders[scene].UnpackTBNetMessage(message)) {
        const cSceneHeader& header = mHeaders[scene];
        emit UpdateSceneInternalSignal(scene, QString::fromUtf8(header.GetName()),
                                       QString::fromUtf8(header.GetDescription()), header.mLocked, header.mHasData,
                                       header.mHasEmbeddedRecall, restore, false);
        return;
    }
    // The unit cannot read the scene (its file is damaged): the row shows
    // that, and none of what it showed before. A refusal is logged by the
    // unit, once for the file; only a malformed answer is an error of this
    // end's own.
    if (ok)
        TRACE_ERR("%s: header of preset %d refused (%d bytes); shown as damaged", GetName(), scene + 1,
                  int(message.GetLength()));
    else
        TRACE("%s: header of preset %d refused; shown as damaged", GetName(), scene + 1);
    // Also clears whatever a failed unpacking may have left in the cached header.
    mHeaders[scene].Reset();
    emit UpdateSceneInternalSignal(scene, QString(), QString(), false, false, false, restore, true);
    if (mRecallsAwaited.test(size_t(scene))) {
        // A recall of it was sent and the unit reported none.
        mRecallsAwaited.reset(size_t(scene));
        mManager.ShowMainDialogLater(QStringLiteral("Preset %1 was not recalled").arg(scene + 1));
    }
}

// Takes the answer to a header fetch that was given up as overdue. The row kept its old content
// until now and is updated as if the answer had come in time.
void cSceneManagerBackend::HandleLateHeader(const cTBNetMessage& message)
{
    std::lock_guard<std::mutex> locker(mRequestMutex);
    const sObjectAddress& manager = mObjects[SCENE_MANAGER];
    if (message.mConnectionId != manager.mConnection || message.mSource != manager.mHandle || mLateHeaderAnswered) {
        TRACE_ERR("%s: late reply %d from handle %d on connection %d dropped", GetName(), int(message.mMethod),
                  int(message.mSource), int(message.mConnectionId));
        return;
    }
    // The sender sent that one fetch only: this is its answer. A header
    // change reported since has its own fetch queued, which comes after.
    mLateHeaderAnswered = true;
    TRACE_ERR("%s: late header of preset %d taken", GetName(), mLateHeaderScene + 1);
    TakeHeader(mLateHeaderScene, message.mMethod == M_REPLY_OK, message);
}

// Reports a failed store of a scene's track or external control and marks the header as stale. It
// reads the active fields, so it has to run before EndRequest, whose next request is then the
// fetch that restores the row.
void cSceneManagerBackend::SceneObjectNotStored(bool unanswered)
{
    const int preset = mActiveScene + 1;
    const bool track = mActiveRequest == PLAYBACK_STORE;
    // One dialog OK stores two objects (external control and custom IP):
    // it is logged and told once.
    if (mActiveOK != mToldOK) {
        mToldOK = mActiveOK;
        TRACE_ERR("%s: add of the %s of preset %d %s", GetName(), track ? "track" : "external control", preset,
                  unanswered ? "unanswered" : "refused");
        QString text;
        if (unanswered)
            text = track ? QStringLiteral("The unit did not answer storing the playback track of preset %1")
                         : QStringLiteral("The unit did not answer storing the external control of preset %1");
        else
            text = track ? QStringLiteral("The playback track of preset %1 was not stored")
                         : QStringLiteral("The external control of preset %1 was not stored");
        mManager.ShowMainDialogLater(text.arg(preset));
    }
    // The row shows the scene as the unit holds it (locked, or damaged).
    if (mActiveScene >= 0 && mActiveScene < NUMBER_OF_SCENES) {
        mHeaderCurrent[mActiveScene] = false;
        mRestoreRows.set(size_t(mActiveScene));
    }
}

// Tells the user why a dialog does not open. It reads mActiveRequest and mActiveScene, so it has
// to run before EndRequest.
void cSceneManagerBackend::FetchNotTaken(bool unreadable)
{
    const int preset = mActiveScene + 1;
    const bool track = mActiveRequest == PLAYBACK_FETCH;
    // An unreadable status has had its own trace, with the reason.
    if (!unreadable)
        TRACE_ERR("%s: fetch of the %s of preset %d unanswered", GetName(), track ? "track" : "external control",
                  preset);
    // The external control's dialog waits for both of its fetches: the
    // custom IP one still to go goes no more, unless a later click asked
    // for both again.
    if (mActiveRequest == MIDI_FETCH && !mMIDIFetch.mPending)
        mIPFetch.mPending = false;
    QString text;
    if (unreadable)
        text = track ? QStringLiteral("The playback track of preset %1 cannot be read by this manager")
                     : QStringLiteral("The external control of preset %1 cannot be read by this manager");
    else
        text = track ? QStringLiteral("The unit did not answer reading the playback track of preset %1")
                     : QStringLiteral("The unit did not answer reading the external control of preset %1");
    mManager.ShowMainDialogLater(text.arg(preset));
}

// Ends the active request according to its kind, for real answers as well as for those given up
// (ok false, unanswered true, empty message). Call with mRequestMutex held. In each branch
// EndRequest comes after the work that needs the active fields and before the signals, which carry
// values already copied out.
void cSceneManagerBackend::TakeAnswer(bool ok, const cTBNetMessage& message, bool unanswered)
{
    const int scene = mActiveScene;
    const bool dialogFetch =
        mActiveRequest == MIDI_FETCH || mActiveRequest == IP_FETCH || mActiveRequest == PLAYBACK_FETCH;
    if (unanswered && dialogFetch) {
        // The unit said nothing of what the scene holds: the dialog does
        // not open, so that its OK cannot store empty values over the
        // scene's own.
        FetchNotTaken(false);
        EndRequest();
        return;
    }
    switch (mActiveRequest) {
    case HEADER_FETCH: {
        // Set before EndRequest: while the flag is false, the machine would pick the same scene
        // again at once, and after a refusal would do so without end.
        mHeaderCurrent[scene] = true;
        TakeHeader(scene, ok, message);
        EndRequest();
        return;
    }
    case MIDI_STORE:
    case IP_STORE:
    case PLAYBACK_STORE:
        if (!ok)
            SceneObjectNotStored(unanswered);
        EndRequest();
        return;
    // A refused, unanswered or unreadable filter sends no signal, so the editor that
    // setSafesFiltersFromScene dropped is not built again.
    case FILTER_FETCH: {
        int offset = 0;
        // The length is compared before the filter is parsed, so a message of another size leaves
        // mWorkingFilter as it was.
        const bool read = ok && message.GetLength() == cUnitSceneSafesOrRecallFilter::GetMessageLength()
                          && mWorkingFilter.GetSceneSafesOrRecallFilterFromTBNetMessage(message, offset);
        if (ok && !read)
            TRACE_ERR("%s: recall filter of %d bytes refused", GetName(), int(message.GetLength()));
        EndRequest();
        if (read)
            emit gotRecallFilterSignal();
        return;
    }
    // A status this end cannot read (another version, or cut short) is
    // told as such and opens no dialog: the dialog would show what the last
    // preset held, and its OK would store that over this preset's own.
    case MIDI_FETCH: {
        QList<int> bytes;
        // A refusal counts as read with no bytes, which opens the dialog empty. It differs from
        // silence, which was sorted out above, and from a blob that cannot be parsed, which opens
        // nothing.
        const bool read = !ok || ReadCustomMIDIBlob(message, bytes);
        if (!read)
            FetchNotTaken(true);
        EndRequest();
        if (read)
            emit customMIDIReceivedSignal(sSceneCustomBytes(std::move(bytes)));
        return;
    }
    case IP_FETCH: {
        sCustomIPMessage record;
        const bool read = !ok || ReadCustomIPBlob(message, record);
        if (!read)
            FetchNotTaken(true);
        EndRequest();
        if (!read)
            return;
        QList<int> bytes;
        for (int i = 0; i < record.mLength; ++i)
            bytes << record.mBytes[i];
        // After a refusal the dialog gets an empty address, UDP and port 0, whatever the record
        // holds.
        emit customIPReceivedSignal(ok ? QString::fromLatin1(record.mAddress) : QString(),
                                    ok && record.mSendType == sCustomIPMessage::TCP, ok ? int(record.mPort) : 0,
                                    sSceneCustomBytes(std::move(bytes)));
        return;
    }
    case PLAYBACK_FETCH: {
        int track = 0;
        int mode = 0;
        // After a refusal the track and mode stay 0 and are passed on as such.
        const bool read = !ok || ReadPlaybackBlob(message, track, mode);
        if (!read)
            FetchNotTaken(true);
        EndRequest();
        if (read)
            emit playbackInfoReceivedSignal(track, mode);
        return;
    }
    default:
        EndRequest();
        return;
    }
}

// Layout: UBYTE version, UBYTE length, then the bytes. The blob 1, 3, 240, 126, 247 gives the list
// 240, 126, 247. The list is changed only after all checks have passed.
bool cSceneManagerBackend::ReadCustomMIDIBlob(const cTBNetMessage& blob, QList<int>& bytes)
{
    if (!blob.HasBytes(0, 2) || blob.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("GotCustomMIDIString - Mismatched version numbers: %d",
                  blob.HasBytes(0, 1) ? int(blob.GetDataBufferUBYTE(0)) : -1);
        return false;
    }
    const int length = blob.GetDataBufferUBYTE(1);
    // Tested before the blob's own size, so an excessive length is reported as such even when the
    // blob does hold that many bytes.
    if (length > 50) {
        TRACE_ERR("Length %d greater max allowed MIDI string length", length);
        return false;
    }
    // The length is the sender's claim; without this check the loop below could read past the end
    // of the message.
    if (!blob.HasBytes(2, length)) {
        TRACE_ERR("GotCustomMIDIString - length %d longer than its blob (%d bytes)", length, int(blob.GetLength()));
        return false;
    }
    bytes.clear();
    for (int i = 0; i < length; ++i)
        bytes << blob.GetDataBufferUBYTE(2 + i);
    return true;
}

bool cSceneManagerBackend::ReadCustomIPBlob(const cTBNetMessage& blob, sCustomIPMessage& record)
{
    if (!blob.HasBytes(0, 1) || blob.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("GotCustomIPMessage - Mismatched version numbers: %d",
                  blob.HasBytes(0, 1) ? int(blob.GetDataBufferUBYTE(0)) : -1);
        return false;
    }
    // Parsing starts after the version byte, and the record checks the rest itself.
    int position = 1;
    return record.FromMessage(blob, position);
}

bool cSceneManagerBackend::ReadPlaybackBlob(const cTBNetMessage& blob, int& track, int& mode)
{
    // Version 1: UBYTE version, UWORD track, UBYTE mode, UBYTE split mono.
    if (!blob.HasBytes(0, 5) || blob.GetDataBufferUBYTE(0) != 1) {
        TRACE_ERR("Playback status of %d bytes, version %d, refused", int(blob.GetLength()),
                  blob.HasBytes(0, 1) ? int(blob.GetDataBufferUBYTE(0)) : -1);
        return false;
    }
    track = blob.GetDataBufferUWORD(1);
    mode = blob.GetDataBufferUBYTE(3);
    return true;
}

// ----------------------------------------------------------- GUI thread

void cSceneManagerBackend::UpdateSceneInternalSlot(int SceneNumber, QString Name, QString Description, bool Locked,
                                                   bool HasData, bool HasEmbeddedRecall, bool Restore, bool Damaged)
{
    if (cSceneBackend* row = mSceneBackends->at(SceneNumber))
        row->Update(Name, Description, Locked, HasData, HasEmbeddedRecall, Restore, Damaged);
}

void cSceneManagerBackend::PowerUpSceneNumberInternalSlot(int SceneNumber)
{
    // A change made here has set mPowerUpScene already, so the same value coming back over the
    // two-way link ends here without a second signal.
    if (SceneNumber == mPowerUpScene)
        return;
    mPowerUpScene = SceneNumber;
    emit powerUpSceneNumberChanged();
}

// Limits how often the page is told during a quick run of recalls. With batching on, scenes 3, 4
// and 5 recalled within one interval show 3 at once and 5 when the timer ends; 4 is never shown.
void cSceneManagerBackend::LastRecalledSceneNumberInternalSlot(int SceneNumber)
{
    mLastRecalledTold = SceneNumber;
    // While the timer runs, the latest waits for its end.
    if (!mLastRecalledTimer.isActive())
        ShowLastRecalled();
}

void cSceneManagerBackend::ShowLastRecalled()
{
    if (mLastRecalledTold == mLastRecalled.load())
        return;
    mLastRecalled.store(mLastRecalledTold);
    emit lastRecalledSceneNumberSignal();
    // Restarted only after something was shown. A timeout that finds no newer scene returns above,
    // so the timer comes to rest and the next recall is shown at once.
    if (mBatchLastRecalled)
        mLastRecalledTimer.start();
}

void cSceneManagerBackend::SetBatching(bool batching)
{
    // Cleared before ShowLastRecalled is called below, which would otherwise start the timer
    // again. Stopping the timer early shows the scene it was holding back, so none is lost when
    // batching ends.
    mBatchLastRecalled = batching;
    if (!batching && mLastRecalledTimer.isActive()) {
        mLastRecalledTimer.stop();
        ShowLastRecalled();
    }
}

// Tells of the one scene at once, but collects the signal for the whole list: the first change
// starts the delay and later ones within it add nothing. Loading many headers thus does not
// rebuild every list of names for each row.
void cSceneManagerBackend::NameChanged(int scene)
{
    emit sceneNameChanged(scene);
    if (mNamesChangedPending)
        return;
    mNamesChangedPending = true;
    QTimer::singleShot(NAMES_COLLATION_MS, this, &cSceneManagerBackend::sceneNamesChangedCollationSlot);
}

void cSceneManagerBackend::sceneNamesChangedCollationSlot()
{
    // Cleared before the signal, so that a name changed by a listener starts a new delay instead
    // of being swallowed.
    mNamesChangedPending = false;
    emit sceneNamesChanged();
}

// The caller has to make sure that the scene is within the list; both callers in cSceneNameBackend
// do so.
QString cSceneManagerBackend::NameOfRow(int scene) const
{
    const cSceneBackend* row = mSceneBackends->at(scene);
    return row ? row->name() : QString();
}

bool cSceneManagerBackend::sceneHasData(int Index) const
{
    const cSceneBackend* row = Index >= 0 && Index < NUMBER_OF_SCENES ? mSceneBackends->at(Index) : nullptr;
    return row && row->hasData();
}

// Any negative number means none and becomes -1, so that two different negative values do not
// count as a change.
void cSceneManagerBackend::setPowerUpSceneNumber(int SceneNumber)
{
    if (SceneNumber < 0)
        SceneNumber = -1;
    if (SceneNumber == mPowerUpScene)
        return;
    {
        // Covers the new value and the message together, as mInformMessage is a shared buffer. The
        // signal to the page follows once the lock is free.
        cSyscallPollLocker lock;
        mPowerUpScene = SceneNumber;
        mInformMessage.SetLength(2);
        mInformMessage.SetDataBufferUWORD(SceneNumber < 0 ? NO_SCENE : UWORD(SceneNumber), 0);
        mInformMessage.mConnectionId = INVALID_CONNECTION;
        mInformMessage.mDestination = INVALID_HANDLE;
        mInformMessage.mSource = mHandle;
        mInformMessage.mMethod = POWER_UP_SCENE;
        InformOtherObjects(mInformMessage);
    }
    emit powerUpSceneNumberChanged();
}

// --------------------------------------------------------- direct requests

namespace {
cTBNetMessage SceneOnly(UWORD scene)
{
    cTBNetMessage message(2);
    message.SetDataBufferUWORD(scene, 0);
    return message;
}

// UWORD scene, the text, then a zero byte: the text "AB" makes 2 + 2 + 1 = 5 bytes. The size comes
// from the encoded bytes and not from the characters, which can be fewer.
cTBNetMessage SceneAndText(UWORD scene, const QString& text)
{
    const QByteArray bytes = HeaderText(text);
    cTBNetMessage message(UWORD(2 + bytes.size() + 1));
    message.SetDataBufferUWORD(scene, 0);
    std::memcpy(message.GetDataBuffer() + 2, bytes.constData(), size_t(bytes.size()));
    message.SetDataBufferUBYTE(0, 2 + bytes.size());
    return message;
}
} // namespace

// The way out for user actions that do not wait for the request machine. It notes the request
// where its answer will be looked for, then sends it. True means sent or, for a store, queued;
// false means that nothing was noted or sent.
bool cSceneManagerBackend::SendDirect(UWORD method, const cTBNetMessage& payload, bool needsValidScene, UWORD scene)
{
    cSyscallPollLocker lock;
    if (!ManagerAnswered() || !mRequests || !mStoreRequests || !mLockRequests) {
        TRACE_ERR("%s: scene manager not looked up yet, request %d not sent", GetName(), int(method));
        return false;
    }
    // Edits, locks and deletes use the scene as an index into the flags, so they must be in range.
    // Stores and recalls pass needsValidScene as false and leave the decision to the unit.
    if (needsValidScene && scene >= NUMBER_OF_SCENES) {
        TRACE_ERR("%s: request %d for preset %d not sent", GetName(), int(method), int(scene) + 1);
        return false;
    }
    const bool isLock = method == M_SET_LOCKED;
    if (method == M_STORE) {
        // One store at a time: the unit refuses a store at once while it
        // captures another, and that refusal could not be told from the
        // first store's answer. The next goes when the one before is
        // answered.
        {
            std::lock_guard<std::mutex> locker(mRequestMutex);
            mStoresAwaited.push_back({method, scene, false});
            // The queue holds the store in progress at its front. A size of 1 after adding means
            // that none was in progress; a larger one means that StoreAnswered or
            // ExpireOverdueSlot will send this store in its turn.
            if (mStoresAwaited.size() > 1)
                return true;
        }
        // Outside the mutex's scope, because SendStore locks it again and a std::mutex cannot be
        // taken twice by one thread.
        SendStore(scene);
        return true;
    }
    {
        // Marked before it goes: the answer may come back as soon as the
        // dispatch lock is free.
        std::lock_guard<std::mutex> locker(mRequestMutex);
        if (method == M_SET_NAME || method == M_SET_DESCRIPTION || isLock)
            mEditsAwaited.set(size_t(scene));
        // Byte 2 of a lock request is its on/off flag. It is kept so that a refusal can say
        // whether locking or unlocking failed.
        const sDirectRequest request{method, scene, isLock && payload.HasBytes(2, 1) && payload.GetDataBufferUBYTE(2)};
        if (isLock)
            mLocksAwaited.push_back(request);
        else if (method == M_DELETE || method == M_SET_NAME || method == M_SET_DESCRIPTION)
            mAnswersAwaited.push_back(request);
        else if (method == P_RECALL && scene < NUMBER_OF_SCENES)
            mRecallsAwaited.set(scene);
    }
    cTBNetMessage message(payload);
    cRequestSender& sender = isLock ? *mLockRequests : *mRequests;
    sender.Send(message, mObjects[SCENE_MANAGER].mConnection, mObjects[SCENE_MANAGER].mHandle, method);
    return true;
}

// Call with the dispatch lock held but without mRequestMutex, which this takes itself. The
// deadline starts here and not when the store was queued, so the time spent behind other stores
// does not count against it.
void cSceneManagerBackend::SendStore(UWORD scene)
{
    {
        std::lock_guard<std::mutex> locker(mRequestMutex);
        mStoreDeadline = tClock::now() + mAnswerBound;
    }
    cTBNetMessage message(SceneOnly(scene));
    mStoreRequests->Send(message, mObjects[SCENE_MANAGER].mConnection, mObjects[SCENE_MANAGER].mHandle, M_STORE);
}

// Deletes, names and descriptions share one sender and are answered in the order they were sent,
// so the reply belongs to the front of the queue.
void cSceneManagerBackend::DirectRequestAnswered(bool ok, const QString& cause)
{
    std::lock_guard<std::mutex> locker(mRequestMutex);
    if (mAnswersAwaited.empty()) {
        TRACE_ERR("%s: answer %s with no scene request waiting dropped", GetName(), ok ? "OK" : "FAIL");
        return;
    }
    const sDirectRequest request = mAnswersAwaited.front();
    mAnswersAwaited.pop_front();
    if (!ok)
        DirectRequestRefused(request, false, cause);
}

// Settles the store at the front and starts the next. The next store is read but left in the
// queue, because its place at the front marks it as in progress.
void cSceneManagerBackend::StoreAnswered(bool ok, const QString& cause)
{
    sDirectRequest next;
    {
        std::lock_guard<std::mutex> locker(mRequestMutex);
        if (mStoresAwaited.empty()) {
            TRACE_ERR("%s: store answer %s with no store waiting dropped", GetName(), ok ? "OK" : "FAIL");
            return;
        }
        const sDirectRequest request = mStoresAwaited.front();
        mStoresAwaited.pop_front();
        if (!ok)
            DirectRequestRefused(request, false, cause);
        if (mStoresAwaited.empty())
            return;
        next = mStoresAwaited.front();
    }
    // Sent after the scope above has released the mutex that SendStore needs.
    SendStore(next.mScene);
}

// Runs on the GUI timer and gives up whatever is past its deadline: the machine's request, the
// store in progress, or both. It also deletes a late-header sender that has had its answer. The
// three tests read shared state, so they are evaluated with mRequestMutex held.
void cSceneManagerBackend::ExpireOverdueSlot()
{
    const tClock::time_point now = tClock::now();
    const auto machineOverdue = [&] { return mActiveRequest != NONE && now >= mActiveDeadline; };
    const auto storeOverdue = [&] { return !mStoresAwaited.empty() && now >= mStoreDeadline; };
    // The late-header sender is read here on the GUI thread, which alone
    // makes and ends it.
    const auto lateDone = [&] { return mLateHeaderRequests && mLateHeaderAnswered; };
    {
        // A cheap first look that spares the dispatch lock on most ticks. The mutex has to be
        // released before that lock is taken: message handling holds the dispatch lock while it
        // waits for the mutex, so the opposite order here could block both threads.
        std::lock_guard<std::mutex> locker(mRequestMutex);
        if (!machineOverdue() && !storeOverdue() && !lateDone())
            return;
    }
    cSyscallPollLocker lock;
    if (!mMachineRequests || !mStoreRequests)
        return;
    bool sendNext = false;
    UWORD next = 0;
    {
        // The tests are repeated from here on, since an answer may have arrived between the two
        // locks and ended the request found overdue.
        std::lock_guard<std::mutex> locker(mRequestMutex);
        const int bound = int(mAnswerBound.count());
        if (lateDone())
            mLateHeaderRequests.reset();
        if (machineOverdue() && mActiveRequest == HEADER_FETCH) {
            // The unit said nothing of the scene: the row stays as it was,
            // and the fetch's sender still takes the answer.
            TRACE_ERR("%s: header of preset %d unanswered after %d ms: its row stays as it was", GetName(),
                      mActiveScene + 1, bound);
            // Before EndRequest, which sends the next request at once and needs the new machine
            // sender for it.
            SetAsideHeaderSender();
            // Counts as current although nothing came, so that the machine goes on to the next
            // scene instead of asking for this one again. A later HEADER_CHANGED or a refused edit
            // makes it stale again.
            mHeaderCurrent[mActiveScene] = true;
            EndRequest();
        } else if (machineOverdue()) {
            TRACE_ERR("%s: request %d for preset %d unanswered after %d ms: given up", GetName(), mActiveRequest,
                      mActiveScene + 1, bound);
            // The sender is replaced first, because TakeAnswer ends the request and may send the
            // next one through it.
            ReplaceSender(mMachineRequests);
            TakeAnswer(false, cTBNetMessage(), true);
        }
        if (storeOverdue()) {
            const sDirectRequest store = mStoresAwaited.front();
            mStoresAwaited.pop_front();
            TRACE_ERR("%s: store of preset %d unanswered after %d ms: given up", GetName(), int(store.mScene) + 1,
                      bound);
            ReplaceSender(mStoreRequests);
            DirectRequestRefused(store, true);
            // The store now at the front has waited in the queue and was not sent yet. It goes
            // after the mutex is released, still under the dispatch lock.
            if (!mStoresAwaited.empty()) {
                sendNext = true;
                next = mStoresAwaited.front().mScene;
            }
        }
    }
    if (sendNext)
        SendStore(next);
}

// Keeps the sender of an overdue header fetch alive for its answer and gives the machine a new
// one. Call with both locks held and while mActiveScene still names the overdue fetch.
void cSceneManagerBackend::SetAsideHeaderSender()
{
    // One late fetch at a time, so that what waits stays bounded: an older
    // one still waiting goes now, which frees its name for the new machine
    // sender. It goes too when its answer is taken, and with the
    // connection.
    if (mLateHeaderRequests && !mLateHeaderAnswered)
        TRACE_ERR("%s: header of preset %d never answered", GetName(), mLateHeaderScene + 1);
    mLateHeaderRequests.reset();
    // The two names alternate. If the machine holds the first, it goes to the late sender and the
    // new machine sender gets the second. On the next overdue fetch the late one is dropped, which
    // frees the first name for the machine again.
    const bool first = std::strcmp(mMachineRequests->GetName(), FETCHES_NAMES[0]) == 0;
    mLateHeaderRequests = std::move(mMachineRequests);
    // From here on its replies go to HandleLateHeader, so they cannot end whatever request the
    // machine has active by then.
    mLateHeaderRequests->SetKind(cRequestSender::LATE_HEADER);
    mLateHeaderScene = mActiveScene;
    mLateHeaderAnswered = false;
    mMachineRequests.reset(new cRequestSender(FETCHES_NAMES[first ? 1 : 0], *this, cRequestSender::MACHINE));
}

// Locks that the unit took have left the list through HEADER_CHANGED, so a refusal is matched to
// the oldest one remaining.
void cSceneManagerBackend::LockRefused(const QString& cause)
{
    std::lock_guard<std::mutex> locker(mRequestMutex);
    if (mLocksAwaited.empty()) {
        TRACE_ERR("%s: lock refusal with no lock waiting dropped", GetName());
        return;
    }
    const sDirectRequest request = mLocksAwaited.front();
    mLocksAwaited.pop_front();
    DirectRequestRefused(request, false, cause);
}

// The common end of a direct request that failed: logs it, has the scene's header fetched again so
// that the row drops the refused value, and tells the user. Call with mRequestMutex held.
void cSceneManagerBackend::DirectRequestRefused(const sDirectRequest& request, bool unanswered,
                                                const QString& cause)
{
    const int preset = int(request.mScene) + 1;
    TRACE_ERR("%s: request %d for preset %d %s%s%s", GetName(), int(request.mMethod), preset,
              unanswered ? "unanswered" : "refused", cause.isEmpty() ? "" : ": ", qPrintable(cause));
    QString text;
    switch (request.mMethod) {
    case M_STORE:
        text = unanswered ? QStringLiteral("The unit did not answer storing preset %1")
                          : QStringLiteral("Preset %1 was not stored");
        break;
    case M_DELETE: text = QStringLiteral("Preset %1 was not deleted"); break;
    case M_SET_NAME: text = QStringLiteral("Preset %1 was not renamed"); break;
    case M_SET_DESCRIPTION: text = QStringLiteral("The description of preset %1 was not changed"); break;
    case M_SET_LOCKED:
        text = request.mLocked ? QStringLiteral("Preset %1 was not locked")
                               : QStringLiteral("Preset %1 was not unlocked");
        break;
    // A request of another kind is only logged: it gets no message and no new header fetch.
    default:
        return;
    }
    // A store can carry a scene outside the list, which still gets its message but has no flags to
    // set.
    if (request.mScene < NUMBER_OF_SCENES) {
        const size_t scene = request.mScene;
        mHeaderCurrent[scene] = false;
        mRestoreRows.set(scene);
        // The row is already marked for restoring, so the scene's next HEADER_CHANGED need not do
        // it again for this edit.
        mEditsAwaited.reset(scene);
        UpdateActiveRequest();
    }
    // The unit's cause is already the user's words (and free of control
    // characters and file paths).
    text = text.arg(preset);
    // Appended after arg has put in the number, so a percent sign in the unit's text cannot be
    // taken for a place marker.
    if (!cause.isEmpty())
        text += QStringLiteral(": ") + cause;
    mManager.ShowMainDialogLater(text);
}


void cSceneManagerBackend::SceneStoreAll(UWORD scene)
{
    SendDirect(M_STORE, SceneOnly(scene), false, scene);
}

void cSceneManagerBackend::Recall(UWORD scene)
{
    SendDirect(P_RECALL, SceneOnly(scene), false, scene);
}

void cSceneManagerBackend::DeleteScene(UWORD scene)
{
    SendDirect(M_DELETE, SceneOnly(scene), true, scene);
}

void cSceneManagerBackend::SetSceneName(UWORD scene, const QString& name)
{
    SendDirect(M_SET_NAME, SceneAndText(scene, name), true, scene);
}

void cSceneManagerBackend::SetSceneDescription(UWORD scene, const QString& description)
{
    SendDirect(M_SET_DESCRIPTION, SceneAndText(scene, description), true, scene);
}

// UWORD scene, then the flag at offset 2, where SendDirect reads it back for the wording of a
// refusal.
void cSceneManagerBackend::SetLocked(UWORD scene, bool locked)
{
    cTBNetMessage message(3);
    message.SetDataBufferUWORD(scene, 0);
    message.SetDataBufferUBYTE(locked ? 1 : 0, 2);
    SendDirect(M_SET_LOCKED, message, true, scene);
}

void cSceneManagerBackend::undoRecall()
{
    // The undo concerns no particular scene: the payload is empty and the 0 merely fills the
    // parameter, unchecked because needsValidScene is false.
    SendDirect(M_UNDO, cTBNetMessage(0), false, 0);
}

void cSceneManagerBackend::SetUnitSceneSafesOrRecallFilter(UWORD scene, const cUnitSceneSafesOrRecallFilter& filter)
{
    cTBNetMessage message(UWORD(2 + cUnitSceneSafesOrRecallFilter::GetMessageLength()));
    message.SetDataBufferUWORD(scene, 0);
    // The filter is written behind the 2 bytes of the scene number.
    int offset = 2;
    filter.AddSceneSafesOrRecallFilterToTBNetMessage(message, offset);
    // Sent whether or not the look-up has answered (to the address it gave).
    // The unit answers it only when it refuses it: nothing waits.
    cSyscallPollLocker lock;
    if (!mFilterRequests)
        return;
    mFilterRequests->Send(message, mObjects[SCENE_MANAGER].mConnection, mObjects[SCENE_MANAGER].mHandle,
                          M_SET_RECALL_FILTERS);
}

// ----------------------------------------------------------- recall scope

void cSceneManagerBackend::DropCombinedEditor()
{
    // The pointer is cleared and the change signalled before the object goes, so that pages let go
    // of it first. Deletion waits for the event loop, because the call may come from one of the
    // editor's own signals.
    if (!mCombined)
        return;
    cCombinedSafesFiltersBackend* old = mCombined.data();
    mCombined.clear();
    emit combinedSafesFiltersBackendChanged();
    old->deleteLater();
}

// A later call before the fetch has gone out replaces the scene, so only the last choice is
// fetched.
void cSceneManagerBackend::PendingFilterFetch(int scene)
{
    cSyscallPollLocker lock;
    std::lock_guard<std::mutex> locker(mRequestMutex);
    mFilterFetch.mPending = true;
    mFilterFetch.mScene = scene;
    UpdateActiveRequest();
}

// The editor goes at once, so the scope of the previous scene cannot be edited or applied while
// the new one is on its way. gotRecallFilterSlot builds it again from the answer.
void cSceneManagerBackend::setSafesFiltersFromScene(int ChosenScene)
{
    DropCombinedEditor();
    PendingFilterFetch(ChosenScene);
}

void cSceneManagerBackend::gotRecallFilterSlot()
{
    // Needed here too: two fetches can be answered one after the other, and the first answer has
    // already built an editor by then.
    DropCombinedEditor();
    const cManagerMixerState state(mManager);
    mCombined = new cCombinedSafesFiltersBackend(this, nRecallScopeEditors::CreateAll(state, mWorkingFilter, this));
    emit combinedSafesFiltersBackendChanged();
}

void cSceneManagerBackend::ApplyAllFilters(cUnitSceneSafesOrRecallFilter& filter) const
{
    // Without an editor the filter stays as it was constructed, so both callers check mCombined
    // before they send it.
    if (mCombined)
        nRecallScopeEditors::ApplyAll(cManagerMixerState(mManager), filter, *mCombined);
}

// Sends the edited scope to one scene and closes the editor, in that order, as ApplyAllFilters
// reads the values from it.
void cSceneManagerBackend::applySafesFiltersToScene(int ChosenScene)
{
    if (!mCombined)
        return;
    std::unique_ptr<cUnitSceneSafesOrRecallFilter> filter(new cUnitSceneSafesOrRecallFilter());
    ApplyAllFilters(*filter);
    SetUnitSceneSafesOrRecallFilter(UWORD(ChosenScene), *filter);
    DropCombinedEditor();
}

cGridSelectionTabsBackend* cSceneManagerBackend::createUnitStartupSceneGridSelection()
{
    return mManager.createSceneGridSelection(QStringLiteral("Select Preset"), this, 0, mPowerUpScene, true,
                                             mPowerUpScene < 0, false, false);
}

cGridSelectionTabsBackend* cSceneManagerBackend::createFilterCopyFromGridSelection()
{
    return mManager.createSceneGridSelection(QStringLiteral("Select Preset to copy Recall Scope from"), this, 2,
                                             -1, false, false, true, false);
}

cGridSelectionTabsBackend* cSceneManagerBackend::createFilterCopyToGridSelection()
{
    return mManager.createSceneGridSelection(QStringLiteral("Select Presets to apply current Recall Scope to"),
                                             this, 2, -1, false, false, true, true);
}

cGridSelectionTabsBackend* cSceneManagerBackend::createTrackGridSelection()
{
    // A preset's track can be cleared, whether or not the unit holds tracks.
    return cGridSelectionFactory::CreateTrackGridSelection(
        this, 1, mPlaybackTrack, cGridSelectionFactory::TracksOf(mManager.audioPlaybackBackend()),
        QStringLiteral("Select None"));
}

// Routes a choice by the grid number given when the grid was created: 0 for the power-up scene, 1
// for the playback track, 2 for the scene to copy the recall scope from.
void cSceneManagerBackend::gridItemChosen(int Grid, int Parameter1, int)
{
    switch (Grid) {
    case 0:
        setPowerUpSceneNumber(Parameter1);
        return;
    case 1:
        emit trackPopupSelectedItem(Parameter1);
        return;
    case 2:
        setSafesFiltersFromScene(Parameter1);
        return;
    default:
        return;
    }
}

// Copies the edited scope to several scenes. The filter is built once, sent per scene, and the
// editor stays open, unlike in applySafesFiltersToScene. An empty list sends nothing.
void cSceneManagerBackend::gridItemsChosen(int, QList<int> Scenes)
{
    if (!mCombined)
        return;
    std::unique_ptr<cUnitSceneSafesOrRecallFilter> filter(new cUnitSceneSafesOrRecallFilter());
    ApplyAllFilters(*filter);
    for (int scene : Scenes)
        SetUnitSceneSafesOrRecallFilter(UWORD(scene), *filter);
}

// ------------------------------------------------------- per-scene extras

void cSceneManagerBackend::requestCustomMIDIAndIPForScene(int SceneIndex)
{
    // Both locks are held over the two marks, so the machine cannot see one without the other. It
    // takes the MIDI fetch first, which is why the custom IP answer completes the pair and opens
    // the dialog.
    cSyscallPollLocker lock;
    std::lock_guard<std::mutex> locker(mRequestMutex);
    mMIDIFetch = {true, SceneIndex};
    mIPFetch = {true, SceneIndex};
    UpdateActiveRequest();
}

void cSceneManagerBackend::requestPlaybackInfoForScene(int SceneIndex)
{
    cSyscallPollLocker lock;
    std::lock_guard<std::mutex> locker(mRequestMutex);
    mPlaybackFetch = {true, SceneIndex};
    UpdateActiveRequest();
}

void cSceneManagerBackend::setCustomMIDIAndIPForScene(int SceneIndex, QString MIDIString, QString IPAddress,
                                                      bool IPIsTCP, int IPPort, QString IPString)
{
    // Shows the entered values at once, before they are converted or sent. If the unit refuses
    // them, the user gets a message, and these fields keep what was entered.
    mCustomMIDI = MIDIString;
    mCustomIPAddress = IPAddress;
    mCustomIPIsTCP = IPIsTCP;
    mCustomIPPort = IPPort;
    mCustomIPMessage = IPString;
    emit customMIDIForSceneChanged();
    emit customIPForSceneChanged();

    int error = -1;
    const QList<int> midi = cSystemManager::convertMIDIOrCustomIPFromQStringWithError(MIDIString, true, error);
    error = -1;
    const QList<int> ip = cSystemManager::convertMIDIOrCustomIPFromQStringWithError(IPString, false, error);
    sCustomIPMessage record;
    record.mSendType = IPIsTCP ? sCustomIPMessage::TCP : sCustomIPMessage::UDP;
    record.mPort = UWORD(IPPort);
    record.SetAddress(IPAddress.toLatin1().constData());
    int length = ip.size();
    // Cut to the limit before the length goes into a single byte and the loop fills the record's
    // array.
    if (length > MAX_STRING_BYTES) {
        TRACE_ERR("CustomIP string too long (%d), truncating", length);
        length = MAX_STRING_BYTES;
    }
    record.mLength = UBYTE(length);
    for (int i = 0; i < length; ++i)
        record.mBytes[i] = UBYTE(ip.at(i));

    cSyscallPollLocker lock;
    std::lock_guard<std::mutex> locker(mRequestMutex);
    // One number for both stores, by which SceneObjectNotStored recognises that two failures come
    // from the same dialog.
    const int ok = ++mStoreOKs;
    mMIDIStore = {true, SceneIndex, ok};
    mMIDIStoreBytes = midi;
    mIPStore = {true, SceneIndex, ok};
    mIPStoreRecord = record;
    UpdateActiveRequest();
}

void cSceneManagerBackend::setPlaybackInfoForScene(int SceneIndex, int Track, int Mode)
{
    mPlaybackTrack = Track;
    mPlaybackChannel = Mode;
    emit playbackInfoForSceneChanged();
    cSyscallPollLocker lock;
    std::lock_guard<std::mutex> locker(mRequestMutex);
    // The single store of this dialog gets a number of its own, so its failure is reported
    // independently of the external control's. An earlier playback store not yet sent is replaced
    // together with its track and mode.
    mPlaybackStore = {true, SceneIndex, ++mStoreOKs};
    mPlaybackStoreTrack = Track;
    mPlaybackStoreMode = Mode;
    UpdateActiveRequest();
}

// Sends no ready signal: the dialog still lacks the custom IP part, and customIPReceivedSlot gives
// the signal for both.
void cSceneManagerBackend::customMIDIReceivedSlot(const sSceneCustomBytes& Bytes)
{
    mCustomMIDI = mManager.convertMIDIOrCustomIPToQString(Bytes);
    emit customMIDIForSceneChanged();
}

void cSceneManagerBackend::customIPReceivedSlot(QString DottedAddress, bool IsTCP, int PortNumber,
                                                const sSceneCustomBytes& Bytes)
{
    mCustomIPAddress = DottedAddress;
    mCustomIPMessage = mManager.convertMIDIOrCustomIPToQString(Bytes);
    mCustomIPIsTCP = IsTCP;
    mCustomIPPort = PortNumber;
    emit customIPForSceneChanged();
    // Last, so that the page opens the dialog with the MIDI and IP values already in place.
    emit customMIDIAndIPReady();
}

void cSceneManagerBackend::playbackInfoReceivedSlot(int Track, int Mode)
{
    mPlaybackTrack = Track;
    mPlaybackChannel = Mode;
    emit playbackInfoForSceneChanged();
    emit playbackInfoReady();
}

// ----------------------------------------------------------------- tests

int cSceneManagerBackend::ActiveRequest() const
{
    std::lock_guard<std::mutex> locker(mRequestMutex);
    return mActiveRequest;
}

// Counts the scenes with no header fetch outstanding. Damaged scenes and those whose fetch was
// given up count as well, since their flags are set too.
int cSceneManagerBackend::CurrentHeaders() const
{
    std::lock_guard<std::mutex> locker(mRequestMutex);
    int current = 0;
    for (bool flag : mHeaderCurrent)
        current += flag;
    return current;
}
