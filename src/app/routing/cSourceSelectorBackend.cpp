/*
 * Mirrors one source selector of the unit for the GUI: the places with their channel, name, colour
 * and on-level, two fade times and the current source. Values from the unit are decoded on the
 * syscall thread and cross to the GUI thread as queued signals, where TakeFromUnit decides whether
 * they may replace the local ones. Edits change the local copy first and then go out. mWrites
 * remembers each edit until a status answer covers it, so that an older value still on its way
 * cannot undo it. Both threads use mWrites; the places and the item model are used on the GUI
 * thread.
 */
#include "routing/cSourceSelectorBackend.h"

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "TBNetTrace.h"
#include "cGridSelectionBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cSystemBuilder.h"
#include "routing/cGroupBackend.h"
#include "routing/cInputChannelBackend.h"
#include "routing/cSourceSelectorAdapters.h"
#include "scenes/cSceneManagerBackend.h"
#include "shell/cSystemManager.h"

#include <cstring>

namespace {
QByteArray UWORDPayload(UWORD value)
{
    // High byte first: 0x8A00 becomes the bytes 0x8A and 0x00.
    QByteArray bytes(2, '\0');
    bytes[0] = char(value >> 8);
    bytes[1] = char(value & 0xFF);
    return bytes;
}
} // namespace

cSourceSelectorBackend::cSourceSelectorBackend(QObject* parent, cSystemManager& manager, int zone,
                                               const char* ownName, const char* unitPath)
    : QObject(parent)
    , cNetObject(ownName, NUMBER_OF_PARAMETERS, true, false)
    , mManager(manager)
    , mZone(zone)
{
    mOnFadeTimeDriver = new cSourceSelectorOnFadeTimeAdapter(*this);
    mOffFadeTimeDriver = new cSourceSelectorOffFadeTimeAdapter(*this);
    // The model belongs to the manager and not to this object, so it can be gone before the
    // destructor runs; hence the tests of mSources throughout.
    mSources = new QQmlObjectListModel<cSourceSelectorSourceBackend>(&manager);
    QueueLinks(ownName, unitPath);
    // A queued connection copies its arguments through the meta-type system, so these two types
    // have to be registered before such signals are emitted.
    qRegisterMetaType<sSourceSelectorSources>("sSourceSelectorSources");
    qRegisterMetaType<sSourceSelectorStatus>("sSourceSelectorStatus");
    // Queued, because the signals are emitted on the syscall thread and the slots touch the model.
    // All of them pass through one event queue, so values and status answers are handled in the
    // order they were emitted.
    connect(this, &cSourceSelectorBackend::sourcesFromNWInternalSignal, this,
            &cSourceSelectorBackend::sourcesFromNWInternalSlot, Qt::QueuedConnection);
    connect(this, &cSourceSelectorBackend::sourceNameFromNWInternalSignal, this,
            &cSourceSelectorBackend::sourceNameFromNWInternalSlot, Qt::QueuedConnection);
    connect(this, &cSourceSelectorBackend::sourceOnLevelFromNWInternalSignal, this,
            &cSourceSelectorBackend::sourceOnLevelFromNWInternalSlot, Qt::QueuedConnection);
    connect(this, &cSourceSelectorBackend::sourceColourIndexFromNWInternalSignal, this,
            &cSourceSelectorBackend::sourceColourIndexFromNWInternalSlot, Qt::QueuedConnection);
    connect(this, &cSourceSelectorBackend::onFadeTimeFromNWInternalSignal, this,
            &cSourceSelectorBackend::onFadeTimeFromNWInternalSlot, Qt::QueuedConnection);
    connect(this, &cSourceSelectorBackend::offFadeTimeFromNWInternalSignal, this,
            &cSourceSelectorBackend::offFadeTimeFromNWInternalSlot, Qt::QueuedConnection);
    connect(this, &cSourceSelectorBackend::currentSourceFromNWInternalSignal, this,
            &cSourceSelectorBackend::currentSourceFromNWInternalSlot, Qt::QueuedConnection);
    connect(this, &cSourceSelectorBackend::statusFromNWInternalSignal, this,
            &cSourceSelectorBackend::statusFromNWInternalSlot, Qt::QueuedConnection);
}

cSourceSelectorBackend::~cSourceSelectorBackend()
{
    {
        // Unregistering comes first, under the dispatch lock, so that messages stop before the
        // members they use are destroyed.
        cSyscallPollLocker lock;
        Unregister();
    }
    // The model and its items are children of the manager, which may have
    // deleted them already when it goes down itself.
    if (mSources) {
        for (cSourceSelectorSourceBackend* item : mSources->toList())
            DeleteItemLater(item);
        delete mSources.data();
    }
    // The drivers are QObject children: they go with this object, which
    // their reads and writes need.
}

void cSourceSelectorBackend::QueueLinks(const char* ownName, const char* unitPath)
{
    // Without a builder no parameter is marked as awaiting a sync, and the local values stand.
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder to link %s", ownName);
        return;
    }
    sParameterLinkingCommand command;
    if (!command.SetSourcePath(unitPath) || !command.SetDestinationPath(ownName)) {
        TRACE_ERR("%s: unit path %s refused", ownName, unitPath);
        return;
    }
    // The sync makes the unit send its present values over the new links, which is how this mirror
    // is first filled.
    command.mSync = true;
    command.mRemove = false;
    command.mDataGram = false;
    QList<UWORD> params{LIST_PARAM, ON_FADE_PARAM, OFF_FADE_PARAM, CURRENT_SOURCE_PARAM};
    // Four single parameters plus three for each place, each linked to the same number on both
    // sides.
    for (int i = 0; i < PLACES; ++i)
        params << UWORD(ON_LEVEL_BASE + i) << UWORD(NAME_BASE + i) << UWORD(COLOUR_BASE + i);
    for (UWORD param : params) {
        command.mSourceParameter = param;
        command.mDestinationParameter = param;
        // Lets TakeFromUnit tell the first value of this parameter, the link's sync, from later
        // ones.
        mSyncStates[size_t(param - PARAMETER_BASE)] = SYNC_AWAITED;
        gSystemBuilder->AddLinkCommandToList(command, true);
    }
}

bool cSourceSelectorBackend::AwaitsSync() const
{
    for (UBYTE state : mSyncStates)
        if (state & SYNC_AWAITED)
            return true;
    return false;
}

// Decides whether a value just received may replace the local one; true means apply it. Must be
// called once per received value, since the first call also ends the wait for the sync.
bool cSourceSelectorBackend::TakeFromUnit(UWORD param)
{
    UBYTE& state = mSyncStates[size_t(param - PARAMETER_BASE)];
    if (state & SYNC_AWAITED) {
        const bool edited = (state & EDITED_BEFORE_SYNC) != 0;
        // Cleared before Send, which would otherwise mark the parameter as edited before the sync
        // again and leave it out of the status request.
        state = 0;
        // The user changed the value before the link was up, so the sync carries an outdated one:
        // the local value is sent again and wins.
        if (edited) {
            Send(param, PayloadOf(param));
            return false;
        }
    }
    // The list is one parameter but is tracked place by place, so TakeList does the filtering.
    if (param == LIST_PARAM)
        return true;
    cSyscallPollLocker lock;
    return !mWrites.IsPending(EntryOf(param));
}

int cSourceSelectorBackend::PendingEdits() const
{
    // The syscall thread changes mWrites too, when answers arrive and on ticks.
    cSyscallPollLocker lock;
    return mWrites.Count();
}

// Builds the bytes to send from the local state, so a repeated send carries the latest edit and
// not the one first made.
QByteArray cSourceSelectorBackend::PayloadOf(UWORD param) const
{
    if (param == LIST_PARAM)
        return ListPayload();
    if (param >= ON_LEVEL_BASE && param < ON_LEVEL_BASE + PLACES)
        return UWORDPayload(mPlaces[size_t(param - ON_LEVEL_BASE)].mOnLevel);
    if (param >= NAME_BASE && param < NAME_BASE + PLACES)
        return NamePayload(param - NAME_BASE);
    if (param >= COLOUR_BASE && param < COLOUR_BASE + PLACES)
        return QByteArray(1, char(mPlaces[size_t(param - COLOUR_BASE)].mColourIndex));
    if (param == ON_FADE_PARAM)
        return UWORDPayload(mOnFadeTime);
    if (param == OFF_FADE_PARAM)
        return UWORDPayload(mOffFadeTime);
    // What is left is the current source, sent as one byte.
    return QByteArray(1, char(UBYTE(mCurrentSource)));
}

cAdaptingCCDriver* cSourceSelectorBackend::onFadeTimeDriver() const
{
    return mOnFadeTimeDriver;
}

cAdaptingCCDriver* cSourceSelectorBackend::offFadeTimeDriver() const
{
    return mOffFadeTimeDriver;
}

bool cSourceSelectorBackend::CheckPlace(const char* what, int place) const
{
    if (place >= 0 && place < PLACES)
        return true;
    TRACE_ERR("%s: %s of place %d refused", GetName(), what, place);
    return false;
}

QString cSourceSelectorBackend::SourceName(int place) const
{
    // A place out of range reads as an empty name; the getters below return 0 or the input channel
    // type in the same way.
    return place >= 0 && place < PLACES ? mPlaces[size_t(place)].mName : QString();
}

UBYTE cSourceSelectorBackend::SourceColourIndex(int place) const
{
    return place >= 0 && place < PLACES ? mPlaces[size_t(place)].mColourIndex : 0;
}

UWORD cSourceSelectorBackend::SourceOnLevel(int place) const
{
    return place >= 0 && place < PLACES ? mPlaces[size_t(place)].mOnLevel : 0;
}

eSourceSelectorChannelTypes cSourceSelectorBackend::SourceChannelType(int place) const
{
    return place >= 0 && place < PLACES ? mPlaces[size_t(place)].mChannelType : SOURCE_INPUT_CHANNEL;
}

UWORD cSourceSelectorBackend::SourceChannel(int place) const
{
    return place >= 0 && place < PLACES ? mPlaces[size_t(place)].mChannel : 0;
}

// Shortens a name to at most maxBytes of UTF-8 without splitting a character.
QByteArray cSourceSelectorBackend::Utf8Cut(const QString& name, int maxBytes)
{
    QByteArray bytes = name.toUtf8();
    if (bytes.size() <= maxBytes)
        return bytes;
    // bytes[end] is the first byte to be dropped. With a limit of 16 and a two-byte character at
    // 15 and 16, byte 16 is a continuation, so end steps back to 15 and the whole character goes.
    int end = maxBytes;
    // Back up over continuation bytes (10xxxxxx) to the start of the
    // character that does not fit.
    while (end > 0 && (UBYTE(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}

// ---------------------------------------------------------------- sending

void cSourceSelectorBackend::SendLocked(UWORD param, const QByteArray& payload)
{
    // The caller must hold the dispatch lock, and asks for the status itself once it has sent
    // everything.
    const size_t index = size_t(param - PARAMETER_BASE);
    // The link may not be up yet, so the edit is noted and TakeFromUnit repeats it when the sync
    // arrives.
    if (index < mSyncStates.size() && (mSyncStates[index] & SYNC_AWAITED))
        mSyncStates[index] |= EDITED_BEFORE_SYNC;
    // The list's places are marked by the edit, which knows which it
    // changed.
    if (param != LIST_PARAM)
        mWrites.Mark(EntryOf(param));
    cTBNetMessage message(UWORD(payload.size()));
    // No single receiver is named: InformOtherObjects passes the message on to the objects linked
    // to this one.
    message.mConnectionId = INVALID_CONNECTION;
    message.mDestination = INVALID_HANDLE;
    message.mSource = GetHandle();
    message.mMethod = param;
    if (!payload.isEmpty())
        std::memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
    InformOtherObjects(message);
}

void cSourceSelectorBackend::Send(UWORD param, const QByteArray& payload)
{
    cSyscallPollLocker lock;
    SendLocked(param, payload);
    // Asked after the value has gone out, so that the answer describes the unit with the edit in
    // it.
    AskStatusLocked();
}

void cSourceSelectorBackend::MarkPlacesLocked(int first, int last)
{
    // The end is capped at PLACES, so a range that reaches too far marks only real places.
    for (int i = first; i <= last && i < PLACES; ++i)
        mWrites.Mark(size_t(i));
}

void cSourceSelectorBackend::AskStatusLocked()
{
    // The unit's handle is learnt from its first message. Until then the edits stay marked as
    // unasked, and a later call asks about them.
    if (mUnitHandle == INVALID_HANDLE)
        return;
    // One request number covers all edits not yet asked about. It is taken only when the first of
    // them is found.
    ULONG request = 0;
    const auto ask = [&](UWORD param, size_t first, size_t count) {
        // An edit sent while its link awaited the sync may have reached
        // nobody: it goes again with the sync and is asked about then.
        if (mSyncStates[size_t(param - PARAMETER_BASE)] & SYNC_AWAITED)
            return;
        bool unasked = false;
        for (size_t e = first; e < first + count; ++e)
            unasked = unasked || mWrites.IsUnasked(e);
        if (!unasked)
            return;
        if (request == 0)
            request = mWrites.NewRequest();
        mWrites.Ask(first, count, request);
    };
    // The list's places fill the first PLACES entries and share one parameter. Each parameter from
    // ON_LEVEL_BASE up has a single entry of its own.
    ask(LIST_PARAM, 0, PLACES);
    for (UWORD param = ON_LEVEL_BASE; param < PARAMETER_BASE + NUMBER_OF_PARAMETERS; ++param)
        ask(param, EntryOf(param), 1);
    // Everything is already asked about or still awaits its sync, so no message is needed.
    if (request == 0)
        return;
    SendSystemMessage(mUnitConnection, mUnitHandle, M_ALL_GET_CURRENT_STORE);
    // The ticks let ActionTick give up on an answer that does not come.
    RequestTick();
}

// Packs each place as an in-use flag, the channel type and the channel number, high byte first:
// channel 258 becomes 1, 2.
QByteArray cSourceSelectorBackend::ListPayload() const
{
    // Taken from the model and not from mNumberOfSources, so an edit that changes the count must
    // update the model before it sends the list. Unused places keep their old type and channel
    // behind a cleared flag.
    const int used = mSources ? mSources->count() : 0;
    QByteArray bytes(LIST_SIZE, '\0');
    for (int i = 0; i < PLACES; ++i) {
        const sPlace& place = mPlaces[size_t(i)];
        bytes[ENTRY_SIZE * i] = char(BoolToUBYTE(i < used));
        bytes[ENTRY_SIZE * i + 1] = char(UBYTE(place.mChannelType));
        bytes[ENTRY_SIZE * i + 2] = char(place.mChannel >> 8);
        bytes[ENTRY_SIZE * i + 3] = char(place.mChannel & 0xFF);
    }
    return bytes;
}

QByteArray cSourceSelectorBackend::NamePayload(int place) const
{
    QByteArray bytes = Utf8Cut(mPlaces[size_t(place)].mName);
    // The field has a fixed size: "Vox" is sent as three letters, the closing zero and zeros up to
    // NAME_FIELD.
    bytes.append('\0');
    bytes.append(QByteArray(NAME_FIELD - bytes.size(), '\0'));
    return bytes;
}

void cSourceSelectorBackend::UpdateAllToNW()
{
    // One lock spans the whole run, and SendLocked is used throughout, so all the parameters share
    // the single status request at the end. Fade times and the current source are not part of it.
    cSyscallPollLocker lock;
    // An add, a removal, a move, a reset or a copy: the whole list is the
    // user's.
    MarkPlacesLocked(0);
    SendLocked(LIST_PARAM, ListPayload());
    for (int i = 0; i < PLACES; ++i)
        SendLocked(UWORD(NAME_BASE + i), NamePayload(i));
    for (int i = 0; i < PLACES; ++i)
        SendLocked(UWORD(COLOUR_BASE + i), QByteArray(1, char(mPlaces[size_t(i)].mColourIndex)));
    for (int i = 0; i < PLACES; ++i)
        SendLocked(UWORD(ON_LEVEL_BASE + i), UWORDPayload(mPlaces[size_t(i)].mOnLevel));
    AskStatusLocked();
}

void cSourceSelectorBackend::SendOnFadeTime()
{
    Send(ON_FADE_PARAM, UWORDPayload(mOnFadeTime));
}

void cSourceSelectorBackend::SendOffFadeTime()
{
    Send(OFF_FADE_PARAM, UWORDPayload(mOffFadeTime));
}

// ---------------------------------------------------------------- receiving (syscall thread)

void cSourceSelectorBackend::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    // Only a reply from the unit object while a request is outstanding counts as a status answer;
    // other replies fall through to the base class at the end.
    if ((method == M_REPLY_OK || method == M_REPLY_FAIL) && message.mSource == mUnitHandle
        && message.mConnectionId == mUnitConnection && mWrites.Awaited()) {
        // Answers come in the order asked: this one shows every edit asked
        // about up to its number as taken.
        const ULONG answered = mWrites.Answer();
        QByteArray blob;
        // The status is used only when it is complete and begins with 1; otherwise an empty blob
        // is passed on.
        if (method == M_REPLY_OK && message.HasBytes(0, STATUS_SIZE) && message.GetDataBufferUBYTE(0) == 1)
            blob = QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), STATUS_SIZE);
        else
            TRACE_ERR("%s: status answer of %d bytes unread: the places edited here follow the unit's next values",
                      GetName(), int(message.GetLength()));
        // Emitted for an unread status as well, because the slot hands the answered number to
        // mWrites before it looks at the blob.
        emit statusFromNWInternalSignal(uint(answered), sSourceSelectorStatus(std::move(blob)));
        return;
    }
    // Only the unit object tells this one its values: the first (a link's
    // sync) says where it is.
    if (mUnitHandle == INVALID_HANDLE && method >= LIST_PARAM && method < LIST_PARAM + NUMBER_OF_PARAMETERS) {
        mUnitConnection = message.mConnectionId;
        mUnitHandle = message.mSource;
    }
    // True when the message holds fewer bytes than the value needs; the value is then traced and
    // dropped, and the local one stays.
    const auto tooShort = [&](int needed) {
        if (message.HasBytes(0, needed))
            return false;
        TRACE_ERR("%s: %d bytes for parameter %u dropped", GetName(), int(message.GetLength()), unsigned(method));
        return true;
    };
    if (method == LIST_PARAM) {
        QList<int> sources;
        // A short list is not an error: it ends at the last complete entry.
        for (int i = 0; i < PLACES && message.HasBytes(ENTRY_SIZE * i, ENTRY_SIZE); ++i) {
            // The places in use are contiguous from the first, so the first unused one ends the
            // list.
            if (!UBYTEToBool(message.GetDataBufferUBYTE(ENTRY_SIZE * i)))
                break;
            // Flattened to type, channel, type, channel, so place i sits at 2 * i and 2 * i + 1.
            sources << int(message.GetDataBufferUBYTE(ENTRY_SIZE * i + 1))
                    << int(message.GetDataBufferUWORD(ENTRY_SIZE * i + 2));
        }
        emit sourcesFromNWInternalSignal(sSourceSelectorSources(std::move(sources)));
    } else if (method >= ON_LEVEL_BASE && method < ON_LEVEL_BASE + PLACES) {
        if (!tooShort(2))
            emit sourceOnLevelFromNWInternalSignal(method - ON_LEVEL_BASE, message.GetDataBufferUWORD(0));
    } else if (method >= NAME_BASE && method < NAME_BASE + PLACES) {
        const char* text = reinterpret_cast<const char*>(message.GetDataBuffer());
        // Bounded by the message length, because a name that fills its field need not end in a
        // zero. A message without data gives an empty name.
        const int length = text ? int(strnlen(text, message.GetLength())) : 0;
        emit sourceNameFromNWInternalSignal(method - NAME_BASE, QString::fromUtf8(text, length));
    } else if (method >= COLOUR_BASE && method < COLOUR_BASE + PLACES) {
        if (!tooShort(1))
            emit sourceColourIndexFromNWInternalSignal(method - COLOUR_BASE, message.GetDataBufferUBYTE(0));
    } else if (method == ON_FADE_PARAM) {
        if (!tooShort(2))
            emit onFadeTimeFromNWInternalSignal(message.GetDataBufferUWORD(0));
    } else if (method == OFF_FADE_PARAM) {
        if (!tooShort(2))
            emit offFadeTimeFromNWInternalSignal(message.GetDataBufferUWORD(0));
    } else if (method == CURRENT_SOURCE_PARAM) {
        if (!tooShort(1))
            emit currentSourceFromNWInternalSignal(message.GetDataBufferUBYTE(0));
    } else {
        cNetObject::EntrypointMessage(message);
    }
}

void cSourceSelectorBackend::ActionTick()
{
    // With no answer outstanding there is nothing to time out, so the ticks rest until
    // AskStatusLocked requests them again.
    if (!mWrites.Awaited()) {
        IdleUntilTickRequested();
        return;
    }
    if (const int givenUp = mWrites.Tick())
        TRACE_ERR("%s: the unit did not answer %d status requests: the places edited here follow its next values",
                  GetName(), givenUp);
}

// ---------------------------------------------------------------- values from the unit (GUI thread)

cSourceSelectorSourceBackend* cSourceSelectorBackend::NewItem(int place)
{
    // The item starts from what is stored for the place, so callers update mPlaces before they
    // make one.
    const sPlace& stored = mPlaces[size_t(place)];
    return new cSourceSelectorSourceBackend(mManager, this, place, mZone, stored.mName, stored.mColourIndex,
                                            stored.mOnLevel, stored.mChannelType, stored.mChannel);
}

void cSourceSelectorBackend::DeleteItemLater(cSourceSelectorSourceBackend* item)
{
    if (!item)
        return;
    // The item lives on until the event loop deletes it, so it first lets go of the selector,
    // which may be gone by then.
    item->DetachSelector();
    item->deleteLater();
}

void cSourceSelectorBackend::sourcesFromNWInternalSlot(const sSourceSelectorSources& Received)
{
    if (!mSources || !TakeFromUnit(LIST_PARAM))
        return;
    TakeList(Received.Value());
}

// Merges the unit's list, as type and channel pairs, into the places and brings the model in line.
// Serves both a plain list message and the list inside a status.
void cSourceSelectorBackend::TakeList(const QList<int>& sources)
{
    if (!mSources)
        return;
    // Copied out in one go, so that the lock is not held while the model changes and its views
    // react.
    std::array<bool, PLACES> held{};
    {
        cSyscallPollLocker lock;
        for (int i = 0; i < PLACES; ++i)
            held[size_t(i)] = mWrites.IsPending(size_t(i));
    }
    // A place an edit holds keeps its source and whether it is in use.
    const int told = qMin(int(sources.size() / 2), int(PLACES));
    int count = 0;
    // Walks up while places are in use: a held place goes by the local count, the others by the
    // unit's. With three sources here and two told, the result is 3 when place 2 is held and 2
    // when it is not.
    while (count < PLACES && (held[size_t(count)] ? count < mNumberOfSources : count < told))
        ++count;
    for (int i = 0; i < count; ++i) {
        if (held[size_t(i)])
            continue;
        // In range, because a place that is not held was counted only when it lies below told.
        mPlaces[size_t(i)].mChannelType = eSourceSelectorChannelTypes(sources.at(2 * i));
        mPlaces[size_t(i)].mChannel = UWORD(sources.at(2 * i + 1));
    }
    mNumberOfSources = count;
    // Surplus items leave from the end, so the remaining ones keep their objects and their
    // positions.
    while (mSources->count() > mNumberOfSources) {
        cSourceSelectorSourceBackend* item = mSources->at(mSources->count() - 1);
        mSources->remove(mSources->count() - 1);
        DeleteItemLater(item);
    }
    // The new items read the places updated above.
    while (mSources->count() < mNumberOfSources)
        mSources->append(NewItem(mSources->count()));
    for (int i = 0; i < mNumberOfSources; ++i) {
        const sPlace& place = mPlaces[size_t(i)];
        cSourceSelectorSourceBackend* item = mSources->at(i);
        // Surviving items are refreshed as well, since their place may now hold a different
        // source.
        item->SetIndex(i);
        item->setNameFromNW(place.mName);
        item->setColourIndexFromNW(place.mColourIndex);
        item->SetOnLevelFromSelector(place.mOnLevel);
        item->setChannel(place.mChannelType, place.mChannel);
    }
}

void cSourceSelectorBackend::sourceNameFromNWInternalSlot(int Which, QString Name)
{
    // The range test comes first because TakeFromUnit uses the place to index its state array.
    if (!CheckPlace("name", Which) || !TakeFromUnit(UWORD(NAME_BASE + Which)))
        return;
    ApplyName(Which, Name);
}

void cSourceSelectorBackend::ApplyName(int place, const QString& name)
{
    // Stored even for a place not in use, so that an item made for it later starts with the right
    // name. The colour and the on-level work the same way.
    mPlaces[size_t(place)].mName = name;
    if (mSources && place < mSources->count())
        mSources->at(place)->setNameFromNW(name);
}

void cSourceSelectorBackend::sourceColourIndexFromNWInternalSlot(int Which, int Colour)
{
    if (!CheckPlace("colour", Which) || !TakeFromUnit(UWORD(COLOUR_BASE + Which)))
        return;
    ApplyColourIndex(Which, UBYTE(Colour));
}

void cSourceSelectorBackend::ApplyColourIndex(int place, UBYTE colour)
{
    mPlaces[size_t(place)].mColourIndex = colour;
    if (mSources && place < mSources->count())
        mSources->at(place)->setColourIndexFromNW(colour);
}

void cSourceSelectorBackend::sourceOnLevelFromNWInternalSlot(int Which, int Level)
{
    if (!CheckPlace("on-level", Which) || !TakeFromUnit(UWORD(ON_LEVEL_BASE + Which)))
        return;
    ApplyOnLevel(Which, UWORD(Level));
}

void cSourceSelectorBackend::ApplyOnLevel(int place, UWORD level)
{
    mPlaces[size_t(place)].mOnLevel = level;
    if (mSources && place < mSources->count())
        mSources->at(place)->SetOnLevelFromSelector(level);
}

void cSourceSelectorBackend::onFadeTimeFromNWInternalSlot(UWORD Time)
{
    if (TakeFromUnit(ON_FADE_PARAM))
        ApplyOnFadeTime(Time);
}

void cSourceSelectorBackend::ApplyOnFadeTime(UWORD time)
{
    mOnFadeTime = time;
    emit onFadeTimeChanged();
}

void cSourceSelectorBackend::offFadeTimeFromNWInternalSlot(UWORD Time)
{
    if (TakeFromUnit(OFF_FADE_PARAM))
        ApplyOffFadeTime(Time);
}

void cSourceSelectorBackend::ApplyOffFadeTime(UWORD time)
{
    mOffFadeTime = time;
    emit offFadeTimeChanged();
}

void cSourceSelectorBackend::currentSourceFromNWInternalSlot(UBYTE Which)
{
    if (TakeFromUnit(CURRENT_SOURCE_PARAM))
        ApplyCurrentSource(Which);
}

void cSourceSelectorBackend::ApplyCurrentSource(UBYTE which)
{
    mCurrentSource = which;
    emit currentSourceChanged();
}

void cSourceSelectorBackend::statusFromNWInternalSlot(uint Answered, const sSourceSelectorStatus& Status)
{
    // The unit's state after every edit asked about up to Answered, later
    // than every value told before it: it sets everything but what the
    // edits made since changed.
    std::array<bool, ENTRIES> sets{};
    {
        cSyscallPollLocker lock;
        // False for an entry edited after the answered request was sent: the status cannot contain
        // that edit yet and must not overwrite it.
        for (size_t e = 0; e < ENTRIES; ++e)
            sets[e] = mWrites.Answers(e, ULONG(Answered));
    }
    const QByteArray& blob = Status.Value();
    // Tested only after the loop, so that the answer has been registered with mWrites even when
    // there is no status to read.
    if (blob.size() < STATUS_SIZE || UBYTE(blob.at(0)) != 1)
        return;
    const auto* p = reinterpret_cast<const UBYTE*>(blob.constData());
    // 16-bit values are stored high byte first.
    const auto word = [p](int at) { return UWORD((p[at] << 8) | p[at + 1]); };
    QList<int> sources;
    for (int i = 0; i < PLACES && p[1 + ENTRY_SIZE * i]; ++i)
        sources << int(p[2 + ENTRY_SIZE * i]) << int(word(3 + ENTRY_SIZE * i));
    // Places with edits still outstanding are protected inside TakeList, so the list needs no test
    // of sets here.
    TakeList(sources);
    for (int i = 0; i < PLACES; ++i) {
        const sPlace& place = mPlaces[size_t(i)];
        // The offsets are fixed by the status layout: levels take two bytes each from 81, names
        // NAME_FIELD bytes each from 126, colours one byte each from 466. For place 3 the level is
        // at 87 and the colour at 469.
        const UWORD level = GainToUWORD(GAIN(word(81 + 2 * i)));
        // Only a real difference is applied, so an answer that confirms the local state triggers
        // no updates.
        if (sets[EntryOf(UWORD(ON_LEVEL_BASE + i))] && level != place.mOnLevel)
            ApplyOnLevel(i, level);
        const char* text = reinterpret_cast<const char*>(p + 126 + NAME_FIELD * i);
        const QString name = QString::fromUtf8(text, int(strnlen(text, NAME_FIELD)));
        if (sets[EntryOf(UWORD(NAME_BASE + i))] && name != place.mName)
            ApplyName(i, name);
        const UBYTE colour = p[466 + i];
        if (sets[EntryOf(UWORD(COLOUR_BASE + i))] && colour != place.mColourIndex)
            ApplyColourIndex(i, colour);
    }
    // The fade times sit between the levels and the names, at 121 and 123, followed by the current
    // source at 125.
    if (sets[EntryOf(ON_FADE_PARAM)] && word(121) != mOnFadeTime)
        ApplyOnFadeTime(word(121));
    if (sets[EntryOf(OFF_FADE_PARAM)] && word(123) != mOffFadeTime)
        ApplyOffFadeTime(word(123));
    if (sets[EntryOf(CURRENT_SOURCE_PARAM)] && p[125] != mCurrentSource)
        ApplyCurrentSource(p[125]);
}

// ---------------------------------------------------------------- edits (GUI thread)

void cSourceSelectorBackend::setOnFadeTime(UWORD Time)
{
    // Stored before sending, because SendOnFadeTime builds its payload from the member.
    mOnFadeTime = Time;
    emit onFadeTimeChanged();
    SendOnFadeTime();
}

void cSourceSelectorBackend::setOffFadeTime(UWORD Time)
{
    mOffFadeTime = Time;
    emit offFadeTimeChanged();
    SendOffFadeTime();
}

void cSourceSelectorBackend::setCurrentSource(int Which)
{
    // Only a place in use can become current, so an empty list refuses every choice.
    if (Which < 0 || Which >= mNumberOfSources) {
        TRACE_ERR("%s: current source %d of %d refused", GetName(), Which, mNumberOfSources);
        return;
    }
    mCurrentSource = Which;
    emit currentSourceChanged();
    Send(CURRENT_SOURCE_PARAM, QByteArray(1, char(UBYTE(Which))));
}

void cSourceSelectorBackend::setSourceOnLevel(int Which, int Gain)
{
    if (!CheckPlace("on-level", Which))
        return;
    sPlace& place = mPlaces[size_t(Which)];
    if (place.mOnLevel == Gain)
        return;
    // A stored place beyond the model's count has no item, so only the store and the unit are
    // updated for it.
    if (mSources && Which < mSources->count())
        mSources->at(Which)->SetOnLevelFromSelector(Gain);
    place.mOnLevel = UWORD(Gain);
    Send(UWORD(ON_LEVEL_BASE + Which), UWORDPayload(place.mOnLevel));
}

void cSourceSelectorBackend::setSourceName(int Which, QString Name)
{
    if (!CheckPlace("name", Which))
        return;
    // What the field can hold: the name as the unit will store it.
    const QString cut = QString::fromUtf8(Utf8Cut(Name));
    sPlace& place = mPlaces[size_t(Which)];
    // Compared after the cut, so a long name that differs only beyond the field's end counts as no
    // change.
    if (place.mName == cut)
        return;
    // Only the store and the unit get the name here; the item in the model is not told.
    place.mName = cut;
    Send(UWORD(NAME_BASE + Which), NamePayload(Which));
}

void cSourceSelectorBackend::setSourceColourIndex(int Which, UBYTE Colour)
{
    if (!CheckPlace("colour", Which))
        return;
    sPlace& place = mPlaces[size_t(Which)];
    if (place.mColourIndex == Colour)
        return;
    place.mColourIndex = Colour;
    Send(UWORD(COLOUR_BASE + Which), QByteArray(1, char(Colour)));
}

void cSourceSelectorBackend::setSourceChannel(int Which, eSourceSelectorChannelTypes ChannelType, int Channel)
{
    if (!CheckPlace("channel", Which))
        return;
    sPlace& place = mPlaces[size_t(Which)];
    // Compared in the stored 16-bit form, so the result matches what the assignment below would
    // keep.
    if (place.mChannelType == ChannelType && place.mChannel == UWORD(Channel))
        return;
    if (mSources && Which < mSources->count())
        mSources->at(Which)->setChannel(ChannelType, UWORD(Channel));
    place.mChannelType = ChannelType;
    place.mChannel = UWORD(Channel);
    cSyscallPollLocker lock;
    // The message carries the whole list, but only this place was edited. Marking just this one
    // lets the others go on following the unit.
    MarkPlacesLocked(Which, Which);
    SendLocked(LIST_PARAM, ListPayload());
    AskStatusLocked();
}

// ---------------------------------------------------------------- list edits

void cSourceSelectorBackend::addSource(eSourceSelectorChannelTypes ChannelType, UWORD Channel, QString Name,
                                       UBYTE Colour)
{
    // A full list ignores the call without a trace; shouldConfirmGridItemsChosen words the
    // question about this beforehand.
    if (!mSources || mSources->count() >= PLACES)
        return;
    // Places are filled without gaps, so the first free one is at the present count.
    const int p = mSources->count();
    sPlace& place = mPlaces[size_t(p)];
    place.mName = QString::fromUtf8(Utf8Cut(Name));
    place.mColourIndex = Colour;
    // The place may still hold the level of a source removed earlier, so a new source starts at 0
    // dB.
    place.mOnLevel = ZERO_DB;
    place.mChannelType = ChannelType;
    place.mChannel = Channel;
    // Has to follow the assignments, which NewItem reads, and precede UpdateAllToNW, whose list
    // payload counts the model's items.
    mSources->append(NewItem(p));
    ++mNumberOfSources;
    UpdateAllToNW();
}

void cSourceSelectorBackend::removeSource(int Which)
{
    if (!CheckPlace("removal", Which) || Which >= mNumberOfSources || !mSources)
        return;
    // Closes the gap: with A, B, C and place 1 removed, C moves to place 1. The last place keeps
    // its old content, which the lower count leaves unused.
    for (int i = Which; i + 1 < PLACES; ++i)
        mPlaces[size_t(i)] = mPlaces[size_t(i + 1)];
    if (Which < mSources->count()) {
        cSourceSelectorSourceBackend* item = mSources->at(Which);
        mSources->remove(Which);
        DeleteItemLater(item);
    }
    --mNumberOfSources;
    // The items behind the gap have moved down by one and must know their new place, or their
    // edits would reach the wrong source.
    UpdateSourceIndexes();
    UpdateAllToNW();
}

void cSourceSelectorBackend::SwapPlaces(int first, int second)
{
    std::swap(mPlaces[size_t(first)], mPlaces[size_t(second)]);
}

void cSourceSelectorBackend::moveSourceUp(int Which)
{
    // The first place has nothing above it to change with.
    if (!CheckPlace("move", Which) || Which == 0 || Which >= mNumberOfSources || !mSources)
        return;
    // The whole record changes places, so name, colour, on-level and channel travel together.
    SwapPlaces(Which - 1, Which);
    UpdateAllToNW();
    mSources->move(Which, Which - 1);
    UpdateSourceIndexes();
}

void cSourceSelectorBackend::moveSourceDown(int Which)
{
    if (!CheckPlace("move", Which) || !mSources || Which + 1 >= mSources->count())
        return;
    SwapPlaces(Which, Which + 1);
    UpdateAllToNW();
    // Moves the item below up by one, which has the same result as moving this one down: for place
    // 2 the item at 3 goes to 2.
    mSources->move(Which + 1, Which);
    UpdateSourceIndexes();
}

void cSourceSelectorBackend::resetAll()
{
    setOnFadeTime(0);
    setOffFadeTime(0);
    // Set before ResetSourceBackends, which makes this many new items, here none. The stored names
    // and levels are not cleared; they go out with their places flagged as unused.
    mNumberOfSources = 0;
    ResetSourceBackends();
    UpdateAllToNW();
}

void cSourceSelectorBackend::ResetSourceBackends()
{
    if (!mSources)
        return;
    // Copied before the model is cleared, as the old items could not be reached for deletion
    // afterwards.
    const QList<cSourceSelectorSourceBackend*> old = mSources->toList();
    mSources->clear();
    for (cSourceSelectorSourceBackend* item : old)
        DeleteItemLater(item);
    QList<cSourceSelectorSourceBackend*> items;
    for (int i = 0; i < mNumberOfSources; ++i)
        items << NewItem(i);
    mSources->append(items);
}

void cSourceSelectorBackend::SetFromOther(cSourceSelectorBackend* other)
{
    // Copying from itself would only rebuild the items and send everything again.
    if (!other || other == this)
        return;
    setOnFadeTime(other->mOnFadeTime);
    setOffFadeTime(other->mOffFadeTime);
    // The records are copied by value and the items made anew, so the two selectors share nothing
    // afterwards. The current source is not copied.
    mPlaces = other->mPlaces;
    mNumberOfSources = other->mNumberOfSources;
    ResetSourceBackends();
    UpdateAllToNW();
}

void cSourceSelectorBackend::UpdateSourceIndexes()
{
    if (!mSources)
        return;
    for (int i = 0; i < mSources->count(); ++i)
        mSources->at(i)->SetIndex(i);
}

bool cSourceSelectorBackend::InputPresentInSources(int input) const
{
    // Stops at the count in use, because places behind it can still hold the channels of removed
    // sources.
    for (int i = 0; i < mNumberOfSources && i < PLACES; ++i)
        if (mPlaces[size_t(i)].mChannelType == SOURCE_INPUT_CHANNEL && mPlaces[size_t(i)].mChannel == input)
            return true;
    return false;
}

bool cSourceSelectorBackend::GroupPresentInSources(int group) const
{
    for (int i = 0; i < mNumberOfSources && i < PLACES; ++i)
        if (mPlaces[size_t(i)].mChannelType == SOURCE_GROUP_CHANNEL && mPlaces[size_t(i)].mChannel == group)
            return true;
    return false;
}

// ---------------------------------------------------------------- pop-ups

cGridSelectionTabsBackend* cSourceSelectorBackend::createAddSourcesGridSelection()
{
    auto* tabs = new cGridSelectionTabsBackend(
        nullptr, SOURCES_GRID, cGridSelectionTabsBackend::GRID_SELECTION_MULTIPLE,
        QStringLiteral("Select Inputs/Control Groups to add as sources (copies current names/colours)"), this, 0,
        QStringLiteral("All off"), false, ALL_OFF, 0, 200, 100);
    tabs->SetMayNeedConfirm(true);
    cGridSelectionBackend* inputs = tabs->AddGrid(QStringLiteral("Inputs"), 8, 100, 30, QString(), true);
    for (int n = 0; n < cGroupBackend::INPUTS; ++n) {
        const cInputChannelBackend* input = mManager.inputChannelBackend(n);
        if (input && input->IsStereoRHS()) {
            // The right half of a pair gets a blank item, which keeps the inputs after it in their
            // usual columns.
            inputs->AddItem(QString(), false, false, false, false, 0, n, 10);
            continue;
        }
        const bool left = input && input->IsStereoLHS();
        // A pair is offered as one item that carries the left input's number: inputs 2 and 3 show
        // as "3/4" and report 2.
        const QString number = left ? QStringLiteral("%1/%2").arg(n + 1).arg(n + 2) : QString::number(n + 1);
        inputs->AddItem(number + QStringLiteral(": ") + (input ? input->name() : QString()), false,
                        !InputPresentInSources(n), false, true, 0, n, 10);
    }
    cGridSelectionBackend* groups = tabs->AddGrid(QStringLiteral("Control Groups"), 8, 100, 30, QString(), true);
    for (int g = 0; g < cGroupBackend::GROUPS; ++g) {
        const cGroupBackend* group = mManager.groupBackend(g);
        // The 1 before the number marks a control group, as the 0 above marks an input.
        // gridItemsChosen reads these kinds back.
        groups->AddItem(QStringLiteral("%1: %2").arg(g + 1).arg(group ? group->name() : QString()), false,
                        !GroupPresentInSources(g), false, true, 1, g, 10);
    }
    return tabs;
}

cGridSelectionTabsBackend* cSourceSelectorBackend::createAddPresetsGridSelection()
{
    cGridSelectionTabsBackend* tabs =
        mManager.createSceneGridSelection(QStringLiteral("Select Presets"), this, PRESETS_GRID, -1, false, false,
                                          true, true);
    if (tabs)
        tabs->SetMayNeedConfirm(true);
    return tabs;
}

QString cSourceSelectorBackend::shouldConfirmGridItemsChosen(int GridType, QList<int> Items)
{
    int chosen = int(Items.size());
    // Sources arrive as kind and number, two values a choice, so six values are three sources.
    // Presets arrive as one value each.
    if (GridType == SOURCES_GRID)
        chosen /= 2;
    const int count = mSources ? mSources->count() : 0;
    // An empty text means that everything fits and nothing has to be asked.
    if (count + chosen <= PLACES)
        return QString();
    const QString what = GridType == SOURCES_GRID ? QStringLiteral("sources") : QStringLiteral("presets");
    // One arg call replaces both uses of %1. With two slots left and three sources chosen, the
    // text offers 2.
    return QStringLiteral("\nUnable to add all selected %1, some %1 will not be added\n\n(Available source slots: "
                          "%2)\n\nAdd anyway?")
        .arg(what)
        .arg(PLACES - count);
}

void cSourceSelectorBackend::gridItemsChosen(int GridType, QList<int> Items)
{
    if (GridType == SOURCES_GRID) {
        if (Items.size() % 2 != 0)
            TRACE_ERR("%s: incomplete pair of %d values ignored", GetName(), int(Items.size()));
        // Stops before an unmatched last value, so kind and number are read only as complete
        // pairs.
        for (int k = 0; k + 1 < Items.size(); k += 2) {
            const int kind = Items.at(k);
            const int number = Items.at(k + 1);
            if (kind == 0) {
                const cInputChannelBackend* input = mManager.inputChannelBackend(number);
                if (!input) {
                    TRACE_ERR("%s: input %d refused", GetName(), number);
                    continue;
                }
                // The name and colour are copied at this moment and belong to the source from then
                // on. Each addSource sends the whole list, so choices are added in order until the
                // places run out.
                addSource(SOURCE_INPUT_CHANNEL, UWORD(number), input->name(), input->colourIndex());
            } else if (kind == 1) {
                const cGroupBackend* group = mManager.groupBackend(number);
                if (!group) {
                    TRACE_ERR("%s: control group %d refused", GetName(), number);
                    continue;
                }
                addSource(SOURCE_GROUP_CHANNEL, UWORD(number), group->name(), group->colourIndex());
            } else {
                // A kind other than 0 and 1 becomes a source named "Off", stored as an input
                // channel with ALL_OFF as its number.
                addSource(SOURCE_INPUT_CHANNEL, ALL_OFF, QStringLiteral("Off"), 0);
            }
        }
        return;
    }
    const cSceneManagerBackend* scenes = mManager.sceneManager();
    const cSceneNameBackend* names = scenes ? scenes->SceneNames() : nullptr;
    // Each value is a scene index. Without a scene manager or its names the preset is still added,
    // with an empty name.
    for (int scene : Items)
        addSource(SOURCE_PRESET_CHANNEL, UWORD(scene), names ? names->sceneNameForIndex(scene) : QString(), 0);
}
