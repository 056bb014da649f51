/*
 * Drives cEventLogView with made-up trace events and checks the unit, local and combined lists it
 * builds, the signals it raises and the text report it writes. Events go in singly, as live ones,
 * or in batches whose last argument tells whether the batch completes the delivery. The lists hold
 * cEventLogItem objects, which the static helpers flatten to strings so that order and content
 * compare in one step. A last test checks the wording of a single item against the QML engine's
 * own date formatting.
 */
#include "FullVolume.h"
#include "TBNetTestSupport.h"
#include "log/cEventLogItem.h"
#include "log/cEventLogView.h"
#include "TestMain.h"

#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace ZRM_TOPIC
{

// Qt Test runs the private slots in the order declared; a slot with a twin ending in _data runs
// once for each row the twin adds, and fetches its columns by name. No state is shared between
// tests, so one can be changed or left out without touching the others.
class tst_EventLogView : public QObject
{
    Q_OBJECT

private slots:
    void boundsEachLog_data();
    void boundsEachLog();
    void mergeOrder_data();
    void mergeOrder();
    void markerAmongPriorEventsHidesEarlierOnly();
    void indicators();
    void clearWhileNotConnectedEmptiesUnitLog();
    void entriesMadeAgain();
    void textReport_data();
    void textReport();
    void textReportNotWrittenKeepsTheEarlierFile_data();
    void textReportNotWrittenKeepsTheEarlierFile();
    void shownLines_data();
    void shownLines();
};

// Builds one event from the few values a test cares about. The default time is fixed, so events
// made without a time all tie and their order must come from arrival, not from the clock.
static sTraceEvent Event(const QString& text, int level = 0, int sequence = 0,
                         const QDateTime& time = QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6)))
{
    sTraceEvent event;
    event.mTime = time;
    event.SetText(text.toUtf8());
    // The cast takes a plain number, so a test can also pass a level such as 7, which the other
    // tests do not use, to see how an odd value is reported.
    event.mLevel = EventLogger::eEventLogLevel(level);
    // A negative sequence marks an event from an earlier run. The cast wraps it to a very large
    // unsigned value, so code reading mSequence has to see it as signed again to tell old from
    // new.
    event.mSequence = ULONG(sequence);
    return event;
}

// Reduces a list to its texts, each tagged U for the unit's log or L for the local one, so one
// comparison covers content, order and origin.
static QStringList Texts(const QList<QObject*>& items)
{
    QStringList texts;
    for (QObject* o : items) {
        // The lists are typed as QObject pointers; the static cast is unchecked and relies on each
        // element being a cEventLogItem.
        const auto* item = static_cast<cEventLogItem*>(o);
        texts << item->text() + (item->isUnitEvent() ? " U" : " L");
    }
    return texts;
}

void tst_EventLogView::boundsEachLog_data()
{
    // A full log holds 3000 entries, hidden ones included. One more drops the 500 oldest, hidden
    // ones first, then adds the new one: with 600 hidden, 100 stay hidden and all 2400 shown ones
    // stay, making 2401.
    QTest::addColumn<int>("hidden");
    QTest::addColumn<int>("hiddenAfter");
    QTest::addColumn<int>("shownAfter");
    QTest::newRow("100 hidden") << 100 << 0 << 2501;
    QTest::newRow("none hidden") << 0 << 0 << 2501;
    QTest::newRow("600 hidden") << 600 << 100 << 2401;
}

void tst_EventLogView::boundsEachLog()
{
    QFETCH(int, hidden);
    QFETCH(int, hiddenAfter);
    QFETCH(int, shownAfter);

    cEventLogView view;
    // One entry in the other log shows that trimming the local log leaves the unit log alone; it
    // is the extra 1 in the combined size below.
    view.EventOccurredUnit(Event("unit"));
    // hidden - 1 events and the marker that hides them with itself.
    for (int i = 0; i < hidden - 1; ++i)
        view.EventOccurredLocal(Event(QString("hidden %1").arg(i)));
    if (hidden)
        view.EventOccurredLocal(Event(EVENT_LOG_SUPPRESSION_MARKER, 3));
    // Tops the log up to exactly MAX_ENTRIES, so that the next event is the first one over the
    // limit.
    for (int i = 0; i < cEventLogView::MAX_ENTRIES - hidden; ++i)
        view.EventOccurredLocal(Event(QString("shown %1").arg(i)));
    QCOMPARE(view.SuppressedLocalCount() + view.eventLogLocal().size(), 3000);
    // A guarded pointer, since this entry may be deleted by the trim; it turns null once the
    // object is gone.
    QPointer<QObject> oldestShown = view.eventLogLocal().first();

    view.EventOccurredLocal(Event("the 3001st"));
    QCOMPARE(view.SuppressedLocalCount(), hiddenAfter);
    QCOMPARE(view.eventLogLocal().size(), shownAfter);
    // What the hidden entries did not cover of the 500 comes off the shown ones: 500 - (100 - 0) =
    // 400 in the first row, so "shown 400" becomes the oldest; 500 - (600 - 100) = 0 in the last.
    const int droppedShown = 500 - (hidden - hiddenAfter);
    QCOMPARE(static_cast<cEventLogItem*>(view.eventLogLocal().first())->text(),
             QString("shown %1").arg(droppedShown));
    // The combined list was rebuilt from what is left.
    QCOMPARE(view.eventLogCombined().size(), shownAfter + 1);
    QVERIFY(!view.eventLogCombined().contains(oldestShown.data()) || droppedShown == 0);
    // Dropped entries are deleted through the event loop, and no loop runs here, so the pending
    // deletions are carried out by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(oldestShown.isNull(), droppedShown > 0);
}

void tst_EventLogView::mergeOrder_data()
{
    QTest::addColumn<QStringList>("unit");
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("merged");
    // "hh:mm" new, "hh:mm old" read back from an earlier run.
    QTest::newRow("old first, then by time")
        << QStringList({"09:00 old", "10:05"}) << QStringList({"09:30 old", "10:01"})
        << QStringList({"09:00 old U", "09:30 old L", "10:01 L", "10:05 U"});
    // Time alone would put 10:05 before 11:00; the row proves that belonging to an earlier run
    // counts for more than the clock.
    QTest::newRow("old local before new unit")
        << QStringList({"10:05"}) << QStringList({"11:00 old"})
        << QStringList({"11:00 old L", "10:05 U"});
    QTest::newRow("equal times, unit first")
        << QStringList({"10:00"}) << QStringList({"10:00"}) << QStringList({"10:00 U", "10:00 L"});
}

void tst_EventLogView::mergeOrder()
{
    QFETCH(QStringList, unit);
    QFETCH(QStringList, local);
    QFETCH(QStringList, merged);

    // The first five characters give the time and a trailing "old" gives sequence -1. The whole
    // entry stays as the text, so the merged list can be read directly.
    auto events = [](const QStringList& entries) {
        QList<sTraceEvent> list;
        for (const QString& entry : entries) {
            const QTime time = QTime::fromString(entry.left(5), "hh:mm");
            list << Event(entry, 0, entry.endsWith("old") ? -1 : 0, QDateTime(QDate(2026, 2, 3), time));
        }
        return list;
    };
    cEventLogView view;
    // The local batch goes in first, so the row with equal times cannot pass merely because the
    // unit's event arrived earlier.
    view.PriorEventsOccurredLocal(events(local), true);
    view.PriorEventsOccurredUnit(events(unit), true);
    QCOMPARE(Texts(view.eventLogCombined()), merged);
}

void tst_EventLogView::markerAmongPriorEventsHidesEarlierOnly()
{
    cEventLogView view;
    view.PriorEventsOccurredUnit({Event("a"), Event("b"), Event(EVENT_LOG_SUPPRESSION_MARKER, 3),
                                  Event("c")},
                                 true);
    QCOMPARE(Texts(view.eventLogUnit()), QStringList({"c U"}));
    // The marker hides itself too: a, b and the marker make 3.
    QCOMPARE(view.SuppressedUnitCount(), 3);
    QCOMPARE(Texts(view.eventLogCombined()), QStringList({"c U"}));

    view.PriorEventsOccurredLocal({Event("x"), Event(EVENT_LOG_SUPPRESSION_MARKER, 3), Event("y")},
                                  true);
    QCOMPARE(Texts(view.eventLogLocal()), QStringList({"y L"}));
    QCOMPARE(view.eventLogCombined().size(), 2);
}

void tst_EventLogView::indicators()
{
    cEventLogView view;
    QSignalSpy errors(&view, &cEventLogView::errorOccurred);
    QSignalSpy notifications(&view, &cEventLogView::notificationOccurred);

    // Held application events: an old error is not raised, a new one is,
    // later, through the queued relay.
    view.PriorEventsOccurredLocal({Event("old error", 2, -1), Event("boot error", 4, 0)}, true);
    QCOMPARE(errors.size(), 0);
    // Delivers just the queued calls waiting for the view; without this the count would stay 0, as
    // no event loop runs.
    QCoreApplication::sendPostedEvents(&view, QEvent::MetaCall);
    QCOMPARE(errors.size(), 1);
    // The first argument tells the kinds of error apart: 1 for the application's, 3 for a live one
    // from the unit, 2 for unit errors from before the connection.
    QCOMPARE(errors.last().at(0).toInt(), 1);
    QCOMPARE(errors.last().at(1).toString(),
             QString("Error occurred, review Event Logs for more information"));

    view.EventOccurredLocal(Event("note", 1, 1));
    QCOMPARE(notifications.size(), 1);
    view.EventOccurredUnit(Event("unit failure", 2, 5));
    QCOMPARE(errors.last().at(0).toInt(), 3);
    QCOMPARE(errors.last().at(1).toString(),
             QString("Unit error occurred, review Event Logs for more information"));

    // A unit's held events: walking back from the newest, notifications
    // are raised until the newest error, which ends the walk.
    cEventLogView unitView;
    QSignalSpy unitErrors(&unitView, &cEventLogView::errorOccurred);
    QSignalSpy unitNotes(&unitView, &cEventLogView::notificationOccurred);
    // The false says more is to come, so nothing is raised yet. The empty batch with true then
    // starts the walk: n3 and n2 are raised as notifications, e2 as the error, and n1 and e1 are
    // never reached.
    unitView.PriorEventsOccurredUnit({Event("e1", 2, 0), Event("n1", 1, 1), Event("e2", 4, 2),
                                      Event("n2", 1, 3), Event("n3", 1, 4)},
                                     false);
    QCOMPARE(unitErrors.size(), 0);
    unitView.PriorEventsOccurredUnit({}, true);
    QCOMPARE(unitNotes.size(), 2);
    QCOMPARE(unitErrors.size(), 1);
    QCOMPARE(unitErrors.first().at(0).toInt(), 2);
    QCOMPARE(unitErrors.first().at(1).toString(),
             QString("Unit Errors occurred prior to connection, review Event Logs for more information"));
}

void tst_EventLogView::clearWhileNotConnectedEmptiesUnitLog()
{
    cEventLogView view;
    view.PriorEventsOccurredUnit({Event("kept from the last connection")}, true);
    view.EventOccurredLocal(Event("local"));
    QSignalSpy suppressed(&view, &cEventLogView::oldEventsSuppressed);
    // No unit is connected to send a marker back, so the unit's list has to empty within this
    // call; the signal still goes out once.
    view.suppressOldEvents();
    QCOMPARE(suppressed.size(), 1);
    QVERIFY(view.eventLogUnit().isEmpty());
    // The application's own log empties when its marker comes back.
    QCOMPARE(Texts(view.eventLogCombined()), QStringList({"local L"}));
}

// Each entry as the page sees it.
static QStringList Shown(const QList<QObject*>& items)
{
    QStringList shown;
    for (QObject* o : items) {
        const auto* item = static_cast<cEventLogItem*>(o);
        shown << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(item->text(), item->date().toString(Qt::ISODate))
                     .arg(item->level())
                     .arg(item->isUnitEvent())
                     .arg(item->old());
    }
    return shown;
}

void tst_EventLogView::entriesMadeAgain()
{
    cEventLogView view;
    const QDateTime later = QDateTime(QDate(2026, 2, 3), QTime(5, 0));
    view.EventOccurredUnit(Event("unit 1", 1, 1));
    view.EventOccurredLocal(Event("local hidden", 0, 2));
    view.EventOccurredLocal(Event(EVENT_LOG_SUPPRESSION_MARKER, 3, 3));
    view.EventOccurredLocal(Event("local error", 2, 4, later));
    view.EventOccurredUnit(Event("unit old", 1, -5, later));
    const QStringList unit = Shown(view.eventLogUnit());
    const QStringList local = Shown(view.eventLogLocal());
    const QStringList combined = Shown(view.eventLogCombined());
    // The hidden event and the marker itself; neither appears in the lists captured above, so the
    // count is compared separately.
    QCOMPARE(view.SuppressedLocalCount(), 2);
    // Guarded pointers to the shown entries of both logs. The combined list needs no pointers of
    // its own, as it holds the same objects.
    QList<QPointer<QObject>> former;
    for (QObject* entry : view.eventLogUnit() + view.eventLogLocal())
        former << entry;
    QSignalSpy unitChanged(&view, &cEventLogView::eventLogUnitChanged);
    QSignalSpy localChanged(&view, &cEventLogView::eventLogLocalChanged);
    QSignalSpy combinedChanged(&view, &cEventLogView::eventLogCombinedChanged);

    // A page's script holds an entry, as a log page's row does.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The script answers "gone" when the held entry has no text property left, which is how a
    // deleted object looks from QML.
    component.setData("import QtQml 2.15\nQtObject { property var held\n"
                      "function read() { return held.text === undefined ? \"gone\" : held.text } }",
                      QUrl());
    QScopedPointer<QObject> row(component.create());
    QVERIFY2(row, qPrintable(component.errorString()));
    // Keeps the engine from ever deleting the entry, so its end below can only be the view's
    // doing.
    QQmlEngine::setObjectOwnership(view.eventLogLocal().first(), QQmlEngine::CppOwnership);
    row->setProperty("held", QVariant::fromValue(view.eventLogLocal().first()));
    QVariant read;
    QVERIFY(QMetaObject::invokeMethod(row.data(), "read", Q_RETURN_ARG(QVariant, read)));
    QCOMPARE(read.toString(), QStringLiteral("local error"));

    view.MakeEntriesAgain();
    QCOMPARE(Shown(view.eventLogUnit()), unit);
    QCOMPARE(Shown(view.eventLogLocal()), local);
    QCOMPARE(Shown(view.eventLogCombined()), combined);
    QCOMPARE(view.SuppressedLocalCount(), 2);
    QCOMPARE(unitChanged.count(), 1);
    QCOMPARE(localChanged.count(), 1);
    QCOMPARE(combinedChanged.count(), 1);
    for (QObject* entry : view.eventLogCombined()) {
        // The combined list must share the new objects of the two logs rather than hold copies of
        // its own.
        QVERIFY(view.eventLogUnit().contains(entry) || view.eventLogLocal().contains(entry));
        QVERIFY(!former.contains(entry));
    }
    // The former entries are gone at once; the script's value has no text.
    for (const QPointer<QObject>& entry : former)
        QVERIFY(!entry);
    QVERIFY(QMetaObject::invokeMethod(row.data(), "read", Q_RETURN_ARG(QVariant, read)));
    QCOMPARE(read.toString(), QStringLiteral("gone"));

    // The lists go on from the copies: a new marker hides what is shown,
    // after the entries it hid before.
    view.EventOccurredLocal(Event(EVENT_LOG_SUPPRESSION_MARKER, 3, 6));
    // The 2 hidden before, "local error" and the new marker make 4.
    QCOMPARE(view.SuppressedLocalCount(), 4);
    QVERIFY(view.eventLogLocal().isEmpty());
}

void tst_EventLogView::textReport_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("golden");
    QTest::newRow("not connected") << false << "data/report_not_connected.txt";
    QTest::newRow("connected") << true << "data/report_connected.txt";
}

void tst_EventLogView::textReport()
{
    QFETCH(bool, connected);
    QFETCH(QString, golden);

    auto at = [](int h, int m, int s) { return QDateTime(QDate(2026, 12, 10), QTime(h, m, s)); };
    cEventLogView view;
    // The application's log: all from earlier runs, one hidden by a marker.
    view.PriorEventsOccurredLocal({Event("cleared away", 0, -5, at(8, 0, 0)),
                                   Event(EVENT_LOG_SUPPRESSION_MARKER, 3, -4, at(8, 0, 1)),
                                   Event("odd level", 7, -3, at(8, 1, 0)),
                                   Event("disk full", 2, -2, at(8, 2, 0)),
                                   Event("user note", 1, -1, at(8, 3, 0))},
                                  true);
    // The unit's log: one old entry and the current run's.
    view.PriorEventsOccurredUnit({Event("unit boot", 0, -1, at(7, 0, 0)),
                                  Event("scene recalled", 3, 0, at(9, 0, 0)),
                                  Event("amp fault", 4, 1, at(9, 30, 0))},
                                 true);

    QTemporaryDir work;
    const QString path = work.filePath("report.txt");
    QVERIFY(view.WriteEventLogs(path, connected, "Stage Left", "198.18.0.2"));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QFile expected(ZRM_FINDTESTDATA(golden));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    // Both files are read without text translation, so line endings count as well; comparing
    // strings makes a mismatch readable in the test's output.
    QCOMPARE(QString::fromUtf8(written.readAll()), QString::fromUtf8(expected.readAll()));
}

void tst_EventLogView::textReportNotWrittenKeepsTheEarlierFile_data()
{
    QTest::addColumn<QString>("place");
    QTest::newRow("full volume") << "volume";
    QTest::newRow("folder in its place") << "folder";
}

void tst_EventLogView::textReportNotWrittenKeepsTheEarlierFile()
{
    QFETCH(QString, place);
    cEventLogView view;
    QList<sTraceEvent> events;
    for (int i = 0; i < 200; ++i)
        events << Event(QString("event %1 of a long enough log").arg(i), 0, i - 200);
    view.PriorEventsOccurredLocal(events, true);

    QTemporaryDir work;
    const QString folder = work.filePath("reports");
    const QString path = folder + "/report.txt";
    // Stays null in the folder case, which the checks at the end use to tell the cases apart.
    // Declared after the temporary folder, it is destroyed first, while the folder around it still
    // exists.
    std::unique_ptr<cFullVolume> volume;
    if (place == "volume") {
        volume = std::make_unique<cFullVolume>(folder, 64 * 1024);
        QVERIFY2(volume->Holds(), volume->Why());
        QFile earlier(path);
        // The flush pushes the 14 bytes out of QFile's buffer, so a failed write shows up here and
        // not later as a lost report.
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier report") == 14 && earlier.flush());
        earlier.close();
        // Filled only now, since the earlier report itself needs room on the volume.
        QVERIFY(volume->Fill(0));
    } else {
        // Makes a folder at the report's own path with another inside it; a folder that is not
        // empty cannot be replaced by renaming a file over it.
        QVERIFY(QDir().mkpath(path + "/inside"));
    }
    // Hidden entries are listed too, so a temporary file left behind by the failed write makes the
    // later comparison fail.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    cRecordingLogger traces;
    QSignalSpy told(&view, &cEventLogView::writeFailedSignal);
    QVERIFY(!view.WriteEventLogs(path, true, "Stage Left", "198.18.0.2"));
    // Said, through the error trace the log and its indicator show, and in
    // words for the main dialog.
    QVERIFY(traces.Contains(path.toStdString()));
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().first().toString(),
             QString("Unable to save event logs to %1").arg(QDir::toNativeSeparators(path)));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    if (volume) {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier report"));
    } else {
        QVERIFY(QFileInfo(path + "/inside").isDir());
    }
}

void tst_EventLogView::shownLines_data()
{
    QTest::addColumn<bool>("unit");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QDateTime local(QDate(2026, 2, 3), QTime(16, 5, 6));
    const QString recall = QStringLiteral("Preset Recall: 14");
    QTest::newRow("application, local time") << false << local << "[MNGR]" << recall << recall;
    // Late on New Year's Eve in UTC: in a zone east of it the local date is already in the next
    // year, so an unconverted time would show there in the date as well.
    QTest::newRow("unit, UTC") << true << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 1), Qt::UTC) << "[UNIT]"
                               << recall << recall;
    // An error's stored text ends in where it was traced; a row leaves that out.
    QTest::newRow("error with its source")
        << true << local << "[UNIT]"
        << "ERROR: Firmware upload failed - Could not extract firmware\t(file:///home/b/src/unit/expansion/"
           "cUpdateUploader.cpp:209:)"
        << "ERROR: Firmware upload failed - Could not extract firmware";
    QTest::newRow("error with an empty source") << false << local << "[MNGR]" << "ERROR: x\t(file:///:0:)"
                                                << "ERROR: x";
    QTest::newRow("like a source, no line") << false << local << "[MNGR]" << "Saved\t(file:///a.cfg:)"
                                            << "Saved\t(file:///a.cfg:)";
    QTest::newRow("like a source, mid-text") << false << local << "[MNGR]" << "A\t(file:///b:1:) c"
                                             << "A\t(file:///b:1:) c";
}

// A row reads as the system locale's short date and time, in local time, as
// the script engine's own formatters give them, and the event's text.
void tst_EventLogView::shownLines()
{
    QFETCH(bool, unit);
    QFETCH(QDateTime, time);
    QFETCH(QString, origin);
    QFETCH(QString, text);
    QFETCH(QString, shown);

    cEventLogItem item(Event(text, 1, 1, time), unit);
    QQmlEngine engine;
    // Must come before newQObject: an object without a parent could otherwise become the engine's
    // to delete, and this one lives on the stack.
    QQmlEngine::setObjectOwnership(&item, QQmlEngine::CppOwnership);
    engine.globalObject().setProperty("item", engine.newQObject(&item));
    // Format 1 is the locale's short format. The leading blank and the one between date and time
    // are part of the line a row shows.
    const QJSValue stamp = engine.evaluate("' ' + Qt.formatDate(item.date, Qt.locale().dateFormat(1)) + ' '"
                                           " + Qt.formatTime(item.date, Qt.locale().timeFormat(1))");
    // A script error comes back as an error object, not a string, and its message is then printed.
    QVERIFY2(stamp.isString(), qPrintable(stamp.toString()));
    // Two blanks alone would have size 2, so this rules out an empty date and time, with which the
    // comparisons below would prove little.
    QVERIFY(stamp.toString().size() > 4);
    QCOMPARE(item.line(), stamp.toString() + ": " + shown);
    QCOMPARE(item.originLine(), stamp.toString() + ": " + origin + " " + shown);
    // What is stored and reported keeps the whole text.
    QCOMPARE(item.text(), text);
}

ZRM_TEST_GUILESS_MAIN(tst_EventLogView)

} // namespace ZRM_TOPIC

#include "tst_eventlogview.moc"
