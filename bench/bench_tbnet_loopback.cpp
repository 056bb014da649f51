// TBNet over loopback TCP against a raw TCP echo of the same bytes.
//
// The process serves TBNet and connects to its own server: a "Pinger" sends
// 2-byte parameter messages (14-byte frames) over the outgoing connection to
// an "Echo" object, which sends each value straight back to its sender.
// Both directions cross framing, the transmit queues, the connection threads
// and the syscall thread's dispatch. The baseline writes the same 14-byte
// frames to a plain TCP echo thread (TCP_NODELAY, blocking reads) in the
// same program.
//
//   *_Window: sustained frames/s with 64 messages outstanding.
//   *_RoundTrip: one outstanding; p50_us and p99_us of the round trip.
//
// The closing note prints both sides and TBNet/raw ratios.

#include "Syscall.h"
#include "cActionTickDriver.h"
#include "cEventLogger.h"
#include "cNetworkConnection.h"
#include "cSeekObject.h"
#include "cSyscallThread.h"
#include "cTBNetTCPServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Messages kept in flight in the window cases; also the batch size of one iteration, so one raw
// batch is 64 * 14 = 896 bytes.
constexpr int WINDOW = 64;
constexpr int FRAME_SIZE = 14;
using tClock = std::chrono::steady_clock;

// Every override is empty, so events reported through the logger cost no output while a case is
// being timed.
class cQuietLogger : public cEventLogger
{
public:
    void EventLoggerReportEvent(const char*) override {}
    void EventLoggerReportNotification(const char*) override {}
    void EventLoggerReportErrorEvent(const char*) override {}
    void EventLoggerReportHistory(const char*) override {}
};

// Sends every parameter value back to whoever sent it.
class cEchoObject : public cNetObject
{
public:
    cEchoObject()
        : cNetObject("Echo", 1, false, false)
    {
    }
    ~cEchoObject() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        // Only the parameter message is echoed; everything else goes to the base class, which the
        // seek and other object traffic rely on.
        if (message.mMethod != PARAMETER_BASE) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        // The sender is copied out first because mSource is overwritten with this object's handle
        // below. Payload, method and mConnectionId go back as they came, so the reply reaches the
        // pinger as PARAMETER_BASE and is counted there.
        const UWORD destination = message.mSource;
        message.mDestination = destination;
        message.mSource = mHandle;
        SyscallSendMessage(message);
    }
};

// Finds the echo over the network and counts the values that come back.
class cPinger : public cSeekObject
{
public:
    cPinger()
        : cSeekObject("Pinger", 1, false, 0)
    {
    }
    // Unregister is called here, while mMutex and mCondition still exist; by the time a base
    // destructor runs they are gone, and a late message would have nothing to lock.
    ~cPinger() override { Unregister(); }
    void FoundObject(const char*, UWORD connectionId, UWORD handle) override
    {
        // The connection and handle are stored together under the mutex, so a waiter woken in
        // WaitFound sees both.
        std::lock_guard<std::mutex> guard(mMutex);
        mConnectionId = connectionId;
        mEchoHandle = handle;
        mCondition.notify_all();
    }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod != PARAMETER_BASE) {
            cSeekObject::EntrypointMessage(message);
            return;
        }
        {
            // The lock covers only the increment and is released before the notify, so the woken
            // benchmark thread does not run straight into a held mutex.
            std::lock_guard<std::mutex> guard(mMutex);
            ++mReceived;
        }
        mCondition.notify_all();
    }
    // Gives up after 10 s: wait_for then returns the predicate's value, false. A handle of 0xFFFF
    // also yields false, even though it may have ended the wait.
    bool WaitFound()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCondition.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return mEchoHandle != INVALID_HANDLE; })
               && mEchoHandle != 0xFFFF;
    }
    // Waits until the running total reaches `count`, with no time limit. The total is never reset,
    // so callers pass an absolute count, based on Received(), that messages already sent will
    // reach.
    void WaitReceived(long count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mCondition.wait(lock, [&] { return mReceived >= count; });
    }
    // Needs the connection and handle stored by FoundObject, so the cases call it only after
    // checking mReady. Putting mHandle in mSource is what makes the echo come back to this object.
    void Send(UWORD value)
    {
        cTBNetMessage m(2);
        m.SetDataBufferUWORD(value, 0);
        m.mConnectionId = mConnectionId;
        m.mDestination = mEchoHandle;
        m.mSource = mHandle;
        m.mMethod = PARAMETER_BASE;
        SyscallSendMessage(m);
    }
    long Received()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mReceived;
    }

    std::mutex mMutex;
    std::condition_variable mCondition;
    long mReceived = 0;
    UWORD mConnectionId = INVALID_CONNECTION;
    UWORD mEchoHandle = INVALID_HANDLE;
};

// A plain TCP echo on its own thread: reads and writes back what it got.
class cRawEcho
{
public:
    cRawEcho()
    {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialised, so sin_port is 0 and the system picks a free port at bind. getsockname
        // then writes the chosen port into the same struct, which the connect below uses.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(mListener, 1);
        socklen_t length = sizeof address;
        ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
        // Started after listen, so the order of accept and connect does not matter: a connection
        // made first waits in the backlog. The thread serves this one peer and ends on end of
        // stream, an error or a short write.
        mThread = std::thread([this] {
            const int peer = ::accept(mListener, nullptr, nullptr);
            const int one = 1;
            ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(peer, buffer, sizeof buffer);
                if (n <= 0 || ::write(peer, buffer, size_t(n)) != n)
                    break;
            }
            ::close(peer);
        });
        mClient = ::socket(AF_INET, SOCK_STREAM, 0);
        // TCP_NODELAY is set at both ends; otherwise Nagle's algorithm could hold back a 14-byte
        // write while earlier data is unacknowledged, and the round trip would measure that delay.
        const int one = 1;
        ::setsockopt(mClient, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::connect(mClient, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Shutting down the client makes the thread's blocking read return 0, which ends its loop.
    // Without that the join would hang. The listener is closed only once the thread can no longer
    // be using it.
    ~cRawEcho()
    {
        ::shutdown(mClient, SHUT_RDWR);
        ::close(mClient);
        mThread.join();
        ::close(mListener);
    }
    void Send(int frames)
    {
        // The content does not matter, as the echo never parses it; only the byte count matches
        // the TBNet frames.
        std::vector<char> bytes(size_t(frames) * FRAME_SIZE, '\x5A');
        size_t done = 0;
        // A write may take only part of the data, so the loop carries on from `done` until all is
        // handed over or the socket fails.
        while (done < bytes.size()) {
            const ssize_t n = ::write(mClient, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }
    void Receive(int frames)
    {
        char buffer[4096];
        size_t left = size_t(frames) * FRAME_SIZE;
        while (left > 0) {
            // TCP keeps no frame boundaries, so bytes are counted, not frames. Capping the read at
            // `left` keeps it from taking bytes that belong to a later Receive.
            const ssize_t n = ::read(mClient, buffer, std::min(left, sizeof buffer));
            if (n <= 0)
                return;
            left -= size_t(n);
        }
    }

private:
    int mListener = -1;
    int mClient = -1;
    std::thread mThread;
};

// The object-network side, made once for all cases.
struct sTBNet {
    sTBNet()
    {
        cEventLogger::SetInstance(&mLogger);
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
        mNetwork = cNetworkConnection::Instance();
        mNetwork->InitialiseLostComms();
        mNetwork->SetUDPBasePort(0);
        mSyscall = new cSyscallThread;
        {
            // Both objects are created under the poll lock, and before StartSyscall, so they exist
            // before the syscall thread starts.
            cSyscallPollLocker lock;
            mEcho = new cEchoObject;
            mPinger = new cPinger;
        }
        // The server accepts on a thread of its own: the benchmark holds
        // the main thread.
        mServerThread.start();
        // Port 0 leaves the choice to the system. The server has no parent because Qt refuses to
        // move an object that has one to another thread.
        mServer = new cTBNetTCPServer(nullptr, 0, QHostAddress(QHostAddress::LocalHost));
        mServer->moveToThread(&mServerThread);
        // The seek address below names no port, so the chosen one is handed to the network object
        // before the seek starts.
        mNetwork->SetTCPPort(mServer->serverPort());
        mSyscall->StartSyscall();
        {
            // The syscall thread is running by now, hence the lock. The block ends before
            // WaitFound, which needs FoundObject to be dispatched from another thread while this
            // one sleeps.
            cSyscallPollLocker lock;
            mPinger->SeekObject("127.0.0.1/Echo");
        }
        mReady = mPinger->WaitFound();
    }
    ~sTBNet()
    {
        // The server lives in mServerThread, so it is deleted there. The blocking call returns
        // once that is done and needs the thread's event loop still running, so quit comes after
        // it.
        QMetaObject::invokeMethod(mServer, [this] { delete mServer; }, Qt::BlockingQueuedConnection);
        mServerThread.quit();
        // A QThread must have finished before it is destroyed, and mServerThread is a member of
        // this struct.
        mServerThread.wait();
        delete mSyscall;
        mNetwork->UninitialiseLostComms();
        cNetworkConnection::DeleteInstance();
        {
            cSyscallPollLocker lock;
            delete mPinger;
            delete mEcho;
        }
        UninitialiseSyscall();
        // mLogger is a member and dies right after this body, so the global pointer to it is
        // cleared last.
        cEventLogger::SetInstance(nullptr);
    }
    cQuietLogger mLogger;
    cNetworkConnection* mNetwork = nullptr;
    cSyscallThread* mSyscall = nullptr;
    cEchoObject* mEcho = nullptr;
    cPinger* mPinger = nullptr;
    QThread mServerThread;
    cTBNetTCPServer* mServer = nullptr;
    bool mReady = false;
};

sTBNet* gTBNet = nullptr;
// The library may run a case several times while it looks for an iteration count; each run
// overwrites its entries, so main prints the last one.
std::map<std::string, double> gResults;

double Percentile(std::vector<double>& samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[size_t(p * double(samples.size() - 1))];
}

void BM_TBNet_Window(benchmark::State& state)
{
    if (!gTBNet->mReady) {
        state.SkipWithError("the echo was not found over loopback");
        return;
    }
    cPinger* p = gTBNet->mPinger;
    // The pinger outlives a single run, so counting continues from its total instead of from 0.
    long sent = p->Received();
    long frames = 0;
    const auto start = tClock::now();
    for (auto _ : state) {
        // Keep WINDOW outstanding; one batch of WINDOW per iteration.
        for (int i = 0; i < WINDOW; ++i) {
            // Blocks until at most 63 messages are unanswered, so the send makes 64 at most.
            // Starting from 0, the first 64 sends pass at once; with sent = 64 it waits for
            // received >= 1.
            p->WaitReceived(sent + 1 - WINDOW);
            p->Send(UWORD(i));
            ++sent;
        }
        frames += WINDOW;
    }
    // Collects the outstanding echoes inside the timed span, and leaves none behind to be
    // miscounted by the next run, which starts from Received().
    p->WaitReceived(sent);
    const double seconds = std::chrono::duration<double>(tClock::now() - start).count();
    state.SetItemsProcessed(frames);
    gResults["tbnet_fps"] = double(frames) / seconds;
    state.counters["frames_per_s"] = gResults["tbnet_fps"];
}

void BM_Raw_Window(benchmark::State& state)
{
    cRawEcho echo;
    long frames = 0;
    // One batch is put in flight before the clock starts, so each iteration can begin by reading.
    // The Receive after the loop takes back the batch sent by the last iteration.
    echo.Send(WINDOW);
    const auto start = tClock::now();
    for (auto _ : state) {
        echo.Receive(WINDOW);
        echo.Send(WINDOW);
        frames += WINDOW;
    }
    echo.Receive(WINDOW);
    const double seconds = std::chrono::duration<double>(tClock::now() - start).count();
    state.SetItemsProcessed(frames);
    gResults["raw_fps"] = double(frames) / seconds;
    state.counters["frames_per_s"] = gResults["raw_fps"];
}

void BM_TBNet_RoundTrip(benchmark::State& state)
{
    if (!gTBNet->mReady) {
        state.SkipWithError("the echo was not found over loopback");
        return;
    }
    cPinger* p = gTBNet->mPinger;
    long expected = p->Received();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = tClock::now();
        p->Send(1);
        // With one message outstanding, the next total can only be reached by the echo of the
        // message just sent.
        p->WaitReceived(++expected);
        samples.push_back(std::chrono::duration<double, std::micro>(tClock::now() - t0).count());
    }
    gResults["tbnet_p50"] = Percentile(samples, 0.50);
    gResults["tbnet_p99"] = Percentile(samples, 0.99);
    state.counters["p50_us"] = gResults["tbnet_p50"];
    state.counters["p99_us"] = gResults["tbnet_p99"];
}

void BM_Raw_RoundTrip(benchmark::State& state)
{
    cRawEcho echo;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = tClock::now();
        echo.Send(1);
        echo.Receive(1);
        samples.push_back(std::chrono::duration<double, std::micro>(tClock::now() - t0).count());
    }
    gResults["raw_p50"] = Percentile(samples, 0.50);
    gResults["raw_p99"] = Percentile(samples, 0.99);
    state.counters["p50_us"] = gResults["raw_p50"];
    state.counters["p99_us"] = gResults["raw_p99"];
}

// Wall time is used because the benchmark thread spends much of its time blocked while other
// threads do the work; its own CPU time would understate the cost.
BENCHMARK(BM_TBNet_Window)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Raw_Window)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TBNet_RoundTrip)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Raw_RoundTrip)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Queued signals can carry only argument types known to Qt's meta-type system, so these are
    // registered before sTBNet starts its threads.
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<UBYTE>("UBYTE");
    benchmark::Initialize(&argc, argv);
    gTBNet = new sTBNet;
    benchmark::RunSpecifiedBenchmarks();
    delete gTBNet;
    // A skipped case leaves no entry, and gResults[] then yields 0; the check prints a ratio of 0
    // instead of dividing by it.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    printf("\nNote: 2-byte parameter messages (14-byte frames) over loopback TCP.\n"
           "  sustained, %d outstanding: TBNet %.0f frames/s, raw echo %.0f frames/s, TBNet/raw %.3f\n"
           "  round trip p50: TBNet %.1f us, raw %.1f us, TBNet/raw %.2f\n"
           "  round trip p99: TBNet %.1f us, raw %.1f us, TBNet/raw %.2f\n",
           WINDOW, gResults["tbnet_fps"], gResults["raw_fps"],
           ratio(gResults["tbnet_fps"], gResults["raw_fps"]), gResults["tbnet_p50"],
           gResults["raw_p50"], ratio(gResults["tbnet_p50"], gResults["raw_p50"]),
           gResults["tbnet_p99"], gResults["raw_p99"], ratio(gResults["tbnet_p99"], gResults["raw_p99"]));
    return 0;
}
