// Price of the graphic EQ's response curve: the 28 band sections the unit
// designs with band 15 at +12 dB (and its neighbours lowered to match),
// evaluated at one point per pixel column and summed in dB.
//
//   FullReload/W   a redraw with every band's words changed, at pixel width
//                  W: one timer pass over the 28 bands and one path
//   OneBand/W      a redraw after one band's words changed: one band's
//                  evaluation, the total's update and one path
//   PlainLoop/W    the same 28 biquads at the same W points in a plain loop
//                  of complex doubles (division, magnitude, log10, sum), no
//                  path
#include "processing/GraphicEQConsts.h"
#include "QPainterPathWrapper.h"
#include "cGEQDriverInterface.h"
#include "cGEQGraphBackend.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace {
constexpr int BANDS = 28;

std::array<sGEQBandData, BANDS> Words()
{
    UWORD faders[BANDS];
    for (UWORD& f : faders)
        f = 0x8000;
    faders[15] = 0x8C00;
    float gains[BANDS];
    eGEQBellType types[BANDS];
    nGraphicEQ::CombinationalGainReduction(GEQ_CONST_Q, faders, gains, types);
    std::array<sGEQBandData, BANDS> words;
    for (int b = 0; b < BANDS; ++b) {
        ULONG w[5];
        nGraphicEQ::BandWords(UBYTE(b), types[b], gains[b], w);
        words[size_t(b)] = sGEQBandData{SLONG(w[0]), SLONG(w[1]), SLONG(w[2]), SLONG(w[3]), SLONG(w[4])};
    }
    return words;
}

class cBenchDriver : public cGEQDriverInterface
{
public:
    bool IsBypassed() const override { return false; }
    sGEQBandData GetBandData(int band) const override { return mWords[size_t(band % BANDS)]; }
    void WriteBypassed(bool) override {}
    void WriteBandData(UBYTE BandIndex, SLONG A0, SLONG A1, SLONG A2, SLONG B1, SLONG B2) override
    {
        mWords[size_t(BandIndex % BANDS)] = sGEQBandData{A0, A1, A2, B1, B2};
    }
    void RequestRedraw() override { emit RedrawRequested(); }
    std::array<sGEQBandData, BANDS> mWords{};
};

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_geq_graph";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the graph's pending pass.
void Settle(const cGEQGraphBackend& graph)
{
    while (graph.IsPassPending())
        QCoreApplication::processEvents();
}

struct sFixture {
    explicit sFixture(int width)
    {
        App();
        mDriver.mWords = mWords;
        mGraph.setHeight(150.0);
        mGraph.setWidth(double(width));
        mGraph.setDriver(&mDriver);
        Settle(mGraph);
    }
    // Every band's first word one step off, or back: all 28 words change.
    void Nudge(bool all, bool odd)
    {
        for (int b = all ? 0 : 15; b < (all ? BANDS : 16); ++b) {
            sGEQBandData d = mWords[size_t(b)];
            d.A0 += odd ? 1 : 0;
            mDriver.WriteBandData(UBYTE(b), d.A0, d.A1, d.A2, d.B1, d.B2);
        }
    }
    std::array<sGEQBandData, BANDS> mWords = Words();
    cBenchDriver mDriver;
    cGEQGraphBackend mGraph;
};

void FullReload(benchmark::State& state)
{
    sFixture f(int(state.range(0)));
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        f.Nudge(true, odd);
        f.mDriver.RequestRedraw();
        Settle(f.mGraph);
        benchmark::DoNotOptimize(f.mGraph.path()->painterPath().elementCount());
    }
}

void OneBand(benchmark::State& state)
{
    sFixture f(int(state.range(0)));
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        f.Nudge(false, odd);
        f.mDriver.RequestRedraw();
        Settle(f.mGraph);
        benchmark::DoNotOptimize(f.mGraph.path()->painterPath().elementCount());
    }
}

void PlainLoop(benchmark::State& state)
{
    const int width = int(state.range(0));
    const std::array<sGEQBandData, BANDS> words = Words();
    std::vector<std::complex<double>> grid(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i) {
        const double f = 30.0 * std::pow(10.0, std::log10(22500.0 / 30.0) / (width - 1.0) * i);
        grid[size_t(i)] = std::polar(1.0, -2.0 * M_PI * f / 96000.0);
    }
    std::vector<double> total(static_cast<size_t>(width));
    const double s = 1.0 / 268435456.0;
    for (auto _ : state) {
        std::fill(total.begin(), total.end(), 0.0);
        for (const sGEQBandData& d : words) {
            const double c0 = d.A0 * s, c1 = d.A1 * s, c2 = d.A2 * s, c3 = d.B1 * s, c4 = d.B2 * s;
            for (int i = 0; i < width; ++i) {
                const std::complex<double> z1 = grid[size_t(i)];
                const std::complex<double> z2 = z1 * z1;
                const std::complex<double> h = (c0 + c1 * z1 + c2 * z2) / (1.0 - c3 * z1 - c4 * z2);
                total[size_t(i)] += 20.0 * std::log10(std::hypot(h.real(), h.imag()));
            }
        }
        benchmark::DoNotOptimize(total.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(FullReload)->Arg(700)->Arg(1400)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneBand)->Arg(700)->Arg(1400)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLoop)->Arg(700)->Arg(1400)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
