// The threaded tests' suppressions (tests/tsan.supp) must leave our own
// races visible, and the hand-overs of the threaded code must need none.
//
// reported: each row runs this program again with one race planted, under
// the suite's TSan options, and passes only when ThreadSanitizer reports it
// at the planted reader. In every row one thread writes a member while
// another, unguarded, afterwards
//   - copies it (a string, a container, a trace event);
//   - reads an element of a list of trace events the writer appended;
//   - emits it over a queued connection by reference, so that Qt's queued
//     copy of the argument (QMetaType's construction) reads the member
//     itself - the path a suppression naming that copy would hide;
//   - makes of it the hand-over record of one of the threaded code's queued
//     signals (sHandOver) and emits that, as the senders do.
// A suppression that hides the copy of these types, Qt's queued copy of
// them or the making of a hand-over record fails a row.
//
// silent: each row hands a record made on another thread to this one
// through a queued connection, as the threaded code does, and passes only
// when ThreadSanitizer reports nothing: Qt's event queue orders the two
// threads where ThreadSanitizer cannot see it, so the record's own edge is
// all that keeps the hand-over out of the suppressions.
#include "audio/cAudioPlaybackBackend.h"
#include "cParamHub.h"
#include "cScene.h"
#include "log/cEventLogClient.h"
#include "routing/cAssignsHub.h"
#include "routing/cSourceSelectorBackend.h"
#include "scenes/cEmbeddedRecallFormBackend.h"
#include "scenes/cSceneManagerBackend.h"
#include "sTraceEvent.h"
#include "users/cUIUserProfileManager.h"
#include "TestMain.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QVector>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace ZRM_TOPIC
{

namespace {
const char* const PLANT_VARIABLE = "ZRM_PLANTED_RACE";
const char* const HAND_OVER_VARIABLE = "ZRM_PLANTED_HAND_OVER";

sTraceEvent PlantedEvent()
{
    sTraceEvent event;
    event.SetText("planted");
    event.mLevel = EventLogger::EVENT_LOG_DIAGNOSTIC;
    event.mValue = 7;
    event.mSequence = 7;
    return event;
}

struct sPlanted {
    // Room for the appended event before the reader starts: the append
    // then only makes the new element.
    sPlanted() { mEvents.reserve(4); }

    QString mText;
    QList<int> mList;
    QVector<int> mVector;
    QMap<int, QString> mMap;
    QVector<bool> mFlags;
    QList<bool> mBoolList;
    sTraceEvent mEvent;
    QList<sTraceEvent> mEvents;
    std::shared_ptr<const cTBNetMessage> mMessage;
    std::shared_ptr<const cScene> mScene;
};

// The queued signals of the rows. The plain types go by reference, so that
// Qt's queued copy reads the emitted member itself; the hand-over records
// by value, as the threaded code declares them.
class cPlantedSender : public QObject
{
    Q_OBJECT
signals:
    void FlagsSignal(const QVector<bool>& Value);
    void IntListSignal(const QList<int>& Value);
    void BoolListSignal(const QList<bool>& Value);
    void EventSignal(const sTraceEvent& Value);
    void EventListSignal(const QList<sTraceEvent>& Value);
    void MapSignal(const QMap<int, QString>& Value);
    void CrosspointGroupsSignal(sCrosspointGroupFlags Value);
    void SourcesSignal(sSourceSelectorSources Value);
    void ProfileFlagsSignal(sUserProfileFlags Value);
    void EventHandOverSignal(sTraceEventHandOver Value);
    void EventListHandOverSignal(sTraceEventListHandOver Value);
    void MultiValuesSignal(sParamHubMultiValues Value);
    void SceneCustomBytesSignal(sSceneCustomBytes Value);
    void TrackListSignal(sPlaybackTrackList Value);
    void ArchivePartSignal(sEventLogArchivePart Value);
    void HostSceneSignal(sEmbeddedRecallHostScene Value);
};

template <typename T>
Q_NEVER_INLINE void AssignOnWriter(T& member, const T& value)
{
    member = T(value);
}

Q_NEVER_INLINE void AppendOnWriter(QList<sTraceEvent>& member, const sTraceEvent& value)
{
    member.append(value);
}

template <typename T>
Q_NEVER_INLINE void CopyOnReader(const T& member)
{
    const T copy(member);
    (void)copy;
}

Q_NEVER_INLINE SLONG ReadOnReader(const QList<sTraceEvent>& member)
{
    return member.at(0).mValue;
}

template <typename T, typename Argument>
Q_NEVER_INLINE void EmitOnReader(cPlantedSender* sender, void (cPlantedSender::*signal)(Argument),
                                 const T& member)
{
    emit(sender->*signal)(member);
}

template <typename Record, typename T>
Q_NEVER_INLINE void EmitRecordOnReader(cPlantedSender* sender, void (cPlantedSender::*signal)(Record),
                                       const T& member)
{
    emit(sender->*signal)(Record(member));
}

// The reader waits for the writer through a relaxed flag, which orders the
// two in time without any happens-before edge that TSan could see: the read
// always follows the write and is always a race.
template <typename T, typename Write, typename Read>
void PlantRace(T sPlanted::*member, Write write, Read read)
{
    sPlanted planted;
    std::atomic<bool> written{false};
    std::thread reader([&] {
        while (!written.load(std::memory_order_relaxed))
            std::this_thread::yield();
        read(planted.*member);
    });
    write(planted.*member);
    written.store(true, std::memory_order_relaxed);
    reader.join();
}

template <typename T>
void PlantCopy(T sPlanted::*member, const T& value)
{
    PlantRace(member, [&value](T& m) { AssignOnWriter(m, value); }, [](const T& m) { CopyOnReader(m); });
}

// The queued copies go to an object of this thread, which never delivers
// them: the copy made while emitting is the race.
template <typename T, typename Argument>
void PlantQueued(T sPlanted::*member, const T& value, void (cPlantedSender::*signal)(Argument))
{
    cPlantedSender sender;
    QObject receiver;
    QObject::connect(&sender, signal, &receiver, [](Argument) {}, Qt::QueuedConnection);
    PlantRace(member, [&value](T& m) { AssignOnWriter(m, value); },
              [&sender, signal](const T& m) { EmitOnReader(&sender, signal, m); });
}

template <typename T, typename Record>
void PlantRecord(T sPlanted::*member, const T& value, void (cPlantedSender::*signal)(Record))
{
    cPlantedSender sender;
    QObject receiver;
    QObject::connect(&sender, signal, &receiver, [](const Record&) {}, Qt::QueuedConnection);
    PlantRace(member, [&value](T& m) { AssignOnWriter(m, value); },
              [&sender, signal](const T& m) { EmitRecordOnReader(&sender, signal, m); });
}

std::shared_ptr<const cTBNetMessage> PlantedMessage()
{
    return std::make_shared<const cTBNetMessage>(UWORD(7));
}

std::shared_ptr<const cScene> PlantedScene()
{
    auto scene = std::make_shared<cScene>();
    scene->mData.SetLength(7);
    return scene;
}

int RunPlanted(const QByteArray& kind)
{
    const QVector<bool> flags{true, false, true};
    const QList<int> list{1, 2};
    const QList<bool> bools{true, false};
    const QMap<int, QString> map{{1, QString::number(1)}};
    const sTraceEvent event = PlantedEvent();
    const QList<sTraceEvent> events{event, event};
    if (kind == "QString")
        PlantCopy(&sPlanted::mText, QString::number(7));
    else if (kind == "QList")
        PlantCopy(&sPlanted::mList, list);
    else if (kind == "QVector")
        PlantCopy(&sPlanted::mVector, QVector<int>{1, 2});
    else if (kind == "QMap")
        PlantCopy(&sPlanted::mMap, map);
    else if (kind == "sTraceEvent")
        PlantCopy(&sPlanted::mEvent, event);
    else if (kind == "QList<sTraceEvent> element")
        PlantRace(&sPlanted::mEvents, [&event](QList<sTraceEvent>& m) { AppendOnWriter(m, event); },
                  [](const QList<sTraceEvent>& m) { ReadOnReader(m); });
    else if (kind == "queued QVector<bool>")
        PlantQueued(&sPlanted::mFlags, flags, &cPlantedSender::FlagsSignal);
    else if (kind == "queued QList<int>")
        PlantQueued(&sPlanted::mList, list, &cPlantedSender::IntListSignal);
    else if (kind == "queued QList<bool>")
        PlantQueued(&sPlanted::mBoolList, bools, &cPlantedSender::BoolListSignal);
    else if (kind == "queued sTraceEvent")
        PlantQueued(&sPlanted::mEvent, event, &cPlantedSender::EventSignal);
    else if (kind == "queued QList<sTraceEvent>")
        PlantQueued(&sPlanted::mEvents, events, &cPlantedSender::EventListSignal);
    else if (kind == "queued QMap<int, QString>")
        PlantQueued(&sPlanted::mMap, map, &cPlantedSender::MapSignal);
    else if (kind == "sCrosspointGroupFlags")
        PlantRecord(&sPlanted::mFlags, flags, &cPlantedSender::CrosspointGroupsSignal);
    else if (kind == "sSourceSelectorSources")
        PlantRecord(&sPlanted::mList, list, &cPlantedSender::SourcesSignal);
    else if (kind == "sUserProfileFlags")
        PlantRecord(&sPlanted::mBoolList, bools, &cPlantedSender::ProfileFlagsSignal);
    else if (kind == "sTraceEventHandOver")
        PlantRecord(&sPlanted::mEvent, event, &cPlantedSender::EventHandOverSignal);
    else if (kind == "sTraceEventListHandOver")
        PlantRecord(&sPlanted::mEvents, events, &cPlantedSender::EventListHandOverSignal);
    else if (kind == "sParamHubMultiValues")
        PlantRecord(&sPlanted::mList, list, &cPlantedSender::MultiValuesSignal);
    else if (kind == "sSceneCustomBytes")
        PlantRecord(&sPlanted::mList, list, &cPlantedSender::SceneCustomBytesSignal);
    else if (kind == "sPlaybackTrackList")
        PlantRecord(&sPlanted::mMap, map, &cPlantedSender::TrackListSignal);
    else if (kind == "sEventLogArchivePart")
        PlantRecord(&sPlanted::mMessage, PlantedMessage(), &cPlantedSender::ArchivePartSignal);
    else if (kind == "sEmbeddedRecallHostScene")
        PlantRecord(&sPlanted::mScene, PlantedScene(), &cPlantedSender::HostSceneSignal);
    else
        return 2;
    return 0;
}

int Key(const QVector<bool>& value) { return value.size(); }
int Key(const QList<int>& value) { return value.size(); }
int Key(const QList<bool>& value) { return value.size(); }
int Key(const sTraceEvent& value) { return int(value.mValue); }
int Key(const QList<sTraceEvent>& value) { return value.size(); }
int Key(const QMap<int, QString>& value) { return value.size(); }
int Key(const std::shared_ptr<const cTBNetMessage>& value) { return value ? int(value->GetLength()) : -1; }
int Key(const std::shared_ptr<const cScene>& value) { return value ? int(value->mData.GetLength()) : -1; }

// A record made on another thread from a value of its own, queued to an
// object of this thread and read here. Returns 0 when it arrived whole.
template <typename Record, typename T>
int HandOver(void (cPlantedSender::*signal)(Record), const T& value)
{
    cPlantedSender sender;
    QObject receiver;
    int received = -1;
    QObject::connect(&sender, signal, &receiver,
                     [&received](const Record& record) { received = Key(record.Value()); },
                     Qt::QueuedConnection);
    std::atomic<bool> emitted{false};
    std::atomic<bool> delivered{false};
    std::thread emitter([&sender, &emitted, &delivered, signal, value] {
        emit(sender.*signal)(Record(value));
        emitted.store(true, std::memory_order_relaxed);
        while (!delivered.load(std::memory_order_relaxed))
            std::this_thread::yield();
    });
    // The queued call is delivered straight from Qt's queue, without the
    // event loop's wake-up (a file descriptor, which TSan takes for an
    // edge), while the emitter still runs (TSan can miss a race with a
    // thread that has ended): nothing but the record orders its making
    // before the read. The relaxed flags order the two in time only.
    QDeadlineTimer deadline(60000);
    while (!emitted.load(std::memory_order_relaxed) && !deadline.hasExpired())
        std::this_thread::yield();
    QCoreApplication::sendPostedEvents(&receiver, QEvent::MetaCall);
    delivered.store(true, std::memory_order_relaxed);
    emitter.join();
    return received == Key(value) ? 0 : 1;
}

int RunHandOver(const QByteArray& kind)
{
    const sTraceEvent event = PlantedEvent();
    if (kind == "sCrosspointGroupFlags")
        return HandOver(&cPlantedSender::CrosspointGroupsSignal, QVector<bool>{true, false, true});
    if (kind == "sSourceSelectorSources")
        return HandOver(&cPlantedSender::SourcesSignal, QList<int>{1, 2});
    if (kind == "sUserProfileFlags")
        return HandOver(&cPlantedSender::ProfileFlagsSignal, QList<bool>{true, false});
    if (kind == "sTraceEventHandOver")
        return HandOver(&cPlantedSender::EventHandOverSignal, event);
    if (kind == "sTraceEventListHandOver")
        return HandOver(&cPlantedSender::EventListHandOverSignal, QList<sTraceEvent>{event, event});
    if (kind == "sParamHubMultiValues")
        return HandOver(&cPlantedSender::MultiValuesSignal, QList<int>{1, 2, 3});
    if (kind == "sSceneCustomBytes")
        return HandOver(&cPlantedSender::SceneCustomBytesSignal, QList<int>{0xF0, 0x7F, 0xF7});
    if (kind == "sPlaybackTrackList")
        return HandOver(&cPlantedSender::TrackListSignal, QMap<int, QString>{{3, QString::number(3)}});
    if (kind == "sEventLogArchivePart")
        return HandOver(&cPlantedSender::ArchivePartSignal, PlantedMessage());
    if (kind == "sEmbeddedRecallHostScene")
        return HandOver(&cPlantedSender::HostSceneSignal, PlantedScene());
    return 2;
}

// Runs this program again with variable set to kind; false when it did not
// finish.
bool RunChild(const char* variable, const QString& kind, QString& output, int& exitCode,
              QProcess::ExitStatus& exitStatus)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), kind);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments;
#ifdef ZRM_TEST_MERGED
    arguments << QStringLiteral("plantedrace");
#endif
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForStarted(60000) || !child.waitForFinished(600000))
        return false;
    output = QString::fromLocal8Bit(child.readAll());
    exitCode = child.exitCode();
    exitStatus = child.exitStatus();
    return true;
}

void HandOverRows()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"sCrosspointGroupFlags", "sSourceSelectorSources", "sUserProfileFlags",
                             "sTraceEventHandOver", "sTraceEventListHandOver", "sParamHubMultiValues",
                             "sSceneCustomBytes", "sPlaybackTrackList", "sEventLogArchivePart",
                             "sEmbeddedRecallHostScene"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}
} // namespace

class tst_PlantedRace : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without the suite's suppressions this would prove nothing.
        QVERIFY2(qEnvironmentVariable("TSAN_OPTIONS").contains(QStringLiteral("tsan.supp")),
                 "TSAN_OPTIONS does not name tests/tsan.supp: run this test through CTest");
    }

    void reported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reader");
        const auto row = [](const char* kind, const char* reader) {
            QTest::newRow(kind) << QString::fromLatin1(kind) << QString::fromLatin1(reader);
        };
        row("QString", "CopyOnReader");
        row("QList", "CopyOnReader");
        row("QVector", "CopyOnReader");
        row("QMap", "CopyOnReader");
        row("sTraceEvent", "CopyOnReader");
        row("QList<sTraceEvent> element", "ReadOnReader");
        row("queued QVector<bool>", "EmitOnReader");
        row("queued QList<int>", "EmitOnReader");
        row("queued QList<bool>", "EmitOnReader");
        row("queued sTraceEvent", "EmitOnReader");
        row("queued QList<sTraceEvent>", "EmitOnReader");
        row("queued QMap<int, QString>", "EmitOnReader");
        row("sCrosspointGroupFlags", "EmitRecordOnReader");
        row("sSourceSelectorSources", "EmitRecordOnReader");
        row("sUserProfileFlags", "EmitRecordOnReader");
        row("sTraceEventHandOver", "EmitRecordOnReader");
        row("sTraceEventListHandOver", "EmitRecordOnReader");
        row("sParamHubMultiValues", "EmitRecordOnReader");
        row("sSceneCustomBytes", "EmitRecordOnReader");
        row("sPlaybackTrackList", "EmitRecordOnReader");
        row("sEventLogArchivePart", "EmitRecordOnReader");
        row("sEmbeddedRecallHostScene", "EmitRecordOnReader");
    }

    void reported()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reader);
        QString output;
        int exitCode = 0;
        QProcess::ExitStatus exitStatus = QProcess::NormalExit;
        QVERIFY2(RunChild(PLANT_VARIABLE, kind, output, exitCode, exitStatus),
                 "the planted race's program did not finish");
        QVERIFY2(output.contains(QStringLiteral("WARNING: ThreadSanitizer: data race")) && output.contains(reader),
                 qPrintable(QStringLiteral("no race reported at %1 for the planted %2; output:\n%3")
                                .arg(reader, kind, output)));
    }

    void silent_data() { HandOverRows(); }

    void silent()
    {
        QFETCH(QString, kind);
        QString output;
        int exitCode = -1;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        QVERIFY2(RunChild(HAND_OVER_VARIABLE, kind, output, exitCode, exitStatus),
                 "the hand-over's program did not finish");
        QVERIFY2(exitStatus == QProcess::NormalExit && exitCode == 0 && !output.contains(QStringLiteral("ThreadSanitizer")),
                 qPrintable(QStringLiteral("the %1 hand-over failed (exit code %2); output:\n%3")
                                .arg(kind)
                                .arg(exitCode)
                                .arg(output)));
    }
};

ZRM_TEST_MAIN_FUNCTION
{
    QCoreApplication app(argc, argv);
    RegisterTraceEventMetaTypes();
    const QByteArray planted = qgetenv(PLANT_VARIABLE);
    if (!planted.isEmpty())
        return RunPlanted(planted);
    const QByteArray handOver = qgetenv(HAND_OVER_VARIABLE);
    if (!handOver.isEmpty())
        return RunHandOver(handOver);
    tst_PlantedRace test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace ZRM_TOPIC

#include "tst_plantedrace.moc"
