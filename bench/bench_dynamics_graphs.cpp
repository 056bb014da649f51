// Price of the dynamics editors' drawing on the GUI thread.
//
//   SideChainTwoBand    one tick of a 276-pixel side-chain graph with its
//                       high-pass and low-pass bands dirty: both responses,
//                       their thinned curves and paths, the combined sum
//   SideChainBandPass   the same graph in band-pass mode: the band-pass band
//                       alone (two sections), thinned, its paths
//   PlainTwoBand,       the same sections over the same columns in a plain
//   PlainBandPass       loop of doubles: complex division, magnitude, log10
//                       (and the sum for two bands), no thinning, no paths
//   HistoryValue        one level into a full 500-value history: ring
//                       update and the 500-point path rebuilt
//   PlainHistory        500 points written into a plain array
#include "ParameterEncodings.h"
#include "QPainterPathWrapper.h"
#include "cBandPassQmlBand.h"
#include "cHistoryMeterDriver.h"
#include "cPEQDriverInterface.h"
#include "cPEQQmlBackEnd2.h"
#include "cPEQQmlBand2.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPainterPath>
#include <QPointF>

#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace {
constexpr int WIDTH = 276;
constexpr int HEIGHT = 190;
constexpr UBYTE HIGH_PASS = 10;
constexpr UBYTE LOW_PASS = 4;
const UWORD HIGH_PASS_FREQ = FreqToUWORD(120.0);
const UWORD LOW_PASS_FREQ = FreqToUWORD(8000.0);
const UWORD BAND_PASS_FREQ = FreqToUWORD(1000.0);

// A fixed source: high-pass and low-pass, or the band-pass on band 0.
class cFixedSideChain : public cPEQDriverInterface
{
public:
    bool mBandPass = false;
    GAIN GetGain(uint) const override { return 0; }
    UWORD GetFreq(uint b) const override { return mBandPass ? BAND_PASS_FREQ : b ? LOW_PASS_FREQ : HIGH_PASS_FREQ; }
    UWORD GetQualityFactor(uint) const override { return 0; }
    UWORD GetFreqMin(uint) const override { return 10699; }
    UWORD GetFreqMax(uint) const override { return 56622; }
    UBYTE GetType(uint b) const override { return mBandPass ? 0 : b ? LOW_PASS : HIGH_PASS; }
    bool IsBypassed(uint) const override { return false; }
    bool IsFullyBypassed() const override { return false; }
    void SetBandGain(uint, GAIN) override {}
    void SetBandFreq(uint, UWORD) override {}
    void SetBandQualityFactor(uint, UWORD) override {}
    void SetBandFreqRange(uint, UWORD, UWORD) override {}
    void SetBandType(uint, UBYTE) override {}
    void SetBandBypassed(uint, bool) override {}
    void SetFullyBypassed(bool) override {}
};

struct sGraph {
    cFixedSideChain mSource;
    std::unique_ptr<cPEQQmlBackEnd2> mGraph = std::make_unique<cPEQQmlBackEnd2>();
    std::vector<std::unique_ptr<cPEQQmlBandBase2>> mBands;

    explicit sGraph(bool bandPass)
    {
        mSource.mBandPass = bandPass;
        if (bandPass) {
            mBands.push_back(std::make_unique<cBandPassQmlBand>());
            mBands.back()->setAddToCombined(false);
        } else {
            mBands.push_back(std::make_unique<cPEQQmlBand2>());
            mBands.push_back(std::make_unique<cPEQQmlBand2>());
        }
        for (auto& band : mBands)
            mGraph->AppendBand(band.get());
        mGraph->setGainRangeMin(-20);
        mGraph->setGainRangeMax(2);
        mGraph->setHeight(HEIGHT);
        mGraph->setWidth(WIDTH);
        mGraph->setAllowSizeChanges(true);
        mGraph->setDriver(&mSource);
        mGraph->InternalActionTick();
    }
    ~sGraph() { mGraph->setDriver(nullptr); }
};

void Redraw(benchmark::State& state, bool bandPass)
{
    sGraph g(bandPass);
    for (auto _ : state) {
        for (auto& band : g.mBands)
            band->MarkDirty();
        g.mGraph->InternalActionTick();
    }
    double points = 0;
    for (auto& band : g.mBands)
        points += band->linePath()->painterPath().elementCount();
    state.counters["BandPoints"] = points / double(g.mBands.size());
    state.counters["Columns"] = g.mGraph->PixelWidth() + 1;
}

void SideChainTwoBand(benchmark::State& state)
{
    Redraw(state, false);
}

void SideChainBandPass(benchmark::State& state)
{
    Redraw(state, true);
}

void Plain(benchmark::State& state, bool bandPass)
{
    sGraph g(bandPass);
    const std::vector<double> omega = g.mBands.front()->Omega();
    std::vector<cPEQQmlBand2::sPrototype> prototypes;
    if (bandPass) {
        const double w0 = 2.0 * M_PI * UWORDToFreq(BAND_PASS_FREQ);
        prototypes.push_back({0.0, w0 / cBandPassQmlBand::Q, 0.0, 1.0, w0 / cBandPassQmlBand::Q, w0 * w0});
    } else {
        prototypes.push_back(cPEQQmlBand2::Prototype(HIGH_PASS, HIGH_PASS_FREQ, 256, 0));
        prototypes.push_back(cPEQQmlBand2::Prototype(LOW_PASS, LOW_PASS_FREQ, 256, 0));
    }
    // Two sections in series for the band-pass: twice the dB.
    const double scale = bandPass ? 40.0 : 20.0;
    std::vector<double> sum(omega.size());
    for (auto _ : state) {
        std::fill(sum.begin(), sum.end(), 0.0);
        for (const cPEQQmlBand2::sPrototype& h : prototypes) {
            for (size_t i = 0; i < omega.size(); ++i) {
                const double w = omega[i];
                const std::complex<double> n(h.p0 - h.p2 * w * w, h.p1 * w);
                const std::complex<double> d(h.q0 - h.q2 * w * w, h.q1 * w);
                const double m = std::abs(n / d);
                sum[i] += m == 0.0 ? -80.0 : scale * std::log10(m);
            }
        }
        benchmark::DoNotOptimize(sum.data());
        benchmark::ClobberMemory();
    }
}

void PlainTwoBand(benchmark::State& state)
{
    Plain(state, false);
}

void PlainBandPass(benchmark::State& state)
{
    Plain(state, true);
}

void HistoryValue(benchmark::State& state)
{
    cHistoryMeterDriver driver(nullptr, -6400, 0, 0x7FFF, -768, false, cQtSignalSlotMeterDriver::BALLISTICS);
    driver.setWidth(385.0);
    driver.setHeight(75.0);
    for (int i = 0; i < cHistoryMeterDriver::CAPACITY; ++i)
        driver.meterReceivedSlot(GAIN(-(i % 64) * 100));
    GAIN level = 0;
    for (auto _ : state) {
        driver.meterReceivedSlot(level);
        level = GAIN(level == -6400 ? 0 : level - 100);
    }
    state.counters["Elements"] = driver.path()->painterPath().elementCount();
}

void PlainHistory(benchmark::State& state)
{
    std::array<QPointF, cHistoryMeterDriver::CAPACITY> points;
    std::array<GAIN, cHistoryMeterDriver::CAPACITY> levels{};
    for (int i = 0; i < cHistoryMeterDriver::CAPACITY; ++i)
        levels[size_t(i)] = GAIN(-(i % 64) * 100);
    const float step = 385.0f / float(cHistoryMeterDriver::CAPACITY);
    int oldest = 0;
    for (auto _ : state) {
        oldest = (oldest + 1) % cHistoryMeterDriver::CAPACITY;
        for (int k = 0; k < cHistoryMeterDriver::CAPACITY; ++k)
            points[size_t(k)] = QPointF(double(float(k) * step),
                                        levels[size_t((oldest + k) % cHistoryMeterDriver::CAPACITY)] * 75.0 / -6400.0);
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(SideChainTwoBand)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainTwoBand)->Unit(benchmark::kMicrosecond);
BENCHMARK(SideChainBandPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainBandPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(HistoryValue)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainHistory)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The meter driver is a QObject with a queued connection of its own.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
