// Channel copy and the preset library against the in-process unit, each
// beside the same method-10 messages sent straight to handles known
// beforehand (the floor: what the unit costs without look-ups and queue):
//   CopyPEQToAllInputs / DirectPEQToAllInputs   input 1's PEQ blob to the
//       63 other inputs, until the last target has taken it;
//   RecallZoneEntryOntoPair / DirectZoneEntryOntoPair   a zone entry's eight
//       blobs onto zones 1 and 2 (a stereo pair).
// The end of a run is a status round trip to the last target, which the
// unit answers only after every message sent before it.
//
//   HOME=$(mktemp -d) QT_QPA_PLATFORM=offscreen build/bench/bench_copy_library
#include "Syscall.h"
#include "cNetObject.h"
#include "cRegistryRouter.h"
#include "editors/cCopyResetBackend.h"
#include "editors/cLibraryManager.h"
#include "routing/cZoneChannelBackend.h"
#include "shell/cSystemManager.h"
#include "shell/cSystemStartup.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

namespace {
// Times the application's own copy and recall paths, then the bare messages for comparison, all in
// one process. main starts the application, waits for the offline connection, sets the channel
// layout and only then creates gClient and runs the benchmarks, which reach the backends through
// gStartup. Name look-ups and first reads happen before each timed loop. Waiting goes through
// SpinUntil, which turns the Qt event loop itself because nothing here calls exec().
cSystemStartup* gStartup = nullptr;

// Asks done() before the first round of events, so a condition that already holds returns at once.
// Gives false once more than boundMs has passed, one minute by default; the 1 ms limit per round
// keeps it polling without sleep.
template <typename tDone>
bool SpinUntil(tDone done, int boundMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Sends blobs and status requests; counts status replies.
class cBenchClient : public cNetObject
{
public:
    cBenchClient() : cNetObject("Copy Library Bench Client", 0, false, false) {}
    ~cBenchClient() override
    {
        cSyscallPollLocker lock;
        Unregister();
    }
    void EntrypointMessage(cTBNetMessage& message) override
    {
        if (message.mMethod == M_REPLY_OK) {
            // The payload is copied before the counter goes up, so whoever sees the new count
            // finds the matching bytes in mLast. Replies are not matched to requests, so only one
            // status may be outstanding at a time.
            mLast = QByteArray(reinterpret_cast<const char*>(message.GetDataBuffer()), message.GetLength());
            ++mReplies;
            return;
        }
        cNetObject::EntrypointMessage(message);
    }
    static UWORD Handle(const QString& name)
    {
        cSyscallPollLocker lock;
        cNetObject* object = gRegistryRouter->FindObjectByName(name.toLatin1().constData());
        return object ? object->GetHandle() : INVALID_HANDLE;
    }
    void Send(UWORD handle, UWORD method, const QByteArray& payload)
    {
        cTBNetMessage message(UWORD(payload.size()));
        for (int i = 0; i < payload.size(); ++i)
            message.SetDataBufferUBYTE(UBYTE(payload.at(i)), i);
        message.mConnectionId = LOCAL_CONNECTION;
        message.mDestination = handle;
        message.mSource = GetHandle();
        message.mMethod = method;
        SyscallSendMessage(message);
    }
    // A status of the object, after everything sent to it before.
    QByteArray Status(UWORD handle)
    {
        // Taken before sending: a reply that arrived before a later reading would already be in
        // the count, and the wait would run to its time limit.
        const int before = mReplies;
        Send(handle, M_ALL_GET_CURRENT_STORE, QByteArray());
        SpinUntil([&] { return mReplies > before; });
        return mLast;
    }
    std::atomic<int> mReplies{0};
    QByteArray mLast;
};

cBenchClient* gClient = nullptr;

// Turns a zero-based index into the one-based, two-digit object name: 0 gives channel 01, 63 gives
// channel 64.
QString InputPEQ(int input)
{
    return QString::asprintf("Parametric EQ, Input Channel %02d", input + 1);
}

// State 0 alone is not enough, since actions may still be waiting in the queue.
bool Idle(cCopyResetBackend* backend)
{
    return backend->State() == 0 && backend->QueuedActions() == 0;
}

void BM_CopyPEQToAllInputs(benchmark::State& state)
{
    cCopyResetBackend* backend = gStartup->Manager()->copyResetBackend();
    // A flat list of pairs, channel index then 0: 1, 0, 2, 0 up to 63, 0, so 126 numbers for 63
    // targets. Index 0 is left out because it is the source.
    QList<int> items;
    for (int i = 1; i < 64; ++i)
        items << i << 0;
    const UWORD last = cBenchClient::Handle(InputPEQ(63));
    for (auto _ : state) {
        backend->gridItemsChosen(cCopyResetBackend::GridType(0, -1, -1, cCopyResetBackend::CHANNEL_COPY_PEQ), items);
        if (!SpinUntil([backend] { return Idle(backend); })) {
            state.SkipWithError("copy did not finish");
            return;
        }
        gClient->Status(last);
    }
}

void BM_DirectPEQToAllInputs(benchmark::State& state)
{
    const QByteArray blob = gClient->Status(cBenchClient::Handle(InputPEQ(0)));
    std::vector<UWORD> handles;
    for (int i = 1; i < 64; ++i)
        handles.push_back(cBenchClient::Handle(InputPEQ(i)));
    for (auto _ : state) {
        {
            // One lock spans all 63 sends, and the inner scope gives it up before Status starts
            // waiting for the reply.
            cSyscallPollLocker lock;
            for (UWORD handle : handles)
                gClient->Send(handle, M_ALL_SET_CURRENT_STORE, blob);
        }
        gClient->Status(handles.back());
    }
}

void BM_RecallZoneEntryOntoPair(benchmark::State& state)
{
    cLibraryManager* library = gStartup->Manager()->libraryManager();
    // Stored once, outside the timing, and waited for, because each recall below asks for this
    // entry by name.
    library->storeLibraryEntry(-1, 0, -1, nLibraryEntryType::LIBRARY_ENTRY_ZONE, QStringLiteral("Bench"));
    if (!SpinUntil([library] { return library->State() == 0; })) {
        state.SkipWithError("store did not finish");
        return;
    }
    const UWORD last = cBenchClient::Handle(QStringLiteral("Ambient Noise Compensator 02"));
    for (auto _ : state) {
        library->recallLibraryEntry(-1, 0, -1, nLibraryEntryType::LIBRARY_ENTRY_ZONE, QStringLiteral("Bench"), true);
        if (!SpinUntil([library] { return library->State() == 0; })) {
            state.SkipWithError("recall did not finish");
            return;
        }
        gClient->Status(last);
    }
}

void BM_DirectZoneEntryOntoPair(benchmark::State& state)
{
    std::vector<std::pair<UWORD, QByteArray>> sends;
    for (int zone : {0, 1}) {
        std::vector<int> seen;
        // Only the first object of each id is kept, so ids 3, 3, 5 would give two sends. seen
        // starts empty for each zone, so the second zone gets its own messages.
        for (const auto& object : nLibraryFile::EntryObjects(nLibraryEntryType::LIBRARY_ENTRY_ZONE, zone, 0)) {
            if (std::find(seen.begin(), seen.end(), object.first) != seen.end())
                continue;
            seen.push_back(object.first);
            const UWORD handle = cBenchClient::Handle(object.second);
            sends.emplace_back(handle, gClient->Status(handle));
        }
    }
    for (auto _ : state) {
        {
            cSyscallPollLocker lock;
            for (const auto& send : sends)
                gClient->Send(send.first, M_ALL_SET_CURRENT_STORE, send.second);
        }
        gClient->Status(sends.back().first);
    }
}

BENCHMARK(BM_CopyPEQToAllInputs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPEQToAllInputs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecallZoneEntryOntoPair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectZoneEntryOntoPair)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The final 0 lets a value already in the environment win. Both are set before QGuiApplication
    // is constructed, because it picks its platform plugin then.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    // Declared outside the block below so that it outlives the QGuiApplication; PrepareApplication
    // runs before that object exists, Start and Shutdown while it does.
    cSystemStartup startup;
    gStartup = &startup;
    startup.PrepareApplication();
    {
        QGuiApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        startup.Start();
        cSystemManager* manager = startup.Manager();
        manager->runOffline();
        if (SpinUntil([manager] { return manager->connectedToUnit() && !manager->isBusy(); })) {
            // All inputs mono; zones 1/2 a stereo pair.
            QList<bool> inputs;
            QList<bool> zones;
            QList<int> ways;
            // 32 flags cover 64 channels in pairs; only pair 0, zones 1 and 2, is set to stereo.
            for (int k = 0; k < 32; ++k) {
                inputs << false;
                zones << (k == 0);
            }
            for (int z = 0; z < 64; ++z)
                ways << 0;
            manager->setInputsStereoConfig(inputs);
            manager->setZonesConfig(8, zones, ways);
            // The layout counts as applied once zone 1 reports itself as the left side; its
            // backend pointer is tested first because it may be null.
            SpinUntil([manager] {
                return !manager->isBusy() && manager->zoneChannelBackend(0)
                    && manager->zoneChannelBackend(0)->IsStereoLHS();
            });
            {
                cSyscallPollLocker lock;
                gClient = new cBenchClient();
            }
            benchmark::RunSpecifiedBenchmarks();
            delete gClient;
            manager->disconnectFromUnit();
            SpinUntil([manager] { return !manager->connectedToUnit(); });
        }
        benchmark::Shutdown();
        // Objects given to deleteLater are normally freed by a running event loop; without exec()
        // they are flushed by hand while the application still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        startup.Shutdown();
    }
    return 0;
}
