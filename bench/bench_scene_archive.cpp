// Price of the scenes of a configuration archive on the whole in-process
// unit configured for 64 zones, with all 500 scenes holding the full data
// of a store: a save (the current settings and 500 downloads into 501
// scene files) and a restore (501 uploads queued at once and worked
// through by the unit), each against the bare cost of moving the same
// bytes: writing the 501 files from memory, and reading them back.
//
// Each case reports milliseconds per run for both, their ratio and the
// bytes moved; the restore also reports its peak resident memory above
// the resident size before it started (every upload is queued at once, so
// this follows the bytes restored).

#include "Syscall.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cRegistryRouter.h"
#include "cSystemBuilder.h"
#include "scenes/cScenesArchiverRestorer.h"
#include "scenes/cUnitSceneManager.h"
#include "scenes/cUnitSceneStorageManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using tClock = std::chrono::steady_clock;

double Seconds(tClock::time_point start)
{
    return std::chrono::duration<double>(tClock::now() - start).count();
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when absent.
double StatusKB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stod(line.substr(key.size()));
    return 0;
}

// Starts a new peak of resident memory (VmHWM) from the present size.
void ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

class cSink : public cNetObject
{
public:
    cSink() : cNetObject("Scene Archive Bench Client", 0, false, false) {}
    ~cSink() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == M_REPLY_OK)
            ++mOk;
        else if (message.mMethod != M_REPLY_FAIL)
            cNetObject::EntrypointMessage(message);
    }
    int mOk = 0;
};

// Delivers until the buffer is empty.
void Drain()
{
    for (int i = 0; i < 10000000; ++i) {
        if (gRegistryRouter->GetNumberOfMessagesInBuffer() == 0 && !(gSystemBuilder && gSystemBuilder->IsBusy()))
            return;
        gRegistryRouter->SyscallPoll();
    }
}

struct sUnit {
    sUnit()
    {
        cFileLocations::SetUnitDataRoot(mDir.path());
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
        SyscallMessagesPollLock();
        mBox.reset(new cKVBox(nullptr));
        mSink.reset(new cSink());
        Drain();
        QByteArray configuration(98, 0);
        configuration[0] = 64;
        configuration[97] = 1;
        Send(Find("Mixer Configuration"), PARAMETER_BASE, configuration);
        mManager = mBox->GetUnitSceneManager();
        // One full store, its file copied to every other scene.
        Send(mManager->GetHandle(), 258, Word(0));
        const QString first = cUnitSceneStorageManager::SceneFilePath(0);
        for (UWORD scene = 1; scene < cUnitSceneStorageManager::NUMBER_OF_USER_SCENES; ++scene) {
            QFile::remove(cUnitSceneStorageManager::SceneFilePath(scene));
            QFile::copy(first, cUnitSceneStorageManager::SceneFilePath(scene));
        }
        mSceneBytes = QFile(first).size();
    }
    ~sUnit()
    {
        mSink.reset();
        mBox.reset();
        Drain();
        SyscallMessagesPollUnLock();
    }
    static UWORD Find(const char* name)
    {
        cNetObject* object = gRegistryRouter->FindObjectByName(name);
        return object ? object->GetHandle() : INVALID_HANDLE;
    }
    static QByteArray Word(UWORD value) { return QByteArray() + char(value >> 8) + char(value & 0xFF); }
    void Send(UWORD to, UWORD method, const QByteArray& payload)
    {
        cTBNetMessage message{UWORD(payload.size())};
        if (!payload.isEmpty())
            std::memcpy(message.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        message.mConnectionId = 0;
        message.mDestination = to;
        message.mSource = mSink->GetHandle();
        message.mMethod = method;
        gRegistryRouter->PostLocalMessage(message);
        Drain();
    }
    // One save or restore of folder to its end, including the unit's work
    // on what a restore queued; false when it did not complete.
    bool Run(const QString& folder, bool restore)
    {
        std::unique_ptr<cScenesArchiverRestorer> archiver(
            new cScenesArchiverRestorer("SM Scenes Archiver", "Unit Scene Manager", folder, restore));
        for (int round = 0; round < 100000 && archiver->IsBusy(); ++round)
            Drain();
        Drain();
        return !archiver->IsBusy() && archiver->HasCompleted();
    }

    QTemporaryDir mDir;
    std::unique_ptr<cKVBox> mBox;
    std::unique_ptr<cSink> mSink;
    cUnitSceneManager* mManager = nullptr;
    qint64 mSceneBytes = 0;
};

sUnit& Unit()
{
    static sUnit unit;
    return unit;
}

// The 501 files of a saved folder, in memory.
std::vector<QByteArray> ReadFolder(const QString& folder)
{
    std::vector<QByteArray> files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            files.push_back(file.readAll());
    }
    return files;
}

double Bytes(const std::vector<QByteArray>& files)
{
    double total = 0;
    for (const QByteArray& file : files)
        total += double(file.size());
    return total;
}

// Writing the bytes of the 501 files from memory into 501 files.
double WriteBaseline(const std::vector<QByteArray>& files, const QString& folder)
{
    const auto start = tClock::now();
    for (size_t i = 0; i < files.size(); ++i) {
        QFile file(folder + QStringLiteral("/copy%1.dat").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(files[i]) != files[i].size())
            return 0;
    }
    return Seconds(start);
}

// Reading the 501 files of folder into memory.
double ReadBaseline(const QString& folder)
{
    const auto start = tClock::now();
    benchmark::DoNotOptimize(ReadFolder(folder).size());
    return Seconds(start);
}

void BM_SaveScenes(benchmark::State& state)
{
    sUnit& unit = Unit();
    double seconds = 0;
    double baseline = 0;
    double bytes = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        QTemporaryDir copies;
        const auto start = tClock::now();
        const bool completed = unit.Run(folder.path(), false);
        seconds += Seconds(start);
        if (!completed) {
            state.SkipWithError("save did not complete");
            return;
        }
        const std::vector<QByteArray> files = ReadFolder(folder.path());
        if (files.size() != 501) {
            state.SkipWithError("save did not write 501 files");
            return;
        }
        bytes = Bytes(files);
        baseline += WriteBaseline(files, copies.path());
    }
    const double n = double(state.iterations());
    state.counters["scene_file_bytes"] = double(unit.mSceneBytes);
    state.counters["bytes"] = bytes;
    state.counters["save_ms"] = seconds / n * 1e3;
    state.counters["baseline_ms"] = baseline / n * 1e3;
    state.counters["ratio"] = baseline > 0 ? seconds / baseline : 0;
}

void BM_RestoreScenes(benchmark::State& state)
{
    sUnit& unit = Unit();
    QTemporaryDir saved;
    if (!unit.Run(saved.path(), false)) {
        state.SkipWithError("save did not complete");
        return;
    }
    const double bytes = Bytes(ReadFolder(saved.path()));
    double seconds = 0;
    double baseline = 0;
    double peakMB = 0;
    for (auto _ : state) {
        const double before = StatusKB("VmRSS");
        ResetPeak();
        const auto start = tClock::now();
        const bool completed = unit.Run(saved.path(), true);
        seconds += Seconds(start);
        peakMB = std::max(peakMB, (StatusKB("VmHWM") - before) / 1024.0);
        if (!completed) {
            state.SkipWithError("restore did not complete");
            return;
        }
        baseline += ReadBaseline(saved.path());
    }
    const double n = double(state.iterations());
    state.counters["bytes"] = bytes;
    state.counters["restore_ms"] = seconds / n * 1e3;
    state.counters["baseline_ms"] = baseline / n * 1e3;
    state.counters["ratio"] = baseline > 0 ? seconds / baseline : 0;
    state.counters["peak_rss_MB"] = peakMB;
}

} // namespace

BENCHMARK(BM_SaveScenes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RestoreScenes)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
