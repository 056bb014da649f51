// The custom-controller configuration server with a generated 5 MB
// configuration (200 layouts, 500 resources of about 10 kB each), on the
// in-process registry with its syscall thread.
//
//   BM_RunnerDocument: a phone runner's document (20 of the layouts and the
//     resources they use), request to last chunk received.
//   BM_FullFile: the whole-file reply of the same file (the baseline).
//   BM_Ping_Idle: round trip of a one-word message to another net object
//     and back through the syscall thread, the reply thread idle.
//   BM_Ping_WhileSending: the same while the reply thread keeps sending the
//     whole file; each new request is queued while the one in hand is being
//     sent, so the syscall thread waits on the queue mutex (the stall).
//
// The closing note prints the four figures, their ratios and the stall.

#include "Syscall.h"
#include "cEventLogger.h"
#include "cSyscallThread.h"
#include "midi/cConfigManager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace CustomController;

namespace {

using tClock = std::chrono::steady_clock;

class cQuietLogger : public cEventLogger
{
public:
    void EventLoggerReportEvent(const char*) override {}
    void EventLoggerReportNotification(const char*) override {}
    void EventLoggerReportErrorEvent(const char*) override {}
    void EventLoggerReportHistory(const char*) override {}
};

// Ten users "User0".."User9" without passwords; the whole-file request's
// time on the syscall thread is recorded.
class cBenchServer : public cConfigManager
{
public:
    explicit cBenchServer(const QString& path)
        : cConfigManager("Bench CC Server", 0, 500, path)
    {
    }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod != M_GET_FULL_CONFIG) {
            cConfigManager::EntrypointMessage(message);
            return;
        }
        const auto t0 = tClock::now();
        cConfigManager::EntrypointMessage(message);
        const double us = std::chrono::duration<double, std::micro>(tClock::now() - t0).count();
        std::lock_guard<std::mutex> guard(mMutex);
        mStalls.push_back(us);
    }
    std::vector<double> TakeStalls()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        std::vector<double> stalls;
        stalls.swap(mStalls);
        return stalls;
    }

protected:
    void GetNetObjectNameAndParameter(const std::string&, UWORD& status, tNameParamList&) override { status = 1; }
    std::string UserName(UWORD id) override { return "User" + std::to_string(id); }
    std::string UserPassword(UWORD) override { return std::string(); }
    bool UserHasPassword(UWORD) override { return false; }
    bool UserIsActive(UWORD) override { return true; }
    int NumberOfUserProfiles() const override { return 10; }
    std::string GetSceneName(UWORD) const override { return "Scene"; }

private:
    std::mutex mMutex;
    std::vector<double> mStalls;
};

// Counts finished replies; with mRefeed set, asks for the whole file again
// each time a reply begins, so the reply thread never idles.
class cClient : public cNetObject
{
public:
    explicit cClient(const char* name)
        : cNetObject(name, 1, false, false)
    {
    }
    ~cClient() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == PARAMETER_BASE) {
            Done(); // a ping came back
            return;
        }
        if (message.mMethod == PARAMETER_BASE + 0x10) { // a ping to answer
            message.mDestination = message.mSource;
            message.mSource = mHandle;
            message.mMethod = PARAMETER_BASE;
            SyscallSendMessage(message);
            return;
        }
        if (message.mMethod == M_REPLY_FAIL || message.GetLength() < 4) {
            Done();
            return;
        }
        if (message.GetDataBufferUWORD(0) == 0 && mRefeed.load())
            Request(cConfigManager::M_GET_FULL_CONFIG, QByteArray());
        if (message.GetDataBufferUWORD(0) == message.GetDataBufferUWORD(2))
            Done();
    }
    void Request(UWORD method, const QByteArray& payload)
    {
        cTBNetMessage request{UWORD(payload.size())};
        std::copy(payload.begin(), payload.end(), request.GetDataBuffer());
        request.mConnectionId = LOCAL_CONNECTION;
        request.mDestination = mServerHandle;
        request.mSource = mHandle;
        request.mMethod = method;
        SyscallSendMessage(request);
    }
    void Ping(UWORD to)
    {
        cTBNetMessage ping(2);
        ping.SetDataBufferUWORD(1, 0);
        ping.mConnectionId = LOCAL_CONNECTION;
        ping.mDestination = to;
        ping.mSource = mHandle;
        ping.mMethod = PARAMETER_BASE + 0x10;
        SyscallSendMessage(ping);
    }
    void Done()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        ++mDone;
        mCondition.notify_all();
    }
    long DoneCount()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mDone;
    }
    void WaitDone(long count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mCondition.wait(lock, [&] { return mDone >= count; });
    }

    UWORD mServerHandle = INVALID_HANDLE;
    std::atomic<bool> mRefeed{false};

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    long mDone = 0;
};

QByteArray GeneratedConfig()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CustomControllerConfig version=\"1\">\n  <Layouts>\n";
    for (int i = 0; i < 200; ++i) {
        // Every tenth layout belongs to one user; the last of User3's turns
        // the other way, so a phone runner of User3 takes all 20 of them.
        const int orientation = i == 193 ? 2 : 1;
        text += "    <Layout name=\"Layout " + QByteArray::number(i) + "\" phone=\"1\" desktop=\"1\" orientation=\""
                + QByteArray::number(orientation) + "\" users=\"User" + QByteArray::number(i % 10)
                + "\" allScenes=\"1\">\n";
        for (int k = 0; k < 3; ++k)
            text += "      <Widget type=\"button\" x=\"" + QByteArray::number(k * 40) + "\" resourceId=\""
                    + QByteArray::number((i * 3 + k) % 500) + "\"/>\n";
        text += "    </Layout>\n";
    }
    text += "  </Layouts>\n  <Resources>\n";
    for (int id = 0; id < 500; ++id)
        text += "    <Resource id=\"" + QByteArray::number(id) + "\" type=\"png\" data=\""
                + QByteArray(10400, char('A' + id % 26)) + "\"/>\n";
    text += "  </Resources>\n</CustomControllerConfig>\n";
    return text;
}

struct sSetup {
    sSetup()
    {
        cEventLogger::SetInstance(&mLogger);
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mPath = mDir.filePath("CustomControllerConfig.xml");
        QFile file(mPath);
        if (file.open(QIODevice::WriteOnly))
            mFileSize = file.write(GeneratedConfig());
        mSyscall = new cSyscallThread;
        {
            cSyscallPollLocker lock;
            mServer = new cBenchServer(mPath);
            mRunner = new cClient("Bench Runner");
            mFeeder = new cClient("Bench Feeder");
            mPinger = new cClient("Bench Pinger");
            mEcho = new cClient("Bench Echo");
            mRunner->mServerHandle = mServer->GetHandle();
            mFeeder->mServerHandle = mServer->GetHandle();
        }
        mSyscall->StartSyscall();
        // Logins: the runner as User3, the feeder as User0 (no passwords).
        Login(*mRunner, "User3");
        Login(*mFeeder, "User0");
    }
    void Login(cClient& client, const std::string& user)
    {
        const long before = client.DoneCount();
        client.Request(cConfigManager::M_AUTHENTICATE, cConfigManager::LoginHash(user) + '\0' + '\0');
        client.WaitDone(before + 1);
    }
    ~sSetup()
    {
        delete mSyscall;
        {
            cSyscallPollLocker lock;
            delete mServer;
            delete mRunner;
            delete mFeeder;
            delete mPinger;
            delete mEcho;
        }
        UninitialiseSyscall();
        cEventLogger::SetInstance(nullptr);
    }

    cQuietLogger mLogger;
    QTemporaryDir mDir;
    QString mPath;
    qint64 mFileSize = 0;
    cSyscallThread* mSyscall = nullptr;
    cBenchServer* mServer = nullptr;
    cClient* mRunner = nullptr;
    cClient* mFeeder = nullptr;
    cClient* mPinger = nullptr;
    cClient* mEcho = nullptr;
};

sSetup* gSetup = nullptr;
std::map<std::string, double> gResults;

double Percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[size_t(p * double(samples.size() - 1))];
}

void Reply(benchmark::State& state, UWORD method, const QByteArray& payload, const char* key)
{
    cClient& runner = *gSetup->mRunner;
    std::vector<double> samples;
    for (auto _ : state) {
        const long before = runner.DoneCount();
        const auto t0 = tClock::now();
        runner.Request(method, payload);
        runner.WaitDone(before + 1);
        samples.push_back(std::chrono::duration<double, std::milli>(tClock::now() - t0).count());
    }
    gResults[key] = Percentile(samples, 0.5);
    state.counters["p50_ms"] = gResults[key];
}

void BM_RunnerDocument(benchmark::State& state)
{
    // Phone, no resources held.
    Reply(state, cConfigManager::M_GET_RUNNER_CONFIG, QByteArray("\x01\0\0", 3), "runner_ms");
}

void BM_FullFile(benchmark::State& state)
{
    Reply(state, cConfigManager::M_GET_FULL_CONFIG, QByteArray(), "full_ms");
}

void Pings(benchmark::State& state, const char* key)
{
    cClient& pinger = *gSetup->mPinger;
    std::vector<double> samples;
    for (auto _ : state) {
        const long before = pinger.DoneCount();
        const auto t0 = tClock::now();
        pinger.Ping(gSetup->mEcho->GetHandle());
        pinger.WaitDone(before + 1);
        samples.push_back(std::chrono::duration<double, std::micro>(tClock::now() - t0).count());
    }
    gResults[std::string(key) + "_p50"] = Percentile(samples, 0.5);
    gResults[std::string(key) + "_p99"] = Percentile(samples, 0.99);
    state.counters["p50_us"] = gResults[std::string(key) + "_p50"];
    state.counters["p99_us"] = gResults[std::string(key) + "_p99"];
}

void BM_Ping_Idle(benchmark::State& state)
{
    Pings(state, "idle");
}

void BM_Ping_WhileSending(benchmark::State& state)
{
    cClient& feeder = *gSetup->mFeeder;
    gSetup->mServer->TakeStalls();
    feeder.mRefeed = true;
    feeder.Request(cConfigManager::M_GET_FULL_CONFIG, QByteArray());
    Pings(state, "busy");
    feeder.mRefeed = false;
    // The reply thread works first in, first out, and no request is added
    // once the flag is clear: a whole-file reply asked for now ends after
    // every one in flight.
    cClient& runner = *gSetup->mRunner;
    const long runnerBefore = runner.DoneCount();
    runner.Request(cConfigManager::M_GET_FULL_CONFIG, QByteArray());
    runner.WaitDone(runnerBefore + 1);
    const std::vector<double> stalls = gSetup->mServer->TakeStalls();
    gResults["stall_p50_ms"] = Percentile(stalls, 0.5) / 1000.0;
    gResults["stall_max_ms"] = stalls.empty() ? 0 : *std::max_element(stalls.begin(), stalls.end()) / 1000.0;
    state.counters["stall_p50_ms"] = gResults["stall_p50_ms"];
}

BENCHMARK(BM_RunnerDocument)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FullFile)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Ping_Idle)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Ping_WhileSending)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    gSetup = new sSetup;
    benchmark::RunSpecifiedBenchmarks();
    const double size = double(gSetup->mFileSize) / 1e6;
    delete gSetup;
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    printf("\nNote: generated configuration of %.1f MB (200 layouts, 500 resources).\n"
           "  to the last chunk (p50): runner document %.2f ms, whole file %.2f ms, runner/whole %.3f\n"
           "  ping round trip p50: idle %.1f us, while sending %.1f us, busy/idle %.1f\n"
           "  ping round trip p99: idle %.1f us, while sending %.1f us, busy/idle %.1f\n"
           "  syscall thread held on the queue mutex by a whole-file request: p50 %.2f ms, max %.2f ms\n",
           size, gResults["runner_ms"], gResults["full_ms"], ratio(gResults["runner_ms"], gResults["full_ms"]),
           gResults["idle_p50"], gResults["busy_p50"], ratio(gResults["busy_p50"], gResults["idle_p50"]),
           gResults["idle_p99"], gResults["busy_p99"], ratio(gResults["busy_p99"], gResults["idle_p99"]),
           gResults["stall_p50_ms"], gResults["stall_max_ms"]);
    return 0;
}
