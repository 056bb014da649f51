// The in-process unit: (1) building and tearing down the whole unit root
// under the dispatch lock, on a fresh store and on one written by an
// earlier build, against registering and unregistering the same number of
// plain net objects; (2) the CPU share of an idle "zrm-host serve" over
// 10 s with no client, against the syscall thread and action tick over an
// empty registry in this process, measured the same way (CPU time of the
// process over wall time).
//
// Counters: unit_ms, plain_ms and ratio (unit / plain) per build and
// teardown, objects (net objects of one unit); cpu_share for (2).

#include "Syscall.h"
#include "cActionTickDriver.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cNetObject.h"
#include "cRegistryRouter.h"
#include "cSyscallThread.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tClock = std::chrono::steady_clock;

double Seconds(tClock::time_point from)
{
    return std::chrono::duration<double>(tClock::now() - from).count();
}

void Drain()
{
    for (int i = 0; i < 2000 && gRegistryRouter->GetNumberOfMessagesInBuffer() != 0; ++i)
        gRegistryRouter->SyscallPoll();
}

// Trace lines go to standard output; the unit's refused links would make
// the figures those of the terminal. Standard output goes to /dev/null while
// the benchmark runs and comes back for the report.
class cQuietStdout
{
public:
    cQuietStdout()
    {
        fflush(stdout);
        mSaved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~cQuietStdout()
    {
        fflush(stdout);
        if (mSaved >= 0) {
            dup2(mSaved, STDOUT_FILENO);
            close(mSaved);
        }
    }

private:
    int mSaved = -1;
};

class cPlainObject : public cNetObject
{
public:
    explicit cPlainObject(const char* name)
        : cNetObject(name, 4, false, false)
    {
    }
    ~cPlainObject() override { Unregister(); }
};

void BuildAndTeardown(benchmark::State& state, bool fresh)
{
    QTemporaryDir data;
    cFileLocations::SetUnitDataRoot(data.path());
    cKVBox::SetTCPMIDIPorts(0, 0);
    // Without the system builder: the links the unit queues are refused at
    // once (and traced), so the figures are construction and teardown
    // alone, not the link protocol that follows on the syscall thread.
    InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
    cQuietStdout quiet;
    const ULONG before = gRegistryRouter->GetNumberOfHandlesInUse();
    ULONG objects = 0;
    double unitSeconds = 0;
    double plainSeconds = 0;
    std::vector<std::string> names;
    if (!fresh) {
        // The store every timed build then finds.
        SyscallMessagesPollLock();
        delete new cKVBox(nullptr);
        Drain();
        SyscallMessagesPollUnLock();
    }
    for (auto _ : state) {
        if (fresh)
            QDir(cFileLocations::DataDirectory()).removeRecursively();
        SyscallMessagesPollLock();
        tClock::time_point start = tClock::now();
        auto* box = new cKVBox(nullptr);
        const double built = Seconds(start);
        objects = gRegistryRouter->GetNumberOfHandlesInUse() - before;
        Drain();
        start = tClock::now();
        delete box;
        unitSeconds += built + Seconds(start);
        Drain();

        if (names.size() != objects) {
            names.clear();
            for (ULONG i = 0; i < objects; ++i)
                names.push_back("Plain Object " + std::to_string(i));
        }
        std::vector<cPlainObject*> plain;
        plain.reserve(objects);
        start = tClock::now();
        for (const std::string& name : names)
            plain.push_back(new cPlainObject(name.c_str()));
        for (cPlainObject* object : plain)
            delete object;
        plainSeconds += Seconds(start);
        SyscallMessagesPollUnLock();
    }
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["unit_ms"] = 1000.0 * unitSeconds / n;
    state.counters["plain_ms"] = 1000.0 * plainSeconds / n;
    state.counters["ratio"] = unitSeconds / plainSeconds;
    state.counters["objects"] = double(objects);
    UninitialiseSyscall();
}

void BM_UnitBuildAndTeardownFreshStore(benchmark::State& state)
{
    BuildAndTeardown(state, true);
}

void BM_UnitBuildAndTeardownExistingStore(benchmark::State& state)
{
    BuildAndTeardown(state, false);
}

// User plus system CPU seconds of a process so far, from /proc.
double ProcessCpuSeconds(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name, which is in parentheses.
    const size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

constexpr int IDLE_SECONDS = 10;

void BM_IdleServeCpuShare(benchmark::State& state)
{
    QTemporaryDir data;
    double share = 0;
    for (auto _ : state) {
        QProcess serve;
        serve.start(ZRM_HOST_PROGRAM, {"serve", "--port", "0", "--data", data.path()});
        QByteArray output;
        const tClock::time_point limit = tClock::now() + std::chrono::seconds(60);
        while (!output.contains("READY") && tClock::now() < limit && serve.state() != QProcess::NotRunning) {
            serve.waitForReadyRead(100);
            output += serve.readAllStandardOutput();
        }
        if (!output.contains("READY")) {
            state.SkipWithError("zrm-host serve did not become ready");
            break;
        }
        const double cpu = ProcessCpuSeconds(serve.processId());
        const tClock::time_point start = tClock::now();
        QThread::sleep(IDLE_SECONDS);
        share = (ProcessCpuSeconds(serve.processId()) - cpu) / Seconds(start);
        ::kill(pid_t(serve.processId()), SIGTERM);
        serve.waitForFinished(30000);
    }
    state.counters["cpu_share"] = share;
}

void BM_IdleEmptyRuntimeCpuShare(benchmark::State& state)
{
    double share = 0;
    for (auto _ : state) {
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
        auto* syscall = new cSyscallThread;
        auto* tick = new cActionTickDriver(nullptr);
        tick->StartTimer();
        syscall->StartSyscall();
        SyscallSetStartTicks(true);
        const double cpu = ProcessCpuSeconds(QCoreApplication::applicationPid());
        const tClock::time_point start = tClock::now();
        QThread::sleep(IDLE_SECONDS);
        share = (ProcessCpuSeconds(QCoreApplication::applicationPid()) - cpu) / Seconds(start);
        SyscallSetStartTicks(false);
        delete tick;
        delete syscall;
        UninitialiseSyscall();
    }
    state.counters["cpu_share"] = share;
}

} // namespace

BENCHMARK(BM_UnitBuildAndTeardownFreshStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_UnitBuildAndTeardownExistingStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_IdleServeCpuShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_IdleEmptyRuntimeCpuShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The network connection singleton made by InitialiseSyscall belongs to the
// application's main thread: there has to be one.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
