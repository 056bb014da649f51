#pragma once
// The application's mirror of the unit's 50 scheduled events ("SM
// Scheduled Event Manager"): one row per event for the Events page, with
// the texts the list shows, and the page's edits sent to the unit.
//
// Parameters 4096-4145 carry event 0-49 in the 17-byte message form of
// cScheduledEvent; each is linked both ways, with sync, to the same
// parameter of the unit's "Scheduled Events Manager", so the unit sends
// every event once when the links are made and each later change. 4146
// and 4147 exist and are not used.
//
// Threads: EntrypointMessage runs on the syscall thread and reaches the
// rows only through the queued UpdateEventInternalSignal; everything else
// runs on the GUI thread, and an edit is informed under the dispatch lock.

#include "QQmlObjectListModel.h"
#include "cNetObject.h"
#include "cScheduledEvent.h"

#include <QObject>
#include <QString>

class cGridSelectionTabsBackend;
class cScheduledEventsManagerBackend;
class cSystemManager;

// One event row (0-49), a copy of the event as the unit last reported it
// or as the page last edited it.
class cScheduledEventBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int eventNumber READ eventNumber CONSTANT)
    Q_PROPERTY(bool isActive READ isActive NOTIFY eventChanged)
    Q_PROPERTY(bool isOnce READ isOnce NOTIFY eventChanged)
    Q_PROPERTY(int sceneNumber READ sceneNumber NOTIFY eventChanged)
    Q_PROPERTY(int trackNumber READ trackNumber NOTIFY eventChanged)
    Q_PROPERTY(int trackChannel READ trackChannel NOTIFY eventChanged)
    Q_PROPERTY(bool monday READ monday NOTIFY eventChanged)
    Q_PROPERTY(bool tuesday READ tuesday NOTIFY eventChanged)
    Q_PROPERTY(bool wednesday READ wednesday NOTIFY eventChanged)
    Q_PROPERTY(bool thursday READ thursday NOTIFY eventChanged)
    Q_PROPERTY(bool friday READ friday NOTIFY eventChanged)
    Q_PROPERTY(bool saturday READ saturday NOTIFY eventChanged)
    Q_PROPERTY(bool sunday READ sunday NOTIFY eventChanged)
    Q_PROPERTY(int hour READ hour NOTIFY eventChanged)
    Q_PROPERTY(int minute READ minute NOTIFY eventChanged)
    Q_PROPERTY(int second READ second NOTIFY eventChanged)
    Q_PROPERTY(QString isActiveString READ isActiveString NOTIFY eventChanged)
    Q_PROPERTY(QString timeString READ timeString NOTIFY eventChanged)
    Q_PROPERTY(QString daysString READ daysString NOTIFY eventChanged)
    Q_PROPERTY(QString trackOrSceneString READ trackOrSceneString NOTIFY eventChanged)
public:
    cScheduledEventBackend(cScheduledEventsManagerBackend& backend, int eventNumber, QObject* parent);

    int eventNumber() const { return mEventNumber; }
    bool isActive() const { return mEvent.mActive; }
    bool isOnce() const { return mEvent.mOnce; }
    int sceneNumber() const { return mEvent.mType == cScheduledEvent::TYPE_SCENE ? int(mEvent.mNumber) : -1; }
    int trackNumber() const { return mEvent.mType == cScheduledEvent::TYPE_TRACK ? int(mEvent.mNumber) : -1; }
    int trackChannel() const { return int(mEvent.mChannel); }
    bool monday() const { return mEvent.mDays[0]; }
    bool tuesday() const { return mEvent.mDays[1]; }
    bool wednesday() const { return mEvent.mDays[2]; }
    bool thursday() const { return mEvent.mDays[3]; }
    bool friday() const { return mEvent.mDays[4]; }
    bool saturday() const { return mEvent.mDays[5]; }
    bool sunday() const { return mEvent.mDays[6]; }
    int hour() const { return mEvent.mHour; }
    int minute() const { return mEvent.mMinute; }
    int second() const { return mEvent.mSecond; }
    QString isActiveString() const;
    QString timeString() const;
    QString daysString() const;
    QString trackOrSceneString() const;

    const cScheduledEvent& Event() const { return mEvent; }

    // Writes this row only; sends nothing. A Scene of 0 or more makes a
    // scene event (the channel stays), else a Track below 0 makes the type
    // 0 (number and channel stay), else a track event on Channel.
    Q_INVOKABLE void updateEvent(bool Active, bool Once, bool Monday, bool Tuesday, bool Wednesday, bool Thursday,
                                 bool Friday, bool Saturday, bool Sunday, int Scene, int Track, int Channel,
                                 int Hour, int Minute, int Second);

signals:
    void eventChanged();

private:
    cScheduledEventsManagerBackend& mBackend;
    const int mEventNumber;
    cScheduledEvent mEvent;
};

class cScheduledEventsManagerBackend : public QObject, public cNetObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cScheduledEventBackend>* events READ events CONSTANT)
public:
    static constexpr int NUMBER_OF_EVENTS = 50;
    static constexpr UWORD NUMBER_OF_PARAMETERS = 52;
    static constexpr UWORD EVENT_BASE = 0x1000;

    explicit cScheduledEventsManagerBackend(cSystemManager& manager);
    ~cScheduledEventsManagerBackend() override;
    void UnregisterAndDeleteLater();

    cSystemManager& Manager() const { return mManager; }
    QQmlObjectListModel<cScheduledEventBackend>* events() const { return mEvents; }

    void EntrypointMessage(cTBNetMessage& message) override;

    // The scene's name from the scene list, empty when it has none; the
    // track's title from the playback backend.
    QString SceneName(int scene) const;
    QString TrackTitle(int track) const;

    // An EventNumber outside 0-49 does nothing.
    Q_INVOKABLE void updateEvent(int EventNumber, bool Active, bool Once, bool Monday, bool Tuesday, bool Wednesday,
                                 bool Thursday, bool Friday, bool Saturday, bool Sunday, int Scene, int Track,
                                 int Channel, int Hour, int Minute, int Second);
    Q_INVOKABLE cGridSelectionTabsBackend* createSceneGridSelection(int SceneNumber);
    Q_INVOKABLE cGridSelectionTabsBackend* createTrackGridSelection(int TrackNumber);
    Q_INVOKABLE void gridItemChosen(int grid, int p1, int p2);

signals:
    void UpdateEventInternalSignal(int EventIndex, bool Active, bool Once, bool Monday, bool Tuesday, bool Wednesday,
                                   bool Thursday, bool Friday, bool Saturday, bool Sunday, int SceneOrTrack,
                                   int EventType, int Channel, int Hour, int Minute, int Second);
    void sceneSelected(int sceneNumber);
    void trackSelected(int trackNumber);

private slots:
    void UpdateEventInternalSlot(int EventIndex, bool Active, bool Once, bool Monday, bool Tuesday, bool Wednesday,
                                 bool Thursday, bool Friday, bool Saturday, bool Sunday, int SceneOrTrack,
                                 int EventType, int Channel, int Hour, int Minute, int Second);

private:
    void CreateAssignments();

    cSystemManager& mManager;
    QQmlObjectListModel<cScheduledEventBackend>* mEvents = nullptr;
};
