// What a waiting recall costs another peer's read of an object no preset
// holds: a `zrm-host serve` child, a peer A that makes the scene manager
// wait (an add naming "Box Identification", which never answers a status
// request, waits its bound of some seconds) and then asks, in one write, a
// store into preset 2 and its recall (its records are not known when it is
// taken) and 40 recalls alternating between two one-record presets. Peer B
// asks "Box Identification" its box type, one request at a time, first on
// the idle unit, then while A's recalls wait.
//
// BM_ReadBesideWaitingRecalls reports, in milliseconds, the median and the
// worst answer of each phase, and the ratio of the waiting phase's worst
// to the idle one's. Both phases run in the same program against the same
// child.
//
//   HOME=$(mktemp -d) build/bench/bench_recall_holds
//
// ZRM_BENCH_READS sets the reads per phase (20 by default). Every wait is
// bounded; figures are printed, never judged.

#include "RawTBNetClient.h"
#include "ServeChild.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

using tClock = std::chrono::steady_clock;

constexpr UWORD A_REQUESTER = 0x0301;
constexpr UWORD B_REQUESTER = 0x0302;
constexpr const char* IDENTIFICATION = "Box Identification";
constexpr UWORD M_GET_BOX_TYPE = 0x100;
constexpr int ANSWER_BOUND_MS = 120000;

QByteArray Scene(UWORD number)
{
    QByteArray payload;
    PutWord(payload, number);
    return payload;
}

bool AnswerTo(const sFrame& f, UWORD requester)
{
    return f.mDestination == requester && (f.mMethod == M_REPLY_OK || f.mMethod == M_REPLY_FAIL);
}

// Sends a request and waits for its answer; its method, 0 when none came.
UWORD Ask(cRawClient& client, UWORD destination, UWORD source, UWORD method, const QByteArray& data)
{
    client.Send(destination, source, method, data);
    sFrame frame;
    if (!client.Next([source](const sFrame& f) { return AnswerTo(f, source); }, frame, ANSWER_BOUND_MS))
        return 0;
    return frame.mMethod;
}

// Each read's answer time in milliseconds; a read not answered within the
// bound counts as the bound.
std::vector<double> Reads(cRawClient& b, UWORD identification, int count)
{
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const tClock::time_point start = tClock::now();
        const bool answered = Ask(b, identification, B_REQUESTER, M_GET_BOX_TYPE, QByteArray()) != 0;
        ms.push_back(answered ? std::chrono::duration<double, std::milli>(tClock::now() - start).count()
                              : double(ANSWER_BOUND_MS));
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

double Median(const std::vector<double>& sorted)
{
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
}

double Worst(const std::vector<double>& sorted)
{
    return sorted.empty() ? 0 : sorted.back();
}

void BM_ReadBesideWaitingRecalls(benchmark::State& state)
{
    const char* reads = std::getenv("ZRM_BENCH_READS");
    const int count = std::max(1, reads ? std::atoi(reads) : 20);
    for (auto _ : state) {
        QTemporaryDir data;
        sServer server(data.path());
        const quint16 port = server.Port();
        cRawClient a;
        cRawClient b;
        if (port == 0 || !a.Connect(port) || !b.Connect(port)) {
            state.SkipWithError("the served unit did not start");
            return;
        }
        const UWORD scenes = a.Find("Unit Scene Manager", A_REQUESTER);
        const UWORD identification = b.Find(IDENTIFICATION, B_REQUESTER);
        if (scenes == INVALID_HANDLE || identification == INVALID_HANDLE
            || Ask(a, scenes, A_REQUESTER, 258, Scene(2)) != M_REPLY_OK
            || Ask(a, scenes, A_REQUESTER, 256, Scene(6) + QByteArray("Output Socket Polarity") + '\0') != M_REPLY_OK
            || Ask(a, scenes, A_REQUESTER, 256, Scene(7) + QByteArray("Mixer") + '\0') != M_REPLY_OK) {
            state.SkipWithError("the presets could not be made");
            return;
        }
        const std::vector<double> idle = Reads(b, identification, count);

        a.Send(scenes, A_REQUESTER, 256, Scene(5) + QByteArray(IDENTIFICATION) + '\0');
        QByteArray frames = MessageFrame(scenes, A_REQUESTER, 258, Scene(2))
            + MessageFrame(scenes, A_REQUESTER, 0x1000, Scene(2));
        for (int i = 0; i < 40; ++i)
            frames += MessageFrame(scenes, A_REQUESTER, 0x1000, Scene(UWORD(6 + i % 2)));
        a.SendRaw(frames);
        // Answered once the recalls were taken.
        a.Find("Mixer", A_REQUESTER);
        const std::vector<double> beside = Reads(b, identification, count);
        // The add's refusal and the store's answer: the recalls have run.
        sFrame frame;
        for (int answers = 0; answers < 2; ++answers)
            if (!a.Next([](const sFrame& f) { return AnswerTo(f, A_REQUESTER); }, frame, ANSWER_BOUND_MS))
                break;
        server.Terminate();

        state.counters["idle_median_ms"] = Median(idle);
        state.counters["idle_worst_ms"] = Worst(idle);
        state.counters["beside_median_ms"] = Median(beside);
        state.counters["beside_worst_ms"] = Worst(beside);
        state.counters["worst_ratio"] = Worst(idle) > 0 ? Worst(beside) / Worst(idle) : 0;
    }
}
BENCHMARK(BM_ReadBesideWaitingRecalls)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
