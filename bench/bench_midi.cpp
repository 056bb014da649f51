// MIDI over TCP into the in-process unit, plain mode, on the real runtime
// (syscall thread, 20 ms action tick):
//
// - MIDIIntoUnit: one client streams 7-byte NRPN gain entries (B0 63 in 62
//   17 06 vv, running status) for the 64 inputs; a second client receives
//   what the map relays, which tells when the map has walked the last
//   entry. Counters: entries_per_s (entries taken by the map),
//   messages_per_s (channel messages, 3 per entry), mixer_updates_per_s
//   (informs of "Mixer" 0x7000-0x703F seen by a subscriber), and the
//   ceiling the drain gives (1024 bytes per 20 ms tick per connection:
//   drain_limit_entries_per_s).
// - RawLoopback: the baseline, the same bytes into a bare QTcpServer on its
//   own thread that reads and discards; entries_per_s, and ratio
//   (unit / raw) in MIDIIntoUnit once both ran.
// - SendToInform: one entry at a time, the time from the write to the
//   mixer's inform; p50_ms and p90_ms.

#include "Syscall.h"
#include "cActionTickDriver.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cNetObject.h"
#include "cRegistryRouter.h"
#include "cSyscallThread.h"
#include "cSystemBuilder.h"
#include "midi/cMIDIManager.h"
#include "midi/cTCPMidiServerThread.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using tClock = std::chrono::steady_clock;

constexpr int ENTRIES = 20000;
constexpr int ENTRY_BYTES = 7;
constexpr int RELAYED_ENTRY_BYTES = 9; // the relay writes every status byte
constexpr double DRAIN_LIMIT_ENTRIES_PER_S = 1024.0 / 0.020 / ENTRY_BYTES;

double gRawEntriesPerSecond = 0;

// Counts the mixer's gain informs (input gains 0x7000 + input, linked to
// our 0x1000 + input) and keeps the time of the last.
class cMixerWatcher : public cNetObject
{
public:
    cMixerWatcher() : cNetObject("Bench Mixer Watcher", 64, false, false) {}
    ~cMixerWatcher() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod >= PARAMETER_BASE && message.mMethod < PARAMETER_BASE + 64) {
            mLast.store(tClock::now().time_since_epoch().count());
            ++mInforms;
            return;
        }
        cNetObject::EntrypointMessage(message);
    }
    std::atomic<long> mInforms{0};
    std::atomic<tClock::rep> mLast{0};
};

// Trace lines go to standard output while the unit runs.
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

template <typename F> bool Pump(F done, int timeoutMs = 120000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The in-process unit on the real runtime, plain MIDI on a free port.
class cUnit
{
public:
    cUnit()
    {
        cFileLocations::SetUnitDataRoot(mData.path());
        cKVBox::SetTCPMIDIPorts(0, 0);
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, true);
        mSyscallThread = new cSyscallThread;
        mTickDriver = new cActionTickDriver(nullptr);
        mTickDriver->StartTimer();
        {
            cSyscallPollLocker lock;
            mBox = new cKVBox(nullptr);
            mWatcher = new cMixerWatcher;
        }
        mSyscallThread->StartSyscall();
        SyscallSetStartTicks(true);
        for (UWORD input = 0; input < 64; ++input) {
            sParameterLinkingCommand command;
            command.SetSourcePath("Mixer");
            command.SetDestinationPath("Bench Mixer Watcher");
            command.mSourceParameter = UWORD(0x7000 + input);
            command.mDestinationParameter = UWORD(PARAMETER_BASE + input);
            gSystemBuilder->AddLinkCommandToList(command, false);
        }
        Pump([] { return !gSystemBuilder->IsBusy(); });
        mPort = mBox->GetTCPMIDIServerThread()->WaitForListening(60000);
    }
    ~cUnit()
    {
        SyscallSetStartTicks(false);
        delete mTickDriver;
        {
            cSyscallPollLocker lock;
            delete mWatcher;
            delete mBox;
        }
        delete mSyscallThread;
        UninitialiseSyscall();
    }

    // Two connected clients (the first two slots: an earlier pair's slots
    // are reclaimed) whose managers are linked to the map.
    bool Connect(QTcpSocket& a, QTcpSocket& b)
    {
        a.connectToHost(QHostAddress::LocalHost, mPort);
        if (!Pump([&] { return a.state() == QAbstractSocket::ConnectedState && Linked("TCP MIDI Manager 01"); }))
            return false;
        b.connectToHost(QHostAddress::LocalHost, mPort);
        return Pump([&] { return b.state() == QAbstractSocket::ConnectedState && Linked("TCP MIDI Manager 02"); });
    }
    static bool Linked(const char* name)
    {
        cSyscallPollLocker lock;
        auto* manager = dynamic_cast<cMIDIManager*>(gRegistryRouter->FindObjectByName(name));
        return manager && !manager->IsDisabled() && manager->GetNumberOfInformListItems(PARAMETER_BASE) > 0;
    }

    QTemporaryDir mData;
    cSyscallThread* mSyscallThread = nullptr;
    cActionTickDriver* mTickDriver = nullptr;
    cKVBox* mBox = nullptr;
    cMixerWatcher* mWatcher = nullptr;
    quint16 mPort = 0;
};

// Made on first use, removed before the application object goes.
std::unique_ptr<cUnit> gUnit;

cUnit& Unit()
{
    if (!gUnit)
        gUnit.reset(new cUnit);
    return *gUnit;
}

QByteArray Entry(int input, int value)
{
    const char bytes[ENTRY_BYTES] = {char(0xB0), 0x63, char(input & 0x3F), 0x62, 0x17, 0x06, char(value & 0x7F)};
    return QByteArray(bytes, ENTRY_BYTES);
}

// The entries for the 64 inputs in turn, the values moving on with every
// round through the inputs.
QByteArray Stream(int entries, int round)
{
    QByteArray stream;
    stream.reserve(entries * ENTRY_BYTES);
    for (int i = 0; i < entries; ++i)
        stream += Entry(i % 64, (i / 64 + round) % 128);
    return stream;
}

void BM_MIDIIntoUnit(benchmark::State& state)
{
    cQuietStdout quiet;
    cUnit& unit = Unit();
    QTcpSocket a;
    QTcpSocket b;
    if (!unit.Connect(a, b)) {
        state.SkipWithError("clients not linked");
        return;
    }
    long received = 0;
    QObject::connect(&b, &QIODevice::readyRead, [&] { received += b.readAll().size(); });
    long informs = 0;
    double seconds = 0;
    int round = 0;
    for (auto _ : state) {
        const QByteArray stream = Stream(ENTRIES, round++);
        received = 0;
        const long informsBefore = unit.mWatcher->mInforms.load();
        const tClock::time_point start = tClock::now();
        a.write(stream);
        if (!Pump([&] { return received >= long(ENTRIES) * RELAYED_ENTRY_BYTES; })) {
            state.SkipWithError("relay incomplete");
            return;
        }
        const double took = std::chrono::duration<double>(tClock::now() - start).count();
        state.SetIterationTime(took);
        seconds += took;
        // The mixer informs on the map's tick after the last entry.
        Pump([] { return false; }, 100);
        informs += unit.mWatcher->mInforms.load() - informsBefore;
    }
    const double entriesPerSecond = double(ENTRIES) * double(state.iterations()) / seconds;
    state.counters["entries_per_s"] = entriesPerSecond;
    state.counters["messages_per_s"] = 3 * entriesPerSecond;
    state.counters["mixer_updates_per_s"] = double(informs) / seconds;
    state.counters["drain_limit_entries_per_s"] = DRAIN_LIMIT_ENTRIES_PER_S;
    if (gRawEntriesPerSecond > 0)
        state.counters["ratio_to_raw"] = entriesPerSecond / gRawEntriesPerSecond;
    a.disconnectFromHost();
    b.disconnectFromHost();
    Pump([&] { return a.state() == QAbstractSocket::UnconnectedState; });
}

// Reads and discards on its own thread.
class cDiscardServer : public QObject
{
public:
    std::atomic<long> mBytes{0};
    quint16 mPort = 0;
    void Start(QThread& thread)
    {
        moveToThread(&thread);
        QMetaObject::invokeMethod(
            this,
            [this] {
                mServer = new QTcpServer(this);
                connect(mServer, &QTcpServer::newConnection, this, [this] {
                    while (QTcpSocket* socket = mServer->nextPendingConnection())
                        connect(socket, &QIODevice::readyRead, this,
                                [this, socket] { mBytes += socket->readAll().size(); });
                });
                mServer->listen(QHostAddress::LocalHost, 0);
                mPort = mServer->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }

private:
    QTcpServer* mServer = nullptr;
};

void BM_RawLoopback(benchmark::State& state)
{
    QThread thread;
    thread.start();
    auto* server = new cDiscardServer;
    server->Start(thread);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server->mPort);
    Pump([&] { return client.state() == QAbstractSocket::ConnectedState; });
    double seconds = 0;
    int round = 0;
    for (auto _ : state) {
        const QByteArray stream = Stream(ENTRIES, round++);
        const long target = server->mBytes.load() + stream.size();
        const tClock::time_point start = tClock::now();
        client.write(stream);
        Pump([&] { return server->mBytes.load() >= target; });
        const double took = std::chrono::duration<double>(tClock::now() - start).count();
        state.SetIterationTime(took);
        seconds += took;
    }
    gRawEntriesPerSecond = double(ENTRIES) * double(state.iterations()) / seconds;
    state.counters["entries_per_s"] = gRawEntriesPerSecond;
    client.disconnectFromHost();
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

void BM_SendToInform(benchmark::State& state)
{
    cQuietStdout quiet;
    cUnit& unit = Unit();
    QTcpSocket a;
    QTcpSocket b;
    if (!unit.Connect(a, b)) {
        state.SkipWithError("clients not linked");
        return;
    }
    std::vector<double> latencies;
    int value = 0;
    for (auto _ : state) {
        const long before = unit.mWatcher->mInforms.load();
        value = (value + 37) % 128;
        const tClock::time_point start = tClock::now();
        a.write(Entry(5, value));
        a.flush();
        if (!Pump([&] { return unit.mWatcher->mInforms.load() > before; }, 10000)) {
            state.SkipWithError("no inform");
            return;
        }
        const tClock::time_point informed{tClock::duration(unit.mWatcher->mLast.load())};
        const double took = std::chrono::duration<double>(informed - start).count();
        state.SetIterationTime(took);
        latencies.push_back(took * 1000.0);
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["p50_ms"] = latencies[latencies.size() / 2];
        state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
    }
    a.disconnectFromHost();
    b.disconnectFromHost();
    Pump([&] { return a.state() == QAbstractSocket::UnconnectedState; });
}

BENCHMARK(BM_RawLoopback)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MIDIIntoUnit)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendToInform)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    gUnit.reset();
    benchmark::Shutdown();
    return 0;
}
