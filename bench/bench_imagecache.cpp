// Cache hits of the graphics factory against drawing afresh, for a meter
// bar with its scale and for a panel, at typical sizes, on 1 and 4 threads.
// The ratio of a fresh draw to a hit is printed at the end.

#include "cBasicGraphicsFactory.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

typedef cBasicGraphicsFactory F;

const QSize METER_SIZE(12, 160);
const QString METER_ID = QStringLiteral("METER_STYLE_DEFAULT Min:**-7680** Max:**4608**_ACTIVE");
const QSize PANEL_SIZE(300, 200);
const QString PANEL_ID = QStringLiteral("PANEL_LIST_POPUP_PANEL");

template <class tGraphic>
void CacheHit(benchmark::State& state, QSize size, QString style)
{
    cBasicGraphicsFactoryInterface* factory = cBasicGraphicsFactoryInterface::Instance();
    factory->GetImage<tGraphic>(size, style);
    for (auto _ : state)
        benchmark::DoNotOptimize(factory->GetImage<tGraphic>(size, style));
}

template <class tGraphic>
void FreshDraw(benchmark::State& state, QSize size, QString style)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tGraphic::GetPixmap(size, style));
}

void MeterHit(benchmark::State& state)
{
    CacheHit<F::ScaledMeter>(state, METER_SIZE, METER_ID);
}
void MeterDraw(benchmark::State& state)
{
    FreshDraw<F::ScaledMeter>(state, METER_SIZE, METER_ID);
}
void PanelHit(benchmark::State& state)
{
    CacheHit<F::Panel>(state, PANEL_SIZE, PANEL_ID);
}
void PanelDraw(benchmark::State& state)
{
    FreshDraw<F::Panel>(state, PANEL_SIZE, PANEL_ID);
}

BENCHMARK(MeterHit)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(MeterDraw)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(PanelHit)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(PanelDraw)->Threads(1)->Threads(4)->UseRealTime();

// Collects the per-iteration real times to print draw / hit ratios.
class cRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            mTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* name : {"Meter", "Panel"}) {
            for (const char* threads : {"threads:1", "threads:4"}) {
                const std::string hit = std::string(name) + "Hit/real_time/" + threads;
                const std::string draw = std::string(name) + "Draw/real_time/" + threads;
                if (mTimes.count(hit) && mTimes.count(draw) && mTimes[hit] > 0)
                    std::printf("%s %s: a fresh draw costs %.0f cache hits\n", name, threads,
                                mTimes[draw] / mTimes[hit]);
            }
        }
    }

private:
    std::map<std::string, double> mTimes;
};

} // namespace

int main(int argc, char** argv)
{
    // Drawing needs the GUI application's font and image support, not a screen.
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    cRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
