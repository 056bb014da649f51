// Fan-out of a served unit: 20 TBNet clients over loopback TCP, each
// subscribed to the same 8 "Mixer" parameters (input levels 1-8), each
// writing 10,000 values as fast as it can. Every write is informed to the 19
// other subscribers of its parameter (never back to its writer): 200,000
// writes, 3,800,000 informs of 14 bytes each.
//
// The unit side is this process: the real "Mixer" behind the TCP server,
// the connection threads and the syscall thread. The clients are plain
// sockets speaking the framing (a writer and a reader thread each), so that
// the same client code drives the baseline: a raw TCP server with a reader
// thread per socket that, for each write frame, sends one 14-byte frame to
// each of the other 19 sockets, and answers each subscription with one frame
// as the unit does. What one read() brought in goes out in one write() per
// socket (a mutex per socket), as a plain server would batch it.
//
// Reports the time until every client read all it is owed, writes/s and
// informs/s for both, and TBNet/raw as "ratio".
//
// No wait of this program is unbounded. A phase that makes no progress for
// STALL (no frame written, none read) ends the run with an error naming the
// side that stalled and what each client wrote and read so far; threads are
// then released by shutting their sockets down, and a thread that still does
// not end, or a unit that does not shut down, aborts the program with a
// message instead of hanging it.

#include "ParameterEncodings.h"
#include "Syscall.h"
#include "audio/cFPGAMixProc.h"
#include "audio/cFPGAMixer.h"
#include "audio/cMixer.h"
#include "audio/cMixerDriver.h"
#include "audio/cUSBManager.h"
#include "cEventLogger.h"
#include "cMixerConfiguration.h"
#include "cNetworkConnection.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cSyscallThread.h"
#include "cTBNetTCPServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <poll.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int CLIENTS = 20;
constexpr int PARAMETERS = 8;
constexpr int WRITES_PER_CLIENT = 10000;
constexpr UWORD FIRST_PARAMETER = 0x7000; // "Mixer" input level 1
constexpr UWORD CLIENT_HANDLE = 1;
constexpr long INFORMS_PER_CLIENT = long(CLIENTS - 1) * WRITES_PER_CLIENT;
using tClock = std::chrono::steady_clock;
// A phase without any progress for this long has stalled; no phase may last
// longer than LIMIT even while it progresses.
constexpr auto STALL = std::chrono::seconds(30);
constexpr auto LIMIT = std::chrono::seconds(600);

class cQuietLogger : public cEventLogger
{
public:
    void EventLoggerReportEvent(const char*) override {}
    void EventLoggerReportNotification(const char*) override {}
    void EventLoggerReportErrorEvent(const char*) override {}
    void EventLoggerReportHistory(const char*) override {}
};

void PutWord(std::vector<UBYTE>& out, UWORD value)
{
    out.push_back(UBYTE(value >> 8));
    out.push_back(UBYTE(value));
}

std::vector<UBYTE> Frame(UWORD destination, UWORD source, UWORD method, const std::vector<UBYTE>& data)
{
    std::vector<UBYTE> out;
    out.push_back(0xF0);
    PutWord(out, 0);
    PutWord(out, destination);
    PutWord(out, source);
    PutWord(out, method);
    PutWord(out, UWORD(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0xF7);
    return out;
}

bool WriteAll(int fd, const UBYTE* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Aborts the program with a message when it is not destroyed within STALL:
// guards the waits that have no other way out (a join after its thread's
// sockets were shut down, the unit's teardown).
class cWatchdog
{
public:
    explicit cWatchdog(std::string what)
        : mWhat(std::move(what))
        , mThread([this] {
            std::unique_lock<std::mutex> lock(mMutex);
            if (!mDone.wait_for(lock, STALL, [this] { return mDisarmed; })) {
                fprintf(stderr, "bench_tbnet_fanout: %s stalled; aborting\n", mWhat.c_str());
                fflush(stderr);
                std::abort();
            }
        })
    {
    }
    ~cWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mDisarmed = true;
        }
        mDone.notify_all();
        mThread.join();
    }

private:
    std::string mWhat;
    std::mutex mMutex;
    std::condition_variable mDone;
    bool mDisarmed = false;
    std::thread mThread;
};

// Polls until done() holds. Returns false when progress() (a running count)
// stood still for STALL or the wait passed LIMIT, or when failed() holds.
bool WaitWithProgress(const std::function<bool()>& done, const std::function<long()>& progress,
                      const std::function<bool()>& failed)
{
    const auto start = tClock::now();
    auto lastChange = start;
    long last = progress();
    while (!done()) {
        if (failed())
            return false;
        const auto now = tClock::now();
        const long current = progress();
        if (current != last) {
            last = current;
            lastChange = now;
        } else if (now - lastChange > STALL) {
            return false;
        }
        if (now - start > LIMIT)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Joins threads that count themselves out in ended once their sockets are
// shut down; aborts with a message rather than waiting for ever.
void JoinAll(std::vector<std::thread>& threads, const std::atomic<int>& ended, const char* what)
{
    {
        cWatchdog watchdog(what);
        while (ended.load() < int(threads.size()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& t : threads)
        t.join();
    threads.clear();
}

// Counts whole message frames in a byte stream (utility frames skipped).
class cFrameCounter
{
public:
    long Feed(const UBYTE* data, size_t count)
    {
        long frames = 0;
        for (size_t k = 0; k < count; ++k) {
            const UBYTE b = data[k];
            if (mLeft == 0 && mState == 0) {
                if (b == 0xF0) {
                    mState = 1;
                    mHeader = 0;
                } else if (b == 0xE0) {
                    mState = 2;
                    mHeader = 0;
                }
                continue;
            }
            if (mLeft > 0) {
                if (--mLeft == 0) {
                    frames += mState == 1 ? 1 : 0;
                    mState = 0;
                }
                continue;
            }
            // Header bytes: 10 for a message (length last), 2 for a utility.
            ++mHeader;
            if (mState == 1 && mHeader == 9)
                mLength = UWORD(b << 8);
            else if (mState == 1 && mHeader == 10)
                mLeft = long(UWORD(mLength | b)) + 1;
            else if (mState == 2 && mHeader == 1)
                mLength = UWORD(b << 8);
            else if (mState == 2 && mHeader == 2)
                mLeft = long(UWORD(mLength | b)) + 1;
        }
        return frames;
    }

private:
    int mState = 0;
    int mHeader = 0;
    UWORD mLength = 0;
    long mLeft = 0;
};

int Connect(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What one run of the clients came to: the seconds from the start of the
// writes until every client read all its informs, or an error that names
// the phase and side that stalled and what each client wrote and read.
struct sOutcome {
    double mSeconds = -1;
    std::string mError;
};

// Runs the 20 clients against a server on port whose "Mixer" has handle
// mixer.
sOutcome RunClients(quint16 port, UWORD mixer)
{
    sOutcome outcome;
    int fds[CLIENTS];
    for (int c = 0; c < CLIENTS; ++c) {
        fds[c] = Connect(port);
        if (fds[c] < 0) {
            // The sockets already open are closed, so the server sees them end.
            for (int k = 0; k < c; ++k)
                ::close(fds[k]);
            outcome.mError = "client " + std::to_string(c) + " could not connect";
            return outcome;
        }
    }
    std::atomic<long> received[CLIENTS];
    std::atomic<long> written[CLIENTS];
    std::atomic<bool> closed[CLIENTS];
    for (int c = 0; c < CLIENTS; ++c) {
        received[c] = 0;
        written[c] = 0;
        closed[c] = false;
    }
    std::atomic<bool> failed{false};
    std::atomic<int> readersEnded{0};
    std::vector<std::thread> readers;
    for (int c = 0; c < CLIENTS; ++c) {
        readers.emplace_back([&, c] {
            cFrameCounter counter;
            UBYTE buffer[65536];
            for (;;) {
                const ssize_t n = ::read(fds[c], buffer, sizeof buffer);
                if (n <= 0)
                    break;
                received[c].fetch_add(counter.Feed(buffer, size_t(n)), std::memory_order_release);
            }
            closed[c] = true;
            ++readersEnded;
        });
    }
    auto totalReceived = [&] {
        long sum = 0;
        for (auto& r : received)
            sum += r.load(std::memory_order_acquire);
        return sum;
    };
    auto totalWritten = [&] {
        long sum = 0;
        for (auto& w : written)
            sum += w.load(std::memory_order_acquire);
        return sum;
    };
    auto allReceived = [&](long each) {
        for (auto& r : received)
            if (r.load(std::memory_order_acquire) < each)
                return false;
        return true;
    };
    // A server that closed a client's socket will not deliver the rest.
    auto anyClosed = [&] {
        for (auto& k : closed)
            if (k.load())
                return true;
        return failed.load();
    };
    auto fail = [&](const std::string& what, long owed) {
        outcome.mError = what + " (per client: written/" + std::to_string(WRITES_PER_CLIENT) + " read/" +
                         std::to_string(owed) + "):";
        for (int c = 0; c < CLIENTS; ++c)
            outcome.mError += " " + std::to_string(c) + "=" + std::to_string(written[c].load()) + "/" +
                              std::to_string(received[c].load()) + (closed[c].load() ? "(closed)" : "");
        fprintf(stderr, "bench_tbnet_fanout: %s\n", outcome.mError.c_str());
    };

    // Subscriptions: each is answered with the current value.
    for (int c = 0; c < CLIENTS && !failed; ++c) {
        for (int p = 0; p < PARAMETERS; ++p) {
            std::vector<UBYTE> link;
            PutWord(link, 0);
            PutWord(link, CLIENT_HANDLE);
            PutWord(link, UWORD(FIRST_PARAMETER + p));
            PutWord(link, UWORD(FIRST_PARAMETER + p));
            link.push_back(0);
            link.push_back(0);
            const auto frame = Frame(mixer, CLIENT_HANDLE, M_OBJECT_ADD_TO_INFORM_LIST, link);
            if (!WriteAll(fds[c], frame.data(), frame.size())) {
                failed = true;
                break;
            }
        }
    }
    if (failed) {
        fail("the server refused the subscriptions", PARAMETERS);
    } else if (!WaitWithProgress([&] { return allReceived(PARAMETERS); }, totalReceived, anyClosed)) {
        fail("the server stalled answering the subscriptions", PARAMETERS);
    } else {
        std::atomic<int> ready{0};
        std::atomic<int> writersEnded{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> writers;
        for (int c = 0; c < CLIENTS; ++c) {
            writers.emplace_back([&, c] {
                ++ready;
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                for (int w = 0; w < WRITES_PER_CLIENT; ++w) {
                    // Distinct values, 0 dB down to about -1 dB.
                    const UWORD value = UWORD(0x8000 - ((w + c) & 0xFF));
                    const auto frame = Frame(mixer, CLIENT_HANDLE, UWORD(FIRST_PARAMETER + w % PARAMETERS),
                                             {UBYTE(value >> 8), UBYTE(value)});
                    if (!WriteAll(fds[c], frame.data(), frame.size())) {
                        failed = true;
                        break;
                    }
                    written[c].fetch_add(1, std::memory_order_release);
                }
                ++writersEnded;
            });
        }
        // Threads that were created run: the start line is crossed at once.
        {
            cWatchdog watchdog("starting the writer threads");
            while (ready.load() < CLIENTS)
                std::this_thread::yield();
        }
        const auto start = tClock::now();
        go = true;
        // A writer blocks while the server does not read: no write and no
        // read for STALL means the server stopped taking in frames.
        const bool wrote = WaitWithProgress([&] { return writersEnded.load() == CLIENTS; },
                                            [&] { return totalWritten() + totalReceived(); }, anyClosed);
        const long owed = PARAMETERS + INFORMS_PER_CLIENT;
        if (!wrote || failed) {
            fail(failed ? "a write failed" : "the server stopped reading the clients' writes", owed);
        } else if (!WaitWithProgress([&] { return allReceived(owed); }, totalReceived, anyClosed)) {
            fail("the server stalled delivering the informs", owed);
        } else {
            outcome.mSeconds = std::chrono::duration<double>(tClock::now() - start).count();
        }
        // Shutting the sockets down releases a writer blocked in send().
        for (int fd : fds)
            ::shutdown(fd, SHUT_RDWR);
        JoinAll(writers, writersEnded, "joining the client writers");
    }
    for (int fd : fds)
        ::shutdown(fd, SHUT_RDWR);
    JoinAll(readers, readersEnded, "joining the client readers");
    for (int fd : fds)
        ::close(fd);
    return outcome;
}

// The served unit: registry, syscall thread, the real "Mixer" and the TCP
// server on a thread of its own.
struct sUnit {
    sUnit()
    {
        cEventLogger::SetInstance(&mLogger);
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
        mNetwork = cNetworkConnection::Instance();
        mNetwork->InitialiseLostComms();
        mNetwork->SetUDPBasePort(0);
        mSyscall = new cSyscallThread;
        {
            cSyscallPollLocker lock;
            mStorage.reset(new cNonVolatileStorageManager(mDir.filePath("nv"), 1 << 20, true, true));
            *mConfiguration.mNumberOfZones = 64;
            mUSB.reset(new cUSBManager(nullptr, "Version 1.1", nullptr));
            mFDSP.reset(new cUSBDriverFDSP(mUSB.get()));
            mFPGAMixer.reset(new cFPGAMixer(mFDSP.get()));
            mMixProc.reset(new cFPGAMixProc(mFDSP.get()));
            mDriver.reset(new cMixerDriver(*mStorage, mFPGAMixer.get(), mMixProc.get(), mConfiguration));
            mMixer = mDriver->GetMixer()->GetHandle();
        }
        mServerThread.start();
        mServer = new cTBNetTCPServer(nullptr, 0, QHostAddress(QHostAddress::LocalHost));
        mServer->moveToThread(&mServerThread);
        mPort = mServer->serverPort();
        mSyscall->StartSyscall();
    }
    ~sUnit()
    {
        cWatchdog watchdog("the unit's shutdown");
        QMetaObject::invokeMethod(mServer, [this] { delete mServer; }, Qt::BlockingQueuedConnection);
        mServerThread.quit();
        mServerThread.wait();
        delete mSyscall;
        mNetwork->UninitialiseLostComms();
        cNetworkConnection::DeleteInstance();
        {
            cSyscallPollLocker lock;
            mDriver.reset();
        }
        gRegistryRouter->SyscallPoll();
        UninitialiseSyscall();
        cEventLogger::SetInstance(nullptr);
    }
    cQuietLogger mLogger;
    QTemporaryDir mDir;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    cMixerConfiguration mConfiguration;
    std::unique_ptr<cUSBManager> mUSB;
    std::unique_ptr<cUSBDriverFDSP> mFDSP;
    std::unique_ptr<cFPGAMixer> mFPGAMixer;
    std::unique_ptr<cFPGAMixProc> mMixProc;
    std::unique_ptr<cMixerDriver> mDriver;
    UWORD mMixer = INVALID_HANDLE;
    cNetworkConnection* mNetwork = nullptr;
    cSyscallThread* mSyscall = nullptr;
    QThread mServerThread;
    cTBNetTCPServer* mServer = nullptr;
    quint16 mPort = 0;
};

// The baseline server: a reader thread per accepted socket; each write
// frame goes out as one 14-byte frame to each other socket, batched per read.
// Readers start serving once all CLIENTS sockets are accepted; the acceptor
// gives up after STALL without a connection, and the destructor stops it and
// the readers whatever state the clients left them in.
class cRawFanOut
{
public:
    cRawFanOut()
    {
        mListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(mListener, CLIENTS);
        socklen_t length = sizeof address;
        ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        mAcceptor = std::thread([this] { Accept(); });
    }
    ~cRawFanOut()
    {
        {
            std::lock_guard<std::mutex> guard(mTableMutex);
            mStop = true;
        }
        mAllAccepted.notify_all();
        {
            cWatchdog watchdog("the raw server's acceptor");
            mAcceptor.join();
        }
        // Shutting the sockets down releases readers blocked in read() or send().
        for (int c = 0; c < mAccepted; ++c)
            ::shutdown(mPeers[c], SHUT_RDWR);
        JoinAll(mReaders, mReadersEnded, "joining the raw server's readers");
        for (int c = 0; c < mAccepted; ++c)
            ::close(mPeers[c]);
        ::close(mListener);
    }
    quint16 Port() const { return mPort; }

private:
    void Accept()
    {
        auto lastAccept = tClock::now();
        for (int c = 0; c < CLIENTS;) {
            {
                std::lock_guard<std::mutex> guard(mTableMutex);
                if (mStop)
                    return;
            }
            if (tClock::now() - lastAccept > STALL) {
                fprintf(stderr, "bench_tbnet_fanout: the raw server accepted %d of %d clients\n", c, CLIENTS);
                return;
            }
            pollfd listener{mListener, POLLIN, 0};
            if (::poll(&listener, 1, 100) <= 0)
                continue;
            const int fd = ::accept(mListener, nullptr, nullptr);
            if (fd < 0)
                continue;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            {
                std::lock_guard<std::mutex> guard(mTableMutex);
                mPeers[c] = fd;
                ++mAccepted;
            }
            mReaders.emplace_back([this, c, fd] {
                Serve(c, fd);
                ++mReadersEnded;
            });
            lastAccept = tClock::now();
            ++c;
        }
        mAllAccepted.notify_all();
    }
    void Send(int peer, const UBYTE* frame, size_t size)
    {
        std::lock_guard<std::mutex> guard(mSendMutex[peer]);
        WriteAll(mPeers[peer], frame, size);
    }
    void Serve(int self, int fd)
    {
        // Every socket must be known before the first write is fanned out.
        {
            std::unique_lock<std::mutex> guard(mTableMutex);
            mAllAccepted.wait(guard, [this] { return mStop || mAccepted == CLIENTS; });
            if (mAccepted != CLIENTS)
                return;
        }
        UBYTE buffer[65536];
        std::vector<UBYTE> pending;
        std::vector<UBYTE> out[CLIENTS];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            pending.insert(pending.end(), buffer, buffer + n);
            size_t at = 0;
            while (pending.size() - at >= 12) {
                const size_t length = size_t(pending[at + 9] << 8 | pending[at + 10]);
                if (pending.size() - at < 12 + length)
                    break;
                const UWORD method = UWORD(pending[at + 7] << 8 | pending[at + 8]);
                if (method == M_OBJECT_ADD_TO_INFORM_LIST) {
                    const UWORD parameter = UWORD(pending[at + 17] << 8 | pending[at + 18]);
                    const auto reply = Frame(CLIENT_HANDLE, 1, parameter, {0x80, 0x00});
                    out[self].insert(out[self].end(), reply.begin(), reply.end());
                } else {
                    const auto inform = Frame(CLIENT_HANDLE, 1, method, {pending[at + 11], pending[at + 12]});
                    for (int peer = 0; peer < CLIENTS; ++peer)
                        if (peer != self)
                            out[peer].insert(out[peer].end(), inform.begin(), inform.end());
                }
                at += 12 + length;
            }
            pending.erase(pending.begin(), pending.begin() + long(at));
            // What one read produced goes out in one write per socket.
            for (int peer = 0; peer < CLIENTS; ++peer) {
                if (!out[peer].empty())
                    Send(peer, out[peer].data(), out[peer].size());
                out[peer].clear();
            }
        }
    }

    int mListener = -1;
    quint16 mPort = 0;
    std::thread mAcceptor;
    std::mutex mTableMutex;
    std::condition_variable mAllAccepted;
    bool mStop = false;
    int mAccepted = 0;
    int mPeers[CLIENTS] = {};
    std::mutex mSendMutex[CLIENTS];
    std::vector<std::thread> mReaders;
    std::atomic<int> mReadersEnded{0};
};

std::map<std::string, double> gResults;

void Report(benchmark::State& state, const char* key, const sOutcome& outcome)
{
    const double seconds = outcome.mSeconds;
    if (seconds <= 0) {
        state.SkipWithError(outcome.mError.empty() ? "the load was not delivered" : outcome.mError.c_str());
        return;
    }
    gResults[key] = seconds;
    state.counters["seconds"] = seconds;
    state.counters["writes_per_s"] = double(CLIENTS) * WRITES_PER_CLIENT / seconds;
    state.counters["informs_per_s"] = double(CLIENTS) * INFORMS_PER_CLIENT / seconds;
}

void BM_TBNet_FanOut(benchmark::State& state)
{
    for (auto _ : state) {
        sUnit unit;
        Report(state, "tbnet", RunClients(unit.mPort, unit.mMixer));
    }
}

void BM_Raw_FanOut(benchmark::State& state)
{
    for (auto _ : state) {
        cRawFanOut server;
        Report(state, "raw", RunClients(server.Port(), 2));
    }
}

BENCHMARK(BM_TBNet_FanOut)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_FanOut)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

// The object network's singletons belong to the application's main thread.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<UBYTE>("UBYTE");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double tbnet = gResults["tbnet"];
    const double raw = gResults["raw"];
    printf("\nNote: %d clients, %d parameters each, %d writes each; %ld informs of 14 bytes.\n"
           "  TBNet: %.2f s (%.0f writes/s, %.0f informs/s)\n"
           "  raw:   %.2f s (%.0f writes/s, %.0f informs/s)\n"
           "  TBNet/raw (throughput) %.3f\n",
           CLIENTS, PARAMETERS, WRITES_PER_CLIENT, long(CLIENTS) * INFORMS_PER_CLIENT, tbnet,
           tbnet > 0 ? CLIENTS * WRITES_PER_CLIENT / tbnet : 0.0,
           tbnet > 0 ? CLIENTS * INFORMS_PER_CLIENT / tbnet : 0.0, raw,
           raw > 0 ? CLIENTS * WRITES_PER_CLIENT / raw : 0.0, raw > 0 ? CLIENTS * INFORMS_PER_CLIENT / raw : 0.0,
           tbnet > 0 ? raw / tbnet : 0.0);
    return 0;
}
