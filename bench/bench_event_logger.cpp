// Cost of reporting an event from four threads at once, against a bare
// queued signal that carries the same record to an idle object on another
// thread, and the time the logger thread needs to take in 100k events while
// its files rotate. The closing lines print ns per report, the ratio and
// the drain time.

#include "cBaseEventLogger.h"
#include "cEventLoggerController.h"
#include "cFileEventLogger.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Times the calling side of an event report and of a bare queued signal, and separately the
// handling of a whole backlog. main builds the logger with its controller, and a sender wired to a
// receiver on its own thread, before the benchmarks run, since their bodies use these globals. The
// drain waits until EventOccurred has raised gAdded to the full number of events. cNoteReporter
// collects the timings as they are printed, and main forms the closing lines from them after
// teardown.
const char* const TEXT = "ERROR: Link to Stage Left/Zone 12 Gain failed after 12 retries\t(file:///src/x.cpp:42:)";
// Bounded so the queued copies (about 700 bytes each) stay well inside memory.
constexpr int ITERATIONS_PER_THREAD = 50000;
constexpr int DRAIN_EVENTS = 100000;

// Counts what the logger thread has taken in.
std::atomic<long> gAdded{0};

class cReceiver : public QObject
{
    Q_OBJECT
public slots:
    void Take(sTraceEvent) { ++mTaken; }

public:
    std::atomic<long> mTaken{0};
};

class cSender : public QObject
{
    Q_OBJECT
signals:
    void Carry(sTraceEvent Event);
};

cEventLoggerController* gController = nullptr;
cSender* gSender = nullptr;
cReceiver* gReceiver = nullptr;
QThread* gReceiverThread = nullptr;
// Filled in by main before the benchmarks start and only read afterwards, so the four threads can
// emit it without a lock.
sTraceEvent gRecord;

// Polls every 200 microseconds, so a time measured around it can end later than the real event by
// about that much.
void WaitFor(const std::atomic<long>& counter, long target)
{
    while (counter.load() < target)
        QThread::usleep(200);
}

void BM_LoggerReport(benchmark::State& state)
{
    cEventLogger* logger = cEventLogger::Instance();
    for (auto _ : state)
        logger->EventLoggerReportErrorEvent(TEXT);
    if (state.thread_index() == 0)
        state.SetLabel("logger");
}
BENCHMARK(BM_LoggerReport)->Threads(4)->Iterations(ITERATIONS_PER_THREAD)->UseRealTime();

void BM_BareQueuedSignal(benchmark::State& state)
{
    // Each queued emit copies the record and posts an event; the slot runs later on the other
    // thread, outside this loop.
    for (auto _ : state)
        emit gSender->Carry(gRecord);
}
BENCHMARK(BM_BareQueuedSignal)->Threads(4)->Iterations(ITERATIONS_PER_THREAD)->UseRealTime();

void BM_DrainWithRotation(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir folder;
        gAdded = 0;
        auto* logger = new cFileEventLogger(QDir(folder.filePath("logs")), "Bench.log",
                                            QDir(folder.filePath("export")));
        // A direct connection runs the lambda on whichever thread emits, so an event is counted as
        // it is announced, with no second queue in between.
        QObject::connect(logger, &cBaseEventLogger::EventOccurred, logger,
                         [](const sTraceEvent&) { ++gAdded; }, Qt::DirectConnection);
        // The instance registered at this point is set aside while this run's controller exists
        // and put back after that controller is deleted.
        cBaseEventLogger* previous = cBaseEventLogger::BaseEventLoggerInstance();
        cBaseEventLogger::ClearBaseEventLoggerInstance(previous);
        auto* controller = new cEventLoggerController(logger);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < DRAIN_EVENTS; ++i)
            logger->EventLoggerReportErrorEvent(TEXT);
        // The clock covers both reporting the 100000 events and working off the rest of the
        // backlog; building and deleting the controller stay outside.
        WaitFor(gAdded, DRAIN_EVENTS);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        delete controller;
        cBaseEventLogger::SetBaseEventLoggerInstance(previous);
        // Counted before folder leaves scope, because QTemporaryDir removes the directory then.
        state.counters["rotated files"] =
            double(QDir(folder.filePath("logs")).entryList({"Bench.log.*"}).size());
    }
}
BENCHMARK(BM_DrainWithRotation)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps the real time per iteration of each benchmark for the closing note.
class cNoteReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Keyed by the bare function name, without thread or iteration suffixes, so main can look
        // it up. Times arrive in the run's own unit: a drain of 250 ms is stored as 2.5e8, while
        // nanosecond runs are kept as they are.
        for (const Run& run : runs)
            mNanoseconds[run.run_name.function_name] =
                run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> mNanoseconds;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // The queued connection below copies sTraceEvent between threads, so Qt's meta-type system has
    // to know the type first.
    RegisterTraceEventMetaTypes();
    auto* logger = new cBaseEventLogger;
    QObject::connect(logger, &cBaseEventLogger::EventOccurred, logger,
                     [](const sTraceEvent&) { ++gAdded; }, Qt::DirectConnection);
    gController = new cEventLoggerController(logger);

    gRecord.mTime = QDateTime::currentDateTime();
    gRecord.SetText(TEXT);
    gRecord.mLevel = EventLogger::EVENT_LOG_INTERNAL_ERROR;
    gSender = new cSender;
    gReceiver = new cReceiver;
    gReceiverThread = new QThread;
    gReceiver->moveToThread(gReceiverThread);
    QObject::connect(gSender, &cSender::Carry, gReceiver, &cReceiver::Take, Qt::QueuedConnection);
    gReceiverThread->start();

    cNoteReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Let both receivers finish before tearing down.
    WaitFor(gReceiver->mTaken, gReceiver->mTaken.load());
    // The thread must have ended before the receiver that lives on it is deleted from here.
    gReceiverThread->quit();
    gReceiverThread->wait();
    delete gReceiver;
    delete gReceiverThread;
    delete gSender;
    delete gController;

    // A benchmark left out by a filter has no entry; operator[] then yields 0, and the checks
    // below skip its line.
    const double report = reporter.mNanoseconds["BM_LoggerReport"];
    const double bare = reporter.mNanoseconds["BM_BareQueuedSignal"];
    const double drain = reporter.mNanoseconds["BM_DrainWithRotation"];
    if (report > 0 && bare > 0)
        std::printf("report: %.0f ns, bare queued signal: %.0f ns, ratio %.2f\n", report, bare,
                    report / bare);
    if (drain > 0)
        std::printf("drain of %d events with rotation: %.1f ms\n", DRAIN_EVENTS, drain / 1e6);
    return 0;
}

#include "bench_event_logger.moc"
