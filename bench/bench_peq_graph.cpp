// Price of one graph tick with all eight bands of a parametric-EQ graph
// dirty (bell, constant-Q bell, LF and HF shelf, low and high pass, notch,
// low contour): each band's response over W + 1 columns, its thinned curve
// and both paths into their wrappers, then the combined sum, its thinning
// and paths.
//
//   GraphTick/W     InternalActionTick of the graph item at pixel width W
//   PlainLoop/W     the same eight prototypes over the same W + 1 columns in
//                   a plain loop of doubles (complex division, magnitude,
//                   log10 and the sum), no thinning and no paths
//   CurveHandOff    one band curve handed to the QML path element's source
//                   (the path compared, split into polylines for
//                   PathMultiline)
//
// Counters: BandPoints and CombinedPoints are the points left after
// thinning (per band on average, and of the combined line).
#include "ParameterEncodings.h"
#include "QPainterPathWrapper.h"
#include "QQuickPathPainterPath.h"
#include "cPEQQmlBackEnd2.h"
#include "cPEQQmlBand2.h"

#include <benchmark/benchmark.h>

#include <QPainterPath>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace {

struct sBand {
    int mType;
    double mHertz;
    GAIN mGain;
    UWORD mWidth;
};
const sBand BANDS[8] = {{2, 80, 768, 256},   {0, 250, -1024, 384}, {1, 800, 1536, 256},
                        {16, 2000, 0, 512},  {0, 5000, 512, 700},  {3, 10000, -768, 256},
                        {10, 30, 0, 256},    {17, 1000, 0, 256}};

struct sGraph {
    std::unique_ptr<cPEQQmlBackEnd2> mGraph = std::make_unique<cPEQQmlBackEnd2>();
    std::vector<std::unique_ptr<cPEQQmlBand2>> mBands;

    explicit sGraph(int width)
    {
        for (const sBand& b : BANDS) {
            mBands.push_back(std::make_unique<cPEQQmlBand2>());
            cPEQQmlBand2* band = mBands.back().get();
            band->SetType(UBYTE(b.mType));
            band->SetFrequency(FreqToUWORD(b.mHertz));
            band->SetGain(UWORD(b.mGain));
            band->SetQualityFactor(b.mWidth);
            mGraph->AppendBand(band);
        }
        mGraph->setHeight(325.0);
        mGraph->setWidth(double(width));
        mGraph->setAllowSizeChanges(true);
        mGraph->InternalActionTick();
    }
};

void GraphTick(benchmark::State& state)
{
    sGraph g(int(state.range(0)));
    GAIN nudge = 1;
    for (auto _ : state) {
        // A new value for every band, so each is recomputed.
        for (size_t i = 0; i < g.mBands.size(); ++i)
            g.mGraph->SetBandGain(uint(i), GAIN(BANDS[i].mGain + nudge));
        nudge = GAIN(-nudge);
        g.mGraph->InternalActionTick();
    }
    double bandPoints = 0;
    for (const auto& band : g.mBands)
        bandPoints += band->linePath()->painterPath().elementCount();
    state.counters["BandPoints"] = bandPoints / double(g.mBands.size());
    state.counters["CombinedPoints"] = g.mGraph->combinedPathLine()->painterPath().elementCount();
}

void PlainLoop(benchmark::State& state)
{
    sGraph g(int(state.range(0)));
    const std::vector<double> omega = g.mBands.front()->Omega();
    std::vector<cPEQQmlBand2::sPrototype> prototypes;
    for (const sBand& b : BANDS)
        prototypes.push_back(cPEQQmlBand2::Prototype(b.mType, FreqToUWORD(b.mHertz), b.mWidth, b.mGain));
    std::vector<double> sum(omega.size());
    for (auto _ : state) {
        std::fill(sum.begin(), sum.end(), 0.0);
        for (const cPEQQmlBand2::sPrototype& h : prototypes) {
            for (size_t i = 0; i < omega.size(); ++i) {
                const double w = omega[i];
                const std::complex<double> n(h.p0 - h.p2 * w * w, h.p1 * w);
                const std::complex<double> d(h.q0 - h.q2 * w * w, h.q1 * w);
                const double m = std::abs(n / d);
                sum[i] += m == 0.0 ? -80.0 : 20.0 * std::log10(m);
            }
        }
        benchmark::DoNotOptimize(sum.data());
        benchmark::ClobberMemory();
    }
}

void CurveHandOff(benchmark::State& state)
{
    sGraph g(649);
    const QPainterPath a = g.mBands[1]->path()->painterPath();
    const QPainterPath b = a.translated(0.0, 1.0);
    QQuickPathPainterPath element;
    bool flip = false;
    for (auto _ : state) {
        element.setPathInternal(flip ? a : b);
        flip = !flip;
        benchmark::DoNotOptimize(element.polylines().size());
    }
    state.counters["Elements"] = a.elementCount();
}

} // namespace

BENCHMARK(GraphTick)->Arg(649)->Arg(1299)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLoop)->Arg(649)->Arg(1299)->Unit(benchmark::kMicrosecond);
BENCHMARK(CurveHandOff)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
