/*
 * Keeps the local and unit event logs in step with a merged list, and turns new entries into
 * signals for QML. Live events and batches of prior ones are wrapped as items and appended; a
 * marker moves its log's entries, itself included, from the shown to the hidden list. Code that
 * removes or hides shown entries must rebuild the combined list, since that list shares their
 * pointers. Live changes are announced through a timer, while bulk changes emit their list signals
 * directly. The report reads the same lists from the newest entry back.
 */
#include "cEventLogView.h"

#include "cEventLogClient.h"
#include "cEventLogItem.h"
#include "TBNetTrace.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

QString WriteFailedText(const QString& filePath)
{
    return QStringLiteral("Unable to save event logs to %1").arg(QDir::toNativeSeparators(filePath));
}

const char* const APPLICATION_VERSION_TEXT = "V1.03 - Rev. 62957";
const char* const LOCAL_ERROR_TEXT = "Error occurred, review Event Logs for more information";
const char* const UNIT_ERROR_TEXT = "Unit error occurred, review Event Logs for more information";
const char* const UNIT_PRIOR_ERROR_TEXT =
    "Unit Errors occurred prior to connection, review Event Logs for more information";

// Unchecked cast: it holds because every object put into the five lists is made here as a
// cEventLogItem.
cEventLogItem* Item(QObject* object)
{
    return static_cast<cEventLogItem*>(object);
}

// Every level tag is 26 characters wide.
const char* LevelTag(int level)
{
    switch (level) {
    case EventLogger::EVENT_LOG_HISTORY:
        return "       (HISTORY)         :";
    case EventLogger::EVENT_LOG_NOTIFICATION:
        return "     (NOTIFICATION)      :";
    case EventLogger::EVENT_LOG_INTERNAL_ERROR:
        return "*****INTERNAL ERROR***** :";
    case EventLogger::EVENT_LOG_DIAGNOSTIC:
        return "*****  DIAGNOSTIC  ***** :";
    case EventLogger::EVENT_LOG_EXPLICIT_ERROR:
        return "*****EXPLICIT ERROR***** :";
    default:
        return "***** UNKNOWN TYPE ***** :";
    }
}

} // namespace

cEventLogView::cEventLogView(QObject* parent)
    : QObject(parent)
{
    RegisterTraceEventMetaTypes();
    // Queued to this same object, so errors found while a prior batch is being added are reported
    // from the event loop, after the batch's list signals have gone out.
    connect(this, &cEventLogView::errorOccurredBeforeStartedSignal, this,
            &cEventLogView::errorOccurredBeforeStartedSlot, Qt::QueuedConnection);
    mNotifyTimer.setSingleShot(true);
    mNotifyTimer.setInterval(NOTIFY_INTERVAL_MS);
    connect(&mNotifyTimer, &QTimer::timeout, this, &cEventLogView::NotifyNow);
}

// A running timer is not restarted, so a steady stream of entries cannot put the announcement off.
// Entries at 0, 100 and 240 ms are announced together at about 250 ms; one at 260 ms starts the
// next interval.
void cEventLogView::NotifyLater(bool unit, bool local)
{
    mUnitChangePending = mUnitChangePending || unit;
    mLocalChangePending = mLocalChangePending || local;
    if (!mBatching)
        NotifyNow();
    else if (!mNotifyTimer.isActive())
        mNotifyTimer.start();
}

void cEventLogView::NotifyNow()
{
    mNotifyTimer.stop();
    // Copied and cleared before anything is emitted: a change marked by a receiver during the
    // signals below then counts as a new one instead of being wiped.
    const bool unit = mUnitChangePending;
    const bool local = mLocalChangePending;
    mUnitChangePending = mLocalChangePending = false;
    if (unit)
        emit eventLogUnitChanged();
    if (local)
        emit eventLogLocalChanged();
    if (unit || local)
        emit eventLogCombinedChanged();
    // After the lists: a page brings its view to the newest entry of the
    // new list.
    if (unit)
        emit unitEventOccurred();
    if (local)
        emit localEventOccurred();
}

// Switching batching off announces at once what was waiting for the timer; with nothing pending,
// NotifyNow emits nothing.
void cEventLogView::SetBatching(bool batching)
{
    mBatching = batching;
    if (!batching)
        NotifyNow();
}

cEventLogView::~cEventLogView() = default;

void cEventLogView::errorOccurredBeforeStartedSlot(int whichComboEntry, QString errorText)
{
    emit errorOccurred(whichComboEntry, errorText);
}

// The entry goes to the end of both lists without a date comparison; only a drop at the limit or a
// marker rebuilds the combined list. Error and notification signals go out at once, and only the
// list signals wait in NotifyLater.
void cEventLogView::EventOccurredLocal(sTraceEvent Event)
{
    auto* item = new cEventLogItem(Event, false, this);
    mEventLogLocal.append(item);
    mEventLogCombined.append(item);
    // The item stays usable afterwards: the drop takes the oldest entries, and this one is the
    // newest of its log.
    if (CheckEventLogLimits(mEventLogLocal, mSuppressedLocalEvents))
        MergeUnitAndManagerLogs();
    if (item->IsMarker()) {
        SuppressLocalEvents();
    } else {
        if (item->error())
            emit errorOccurred(mEventLogCombined.size() - 1, QLatin1String(LOCAL_ERROR_TEXT));
        else if (item->notification())
            emit notificationOccurred();
    }
    NotifyLater(false, true);
}

// The same steps as for a local event, on the unit's pair of lists: a marker here hides unit
// entries only.
void cEventLogView::EventOccurredUnit(sTraceEvent Event)
{
    auto* item = new cEventLogItem(Event, true, this);
    mEventLogUnit.append(item);
    mEventLogCombined.append(item);
    if (CheckEventLogLimits(mEventLogUnit, mSuppressedUnitEvents))
        MergeUnitAndManagerLogs();
    if (item->IsMarker()) {
        SuppressUnitEvents();
    } else {
        if (item->error())
            emit errorOccurred(mEventLogCombined.size() - 1, QLatin1String(UNIT_ERROR_TEXT));
        else if (item->notification())
            emit notificationOccurred();
    }
    NotifyLater(true, false);
}

// The completion flag is ignored, so each batch is merged in by appending and announced when it
// arrives. Entries marked old are listed but raise no indicator.
void cEventLogView::PriorEventsOccurredLocal(QList<sTraceEvent> Events, bool)
{
    for (const sTraceEvent& event : Events) {
        auto* item = new cEventLogItem(event, false, this);
        mEventLogLocal.append(item);
        mEventLogCombined.append(item);
        if (item->IsMarker()) {
            SuppressLocalEvents();
        } else if (!item->old()) {
            if (item->error())
                emit errorOccurredBeforeStartedSignal(mEventLogCombined.size() - 1,
                                                      QLatin1String(LOCAL_ERROR_TEXT));
            else if (item->notification())
                emit notificationOccurred();
        }
    }
    emit localEventOccurred();
    emit eventLogLocalChanged();
    emit eventLogCombinedChanged();
}

// Batches fill the unit list only. The combined list gets them at the merge after the last batch,
// or earlier when a marker among them causes a rebuild.
void cEventLogView::PriorEventsOccurredUnit(QList<sTraceEvent> Events, bool Complete)
{
    for (const sTraceEvent& event : Events) {
        auto* item = new cEventLogItem(event, true, this);
        mEventLogUnit.append(item);
        if (item->IsMarker())
            SuppressUnitEvents();
    }
    if (Complete) {
        MergeUnitAndManagerLogs();
        // Runs from the newest entry back and stops at the first error, so one error signal at
        // most is sent, with the latest error's row. For error, notification, error, notification
        // in rows 0 to 3, row 3 gives a notification, row 2 the error, and the rest are not looked
        // at.
        for (int i = mEventLogCombined.size() - 1; i >= 0; --i) {
            const cEventLogItem* item = Item(mEventLogCombined.at(i));
            if (!item->isUnitEvent() || item->old())
                continue;
            if (item->notification()) {
                emit notificationOccurred();
            } else if (item->error()) {
                emit errorOccurred(i, QLatin1String(UNIT_PRIOR_ERROR_TEXT));
                break;
            }
        }
    }
    emit unitEventOccurred();
    emit eventLogUnitChanged();
    emit eventLogCombinedChanged();
}

// A two-way merge that keeps each log's own order and takes the earlier head each time; once one
// log runs out, the other's rest follows.
void cEventLogView::MergeUnitAndManagerLogs()
{
    mEventLogCombined.clear();
    int u = 0;
    int l = 0;
    while (u < mEventLogUnit.size() || l < mEventLogLocal.size()) {
        if (u == mEventLogUnit.size()) {
            mEventLogCombined.append(mEventLogLocal.at(l++));
            continue;
        }
        if (l == mEventLogLocal.size()) {
            mEventLogCombined.append(mEventLogUnit.at(u++));
            continue;
        }
        const cEventLogItem* unit = Item(mEventLogUnit.at(u));
        const cEventLogItem* local = Item(mEventLogLocal.at(l));
        bool takeLocal;
        // Old entries go before current ones whatever their dates: an old 12:00 entry precedes a
        // current 09:00 one. The report relies on this, as it prints its previous-boots heading
        // once, at the first old entry it meets going back.
        if (unit->old() != local->old())
            takeLocal = local->old();
        else
            takeLocal = local->date() < unit->date();
        // On equal dates the comparison is false and the unit's entry goes first.
        if (takeLocal)
            mEventLogCombined.append(mEventLogLocal.at(l++));
        else
            mEventLogCombined.append(mEventLogUnit.at(u++));
    }
}

// Appending keeps the hidden list oldest first, which the limit check and the report depend on.
// Nothing is emitted here; the caller announces the change.
void cEventLogView::Suppress(QList<QObject*>& shown, QList<QObject*>& hidden)
{
    hidden.append(shown);
    shown.clear();
    MergeUnitAndManagerLogs();
}

void cEventLogView::SuppressLocalEvents()
{
    Suppress(mEventLogLocal, mSuppressedLocalEvents);
}

void cEventLogView::SuppressUnitEvents()
{
    Suppress(mEventLogUnit, mSuppressedUnitEvents);
}

bool cEventLogView::CheckEventLogLimits(QList<QObject*>& shown, QList<QObject*>& hidden)
{
    if (shown.size() + hidden.size() <= MAX_ENTRIES)
        return false;
    // With 200 hidden and 2801 shown entries, 3001 in all, the 200 hidden and the 300 oldest shown
    // ones go, leaving 2501.
    const int fromHidden = qMin(hidden.size(), ENTRIES_DROPPED);
    for (int i = 0; i < fromHidden; ++i)
        hidden.takeFirst()->deleteLater();
    const int fromShown = qMin(shown.size(), ENTRIES_DROPPED - fromHidden);
    for (int i = 0; i < fromShown; ++i)
        shown.takeFirst()->deleteLater();
    // After an append the shown list cannot have been emptied by the drop, so the caller then
    // rebuilds. Until it does, the combined list still points at the dropped entries, which
    // deleteLater keeps alive until control is back in the event loop.
    return !shown.isEmpty();
}

// Leaves the combined list alone: when shown entries are cleaned up, the caller has to merge
// again.
void cEventLogView::CleanUpEventLog(QList<QObject*>& list)
{
    const QList<QObject*> former = list;
    list.clear();
    for (QObject* item : former)
        item->deleteLater();
}

void cEventLogView::MakeEntriesAgain(const std::function<void()>& betweenDropAndMake)
{
    // This order numbers the entries. The saving and the copying loops must both follow it, or
    // contents and texts would end up on the wrong entries.
    QList<QObject*>* const lists[] = {&mEventLogUnit, &mSuppressedUnitEvents, &mEventLogLocal,
                                      &mSuppressedLocalEvents};
    int count = 0;
    int textSize = 0;
    for (const QList<QObject*>* list : lists) {
        count += list->size();
        for (QObject* entry : *list)
            textSize += Item(entry)->text().size();
    }
    if (count == 0) {
        if (betweenDropAndMake)
            betweenDropAndMake();
        return;
    }

    // What the entries hold, their texts one after another in one string,
    // and the place in the two logs of each entry of the combined list.
    std::vector<cEventLogItem::sContent> contents;
    std::vector<int> textStarts;
    std::vector<std::pair<quintptr, int>> places;
    contents.reserve(size_t(count));
    textStarts.reserve(size_t(count) + 1);
    places.reserve(size_t(count));
    QString texts;
    texts.reserve(textSize);
    for (QList<QObject*>* list : lists) {
        for (QObject* entry : *list) {
            const cEventLogItem* item = Item(entry);
            places.emplace_back(quintptr(entry), int(contents.size()));
            contents.push_back(item->Content());
            textStarts.push_back(texts.size());
            texts += item->text();
        }
    }
    // A closing bound, so that each text's length is the next start minus its own. Texts of 3, 0
    // and 2 characters give 0, 3, 3, 5.
    textStarts.push_back(texts.size());
    // Sorted by address so that each combined row is found by binary search. Searching with index
    // 0 lands on the entry itself, as no index is lower.
    std::sort(places.begin(), places.end());
    std::vector<int> combined;
    combined.reserve(size_t(mEventLogCombined.size()));
    for (QObject* entry : qAsConst(mEventLogCombined)) {
        const auto place = std::lower_bound(places.begin(), places.end(), std::make_pair(quintptr(entry), 0));
        const bool found = place != places.end() && place->first == quintptr(entry);
        // The combined list holds shown entries of the two logs only.
        Q_ASSERT(found);
        if (found)
            combined.push_back(place->second);
    }

    // The former entries go before their copies are made: the copies then
    // take the gaps in pages that other blocks keep, and new pages, rather
    // than the gaps beside the former entries, which would be all that
    // keeps those pages once the former entries had gone. The lists are
    // emptied first, so that nothing reads a former entry from them.
    QList<QObject*> former[4];
    // The swap empties the members and keeps the old lists here. After the deletion below only
    // their sizes are used, to split the copies among the four lists again.
    for (int i = 0; i < 4; ++i)
        former[i].swap(*lists[i]);
    mEventLogCombined.clear();
    for (const QList<QObject*>& list : former)
        qDeleteAll(list);
    if (betweenDropAndMake)
        betweenDropAndMake();

    std::vector<QObject*> copies;
    copies.reserve(size_t(count));
    int index = 0;
    for (int i = 0; i < 4; ++i) {
        lists[i]->reserve(former[i].size());
        for (int k = 0; k < former[i].size(); ++k, ++index) {
            const int start = textStarts[size_t(index)];
            QObject* copy = new cEventLogItem(contents[size_t(index)], texts.constData() + start,
                                              textStarts[size_t(index) + 1] - start, this);
            copies.push_back(copy);
            lists[i]->append(copy);
        }
    }
    // The saved indexes restore the former combined order exactly, without another merge by date.
    for (int place : combined)
        mEventLogCombined.append(copies[size_t(place)]);
    // Emitted directly rather than through the timer, because the former entries are already
    // deleted and the pages must read the new lists.
    emit eventLogUnitChanged();
    emit eventLogLocalChanged();
    emit eventLogCombinedChanged();
}

// The emptied unit list is announced before its entries are given up for deletion. The combined
// list still names them at that moment and is rebuilt before its own signal.
void cEventLogView::ResetUnitEventLog()
{
    QList<QObject*> former = mEventLogUnit;
    mEventLogUnit.clear();
    emit eventLogUnitChanged();
    CleanUpEventLog(former);
    CleanUpEventLog(mSuppressedUnitEvents);
    MergeUnitAndManagerLogs();
    emit eventLogCombinedChanged();
}

// With a client, nothing is hidden yet: that happens when the marker comes back as an event.
// Without a unit client no marker can come, so the shown unit entries are deleted here instead.
void cEventLogView::suppressOldEvents()
{
    if (mLocalEventLogClient)
        mLocalEventLogClient->AddSuppressionMarker();
    if (mUnitEventLogClient) {
        mUnitEventLogClient->AddSuppressionMarker();
    } else {
        CleanUpEventLog(mEventLogUnit);
        MergeUnitAndManagerLogs();
        emit eventLogUnitChanged();
        emit eventLogCombinedChanged();
    }
    emit oldEventsSuppressed();
}

void cEventLogView::writeEventLogs(QUrl Location, bool connected, QString unitName,
                                   QString unitAddress)
{
    WriteEventLogs(Location.toLocalFile(), connected, unitName, unitAddress);
}

bool cEventLogView::WriteEventLogs(const QString& filePath, bool connected,
                                   const QString& unitName, const QString& unitAddress)
{
    // Written beside the chosen file and renamed over it once whole: an
    // earlier report there survives a full or refusing disk. A failure is
    // traced (the error indicator and the log) and told to the user.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        TRACE_ERR("Could not open file %s", filePath.toLocal8Bit().constData());
        emit writeFailedSignal(WriteFailedText(filePath));
        return false;
    }
    QTextStream out(&file);
    // Qt 5 text streams otherwise use the locale's codec, and the report's encoding would vary
    // with the system.
    out.setCodec("UTF-8");
    out << "System Manager Event Logs " << APPLICATION_VERSION_TEXT << '\n';
    if (connected)
        out << "Connected to unit '" << unitName << "' at " << unitAddress << '\n';
    else
        out << "Not connected to unit" << '\n';
    // Both totals count hidden entries and markers too, and the unit's is written even when its
    // sections are left out.
    out << "Total System Manager Events: " << mEventLogLocal.size() + mSuppressedLocalEvents.size()
        << '\n';
    out << "Total Unit Events: " << mEventLogUnit.size() + mSuppressedUnitEvents.size() << "\n\n";
    writeEventLog(out, QStringLiteral("System Manager Events"), mEventLogLocal,
                  mSuppressedLocalEvents, false);
    if (connected) {
        writeEventLog(out, QStringLiteral("Unit Events"), mEventLogUnit, mSuppressedUnitEvents,
                      false);
        writeEventLog(out, QStringLiteral("Combined Events (NOTE: omits cleared events)"),
                      mEventLogCombined, {}, true);
    }
    out.flush();
    // commit() does not see a failed flush of what is still buffered.
    if (out.status() != QTextStream::Ok || !file.flush() || !file.commit()) {
        TRACE_ERR("Event logs not written to %s: %s", filePath.toLocal8Bit().constData(),
                  file.errorString().toLocal8Bit().constData());
        emit writeFailedSignal(WriteFailedText(filePath));
        // Without a successful commit, QSaveFile discards its temporary file.
        return false;
    }
    return true;
}

void cEventLogView::writeEventLog(QTextStream& stream, const QString& title,
                                  const QList<QObject*>& shown, const QList<QObject*>& hidden,
                                  bool showOrigin)
{
    // Hidden entries are older than the shown ones, so this joins the log oldest first; the loop
    // below then writes it newest first.
    const QList<QObject*> entries = hidden + shown;
    stream << "\n\n######################  " << title << "  ######################\n\n"
           << "START OF EVENTS FROM MOST RECENT BOOT\n\n";
    bool previousBoots = false;
    for (int i = entries.size() - 1; i >= 0; --i) {
        const cEventLogItem* item = Item(entries.at(i));
        if (item->old() && !previousBoots) {
            stream << "\n\nSTART OF EVENTS FROM PREVIOUS BOOTS\n\n";
            previousBoots = true;
        }
        stream << item->date().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss ")) << LevelTag(item->level());
        if (showOrigin)
            stream << (item->isUnitEvent() ? ": [UNIT] " : ": [MNGR] ");
        stream << item->text() << '\n';
    }
}
