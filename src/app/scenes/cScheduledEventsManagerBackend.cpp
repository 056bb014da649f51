/*
 * Mirrors the unit's scheduled events as rows for a list and turns edits of those rows into
 * messages. Incoming events arrive in EntrypointMessage, cross to the GUI thread through a queued
 * signal and are written into their row; an edit takes the opposite path, row first and then a
 * message packed from that row. Both directions meet in the row's own updateEvent, which only
 * stores and notifies, so a received event is not sent back. Row index, event number and parameter
 * offset from EVENT_BASE are the same number throughout, and the rows must exist before the links
 * are made.
 */
#include "cScheduledEventsManagerBackend.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "audio/cAudioPlaybackBackend.h"
#include "cGridSelectionTabsBackend.h"
#include "cSystemBuilder.h"
#include "scenes/cSceneManagerBackend.h"
#include "shell/cSystemManager.h"

#include <cstring>

namespace
{
const char* const SCHEDULED_EVENTS_OBJECT = "Scheduled Events Manager";
// Grid ids of the two selection pop-ups.
constexpr int TRACK_GRID = 0;
// Comes back in gridItemChosen, which tests for TRACK_GRID only and treats any other id as this
// one.
constexpr int SCENE_GRID = 1;
} // namespace

// ------------------------------------------------------- cScheduledEventBackend

cScheduledEventBackend::cScheduledEventBackend(cScheduledEventsManagerBackend& backend, int eventNumber,
                                               QObject* parent)
    : QObject(parent)
    , mBackend(backend)
    , mEventNumber(eventNumber)
{
}

// Inactive hides the once or repeat choice in the text, though mOnce keeps its value.
QString cScheduledEventBackend::isActiveString() const
{
    if (!mEvent.mActive)
        return QStringLiteral("Inactive");
    return mEvent.mOnce ? QStringLiteral("Once") : QStringLiteral("Repeat");
}

QString cScheduledEventBackend::timeString() const
{
    return QStringLiteral(" %1:%2:%3")
        .arg(int(mEvent.mHour), 2, 10, QLatin1Char('0'))
        .arg(int(mEvent.mMinute), 2, 10, QLatin1Char('0'))
        .arg(int(mEvent.mSecond), 2, 10, QLatin1Char('0'));
}

QString cScheduledEventBackend::daysString() const
{
    // Index 0 is Monday, the same order in which updateEvent fills mDays.
    static const char* const NAMES[cScheduledEvent::DAYS] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    int set = 0;
    QString days;
    for (int day = 0; day < cScheduledEvent::DAYS; ++day) {
        if (mEvent.mDays[day])
            ++set;
        // An unset day still takes two characters, so the days keep their columns: Monday and
        // Wednesday alone give "Mo--We--------".
        days += mEvent.mDays[day] ? QLatin1String(NAMES[day]) : QLatin1String("--");
    }
    if (set == cScheduledEvent::DAYS)
        return QStringLiteral("Every day");
    if (set == 0)
        return QStringLiteral("No days");
    return days;
}

QString cScheduledEventBackend::trackOrSceneString() const
{
    if (mEvent.mType == cScheduledEvent::TYPE_TRACK)
        return QStringLiteral("Track %1 (%2)").arg(int(mEvent.mNumber)).arg(mBackend.TrackTitle(mEvent.mNumber));
    // Scenes are stored from 0 but shown from 1: mNumber 4 reads "Preset 5", while the name is
    // looked up with the unshifted 4. Track numbers are shown as stored.
    if (mEvent.mType == cScheduledEvent::TYPE_SCENE) {
        const QString name = mBackend.SceneName(mEvent.mNumber);
        if (name.isEmpty())
            return QStringLiteral("Preset %1").arg(int(mEvent.mNumber) + 1);
        return QStringLiteral("Preset %1 (%2)").arg(int(mEvent.mNumber) + 1).arg(name);
    }
    return QString();
}

void cScheduledEventBackend::updateEvent(bool Active, bool Once, bool Monday, bool Tuesday, bool Wednesday,
                                         bool Thursday, bool Friday, bool Saturday, bool Sunday, int Scene,
                                         int Track, int Channel, int Hour, int Minute, int Second)
{
    if (Scene >= 0) {
        mEvent.mType = cScheduledEvent::TYPE_SCENE;
        mEvent.mNumber = UWORD(Scene);
    } else if (Track < 0) {
        mEvent.mType = cScheduledEvent::TYPE_NONE;
    } else {
        mEvent.mType = cScheduledEvent::TYPE_TRACK;
        mEvent.mNumber = UWORD(Track);
        mEvent.mChannel = Channel;
    }
    mEvent.mActive = Active;
    mEvent.mOnce = Once;
    const bool days[cScheduledEvent::DAYS] = {Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday};
    for (int day = 0; day < cScheduledEvent::DAYS; ++day)
        mEvent.mDays[day] = days[day];
    // The message carries one byte each; the unit refuses a time out of range.
    mEvent.mHour = UBYTE(Hour);
    mEvent.mMinute = UBYTE(Minute);
    mEvent.mSecond = UBYTE(Second);
    // Emitted once, after the last field is set, because all the NOTIFY properties share this
    // signal and a reader must not see half an event. It is emitted even when nothing changed.
    emit eventChanged();
}

// ----------------------------------------------- cScheduledEventsManagerBackend

cScheduledEventsManagerBackend::cScheduledEventsManagerBackend(cSystemManager& manager)
    : QObject(nullptr)
    , cNetObject("SM Scheduled Event Manager", NUMBER_OF_PARAMETERS, false, false)
    , mManager(manager)
{
    mEvents = new QQmlObjectListModel<cScheduledEventBackend>(this);
    cSceneManagerBackend* scenes = mManager.sceneManager();
    QList<cScheduledEventBackend*> rows;
    for (int i = 0; i < NUMBER_OF_EVENTS; ++i) {
        auto* row = new cScheduledEventBackend(*this, i, this);
        // A row's text contains the scene's name, which the row does not store; passing the signal
        // on makes bindings read trackOrSceneString again after a rename.
        if (scenes)
            connect(scenes, &cSceneManagerBackend::sceneNameChanged, row, &cScheduledEventBackend::eventChanged);
        rows.append(row);
    }
    // Appended in order of i, so that at(n) is event n; both update paths index the model that
    // way.
    mEvents->append(rows);
    // Connected before the links are made, since a link with sync brings events at once. Queued
    // delivery moves them from the syscall thread to the GUI thread.
    connect(this, &cScheduledEventsManagerBackend::UpdateEventInternalSignal, this,
            &cScheduledEventsManagerBackend::UpdateEventInternalSlot, Qt::QueuedConnection);
    cSyscallPollLocker lock;
    CreateAssignments();
}

cScheduledEventsManagerBackend::~cScheduledEventsManagerBackend()
{
    // Unregisters under the dispatch lock, before the members go. After UnregisterAndDeleteLater
    // this is the second Unregister call on the same object.
    cSyscallPollLocker lock;
    Unregister();
}

// Takes the object off the network at once but leaves its deletion to the event loop. The inner
// scope releases the lock before deleteLater is called.
void cScheduledEventsManagerBackend::UnregisterAndDeleteLater()
{
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    deleteLater();
}

void cScheduledEventsManagerBackend::CreateAssignments()
{
    if (!gSystemBuilder) {
        TRACE_ERR("No system builder to link %s", GetName());
        return;
    }
    char unitPath[cSystemManagerServices::PATH_SIZE] = {};
    mManager.SetConnectedUnitPath(unitPath, SCHEDULED_EVENTS_OBJECT);
    // One command serves all the links: the paths and mSync are set once and the loop changes only
    // the parameter numbers. A path that is refused leaves the object with no links at all.
    sParameterLinkingCommand command;
    if (!command.SetSourcePath(unitPath) || !command.SetDestinationPath(GetName()))
        return;
    command.mSync = true;
    for (int i = 0; i < NUMBER_OF_EVENTS; ++i) {
        command.mSourceParameter = UWORD(EVENT_BASE + i);
        command.mDestinationParameter = UWORD(EVENT_BASE + i);
        gSystemBuilder->AddLinkCommandToList(command, true);
    }
}

QString cScheduledEventsManagerBackend::SceneName(int scene) const
{
    cSceneManagerBackend* scenes = mManager.sceneManager();
    return scenes && scenes->SceneNames() ? scenes->SceneNames()->sceneNameForIndex(scene) : QString();
}

QString cScheduledEventsManagerBackend::TrackTitle(int track) const
{
    cAudioPlaybackBackend* playback = mManager.audioPlaybackBackend();
    return playback ? playback->titleForUniqueIndex(track) : QString();
}

void cScheduledEventsManagerBackend::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD method = message.mMethod;
    // Accepts 4096 to 4145, so method 4100 is event 4; anything else, 4146 and 4147 included, goes
    // to the base class.
    if (method < EVENT_BASE || method >= EVENT_BASE + NUMBER_OF_EVENTS) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // An event that cannot be read shows as an empty, inactive row.
    cScheduledEvent event;
    int offset = 0;
    // A failed read may have filled some fields already, so they are cleared before being passed
    // on.
    if (!event.FromMessage(message, offset))
        event.Reset();
    const bool* days = event.mDays;
    // The event is a local, gone before the queued slot runs, so its fields travel as plain values
    // that Qt copies.
    emit UpdateEventInternalSignal(int(method - EVENT_BASE), event.mActive, event.mOnce, days[0], days[1], days[2],
                                   days[3], days[4], days[5], days[6], int(event.mNumber), int(event.mType),
                                   int(event.mChannel), int(event.mHour), int(event.mMinute), int(event.mSecond));
}

void cScheduledEventsManagerBackend::UpdateEventInternalSlot(int EventIndex, bool Active, bool Once, bool Monday,
                                                             bool Tuesday, bool Wednesday, bool Thursday,
                                                             bool Friday, bool Saturday, bool Sunday,
                                                             int SceneOrTrack, int EventType, int Channel, int Hour,
                                                             int Minute, int Second)
{
    cScheduledEventBackend* row = EventIndex >= 0 && EventIndex < mEvents->count() ? mEvents->at(EventIndex) : nullptr;
    if (!row)
        return;
    // At most one of scene and track is 0 or more. For an event of neither type both are -1, which
    // makes the row TYPE_NONE.
    const int scene = EventType == cScheduledEvent::TYPE_SCENE ? SceneOrTrack : -1;
    const int track = EventType == cScheduledEvent::TYPE_TRACK ? SceneOrTrack : -1;
    // Calls the row's method, not this class's own updateEvent, which would inform the unit of
    // what it has just reported.
    row->updateEvent(Active, Once, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday, scene, track,
                     Channel, Hour, Minute, Second);
}

void cScheduledEventsManagerBackend::updateEvent(int EventNumber, bool Active, bool Once, bool Monday, bool Tuesday,
                                                 bool Wednesday, bool Thursday, bool Friday, bool Saturday,
                                                 bool Sunday, int Scene, int Track, int Channel, int Hour,
                                                 int Minute, int Second)
{
    if (EventNumber < 0 || EventNumber >= NUMBER_OF_EVENTS || EventNumber >= mEvents->count())
        return;
    cScheduledEventBackend* row = mEvents->at(EventNumber);
    // The row changes even when the object is not registered; in that case only the message is
    // skipped.
    row->updateEvent(Active, Once, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday, Sunday, Scene, Track,
                     Channel, Hour, Minute, Second);
    // Held from the registration check to the sending, so that the object cannot be unregistered
    // in between by code that takes the same lock.
    cSyscallPollLocker lock;
    if (!IsRegistered())
        return;
    row->Event().SetLengthAndPackMessage(mInformMessage);
    mInformMessage.mConnectionId = INVALID_CONNECTION;
    mInformMessage.mSource = GetHandle();
    // The method number tells the receiver which event this is: event 7 goes out as 4103.
    mInformMessage.mMethod = UWORD(EVENT_BASE + EventNumber);
    InformOtherObjects(mInformMessage);
}

cGridSelectionTabsBackend* cScheduledEventsManagerBackend::createSceneGridSelection(int SceneNumber)
{
    return mManager.createSceneGridSelection(QStringLiteral("Select Preset"), this, SCENE_GRID, SceneNumber, false,
                                             false, true, false);
}

cGridSelectionTabsBackend* cScheduledEventsManagerBackend::createTrackGridSelection(int TrackNumber)
{
    return mManager.createTrackGridSelection(this, TRACK_GRID, TrackNumber);
}

// Only passes the choice on as a signal; no event changes until updateEvent is called with the
// chosen number.
void cScheduledEventsManagerBackend::gridItemChosen(int grid, int p1, int p2)
{
    Q_UNUSED(p2);
    if (grid == TRACK_GRID)
        emit trackSelected(p1);
    else
        emit sceneSelected(p1);
}
