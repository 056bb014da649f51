// A meter's repaint cost: 10000 level changes on a 20 x 300 meter painted
// offscreen, repainting only the band each change touches against
// repainting the whole meter (background and bar) for the same changes.

#include "cMeterWidget.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const int CHANGES = 10000;

// A level sweep with steps of varying size over -60..0.
SWORD LevelAt(int i)
{
    return SWORD(-60 + (i * 7) % 61);
}

void Run(benchmark::State& state, bool wholeWidget)
{
    cMeterWidget meter;
    meter.resize(20, 300);
    meter.Init(-60, 0, cMeterWidget::DEFAULT_DISPLAY_VALUE, nullptr, 0);
    meter.SetConnected(true);
    meter.show();
    QApplication::processEvents();
    for (auto _ : state) {
        for (int i = 0; i < CHANGES; ++i) {
            const SWORD level = LevelAt(i);
            meter.NewMeterValueLog(level, level);
            if (wholeWidget)
                meter.update();
            // Delivers the queued repaint and paints it now.
            QApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations() * CHANGES);
}

void BandRepaint(benchmark::State& state)
{
    Run(state, false);
}

void WholeWidgetRepaint(benchmark::State& state)
{
    Run(state, true);
}

} // namespace

BENCHMARK(BandRepaint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(WholeWidgetRepaint)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    // Painting needs the widget application, not a screen.
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
