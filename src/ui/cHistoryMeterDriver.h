#pragma once
// A QML meter driver that also keeps the last 500 levels it received (50 a
// second: ten seconds of history) and draws them as one closed path across
// the item's width, oldest at the left, newest one step short of the right
// edge; 0 dB at the top and -25 dB (-6400) at the bottom.
//
// Threads: NewMeterValueLog runs where the meter net object delivers
// (the syscall thread): it puts the level into the ring under a mutex and
// emits the queued meterReceivedSignal only when no call is on its way
// already, so a GUI thread that falls behind takes the levels in batches,
// one path per batch, instead of one posted call per level. The GUI thread
// reads the ring under the same mutex; the size and the path are its own.
//
// While nothing draws the path (a strip's small gain-reduction bar reads
// only the level), nothing is posted per level: the ring just takes it,
// and a graph that starts drawing the path draws the ring at once.

#include "cQtSignalSlotMeterDriver.h"

#include <array>
#include <atomic>
#include <mutex>

class QPainterPathWrapper;

class cHistoryMeterDriver : public cQtSignalSlotMeterDriver
{
    Q_OBJECT
    Q_PROPERTY(QPainterPathWrapper* path READ path CONSTANT)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)
public:
    static constexpr int CAPACITY = 500;
    // The level that reaches the bottom of the drawing.
    static constexpr double FULL_SCALE = -6400.0;

    cHistoryMeterDriver(const char* name, SWORD bottomOfMeter, SWORD topOfMeter, SWORD attackStep,
                        SWORD decayStep, bool startAtZero, eBallisticsSetting setting,
                        QObject* parent = nullptr);

    QPainterPathWrapper* path() const { return mPath; }
    double width() const { return mWidth; }
    double height() const { return mHeight; }
    int Count() const;
    // The k-th oldest level held (k below Count()).
    GAIN ValueAt(int k) const;

    void NewMeterValueLog(SWORD level, SWORD peak) override;
    void Update();

public slots:
    void setWidth(double width);
    void setHeight(double height);
    // Takes level into the ring and draws the path once.
    void meterReceivedSlot(GAIN level);

signals:
    void widthChanged();
    void heightChanged();
    void meterReceivedSignal(GAIN level);

private:
    // Under mRingMutex.
    void Push(GAIN level);
    GAIN RingAt(int k) const { return mHistory[size_t((mOldest + k) % CAPACITY)]; }
    // Any thread: one drawer of the path more (on) or less.
    void PathWatched(bool on);

    // Guards the ring, its indices and count, and mPosted.
    mutable std::mutex mRingMutex;
    bool mPosted = false; // a meterReceivedSignal call is on its way
    // Receivers of the path's change signal, from any thread.
    std::atomic<int> mPathWatchers{0};
    std::array<GAIN, CAPACITY> mHistory{};
    int mOldest = 1;
    int mWrite = 0;
    int mCount = 0;
    QPainterPathWrapper* mPath;
    double mWidth = 0.0;
    double mHeight = 0.0;
};
