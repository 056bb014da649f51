// zrm-soak: a long run of the whole application offline, on its real
// start-up and main window, doing in a seeded random order what an
// evening's work does:
//   walk      every main tab and tab, every editor of a random input and
//             zone, every pop-up (the walk of tests/app/PageWalk);
//   controls  faders, mutes and trims of random inputs moved;
//   presets   a random preset stored, given a custom IP message, an
//             embedded recall and a scheduled event, recalled, the recall
//             undone, the preset deleted (two times in three);
//   config    the configuration saved to a file and restored from it;
//   factory   the "Factory Default.cfg" template restored;
//   reconnect disconnected from the in-process unit and run offline again;
//   simulators the simulator windows of the first WC6 slot and of the
//             unit's GPIO opened from the Controllers page and closed;
//   controller the first WC6 slot assigned to an emulated WC6, whose
//             controls are turned and switches pressed; it is killed and
//             started again, then the slot unassigned or left connected.
//   writers   a second manager ("zrm-host set" over the unit's TBNet port)
//             writes the fader, trim and name of a random input meanwhile
//             the application moves them; once the writers stop, the
//             application shows their last values;
//   ssl       another manager chooses the unit's SSL level and uploads a
//             key pair ("zrm-host set", "zrm-host send-file"); the
//             application shows the level;
//   firmware  a third manager tries two firmware uploads of a package the
//             unit cannot unpack, without the administrator check.
// After each step a new name of a random input goes in through its backend
// and must reach the unit's name store (the application still answers).
// Every step is logged before it runs ("seed S loop L step N: name"), so a
// crash or a sanitizer report names its seed and step. Each loop ends at
// the same two points: after a walk, with every page of the connection
// made, and disconnected for a moment, once the connection's pages and
// backends have been given back. At each the resident set (VmRSS), what it
// is made of and malloc's memory in use are logged; what a loop leaves
// behind shows as growth there from one loop to the next.
//
// Usage: zrm-soak [--minutes M] [--seed S]
// Exit code 0 after M minutes (default 5), 1 when a check failed, 2 when
// the start-up or the connection failed. Runs headless by default
// (offscreen, software); a fresh HOME keeps the user's settings apart.
// Threads: everything here runs on the GUI thread.
#include "PageWalk.h"
#include "Syscall.h"
#include "audio/cAudioCoreDM.h"
#include "cNetworkConnection.h"
#include "cSystemBuilder.h"
#include "controllers/cIPCPopoutManager.h"
#include "controllers/cIPCStatusHub.h"
#include "audio/cNameColourManager.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "midi/cSSLMIDIBackend.h"
#include "routing/cInputChannelBackend.h"
#include "scenes/cEmbeddedRecallFormBackend.h"
#include "scenes/cSceneManagerBackend.h"
#include "scenes/cScheduledEventsManagerBackend.h"
#include "scenes/cUnitSceneManager.h"
#include "shell/cConfigurationArchive.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace nPageWalk;

// Bounds of a step's waits: generous, as a loaded 2-core machine (or a
// sanitizer build) makes everything slower.
constexpr int CONNECT_MS = 180000;
constexpr int ARCHIVE_MS = 600000;
constexpr int ANSWER_MS = 60000;
// The presets a soak touches (the first ones, where users work).
constexpr int PRESETS = 20;
// The offline unit's TBNet port (the manager's default) and the object
// network's parameter numbers the other managers write.
constexpr int UNIT_PORT = 51321;
constexpr int MIXER_INPUT_LEVEL = 0x7000;
constexpr int ATTENUATOR_TRIM = 0x1000;
constexpr int INPUT_NAME = 0x1000;
constexpr int IDENTIFICATION_SSL_LEVEL = 0x1002;
constexpr int IDENTIFICATION_UPLOAD = 0x1005;
constexpr int UPDATER_UPLOAD = 0x1002;
// An input's fader and trim words the writers use (inside both ranges).
constexpr int LEVEL_LOW = 0x4400;
constexpr int LEVEL_HIGH = 0x8A00;
constexpr int TRIM_LOW = 0x6800;
constexpr int TRIM_HIGH = 0x9800;

// The application's event loop deletes what deleteLater handed it when
// control returns to it; the soak drives the loop from outside exec(), so
// its waits hand those deletions over themselves, as returning would.
void Drain()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool Until(const std::function<bool()>& done, int boundMs)
{
    return SpinUntil(
        [&done] {
            Drain();
            return done();
        },
        boundMs);
}

void Pause(int ms)
{
    Drain();
    Settle(ms);
    Drain();
}

// Where the resident set lies: malloc's heap, other anonymous memory, the
// QML engines' own mappings (script heap, compiled code) and files.
QString ResidentBreakdown()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return QString();
    double heap = 0, anonymous = 0, scriptHeap = 0, jit = 0, otherEngine = 0, files = 0;
    double* current = nullptr;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty())
            continue;
        if (fields[0].contains('-') && fields.size() >= 5) {
            const QByteArray name = fields.size() >= 6 ? fields[5] : QByteArray();
            if (name == "[heap]")
                current = &heap;
            else if (name.contains("JSGCHeap"))
                current = &scriptHeap;
            else if (name.contains("JITCode"))
                current = &jit;
            else if (name.contains("memfd:"))
                current = &otherEngine;
            else if (name.startsWith('/'))
                current = &files;
            else
                current = &anonymous;
        } else if (fields[0] == "Rss:" && fields.size() >= 2 && current) {
            *current += fields[1].toDouble() / 1024.0;
        }
    }
    return QStringLiteral("heap %1, other anonymous %2, script heap %3, compiled code %4, other engine %5, files %6 MB")
        .arg(heap, 0, 'f', 1).arg(anonymous, 0, 'f', 1).arg(scriptHeap, 0, 'f', 1).arg(jit, 0, 'f', 1)
        .arg(otherEngine, 0, 'f', 1).arg(files, 0, 'f', 1);
}

double Resident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0] == "VmRSS:")
            return fields[1].toDouble() / 1024.0;
    }
    return 0;
}

class cSoak
{
public:
    cSoak(cSystemStartup& startup, quint32 seed) : mStartup(startup), mSeed(seed), mRandom(seed) {}

    // false when the main window or the offline connection did not come.
    bool Start();
    // Loops until the deadline; false at the first failed check.
    bool Run(qint64 deadlineMs);
    void Stop();

private:
    struct sStep {
        const char* name;
        std::function<bool()> run;
    };

    cSystemManager* Manager() const { return mStartup.Manager(); }
    int Random(int below) { return int(std::uniform_int_distribution<int>(0, below - 1)(mRandom)); }
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Fail(const QString& what);

    bool Connected() const { return Manager()->connectedToUnit() && !Manager()->isBusy(); }
    // The manager and its archive have finished, and the unit's scene
    // manager has carried the settings across the last change (until then
    // it refuses a save's download of the current settings).
    bool Idle() const;
    // Recalls the unit's scene manager has started so far.
    ULONG RecallsStarted() const;
    bool WaitIdle(const char* what, int boundMs = ARCHIVE_MS);

    bool Answers();
    bool Walk();
    bool MoveControls();
    bool Presets();
    bool ConfigSaveRestore();
    bool FactoryRestore();
    bool Reconnect();
    // Disconnects and waits until the application is no longer busy.
    bool Disconnect();
    // Runs offline again and waits until connected and idle.
    bool ConnectAgain(const char* what);
    // The loop's fixed measuring point: disconnected, once the connection's
    // pages and backends have been given back; then connected again.
    bool MeasureDisconnected(double* resident, double* heapInUse);
    bool Simulators();
    bool Controller();
    bool StartEmulator();
    void KillEmulator();
    bool OpenAndCloseSimulator(const QString& title);
    bool Writers();
    bool SSLLevelAndKeys();
    bool FirmwareAttempts();
    // Starts a zrm-host command against the offline unit's TBNet port.
    void StartHost(QProcess& process, const QStringList& arguments);
    // Waits for it to end: its exit code (-1 when it did not end in the
    // bound) and its output.
    int FinishHost(QProcess& process, QByteArray& output);

    cSystemStartup& mStartup;
    const quint32 mSeed;
    std::mt19937 mRandom;
    int mLoop = 0;
    int mStep = 0;
    int mNames = 0;
    QTemporaryDir mFiles;
    // The emulated WC6 ("zrm-host emulate-controller") on 127.0.0.2: its
    // port is found at the first start and kept, since this process's
    // outgoing TBNet port is set to it.
    QProcess mEmulator;
    quint16 mEmulatorPort = 0;
    // Drops the emulator's lines once it is ready, so they do not pile up.
    QMetaObject::Connection mEmulatorDiscard;
};

void cSoak::Log(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stdout, "soak seed %u loop %d step %d: %s\n", mSeed, mLoop, mStep, text);
    fflush(stdout);
}

bool cSoak::Fail(const QString& what)
{
    fprintf(stdout, "soak FAILED seed %u loop %d step %d: %s\n", mSeed, mLoop, mStep, qPrintable(what));
    fflush(stdout);
    return false;
}

bool cSoak::Idle() const
{
    cSystemManager* m = Manager();
    if (m->isBusy() || (m->ConfigurationArchive() && m->ConfigurationArchive()->IsRunning()))
        return false;
    cSyscallPollLocker lock;
    cKVBox* box = m->UnitCore();
    return !box || !box->GetUnitSceneManager() || box->GetUnitSceneManager()->IsIdle();
}

ULONG cSoak::RecallsStarted() const
{
    cSyscallPollLocker lock;
    cKVBox* box = Manager()->UnitCore();
    return box && box->GetUnitSceneManager() ? box->GetUnitSceneManager()->GetRecallsStarted() : 0;
}

bool cSoak::WaitIdle(const char* what, int boundMs)
{
    if (Until([this] { return Idle(); }, boundMs))
        return true;
    return Fail(QStringLiteral("still busy after %1 ms: %2").arg(boundMs).arg(QLatin1String(what)));
}

bool cSoak::Start()
{
    if (!mStartup.LoadMainWindow() || !Until([] { return MainWindow() && MainWindow()->isExposed(); }, ANSWER_MS))
        return Fail(QStringLiteral("no main window"));
    Pause(500);
    Manager()->runOffline();
    if (!Until([this] { return Connected(); }, CONNECT_MS))
        return Fail(QStringLiteral("the offline connection did not complete"));
    return WaitIdle("offline start");
}

void cSoak::Stop()
{
    KillEmulator();
    if (Manager() && Manager()->connectedToUnit()) {
        Manager()->disconnectFromUnit();
        Until([this] { return !Manager()->connectedToUnit(); }, CONNECT_MS);
    }
    if (mStartup.Engine() && !mStartup.Engine()->rootObjects().isEmpty())
        QMetaObject::invokeMethod(mStartup.Engine()->rootObjects().first(), "unloadWindows");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A new name of a random input, through its backend as the name editor
// sets it, must reach the unit's input name store.
bool cSoak::Answers()
{
    auto* inputs = Manager()->inputChannelBackends();
    const int count = inputs ? inputs->count() : 0;
    if (count == 0)
        return Fail(QStringLiteral("no input backends"));
    const int input = Random(count);
    auto* backend = qobject_cast<cInputChannelBackend*>(inputs->get(input));
    if (!backend)
        return Fail(QStringLiteral("no backend of input %1").arg(input + 1));
    const auto unitName = [this, input]() -> QString {
        cSyscallPollLocker lock;
        cKVBox* box = Manager()->UnitCore();
        cNameColourManager* names =
            box && box->GetAudioCore() ? box->GetAudioCore()->GetNameColourManager(0) : nullptr;
        return names ? QString::fromLatin1(names->GetChannelName(UBYTE(input))) : QString();
    };
    // A preset recall that lands late (an embedded one follows its host's
    // recall on its own) may name the input over the new name: when the
    // unit and the application then agree on the preset's name, both still
    // answer, and the name is set once more.
    for (int attempt = 1;; ++attempt) {
        const QString name = QStringLiteral("Soak %1").arg(++mNames % 10000);
        backend->setName(name);
        if (Until([&] { return unitName() == name && backend->name() == name; }, ANSWER_MS))
            return true;
        const QString unit = unitName();
        if (attempt == 2 || unit != backend->name())
            return Fail(QStringLiteral("input %1 named \"%2\": the unit has \"%3\", the backend \"%4\"")
                            .arg(input + 1)
                            .arg(name, unit, backend->name()));
        Log("input %d named \"%s\" became \"%s\" in the unit and the application; again", input + 1,
            qPrintable(name), qPrintable(unit));
    }
}

bool cSoak::Walk()
{
    auto* inputs = Manager()->inputChannelBackends();
    auto* zones = Manager()->zoneChannelBackends();
    const int input = Random(std::max(1, inputs ? inputs->count() : 1));
    const int zone = Random(std::max(1, zones ? zones->count() : 1));
    Log("walk, input strip %d, zone strip %d", input + 1, zone + 1);
    WalkEveryPage(
        MainWindow(),
        [](const QString&, const std::function<void()>& show) {
            show();
            Pause(100);
        },
        input, zone);
    return true;
}

bool cSoak::MoveControls()
{
    auto* inputs = Manager()->inputChannelBackends();
    const int count = inputs ? inputs->count() : 0;
    for (int k = 0; k < 8 && count > 0; ++k) {
        const int input = Random(count);
        auto* backend = qobject_cast<cInputChannelBackend*>(inputs->get(input));
        if (!backend)
            continue;
        const float value = float(Random(1001)) / 1000.0f;
        Log("controls: input %d fader %.3f, mute, trim", input + 1, double(value));
        if (backend->faderDriver())
            backend->faderDriver()->setValue(value);
        if (backend->muteSwitchDriver())
            backend->muteSwitchDriver()->setValue(Random(2) == 1);
        if (backend->trimDriver())
            backend->trimDriver()->setValue(value);
        Pause(20);
    }
    return true;
}

bool cSoak::Presets()
{
    cSceneManagerBackend* scenes = Manager()->sceneManager();
    if (!scenes || !scenes->sceneBackends())
        return Fail(QStringLiteral("no preset backends"));
    const int preset = Random(std::min(PRESETS, scenes->sceneBackends()->count()));
    cSceneBackend* scene = scenes->sceneBackends()->at(preset);
    Log("presets: store preset %d", preset + 1);
    scene->store();
    if (!Until([scene] { return scene->hasData(); }, ANSWER_MS))
        return Fail(QStringLiteral("preset %1 stored, but has no data").arg(preset + 1));
    if (!WaitIdle("preset store"))
        return false;

    Log("presets: custom IP message of preset %d", preset + 1);
    scenes->setCustomMIDIAndIPForScene(preset, QString(), QStringLiteral("192.168.0.%1").arg(1 + Random(250)),
                                       Random(2) == 1, 1000 + Random(1000), QStringLiteral("preset %1").arg(preset + 1));
    Pause(50);

    cEmbeddedRecallFormBackend* recalls = scenes->embeddedRecallBackend();
    // The preset the recall below recalls in turn on this unit, -1 if none.
    int embeddedTarget = -1;
    if (recalls && recalls->units() && recalls->units()->count() > 0) {
        const int target = Random(PRESETS);
        Log("presets: embedded recall of preset %d in preset %d", target + 1, preset + 1);
        recalls->initialise();
        recalls->setHostScene(preset);
        const QString unit = recalls->units()->at(0)->property("name").toString();
        recalls->sceneNumberDriver()->setProperty("networkValue", target + 1);
        if (!recalls->unitNameConflict(unit) && recalls->checkForLoops(preset, unit) == nEmbeddedRecall::LS_NO_LOOP) {
            recalls->storeEmbeddedRecall(preset, unit);
            if (!Until([scene] { return scene->hasEmbeddedRecall(); }, ANSWER_MS))
                return Fail(QStringLiteral("embedded recall added to preset %1, but not shown").arg(preset + 1));
            embeddedTarget = target;
        }
    }

    if (cScheduledEventsManagerBackend* events = Manager()->scheduledEventsManager()) {
        const int event = Random(50);
        const int hour = Random(24);
        Log("presets: event %d recalls preset %d at %02d:00", event + 1, preset + 1, hour);
        events->updateEvent(event, Random(2) == 1, Random(2) == 1, true, false, true, false, true, false, false, preset,
                            -1, 0, hour, 0, 0);
        cScheduledEventBackend* row = events->events() ? events->events()->at(event) : nullptr;
        if (row && !Until([row, preset] { return row->sceneNumber() == preset; }, ANSWER_MS))
            return Fail(QStringLiteral("event %1 set to preset %2, shows %3").arg(event + 1).arg(preset + 1).arg(row->sceneNumber() + 1));
    }

    Log("presets: recall preset %d", preset + 1);
    scene->recall();
    if (!Until([scenes, preset] { return scenes->lastSceneNumberRecalled() == preset; }, ANSWER_MS))
        Log("presets: last recalled is %d, not %d", scenes->lastSceneNumberRecalled() + 1, preset + 1);
    // The embedded recall follows the recall on its own and may land after
    // the unit went idle: it would overwrite the names the next check sets.
    if (embeddedTarget >= 0 && embeddedTarget != preset
        && !Until([scenes, embeddedTarget] { return scenes->lastSceneNumberRecalled() == embeddedTarget; }, ANSWER_MS))
        Log("presets: the embedded recall of preset %d did not show", embeddedTarget + 1);
    if (!WaitIdle("preset recall"))
        return false;
    Log("presets: undo the recall");
    // The undo is a request on its way to the unit, whose scene manager
    // looks idle until it arrives: a store sent then would be refused.
    const ULONG recallsBefore = RecallsStarted();
    scenes->undoRecall();
    if (!Until([this, recallsBefore] { return RecallsStarted() != recallsBefore; }, ANSWER_MS))
        return Fail(QStringLiteral("the undo of preset %1's recall did not start").arg(preset + 1));
    if (!WaitIdle("undo recall"))
        return false;
    if (Random(3) != 0) {
        Log("presets: delete preset %d", preset + 1);
        scene->deleteScene();
        if (!Until([scene] { return !scene->hasData(); }, ANSWER_MS))
            return Fail(QStringLiteral("preset %1 deleted, but still has data").arg(preset + 1));
    }
    return WaitIdle("preset delete");
}

bool cSoak::ConfigSaveRestore()
{
    const QString file = mFiles.filePath(QStringLiteral("soak%1.cfg").arg(Random(3)));
    // The unit refuses a save's download of the current settings while it
    // recalls a preset, and an embedded recall of an earlier preset step
    // may land after the idle check: such a save is tried once more.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        Log("config: save to %s (attempt %d)", qPrintable(file), attempt);
        QFile::remove(file);
        Manager()->writeConfig(QUrl::fromLocalFile(file));
        if (!WaitIdle("configuration save"))
            return false;
        if (QFile::exists(file))
            break;
        if (attempt == 2)
            return Fail(QStringLiteral("the configuration save wrote no %1").arg(file));
        Log("config: the save wrote nothing; again after a pause");
        Pause(3000);
        if (!WaitIdle("configuration save"))
            return false;
    }
    Log("config: restore from %s", qPrintable(file));
    Manager()->restoreConfig(QUrl::fromLocalFile(file));
    return WaitIdle("configuration restore") && Connected();
}

bool cSoak::FactoryRestore()
{
    const int index = Manager()->templateConfigList().indexOf(QStringLiteral("Factory Default.cfg"));
    if (index < 0)
        return Fail(QStringLiteral("no factory template in %1").arg(Manager()->templateConfigList().join(", ")));
    Log("factory: restore template %d", index);
    Manager()->restoreTemplateConfig(index);
    return WaitIdle("factory template restore") && Connected();
}

bool cSoak::Disconnect()
{
    Manager()->disconnectFromUnit();
    if (!Until([this] { return !Manager()->connectedToUnit() && !Manager()->isBusy(); }, CONNECT_MS))
        return Fail(QStringLiteral("the disconnect did not complete"));
    return true;
}

bool cSoak::ConnectAgain(const char* what)
{
    Manager()->runOffline();
    if (!Until([this] { return Connected(); }, CONNECT_MS))
        return Fail(QStringLiteral("the offline connection did not come back"));
    return WaitIdle(what);
}

bool cSoak::Reconnect()
{
    Log("reconnect: disconnect");
    if (!Disconnect())
        return false;
    Pause(200 + Random(800));
    Log("reconnect: run offline");
    return ConnectAgain("reconnect");
}

bool cSoak::MeasureDisconnected(double* resident, double* heapInUse)
{
    // The application gives memory back in one go once the connection's
    // objects have gone, in the event loop's turn after the disconnect:
    // the signal comes at its start, and the wait returns after its end.
    bool released = false;
    const QMetaObject::Connection watch = QObject::connect(Manager(), &cSystemManager::connectionObjectsReleased,
                                                           [&released] { released = true; });
    const bool disconnected = Disconnect();
    const bool came = disconnected && Until([&released] { return released; }, CONNECT_MS);
    QObject::disconnect(watch);
    if (!disconnected)
        return false;
    if (!came)
        return Fail(QStringLiteral("the disconnect's objects were not released"));
    Pause(1000);
    *resident = Resident();
    *heapInUse = double(mallinfo2().uordblks) / (1024.0 * 1024.0);
    Log("measure: %s", qPrintable(ResidentBreakdown()));
    return ConnectAgain("measure");
}

// Opens the selected slot's simulator from the Controllers page, as its
// button does, and closes the window again; a closed simulator window is
// destroyed with its simulator.
bool cSoak::OpenAndCloseSimulator(const QString& title)
{
    QQuickWindow* window = MainWindow();
    QObject* open = Find(window, QStringLiteral("openSimulationButton"));
    if (!open || !Until([open] { return open->property("visible").toBool(); }, ANSWER_MS))
        return Fail(QStringLiteral("no simulator button for %1").arg(title));
    Log("simulators: open %s", qPrintable(title));
    QMetaObject::invokeMethod(open, "clicked");
    QPointer<QQuickWindow> popout;
    const auto shown = [&popout, &title] {
        for (QWindow* top : QGuiApplication::topLevelWindows())
            if (top->isVisible() && top->title() == title)
                popout = qobject_cast<QQuickWindow*>(top);
        return !popout.isNull();
    };
    if (!Until(shown, ANSWER_MS))
        return Fail(QStringLiteral("no simulator window \"%1\"").arg(title));
    Pause(200 + Random(800));
    Log("simulators: close %s", qPrintable(title));
    popout->close();
    if (!Until([&popout] { return popout.isNull(); }, ANSWER_MS))
        return Fail(QStringLiteral("the simulator window \"%1\" was not destroyed").arg(title));
    return true;
}

bool cSoak::Simulators()
{
    QQuickWindow* window = MainWindow();
    ShowMainTab(window, 1);
    if (QObject* tabs = Find(window, QStringLiteral("configureTabBar")))
        tabs->setProperty("currentIndex", 1);
    QObject* page = Find(window, QStringLiteral("ipControllers"));
    QObject* types = Find(window, QStringLiteral("ipcTypeTabs"));
    if (!page || !types || !Until([page] { return page->property("visible").toBool(); }, ANSWER_MS))
        return Fail(QStringLiteral("no Controllers page"));
    types->setProperty("currentIndex", 3);
    if (!Until([page] { return !page->property("unitTab").toBool(); }, ANSWER_MS))
        return Fail(QStringLiteral("the WC6 tab did not show"));
    if (!OpenAndCloseSimulator(QStringLiteral("WC6 Slot 1")))
        return false;
    types->setProperty("currentIndex", 0);
    if (!Until([page] { return page->property("unitTab").toBool(); }, ANSWER_MS))
        return Fail(QStringLiteral("the unit tab did not show"));
    if (!OpenAndCloseSimulator(QStringLiteral("Unit GPIO")))
        return false;
    cIPCPopoutManager* popouts = Manager()->ipcPopoutManager();
    if (popouts && !Until([popouts] { return popouts->Simulators().isEmpty(); }, ANSWER_MS))
        return Fail(QStringLiteral("%1 simulators left after their windows closed").arg(popouts->Simulators().size()));
    ShowStatus(window);
    return true;
}

bool cSoak::StartEmulator()
{
    QObject::disconnect(mEmulatorDiscard);
    mEmulator.setProcessChannelMode(QProcess::MergedChannels);
    mEmulator.start(QStringLiteral(ZRM_HOST_PROGRAM),
                    {QStringLiteral("emulate-controller"), QStringLiteral("--type"), QStringLiteral("1"),
                     QStringLiteral("--listen"), QStringLiteral("127.0.0.2"), QStringLiteral("--port"),
                     QString::number(mEmulatorPort), QStringLiteral("--name"), QStringLiteral("Soak")});
    QByteArray output;
    quint16 port = 0;
    Until(
        [this, &output, &port] {
            output += mEmulator.readAll();
            for (const QByteArray& line : output.split('\n'))
                if (line.startsWith("READY\t"))
                    port = quint16(line.split('\t').value(2).trimmed().toUInt());
            return port != 0 || mEmulator.state() == QProcess::NotRunning;
        },
        ANSWER_MS);
    if (port == 0)
        return Fail(QStringLiteral("the emulated controller did not start: %1").arg(QString::fromLatin1(output)));
    mEmulatorDiscard = QObject::connect(&mEmulator, &QProcess::readyRead, [this] { mEmulator.readAll(); });
    if (mEmulatorPort == 0) {
        mEmulatorPort = port;
        if (cNetworkConnection::Instance())
            cNetworkConnection::Instance()->SetTCPPort(port);
    }
    Log("controller: emulator on 127.0.0.2:%u, process %lld", unsigned(port), qint64(mEmulator.processId()));
    return true;
}

void cSoak::KillEmulator()
{
    if (mEmulator.state() == QProcess::NotRunning)
        return;
    mEmulator.kill();
    mEmulator.waitForFinished(ANSWER_MS);
}

bool cSoak::Controller()
{
    cIPCStatusHub* hub = Manager()->ipcHub();
    if (!hub)
        return Fail(QStringLiteral("no controller hub"));
    if (mEmulator.state() == QProcess::NotRunning && !StartEmulator())
        return false;
    const auto builderIdle = [] {
        cSyscallPollLocker lock;
        return gSystemBuilder && gSystemBuilder->GetNumberOfQueuedCommands() == 0 && !gSystemBuilder->IsBusy();
    };
    Log("controller: WC6 slot 1 to the emulated WC6");
    hub->ipcManagerSelectionChanged(nSystemManagerControllers::WC_6_TYPE, 0);
    Until(builderIdle, ANSWER_MS);
    Pause(200);
    hub->setDevice(QStringLiteral("127.0.0.2"));
    hub->setConnectionsInhibited(false);
    cIPCStatusManager* slot = hub->StatusManager(nSystemManagerControllers::WC_6_TYPE, 0);
    if (!slot)
        return Fail(QStringLiteral("no status of WC6 slot 1"));
    if (!Until([slot] { return slot->unitConnected(); }, CONNECT_MS))
        return Fail(QStringLiteral("WC6 slot 1 did not connect to the emulated WC6 (state %1)").arg(slot->unitState()));
    // The operator turns a control and presses a switch on the device.
    for (int k = Random(4); k > 0; --k) {
        const int control = 1 + Random(12);
        const int value = Random(0x10000);
        const int button = 1 + Random(19);
        Log("controller: turn control %d to %d, press switch %d", control, value, button);
        mEmulator.write(QStringLiteral("turn %1 %2\npress %3\nrelease %3\n").arg(control).arg(value).arg(button).toLatin1());
        Pause(100 + Random(400));
    }
    Log("controller: kill the emulated WC6");
    KillEmulator();
    if (!Until([slot] { return !slot->unitConnected(); }, CONNECT_MS))
        Log("controller: slot still connected after the emulator was killed");
    if (!StartEmulator())
        return false;
    if (!Until([slot] { return slot->unitConnected(); }, CONNECT_MS))
        return Fail(QStringLiteral("WC6 slot 1 did not reconnect to the restarted emulator (state %1)")
                        .arg(slot->unitState()));
    if (Random(2) == 0) {
        // Left assigned and connected: the next reconnect, restore or
        // factory step tears the slot mirror down under it.
        Log("controller: left connected");
        return true;
    }
    Log("controller: unassign WC6 slot 1");
    hub->setConnectionsInhibited(true);
    hub->setDevice(QString());
    if (!Until([slot] { return !slot->unitConnected(); }, CONNECT_MS))
        return Fail(QStringLiteral("WC6 slot 1 still connected after unassigning"));
    return true;
}

void cSoak::StartHost(QProcess& process, const QStringList& arguments)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ZRM_HOST_PROGRAM),
                  arguments + QStringList{QStringLiteral("--port"), QString::number(UNIT_PORT),
                                          QStringLiteral("--seconds"), QStringLiteral("240")});
}

int cSoak::FinishHost(QProcess& process, QByteArray& output)
{
    Until(
        [&process, &output] {
            output += process.readAll();
            return process.state() == QProcess::NotRunning;
        },
        300000);
    output += process.readAll();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(ANSWER_MS);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The last line of a zrm-host output that starts with what, tab-split.
QList<QByteArray> LastLine(const QByteArray& output, const char* what)
{
    QList<QByteArray> found;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith(what))
            found = line.trimmed().split('\t');
    return found;
}

bool cSoak::Writers()
{
    auto* inputs = Manager()->inputChannelBackends();
    const int count = inputs ? inputs->count() : 0;
    const int input = Random(std::max(1, count));
    auto* backend = count > 0 ? qobject_cast<cInputChannelBackend*>(inputs->get(input)) : nullptr;
    if (!backend || !backend->faderDriver() || !backend->trimDriver())
        return Fail(QStringLiteral("no backend or drivers of input %1").arg(input + 1));
    const auto words = [this](int low, int high) {
        QStringList values;
        for (int k = 0; k < 3; ++k)
            values << QStringLiteral("u16:%1").arg(low + Random(high - low + 1));
        return values;
    };
    const QStringList levels = words(LEVEL_LOW, LEVEL_HIGH);
    const QStringList trims = words(TRIM_LOW, TRIM_HIGH);
    const QStringList names{QStringLiteral("text:Writer %1").arg(Random(1000)),
                            QStringLiteral("text:Writer %1").arg(Random(1000))};
    // 60 writes 30 ms apart after each writer connected: they outlast the
    // application's own moves below.
    const QStringList pace{QStringLiteral("--count"), QStringLiteral("60"), QStringLiteral("--every"),
                           QStringLiteral("30")};
    const QString host = QStringLiteral("127.0.0.1");
    QProcess level, trim, name;
    Log("writers: input %d level %s, trim %s, name %s", input + 1, qPrintable(levels.join(',')),
        qPrintable(trims.join(',')), qPrintable(names.join(',')));
    StartHost(level, QStringList{QStringLiteral("set"), host, QStringLiteral("Mixer"),
                                 QString::number(MIXER_INPUT_LEVEL + input)}
                         + levels + pace);
    StartHost(trim, QStringList{QStringLiteral("set"), host,
                                QStringLiteral("Digital Attenuator Input Channel %1").arg(input + 1, 2, 10, QLatin1Char('0')),
                                QString::number(ATTENUATOR_TRIM)}
                        + trims + pace);
    StartHost(name, QStringList{QStringLiteral("set"), host, QStringLiteral("Input Channel Name Colour Manager"),
                                QString::number(INPUT_NAME + input)}
                        + names + pace);
    // The application moves the same controls for the first part.
    QElapsedTimer moving;
    moving.start();
    const int moveMs = 300 + Random(700);
    for (int k = 0; moving.elapsed() < moveMs; ++k) {
        const float value = float(Random(1001)) / 1000.0f;
        backend->faderDriver()->setValue(value);
        backend->trimDriver()->SetValue(value);
        backend->setName(QStringLiteral("Mover %1").arg(k));
        Pause(20 + Random(60));
    }
    Log("writers: the application stopped moving after %d ms", moveMs);
    QByteArray levelOutput, trimOutput, nameOutput;
    const int levelCode = FinishHost(level, levelOutput);
    const int trimCode = FinishHost(trim, trimOutput);
    const int nameCode = FinishHost(name, nameOutput);
    if (levelCode != 0 || trimCode != 0 || nameCode != 0)
        return Fail(QStringLiteral("a writer failed (%1 %2 %3): %4 %5 %6")
                        .arg(levelCode)
                        .arg(trimCode)
                        .arg(nameCode)
                        .arg(QString::fromLatin1(levelOutput.right(300)), QString::fromLatin1(trimOutput.right(300)),
                             QString::fromLatin1(nameOutput.right(300))));
    // A writer that succeeded says WRITTEN, or SENT when the unit had not
    // yet answered behind its writes: either names the last value.
    const auto lastWritten = [](const QByteArray& output) {
        const QList<QByteArray> written = LastLine(output, "WRITTEN\t");
        return written.isEmpty() ? LastLine(output, "SENT\t") : written;
    };
    const int lastLevel = lastWritten(levelOutput).value(2).mid(4).toInt();
    const int lastTrim = lastWritten(trimOutput).value(2).mid(4).toInt();
    const QString lastName = QString::fromLatin1(lastWritten(nameOutput).value(2).mid(5));
    Log("writers: stopped at level %d, trim %d, name \"%s\"", lastLevel, lastTrim, qPrintable(lastName));
    const auto shown = [&] {
        return backend->faderDriver()->valueUWORD() == lastLevel && backend->trimDriver()->networkValue() == lastTrim
               && backend->name() == lastName;
    };
    if (!Until(shown, ANSWER_MS))
        return Fail(QStringLiteral("input %1 shows level %2, trim %3, name \"%4\" after the writers stopped at %5, %6, "
                                   "\"%7\"")
                        .arg(input + 1)
                        .arg(backend->faderDriver()->valueUWORD())
                        .arg(backend->trimDriver()->networkValue())
                        .arg(backend->name())
                        .arg(lastLevel)
                        .arg(lastTrim)
                        .arg(lastName));
    return true;
}

bool cSoak::SSLLevelAndKeys()
{
    cSSLMIDIBackend* ssl = Manager()->sslMIDIBackend();
    if (!ssl)
        return Fail(QStringLiteral("no SSL backend"));
    const QString key = mFiles.filePath(QStringLiteral("soak.key"));
    const QString certificate = mFiles.filePath(QStringLiteral("soak.pem"));
    if (!QFile::exists(certificate)) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
                       "-x509", "-out", certificate, "-days", "2", "-subj", "/CN=zrm-soak"});
        if (!openssl.waitForFinished(ANSWER_MS) || openssl.exitCode() != 0)
            return Fail(QStringLiteral("openssl made no key pair"));
    }
    const int level = Random(3);
    const QString host = QStringLiteral("127.0.0.1");
    Log("ssl: another manager chooses level %d", level);
    QProcess choose;
    StartHost(choose, {QStringLiteral("set"), host, QStringLiteral("Box Identification"),
                       QString::number(IDENTIFICATION_SSL_LEVEL), QStringLiteral("u8:%1").arg(level)});
    QByteArray output;
    if (FinishHost(choose, output) != 0)
        return Fail(QStringLiteral("the SSL level write failed: %1").arg(QString::fromLatin1(output.right(300))));
    if (!Until([ssl, level] { return ssl->securityLevel() == level; }, ANSWER_MS))
        return Fail(QStringLiteral("SSL level %1 written, the application shows %2").arg(level).arg(ssl->securityLevel()));
    Log("ssl: another manager uploads a key pair");
    QProcess upload;
    StartHost(upload, {QStringLiteral("send-file"), host, QStringLiteral("Box Identification"),
                       QString::number(IDENTIFICATION_UPLOAD), certificate, key});
    output.clear();
    const int code = FinishHost(upload, output);
    if (code != 0)
        return Fail(QStringLiteral("the key pair upload failed (%1): %2").arg(code).arg(QString::fromLatin1(output.right(300))));
    return true;
}

bool cSoak::FirmwareAttempts()
{
    const QString package = mFiles.filePath(QStringLiteral("Firmware.tar.xz"));
    {
        QFile file(package);
        if (!file.open(QIODevice::WriteOnly))
            return Fail(QStringLiteral("cannot write %1").arg(package));
        QByteArray bytes(40000 + Random(40000), '\0');
        for (char& byte : bytes)
            byte = char(Random(256));
        file.write(bytes);
    }
    for (int attempt = 1; attempt <= 2; ++attempt) {
        Log("firmware: attempt %d from a third manager", attempt);
        QProcess upload;
        StartHost(upload, {QStringLiteral("send-file"), QStringLiteral("127.0.0.1"), QStringLiteral("Update Uploader"),
                           QString::number(UPDATER_UPLOAD), package});
        QByteArray output;
        // The unit may refuse the package (status 1): an attempt, as a
        // user's that fails; only a tool that hung or crashed counts.
        const int code = FinishHost(upload, output);
        Log("firmware: attempt %d ended with %d: %s", attempt, code,
            LastLine(output, "SENT").isEmpty() ? "not sent" : "sent");
        if (code != 0 && code != 1)
            return Fail(QStringLiteral("the firmware attempt ended with %1: %2").arg(code).arg(QString::fromLatin1(output.right(300))));
    }
    return true;
}

bool cSoak::Run(qint64 deadlineMs)
{
    const std::vector<sStep> steps = {
        {"walk", [this] { return Walk(); }},
        {"controls", [this] { return MoveControls(); }},
        {"presets", [this] { return Presets(); }},
        {"config", [this] { return ConfigSaveRestore(); }},
        {"factory", [this] { return FactoryRestore(); }},
        {"reconnect", [this] { return Reconnect(); }},
        {"simulators", [this] { return Simulators(); }},
        {"controller", [this] { return Controller(); }},
        {"writers", [this] { return Writers(); }},
        {"ssl", [this] { return SSLLevelAndKeys(); }},
        {"firmware", [this] { return FirmwareAttempts(); }},
    };
    fprintf(stdout, "soak seed %u: start, resident %.1f MB\n", mSeed, Resident());
    // Resident set at the end of each loop after the first, connected and
    // disconnected: what a loop leaves behind shows as growth from one to
    // the next.
    struct sRange {
        double lowest = 0, highest = 0;
        bool empty = true;
        void Add(double value)
        {
            lowest = empty ? value : std::min(lowest, value);
            highest = empty ? value : std::max(highest, value);
            empty = false;
        }
        double Spread() const { return highest - lowest; }
    } connectedRange, disconnectedRange;
    while (QDateTime::currentMSecsSinceEpoch() < deadlineMs) {
        ++mLoop;
        // Each loop runs every kind of step at least once, in a fresh
        // order, and a few more picked at random.
        std::vector<int> order(steps.size());
        for (size_t k = 0; k < steps.size(); ++k)
            order[k] = int(k);
        for (int extra = Random(4); extra > 0; --extra)
            order.push_back(Random(int(steps.size())));
        std::shuffle(order.begin(), order.end(), mRandom);
        for (int which : order) {
            ++mStep;
            Log("%s", steps[size_t(which)].name);
            if (!steps[size_t(which)].run() || !Answers())
                return false;
            if (QDateTime::currentMSecsSinceEpoch() >= deadlineMs)
                break;
        }
        // The connected resident set depends on which pages the connection
        // has made (they stay until the disconnect): a walk ends every loop,
        // so that each loop is measured with all of them made.
        ++mStep;
        Log("walk");
        if (!Walk() || !Answers())
            return false;
        const double connected = Resident();
        Log("connected: %s, heap in use %.1f MB", qPrintable(ResidentBreakdown()),
            double(mallinfo2().uordblks) / (1024.0 * 1024.0));
        double disconnected = 0, heapInUse = 0;
        if (!MeasureDisconnected(&disconnected, &heapInUse))
            return false;
        fprintf(stdout, "soak seed %u loop %d: resident %.1f MB after %d steps, %.1f MB disconnected (heap in use %.1f MB)\n",
                mSeed, mLoop, connected, mStep, disconnected, heapInUse);
        if (mLoop >= 2) {
            connectedRange.Add(connected);
            disconnectedRange.Add(disconnected);
            fprintf(stdout,
                    "soak seed %u: resident after loops 2-%d: connected %.1f-%.1f MB (spread %.1f), disconnected "
                    "%.1f-%.1f MB (spread %.1f)\n",
                    mSeed, mLoop, connectedRange.lowest, connectedRange.highest, connectedRange.Spread(),
                    disconnectedRange.lowest, disconnectedRange.highest, disconnectedRange.Spread());
        }
        fflush(stdout);
    }
    return true;
}

// The manager lists the templates when it is made: the build's factory
// template goes into this program's template folder first.
void InstallFactoryTemplate()
{
    const QString folder = cFileLocations::TemplateShowPath();
    const QString target = folder + QStringLiteral("Factory Default.cfg");
    if (QFile::exists(target))
        return;
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(ZRM_FACTORY_TEMPLATE), target);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    cSystemStartup startup;
    startup.PrepareApplication();
    int code = 0;
    {
        QApplication application(argc, argv);
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral("A seeded long run of the application offline."));
        parser.addHelpOption();
        parser.addOption({QStringLiteral("minutes"), QStringLiteral("How long to run (default 5)."),
                          QStringLiteral("M"), QStringLiteral("5")});
        parser.addOption({QStringLiteral("seed"), QStringLiteral("The random seed (default from the time)."),
                          QStringLiteral("S")});
        parser.process(application);
        const double minutes = parser.value(QStringLiteral("minutes")).toDouble();
        const quint32 seed = parser.isSet(QStringLiteral("seed"))
                                 ? parser.value(QStringLiteral("seed")).toUInt()
                                 : quint32(QDateTime::currentMSecsSinceEpoch() % 1000000000);
        fprintf(stdout, "soak seed %u, %.1f minutes\n", seed, minutes);
        fflush(stdout);

        InstallFactoryTemplate();
        startup.Start();
        cSoak soak(startup, seed);
        const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + qint64(minutes * 60000.0);
        if (!soak.Start())
            code = 2;
        else if (!soak.Run(deadline))
            code = 1;
        else
            fprintf(stdout, "soak seed %u: done, resident %.1f MB\n", seed, Resident());
        soak.Stop();
        startup.Shutdown();
    }
    return code;
}
