// Price of the scene formats. A unit scene holding the largest data
// (399,999 bytes) written to and read from a file through the stream
// operators, against QFile writing and reading the same 27,249 + 399,999
// bytes in one call; and the recall filter set's message codec (26,914
// flags one byte each, send flags interleaved), against a memcpy of 26,914
// bytes.
//
// Each case reports microseconds per operation for both and
// formats/baseline as "ratio" (how many times the baseline's time).

#include "cScene.h"
#include "cTBNetMessage.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using tClock = std::chrono::steady_clock;

double Seconds(tClock::time_point start)
{
    return std::chrono::duration<double>(tClock::now() - start).count();
}

// Builds the scene that both file cases use. The data length is set before the fill because the
// loop writes MAX_LENGTH bytes straight through GetBuffer.
void MakeLargestScene(cUnitScene& scene)
{
    scene.mHeader.SetName("Largest");
    scene.mHeader.SetDescription(QString(300, 'd'));
    scene.mData.SetLength(cSceneData::MAX_LENGTH);
    // The product is cut to one byte, so the pattern runs 0, 31, 62 and so on, wraps at index 9
    // (279 becomes 23) and repeats after 256 bytes.
    for (ULONG i = 0; i < cSceneData::MAX_LENGTH; ++i)
        scene.mData.GetBuffer()[i] = UBYTE(i * 31);
    scene.mFilter.mZones[5].mFlags[3] = false;
}

// Runs the scene's own stream operator into memory. The result has the exact bytes of the file
// format, so the baselines move as much data as the scene does.
QByteArray SceneBytes(const cUnitScene& scene)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    buffer << scene;
    return bytes;
}

void Report(benchmark::State& state, double formatSeconds, double baselineSeconds)
{
    const double n = double(state.iterations());
    state.counters["format_us"] = formatSeconds / n * 1e6;
    state.counters["baseline_us"] = baselineSeconds / n * 1e6;
    state.counters["ratio"] = formatSeconds / baselineSeconds;
}

// Times both writes in each iteration and keeps separate totals. The library's own time column
// covers the two together; only the counters tell them apart.
void BM_SceneFileWrite(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString scenePath = folder.filePath("Scene 1.dat");
    const QString plainPath = folder.filePath("plain.dat");
    cUnitScene scene;
    MakeLargestScene(scene);
    // Serialised before the loop, so the baseline pays for the file write but not for the
    // encoding.
    const QByteArray bytes = SceneBytes(scene);
    double formatSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        auto start = tClock::now();
        {
            // The inner block ends the file's life before the clock is read, so flushing Qt's
            // write buffer and closing the file are part of the measured time. The baseline block
            // does the same.
            QFile file(scenePath);
            // WriteOnly truncates, so each iteration rewrites the file from empty instead of
            // growing it.
            file.open(QIODevice::WriteOnly);
            file << scene;
        }
        formatSeconds += Seconds(start);
        start = tClock::now();
        {
            QFile file(plainPath);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
        baselineSeconds += Seconds(start);
    }
    Report(state, formatSeconds, baselineSeconds);
}

// Both halves read the same file, which is written once before the loop. The target scene and the
// plain buffer are also made outside the loop, so constructing them is not timed.
void BM_SceneFileRead(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Scene 1.dat");
    cUnitScene written;
    MakeLargestScene(written);
    const QByteArray bytes = SceneBytes(written);
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    cUnitScene scene;
    std::vector<char> plain(size_t(bytes.size()));
    double formatSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        auto start = tClock::now();
        {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            file >> scene;
        }
        formatSeconds += Seconds(start);
        // Makes the result count as used, so the compiler cannot drop the work that produced it.
        // It stands after the clock was read and adds nothing to the total.
        benchmark::DoNotOptimize(scene.mData.GetBuffer());
        start = tClock::now();
        {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            file.read(plain.data(), qint64(plain.size()));
        }
        baselineSeconds += Seconds(start);
        benchmark::DoNotOptimize(plain.data());
    }
    // Looks at the scene left by the last iteration. A data length other than the maximum marks
    // the case as failed.
    if (scene.mData.GetLength() != cSceneData::MAX_LENGTH)
        state.SkipWithError("the scene did not read back");
    Report(state, formatSeconds, baselineSeconds);
}

// Many codec runs per timing, so the clock's own cost stays out.
constexpr int CODEC_RUNS = 200;

// Encodes the filter into one message again and again, then copies the same number of bytes into
// the same buffer with memcpy.
void BM_FilterMessageWrite(benchmark::State& state)
{
    cUnitSceneSafesOrRecallFilter filter;
    filter.mInputs[7].mFlags[40] = false;
    cTBNetMessage message(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS);
    std::vector<UBYTE> source(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS, 1);
    double formatSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        auto start = tClock::now();
        for (int i = 0; i < CODEC_RUNS; ++i) {
            // Set to 0 for each run, so every run starts at the same place in the message, which
            // has room for one byte per flag.
            int offset = 0;
            filter.AddSceneSafesOrRecallFilterToTBNetMessage(message, offset);
            // Tells the compiler that memory may be read here, so it cannot merge the repeated
            // writes of identical bytes into one.
            benchmark::ClobberMemory();
        }
        formatSeconds += Seconds(start);
        start = tClock::now();
        for (int i = 0; i < CODEC_RUNS; ++i) {
            memcpy(message.GetDataBuffer(), source.data(), source.size());
            benchmark::ClobberMemory();
        }
        baselineSeconds += Seconds(start);
    }
    // Each total covers CODEC_RUNS runs per iteration. With 10 iterations, 0.02 s is 2000 runs:
    // 0.02 / 200 / 10 gives 10 us per run.
    Report(state, formatSeconds / CODEC_RUNS, baselineSeconds / CODEC_RUNS);
}

// The reverse direction: the filter is decoded from a message filled once, and the baseline copies
// out of that message's buffer.
void BM_FilterMessageRead(benchmark::State& state)
{
    cUnitSceneSafesOrRecallFilter filter;
    cTBNetMessage message(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS);
    // Sets every third flag (0, 3, 6 and so on) and clears the others, so the decoder meets both
    // values.
    for (int i = 0; i < cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS; ++i)
        message.SetDataBufferUBYTE(UBYTE(i % 3 == 0), i);
    std::vector<UBYTE> destination(cUnitSceneSafesOrRecallFilter::NUMBER_OF_FLAGS);
    double formatSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        auto start = tClock::now();
        for (int i = 0; i < CODEC_RUNS; ++i) {
            int offset = 0;
            filter.GetSceneSafesOrRecallFilterFromTBNetMessage(message, offset);
            benchmark::ClobberMemory();
        }
        formatSeconds += Seconds(start);
        start = tClock::now();
        for (int i = 0; i < CODEC_RUNS; ++i) {
            memcpy(destination.data(), message.GetDataBuffer(), destination.size());
            benchmark::ClobberMemory();
        }
        baselineSeconds += Seconds(start);
    }
    Report(state, formatSeconds / CODEC_RUNS, baselineSeconds / CODEC_RUNS);
}

} // namespace

BENCHMARK(BM_SceneFileWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneFileRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterMessageWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilterMessageRead)->Unit(benchmark::kMicrosecond);
// The library's main is enough: the Qt classes used here handle files, buffers and strings and
// need no application object.
BENCHMARK_MAIN();
