#pragma once
// The application's event logs as QML shows them: its own log, the
// connected unit's log and both merged. Fed by the two event-log clients,
// it raises the error and notification indicators, hides a log's entries
// before the marker the user's "Clear Logs" puts in, keeps each log at
// MAX_ENTRIES entries (shown and hidden together) and writes the text
// report.
//
// GUI thread only: the client signals arrive queued. Every entry is in
// exactly one of its log's shown or hidden lists; the combined list holds
// shown entries only. The view owns the entries (as their parent); an entry
// that leaves its lists is deleted later, never at once, because QML may
// still hold it. MakeEntriesAgain is the exception (see there).

#include "sTraceEvent.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class cEventLogClient;
class QTextStream;

class cEventLogView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> eventLogUnit READ eventLogUnit NOTIFY eventLogUnitChanged)
    Q_PROPERTY(QList<QObject*> eventLogLocal READ eventLogLocal NOTIFY eventLogLocalChanged)
    Q_PROPERTY(QList<QObject*> eventLogCombined READ eventLogCombined NOTIFY eventLogCombinedChanged)
public:
    static constexpr int MAX_ENTRIES = 3000;
    static constexpr int ENTRIES_DROPPED = 500;
    // New entries are announced together at most this often, lists and
    // unitEventOccurred / localEventOccurred alike: the pages rebuild their
    // whole list on each change, so a burst of entries (a failing link
    // retried on every tick, another peer's recalls every few milliseconds)
    // is a few changes a second, not one per entry. A row is in the lists
    // at once; the pages show it within this interval.
    static constexpr int NOTIFY_INTERVAL_MS = 250;

    explicit cEventLogView(QObject* parent = nullptr);
    ~cEventLogView() override;

    QList<QObject*> eventLogUnit() const { return mEventLogUnit; }
    QList<QObject*> eventLogLocal() const { return mEventLogLocal; }
    QList<QObject*> eventLogCombined() const { return mEventLogCombined; }
    int SuppressedUnitCount() const { return mSuppressedUnitEvents.size(); }
    int SuppressedLocalCount() const { return mSuppressedLocalEvents.size(); }
    // Off (benchmarks' baseline), every new entry is announced at once.
    void SetBatching(bool batching);

    // The clients whose servers get the markers; the unit client is null
    // while no connection exists. Not owned.
    void SetLocalEventLogClient(cEventLogClient* client) { mLocalEventLogClient = client; }
    void SetUnitEventLogClient(cEventLogClient* client) { mUnitEventLogClient = client; }

    void MergeUnitAndManagerLogs();
    void SuppressLocalEvents();
    void SuppressUnitEvents();
    // Drops the oldest ENTRIES_DROPPED entries, hidden ones first, once the
    // two lists hold more than MAX_ENTRIES; true when the caller must
    // rebuild the combined list.
    bool CheckEventLogLimits(QList<QObject*>& shown, QList<QObject*>& hidden);
    void CleanUpEventLog(QList<QObject*>& list);
    // A new connection: the unit log starts empty.
    void ResetUnitEventLog();
    // Replaces every entry with a new copy of itself, in the same places of
    // the same lists. Entries come one at a time while a connection's pages
    // are loaded, so each sits among the pages' blocks in the heap and keeps
    // that page resident after the pages have gone; copies made once they
    // have gone sit together. The former entries are deleted at once,
    // before the copies are made, so that no copy fills a gap beside one:
    // called from the event loop only, with no script running. A script
    // value that held a former entry then finds none of its properties;
    // the log pages read their rows again from the lists' new contents.
    // betweenDropAndMake runs once the former entries have gone, before the
    // copies are made (also when there are none): where the caller hands
    // the freed memory back, so that glibc first merges the blocks just
    // freed with their free neighbours.
    void MakeEntriesAgain(const std::function<void()>& betweenDropAndMake = nullptr);

    // The text report; the connection's state, name and address come from
    // the caller. False, traced and told through writeFailedSignal, when
    // the file was not written whole; an earlier file at filePath then
    // stays as it was.
    bool WriteEventLogs(const QString& filePath, bool connected, const QString& unitName,
                        const QString& unitAddress);
    void writeEventLog(QTextStream& stream, const QString& title, const QList<QObject*>& shown,
                       const QList<QObject*>& hidden, bool showOrigin);

public slots:
    void EventOccurredLocal(sTraceEvent Event);
    void EventOccurredUnit(sTraceEvent Event);
    void PriorEventsOccurredLocal(QList<sTraceEvent> Events, bool Complete);
    void PriorEventsOccurredUnit(QList<sTraceEvent> Events, bool Complete);
    void writeEventLogs(QUrl Location, bool connected, QString unitName, QString unitAddress);
    void suppressOldEvents();

signals:
    void errorOccurred(int whichComboEntry, QString errorText);
    void notificationOccurred();
    void errorOccurredBeforeStartedSignal(int whichComboEntry, QString errorText);
    void forceViewToLatestError();
    void forceViewToLatestNotification();
    void unitEventOccurred();
    void localEventOccurred();
    void oldEventsSuppressed();
    // A report not written: the text for the user.
    void writeFailedSignal(QString message);
    void eventLogUnitChanged();
    void eventLogLocalChanged();
    void eventLogCombinedChanged();

private slots:
    void errorOccurredBeforeStartedSlot(int whichComboEntry, QString errorText);

private:
    void Suppress(QList<QObject*>& shown, QList<QObject*>& hidden);
    // Marks the lists changed and starts the notify timer unless it runs.
    void NotifyLater(bool unit, bool local);
    void NotifyNow();

    QTimer mNotifyTimer;
    bool mUnitChangePending = false;
    bool mLocalChangePending = false;
    bool mBatching = true;

    QList<QObject*> mEventLogUnit;
    QList<QObject*> mEventLogLocal;
    QList<QObject*> mEventLogCombined;
    QList<QObject*> mSuppressedUnitEvents;
    QList<QObject*> mSuppressedLocalEvents;
    cEventLogClient* mLocalEventLogClient = nullptr;
    cEventLogClient* mUnitEventLogClient = nullptr;
};
