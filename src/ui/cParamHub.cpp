#include "cParamHub.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cParamHubDrivers.h"

#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr UBYTE LINK = 0;
constexpr UBYTE UNLINK = 255;
constexpr UBYTE SYNC_AT_START = 255;
constexpr int DIRTY_WORD_BITS = 64;
// The command a hub posts to itself to learn that the builder's messages to
// it, posted before, have all arrived: the last command number, which no
// object takes. Payload: ULONG marker number, ULONG leave generation.
constexpr UWORD LINKS_SETTLED_MARKER = PARAMETER_BASE - 1;
std::atomic<ULONG> gLastHubMarker{0};
// GUI thread: hubs whose ended links wait for a run of structure informs to
// be told.
std::vector<cParamHub*> gHubsAwaitingStructure;
// A payload is at most 65535 bytes; a text keeps one for its zero byte.
constexpr int MAX_PAYLOAD = 0xFFFF;

void RegisterHubMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<UBYTE>("UBYTE");
        qRegisterMetaType<UWORD>("UWORD");
        qRegisterMetaType<QList<int>>("QList<int>");
        qRegisterMetaType<sParamHubMultiValues>("sParamHubMultiValues");
        qRegisterMetaType<cParamHubBoolDriver*>("cParamHubBoolDriver*");
        qRegisterMetaType<cParamHubUBYTEDriver*>("cParamHubUBYTEDriver*");
        qRegisterMetaType<cParamHubCCDriver*>("cParamHubCCDriver*");
        return true;
    }();
    (void)registered;
}
} // namespace

cParamHub::cParamHub(const char* name, const char* targetPath, UWORD numberOfParameters)
    : QObject(nullptr)
    , cNetObject(name, numberOfParameters, true, false)
    , mNumberOfParams(numberOfParameters)
    , mDrivers(numberOfParameters, nullptr)
    , mKinds(new std::atomic<UBYTE>[numberOfParameters])
    , mLayouts(new std::atomic<UBYTE>[numberOfParameters])
    , mSyncBytes(numberOfParameters, SYNC_AT_START)
    , mValueStates(new std::atomic<UBYTE>[numberOfParameters])
    , mLinkEnded(new std::atomic<UBYTE>[numberOfParameters])
    , mDirtyBits((numberOfParameters + DIRTY_WORD_BITS - 1) / DIRTY_WORD_BITS, 0)
{
    RegisterHubMetaTypes();
    for (int i = 0; i < mNumberOfParams; ++i) {
        mKinds[i].store(PARAM_HUB_NONE, std::memory_order_relaxed);
        mLayouts[i].store(LAYOUT_UBYTE, std::memory_order_relaxed);
        mValueStates[i].store(0, std::memory_order_relaxed);
        mLinkEnded[i].store(0, std::memory_order_relaxed);
    }
    mDirtyList.reserve(64);

    connect(this, &cParamHub::setValueForBoolFromNWSignal, this,
            &cParamHub::setValueForBoolFromNWSlot, Qt::QueuedConnection);
    connect(this, &cParamHub::setValueForCCFromNWSignal, this,
            &cParamHub::setValueForCCFromNWSlot, Qt::QueuedConnection);
    connect(this, &cParamHub::setValueForUBYTEFromNWSignal, this,
            &cParamHub::setValueForUBYTEFromNWSlot, Qt::QueuedConnection);
    connect(this, &cParamHub::setValueForMultiValFromNWSignal, this,
            &cParamHub::setValueForMultiValFromNWSlot, Qt::QueuedConnection);
    connect(this, &cParamHub::setValueForStringFromNWSignal, this,
            &cParamHub::setValueForStringFromNWSlot, Qt::QueuedConnection);
    connect(this, &cParamHub::setValueForRangeFromNWSignal, this,
            &cParamHub::setValueForRangeFromNWSlot, Qt::QueuedConnection);
    connect(this, &cParamHub::actionTickSignal, this, &cParamHub::actionTickSlot,
            Qt::QueuedConnection);
    connect(this, &cParamHub::linkMadeInternalSignal, this, &cParamHub::linkMadeInternalSlot,
            Qt::QueuedConnection);
    connect(this, &cParamHub::leaveSettledInternalSignal, this,
            &cParamHub::leaveSettledInternalSlot, Qt::QueuedConnection);
    connect(this, &cParamHub::firstMessageReceivedInternalSignal, this,
            &cParamHub::firstMessageReceivedInternalSlot, Qt::QueuedConnection);
    connect(this, &cParamHub::linksEndedInternalSignal, this, &cParamHub::linksEndedInternalSlot,
            Qt::QueuedConnection);

    mLinkCommand.SetDestinationPath(name ? name : "");
    mLinkCommand.mDataGram = false;
    mLinkCommand.mSync = true;
    mLinkCommand.mRemove = false;
    // A path that does not fit is traced by the command and leaves the hub
    // untargeted.
    if (targetPath && targetPath[0])
        mTargeted = mLinkCommand.SetSourcePath(targetPath);
}

cParamHub::~cParamHub()
{
    Unregister();
    if (mRelinkWaiting)
        gHubsAwaitingStructure.erase(
            std::remove(gHubsAwaitingStructure.begin(), gHubsAwaitingStructure.end(), this),
            gHubsAwaitingStructure.end());
}

const char* cParamHub::NameForType(int type)
{
    switch (type) {
    case PARAM_HUB_NONE:
        return "None";
    case PARAM_HUB_BOOL:
        return "Bool";
    case PARAM_HUB_CC:
        return "CC";
    case PARAM_HUB_UBYTE:
        return "UBYTE";
    case PARAM_HUB_MULTIVAL:
        return "MultiVal";
    case PARAM_HUB_STRING:
        return "String";
    case PARAM_HUB_RANGE:
        return "Range";
    default:
        return "Unknown";
    }
}

int cParamHub::IndexForParam(UWORD param, const char* operation) const
{
    const int index = int(param) - int(PARAMETER_BASE);
    if (index < 0 || index >= int(mNumberOfParams)) {
        TRACE_ERR("%s: param %d outside hub %s (%d parameters), ignored", operation, int(param),
                  GetName() ? GetName() : "", int(mNumberOfParams));
        return -1;
    }
    return index;
}

QObject* cParamHub::ExistingDriver(UWORD param, eParamHubDriverType type, int* index,
                                   bool* refused) const
{
    *refused = true;
    const int i = int(param) - int(PARAMETER_BASE);
    if (i < 0 || i >= int(mNumberOfParams)) {
        TRACE_ERR("Invalid param %d requested", int(param));
        return nullptr;
    }
    const UBYTE held = mKinds[i].load(std::memory_order_relaxed);
    if (held != PARAM_HUB_NONE && held != type) {
        TRACE_ERR("Requested %s driver for param %d but %sw driver already in use",
                  NameForType(type), int(param), NameForType(held));
        return nullptr;
    }
    *refused = false;
    *index = i;
    return held == type ? mDrivers[size_t(i)] : nullptr;
}

void cParamHub::StoreDriver(int index, QObject* driver, eParamHubDriverType type, UBYTE layout)
{
    mDrivers[size_t(index)] = driver;
    SetValueState(index, 0);
    mDeferredValues.erase(index);
    // The layout first: the syscall thread reads it after seeing the kind.
    mLayouts[index].store(layout, std::memory_order_relaxed);
    mKinds[index].store(type, std::memory_order_release);
    if (mTargeted)
        QueueLink(index, LINK);
}

void cParamHub::QueueLink(int index, UBYTE remove, bool againAfterEnd)
{
    if (!gSystemBuilder) {
        TRACE_ERR("Parameter hub %s: no system builder, link of param %d not queued",
                  GetName() ? GetName() : "", int(PARAMETER_BASE + index));
        return;
    }
    // Hub parameter P mirrors target parameter P, both ways.
    const UWORD param = UWORD(PARAMETER_BASE + index);
    mLinkCommand.mSourceParameter = param;
    mLinkCommand.mDestinationParameter = param;
    mLinkCommand.mSync = mSyncBytes[size_t(index)] != 0;
    mLinkCommand.mRemove = remove != 0;
    if (againAfterEnd) {
        // The object the link named ended: made again on the one that
        // replaced it, if the unit has one. None is no fault (the structure
        // changed under the link), and the links behind it must not wait.
        mLinkCommand.mLinkFailedCallback = [](sParameterLinkingCommand*) {};
    } else if (mDropFailedLinks) {
        // Judged on the syscall thread inside the builder, and told only if
        // it lasts: it captures nothing.
        mLinkCommand.mLinkFailedCallback = LinkFailedOption(true);
    } else {
        mLinkCommand.mLinkFailedCallback = nullptr;
    }
    // A link made again: an end it had is no longer waited for.
    if (!mLinkCommand.mRemove)
        mLinkEnded[index].store(0, std::memory_order_relaxed);
    // Links are made in queue order: the sync of the last one queued is
    // the next value that matters; an unlink leaves none to await.
    const UBYTE state = UBYTE(ValueState(index) & ~SYNC_AWAITED);
    SetValueState(index, !mLinkCommand.mRemove && mLinkCommand.mSync ? UBYTE(state | SYNC_AWAITED) : state);
    gSystemBuilder->AddLinkCommandToList(mLinkCommand, true);
    mLinkCommand.mRemove = false;
}

cParamHubBoolDriver* cParamHub::BoolDriverForParam(UWORD param, bool invert)
{
    int index = 0;
    bool refused = false;
    QObject* held = ExistingDriver(param, PARAM_HUB_BOOL, &index, &refused);
    if (refused)
        return nullptr;
    if (held) {
        auto* driver = static_cast<cParamHubBoolDriver*>(held);
        if (driver->Invert() != invert)
            TRACE_ERR("Bool driver requested with different param");
        return driver;
    }
    auto* driver = new cParamHubBoolDriver(this, index, invert);
    StoreDriver(index, driver, PARAM_HUB_BOOL);
    return driver;
}

cParamHubUBYTEDriver* cParamHub::UBYTEDriverForParam(UWORD param)
{
    int index = 0;
    bool refused = false;
    QObject* held = ExistingDriver(param, PARAM_HUB_UBYTE, &index, &refused);
    if (refused)
        return nullptr;
    if (held)
        return static_cast<cParamHubUBYTEDriver*>(held);
    auto* driver = new cParamHubUBYTEDriver(this, index);
    StoreDriver(index, driver, PARAM_HUB_UBYTE);
    return driver;
}

cParamHubCCDriver* cParamHub::CCDriverForParam(UWORD param, UWORD min, UWORD max, bool zeroAtMin,
                                               bool zeroInfAtMax)
{
    int index = 0;
    bool refused = false;
    QObject* held = ExistingDriver(param, PARAM_HUB_CC, &index, &refused);
    if (refused)
        return nullptr;
    if (held) {
        auto* driver = static_cast<cParamHubCCDriver*>(held);
        if (driver->min() != min || driver->max() != max || driver->zeroAtMin() != zeroAtMin
            || driver->zeroInfAtMax() != zeroInfAtMax)
            TRACE_ERR("Requested CCDriver, one already exists for that param but with different "
                      "range or zero behaviour");
        return driver;
    }
    auto* driver = new cParamHubCCDriver(this, index, min, max, zeroAtMin, zeroInfAtMax);
    StoreDriver(index, driver, PARAM_HUB_CC);
    return driver;
}

cParamHubCCDriver* cParamHub::GainDriverForParam(UWORD param, UWORD min, UWORD max, bool zeroAtMin)
{
    return CCDriverForParam(param, min, max, zeroAtMin, false);
}

cParamHubCCDriver* cParamHub::BalanceDriverForParam(UWORD param)
{
    return CCDriverForParam(param, 0, 74, false, false);
}

cParamHubMultiValDriver* cParamHub::MultiValDriverForParam(UWORD param, bool isSigned,
                                                           int itemSize, int count)
{
    if (itemSize != 1 && itemSize != 2) {
        TRACE_ERR("Invalid MultiVal item size %d requested for param %d", itemSize, int(param));
        return nullptr;
    }
    int index = 0;
    bool refused = false;
    QObject* held = ExistingDriver(param, PARAM_HUB_MULTIVAL, &index, &refused);
    if (refused)
        return nullptr;
    if (held) {
        auto* driver = static_cast<cParamHubMultiValDriver*>(held);
        if (driver->IsSigned() != isSigned)
            TRACE_ERR("Requested MultiVal driver for param %d but one exists with differing "
                      "underlying sign",
                      int(param));
        if (driver->ItemSize() != itemSize)
            TRACE_ERR("Requested MultiVal driver for param %d but one exists with differing "
                      "underlying item size",
                      int(param));
        return driver;
    }
    auto* driver = new cParamHubMultiValDriver(this, index, isSigned, itemSize, count);
    const UBYTE layout = isSigned ? LAYOUT_SWORD : (itemSize == 1 ? LAYOUT_UBYTE : LAYOUT_UWORD);
    StoreDriver(index, driver, PARAM_HUB_MULTIVAL, layout);
    return driver;
}

cParamHubMultiValDriver* cParamHub::MultiUBYTEDriverForParam(UWORD param, int count)
{
    return MultiValDriverForParam(param, false, 1, count);
}

cParamHubMultiValDriver* cParamHub::MultiUWORDDriverForParam(UWORD param, int count)
{
    return MultiValDriverForParam(param, false, 2, count);
}

cParamHubMultiValDriver* cParamHub::MultiSWORDDriverForParam(UWORD param, int count)
{
    return MultiValDriverForParam(param, true, 2, count);
}

cParamHubStringDriver* cParamHub::StringDriverForParam(UWORD param)
{
    int index = 0;
    bool refused = false;
    QObject* held = ExistingDriver(param, PARAM_HUB_STRING, &index, &refused);
    if (refused)
        return nullptr;
    if (held)
        return static_cast<cParamHubStringDriver*>(held);
    auto* driver = new cParamHubStringDriver(this, index);
    StoreDriver(index, driver, PARAM_HUB_STRING);
    return driver;
}

cParamHubRangeDriver* cParamHub::RangeDriverForParam(UWORD param)
{
    int index = 0;
    bool refused = false;
    QObject* held = ExistingDriver(param, PARAM_HUB_RANGE, &index, &refused);
    if (refused)
        return nullptr;
    if (held)
        return static_cast<cParamHubRangeDriver*>(held);
    auto* driver = new cParamHubRangeDriver(this, index);
    StoreDriver(index, driver, PARAM_HUB_RANGE);
    return driver;
}

void cParamHub::Retarget(const char* targetPath, bool keepOldLinks)
{
    // A user's value still on its way belongs to the object it was written
    // for: kept when the links are remade to that object (or the hub had
    // none yet). For another object, or when the links go without new ones
    // (the view was hidden), it goes now over the links that still stand,
    // and once sent it is the target's: the unit may change it while the
    // hub is unlinked (a scene recall, another manager), and the sync of
    // links made again brings that change, which must not be taken for an
    // older value. One that finds no link yet is not dropped: when the
    // links go without new ones, its link stays until the value has gone
    // out over it; for another object it is dropped, since the new
    // object's value replaces what the driver shows.
    const bool hasPath = targetPath && targetPath[0];
    const bool untargeting = mTargeted && !hasPath;
    const bool otherObject = hasPath && mLinkCommand.mSourcePath[0]
                             && std::strcmp(targetPath, mLinkCommand.mSourcePath) != 0;
    if (untargeting || otherObject) {
        for (int i = 0; i < mNumberOfParams; ++i) {
            const UBYTE state = ValueState(i);
            if (state & UNLINK_DEFERRED) {
                // Shown again, on another object: the value set before the
                // hub left goes to the object it was set on, over the link
                // kept for it if that stands by now. A move made since is
                // the hidden view's, for no object.
                if (!SendDeferred(i))
                    TRACE_ERR("Parameter hub %s: value of param %d not sent before the hub left "
                              "%s, dropped",
                              GetName() ? GetName() : "", int(PARAMETER_BASE + i),
                              mLinkCommand.mSourcePath);
                mDeferredValues.erase(i);
                if (state & USER_VALUE_PENDING)
                    TRACE_ERR("Parameter hub %s: value of param %d set while the hub had no "
                              "target, dropped",
                              GetName() ? GetName() : "", int(PARAMETER_BASE + i));
                mDirtyBits[size_t(i / DIRTY_WORD_BITS)] &= ~(quint64(1) << (i % DIRTY_WORD_BITS));
                SetValueState(i, UBYTE(state & ~USER_VALUE_PENDING));
                continue;
            }
            if (!(state & USER_VALUE_PENDING))
                continue;
            const bool sent = SendIndex(i);
            if (!sent && untargeting) {
                // Sent when its link is made (actionTickSlot), or with the
                // links made again; as it is now, whatever the user does
                // after.
                if (!keepOldLinks && mDrivers[size_t(i)]) {
                    mDeferredValues[i] = CaptureValue(i);
                    SetValueState(i, UBYTE((state & ~USER_VALUE_PENDING) | UNLINK_DEFERRED));
                }
                continue;
            }
            if (!sent)
                TRACE_ERR("Parameter hub %s: value of param %d not sent before the hub left %s, "
                          "dropped",
                          GetName() ? GetName() : "", int(PARAMETER_BASE + i),
                          mLinkCommand.mSourcePath);
            mDirtyBits[size_t(i / DIRTY_WORD_BITS)] &= ~(quint64(1) << (i % DIRTY_WORD_BITS));
            SetValueState(i, UBYTE(state & ~USER_VALUE_PENDING));
        }
    }
    for (int i = 0; i < mNumberOfParams; ++i) {
        if (!mDrivers[size_t(i)])
            continue;
        const UBYTE state = ValueState(i);
        if (state & UNLINK_DEFERRED) {
            if (!hasPath)
                continue;
            // New links end the wait: the link goes now, to the object it
            // was made to, ahead of the new ones. Shown on that object
            // again, the value it kept is the user's there again (the
            // driver's, which is newer when the user moved it since).
            UBYTE next = UBYTE(state & ~UNLINK_DEFERRED);
            if (!otherObject && mDeferredValues.count(i))
                next = UBYTE(next | USER_VALUE_PENDING);
            mDeferredValues.erase(i);
            SetValueState(i, next);
            QueueLink(i, UNLINK);
        } else if (!keepOldLinks && mTargeted) {
            QueueLink(i, UNLINK);
        }
    }
    if (untargeting || otherObject)
        HoldSendsUntilLinksSettle();
    mTargeted = false;
    if (!hasPath || !mLinkCommand.SetSourcePath(targetPath))
        return;
    mTargeted = true;
    for (int i = 0; i < mNumberOfParams; ++i)
        if (mDrivers[size_t(i)])
            QueueLink(i, LINK);
}

void cParamHub::RefreshLink(UWORD param)
{
    const int index = IndexForParam(param, "RefreshLink");
    if (index < 0 || !mTargeted || !mDrivers[size_t(index)])
        return;
    QueueLink(index, UNLINK);
    QueueLink(index, LINK);
}

void cParamHub::ClearParam(UWORD param)
{
    const int index = IndexForParam(param, "ClearParam");
    if (index < 0)
        return;
    QObject* driver = mDrivers[size_t(index)];
    if (!driver)
        return;
    if (mTargeted || (ValueState(index) & UNLINK_DEFERRED))
        QueueLink(index, UNLINK);
    mKinds[index].store(PARAM_HUB_NONE, std::memory_order_release);
    mDrivers[size_t(index)] = nullptr;
    SetValueState(index, 0);
    mDeferredValues.erase(index);
    // A pending send is dropped with the driver. The index may stay on the
    // dirty list; the send skips entries whose bit is clear.
    mDirtyBits[size_t(index / DIRTY_WORD_BITS)] &= ~(quint64(1) << (index % DIRTY_WORD_BITS));
    driver->deleteLater();
}

void cParamHub::SetSyncForParam(UWORD param, bool sync)
{
    const int index = IndexForParam(param, "SetSyncForParam");
    if (index < 0)
        return;
    mSyncBytes[size_t(index)] = BoolToUBYTE(sync);
}

void cParamHub::SetDropFailedLinks(bool drop)
{
    // The callback is set per queued link (QueueLink).
    mDropFailedLinks = drop;
}

void cParamHub::RequestSignalOnFirstMessage(UWORD method)
{
    mFirstMessageMethod.store(method, std::memory_order_relaxed);
    mFirstMessageRequested.store(true, std::memory_order_release);
}

void cParamHub::UnregisterAndDeleteLater()
{
    Unregister();
    if (mRelinkWaiting) {
        mRelinkWaiting = false;
        gHubsAwaitingStructure.erase(
            std::remove(gHubsAwaitingStructure.begin(), gHubsAwaitingStructure.end(), this),
            gHubsAwaitingStructure.end());
    }
    for (int i = 0; i < mNumberOfParams; ++i) {
        QObject* driver = mDrivers[size_t(i)];
        if (!driver)
            continue;
        mKinds[i].store(PARAM_HUB_NONE, std::memory_order_release);
        mDrivers[size_t(i)] = nullptr;
        // A driver still the hub's child goes with the hub, in one pass over
        // its children; deleted on its own, each would first search the
        // hub's child list for itself (quadratic for a hub of thousands).
        if (driver->parent() != this)
            driver->deleteLater();
    }
    deleteLater();
}

void cParamHub::setDirty(int index)
{
    if (index < 0 || index >= int(mNumberOfParams))
        return;
    quint64& word = mDirtyBits[size_t(index / DIRTY_WORD_BITS)];
    const quint64 bit = quint64(1) << (index % DIRTY_WORD_BITS);
    if (word & bit)
        return;
    word |= bit;
    mDirtyList.push_back(index);
    mDirty.store(true, std::memory_order_release);
    RequestTick();
}

void cParamHub::MarkUserValue(int index)
{
    if (index < 0 || index >= int(mNumberOfParams))
        return;
    SetValueState(index, UBYTE(ValueState(index) | USER_VALUE_PENDING));
    setDirty(index);
}

void cParamHub::ActionTick()
{
    // An idle hub posts nothing to the GUI thread, and leaves the tick walk
    // until setDirty asks for the next tick; a hub that waits for the
    // builder to work the commands of a leave looks every tick.
    if (mDirty.load(std::memory_order_acquire))
        emit actionTickSignal();
    if (PollLeave())
        IdleUntilTickRequested();
}

void cParamHub::HoldSendsUntilLinksSettle()
{
    cSystemBuilder* builder = gSystemBuilder;
    // Without a builder or a handle no link is made, nor a marker taken.
    if (!builder || GetHandle() == INVALID_HANDLE)
        return;
    // Every command queued so far: the unlinks just queued, and links to
    // the object left that were still queued.
    mLeaveBuilder.store(builder, std::memory_order_relaxed);
    mLeaveSequence.store(builder->GetNumberOfRequestedLinks(), std::memory_order_relaxed);
    mLeaveGeneration.fetch_add(1, std::memory_order_release);
    RequestTick();
}

bool cParamHub::LeavePending() const
{
    return mLeaveGeneration.load(std::memory_order_acquire)
           != mSettledGeneration.load(std::memory_order_acquire);
}

bool cParamHub::PollLeave()
{
    const UINT generation = mLeaveGeneration.load(std::memory_order_acquire);
    if (mMarkerInFlight || generation == mSettledGeneration.load(std::memory_order_relaxed))
        return true;
    cSystemBuilder* builder = mLeaveBuilder.load(std::memory_order_relaxed);
    // A builder that has gone took its queue with it. Under the dispatch
    // lock (the tick walk) its queue stands still between the two counts;
    // commands leave it in order, made, dropped or aborted, so the first
    // requested - queued of them are worked.
    if (builder && builder == gSystemBuilder) {
        const ULONG worked = builder->GetNumberOfRequestedLinks()
                             - ULONG(builder->GetNumberOfQueuedCommands());
        if (SLONG(worked - mLeaveSequence.load(std::memory_order_relaxed)) < 0)
            return false;
    }
    // What the builder sent this hub for those commands is queued ahead of
    // the marker, which settles the generation when it arrives.
    mMarkerId = gLastHubMarker.fetch_add(1, std::memory_order_relaxed) + 1;
    mMarkerInFlight = true;
    mMarkerMessage.SetLength(8);
    mMarkerMessage.SetDataBufferULONG(mMarkerId, 0);
    mMarkerMessage.SetDataBufferULONG(generation, 4);
    mMarkerMessage.mConnectionId = LOCAL_CONNECTION;
    mMarkerMessage.mDestination = GetHandle();
    mMarkerMessage.mSource = GetHandle();
    mMarkerMessage.mMethod = LINKS_SETTLED_MARKER;
    SyscallSendMessage(mMarkerMessage);
    return true;
}

void cParamHub::linksEndedInternalSlot()
{
    RelinkEnded();
}

void cParamHub::RelinkEnded()
{
    if (!IsRegistered())
        return;
    // Within a run of structure changes the object that replaced the ended
    // one may end too: the links go once the run is told, on the unit's
    // structure as it is then (and the owner's own rebuild may have made
    // them by then).
    if (StructureRunPending()) {
        if (!mRelinkWaiting) {
            mRelinkWaiting = true;
            gHubsAwaitingStructure.push_back(this);
        }
        return;
    }
    cSyscallPollLocker lock;
    for (int i = 0; i < mNumberOfParams; ++i) {
        if (!mLinkEnded[i].exchange(0, std::memory_order_acq_rel))
            continue;
        // A parameter still linked somewhere was linked again already; one
        // kept for a deferred value belongs to the object the hub left.
        if (!mTargeted || !mDrivers[size_t(i)] || (ValueState(i) & UNLINK_DEFERRED)
            || (mInformLists && mInformLists[i]))
            continue;
        QueueLink(i, LINK, true);
    }
}

void cParamHub::StructureRunTold()
{
    if (StructureRunPending())
        return;
    std::vector<cParamHub*> waiting;
    waiting.swap(gHubsAwaitingStructure);
    for (cParamHub* hub : waiting) {
        hub->mRelinkWaiting = false;
        hub->RelinkEnded();
    }
}

void cParamHub::leaveSettledInternalSlot()
{
    if (LeavePending())
        return; // another leave since: its own settling sends them
    std::vector<int> held;
    held.swap(mHeldIndices);
    for (int index : held)
        if (mDrivers[size_t(index)])
            setDirty(index);
}

void cParamHub::actionTickSlot()
{
    if (!mDirty.exchange(false, std::memory_order_acq_rel))
        return;
    // Sends never re-enter this hub's writes (inform only posts), so the
    // list is stable while it is walked.
    for (int index : mDirtyList) {
        quint64& word = mDirtyBits[size_t(index / DIRTY_WORD_BITS)];
        const quint64 bit = quint64(1) << (index % DIRTY_WORD_BITS);
        if (!(word & bit))
            continue;
        word &= ~bit;
        const UBYTE state = ValueState(index);
        if (state & UNLINK_DEFERRED) {
            // The hub is unlinked: the value as it was when the hub left
            // goes out over the link kept for it, which goes then. A later
            // move (USER_VALUE_PENDING) stays for the links made next.
            if (!SendDeferred(index)) {
                if (mSendHeld)
                    mHeldIndices.push_back(index);
                continue;
            }
            mDeferredValues.erase(index);
            SetValueState(index, UBYTE(state & ~UNLINK_DEFERRED));
            QueueLink(index, UNLINK);
            HoldSendsUntilLinksSettle();
            continue;
        }
        if (state == SYNC_AWAITED)
            continue;
        if (!SendIndex(index)) {
            if (mSendHeld)
                mHeldIndices.push_back(index);
            continue;
        }
        if (state == USER_VALUE_PENDING) {
            // A user's value has reached the target once sent over a link
            // whose sync is in: that sync was sent before the target had
            // the value.
            SetValueState(index, 0);
        }
    }
    mDirtyList.clear();
}

void cParamHub::linkMadeInternalSlot(int HubIndex)
{
    if (HubIndex >= 0 && HubIndex < int(mNumberOfParams) && mDrivers[size_t(HubIndex)]
        && (ValueState(HubIndex) & (USER_VALUE_PENDING | UNLINK_DEFERRED)))
        setDirty(HubIndex);
}

bool cParamHub::TakeTargetValue(int index, bool sameAsDriver)
{
    const UBYTE state = ValueState(index);
    if (!(state & USER_VALUE_PENDING) || sameAsDriver) {
        // The target's value, or the user's confirmed: nothing left to send.
        SetValueState(index, 0);
        return true;
    }
    // Sent before the target had the user's value (the link's sync, or a
    // change made there before): the user's value stays and goes again,
    // now that a link brought this.
    SetValueState(index, UBYTE(state & ~SYNC_AWAITED));
    setDirty(index);
    return false;
}

void cParamHub::TakeLeftTargetValue(int index, bool sameAsDeferred)
{
    if (!sameAsDeferred) {
        setDirty(index);
        return;
    }
    // The object the hub left has the value: its kept link goes.
    mDeferredValues.erase(index);
    SetValueState(index, UBYTE(ValueState(index) & ~UNLINK_DEFERRED));
    QueueLink(index, UNLINK);
    HoldSendsUntilLinksSettle();
}

bool cParamHub::DeferredEquals(int index, int number) const
{
    const auto it = mDeferredValues.find(index);
    return it != mDeferredValues.end() && it->second.mNumber == number;
}

bool cParamHub::DeferredEquals(int index, const QList<int>& items) const
{
    const auto it = mDeferredValues.find(index);
    return it != mDeferredValues.end() && it->second.mItems == items;
}

bool cParamHub::DeferredEquals(int index, const QString& text) const
{
    const auto it = mDeferredValues.find(index);
    return it != mDeferredValues.end() && it->second.mText == text;
}

cParamHub::sDeferredValue cParamHub::CaptureValue(int index) const
{
    sDeferredValue value;
    QObject* driver = mDrivers[size_t(index)];
    switch (mKinds[index].load(std::memory_order_relaxed)) {
    case PARAM_HUB_BOOL: {
        auto* d = static_cast<cParamHubBoolDriver*>(driver);
        value.mNumber = d->value() != d->Invert() ? 1 : 0;
        break;
    }
    case PARAM_HUB_CC:
        value.mNumber = static_cast<cParamHubCCDriver*>(driver)->valueUWORD();
        break;
    case PARAM_HUB_UBYTE:
        value.mNumber = static_cast<cParamHubUBYTEDriver*>(driver)->value();
        break;
    case PARAM_HUB_MULTIVAL:
        value.mItems = static_cast<cParamHubMultiValDriver*>(driver)->value();
        break;
    case PARAM_HUB_STRING:
        value.mText = static_cast<cParamHubStringDriver*>(driver)->value();
        break;
    default:
        break;
    }
    return value;
}

bool cParamHub::SendDeferred(int index)
{
    const auto it = mDeferredValues.find(index);
    mSendHeld = false;
    if (it == mDeferredValues.end() || !mDrivers[size_t(index)])
        return false;
    const sDeferredValue& value = it->second;
    switch (mKinds[index].load(std::memory_order_relaxed)) {
    case PARAM_HUB_BOOL:
        return setValueForBoolFromDriver(index, value.mNumber != 0);
    case PARAM_HUB_CC:
        return setValueForCCFromDriver(index, UWORD(value.mNumber));
    case PARAM_HUB_UBYTE:
        return setValueForUBYTEFromDriver(index, UBYTE(value.mNumber));
    case PARAM_HUB_MULTIVAL:
        return SendMultiVal(index, value.mItems,
                            eMultiValLayout(mLayouts[index].load(std::memory_order_relaxed)));
    case PARAM_HUB_STRING:
        return SendString(index, value.mText);
    default:
        return false;
    }
}

bool cParamHub::SendIndex(int index)
{
    mSendHeld = false;
    QObject* driver = mDrivers[size_t(index)];
    if (!driver)
        return false;
    switch (mKinds[index].load(std::memory_order_relaxed)) {
    case PARAM_HUB_BOOL: {
        auto* d = static_cast<cParamHubBoolDriver*>(driver);
        return setValueForBoolFromDriver(index, d->value() != d->Invert());
    }
    case PARAM_HUB_CC:
        return setValueForCCFromDriver(index, UWORD(static_cast<cParamHubCCDriver*>(driver)->valueUWORD()));
    case PARAM_HUB_UBYTE:
        return setValueForUBYTEFromDriver(index, static_cast<cParamHubUBYTEDriver*>(driver)->value());
    case PARAM_HUB_MULTIVAL:
        return SendMultiVal(index, static_cast<cParamHubMultiValDriver*>(driver)->value(),
                            eMultiValLayout(mLayouts[index].load(std::memory_order_relaxed)));
    case PARAM_HUB_STRING:
        return SendString(index, static_cast<cParamHubStringDriver*>(driver)->value());
    default:
        // Range parameters are never sent.
        return false;
    }
}

bool cParamHub::SendPrepared(int index)
{
    // Under the dispatch lock, which the marker's arrival takes too: while
    // a leave is not settled, the inform lists may still name the object
    // left.
    if (LeavePending()) {
        mSendHeld = true;
        return false;
    }
    mOutMessage.mConnectionId = INVALID_CONNECTION;
    mOutMessage.mDestination = INVALID_HANDLE;
    mOutMessage.mSource = GetHandle();
    mOutMessage.mMethod = UWORD(PARAMETER_BASE + index);
    InformOtherObjects(mOutMessage);
    return mInformLists && mInformLists[index];
}

bool cParamHub::setValueForBoolFromDriver(int index, bool value)
{
    if (index < 0 || index >= int(mNumberOfParams))
        return false;
    cSyscallPollLocker lock;
    mOutMessage.SetLength(1);
    mOutMessage.SetDataBufferUBYTE(BoolToUBYTE(value), 0);
    return SendPrepared(index);
}

bool cParamHub::setValueForCCFromDriver(int index, UWORD value)
{
    if (index < 0 || index >= int(mNumberOfParams))
        return false;
    cSyscallPollLocker lock;
    mOutMessage.SetLength(2);
    mOutMessage.SetDataBufferUWORD(value, 0);
    return SendPrepared(index);
}

bool cParamHub::setValueForUBYTEFromDriver(int index, UBYTE value)
{
    if (index < 0 || index >= int(mNumberOfParams))
        return false;
    cSyscallPollLocker lock;
    mOutMessage.SetLength(1);
    mOutMessage.SetDataBufferUBYTE(value, 0);
    return SendPrepared(index);
}

bool cParamHub::SendMultiVal(int index, const QList<int>& value, eMultiValLayout layout)
{
    if (index < 0 || index >= int(mNumberOfParams))
        return false;
    const int itemSize = layout == LAYOUT_UBYTE ? 1 : 2;
    int count = value.size();
    if (count * itemSize > MAX_PAYLOAD) {
        TRACE_ERR("Parameter hub %s: %d items for param %d exceed one message, %d sent",
                  GetName() ? GetName() : "", count, int(PARAMETER_BASE + index),
                  MAX_PAYLOAD / itemSize);
        count = MAX_PAYLOAD / itemSize;
    }
    cSyscallPollLocker lock;
    mOutMessage.SetLength(UWORD(count * itemSize));
    for (int i = 0; i < count; ++i) {
        // Each item keeps its low 8 or 16 bits.
        if (itemSize == 1)
            mOutMessage.SetDataBufferUBYTE(UBYTE(value.at(i)), i);
        else
            mOutMessage.SetDataBufferUWORD(UWORD(value.at(i)), i * 2);
    }
    return SendPrepared(index);
}

bool cParamHub::setValueForMultiUBYTEFromDriver(int index, const QList<int>& value)
{
    return SendMultiVal(index, value, LAYOUT_UBYTE);
}

bool cParamHub::setValueForMultiUWORDFromDriver(int index, const QList<int>& value)
{
    return SendMultiVal(index, value, LAYOUT_UWORD);
}

bool cParamHub::setValueForMultiSWORDFromDriver(int index, const QList<int>& value)
{
    return SendMultiVal(index, value, LAYOUT_SWORD);
}

bool cParamHub::SendString(int index, const QString& value)
{
    if (index < 0 || index >= int(mNumberOfParams))
        return false;
    // The unit stores these bytes: Latin-1, one byte per character, then a
    // zero byte; length = characters + 1.
    QByteArray bytes = value.toLatin1();
    if (bytes.size() > MAX_PAYLOAD - 1) {
        TRACE_ERR("Parameter hub %s: text for param %d cut to %d characters",
                  GetName() ? GetName() : "", int(PARAMETER_BASE + index), MAX_PAYLOAD - 1);
        bytes.truncate(MAX_PAYLOAD - 1);
    }
    cSyscallPollLocker lock;
    mOutMessage.SetLength(UWORD(bytes.size() + 1));
    memcpy(mOutMessage.GetDataBuffer(), bytes.constData(), size_t(bytes.size()));
    mOutMessage.SetDataBufferUBYTE(0, bytes.size());
    return SendPrepared(index);
}

bool cParamHub::setValueForStringFromDriver(int index, const QString& value)
{
    return SendString(index, value);
}

QString cParamHub::DecodeHubString(const UBYTE* bytes, int length)
{
    if (!bytes || length <= 0)
        return QString();
    const void* nul = memchr(bytes, 0, size_t(length));
    const int size = nul ? int(static_cast<const UBYTE*>(nul) - bytes) : length;
    const char* text = reinterpret_cast<const char*>(bytes);
    // Texts this application wrote are Latin-1; decoding those as UTF-8
    // would turn accented letters into U+FFFD.
    static QTextCodec* utf8 = QTextCodec::codecForMib(106);
    QTextCodec::ConverterState state;
    const QString decoded = utf8->toUnicode(text, size, &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return decoded;
    return QString::fromLatin1(text, size);
}

void cParamHub::EntrypointMessage(cTBNetMessage& message)
{
    if (message.mMethod == LINKS_SETTLED_MARKER && message.mConnectionId == LOCAL_CONNECTION
        && message.mSource == GetHandle()) {
        // Only this hub's marker in flight counts: one posted by a hub that
        // had this handle before is ignored.
        if (!mMarkerInFlight || !message.HasBytes(0, 8)
            || message.GetDataBufferULONG(0) != mMarkerId)
            return;
        mMarkerInFlight = false;
        const UINT settled = UINT(message.GetDataBufferULONG(4));
        mSettledGeneration.store(settled, std::memory_order_release);
        if (settled != mLeaveGeneration.load(std::memory_order_acquire))
            RequestTick(); // left again since: that leave is looked at next
        else
            emit leaveSettledInternalSignal();
        return;
    }
    const int index = int(message.mMethod) - int(PARAMETER_BASE);
    if (index < 0 || index >= int(mNumberOfParams)) {
        // An object this hub's parameters are linked with has ended: its
        // entries go (the base), and those links are made again by path.
        bool ended = false;
        if (message.mMethod == M_OBJECT_DELETED && mInformLists) {
            for (int i = 0; i < mNumberOfParams; ++i)
                for (const sInformEntry* e = mInformLists[i]; e; e = e->mNext)
                    if (e->mConnectionId == message.mConnectionId && e->mHandle == message.mSource) {
                        mLinkEnded[i].store(1, std::memory_order_release);
                        ended = true;
                        break;
                    }
        }
        cNetObject::EntrypointMessage(message);
        if (ended) {
            // Handles looked up on that connection may name it still.
            if (gSystemBuilder)
                gSystemBuilder->ForgetCachedObjects(message.mConnectionId);
            emit linksEndedInternalSignal();
            return;
        }
        // The outgoing half of a link: a user's value waiting for it can go
        // now. Posted only then, not for each of a page's many links. The
        // GUI thread marks the value under the dispatch lock's order: one
        // marked after this read finds the subscriber when it sends.
        if (message.mMethod == M_OBJECT_ADD_TO_INFORM_LIST && message.HasBytes(0, 8)) {
            const int informing = int(message.GetDataBufferUWORD(6)) - int(PARAMETER_BASE);
            if (informing >= 0 && informing < int(mNumberOfParams)
                && (mValueStates[informing].load(std::memory_order_acquire)
                    & (USER_VALUE_PENDING | UNLINK_DEFERRED)))
                emit linkMadeInternalSignal(informing);
        }
        return;
    }

    // Before the driver is looked at: a message for a parameter without a
    // driver answers the request as well.
    if (mFirstMessageRequested.load(std::memory_order_acquire)) {
        const UWORD awaited = mFirstMessageMethod.load(std::memory_order_relaxed);
        if ((awaited == 0 || awaited == message.mMethod)
            && mFirstMessageRequested.exchange(false, std::memory_order_acq_rel))
            emit firstMessageReceivedInternalSignal();
    }

    const UBYTE kind = mKinds[index].load(std::memory_order_acquire);
    if (kind == PARAM_HUB_NONE)
        return;

    const int length = message.GetLength();
    int needed = 0;
    switch (kind) {
    case PARAM_HUB_BOOL:
    case PARAM_HUB_UBYTE:
        needed = 1;
        break;
    case PARAM_HUB_CC:
        needed = 2;
        break;
    case PARAM_HUB_RANGE:
        needed = 5;
        break;
    default:
        break;
    }
    if (length < needed) {
        TRACE_ERR("Parameter hub %s: %s payload of %d bytes for param %d dropped, %d needed",
                  GetName() ? GetName() : "", NameForType(kind), length, int(message.mMethod),
                  needed);
        return;
    }

    switch (kind) {
    case PARAM_HUB_BOOL:
        emit setValueForBoolFromNWSignal(index, UBYTEToBool(message.GetDataBufferUBYTE(0)));
        break;
    case PARAM_HUB_CC:
        emit setValueForCCFromNWSignal(index, message.GetDataBufferUWORD(0));
        break;
    case PARAM_HUB_UBYTE:
        emit setValueForUBYTEFromNWSignal(index, message.GetDataBufferUBYTE(0));
        break;
    case PARAM_HUB_MULTIVAL: {
        const UBYTE layout = mLayouts[index].load(std::memory_order_relaxed);
        const int itemSize = layout == LAYOUT_UBYTE ? 1 : 2;
        const int count = length / itemSize; // a remainder is ignored
        QList<int> items;
        items.reserve(count);
        for (int i = 0; i < count; ++i) {
            if (layout == LAYOUT_UBYTE)
                items.append(message.GetDataBufferUBYTE(i));
            else if (layout == LAYOUT_UWORD)
                items.append(message.GetDataBufferUWORD(i * 2));
            else
                items.append(message.GetDataBufferSWORD(i * 2));
        }
        emit setValueForMultiValFromNWSignal(index, sParamHubMultiValues(std::move(items)));
        break;
    }
    case PARAM_HUB_STRING:
        emit setValueForStringFromNWSignal(index,
                                           DecodeHubString(message.GetDataBuffer(), length));
        break;
    case PARAM_HUB_RANGE:
        emit setValueForRangeFromNWSignal(index, message.GetDataBufferUWORD(0),
                                          message.GetDataBufferUWORD(2),
                                          UBYTEToBool(message.GetDataBufferUBYTE(4)));
        break;
    default:
        return;
    }
    // Counted here, on the syscall thread, before any answer the unit sent
    // after this inform (a link's seek finding an object gone) is read: a
    // failure that comes now waits for the run this inform is part of to
    // be told. One count for each inform the mirror takes (the signal
    // after the value's).
    if (mStructureHub.load(std::memory_order_relaxed)) {
        mStructureInformsCounted.fetch_add(1, std::memory_order_acq_rel);
        NoteStructureInform();
        emit structureInformSignal(index);
    }
}

template <typename T> T* cParamHub::DriverAs(int index, eParamHubDriverType type) const
{
    // The parameter may have been cleared or re-requested since the value
    // was queued.
    if (index < 0 || index >= int(mNumberOfParams)
        || mKinds[index].load(std::memory_order_relaxed) != type)
        return nullptr;
    return static_cast<T*>(mDrivers[size_t(index)]);
}

void cParamHub::setValueForBoolFromNWSlot(int HubIndex, bool Value)
{
    auto* driver = DriverAs<cParamHubBoolDriver>(HubIndex, PARAM_HUB_BOOL);
    if (!driver)
        return;
    if (ValueState(HubIndex) & UNLINK_DEFERRED) {
        TakeLeftTargetValue(HubIndex, DeferredEquals(HubIndex, Value ? 1 : 0));
        return;
    }
    const bool value = Value != driver->Invert();
    if (TakeTargetValue(HubIndex, driver->value() == value))
        driver->setValueFromHub(value);
}

void cParamHub::setValueForCCFromNWSlot(int CCHubIndex, UWORD Value)
{
    auto* driver = DriverAs<cParamHubCCDriver>(CCHubIndex, PARAM_HUB_CC);
    if (driver && (ValueState(CCHubIndex) & UNLINK_DEFERRED))
        TakeLeftTargetValue(CCHubIndex, DeferredEquals(CCHubIndex, int(Value)));
    else if (driver && TakeTargetValue(CCHubIndex, driver->valueUWORD() == Value))
        driver->setValueFromHub(Value);
}

void cParamHub::setValueForUBYTEFromNWSlot(int HubIndex, UBYTE Value)
{
    auto* driver = DriverAs<cParamHubUBYTEDriver>(HubIndex, PARAM_HUB_UBYTE);
    if (driver && (ValueState(HubIndex) & UNLINK_DEFERRED))
        TakeLeftTargetValue(HubIndex, DeferredEquals(HubIndex, int(Value)));
    else if (driver && TakeTargetValue(HubIndex, driver->value() == Value))
        driver->setValueFromHub(Value);
}

void cParamHub::setValueForMultiValFromNWSlot(int HubIndex, const sParamHubMultiValues& Received)
{
    const QList<int>& Value = Received.Value();
    auto* driver = DriverAs<cParamHubMultiValDriver>(HubIndex, PARAM_HUB_MULTIVAL);
    if (driver && (ValueState(HubIndex) & UNLINK_DEFERRED))
        TakeLeftTargetValue(HubIndex, DeferredEquals(HubIndex, Value));
    else if (driver && TakeTargetValue(HubIndex, driver->value() == Value))
        driver->setValueFromHub(Value);
}

void cParamHub::setValueForStringFromNWSlot(int HubIndex, QString Value)
{
    auto* driver = DriverAs<cParamHubStringDriver>(HubIndex, PARAM_HUB_STRING);
    if (driver && (ValueState(HubIndex) & UNLINK_DEFERRED))
        TakeLeftTargetValue(HubIndex, DeferredEquals(HubIndex, Value));
    else if (driver && TakeTargetValue(HubIndex, driver->value() == Value))
        driver->setValueFromHub(Value);
}

void cParamHub::setValueForRangeFromNWSlot(int HubIndex, UWORD Min, UWORD Max, bool ZeroAtMin)
{
    if (auto* driver = DriverAs<cParamHubRangeDriver>(HubIndex, PARAM_HUB_RANGE)) {
        TakeTargetValue(HubIndex, false);
        driver->setRangeFromHub(Min, Max, ZeroAtMin);
    }
}

void cParamHub::firstMessageReceivedInternalSlot()
{
    emit firstMessageReceivedSignal();
}
